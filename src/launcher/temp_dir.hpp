// A temporary directory that its owner makes when it first needs it and that
// goes away, with its contents, when the owner does, however the step ends.
#pragma once

#include <optional>
#include <string>

#include "base/result.hpp"

namespace with_velq {

class Owned_temp_dir {
 public:
  // `pattern` names the directory, "%s" standing for the random part.
  explicit Owned_temp_dir(std::string pattern) : pattern_(std::move(pattern)) {}
  Owned_temp_dir(const Owned_temp_dir&) = delete;
  Owned_temp_dir& operator=(const Owned_temp_dir&) = delete;
  // A failed removal is only warned about: the exit-time registration
  // removes it then.
  ~Owned_temp_dir();

  // Makes the directory (mode 0700, in the temporary directory of the
  // program's start, registered for removal at exit) and gives its path.
  base::Result<std::string> make();

 private:
  std::string pattern_;
  std::optional<std::string> dir_;
};

}  // namespace with_velq
