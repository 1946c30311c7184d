/*
 * Checks which source the runner picks for staging and static files, which directories it derives
 * from that source, and how os_utils normalises a path text. The tests are mostly tables whose
 * rows pair inputs with the exact result. The path style is an explicit argument wherever a path
 * is built or parsed, so Windows and POSIX expectations both run on any host. A refused choice is
 * observed twice: as a Stop value and as the text captured from standard error, which is why the
 * choice tests first fix the program name and the log level.
 */
#include "installer/runner/path_location.hpp"

#include <gtest/gtest.h>

#include "common/log/log.hpp"

namespace pl = velq_install_runner::path_location;
namespace os_utils = velq_install_runner::os_utils;
namespace fp = velq_install_api::forward_progress;
using base::PathStyle;
using velq_install_api::Abi_v2;

namespace {

TEST(StagingFilesSource, ChoiceTable) {
  // The expected texts begin with this program name and are compared byte for byte, so both
  // settings must precede the first call that logs.
  logs::set_program_name("runner");
  logs::set_level(logs::Level::warning);
  struct Row {
    const char* name;
    std::optional<std::string> opam_context;
    std::optional<std::string> staging_files;
    bool with_default;
    std::optional<pl::staging_files_source_t> source;  // nullopt: Stop 21
    // How often the default directory is asked for: once when neither option is given, and not at
    // all when an option decides or the two conflict.
    int default_calls;
    std::string log;
  };
  // The context "C:/sw" comes back as "C:\sw" because an option's text is normalised to the
  // requested style, while "sg" gains no drive or parent directory.
  const Row rows[] = {
      {"both", "C:\\sw", "C:\\sg", true, std::nullopt, 0,
       // The message does not fit behind the id: it starts on a line of its own.
       "runner: [ERROR] FATAL [d8badf27].\nOnly one, not both, of `--opam-context "
       "[SWITCH_PREFIX]` and `--staging-files DIR` should be specified.\n\n\n"},
      {"opam context only", "C:/sw", std::nullopt, true, pl::Staging_from_switch{"C:\\sw"}, 0, ""},
      {"staging files only, relative stays relative", std::nullopt, "sg", true,
       pl::Staging_from_dir{"sg"}, 0, ""},
      {"neither, with a default", std::nullopt, std::nullopt, true,
       pl::Staging_from_dir{"C:\\archive\\sg"}, 1, ""},
      {"neither, no default", std::nullopt, std::nullopt, false, std::nullopt, 0,
       "runner: [ERROR] FATAL [a7fc52e2].\nEither `--opam-context [SWITCH_PREFIX]` or "
       "`--staging-files DIR` must be specified\n\n\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int calls = 0;
    // Left unassigned, the std::function is empty, which is how a caller says that there is no
    // default.
    pl::Default_dir default_dir;
    if (row.with_default)
      default_dir = [&] {
        ++calls;
        return std::string("C:\\archive\\sg");
      };
    ::testing::internal::CaptureStderr();
    const auto chosen = pl::staging_files_source(default_dir, row.opam_context, row.staging_files,
                                                 PathStyle::windows);
    // Ending the capture before the ASSERT lines matters: they return from the test on failure and
    // would leave standard error redirected for later tests.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), row.log);
    EXPECT_EQ(calls, row.default_calls);
    if (row.source) {
      // This has to be an ASSERT, since std::get on the wrong alternative would throw instead of
      // reporting the row.
      ASSERT_TRUE(fp::is_proceed(chosen));
      const auto& got = std::get<fp::Proceed<pl::staging_files_source_t>>(chosen).value;
      // Both alternatives hold just a path, so the index is what tells a switch prefix from an
      // explicit directory with the same text.
      ASSERT_EQ(got.index(), row.source->index());
      const auto path = [](const pl::staging_files_source_t& s) {
        return std::visit([](const auto& v) { return v.path; }, s);
      };
      EXPECT_EQ(path(got), path(*row.source));
    } else {
      ASSERT_TRUE(std::holds_alternative<fp::Stop>(chosen));
      // The Stop carries Exit_unrecoverable_failure, whose integer form is 21.
      EXPECT_EQ(fp::exit_code::to_int_exitcode(std::get<fp::Stop>(chosen).code), 21);
    }
  }
}

// One capture spans two refused calls, so the expected text is both messages in call order: first
// both options given, then neither. The empty braces pass no default, without which the second
// call would proceed.
TEST(StaticFilesSource, SameChoiceWithTheStaticTexts) {
  logs::set_program_name("runner");
  logs::set_level(logs::Level::warning);
  ::testing::internal::CaptureStderr();
  pl::static_files_source({}, "/sw", "/st", PathStyle::posix);
  pl::static_files_source({}, std::nullopt, std::nullopt, PathStyle::posix);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "runner: [ERROR] FATAL [4f547eff].\nOnly one, not both, of `--opam-context "
            "[SWITCH_PREFIX]` and `--static-files DIR` should be specified.\n\n\n"
            "runner: [ERROR] FATAL [7dc7e463].\nEither `--opam-context [SWITCH_PREFIX]` or "
            "`--static-files DIR` must be specified\n\n\n");
  // A lone switch prefix is enough to proceed even without a default. Only the chosen alternative
  // is checked here, not its path.
  const auto from_switch = pl::static_files_source({}, "/sw", std::nullopt, PathStyle::posix);
  ASSERT_TRUE(fp::is_proceed(from_switch));
  EXPECT_TRUE(std::holds_alternative<pl::Static_from_switch>(
      std::get<fp::Proceed<pl::static_files_source_t>>(from_switch).value));
}

// Pins the two layouts. An explicit directory is followed by the component name, a switch prefix
// by share, a prefixed component name and a fixed subdirectory; staging paths then end in the ABI
// segment and static paths have none. Package_files changes the prefix from "velq-component-" to
// "velq-package-".
TEST(StagingLayouts, BothStylesTable) {
  struct Row {
    PathStyle style;
    std::string got;
    std::string expected;
  };
  const auto w = PathStyle::windows;
  const auto p = PathStyle::posix;
  // The functions under test run while this array is initialised; the loop below only compares.
  // The static row with "st" expects "st/c", so a relative source is not made absolute.
  const Row rows[] = {
      {w,
       pl::absdir_staging_files("staging-ocamlrun", pl::Abi_specific{Abi_v2::Windows_x86_64},
                                pl::Staging_from_dir{"C:\\sg"},
                                os_utils::install_files_owner::Component_files, w),
       "C:\\sg\\staging-ocamlrun\\windows_x86_64"},
      {w,
       pl::absdir_staging_files("offline-opamshim", pl::Abi_generic{},
                                pl::Staging_from_switch{"C:\\sw"},
                                os_utils::install_files_owner::Component_files, w),
       "C:\\sw\\share\\velq-component-offline-opamshim\\staging-files\\generic"},
      {w,
       pl::absdir_staging_files("velq", pl::Abi_generic{}, pl::Staging_from_switch{"C:\\sw"},
                                os_utils::install_files_owner::Package_files, w),
       "C:\\sw\\share\\velq-package-velq\\staging-files\\generic"},
      {w, pl::absdir_static_files("c", pl::Static_from_dir{"D:\\st"}, w), "D:\\st\\c"},
      {w, pl::absdir_static_files("c", pl::Static_from_switch{"C:\\sw"}, w),
       "C:\\sw\\share\\velq-component-c\\static-files"},
      {p,
       pl::absdir_staging_files("staging-ocamlrun", pl::Abi_specific{Abi_v2::Linux_x86_64},
                                pl::Staging_from_dir{"/a/sg"},
                                os_utils::install_files_owner::Component_files, p),
       "/a/sg/staging-ocamlrun/linux_x86_64"},
      {p,
       pl::absdir_staging_files("offline-opamshim", pl::Abi_generic{},
                                pl::Staging_from_switch{"/sw"},
                                os_utils::install_files_owner::Component_files, p),
       "/sw/share/velq-component-offline-opamshim/staging-files/generic"},
      {p, pl::absdir_static_files("c", pl::Static_from_dir{"st"}, p), "st/c"},
      {p, pl::absdir_static_files("c", pl::Static_from_switch{"/sw"}, p),
       "/sw/share/velq-component-c/static-files"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.got, row.expected);
  EXPECT_EQ(pl::show_abi_selector(pl::Abi_generic{}), "generic");
  EXPECT_EQ(pl::pp_abi_selector(pl::Abi_specific{Abi_v2::Windows_arm64}), "windows_arm64");
}

// Windows texts get backslashes and single separators, but keep the leading pair of a UNC path and
// a trailing separator: "//srv/share/" becomes "\\srv\share\". A UNC server without a share, an
// empty text and an embedded NUL are refused.
TEST(StringToNormFpath, Table) {
  struct Row {
    PathStyle style;
    std::string text;
    std::optional<std::string> path;  // nullopt: invalid
  };
  const auto w = PathStyle::windows;
  const auto p = PathStyle::posix;
  // The explicit length 3 keeps the NUL inside the string; built from the literal alone it would
  // end after "a" and be a valid path.
  const Row rows[] = {
      {w, "C:\\P/bin", "C:\\P\\bin"},
      {w, "C:\\P\\\\bin//x", "C:\\P\\bin\\x"},
      {w, "\\\\srv\\share\\x", "\\\\srv\\share\\x"},
      {w, "//srv/share/", "\\\\srv\\share\\"},
      {w, "\\\\srv", std::nullopt},
      {w, "", std::nullopt},
      {p, "/a/b/", "/a/b/"},
      {p, std::string("a\0b", 3), std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    if (row.path) {
      EXPECT_EQ(os_utils::string_to_norm_fpath(row.text, row.style), *row.path);
    } else {
      // Written out instead of EXPECT_THROW so that the message can be examined; another exception
      // type escapes and fails the test too.
      try {
        os_utils::string_to_norm_fpath(row.text, row.style);
        ADD_FAILURE() << "no failure";
      } catch (const std::runtime_error& e) {
        EXPECT_TRUE(std::string(e.what()).ends_with("\": invalid path")) << e.what();
      }
    }
  }
}

}  // namespace
