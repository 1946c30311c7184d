// A working directory that goes away, with its contents, when its owner does,
// however the step that made it ends.
#pragma once

#include <optional>
#include <string>

namespace velq_runtimelib {

class Owned_dir {
 public:
  Owned_dir() = default;
  explicit Owned_dir(std::string path) : path_(std::move(path)) {}
  Owned_dir(const Owned_dir&) = delete;
  Owned_dir& operator=(const Owned_dir&) = delete;
  // A failed deletion is only warned about ("Deleting the temporary directory
  // %a failed: %s"); a registration for removal at exit stays in place.
  ~Owned_dir();

  void own(std::string path) { path_ = std::move(path); }

 private:
  std::optional<std::string> path_;
};

}  // namespace velq_runtimelib
