/*
 * Checks how the installation variables are found, converted and remembered, mostly through tables
 * of cases. A Fixture gives a context its own data directory and, if wanted, a variables file; a
 * Getter then calls one method and show turns the result into a string, so values and errors are
 * compared alike. Expected texts that hold a path are written for one fixture and rewritten for
 * the fixture of the case. Because contexts remember what they compute, the order of calls and of
 * changes to files matters in several tests.
 */
#include "runtime/lib/velq_context.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "common/base/strings.hpp"
#include "runtime/lib/velq_config.hpp"
#include "test_host.hpp"
#include "test_support.hpp"

namespace velq_context {
namespace {

using base::PathStyle;
using runtime_test::host_of;
using runtime_test::show;
using runtime_test::Vars;
namespace path = base::path;

// Style and system name are passed in, so the Windows and macOS rows run on any machine.
TEST(ProgramPath, ChoosesTheFirstUsableBaseDirectory) {
  struct Case {
    const char* what;
    Vars vars;
    PathStyle style;
    const char* ocaml_system;
    std::string expected;
  };
  // The rows follow the order of the lookups in program_path. The last two tell an unset HOME,
  // reported as undefined, from an empty one, which fails as a path.
  const Case cases[] = {
      {"LOCALAPPDATA on Windows",
       {{"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local"}, {"HOME", "C:\\Users\\u"}},
       PathStyle::windows,
       "win64",
       "ok C:\\Users\\u\\AppData\\Local\\Programs\\VelQ"},
      {"empty LOCALAPPDATA falls to XDG_DATA_HOME",
       {{"LOCALAPPDATA", ""}, {"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}},
       PathStyle::posix,
       "linux",
       "ok /x/data/velq"},
      {"empty XDG_DATA_HOME falls to HOME",
       {{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}},
       PathStyle::posix,
       "linux",
       "ok /home/u/.local/share/velq"},
      {"HOME on macOS",
       {{"HOME", "/Users/u"}},
       PathStyle::posix,
       "macosx",
       "ok /Users/u/Applications/VelQ"},
      {"nothing set", {}, PathStyle::posix, "linux", "error environment variable HOME: undefined"},
      {"empty HOME", {{"HOME", ""}}, PathStyle::posix, "linux", "error \"\": invalid path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(show(program_path(host_of(c.vars, c.style, c.ocaml_system), "VelQ", "velq")),
              c.expected);
  }
}

// A context whose parent home is <dir>/data/velq, with an optional
// velqvars-v2.sexp there and the given extra variables.
struct Fixture {
  // The order of the members matters: data is built from dir, and parent from data.
  test_support::TempDir dir;
  std::string data = dir / "data";
  std::string parent = path::join(data, "velq");

  // Gives the context a parent home inside the temporary directory. emplace leaves an
  // XDG_DATA_HOME already in `vars` as it is. A null file_text means no file, while "" writes an
  // empty one, which is a parse error and not an absent file.
  Context context(Vars vars, const char* file_text = nullptr) {
    vars.emplace("XDG_DATA_HOME", data);
    if (file_text) test_support::write_file(path::join(parent, "velqvars-v2.sexp"), file_text);
    return Context(host_of(std::move(vars)));
  }
  // The default homes lie beside the parent home and not in it: data/velq-native next to
  // data/velq.
  std::string default_home(const char* leaf) const { return path::join(data, leaf); }
};

using Getter = std::function<std::string(Context&)>;
// The getters are named objects so that a table row can point to one with &version. Each returns
// the text of show, such as "ok 3.0.0", "none" or "error ...".
const Getter version = [](Context& c) { return show(c.get_velqversion_or_default()); };
const Getter mode = [](Context& c) { return show(c.get_velqmode_or_default()); };
const Getter msys2_opt = [](Context& c) { return show(c.get_msys2_dir_opt()); };
const Getter msys2 = [](Context& c) { return show(c.get_msys2_dir()); };
const Getter home_opt = [](Context& c) { return show(c.get_velqhome_dir_opt()); };
const Getter home = [](Context& c) { return show(c.get_velqhome_dir_or_default()); };

TEST(VelqContext, GettersOnTheVariablesFile) {
  // This fixture supplies paths for the expected texts; no context is made from it.
  Fixture f;
  const std::string native = "ok " + f.default_home("velq-native");
  const std::string byte = "ok " + f.default_home("velq-byte");
  const std::string dflt_version = "ok " + std::string(velq_config::version);
  struct Case {
    const char* file;
    const Getter* getter;
    std::string expected;
  };
  // Each key is tried with no entry, no value, one value and two values, which shows where the
  // lenient getters give none and the strict ones an error. In the last row the backslashes are
  // escaped once for C++ and once for the quoted atom, so the file's atom stands for C:\Program
  // Files\x.
  const Case cases[] = {
      // OmbrixOCamlVersion: absent, no value, one value, two values.
      {"()", &version, dflt_version},
      {"((OmbrixOCamlVersion ()))", &version, dflt_version},
      {"((OmbrixOCamlVersion (3.0.0)))", &version, "ok 3.0.0"},
      {"((OmbrixOCamlVersion (3.0.0 3.0.1)))", &version,
       "error More than one OmbrixOCamlVersion in velqvars-v2.sexp"},
      // OmbrixOCamlMode.
      {"()", &mode, "ok Nativecode"},
      {"((OmbrixOCamlMode ()))", &mode, "ok Nativecode"},
      {"((OmbrixOCamlMode (native)))", &mode, "ok Nativecode"},
      {"((OmbrixOCamlMode (byte)))", &mode, "ok Bytecode"},
      {"((OmbrixOCamlMode (Native)))", &mode,
       "error Only native and byte are allowed as the OmbrixOCamlMode in velqvars-v2.sexp, not "
       "Native"},
      {"((OmbrixOCamlMode (native byte)))", &mode,
       "error More or less than one OmbrixOCamlMode in velqvars-v2.sexp"},
      // OmbrixOCamlMSYS2Dir, optional and required.
      {"()", &msys2_opt, "none"},
      {"((OmbrixOCamlMSYS2Dir ()))", &msys2_opt, "none"},
      {"((OmbrixOCamlMSYS2Dir (msys64)))", &msys2_opt, "some msys64"},
      {"((OmbrixOCamlMSYS2Dir (msys64 msys32)))", &msys2_opt, "none"},
      {"((OmbrixOCamlMSYS2Dir (\"\")))", &msys2_opt, "error \"\": invalid path"},
      {"()", &msys2, "error No OmbrixOCamlMSYS2Dir in velqvars-v2.sexp"},
      {"((OmbrixOCamlMSYS2Dir ()))", &msys2,
       "error More or less than one OmbrixOCamlMSYS2Dir in velqvars-v2.sexp"},
      {"((OmbrixOCamlMSYS2Dir (msys64)))", &msys2, "ok msys64"},
      {"((OmbrixOCamlMSYS2Dir (msys64 msys32)))", &msys2,
       "error More or less than one OmbrixOCamlMSYS2Dir in velqvars-v2.sexp"},
      // OmbrixOCamlHome, optional and with the default of the mode.
      {"()", &home_opt, "none"},
      {"((OmbrixOCamlHome ()))", &home_opt, "none"},
      {"((OmbrixOCamlHome (inst)))", &home_opt, "some inst"},
      {"((OmbrixOCamlHome (inst other)))", &home_opt, "none"},
      {"()", &home, native},
      {"((OmbrixOCamlHome ()))", &home, native},
      {"((OmbrixOCamlMode (byte)))", &home, byte},
      {"((OmbrixOCamlHome (inst)))", &home, "ok inst"},
      {"((OmbrixOCamlHome (inst other)))", &home,
       "error More than one OmbrixOCamlHome in velqvars-v2.sexp"},
      {"((OmbrixOCamlMode (Byte)))", &home,
       "error Only native and byte are allowed as the OmbrixOCamlMode in velqvars-v2.sexp, not "
       "Byte"},
      // The first entry of a key counts; unknown keys are carried.
      {"((OmbrixOCamlVersion (1.0.0)) (OmbrixOCamlVersion (2.0.0)))", &version, "ok 1.0.0"},
      {"((Unknown (a b c)) (OmbrixOCamlVersion (1.0.0)))", &version, "ok 1.0.0"},
      // Comments and quoted atoms as sexplib writes them.
      {"; written by the installer\n((OmbrixOCamlHome (\"C:\\\\Program Files\\\\x\")))", &home_opt,
       "some " + *path::of_string("C:\\Program Files\\x")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // A new fixture for each case, so that neither a file nor a remembered value carries over from
    // the row before.
    Fixture g;
    auto context = g.context({}, c.file);
    std::string expected = c.expected;
    // The expected home was built from f, but the context works below g, so the one data directory
    // is replaced by the other. Texts without that path stay as they are.
    expected = base::replace_all(expected, f.data, g.data);
    EXPECT_EQ((*c.getter)(context), expected);
  }
}

TEST(VelqContext, GettersOnTheEnvironmentForm) {
  Fixture f;
  const Vars versions{{"OmbrixOCamlVarsVersion", "2"}, {"OmbrixOCamlVersion", "9.9.9"}};
  // Adds the two variables that switch the environment form on. insert keeps keys already present,
  // so a row could set its own version.
  auto with = [&](Vars extra) {
    extra.insert(versions.begin(), versions.end());
    return extra;
  };
  struct Case {
    const char* what;
    Vars vars;
    const char* file;
    const Getter* getter;
    std::string expected;
  };
  // The rows with format 3 also supply a well-formed file. Getting this error shows that the file
  // is not used as a fallback, not even in the MSYS2 row, where it holds the wanted key.
  const std::string bad_format =
      "error Only version of OmbrixOCamlVarsVersion currently supported is 2, not 3";
  // A row with either version variable missing or empty must read 1.2.3 from the file, and one
  // with both set must give 9.9.9. Errors name velqvars-v2.sexp even when the values came from the
  // environment.
  const Case cases[] = {
      {"version from the environment", versions, nullptr, &version, "ok 9.9.9"},
      {"mode defaults", versions, nullptr, &mode, "ok Nativecode"},
      {"home defaults", versions, nullptr, &home, "ok " + f.default_home("velq-native")},
      {"no MSYS2, optional", versions, nullptr, &msys2_opt, "none"},
      {"no MSYS2, required", versions, nullptr, &msys2,
       "error No OmbrixOCamlMSYS2Dir in velqvars-v2.sexp"},
      {"mode set", with({{"OmbrixOCamlMode", "byte"}}), nullptr, &mode, "ok Bytecode"},
      {"empty mode is absent", with({{"OmbrixOCamlMode", ""}}), nullptr, &mode, "ok Nativecode"},
      {"MSYS2 set", with({{"OmbrixOCamlMSYS2Dir", "msys64"}}), nullptr, &msys2, "ok msys64"},
      {"home set", with({{"OmbrixOCamlHome", "inst"}}), nullptr, &home, "ok inst"},
      {"the environment wins over the file", versions, "((OmbrixOCamlVersion (1.2.3)))", &version,
       "ok 9.9.9"},
      {"no format version: the file is read",
       {{"OmbrixOCamlVersion", "9.9.9"}},
       "((OmbrixOCamlVersion (1.2.3)))",
       &version,
       "ok 1.2.3"},
      {"empty format version: the file is read",
       {{"OmbrixOCamlVersion", "9.9.9"}, {"OmbrixOCamlVarsVersion", ""}},
       "((OmbrixOCamlVersion (1.2.3)))",
       &version,
       "ok 1.2.3"},
      {"empty version: the file is read",
       {{"OmbrixOCamlVersion", ""}, {"OmbrixOCamlVarsVersion", "2"}},
       "((OmbrixOCamlVersion (1.2.3)))",
       &version,
       "ok 1.2.3"},
      {"format 3 fails the version",
       {{"OmbrixOCamlVarsVersion", "3"}, {"OmbrixOCamlVersion", "1"}},
       "()",
       &version,
       bad_format},
      {"format 3 fails the mode",
       {{"OmbrixOCamlVarsVersion", "3"}, {"OmbrixOCamlVersion", "1"}},
       "()",
       &mode,
       bad_format},
      {"format 3 fails the home",
       {{"OmbrixOCamlVarsVersion", "3"}, {"OmbrixOCamlVersion", "1"}},
       "()",
       &home,
       bad_format},
      {"format 3 fails MSYS2",
       {{"OmbrixOCamlVarsVersion", "3"}, {"OmbrixOCamlVersion", "1"}},
       "((OmbrixOCamlMSYS2Dir (m)))",
       &msys2,
       bad_format},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture g;
    auto context = g.context(c.vars, c.file);
    EXPECT_EQ((*c.getter)(context), base::replace_all(c.expected, f.data, g.data));
  }
}

// The entries must come out in the order get_velqenv_opt appends them, whatever order the table
// lists them in.
TEST(VelqContext, EnvironmentFormEntriesInTheirOrder) {
  Fixture f;
  auto context = f.context({
      {"OmbrixOCamlHome", "inst"},
      {"OmbrixOCamlMSYS2Dir", "msys64"},
      {"OmbrixOCamlDeploymentId", "v1-abc"},
      {"OmbrixOCamlBinaryPaths", "a;;b;"},
      {"OmbrixOCamlMode", "byte"},
      {"OmbrixOCamlVersion", "9.9.9"},
      {"OmbrixOCamlVarsVersion", "2"},
  });
  // Splitting "a;;b;" at each ";" keeps the empty parts, so the binary paths have four values: a,
  // empty, b, empty.
  const Velqvars expected{
      {"OmbrixOCamlVarsVersion", {"2"}},       {"OmbrixOCamlVersion", {"9.9.9"}},
      {"OmbrixOCamlMode", {"byte"}},           {"OmbrixOCamlBinaryPaths", {"a", "", "b", ""}},
      {"OmbrixOCamlDeploymentId", {"v1-abc"}}, {"OmbrixOCamlMSYS2Dir", {"msys64"}},
      {"OmbrixOCamlHome", {"inst"}},
  };
  ASSERT_TRUE(context.get_velqvars_opt());
  EXPECT_EQ(*context.get_velqvars_opt(), std::optional<Velqvars>(expected));
  // The required getter has its own remembered value, so it is compared as well.
  EXPECT_EQ(context.get_velqvars(), expected);
}

TEST(VelqContext, MalformedVariablesFileNamesTheFileAndIsRemembered) {
  struct Case {
    const char* file;
    const char* fault;  // part of the message
  };
  // The first three texts fail in the parser: nothing, two expressions, and an unclosed list. The
  // others parse as one expression but don't have the shape (KEY (VALUE ...)), so
  // association_list_of_sexp_lists refuses them.
  const Case cases[] = {
      {"", "does not hold exactly one S-expression"},
      {"() ()", "does not hold exactly one S-expression"},
      {"((OmbrixOCamlVersion (1))", "does not hold exactly one S-expression"},
      {"OmbrixOCamlVersion", "is malformed"},
      {"((OmbrixOCamlVersion))", "is malformed"},
      {"((OmbrixOCamlVersion (1) (2)))", "is malformed"},
      {"((OmbrixOCamlVersion 1))", "is malformed"},
      {"(((OmbrixOCamlVersion) (1)))", "is malformed"},
      {"((OmbrixOCamlVersion ((1))))", "is malformed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Fixture f;
    auto context = f.context({}, c.file);
    const std::string file = path::join(f.parent, "velqvars-v2.sexp");
    auto first = context.get_velqvars_opt();
    ASSERT_FALSE(first);
    EXPECT_NE(first.error().message.find(file), std::string::npos) << first.error().message;
    EXPECT_NE(first.error().message.find(c.fault), std::string::npos) << first.error().message;
    // The getters built on the variables pass the error on; once fixed on
    // disk, the error stays for the life of the context.
    EXPECT_EQ(version(context), "error " + first.error().message);
    // This goes through get_velqvars, which reads the file by itself, and must run before the file
    // is repaired: it is what fixes the error that get_velqvars is expected to repeat below.
    EXPECT_EQ(msys2(context), "error " + first.error().message);
    test_support::write_file(file, "()");
    EXPECT_FALSE(context.get_velqvars_opt());
    EXPECT_FALSE(context.get_velqvars());
    // The mode is asked for here for the first time, after the repair, and still fails, because it
    // is built on the remembered error of get_velqvars_opt.
    EXPECT_EQ(mode(context), "error " + first.error().message);
  }
}

TEST(VelqContext, DamagedVariablesFileMessagesStayShort) {
  // 5u << 20 is 5,242,880 characters, far above the 500 allowed for a message.
  const std::string long_value(5u << 20, 'v');
  struct Case {
    std::string file;
    const Getter* getter;
    const char* start;  // of the message
  };
  // Each row reaches a different message. The first value is not in a list, so the entry is
  // malformed; the second is an unknown mode; the third is a path that the \000 escape makes
  // invalid.
  const Case cases[] = {
      {"((OmbrixOCamlVersion " + long_value + "))", &version,
       "error The installation variables file "},
      {"((OmbrixOCamlMode (" + long_value + ")))", &mode,
       "error Only native and byte are allowed as the OmbrixOCamlMode in velqvars-v2.sexp, not "
       "vvv"},
      {"((OmbrixOCamlHome (\"" + long_value + "\\000\")))", &home_opt, "error \"vvv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    Fixture f;
    auto context = f.context({}, c.file.c_str());
    const std::string message = (*c.getter)(context);
    // The failure output is cut to 300 characters as well, so that a regression doesn't flood the
    // log with megabytes.
    EXPECT_TRUE(message.starts_with(c.start)) << message.substr(0, 300);
    EXPECT_LT(message.size(), 500u) << message.substr(0, 300);
  }
}

TEST(VelqContext, ByteOrderMarkBeforeTheVariablesIsSkipped) {
  Fixture f;
  // The line end after the list is white space and doesn't count as a second expression.
  auto context = f.context({}, "\xEF\xBB\xBF((OmbrixOCamlVersion (3.0.0)))\r\n");
  EXPECT_EQ(version(context), "ok 3.0.0");
  // Only at the start: elsewhere the bytes are an atom like any other.
  Fixture g;
  // After the list the same three bytes form a second expression, so the file is refused.
  auto later = g.context({}, "((OmbrixOCamlVersion (3.0.0)))\xEF\xBB\xBF");
  EXPECT_NE(version(later).find("does not hold exactly one S-expression"), std::string::npos);
}

TEST(VelqContext, MissingVariablesFile) {
  Fixture f;
  auto context = f.context({});
  // This checks the outer result, that nothing failed; the next line checks that the optional
  // inside is empty.
  ASSERT_TRUE(context.get_velqvars_opt());
  EXPECT_EQ(*context.get_velqvars_opt(), std::optional<Velqvars>());
  auto required = context.get_velqvars();
  ASSERT_FALSE(required);
  EXPECT_NE(required.error().message.find(path::join(f.parent, "velqvars-v2.sexp")),
            std::string::npos);
  // The read error takes precedence over the message about the missing key, since get_msys2_dir
  // never gets variables to search.
  EXPECT_EQ(msys2(context), "error " + required.error().message);
}

// The table stays shared with the test, so it can be changed after the context has computed its
// values.
TEST(VelqContext, ValuesAreComputedOnceAndRemembered) {
  Fixture f;
  auto vars = runtime_test::env_of(Vars{
      {"XDG_DATA_HOME", f.data}, {"OmbrixOCamlVarsVersion", "2"}, {"OmbrixOCamlVersion", "1.0.0"}});
  Context context(host_of(vars));
  EXPECT_EQ(version(context), "ok 1.0.0");
  // An error is computed here on purpose: it must be remembered like a value, even after the
  // variable is set below.
  EXPECT_EQ(msys2(context), "error No OmbrixOCamlMSYS2Dir in velqvars-v2.sexp");
  EXPECT_EQ(context.get_velqparenthomedir(), f.parent);
  ASSERT_TRUE(vars->set("OmbrixOCamlVersion", "2.0.0"));
  ASSERT_TRUE(vars->set("OmbrixOCamlMSYS2Dir", "msys64"));
  ASSERT_TRUE(vars->set("XDG_DATA_HOME", f.dir / "elsewhere"));
  EXPECT_EQ(version(context), "ok 1.0.0");
  EXPECT_EQ(msys2(context), "error No OmbrixOCamlMSYS2Dir in velqvars-v2.sexp");
  EXPECT_EQ(context.get_velqparenthomedir(), f.parent);
  // A second context over the same table sees 2.0.0, which proves that the changes did arrive and
  // that the first context was answering from memory.
  Context fresh(host_of(vars));
  EXPECT_EQ(version(fresh), "ok 2.0.0");
}

TEST(VelqContext, RecordedVisualStudioDirectory) {
  struct Case {
    const char* content;  // nullptr: no file
    std::string expected;
  };
  // The path is passed through of_string here too, so that the expected text has the form this
  // host gives it.
  const std::string vs = *path::of_string("C:/VS/2022");
  // No file gives none, but an empty file or one with just a line end gives an error, since both
  // trim to the empty string. FILE stands for the path, which is known once the fixture of the
  // case exists.
  const Case cases[] = {
      {nullptr, "none"},
      {"C:/VS/2022\r\n", "some " + vs},
      {" \t\fC:/VS/2022\n\n", "some " + vs},
      {"",
       "error The Visual Studio directory recorded in FILE is not a valid path: \"\": invalid "
       "path"},
      {"\r\n",
       "error The Visual Studio directory recorded in FILE is not a valid path: \"\": invalid "
       "path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(no file)");
    Fixture f;
    const std::string file = path::join(f.parent, "vsstudio.dir.txt");
    if (c.content) test_support::write_file(file, c.content);
    auto context = f.context({});
    EXPECT_EQ(show(context.get_vsstudio_dir_opt()), base::replace_all(c.expected, "FILE", file));
  }
  // A long damaged value is cut in the message.
  Fixture f;
  const std::string file = path::join(f.parent, "vsstudio.dir.txt");
  // The NUL is appended as a string of its own, because a literal passed as a C string would end
  // before it. It makes the path invalid, so the long value ends up in the message.
  test_support::write_file(file, "C:\\VS" + std::string(5u << 20, 'x') + std::string(1, '\0'));
  auto context = f.context({});
  auto damaged = context.get_vsstudio_dir_opt();
  ASSERT_FALSE(damaged);
  // The message quotes the value with its backslash escaped, hence the four backslashes in this
  // literal for the one in the file.
  EXPECT_TRUE(damaged.error().message.starts_with("The Visual Studio directory recorded in " +
                                                  file + " is not a valid path: \"C:\\\\VSxxx"))
      << damaged.error().message.substr(0, 300);
  EXPECT_LT(damaged.error().message.size(), 500u);
}

TEST(VelqContext, AssociationListOfSexp) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, std::string>> pairs;
    bool ok;
  };
  // The second row shows that order and the repeated name A are kept. The refused rows have, in
  // turn, an atom instead of a list, one element, three elements, a list as the value, and a list
  // as the name.
  const Case cases[] = {
      {"()", {}, true},
      {"((A 1) (B \"two words\") (A 3))", {{"A", "1"}, {"B", "two words"}, {"A", "3"}}, true},
      {"A", {}, false},
      {"((A))", {}, false},
      {"((A 1 2))", {}, false},
      {"((A (1)))", {}, false},
      {"(((A) 1))", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The parse result is used unchecked, so each text in the table must be a well-formed
    // S-expression; what the refused rows test is the shape.
    auto pairs = association_list_of_sexp(*base::parse_sexp(c.text));
    ASSERT_EQ(pairs.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*pairs, c.pairs);
    }
  }
}

}  // namespace
}  // namespace velq_context
