/*
 * Runs the removal on temporary directories, with a context that expands nothing but %{prefix}%.
 * The cases cover what disappears and what stays, a link that leads out of the prefix, and a
 * prefix that does not exist. A refusal ends the process, so that case runs in a child while the
 * parent looks at the files afterwards.
 */
#include "installer/components/velq_component_common_unixutils.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/base/path.hpp"
#include "common/base/strings.hpp"
#include "common/log/log.hpp"
#include "common/platform/files.hpp"
#include "common/startup/startup.hpp"
#include "installer_test_support.hpp"
#include "test_support.hpp"

namespace {

namespace files = platform::files;
using ::testing::HasSubstr;

// A context whose "%{prefix}%" is `prefix`.
velq_install_api::context::t prefix_context(const std::string& prefix) {
  velq_install_api::context::t ctx;
  // The prefix is captured by value because the evaluator is called after this function has
  // returned.
  ctx.path_eval = [prefix](std::string_view t) {
    return base::path::to_native_separators(base::replace_all(t, "%{prefix}%", prefix));
  };
  return ctx;
}

TEST(UnixUtilitiesRemoval, TreesGoAndToolsOnlyWhenLeftEmpty) {
  // Removed directly here: the command processor's way is the removal
  // library's own test.
  installer_testing::Scoped_env no_comspec("COMSPEC", std::nullopt);
  const struct {
    const char* name;
    std::vector<std::string> files;
    bool tools_stays;
  } rows[] = {
      {"both trees", {"tools/unixutils/bin/sh", "tools/MSYS2/usr/bin/env"}, false},
      {"one tree", {"tools/MSYS2/usr/bin/env"}, false},
      {"empty tools", {}, false},
      {"tools holds another entry", {"tools/unixutils/bin/sh", "tools/other"}, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    test_support::TempDir dir;
    // Made for each row, so that the row without files tests the removal of a parent that was
    // empty from the start.
    ASSERT_TRUE(files::make_dirs(dir / "tools"));
    for (const auto& f : row.files) test_support::write_file(dir / f, "x");
    // The message about a kept tools directory is logged at debug level and would otherwise be
    // missing from the captured output.
    logs::set_level(logs::Level::debug);
    ::testing::internal::CaptureStderr();
    velq_component_common_unixutils::execute_uninstall(prefix_context(dir.path()));
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The level is shared by the whole process, so it is set back before the checks and the next
    // row.
    logs::set_level(logs::Level::warning);
    // Both trees are checked in each row, including rows that never made them: a missing tree is
    // not an error.
    EXPECT_EQ(files::exists(dir / "tools/unixutils"), base::Result<bool>(false));
    EXPECT_EQ(files::exists(dir / "tools/MSYS2"), base::Result<bool>(false));
    EXPECT_EQ(files::exists(dir / "tools"), base::Result<bool>(row.tools_stays));
    if (row.tools_stays) {
      EXPECT_THAT(err,
                  HasSubstr("Did not delete " + (dir / "tools") + " because it is was not empty"));
    }
  }
}

// A link on the way (here "tools") would take the removal out of the
// prefix: refused before either tree goes.
TEST(UnixUtilitiesRemoval, ALinkOutOfThePrefixRemovesNothing) {
  if (base::host_style == base::PathStyle::windows)
    GTEST_SKIP() << "a death test's child clears its directory, and wine cannot remove a Unix "
                    "link (the runner tests run this case under wine)";
  // In this style the child starts the test program anew and runs this test from its top, so the
  // setup below is executed there as well.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  installer_testing::Death_dir dir;
  // The files lie beside the prefix. Once the link is made, prefix/tools/unixutils/bin/sh and
  // elsewhere/unixutils/bin/sh name the same file.
  for (const char* tree : {"unixutils/bin/sh", "MSYS2/usr/bin/env"})
    test_support::write_file(dir / (std::string("elsewhere/") + tree), "x");
  ASSERT_TRUE(files::make_dirs(dir / "prefix"));
  installer_testing::Test_links made;
  ASSERT_TRUE(made.make(dir / "elsewhere", dir / "prefix/tools")) << "cannot make links here";
  // COMSPEC is either unset or names a program that was never made. The refusal must be the same
  // in both cases, since it comes before any deletion is tried.
  for (const bool with_comspec : {false, true}) {
    SCOPED_TRACE(with_comspec ? "through the command processor" : "directly");
    installer_testing::Scoped_env comspec(
        "COMSPEC",
        with_comspec ? std::optional<std::string>(dir / "no-command-processor") : std::nullopt);
    // If the removal returned, the child would exit with 0 and miss the expected 20.
    EXPECT_EXIT(
        {
          velq_component_common_unixutils::execute_uninstall(prefix_context(dir / "prefix"));
          startup::exit(0);
        },
        ::testing::ExitedWithCode(20),
        ::testing::AllOf(HasSubstr("FATAL [7b357ac9]. The directory"),
                         HasSubstr("which is not inside")));
    // The fatal line names only the first tree, so both are read back to show that neither was
    // touched through the link.
    EXPECT_EQ(test_support::read_file(dir / "elsewhere/unixutils/bin/sh"), "x");
    EXPECT_EQ(test_support::read_file(dir / "elsewhere/MSYS2/usr/bin/env"), "x");
  }
}

TEST(UnixUtilitiesRemoval, NothingThereIsNothingToDo) {
  test_support::TempDir dir;
  // Here even the parent of tools is missing. The call must return normally, and the check after
  // it shows that the removal creates nothing on its way.
  velq_component_common_unixutils::execute_uninstall(prefix_context(dir / "never-made"));
  EXPECT_EQ(files::exists(dir / "never-made"), base::Result<bool>(false));
}

}  // namespace
