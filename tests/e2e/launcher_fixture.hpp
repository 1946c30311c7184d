// A fixture installation for running the built with-velq as a user would:
// a per-test home, a variables file, an installation home with shims (copies
// of with-velq under tool names) and recording "-real" tools, a fake MSYS2
// tree whose env and dash record what they are asked to run, and optionally
// a system that needs no initialisation. The stand-ins are shell scripts on
// POSIX and the compiled launcher_stand_in on Windows, where every program
// name carries ".exe".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/base/env_map.hpp"
#include "test_support.hpp"

namespace launcher_test {

using Program_test = ::testing::Test;

inline constexpr bool windows = base::host_style == base::PathStyle::windows;

bool contains(std::string_view text, std::string_view part);
// A path written with '/' in the host's own form.
std::string native(std::string_view text);
// Entries joined with the host's PATH separator.
std::string path_list(const std::vector<std::string>& entries);
// The form the launcher gives TEMP and TMP for an existing directory (the
// DOS 8.3 form on Windows).
std::string short_form(const std::string& path);
// The lines of a program's output, without the carriage returns that a
// Windows program's text output puts before each line feed.
std::vector<std::string> output_lines(std::string_view text);
bool has_line(std::string_view output, std::string_view line);
// The bytes a program writes for `text` on a text stream: each line feed
// preceded by a carriage return on Windows.
std::string text_output(std::string_view text);

// Environment names: exact on POSIX, ASCII case-insensitive on Windows.
struct Name_less {
  bool operator()(const std::string& a, const std::string& b) const;
};

struct Options {
  bool msys2 = true;  // the variables name the fake MSYS2 tree
  bool ready = true;  // the system needs no initialisation
  std::string mode;   // OmbrixOCamlMode value; none when empty
  // MSYS2's dash runs Debian's dash (POSIX only), so the detection is the
  // real shell library's.
  bool real_dash = false;

  Options& no_msys2() { return msys2 = false, *this; }
  Options& not_ready() { return ready = false, *this; }
  Options& with_mode(std::string m) { return mode = std::move(m), *this; }
  Options& with_real_dash() { return real_dash = true, *this; }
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
  base::EnvMap env;                            // the launcher's environment
  // The per-user parent home (variables file, Visual Studio record) and the
  // opam root, where the platform's conventions put them.
  const std::string parent_home;
  const std::string opam_root;

  // The variables file holding these entries, written as given.
  void write_vars(std::string_view text);
  std::string vars_file() const;

  // A copy of with-velq named `name` (".exe" added on Windows) in
  // velq_home/<dir_rel>, and (unless `real` is false) the recording tool as
  // its "-real" sibling. Returns the shim's path.
  std::string shim(std::string_view dir_rel, std::string_view name, bool real = true);
  // The recording tool at an arbitrary path (a program path, with ".exe" on
  // Windows).
  void recording_tool(const std::string& path);
  // velq_home/<dir_rel> in front of PATH.
  void put_on_path(std::string_view dir_rel);
  // Replaces PATH with one of the test's own, so that no program the machine
  // happens to have answers to a tool's name: a directory holding copies of
  // the few programs the stand-ins call by name (POSIX), then the system
  // directories (Windows).
  void use_own_path();
  // Where the launcher looks for the authoritative opam.
  std::string authoritative_opam() const;

  test_support::Program_run run(const std::vector<std::string>& argv) const;
  test_support::Program_run run(const std::vector<std::string>& argv,
                                const std::map<std::string, std::string>& extra) const;

  // The lines a stand-in recorded ("env", "dash", "tool"); none when it never ran.
  std::vector<std::string> log(std::string_view who) const;
  // The environment a stand-in recorded at its last run ("dash", "tool"),
  // names compared as the platform compares them.
  using Recorded_env = std::map<std::string, std::string, Name_less>;
  Recorded_env recorded_env(std::string_view who) const;
  // The entries of the compiler cache directory of the playground switch.
  std::vector<std::string> cache_entries() const;
  std::string cache_dir() const;
  // The names left in the temporary directory.
  std::vector<std::string> temp_leftovers() const;
};

// The absolute path of a fixture file under tests/fixtures/launcher.
std::string fixture(std::string_view relative);

// The "-real" sibling that the launcher runs for a shim.
std::string real_of(std::string_view shim_path);

}  // namespace launcher_test
