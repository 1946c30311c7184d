// Scratch directories for the platform tests, below the build tree so that
// no test touches the system's temporary directory.
#include <gtest/gtest.h>

#include "common/base/path.hpp"
#include "common/platform/files.hpp"
#include "common/platform/temp.hpp"

namespace platform_test {

// A fresh directory, removed when the test program exits.
std::string scratch_dir() {
  std::string root = base::path::join(VELQ_TEST_BINARY_DIR, "test-scratch");
  auto made = platform::files::make_dirs(root);
  if (!made) throw std::runtime_error(made.error().message);
  auto dir = platform::temp::make_dir("platform-%s", root);
  if (!dir) throw std::runtime_error(dir.error().message);
  return *dir;
}

}  // namespace platform_test
