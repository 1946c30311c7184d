// velq-install-admin-runner run as a caller would, inside a fixture archive:
// the all-components commands, which start no process, and the program's
// own options; outside an archive both runners end silently with 20.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/base/path.hpp"
#include "common/base/strings.hpp"
#include "common/platform/exe_lookup.hpp"
#include "common/platform/files.hpp"
#include "runner_fixture.hpp"
#include "runner_order.hpp"

namespace runner_test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The search resumes one character after each match, so overlapping matches are counted as well.
std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// GoogleTest builds a new fixture object for each test, so every test starts with an archive of
// its own, without a record or an installation prefix.
class Admin_runner : public ::testing::Test {
 protected:
  // Already names one staging source. Tests that need none, or a second one, build on that.
  std::vector<std::string> location_args() const {
    return {"--prefix", archive.prefix, "--staging-files", archive.staging};
  }
  Runner_archive archive;
};

// Success here is silence: code 0, nothing on either stream, no staged program started, no prefix
// created and no temporary directory left, with and without a component selection.
TEST_F(Admin_runner, AllComponentsCommandsRunWithoutStartingAnything) {
  const std::vector<std::vector<std::string>> rows = {
      {"install-adminall"},
      {"install-adminall", "--component", "ocamlcompiler-network"},
      {"install-adminall", "--component", "staging-ocamlrun", "--component", "offline-opamshim"},
      {"uninstall-adminall"},
      {"uninstall-adminall", "--component", "ocamlcompiler-network"},
      {"install-admin-offline-unixutils"},
      {"uninstall-admin-ocamlcompiler-common"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(base::join(row, " "));
    const auto ran = archive.run(admin_runner, concat(row, location_args()));
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    EXPECT_THAT(ran.out, IsEmpty());
    EXPECT_THAT(ran.err, IsEmpty());
    // The run deletes any older record first, so this speaks for the current row alone.
    EXPECT_FALSE(archive.record());
    // A failed lookup counts as "exists", so an error cannot pass for a missing prefix.
    EXPECT_FALSE(platform::files::exists(archive.prefix).value_or(true));
    EXPECT_THAT(archive.leftover_temp_dirs(), IsEmpty());
  }
}

// A selection that matches nothing is no error: the code stays 0, and one warning lists the
// unknown names in the order given, joined by commas.
TEST_F(Admin_runner, ASelectionOfUnknownNamesIsWarnedAbout) {
  const struct {
    const char* command;
    const char* done;
  } rows[] = {{"install-adminall", "installed"}, {"uninstall-adminall", "uninstalled"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    const auto ran = archive.run(
        admin_runner, concat({row.command, "--component", "ocaml-compiler", "--component", "opam"},
                             location_args()));
    EXPECT_EQ(ran.exit_code, 0);
    // Log lines name the program as it was started.
    EXPECT_EQ(ran.err, text_output(platform::exe_name(admin_runner) +
                                   ": [WARNING] No component is named ocaml-compiler, opam: "
                                   "nothing was " +
                                   row.done + ".\n"));
  }
  // A known name among unknown ones selects something: no warning.
  const auto mixed = archive.run(admin_runner, concat({"install-adminall", "--component", "opam",
                                                       "--component", "staging-opam64"},
                                                      location_args()));
  EXPECT_EQ(mixed.exit_code, 0);
  EXPECT_THAT(mixed.err, IsEmpty());
}

TEST_F(Admin_runner, AllComponentsCommandsNeedExactlyOneStagingSource) {
  for (const char* command : {"install-adminall", "uninstall-adminall"}) {
    SCOPED_TRACE(command);
    // Leaves out location_args, which would bring in "--staging-files".
    const auto neither = archive.run(admin_runner, {command, "--prefix", archive.prefix});
    EXPECT_EQ(neither.exit_code, 21);
    EXPECT_THAT(neither.err, HasSubstr("FATAL [a7fc52e2]."));
    // The explicit "--opam-context" comes on top of the "--staging-files" in location_args. Both
    // mistakes end with 21, so only the identifier in the message tells them apart.
    const auto both = archive.run(
        admin_runner, concat({command, "--opam-context", archive.staging}, location_args()));
    EXPECT_EQ(both.exit_code, 21);
    EXPECT_THAT(both.err, HasSubstr("FATAL [d8badf27]."));
  }
}

TEST_F(Admin_runner, AFailingComponentCommandStopsTheRest) {
  // A staging directory whose name starts with a dash is accepted in the
  // "--staging-files=NAME" form, but the per-component command gets it as
  // a word of its own, which reads as an option: the first command's
  // command line is refused and no later command runs.
  ASSERT_TRUE(platform::files::make_dirs(archive.root + "-sg"));
  // "-sg" is a relative name, so the runner has to start in the directory where it was just
  // created. The directory exists, which leaves the dash as the only thing wrong with it.
  test_support::Run_options options;
  options.cwd = archive.root;
  const auto ran =
      archive.run(admin_runner,
                  {"install-adminall", "--prefix", archive.prefix, "--staging-files=-sg"}, options);
  EXPECT_EQ(ran.exit_code, 124);
  // With the current order this is "install-admin-staging-desktop-full".
  const std::string first = "install-admin-" + install_order.front();
  // Compared with the end of the output, because the refused command's own usage error is printed
  // before it.
  EXPECT_TRUE(ran.err.ends_with(text_output(
      std::string(admin_runner) + ": Terminated due to parsing problems in " + first + "\n")))
      << ran.err;
  // The first command's own usage error, and no other command's.
  EXPECT_EQ(occurrences(ran.err, first + ": option '--staging-files' needs an argument"), 1u)
      << ran.err;
  // The runner's own name, "velq-install-admin-runner", contains "install-admin-" and would be
  // counted as a command. With it removed, equal counts mean that every command mentioned is the
  // first one.
  const std::string commands_named = base::replace_all(ran.err, admin_runner, "");
  EXPECT_EQ(occurrences(commands_named, "install-admin-"), occurrences(commands_named, first))
      << ran.err;
  EXPECT_THAT(archive.leftover_temp_dirs(), IsEmpty());
}

TEST_F(Admin_runner, CommandsInRegistryOrder) {
  const auto ran = archive.run(admin_runner, {"help", "topics"});
  ASSERT_EQ(ran.exit_code, 0) << ran.err;
  // 4 fixed names, 12 install and 12 uninstall commands make 28. The list is compared in order, so
  // a change in the registry's order has to be repeated in runner_order.hpp.
  const auto expected = concat(concat({"topics", "help", "install-adminall", "uninstall-adminall"},
                                      with_prefix("install-admin-", install_order)),
                               with_prefix("uninstall-admin-", uninstall_order));
  ASSERT_EQ(expected.size(), 28u);  // "topics" and the group's 27 commands
  // Line ends are unified for Windows, and the trim drops the final newline, which would otherwise
  // yield an empty last element.
  EXPECT_THAT(base::split(base::trim(base::replace_all(ran.out, "\r\n", "\n")), "\n"),
              ElementsAreArray(expected));
}

TEST(Runners, VersionInsideAnArchive) {
  Runner_archive archive;
  for (const auto name : {user_runner, admin_runner}) {
    SCOPED_TRACE(name);
    const auto ran = archive.run(name, {"--version"});
    EXPECT_EQ(ran.exit_code, 0);
    EXPECT_EQ(ran.out, text_output("2.1.1\n"));
    EXPECT_THAT(ran.err, IsEmpty());
  }
}

// Even "--help", "--version" and an unknown command end this way, so the archive check comes
// before any handling of the command line.
TEST(Runners, OutsideAnArchiveEndSilentlyWith20) {
  Runner_archive archive;
  // Beside the archive directory and not below it, so no directory the fixture made above the
  // program holds ".archivetree".
  const std::string outside = archive.dir / "outside/a";
  const std::vector<std::vector<std::string>> rows = {
      {},
      {"--help"},
      {"--version"},
      {"help", "topics"},
      {"install-user-offline-opamshim", "--prefix", archive.prefix, "--staging-files",
       archive.staging},
      {"install-adminall", "--prefix", archive.prefix, "--staging-files", archive.staging},
      {"no-such-command"},
  };
  for (const auto name : {user_runner, admin_runner}) {
    const std::string program = base::path::join(outside, platform::exe_name(name));
    // Copied by hand, since the fixture's program() would place it at the archive's top.
    test_support::copy_file(test_support::built_program(name), program, 0755);
    for (const auto& args : rows) {
      SCOPED_TRACE(std::string(name) + " " + base::join(args, " "));
      test_support::Run_options options;
      options.env = archive.env;
      // Started directly for the same reason: archive.run would use the copy inside the archive.
      const auto ran = test_support::run_program(concat({program}, args), options);
      EXPECT_EQ(ran.exit_code, 20);
      EXPECT_THAT(ran.out, IsEmpty());
      EXPECT_THAT(ran.err, IsEmpty());
    }
  }
  // One check covers all the runs, because nothing in this test deletes a record in between.
  EXPECT_FALSE(archive.record());
}

}  // namespace
}  // namespace runner_test
