/*
 * Runs the dispatch rules over tables of cases, one row per input with its expected results. The
 * style is passed explicitly, mostly as Windows, so the outcome does not depend on the host.
 * Nothing is executed and the paths need not exist, because the functions work on text. Each loop
 * that traces its row names the failing input in the message.
 */
#include "launcher/dispatch.hpp"

#include <gtest/gtest.h>

namespace cmdline {
namespace {

using base::PathStyle;
using velq_context::Velqmode;

TEST(Dispatch, NameTestsLookAtTheLowerCasedFileName) {
  struct Case {
    const char* path;
    bool with_velq, opam, ocamlrun, blurb;
  };
  // Beyond plain matches, the rows fix the limits of the test. "with-velq2" shows that the whole
  // name must match, not a prefix. Both slash directions separate segments on Windows. "ocamlc" is
  // a bytecode tool elsewhere but belongs to none of these four lists, and a trailing separator or
  // an empty text leaves no name to compare.
  const Case cases[] = {
      {"with-velq", true, false, false, false},
      {R"(C:\VelQ\bin\WITH-VELQ.EXE)", true, false, false, false},
      {"with_velq.exe", true, false, false, false},
      {"with-v~1", true, false, false, false},
      {"with-velq2", false, false, false, false},
      {R"(C:\x\Opam.EXE)", false, true, false, false},
      {"C:/x/opam", false, true, false, false},
      {"ocaml", false, false, true, true},
      {R"(C:\h\bin\OCAML.exe)", false, false, true, true},
      {"utop-full.exe", false, false, true, true},
      {"down", false, false, false, true},
      {"ocamlc", false, false, false, false},
      {R"(C:\x\opam\)", false, false, false, false},
      {"", false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_with_velq_exe(c.path, PathStyle::windows), c.with_velq);
    EXPECT_EQ(is_opam_exe(c.path, PathStyle::windows), c.opam);
    EXPECT_EQ(needs_ocamlrun(c.path, PathStyle::windows), c.ocamlrun);
    EXPECT_EQ(is_blurb_exe(c.path, PathStyle::windows), c.blurb);
  }
  // A backslash separates segments on Windows only.
  EXPECT_FALSE(is_opam_exe(R"(x\opam)", PathStyle::posix));
  // The same name does match once a POSIX separator stands before it.
  EXPECT_TRUE(is_opam_exe("/usr/local/bin/opam", PathStyle::posix));
}

TEST(Dispatch, ShapesInTableOrder) {
  struct Case {
    std::vector<std::string> argv;
    Shape shape;
    bool blurb;
  };
  // Several rows sit next to a form they must not match: "--version" with one argument more, "Env"
  // in the wrong case, "--" without an option name and "-h" with a single dash. "Opam.EXE" still
  // counts as opam, since only the program name ignores case. The row "with-v~1 opam env" shows
  // that the launcher's name wins over an opam form in its arguments.
  const Case cases[] = {
      {{}, Shape::empty, false},
      {{"with-velq"}, Shape::with_velq, false},
      {{"WITH-VELQ.EXE", "bash", "-l"}, Shape::with_velq, false},
      {{"with-v~1", "opam", "env"}, Shape::with_velq, false},
      {{"opam", "--version"}, Shape::opam_version, false},
      {{"opam", "--version", "x"}, Shape::default_path, false},
      {{"opam", "var", "prefix"}, Shape::opam_var, false},
      {{"opam", "var"}, Shape::opam_var, false},
      {{"Opam.EXE", "env"}, Shape::opam_env, false},
      {{"opam", "Env"}, Shape::default_path, false},
      {{"opam", "switch"}, Shape::opam_switch, false},
      {{"opam", "switch", "--help"}, Shape::opam_switch_option, false},
      {{"opam", "switch", "--"}, Shape::default_path, false},
      {{"opam", "switch", "-h"}, Shape::default_path, false},
      {{"opam", "switch", "list", "--short"}, Shape::opam_switch_list, false},
      {{"opam", "switch", "create", "x"}, Shape::default_path, false},
      {{"opam", "install", "dune"}, Shape::default_path, false},
      {{"opam"}, Shape::default_path, false},
      {{"ocaml"}, Shape::default_path, true},
      {{"ocaml", "script.ml"}, Shape::default_path, false},
      {{"down"}, Shape::default_path, true},
      {{"dune"}, Shape::default_path, false},
  };
  for (const auto& c : cases) {
    // Joins the arguments into readable text for the failure message; the row without arguments
    // gets an empty label.
    std::string label;
    for (const auto& a : c.argv) label += a + " ";
    SCOPED_TRACE(label);
    auto d = dispatch(c.argv, PathStyle::windows);
    EXPECT_EQ(d.shape, c.shape);
    EXPECT_EQ(d.blurb, c.blurb);
    // The first row has no element 0, and begin() + 1 would be past its end.
    if (!c.argv.empty()) {
      EXPECT_EQ(d.invoked, c.argv[0]);
      EXPECT_EQ(d.args, std::vector<std::string>(c.argv.begin() + 1, c.argv.end()));
    }
  }
}

TEST(Dispatch, BytecodeToolsByModeAndDirectory) {
  struct Case {
    const char* path;
    Velqmode mode;
    bool bytecode;
  };
  // The two dune rows differ only in mode, and so do their results. OCAML.exe and BIN fail because
  // both the tool and the directory are compared with their case, even for Windows paths. ocamlc
  // fails for its directory alone, and ocamlopt is in neither mode's list.
  const Case cases[] = {
      {R"(C:\h\usr\bin\ocaml.exe)", Velqmode::Nativecode, true},
      {R"(C:\h\usr\bin\ocaml)", Velqmode::Nativecode, true},
      {R"(C:\h\usr\bin\OCAML.exe)", Velqmode::Nativecode, false},
      {R"(C:\h\usr\BIN\ocaml.exe)", Velqmode::Nativecode, false},
      {R"(C:\h\tools\ocamlc.exe)", Velqmode::Nativecode, false},
      {R"(C:\h\bin\ocamlfind.exe)", Velqmode::Nativecode, true},
      {R"(C:\h\bin\dune.exe)", Velqmode::Nativecode, false},
      {R"(C:\h\bin\dune.exe)", Velqmode::Bytecode, true},
      {R"(C:\h\bin\ocamlopt.exe)", Velqmode::Bytecode, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_bytecode_name(c.path, c.mode, PathStyle::windows), c.bytecode);
  }
}

TEST(Dispatch, ProgramPathsAndRealSiblings) {
  struct Case {
    PathStyle style;
    const char* name;
    const char* program;
    const char* real;
  };
  // A name that already ends in ".EXE" is kept as it is, while its sibling gets a fresh lower-case
  // suffix. On POSIX program_path_of adds nothing, yet the sibling of tool.exe still loses its
  // ".exe".
  const Case cases[] = {
      {PathStyle::windows, R"(C:\h\bin\ocaml.exe)", R"(C:\h\bin\ocaml.exe)",
       R"(C:\h\bin\ocaml-real.exe)"},
      {PathStyle::windows, R"(C:\h\bin\ocaml)", R"(C:\h\bin\ocaml.exe)",
       R"(C:\h\bin\ocaml-real.exe)"},
      {PathStyle::windows, R"(C:\h\bin\OCAML.EXE)", R"(C:\h\bin\OCAML.EXE)",
       R"(C:\h\bin\OCAML-real.exe)"},
      {PathStyle::posix, "/h/bin/ocaml", "/h/bin/ocaml", "/h/bin/ocaml-real"},
      {PathStyle::posix, "/h/bin/tool.exe", "/h/bin/tool.exe", "/h/bin/tool-real"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(program_path_of(c.name, c.style), c.program);
    // Starts from the program path rather than the bare name, so each row follows the two steps
    // one after the other.
    EXPECT_EQ(sibling_real_exe(c.program, c.style), c.real);
  }
}

TEST(Dispatch, AuthoritativeOpamLocation) {
  using O = std::optional<std::string>;
  struct Case {
    O localappdata, home, location;
  };
  // LOCALAPPDATA wins when both are given. The next two rows show that an empty value and a
  // missing one fall back to HOME alike, and the last two that the same holds for HOME, where
  // nothing is left and the result is none.
  const Case cases[] = {
      {R"(C:\U\AppData\Local)", R"(C:\U)", R"(C:\U\AppData\Local\Programs\opam\bin\opam)"},
      {"", R"(C:\U)", R"(C:\U\.local\bin\opam)"},
      {std::nullopt, R"(C:\U)", R"(C:\U\.local\bin\opam)"},
      {std::nullopt, "", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(authoritative_opam_location(c.localappdata, c.home, PathStyle::windows), c.location);
}

}  // namespace
}  // namespace cmdline
