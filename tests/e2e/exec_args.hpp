// The argument and environment arrays that execve and posix_spawn take
// (POSIX hosts), made before a child is started: pointers into `argv`,
// which must outlive the object, and into the object's own strings.
#pragma once

#include <string>
#include <vector>

#include "common/base/env_map.hpp"

namespace exec_args {

class Exec_args {
 public:
  Exec_args(const std::vector<std::string>& argv, const base::EnvMap& env) {
    for (const auto& [name, value] : env.entries()) env_strings_.push_back(name + "=" + value);
    for (const auto& a : argv) argv_.push_back(const_cast<char*>(a.c_str()));
    argv_.push_back(nullptr);
    for (auto& e : env_strings_) envp_.push_back(e.data());
    envp_.push_back(nullptr);
  }
  Exec_args(const Exec_args&) = delete;
  Exec_args& operator=(const Exec_args&) = delete;

  char* const* argv() const { return argv_.data(); }
  char* const* envp() const { return envp_.data(); }

 private:
  std::vector<std::string> env_strings_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

}  // namespace exec_args
