// The stored forms of PowerShell and batch files: the generator's rule on a
// small fixture, byte for byte, and the Visual Studio locator's files as
// the extraction writes them.
#include <gtest/gtest.h>

#include "common/base/path.hpp"
#include "common/platform/files.hpp"
#include "runtime/embedded/velq_runtimescripts.hpp"
#include "test_support.hpp"
#include "test_trees.hpp"
#include "tree_sources.hpp"
#include "windows_text_testing.hpp"

namespace {

namespace path = base::path;
using namespace windows_text_testing;
using namespace std::string_literals;

TEST(WindowsText, StoredBytesByExtension) {
  const auto& tree = runtime_test_trees::fixture_windows_text();
  struct Case {
    const char* path;
    std::string stored;
  };
  const Case cases[] = {
      // "é€" LF, U+1D11E CR LF: BOM, UTF-16BE with a surrogate pair, CR LF.
      {"a.ps1", "\xfe\xff\x00\xe9\x20\xac\x00\r\x00\n\xd8\x34\xdd\x1e\x00\r\x00\n"s},
      {"empty.psm1", "\xfe\xff"s},
      {"f.psd1", "\xfe\xff\x00$\x00v\x00 \x00=\x00 \x00\x31\x00\r\x00\n"s},
      {"c.bat", "@echo off\r\necho 1\r\n"},
      {"upper/E.CMD", "x\r\n"},
      // Any other file keeps its bytes, lone LF and CR LF alike.
      {"d.sh", "a\nb\r\n"},
  };
  ASSERT_EQ(tree.file_list().size(), std::size(cases));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(tree.read(c.path), c.stored);
    EXPECT_EQ(tree.size(c.path), c.stored.size());
  }
}

TEST(WindowsText, ExtractedLocatorFiles) {
  test_support::TempDir dir;
  ASSERT_TRUE(velq_runtimescripts::extract_velq_scripts("2.1.1", dir.path()));
  const std::string embedded =
      path::to_native_separators(std::string(VELQ_TEST_SOURCE_DIR) + "/src/runtime/embedded");
  const auto sources = tree_sources::tree_sources(path::join(embedded, "scripts-tree"),
                                                  path::join(embedded, "scripts-tree.layout"));
  struct Case {
    const char* path;
    Form form;
  };
  const Case cases[] = {
      {"cache-vsstudio.bat", Form::crlf},
      {"cache-vsstudio.ps1", Form::utf16be},
      {"vendor/pkgrt/src/windows/Machine/Machine.psm1", Form::utf16be},
      {"vendor/pkgrt/src/windows/DeploymentHash/DeploymentHash.psm1", Form::utf16be},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string native = path::to_native_separators(c.path);
    const std::string written = test_support::read_file(path::join(dir.path(), native));
    ASSERT_TRUE(sources.contains(c.path));
    const std::string source = test_support::read_file(sources.at(c.path));
    ASSERT_FALSE(source.empty());
    if (c.form == Form::utf16be) {
      EXPECT_TRUE(written.starts_with("\xfe\xff")) << "byte-order mark";
      // Every line of the scripts ends, the last one included.
      EXPECT_TRUE(written.ends_with("\x00\r\x00\n"s));
    } else {
      EXPECT_TRUE(written.ends_with("\r\n"));
    }
    EXPECT_EQ(source_text(written, c.form), lf_source(source));
  }
}

}  // namespace
