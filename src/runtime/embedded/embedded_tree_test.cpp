/*
 * Checks the trees compiled into the program against the source directories they were made from,
 * and the lookup and storage rules of a tree on small fixtures. The first test walks a table of
 * trees and compares names, bytes, sizes, hashes and chunk boundaries with the files read from
 * disk at run time. The other tests take fixture trees of known content to pin down where a layout
 * puts files, which spellings of a path are found, how equal chunks share storage and how an empty
 * file differs from a missing one.
 */
#include "common/embed/embedded_tree.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "common/base/path.hpp"
#include "common/platform/digest.hpp"
#include "common/platform/files.hpp"
#include "runtime/embedded/velq_runtimescripts.hpp"
#include "test_trees.hpp"
#include "tree_sources.hpp"
#include "windows_text_testing.hpp"

namespace embedded_tree {
namespace {

namespace path = base::path;

std::string source(std::string_view relative) {
  return path::to_native_separators(std::string(VELQ_TEST_SOURCE_DIR) + "/" +
                                    std::string(relative));
}

struct Tree_case {
  const char* name;
  // A function, so that the tree is asked for when the test runs and not while this table is
  // initialized.
  std::function<const Embedded_tree&()> tree;
  const char* source_dir;
  const char* layout;  // the layout file of the sources, or none
  bool windows_text;   // PowerShell and batch files stored in Windows form
};

const Tree_case trees[] = {
    {"scripts", velq_runtimescripts::velq_scripts, "src/runtime/embedded/scripts-tree",
     "src/runtime/embedded/scripts-tree.layout", true},
    {"compiler", velq_runtimescripts::velq_compiler_src, "src/runtime/embedded/compiler-tree",
     nullptr, false},
    {"fixture", runtime_test_trees::fixture_scripts, "tests/fixtures/runtime/trees/scripts",
     nullptr, false},
    {"init stubs", runtime_test_trees::init_stubs, "tests/fixtures/runtime/init-stubs", nullptr,
     false},
};

TEST(EmbeddedTree, HoldsExactlyTheSourceFiles) {
  for (const auto& t : trees) {
    SCOPED_TRACE(t.name);
    const Embedded_tree& tree = t.tree();
    const auto sources = tree_sources::tree_sources(source(t.source_dir),
                                                    t.layout ? source(t.layout) : std::string());
    std::vector<std::string> expected;
    for (const auto& [file, from] : sources) expected.push_back(file);
    // The order counts as well as the names: the listing has to follow the iteration order of the
    // sources.
    ASSERT_EQ(tree.file_list(), expected);
    for (const auto& [file, from] : sources) {
      SCOPED_TRACE(file);
      auto source = platform::files::read(from);
      ASSERT_TRUE(source);
      auto content = tree.read(file);
      ASSERT_TRUE(content);
      using namespace windows_text_testing;
      // A file stored as UTF-16BE or with CR LF differs from its source in bytes, so for those
      // both sides are brought to plain text before they are compared.
      const Form form = t.windows_text ? expected_form(file) : Form::bytes;
      if (form == Form::bytes) {
        EXPECT_EQ(*content, *source);
      } else {
        EXPECT_EQ(source_text(*content, form), lf_source(*source));
      }
      EXPECT_EQ(tree.size(file), content->size());
      EXPECT_EQ(tree.hash(file), platform::digest::md5_hex(*content));
      auto chunks = tree.internal().file_chunks(file);
      ASSERT_TRUE(chunks);
      // Division rounded up: one byte more than chunk_size makes two chunks, and empty content
      // makes none.
      EXPECT_EQ(chunks->size(), (content->size() + chunk_size - 1) / chunk_size);
      // Written as i + 1 < size because size - 1 would wrap around for a file without chunks. The
      // last chunk may be shorter, so it is left out.
      for (std::size_t i = 0; i + 1 < chunks->size(); ++i)
        EXPECT_EQ((*chunks)[i].size(), chunk_size);
    }
  }
}

TEST(EmbeddedTree, LayoutPlacesTheFoldersItNames) {
  const Embedded_tree& tree = runtime_test_trees::fixture_layout();
  const std::vector<std::string> expected = {"deep/place/a.txt", "deep/place/sub/c.txt",
                                             "other/a.txt", "top.txt"};
  EXPECT_EQ(tree.file_list(), expected);
  EXPECT_EQ(tree.read("deep/place/a.txt"), "lib a\n");
  EXPECT_EQ(tree.read("deep/place/sub/c.txt"), "lib sub c\n");
  EXPECT_EQ(tree.read("other/a.txt"), "other a\n");
}

TEST(EmbeddedTree, LookupForms) {
  const Embedded_tree& tree = runtime_test_trees::fixture_scripts();
  const auto content = tree.read("vendor/librt/template.velqroot");
  ASSERT_TRUE(content);
  struct Case {
    const char* path;
    bool found;
  };
  // One leading slash is accepted, a second is not. Backslashes, "./", directories and another
  // letter case find nothing, and the four lookups have to agree on it.
  const Case cases[] = {
      {"vendor/librt/template.velqroot", true},
      {"/vendor/librt/template.velqroot", true},
      {"//vendor/librt/template.velqroot", false},
      {"vendor\\librt\\template.velqroot", false},
      {"./big.txt", false},
      {"vendor/librt", false},
      {"vendor/librt/", false},
      {"Big.txt", false},
      {"", false},
      {"/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(tree.read(c.path).has_value(), c.found);
    EXPECT_EQ(tree.hash(c.path).has_value(), c.found);
    EXPECT_EQ(tree.size(c.path).has_value(), c.found);
    EXPECT_EQ(tree.internal().file_chunks(c.path).has_value(), c.found);
    if (c.found) {
      EXPECT_EQ(tree.read(c.path), content);
    }
  }
}

TEST(EmbeddedTree, IdenticalChunksAreStoredOnce) {
  const Embedded_tree& tree = runtime_test_trees::fixture_scripts();
  auto big = tree.internal().file_chunks("big.txt");
  auto copy = tree.internal().file_chunks("copy/big-copy.txt");
  ASSERT_TRUE(big && copy);
  ASSERT_EQ(big->size(), 3u);
  EXPECT_EQ((*big)[0], (*big)[1]);
  // Same storage, within a file and across files.
  EXPECT_EQ((*big)[0].data(), (*big)[1].data());
  // Equal content would not show sharing, so the addresses are compared.
  for (std::size_t i = 0; i < big->size(); ++i) EXPECT_EQ((*big)[i].data(), (*copy)[i].data());
  EXPECT_EQ(tree.hash("big.txt"), tree.hash("copy/big-copy.txt"));
}

TEST(EmbeddedTree, EmptyFileIsPresentWithoutChunks) {
  const Embedded_tree& tree = runtime_test_trees::fixture_scripts();
  // The empty file yields a value that is empty, where a missing path yields no value; its chunk
  // list is likewise present with nothing in it.
  EXPECT_EQ(tree.read("empty.txt"), "");
  EXPECT_EQ(tree.size("empty.txt"), 0u);
  EXPECT_EQ(tree.hash("empty.txt"), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(tree.internal().file_chunks("empty.txt"), std::vector<std::string_view>{});
}

}  // namespace
}  // namespace embedded_tree
