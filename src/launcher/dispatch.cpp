/*
 * Classifies a command line by the last segment of its first element and then by its leading
 * arguments. dispatch tries the launcher's own names first, then the opam forms, and leaves
 * whatever remains as default_path. The remaining functions work out names and paths from text:
 * the program file, its "-real" sibling and the expected opam. Path rules take the style as an
 * argument, and the values of environment variables come from the caller.
 */
#include "launcher/dispatch.hpp"

#include <algorithm>
#include <array>

#include "common/base/path_list.hpp"
#include "common/base/strings.hpp"

namespace cmdline {
namespace {

namespace path = base::path;

// Entries in these four lists must be lower case, since the name is lowered before the comparison
// and the entries are not. Whole names are compared, so each form with ".exe" needs its own entry.
constexpr std::array<std::string_view, 6> with_velq_names = {
    "with_velq", "with_velq.exe", "with-velq", "with-velq.exe", "with-v~1", "with-v~1.exe"};
constexpr std::array<std::string_view, 2> opam_names = {"opam", "opam.exe"};
constexpr std::array<std::string_view, 6> ocamlrun_names = {
    "ocaml", "ocaml.exe", "utop", "utop.exe", "utop-full", "utop-full.exe"};
// The ocamlrun names and "down".
constexpr std::array<std::string_view, 8> blurb_names = {
    "down", "down.exe", "ocaml", "ocaml.exe", "utop", "utop.exe", "utop-full", "utop-full.exe"};

// No ".exe" forms here: is_bytecode_name adds the suffix itself when it compares.
constexpr std::array<std::string_view, 7> nativecode_bytecode_tools = {
    "down", "ocaml", "ocamlc", "ocamlcp", "ocamlfind", "utop", "utop-full"};
// Differs from the list above by "dune" alone.
constexpr std::array<std::string_view, 8> bytecode_bytecode_tools = {
    "dune", "down", "ocaml", "ocamlc", "ocamlcp", "ocamlfind", "utop", "utop-full"};

// The last segment, or none when the text is not a path or ends in a
// separator.
std::optional<std::string> last_segment(std::string_view p, base::PathStyle style) {
  // The path test must come first, because back() on an empty text is undefined.
  if (!path::of_string(p, style) || path::is_sep(p.back(), style)) return std::nullopt;
  // Walks back to just after the last separator: for C:\x\Opam.EXE the cut stops at 5 and leaves
  // Opam.EXE. Without a separator it reaches 0 and the whole text is the name.
  std::size_t cut = p.size();
  while (cut > 0 && !path::is_sep(p[cut - 1], style)) --cut;
  return std::string(p.substr(cut));
}

bool ends_with_exe(std::string_view name, base::PathStyle style) {
  // The length is checked before the subtraction, which would wrap around for a name shorter than
  // four characters and make substr throw.
  if (style == base::PathStyle::windows)
    return name.size() >= 4 && base::ascii_lowercase(name.substr(name.size() - 4)) == ".exe";
  return name.ends_with(".exe");
}

}  // namespace

char list_separator(base::PathStyle style) { return base::path_list_sep(style); }

bool is_basename_of_filename_in_search_list(std::span<const std::string_view> names,
                                            std::string_view p, base::PathStyle style) {
  auto leaf = last_segment(p, style);
  if (!leaf) return false;
  return std::find(names.begin(), names.end(), base::ascii_lowercase(*leaf)) != names.end();
}

bool is_with_velq_exe(std::string_view p, base::PathStyle style) {
  return is_basename_of_filename_in_search_list(with_velq_names, p, style);
}
bool is_opam_exe(std::string_view p, base::PathStyle style) {
  return is_basename_of_filename_in_search_list(opam_names, p, style);
}
bool needs_ocamlrun(std::string_view p, base::PathStyle style) {
  return is_basename_of_filename_in_search_list(ocamlrun_names, p, style);
}
bool is_blurb_exe(std::string_view p, base::PathStyle style) {
  return is_basename_of_filename_in_search_list(blurb_names, p, style);
}

bool is_bytecode_name(std::string_view abs_cmd_path, velq_context::Velqmode mode,
                      base::PathStyle style) {
  auto leaf = last_segment(abs_cmd_path, style);
  if (!leaf) return false;
  // The two arrays differ in size and so in type; a span can refer to either.
  std::span<const std::string_view> tools = nativecode_bytecode_tools;
  if (mode == velq_context::Velqmode::Bytecode) tools = bytecode_bytecode_tools;
  const bool listed = std::any_of(tools.begin(), tools.end(), [&](std::string_view tool) {
    // Case counts here, unlike in the name tests above, so OCAML.exe is not listed. The ".exe"
    // form is accepted in both path styles.
    return *leaf == tool || *leaf == std::string(tool) + ".exe";
  });
  // Only the directory directly above the file counts: C:\h\tools\ocamlc.exe fails although the
  // tool is listed.
  return listed && path::basename(path::parent(abs_cmd_path, style), style) == "bin";
}

std::string_view passthrough_line(Shape shape) {
  switch (shape) {
    case Shape::opam_version:
      return "Detected [opam --version] invocation. Not using 'env opam --version'.";
    case Shape::opam_var:
      return "Detected [opam var ...] invocation. Not using 'env opam var'";
    case Shape::opam_env:
      return "Detected [opam env ...] invocation. Not using 'env opam env' so Opam can discover "
             "the parent shell";
    case Shape::opam_switch:
      return "Detected [opam switch] invocation. Not using 'env opam switch' so Opam can "
             "discover the parent shell";
    case Shape::opam_switch_option:
      return "Detected [opam switch --some-option ...] invocation. Not using 'env opam switch' "
             "so Opam can discover the parent shell";
    case Shape::opam_switch_list:
      return "Detected [opam switch list ...] invocation. Not using 'env opam switch' so Opam "
             "can discover the parent shell";
    // with_velq, default_path and empty are not pass-through shapes and have no line.
    default:
      return "";
  }
}

Dispatch dispatch(const std::vector<std::string>& argv, base::PathStyle style) {
  // Must precede the use of argv[0] below.
  if (argv.empty()) return {Shape::empty, "", {}, false, false};
  Dispatch d{Shape::default_path, argv[0], {argv.begin() + 1, argv.end()}, false, false};
  const auto& a = d.args;
  // Tested before opam, so "with-velq opam env" stays with_velq whatever follows the name. The
  // opam and blurb flags then keep their false values.
  if (is_with_velq_exe(d.invoked, style)) {
    d.shape = Shape::with_velq;
    return d;
  }
  d.opam = is_opam_exe(d.invoked, style);
  if (d.opam) {
    // The argument count is part of some forms: "opam --version x" matches none and stays
    // default_path, while "var" and "env" take anything after them. An option must be longer than
    // two characters, so a lone "--" does not count as one. Arguments are compared with their
    // case.
    if (a.size() == 1 && a[0] == "--version")
      d.shape = Shape::opam_version;
    else if (!a.empty() && a[0] == "var")
      d.shape = Shape::opam_var;
    else if (!a.empty() && a[0] == "env")
      d.shape = Shape::opam_env;
    else if (a.size() == 1 && a[0] == "switch")
      d.shape = Shape::opam_switch;
    else if (a.size() >= 2 && a[0] == "switch" && a[1].size() > 2 && a[1].starts_with("--"))
      d.shape = Shape::opam_switch_option;
    else if (a.size() >= 2 && a[0] == "switch" && a[1] == "list")
      d.shape = Shape::opam_switch_list;
    // An opam command outside these forms, such as "opam install dune", goes on with default_path
    // and the opam flag set.
    if (d.shape != Shape::default_path) return d;
  }
  // Any argument suppresses the banner: "ocaml" alone gets it, "ocaml script.ml" does not.
  d.blurb = a.empty() && is_blurb_exe(d.invoked, style);
  return d;
}

std::string program_path_of(std::string_view name, base::PathStyle style) {
  if (style != base::PathStyle::windows || ends_with_exe(name, style)) return std::string(name);
  return std::string(name) + ".exe";
}

bool has_dir_separator(std::string_view name, base::PathStyle style) {
  return std::any_of(name.begin(), name.end(), [&](char c) { return path::is_sep(c, style); });
}

std::string sibling_real_exe(std::string_view abs_cmd_path, base::PathStyle style) {
  std::string_view stem = abs_cmd_path;
  // The suffix has to go before "-real" is added, or ocaml.exe would become ocaml.exe-real.exe. On
  // Windows OCAML.EXE gives OCAML-real.exe, with the new suffix in lower case; on POSIX tool.exe
  // gives tool-real, without one.
  if (ends_with_exe(stem, style)) stem.remove_suffix(4);
  return program_path_of(std::string(stem) + "-real", style);
}

std::optional<std::string> authoritative_opam_location(
    const std::optional<std::string>& localappdata, const std::optional<std::string>& home,
    base::PathStyle style) {
  // Joins one segment at a time, so the style decides each separator.
  auto under = [&](const std::string& base_dir, std::initializer_list<std::string_view> segs) {
    std::string out = base_dir;
    for (auto s : segs) out = path::join(out, s, style);
    return out;
  };
  // A variable set to nothing counts as unset, otherwise the result would lack its base directory.
  // The last segment is "opam" without ".exe" on Windows too.
  if (localappdata && !localappdata->empty())
    return under(*localappdata, {"Programs", "opam", "bin", "opam"});
  if (home && !home->empty()) return under(*home, {".local", "bin", "opam"});
  return std::nullopt;
}

}  // namespace cmdline
