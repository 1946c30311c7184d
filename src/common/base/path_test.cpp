/*
 * Runs the path operations over tables of literal paths and compares the resulting text, flags and
 * segments. One table drives a parameterised suite that applies the operations to each row;
 * smaller tables cover of_string(), join(), volume() and is_prefix(), and a last test climbs from
 * a path to its root. The style is passed explicitly throughout, so Windows rows run on a POSIX
 * host and the other way round.
 */
#include "common/base/path.hpp"

#include <gtest/gtest.h>

namespace base::path {
namespace {

constexpr PathStyle posix = PathStyle::posix;
constexpr PathStyle windows = PathStyle::windows;

// The result also becomes part of the generated test names, where GoogleTest allows only letters,
// digits and underscores.
const char* style_name(PathStyle style) { return style == windows ? "windows" : "posix"; }

using Segs = std::vector<std::string>;

// Every operation on one path. The POSIX rows are what OCaml's fpath 0.7.3
// answers for the same paths.
struct Path_case {
  // Selects the rules for the row; the same text may answer differently, as "a\b" is a single
  // segment on POSIX and two on Windows.
  PathStyle style;
  std::string_view path;
  // The answers of the functions with the same names. parent and dirname_dir_form differ only
  // where the last segment is "." or "..": for ".." they are "../../" and "./".
  std::string_view parent, basename, dirname_dir_form, to_dir_path, rem_empty_seg;
  // Can be true without a trailing separator, as for "a/.".
  bool is_dir_path;
  // A directory path stays one after normalising: "/a/b/" keeps its last separator, and "./a/.."
  // becomes "./".
  std::string_view normalize;
  // Absolute does not imply root: "/a" is absolute only. On Windows "\a" is absolute without a
  // drive, while "C:a" has a drive and is not absolute.
  bool is_absolute, is_root;
  // An empty first or last entry marks a separator at that end, so "/" gives two empty strings.
  // The volume is left out: "C:\a\b" gives "", "a", "b".
  Segs segments;
};

// clang-format off
const Path_case kPathCases[] = {
    // {style, path,
    //  parent, basename, dirname_dir_form, to_dir_path, rem_empty_seg, is_dir_path,
    //  normalize, is_absolute, is_root, segments}
    {posix, "/",
     "/", "", "/", "/", "/", true,
     "/", true, true, {"", ""}},
    {posix, "//",
     "//", "", "//", "//", "//", true,
     "//", true, true, {"", ""}},
    {posix, "//a",
     "//", "a", "//", "//a/", "//a", false,
     "//a", true, false, {"", "a"}},
    {posix, "/a/b",
     "/a/", "b", "/a/", "/a/b/", "/a/b", false,
     "/a/b", true, false, {"", "a", "b"}},
    {posix, "/a/b/",
     "/a/", "b", "/a/", "/a/b/", "/a/b", true,
     "/a/b/", true, false, {"", "a", "b", ""}},
    {posix, "a",
     "./", "a", "./", "a/", "a", false,
     "a", false, false, {"a"}},
    {posix, "a/",
     "./", "a", "./", "a/", "a", true,
     "a/", false, false, {"a", ""}},
    {posix, ".",
     "./../", "", "./", "./", ".", true,
     "./", false, false, {"."}},
    {posix, "..",
     "../../", "", "./", "../", "..", true,
     "../", false, false, {".."}},
    {posix, "../..",
     "../../../", "", "../", "../../", "../..", true,
     "../../", false, false, {"..", ".."}},
    {posix, "./a/..",
     "./a/../../", "", "./a/", "./a/../", "./a/..", true,
     "./", false, false, {".", "a", ".."}},
    {posix, "a/.",
     "a/./../", "", "a/", "a/./", "a/.", true,
     "a/", false, false, {"a", "."}},
    {posix, "/../..",
     "/../../../", "", "/../", "/../../", "/../..", true,
     "/", true, false, {"", "..", ".."}},
    {posix, "./../..",
     "./../../../", "", "./../", "./../../", "./../..", true,
     "../../", false, false, {".", "..", ".."}},
    {posix, "/a/b/c/./../../g",
     "/a/b/c/./../../", "g", "/a/b/c/./../../", "/a/b/c/./../../g/", "/a/b/c/./../../g", false,
     "/a/g", true, false, {"", "a", "b", "c", ".", "..", "..", "g"}},
    {posix, "...",
     "./", "...", "./", ".../", "...", false,
     "...", false, false, {"..."}},
    {posix, "a\\b",
     "./", "a\\b", "./", "a\\b/", "a\\b", false,
     "a\\b", false, false, {"a\\b"}},
    {windows, "C:\\",
     "C:\\", "", "C:\\", "C:\\", "C:\\", true,
     "C:\\", true, true, {"", ""}},
    {windows, "C:\\a\\b",
     "C:\\a\\", "b", "C:\\a\\", "C:\\a\\b\\", "C:\\a\\b", false,
     "C:\\a\\b", true, false, {"", "a", "b"}},
    {windows, "C:a",
     "C:.\\", "a", "C:.\\", "C:a\\", "C:a", false,
     "C:a", false, false, {"a"}},
    {windows, "C:a\\",
     "C:.\\", "a", "C:.\\", "C:a\\", "C:a", true,
     "C:a\\", false, false, {"a", ""}},
    {windows, "\\\\server\\share\\",
     "\\\\server\\share\\", "", "\\\\server\\share\\", "\\\\server\\share\\", "\\\\server\\share\\",
     true,
     "\\\\server\\share\\", true, true, {"", ""}},
    {windows, "\\\\server\\share\\a",
     "\\\\server\\share\\", "a", "\\\\server\\share\\", "\\\\server\\share\\a\\",
     "\\\\server\\share\\a", false,
     "\\\\server\\share\\a", true, false, {"", "a"}},
    {windows, "\\\\?\\UNC\\server\\share\\..",
     "\\\\?\\UNC\\server\\share\\..\\..\\", "", "\\\\?\\UNC\\server\\share\\",
     "\\\\?\\UNC\\server\\share\\..\\", "\\\\?\\UNC\\server\\share\\..", true,
     "\\\\?\\UNC\\server\\share\\", true, false, {"", ".."}},
    {windows, "\\\\.\\dev\\",
     "\\\\.\\dev\\", "", "\\\\.\\dev\\", "\\\\.\\dev\\", "\\\\.\\dev\\", true,
     "\\\\.\\dev\\", true, true, {"", ""}},
    {windows, "\\",
     "\\", "", "\\", "\\", "\\", true,
     "\\", true, true, {"", ""}},
    {windows, "\\a",
     "\\", "a", "\\", "\\a\\", "\\a", false,
     "\\a", true, false, {"", "a"}},
    // A first segment that looks like a drive is no drive.
    {windows, ".\\C:\\e",
     ".\\C:\\", "e", ".\\C:\\", ".\\C:\\e\\", ".\\C:\\e", false,
     ".\\C:\\e", false, false, {".", "C:", "e"}},
    {windows, "a\\..\\C:",
     "a\\..\\", "C:", "a\\..\\", "a\\..\\C:\\", "a\\..\\C:", false,
     ".\\C:", false, false, {"a", "..", "C:"}},
    // Texts that did not come through of_string: '/' separates as well, and
    // the operations keep the text they do not change.
    {windows, "C:/a/./b/",
     "C:/a/./", "b", "C:/a/./", "C:/a/./b/", "C:/a/./b", true,
     "C:\\a\\b\\", true, false, {"", "a", ".", "b", ""}},
    {windows, "\\\\server\\share",
     "\\\\server\\share\\", "", "\\\\server\\share\\", "\\\\server\\share\\", "\\\\server\\share\\",
     true,
     "\\\\server\\share\\", true, true, {"", ""}},
    // A bare drive is the current directory of the drive, not its root.
    {windows, "C:",
     "C:.\\..\\", "", "C:.\\", "C:.\\", "C:.", true,
     "C:.\\", false, false, {"."}},
};
// clang-format on

// A failing row names its input (style and path) rather than its bytes.
void PrintTo(const Path_case& c, std::ostream* os) {
  *os << style_name(c.style) << " " << testing::PrintToString(c.path);
}

// Carries no state of its own; each row of kPathCases becomes a separate test.
class PathOpsTest : public testing::TestWithParam<Path_case> {};

TEST_P(PathOpsTest, AnswersAsFpath) {
  const Path_case& c = GetParam();
  // Printed through PrintTo() above, so a failure below names the style and path of its row.
  SCOPED_TRACE(testing::PrintToString(c));
  const PathStyle s = c.style;
  // EXPECT rather than ASSERT, so one wrong answer does not hide those of the other operations on
  // the same path.
  EXPECT_EQ(parent(c.path, s), c.parent);
  EXPECT_EQ(basename(c.path, s), c.basename);
  EXPECT_EQ(dirname_dir_form(c.path, s), c.dirname_dir_form);
  EXPECT_EQ(to_dir_path(c.path, s), c.to_dir_path);
  EXPECT_EQ(rem_empty_seg(c.path, s), c.rem_empty_seg);
  EXPECT_EQ(is_dir_path(c.path, s), c.is_dir_path);
  EXPECT_EQ(normalize(c.path, s), c.normalize);
  EXPECT_EQ(is_absolute(c.path, s), c.is_absolute);
  EXPECT_EQ(is_root(c.path, s), c.is_root);
  EXPECT_EQ(segments(c.path, s), c.segments);
}

// The suffix is the style and the row index, such as "posix_0" for the first row. The index makes
// it unique, which GoogleTest requires; the path itself holds characters that are not allowed in a
// name.
INSTANTIATE_TEST_SUITE_P(Cases, PathOpsTest, testing::ValuesIn(kPathCases), [](const auto& info) {
  return std::string(style_name(info.param.style)) + "_" + std::to_string(info.index);
});

// One input of of_string() with its outcome; `ok` decides whether `expected` is compared with the
// path or with the message.
struct Of_string_case {
  PathStyle style;
  // Rows with a NUL byte pass an explicit length, since a view made from the bare literal would
  // end at the NUL.
  std::string_view text;
  std::string_view expected;  // the path, or the error message
  bool ok;
};

// Error rows are escaped twice, once by C++ and once by the message: two backslashes in the input
// show as four in the message and take eight in the literal. The "//a/" row keeps its forward
// slashes, because the message quotes the text as it was given.
const Of_string_case kOfStringCases[] = {
    {posix, "a//b", "a/b", true},
    {posix, "//a////b//", "//a/b/", true},
    {posix, "///a", "//a", true},
    {posix, "/", "/", true},
    {posix, "C:\\x", "C:\\x", true},
    {posix, "", "\"\": invalid path", false},
    {posix, std::string_view("a\0b", 3), "\"a\\x00b\": invalid path", false},
    {windows, "C:/a//b/", "C:\\a\\b\\", true},
    {windows, "C:rel", "C:rel", true},
    {windows, "/a", "\\a", true},
    {windows, "\\\\server\\share", "\\\\server\\share\\", true},
    {windows, "//server//share/x", "\\\\server\\share\\x", true},
    {windows, "\\\\?\\C:", "\\\\?\\C:\\", true},
    {windows, "\\\\?\\UNC\\srv\\sh", "\\\\?\\UNC\\srv\\sh\\", true},
    {windows, "\\\\?\\srv\\sh\\a", "\\\\?\\srv\\sh\\a", true},
    {windows, "\\\\.\\dev", "\\\\.\\dev\\", true},
    {windows, "C:", "\"C:\": invalid path", false},
    {windows, "\\\\", "\"\\\\\\\\\": invalid path", false},
    {windows, "\\\\a", "\"\\\\\\\\a\": invalid path", false},
    {windows, "//a/", "\"//a/\": invalid path", false},
    {windows, "\\\\?\\", "\"\\\\\\\\?\\\\\": invalid path", false},
    {windows, "\\\\?\\a", "\"\\\\\\\\?\\\\a\": invalid path", false},
    {windows, "\\\\?\\UNC\\srv", "\"\\\\\\\\?\\\\UNC\\\\srv\": invalid path", false},
    {windows, "", "\"\": invalid path", false},
    // The message shows the text as given, escaped as the path library does.
    {windows, std::string_view("C:\\\0\t\xe9", 6), "\"C:\\\\\\x00\\t\\xE9\": invalid path", false},
};

TEST(PathTest, OfString) {
  for (const Of_string_case& c : kOfStringCases) {
    auto r = of_string(c.text, c.style);
    SCOPED_TRACE(std::string(style_name(c.style)) + " " + std::string(c.text));
    // ASSERT ends the test here on a mismatch, because the next line reads the path or the error
    // according to c.ok and needs the result to be of that kind.
    ASSERT_EQ(r.has_value(), c.ok);
    EXPECT_EQ(c.ok ? *r : r.error().message, c.expected);
  }
}

TEST(PathTest, OfStringKeepsWhatItAccepted) {
  // A path that went through once is unchanged by a second pass.
  for (const Of_string_case& c : kOfStringCases) {
    // For a refused text, `expected` holds the message and not a path.
    if (!c.ok) continue;
    // The input is the expected path, not c.text: "\\server\share" was completed to
    // "\\server\share\" and must not gain another separator.
    EXPECT_EQ(of_string(c.expected, c.style), std::string(c.expected)) << c.expected;
  }
}

TEST(PathTest, Join) {
  struct Case {
    PathStyle style;
    std::string_view p, seg, expected;
  };
  // An empty segment still adds the separator, and an empty `p` adds nothing. "C:x" is an ordinary
  // name on POSIX but replaces `p` on Windows. The separators already in `p` stay as written, so
  // "C:/x/" gives "C:/x/a", and a bare "C:" gives "C:.\a", below the drive's current directory.
  const Case cases[] = {
      {posix, "/a/b/", "e/f", "/a/b/e/f"},
      {posix, "/a/b", "e/f", "/a/b/e/f"},
      {posix, "/a/b/", "/e/f", "/e/f"},
      {posix, "a", "", "a/"},
      {posix, "", "x", "x"},
      {posix, "a", "C:x", "a/C:x"},
      {windows, "C:\\x", "a", "C:\\x\\a"},
      {windows, "C:/x/", "a", "C:/x/a"},
      {windows, "a\\b", "C:e", "C:e"},
      {windows, "C:\\x", "\\y", "\\y"},
      {windows, "C:\\x", "//srv/sh/y", "//srv/sh/y"},
      {windows, "C:", "a", "C:.\\a"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(join(c.p, c.seg, c.style), c.expected) << style_name(c.style) << " " << c.p;
}

TEST(PathTest, Volume) {
  struct Case {
    PathStyle style;
    std::string_view p, volume;
  };
  // The volume comes back exactly as written, with its letter case and its slashes: "c:" stays
  // lower case and "//./Z:" keeps its "/". A single leading separator starts no volume, and on
  // POSIX neither does "C:" nor a double slash.
  const Case cases[] = {
      {windows, "C:\\x", "C:"},
      {windows, "c:tools\\..", "c:"},
      {windows, "\\\\srv\\sh\\y", "\\\\srv\\sh"},
      {windows, "\\\\?\\C:\\x", "\\\\?\\C:"},
      {windows, "\\\\?\\UNC\\srv\\sh\\y", "\\\\?\\UNC\\srv\\sh"},
      {windows, "\\\\.\\Z:\\x", "\\\\.\\Z:"},
      {windows, "//./Z:/x", "//./Z:"},
      {windows, "\\x", ""},
      {windows, "x\\y", ""},
      {posix, "C:x", ""},
      {posix, "//srv/sh", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(volume(c.p, c.style), c.volume) << style_name(c.style) << " " << c.p;
}

// The comparison works on the text: no ".." is resolved and letter case is not folded.
TEST(PathTest, IsPrefix) {
  struct Case {
    PathStyle style;
    std::string_view prefix, p;
    bool expected;
  };
  // "/a/" is longer than "/a" and so no prefix of it, while "a" is one of "a/". ".." counts as a
  // prefix of "../.." because the texts agree up to a separator. On Windows the two slashes are
  // interchangeable on either side, but "c:\a" and "C:\a\b" differ in their first letter.
  const Case cases[] = {
      {posix, "/a", "/a/b", true},
      {posix, "/a", "/ab", false},
      {posix, "/a", "/a", true},
      {posix, "/a/", "/a", false},
      {posix, "/a/", "/a/b", true},
      {posix, "/", "/a", true},
      {posix, "a", "a/", true},
      {posix, "..", "../..", true},
      {posix, "..", ".", false},
      {posix, "//", "/a", false},
      {windows, "C:\\a", "C:\\a\\b", true},
      {windows, "C:/a", "C:\\a\\b", true},
      {windows, "C:\\a", "C:/a/b", true},
      {windows, "C:\\a", "C:\\ab", false},
      {windows, "c:\\a", "C:\\a\\b", false},
      {windows, "C:a", "a", false},
      {windows, "\\\\srv\\sh", "\\\\srv\\sh\\x", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_prefix(c.prefix, c.p, c.style), c.expected)
        << style_name(c.style) << " " << c.prefix << " " << c.p;
}

// On POSIX a backslash is an ordinary character of a name, so it neither separates nor gets
// converted.
TEST(PathTest, Separators) {
  EXPECT_EQ(dir_sep(windows), '\\');
  EXPECT_EQ(dir_sep(posix), '/');
  EXPECT_TRUE(is_sep('/', windows));
  EXPECT_TRUE(is_sep('\\', windows));
  EXPECT_FALSE(is_sep('\\', posix));
  EXPECT_EQ(to_native_separators("C:/a\\b/", windows), "C:\\a\\b\\");
  EXPECT_EQ(to_native_separators("a\\b/c", posix), "a\\b/c");
}

// Each step takes the parent, which ends in a separator, and then strips that separator unless a
// root is reached: "/a/b/c/" goes to "/a/b", "/a" and "/".
TEST(PathTest, RemovingTheLastSegmentReachesARootAndStops) {
  // What a "create the parents" loop relies on.
  struct Case {
    PathStyle style;
    std::string_view start, root;
  };
  // The starts are absolute and free of "..". From a relative "a" the steps would give "." and
  // then "./..", growing without reaching a root.
  const Case cases[] = {
      {posix, "/a/b/c/", "/"},
      {windows, "C:\\a\\b", "C:\\"},
      {windows, "\\\\srv\\sh\\a\\b", "\\\\srv\\sh\\"},
  };
  for (const Case& c : cases) {
    std::string p(c.start);
    // Limits the climb to ten steps, so a path that stops shrinking fails the comparison below
    // instead of looping for ever.
    int steps = 0;
    while (!is_root(p, c.style) && steps++ < 10) p = rem_empty_seg(parent(p, c.style), c.style);
    EXPECT_EQ(p, c.root) << c.start;
  }
}

}  // namespace
}  // namespace base::path
