/*
 * Pins down which texts count as readable opam files and which package names a formula yields.
 * Both functions split the text into tokens and then run the same recursive reader, so the tables
 * cover failures of either stage: a string or comment that never ends stops the first, a misplaced
 * or missing token the second. A separate test covers the reader's nesting limit.
 */
#include "runtime/lib/opam_file_syntax.hpp"

#include <gtest/gtest.h>

namespace init_system {
namespace {

// Each text was given to opam 2.1 as a root's configuration: those it could
// not read ended every command with a fatal error ("unsupported or missing
// file format version", "unterminated string", a parse error); the others
// it read, some with a warning about a field it ignored.
TEST(OpamFileSyntax, ReadableAsOpamReadsIt) {
  struct Case {
    const char* what;
    std::string text;
    bool readable;
  };
  // Rows that start with this already satisfy the version requirement, so a refusal can only come
  // from the text added after it.
  const std::string head = "opam-version: \"2.0\"\n";
  const Case cases[] = {
      {"the version alone", head, true},
      {"the version after other fields", "repositories: \"default\"\n" + head, true},
      {"empty", "", false},
      {"no version", "repositories: \"default\"\n", false},
      {"a version that is no string", "opam-version: 2\n", false},
      {"cut in a string", "opam-version: \"2.0\"\nopam-root-version: \"", false},
      {"cut in a list", head + "eval-variables: [\n  [\n    sys-ocaml-version\n", false},
      {"cut after a field's name", head + "depext:", false},
      {"cut in a field's name", head + "depext: true\ndepext-run-", false},
      {"cut in a comment", head + "(* a (* nested *) comment", false},
      {"cut after an operator", head + "x: \"a\" &", false},
      {"two values where one goes", head + "x: \"a\" \"b\"\n", false},
      {"a list where a field goes", head + "[\"a\"]\n", false},
      {"an unclosed section", head + "url {\n  src: \"x\"\n", false},
      {"no line end at the end", "opam-version: \"2.0\"", true},
      {"CR LF", "opam-version: \"2.0\"\r\nx: [\r\n  \"a\"\r\n]\r\n", true},
      {"comments", head + "# a line\nx: 1 (* a (* nested *) one *)\n", true},
      {"escapes and a string over lines", head + "x: \"a\\\"b\\\\c\\\n   d\"\n", true},
      {"a triple-quoted string", head + "x: \"\"\"a \"quoted\" \nb\"\"\"\n", true},
      {"options, filters and operators",
       head + "wrap-build-commands:\n  [\"%{hooks}%/sandbox.sh\" \"build\"] {os = \"linux\" | os "
              "= \"macos\"}\ndefault-invariant: [\n  \"ocaml\" {>= \"4.05.0\" & !(a) & ?b}\n]\n",
       true},
      {"an environment update", head + "setenv: [PATH += \"/a\" X = \"b\" Y =+= \"c\"]\n", true},
      {"a package variable", head + "x: ocaml:version\n", true},
      {"a field of a type opam ignores", head + "repositories: 5\n", true},
      {"sections", head + "url {\n  src: \"x\"\n}\nextra-source \"f\" {\n  src: \"y\"\n}\n", true},
      {"an empty list", head + "x: []\ny: [[] ()]\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(opam_file_readable(c.text), c.readable);
  }
}

TEST(OpamFileSyntax, NestingBeyondAnyFileOpamWritesIsNotRead) {
  // Every "[" enters value() one level deeper, and the reader gives up at the 201st. The brackets
  // are balanced, so depth is the sole reason for the refusal, and without the limit the recursion
  // would go 100000 levels down.
  EXPECT_FALSE(opam_file_readable("opam-version: \"2.0\"\nx: " + std::string(100000, '[') +
                                  std::string(100000, ']') + "\n"));
  // Sections recurse through items() instead of value(), so the limit has to hold on this path as
  // well.
  std::string sections = "opam-version: \"2.0\"\n";
  for (int i = 0; i < 100000; ++i) sections += "s {\n";
  EXPECT_FALSE(opam_file_readable(sections + std::string(100000, '}') + "\n"));
}

TEST(OpamFileSyntax, FormulaPackages) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* what;
    std::string text;
    std::optional<Names> names;  // of field "invariant"
  };
  // Unlike readability, this needs no opam-version field, as several rows show. Names inside
  // parentheses count but strings inside braces do not: in the second row "1", "2" and "linux" are
  // skipped, which leaves a, b and c. An empty list gives an empty vector, whereas a missing field
  // gives none. A field inside a section is not reported by the reader, so it counts as missing.
  const Case cases[] = {
      {"a package and its constraint, and another",
       "opam-version: \"2.0\"\ninvariant: [\"ocaml-system\" {= \"4.14.1\"} & \"conf-withvelq\"]\n",
       Names{"ocaml-system", "conf-withvelq"}},
      {"constraints over lines and an alternative",
       "invariant: [\n  \"a\" {>= \"1\" & < \"2\"}\n  (\"b\" | \"c\" {os = \"linux\"})\n]\n",
       Names{"a", "b", "c"}},
      {"an empty invariant", "invariant: []\n", Names{}},
      {"no invariant", "opam-version: \"2.0\"\nsynopsis: \"x\"\n", std::nullopt},
      {"a file cut short", "invariant: [\"a\" {= \"1", std::nullopt},
      {"the field inside a section", "s {\n  invariant: [\"a\"]\n}\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(opam_formula_packages(c.text, "invariant"), c.names);
  }
}

}  // namespace
}  // namespace init_system
