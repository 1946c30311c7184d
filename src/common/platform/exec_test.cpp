// The failures of a hand-over: a success would end the test program, so the
// program tests of watchrelay cover that.
#include "common/platform/exec.hpp"

#include <cerrno>

#include <gtest/gtest.h>

#include "common/base/path.hpp"
#include "common/platform/env.hpp"
#include "common/platform/exe_lookup.hpp"
#include "common/platform/files.hpp"

namespace platform_test {
std::string scratch_dir();
}

namespace {

namespace exec = platform::exec;
using Lookup = exec::Lookup;

bool on_windows() { return base::host_style == base::PathStyle::windows; }

// PATH for the scope of one test.
class Path_override {
 public:
  // The old value is read before the body overwrites it.
  explicit Path_override(const std::string& value) : old_(platform::env::get("PATH")) {
    EXPECT_TRUE(platform::env::set("PATH", value));
  }
  ~Path_override() {
    if (old_)
      (void)platform::env::set("PATH", *old_);
    else
      (void)platform::env::unset("PATH");
  }
  // A copy would restore PATH a second time, perhaps in the middle of another test.
  Path_override(const Path_override&) = delete;
  Path_override& operator=(const Path_override&) = delete;

 private:
  std::optional<std::string> old_;
};

TEST(Exec, FailuresNameTheError) {
  const std::string dir = platform_test::scratch_dir();
  auto file = [&](const char* name) { return base::path::join(dir, name); };
  // The execute bits let POSIX get past the permission check, so that the content is what fails,
  // with ENOEXEC.
  const std::string not_a_program = file(on_windows() ? "garbage.exe" : "garbage");
  ASSERT_TRUE(
      platform::files::write_atomic(not_a_program, "neither a program nor a script\n", 0755));
  // The reverse case: a valid script line, with only the execute permission missing.
  ASSERT_TRUE(platform::files::write_atomic(file("not-executable"), "#!/bin/sh\n", 0644));
  // Serves two cases: "sub" is a directory given as the program, and "prog" is a directory found
  // through PATH.
  ASSERT_TRUE(platform::files::make_dirs(file("sub/prog")));
  // Nothing is found on PATH, nor in the current directory.
  ASSERT_TRUE(platform::files::write_atomic(file(on_windows() ? "here.exe" : "here"), "", 0755));
  const auto old_cwd = platform::files::current_dir();
  ASSERT_TRUE(old_cwd);
  // The working directory has no guard object like PATH's; the last line of the test puts it back,
  // so nothing from here to there may leave the test early.
  ASSERT_TRUE(platform::files::set_current_dir(dir));
  Path_override path(file("sub"));

  struct Case {
    const char* name;
    std::string program;
    Lookup lookup;
    int code;
    const char* code_name;
    // Set where Windows gives another answer: its lookup wants "prog.exe" and so finds nothing in
    // "sub", and it has no execute permission to miss.
    bool posix_only;
  };
  const Case cases[] = {
      {"missing path", file("missing"), Lookup::as_given, ENOENT, "ENOENT", false},
      {"missing directory", file("no/dir/prog"), Lookup::as_given, ENOENT, "ENOENT", false},
      {"directory", file("sub"), Lookup::as_given, EACCES, "EACCES", false},
      {"not on PATH", "velq-no-such-program", Lookup::search_path, ENOENT, "ENOENT", false},
      // As execvp: permission denied when nothing else was found.
      {"PATH holds only a directory of that name", "prog", Lookup::search_path, EACCES, "EACCES",
       true},
      {"the current directory is not searched", "here", Lookup::search_path, ENOENT, "ENOENT",
       false},
      {"not a program", not_a_program, Lookup::as_given, ENOEXEC, "ENOEXEC", false},
      {"no execute permission", file("not-executable"), Lookup::as_given, EACCES, "EACCES", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.posix_only && on_windows()) continue;
    const auto result = exec::exec({c.program, "arg"}, c.lookup);
    if (result) {
      // Reached on Windows only, where exec returns the child's exit code; on POSIX a success
      // never returns. Going on with the next case, instead of an ASSERT, keeps the restore below
      // in reach.
      ADD_FAILURE() << "exited " << *result;
      continue;
    }
    EXPECT_EQ(result.error().code, c.code);
    EXPECT_EQ(result.error().code_name, c.code_name);
    // The message has to name the program as the caller gave it.
    EXPECT_NE(result.error().message.find(c.program), std::string::npos) << result.error().message;
  }
  ASSERT_TRUE(platform::files::set_current_dir(*old_cwd));
}

}  // namespace
