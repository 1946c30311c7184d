// The installer's path-template evaluator on any template and any
// installation prefix (the input's text up to its first NUL byte is the
// template, the rest the prefix), in both path styles: a template expands or
// is refused with a message naming the unresolved expression, and an
// expanded path is a path in its normal form.
#include <stdexcept>

#include "installer/runner/os_utils.hpp"
#include "installer/runner/path_eval.hpp"

#include "fuzz_check.hpp"

namespace {

namespace path_eval = velq_install_runner::path_eval;

// The variables an interpreter for one component sees, as the installer
// sets them up (a dependency "ocamlrun" included).
path_eval::Variables variables(base::PathStyle style, const std::string& prefix) {
  namespace path = base::path;
  const bool windows = style == base::PathStyle::windows;
  const std::string tmp = windows ? "C:\\Users\\me\\AppData\\Local\\Temp" : "/tmp";
  const std::string abi = windows ? "windows_x86_64" : "linux_x86_64";
  const auto share = [&](std::string_view owner, std::string_view kind) {
    std::string dir = tmp;
    for (std::string_view seg :
         {std::string_view("setup"), std::string_view("staging-files"), owner, kind})
      dir = path::join(dir, seg, style);
    return dir;
  };
  return {{"tmp", path::join(tmp, "path_eval_Ab12Cd", style)},
          {"prefix", prefix},
          {"archive", path::join(tmp, "setup-velq.zip", style)},
          {"_:share-generic", share("component_under_test", "generic")},
          {"_:share-abi", share("component_under_test", abi)},
          {"ocamlrun:share-generic", share("ocamlrun", "generic")},
          {"ocamlrun:share-abi", share("ocamlrun", abi)}};
}

path_eval::Interpreter interpreter(base::PathStyle style, const std::string& prefix) {
  path_eval::Interpreter in;
  in.style = style;
  in.path_variables = variables(style, prefix);
  in.text_variables = {{"components:all", "ocamlrun component_under_test"},
                       {"name", "component_under_test"}};
  for (auto& pair : in.path_variables) in.text_variables.push_back(pair);
  return in;
}

bool is_unresolved_error(const std::runtime_error& e) {
  return std::string_view(e.what()).starts_with("There was at least one unresolved expression: %{");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  const std::size_t nul = input.find('\0');
  const std::string_view text = input.substr(0, nul);
  const std::string prefix(nul == std::string_view::npos ? "/opt/velq" : input.substr(nul + 1));

  for (auto style : {base::PathStyle::posix, base::PathStyle::windows}) {
    const auto in = interpreter(style, prefix);
    try {
      const std::string expanded = in.eval(text);
      if (text.find("%{") == std::string_view::npos)
        fuzz::check(expanded == text, "a template without variables changed", {text, expanded});
    } catch (const std::runtime_error& e) {
      fuzz::check(is_unresolved_error(e), "an unexpected refusal", {text, e.what()});
    }
    std::string p;
    try {
      p = in.path_eval(text);
    } catch (const std::runtime_error& e) {
      // Refused: an unresolved expression, or no path.
      const std::string_view what = e.what();
      fuzz::check(is_unresolved_error(e) || what.ends_with(": invalid path"),
                  "an unexpected refusal of a path", {text, prefix, what});
      continue;
    }
    fuzz::check(base::path::of_string(p, style).has_value(), "an expanded path is no path",
                {text, prefix, p});
    fuzz::check(velq_install_runner::os_utils::string_to_norm_fpath(p, style) == p,
                "an expanded path is not in its normal form", {text, prefix, p});
  }
  return 0;
}
