// A fixture installation for running the built with-velq as a user would:
// a per-test home, a variables file, an installation home with shims (copies
// of with-velq under tool names) and recording "-real" tools, a fake MSYS2
// tree whose env and dash record what they are asked to run, and optionally
// a system that needs no initialisation.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/env_map.hpp"
#include "test_support.hpp"

namespace launcher_test {

// The program tests drive shell-script stand-ins; they run on POSIX hosts
// and skip elsewhere.
class Program_test : public ::testing::Test {
 protected:
  void SetUp() override;
};

bool contains(std::string_view text, std::string_view part);

struct Options {
  bool msys2 = true;  // the variables name the fake MSYS2 tree
  bool ready = true;  // the system needs no initialisation
  std::string mode;   // OmbrixOCamlMode value; none when empty

  Options& no_msys2() { return msys2 = false, *this; }
  Options& not_ready() { return ready = false, *this; }
  Options& with_mode(std::string m) { return mode = std::move(m), *this; }
};

class Installation {
 public:
  explicit Installation(const Options& options = {});

  test_support::TempDir dir;
  const std::string home = dir / "home";       // HOME
  const std::string velq_home = dir / "velq";  // OmbrixOCamlHome
  const std::string msys2 = dir / "msys2";     // OmbrixOCamlMSYS2Dir
  const std::string record = dir / "record";   // what the stand-ins record
  const std::string tmp = dir / "home/tmp";    // TEMP, TMP and TMPDIR
  const std::string opam_root = dir / "home/.opam";
  base::EnvMap env;  // the launcher's environment

  // The variables file holding these entries, written as given.
  void write_vars(std::string_view text);
  std::string vars_file() const;

  // A copy of with-velq named `name` in velq_home/<dir_rel>, and (unless
  // `real` is false) the recording tool as its "-real" sibling.
  std::string shim(std::string_view dir_rel, std::string_view name, bool real = true);
  // The recording tool at an arbitrary path.
  void recording_tool(const std::string& path);
  // velq_home/<dir_rel> in front of PATH.
  void put_on_path(std::string_view dir_rel);

  test_support::Program_run run(const std::vector<std::string>& argv) const;
  test_support::Program_run run(const std::vector<std::string>& argv,
                                const std::map<std::string, std::string>& extra) const;

  // The lines a stand-in recorded ("env", "dash", "tool"); none when it never ran.
  std::vector<std::string> log(std::string_view who) const;
  // The environment a stand-in recorded at its last run ("dash", "tool").
  std::map<std::string, std::string> recorded_env(std::string_view who) const;
  // The entries of the compiler cache directory of the playground switch.
  std::vector<std::string> cache_entries() const;
  std::string cache_dir() const;
  // The names left in the temporary directory.
  std::vector<std::string> temp_leftovers() const;
};

// The absolute path of a fixture file under tests/fixtures/launcher.
std::string fixture(std::string_view relative);

}  // namespace launcher_test
