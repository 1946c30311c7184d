/*
 * Extracts the script and compiler trees into temporary directories and inspects what is on disk
 * afterwards: contents, POSIX modes and the version marker. expect_layout takes the expected
 * content from the same trees that were extracted, so a test only has to prepare the directory,
 * extract and compare. Several tests put an obstacle in the way first, such as read-only files,
 * links, a directory in a file's place or competing threads. The tests at the end exercise the
 * marker text and the deletion helper on their own.
 */
#include "runtime/embedded/velq_runtimescripts.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "common/base/path.hpp"
#include "common/platform/files.hpp"
#include "test_support.hpp"
#include "test_trees.hpp"

namespace velq_runtimescripts {
namespace {

namespace path = base::path;
using runtime_test_trees::fixture_compiler;
using runtime_test_trees::fixture_scripts;

bool posix() { return base::host_style == base::PathStyle::posix; }

// Tree paths are written with forward slashes; they take the host's separators before they are
// joined to the directory.
std::string at(const std::string& dir, std::string_view relative) {
  return path::join(dir, path::to_native_separators(relative));
}

// Kind and content folded into one string, so that a single comparison tells a directory, a
// missing entry and wrong content apart and a failure shows which it was. Whatever is neither a
// directory nor a regular file reads as "absent".
std::string state(const std::string& p) {
  if (*platform::files::is_directory(p)) return "directory";
  if (!*platform::files::is_regular(p)) return "absent";
  return "file " + test_support::read_file(p);
}

// Every file of both trees is where the layout puts it, with its content.
void expect_layout(const embedded_tree::Embedded_tree& scripts,
                   const embedded_tree::Embedded_tree& compiler, const std::string& dir) {
  for (const auto& file : scripts.file_list()) {
    EXPECT_EQ(state(at(dir, file)), "file " + *scripts.read(file)) << file;
    if (posix()) {
      EXPECT_EQ(platform::files::permissions(at(dir, file)), 0755u) << file;
    }
  }
  for (const auto& file : compiler.file_list())
    EXPECT_EQ(state(at(dir, std::string(compiler_tree_dir) + "/" + file)),
              "file " + *compiler.read(file))
        << file;
  // The marker is written with 0644, without the execute bits that the files of the trees get.
  if (posix()) {
    EXPECT_EQ(platform::files::permissions(at(dir, ".velqroot")), 0644u);
  }
}

TEST(Extraction, RealTreesWithTheMarker) {
  test_support::TempDir dir;
  // This directory does not exist yet; the extraction makes it along with the parents of each
  // file.
  const std::string target = dir / "scripts";
  ASSERT_TRUE(extract_velq_scripts("2.1.1", target));
  expect_layout(velq_scripts(), velq_compiler_src(), target);
  // No line end follows the version, because the template is trimmed before the version goes in.
  EXPECT_EQ(test_support::read_file(at(target, ".velqroot")), "velq_root_version=2.1.1");
  EXPECT_EQ(test_support::read_file(at(target, "vendor/velq-compiler/src/version.ocaml.txt")),
            "4.14.2");
}

TEST(Extraction, MarkerFromAMultiLineTemplate) {
  test_support::TempDir dir;
  ASSERT_TRUE(extract_trees(fixture_scripts(), fixture_compiler(), "9.9.9", dir.path()));
  expect_layout(fixture_scripts(), fixture_compiler(), dir.path());
  EXPECT_EQ(test_support::read_file(dir / ".velqroot"),
            "# marker of an extracted scripts directory\nvelq_root_version=9.9.9\n"
            "other_setting=yes");
}

TEST(Extraction, OverAnEarlierReadOnlyExtraction) {
  test_support::TempDir dir;
  ASSERT_TRUE(extract_trees(fixture_scripts(), fixture_compiler(), "2.1.1", dir.path()));
  // The changed file shows that a second run writes content anew, and the extra file that it
  // leaves alone what is not in the trees.
  test_support::write_file(dir / "big.txt", "changed");
  test_support::write_file(dir / "not-in-the-tree.txt", "kept");
  // Read-only files are what portable_delete_file has to make writable before it deletes them;
  // expect_layout then also shows that the new files are back at 0755.
  for (const auto& file : fixture_scripts().file_list())
    ASSERT_TRUE(platform::files::set_permissions(at(dir.path(), file), 0444));
  ASSERT_TRUE(platform::files::set_permissions(dir / ".velqroot", 0444));
  auto again = extract_trees(fixture_scripts(), fixture_compiler(), "9.9.9", dir.path());
  ASSERT_TRUE(again) << again.error().message;
  expect_layout(fixture_scripts(), fixture_compiler(), dir.path());
  EXPECT_NE(test_support::read_file(dir / ".velqroot").find("velq_root_version=9.9.9"),
            std::string::npos);
  EXPECT_EQ(state(dir / "not-in-the-tree.txt"), "file kept");
}

TEST(Extraction, LinksWhereFilesGoAreReplacedNotFollowed) {
  if (!posix()) GTEST_SKIP() << "symbolic links of the test's own making need POSIX";
  test_support::TempDir dir;
  const std::string target = dir / "scripts";
  const std::string outside = dir / "outside.txt";
  // Mode 0600 is neither the 0644 set before a deletion nor the 0755 of a written file, so a link
  // that was followed would show in the mode even if the content survived.
  test_support::write_file(outside, "the user's own file", 0600);
  ASSERT_TRUE(platform::files::make_dirs(dir / "outside-dir"));
  ASSERT_TRUE(platform::files::make_dirs(target + "/copy"));
  struct Link {
    const char* file;  // of the tree
    std::string to;
  };
  // The links name a file, a directory and nothing at all, since each could go wrong in its own
  // way: overwritten, written into, or created.
  const Link links[] = {
      {"run.sh", outside},
      {"big.txt", dir / "outside-dir"},
      {"copy/big-copy.txt", dir / "missing"},
  };
  for (const auto& l : links)
    ASSERT_EQ(test_support::run_program({"ln", "-s", l.to, at(target, l.file)}).exit_code, 0)
        << l.file;
  auto result = extract_trees(fixture_scripts(), fixture_compiler(), "2.1.1", target);
  ASSERT_TRUE(result) << result.error().message;
  expect_layout(fixture_scripts(), fixture_compiler(), target);
  for (const auto& l : links)
    EXPECT_FALSE(*platform::files::is_symlink(at(target, l.file))) << l.file;
  EXPECT_EQ(state(outside), "file the user's own file");
  EXPECT_EQ(platform::files::permissions(outside), 0600u);
  EXPECT_EQ(platform::files::list_dir(dir / "outside-dir"), std::vector<std::string>{});
  EXPECT_EQ(state(dir / "missing"), "absent");
}

TEST(Extraction, SeveralAtOnceIntoOneDirectoryAllSucceed) {
  test_support::TempDir dir;
  constexpr int rounds = 150;
  std::atomic<int> failures = 0;
  std::string first_failure;
  std::mutex first_failure_lock;
  auto extract = [&] {
    for (int i = 0; i < rounds; ++i) {
      auto r = extract_trees(fixture_scripts(), fixture_compiler(), "2.1.1", dir.path());
      if (r) continue;
      // The increment yields the old value, so just one thread sees 0 and stores its message. The
      // main thread reads that message after the joins.
      if (failures++ == 0) {
        std::lock_guard lock(first_failure_lock);
        first_failure = r.error().message;
      }
    }
  };
  // Several at once make the moments where one deletes what another has
  // just looked at frequent.
  std::vector<std::thread> others;
  // Three threads and the main one make 4 x 150 = 600 extractions into the same directory.
  for (int i = 0; i < 3; ++i) others.emplace_back(extract);
  extract();
  for (auto& t : others) t.join();
  EXPECT_EQ(failures, 0) << first_failure;
  expect_layout(fixture_scripts(), fixture_compiler(), dir.path());
}

TEST(Extraction, DirectoryWhereAFileBelongsStopsIt) {
  test_support::TempDir dir;
  // "copy/big-copy.txt" comes second in the list; the files after it and the
  // marker are not written.
  test_support::write_file(dir / "copy/big-copy.txt/inside", "x");
  // portable_delete_file leaves a directory alone and reports success, so it is the write over it
  // that fails, in each of the attempts, and whose message has to name the path.
  auto result = extract_trees(fixture_scripts(), fixture_compiler(), "2.1.1", dir.path());
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find(at(dir.path(), "copy/big-copy.txt")), std::string::npos)
      << result.error().message;
  // The first file of the list was written before the error and stays; nothing is rolled back.
  EXPECT_EQ(state(dir / "big.txt"), "file " + *fixture_scripts().read("big.txt"));
  EXPECT_EQ(state(dir / "copy/big-copy.txt"), "directory");
  EXPECT_EQ(state(dir / "run.sh"), "absent");
  EXPECT_EQ(state(dir / "vendor/velq-compiler/META"), "absent");
  EXPECT_EQ(state(dir / ".velqroot"), "absent");
}

TEST(Extraction, MissingTemplate) {
  test_support::TempDir dir;
  auto result = extract_trees(runtime_test_trees::fixture_without_template(), fixture_compiler(),
                              "2.1.1", dir.path());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            "Could not read the VelQ script vendor/librt/template.velqroot");
  // The template is looked up after both trees are written, so their files are there and only the
  // marker is absent.
  EXPECT_EQ(state(dir / "z/two.txt"), "file two\n");
  EXPECT_EQ(state(dir / "vendor/velq-compiler/META"), "file " + *fixture_compiler().read("META"));
  EXPECT_EQ(state(dir / ".velqroot"), "absent");
}

TEST(Extraction, VersionThatTheMarkerCannotHoldIsRefused) {
  struct Case {
    std::string version;
    bool allowed;
  };
  // The refused versions hold a separator and a space, a shell substitution, a line break,
  // nothing, bytes outside ASCII, and a very long run of quotes.
  const Case cases[] = {
      {"2.1.1", true},        {"2.1.1~rc1+build_7-x", true},    {"2.1.1; touch pwned", false},
      {"$(id)", false},       {"2.1.1\nnext=1", false},         {"", false},
      {"caf\xc3\xa9", false}, {std::string(5000, '\''), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version.substr(0, 20));
    test_support::TempDir dir;
    auto r = extract_trees(fixture_scripts(), fixture_compiler(), c.version, dir.path());
    EXPECT_EQ(r.has_value(), c.allowed);
    if (c.allowed) continue;
    EXPECT_TRUE(r.error().message.starts_with("The VelQ version ")) << r.error().message;
    EXPECT_NE(r.error().message.find("letters, digits and the characters . ~ + - _"),
              std::string::npos);
    // The 5000 quotes are shortened before they are put into the message, which would otherwise
    // hold them all.
    EXPECT_LT(r.error().message.size(), 400u);
    // Refused before anything is written.
    EXPECT_EQ(platform::files::list_dir(dir.path()), std::vector<std::string>{});
  }
}

TEST(Velqroot, ContentFromTheTemplate) {
  struct Case {
    const char* template_text;
    const char* expected;
  };
  // The replaced part runs from the key up to the LF, so in the second case the CR goes with the
  // old value while "next=1" stays. The key is found anywhere in a line, after "# " too, and a
  // text without it is only trimmed.
  const Case cases[] = {
      {"velq_root_version=2.1.1\n", "velq_root_version=9.9.9"},
      {"  velq_root_version=old stuff\r\nnext=1\n", "velq_root_version=9.9.9\nnext=1"},
      {"a=1\nvelq_root_version=x\nvelq_root_version=y",
       "a=1\nvelq_root_version=9.9.9\n"
       "velq_root_version=9.9.9"},
      {"# velq_root_version=x\n", "# velq_root_version=9.9.9"},
      {"no key\n", "no key"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.template_text);
    EXPECT_EQ(velqroot_content(c.template_text, "9.9.9"), c.expected);
  }
}

TEST(PortableDeleteFile, OnlyRegularFiles) {
  test_support::TempDir dir;
  test_support::write_file(dir / "ro.txt", "x", 0444);
  ASSERT_TRUE(platform::files::make_dirs(dir / "sub"));
  EXPECT_TRUE(portable_delete_file(dir / "ro.txt"));
  EXPECT_EQ(state(dir / "ro.txt"), "absent");
  // A missing file and a directory are both a success with nothing done, which lets replace_file
  // call this without looking first.
  EXPECT_TRUE(portable_delete_file(dir / "missing.txt"));
  EXPECT_TRUE(portable_delete_file(dir / "sub"));
  EXPECT_EQ(state(dir / "sub"), "directory");
}

}  // namespace
}  // namespace velq_runtimescripts
