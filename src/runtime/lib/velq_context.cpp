/*
 * Finds the installation variables and derives the version, mode and directories from them. The
 * environment form is first rebuilt as an S-expression of the same shape as velqvars-v2.sexp, so
 * both sources pass through association_list_of_sexp_lists and the getters need not know which one
 * was used. Getters call one another inside their Lazy_value, so an error met low in the chain
 * reaches the callers above it and stays there. The free functions at the end share the values of
 * one process-wide context.
 */
#include "runtime/lib/velq_context.hpp"

#include <fmt/format.h>

#include "common/base/strings.hpp"
#include "common/platform/env.hpp"
#include "common/platform/files.hpp"
#include "runtime/lib/velq_config.hpp"

namespace velq_context {
namespace {

using base::Result;
using base::Sexp;

// Each name serves both as an environment variable and as the key of an entry, so a change here
// affects both forms.
constexpr std::string_view key_vars_version = "OmbrixOCamlVarsVersion";
constexpr std::string_view key_version = "OmbrixOCamlVersion";
constexpr std::string_view key_home = "OmbrixOCamlHome";
constexpr std::string_view key_msys2_dir = "OmbrixOCamlMSYS2Dir";
constexpr std::string_view key_mode = "OmbrixOCamlMode";
constexpr std::string_view key_deployment_id = "OmbrixOCamlDeploymentId";
constexpr std::string_view key_binary_paths = "OmbrixOCamlBinaryPaths";

// The white space removed around the recorded Visual Studio directory.
std::string trim_recorded(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// What a message shows of a part of a damaged file: its start when long.
std::string shape_of(const Sexp& sexp) { return base::shortened(base::to_string(sexp)); }

// The byte-order mark that Windows editors put before UTF-8 text.
constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// The values of the first entry with this key; nullptr when absent.
const std::vector<std::string>* lookup(const Velqvars& vars, std::string_view key) {
  for (const auto& [k, values] : vars)
    if (k == key) return &values;
  return nullptr;
}

// Treats absent variables like a missing key. The pointer refers into `vars`, so the getters keep
// their copy in a local while they use it.
const std::vector<std::string>* lookup(const std::optional<Velqvars>& vars, std::string_view key) {
  return vars ? lookup(*vars, key) : nullptr;
}

// Treats a variable set to the empty string as unset.
std::optional<std::string> nonempty(const Host& host, std::string_view name) {
  auto value = host.getenv(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// No value or several values give none rather than an error; a single value that is not a valid
// path is an error. So (msys64 msys32) gives none, while ("") fails.
Result<std::optional<std::string>> single_path_opt(const Host& host,
                                                   const std::vector<std::string>* values) {
  if (!values || values->size() != 1) return std::optional<std::string>();
  auto path = VELQ_TRY(base::path::of_string(values->front(), host.style));
  return std::optional<std::string>(std::move(path));
}

}  // namespace

Host process_host() {
  return Host{[](std::string_view name) { return platform::env::get(name); }, base::host_style,
              std::string(velq_config::ocaml_system)};
}

// One bad entry fails the whole conversion. Order and repeated keys are kept, which lookup relies
// on to let the first entry win: ((A (1 2)) (A (3))) gives two entries, and a lookup of A finds 1
// and 2. An empty value list is accepted and stays distinct from a missing key.
Result<Velqvars> association_list_of_sexp_lists(const Sexp& sexp) {
  if (!sexp.is_list())
    return base::failf("expected a list of (KEY (VALUE ...)) entries, got the atom {}",
                       shape_of(sexp));
  Velqvars vars;
  for (const auto& entry : sexp.as_list()) {
    // The size test must come before the indexing, since an entry may be an empty list.
    if (!entry.is_list() || entry.as_list().size() != 2 || !entry.as_list()[0].is_atom() ||
        !entry.as_list()[1].is_list())
      return base::failf("expected an entry (KEY (VALUE ...)), got {}", shape_of(entry));
    std::vector<std::string> values;
    for (const auto& value : entry.as_list()[1].as_list()) {
      // The message shows the whole entry, so that the key of the bad value can be recognised.
      if (!value.is_atom())
        return base::failf("expected an entry (KEY (VALUE ...)) whose values are atoms, got {}",
                           shape_of(entry));
      values.push_back(value.as_atom());
    }
    vars.emplace_back(entry.as_list()[0].as_atom(), std::move(values));
  }
  return vars;
}

// The flat counterpart of association_list_of_sexp_lists: the second element must be an atom, so
// ((A 1)) is accepted and ((A (1))) is refused. Repeated names are kept.
Result<std::vector<std::pair<std::string, std::string>>> association_list_of_sexp(
    const Sexp& sexp) {
  if (!sexp.is_list())
    return base::failf("expected a list of (NAME VALUE) pairs, got the atom {}", shape_of(sexp));
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& entry : sexp.as_list()) {
    if (!entry.is_list() || entry.as_list().size() != 2 || !entry.as_list()[0].is_atom() ||
        !entry.as_list()[1].is_atom())
      return base::failf("expected a pair (NAME VALUE), got {}", shape_of(entry));
    pairs.emplace_back(entry.as_list()[0].as_atom(), entry.as_list()[1].as_atom());
  }
  return pairs;
}

// The first base variable that is not empty decides, and if its value is not a valid path the
// result is an error with no move to the next one. With XDG_DATA_HOME=/x/data and the leaf "velq"
// the result is /x/data/velq. The directory is not created or checked here.
Result<std::string> program_path(const Host& host, std::string_view windows_leaf,
                                 std::string_view xdg_leaf) {
  namespace path = base::path;
  // The test is on the variable and not on the system, so a LOCALAPPDATA set on another system
  // wins too.
  if (auto local = nonempty(host, "LOCALAPPDATA")) {
    auto dir = VELQ_TRY(path::of_string(*local, host.style));
    return path::join(path::join(dir, "Programs", host.style), windows_leaf, host.style);
  }
  if (auto xdg = nonempty(host, "XDG_DATA_HOME")) {
    auto dir = VELQ_TRY(path::of_string(*xdg, host.style));
    return path::join(dir, xdg_leaf, host.style);
  }
  // HOME is the last resort and is read without nonempty: unset gives the "undefined" error, while
  // an empty value gives the invalid path error of of_string.
  auto home_value = host.getenv("HOME");
  if (!home_value) return std::unexpected(platform::env::undefined("HOME"));
  auto home = VELQ_TRY(path::of_string(*home_value, host.style));
  if (host.ocaml_system == "macosx")
    return path::join(path::join(home, "Applications", host.style), windows_leaf, host.style);
  return path::join(path::join(path::join(home, ".local", host.style), "share", host.style),
                    xdg_leaf, host.style);
}

Result<std::string> program_path(std::string_view windows_leaf, std::string_view xdg_leaf) {
  return program_path(process_host(), windows_leaf, xdg_leaf);
}

// These names are for display. The variables spell the modes "native" and "byte", so this text
// can't be stored as OmbrixOCamlMode.
std::string pp_velqmode(Velqmode mode) {
  return mode == Velqmode::Nativecode ? "Nativecode" : "Bytecode";
}

Context::Context(Host host) : host_(std::move(host)) {}

// The leaves are fixed and don't depend on the mode or the recorded home. The variables file is
// searched for below this directory, so taking anything from the variables here would make the
// getters call each other in a circle.
Result<std::string> Context::get_velqparenthomedir() {
  return parenthomedir_.get([&] { return program_path(host_, "VelQ", "velq"); });
}

// A missing file means no recorded directory, but a file that is empty after trimming is an error,
// because the empty string is not a valid path.
Result<std::optional<std::string>> Context::get_vsstudio_dir_opt() {
  return vsstudio_dir_opt_.get([&]() -> Result<std::optional<std::string>> {
    auto parent = VELQ_TRY(get_velqparenthomedir());
    auto file = base::path::join(parent, "vsstudio.dir.txt", host_.style);
    if (!VELQ_TRY(platform::files::is_regular(file))) return std::optional<std::string>();
    auto content = VELQ_TRY(platform::files::read(file));
    // Trimming comes first so that the line end after the recorded path doesn't become part of it.
    auto dir = base::path::of_string(trim_recorded(content), host_.style);
    if (!dir)
      return base::failf("The Visual Studio directory recorded in {} is not a valid path: {}", file,
                         dir.error().message);
    return std::optional<std::string>(std::move(*dir));
  });
}

// The environment form counts when both the version and the format version are set and not empty;
// otherwise the result is none and callers turn to the file.
Result<std::optional<Sexp>> Context::get_velqenv_opt() {
  return velqenv_opt_.get([&]() -> Result<std::optional<Sexp>> {
    auto version = nonempty(host_, key_version);
    auto vars_version = nonempty(host_, key_vars_version);
    if (!version || !vars_version) return std::optional<Sexp>();
    // An unknown format is an error and not a reason to fall back to the file, so it reaches each
    // getter built on the variables.
    if (*vars_version != "2")
      return base::failf("Only version of OmbrixOCamlVarsVersion currently supported is 2, not {}",
                         *vars_version);
    Sexp::List entries;
    // Appends (KEY (VALUE ...)), the shape association_list_of_sexp_lists accepts.
    auto entry = [&](std::string_view key, std::vector<std::string> values) {
      Sexp::List atoms;
      for (auto& v : values) atoms.push_back(Sexp::atom(std::move(v)));
      entries.push_back(Sexp::list({Sexp::atom(std::string(key)), Sexp::list(std::move(atoms))}));
    };
    entry(key_vars_version, {"2"});
    entry(key_version, {*version});
    // An optional variable that is unset or empty leaves no entry, so the getters see a missing
    // key and use their defaults.
    if (auto v = nonempty(host_, key_mode)) entry(key_mode, {*v});
    // The binary paths are one ";"-separated list whatever the host, as the
    // installation writes them.
    if (auto v = nonempty(host_, key_binary_paths)) entry(key_binary_paths, base::split(*v, ";"));
    if (auto v = nonempty(host_, key_deployment_id)) entry(key_deployment_id, {*v});
    if (auto v = nonempty(host_, key_msys2_dir)) entry(key_msys2_dir, {*v});
    if (auto v = nonempty(host_, key_home)) entry(key_home, {*v});
    return std::optional<Sexp>(Sexp::list(std::move(entries)));
  });
}

Result<Velqvars> Context::read_velqvars_file(const std::string& path) {
  auto content = platform::files::read(path);
  if (!content)
    return base::failf("Could not read the installation variables: {}", content.error().message);
  std::string_view text = *content;
  // Left in place, the mark would be read as an atom before the list, and the file would no longer
  // hold exactly one expression.
  if (text.starts_with(utf8_bom)) text.remove_prefix(utf8_bom.size());
  auto sexp = base::parse_sexp(text);
  if (!sexp)
    return base::failf(
        "The installation variables file {} does not hold exactly one "
        "S-expression: {}",
        path, sexp.error().message);
  auto vars = association_list_of_sexp_lists(*sexp);
  if (!vars)
    return base::failf("The installation variables file {} is malformed: {}", path,
                       vars.error().message);
  return vars;
}

// The sources are not merged. When the environment form is present the file is not read, even for
// keys the environment leaves out, such as a home recorded in the file alone.
Result<std::optional<Velqvars>> Context::get_velqvars_opt() {
  return velqvars_opt_.get([&]() -> Result<std::optional<Velqvars>> {
    if (auto env = VELQ_TRY(get_velqenv_opt()))
      return std::optional<Velqvars>(VELQ_TRY(association_list_of_sexp_lists(*env)));
    auto parent = VELQ_TRY(get_velqparenthomedir());
    auto file = base::path::join(parent, velqvars_file_name, host_.style);
    // Absence is settled here, so a file that exists but can't be read or parsed is still an
    // error.
    if (!VELQ_TRY(platform::files::is_regular(file))) return std::optional<Velqvars>();
    return std::optional<Velqvars>(VELQ_TRY(read_velqvars_file(file)));
  });
}

// The required form: it reads the file without testing that it exists, so a missing file becomes a
// read error that names it. Its result is remembered separately from that of get_velqvars_opt.
Result<Velqvars> Context::get_velqvars() {
  return velqvars_.get([&]() -> Result<Velqvars> {
    if (auto env = VELQ_TRY(get_velqenv_opt())) return association_list_of_sexp_lists(*env);
    auto parent = VELQ_TRY(get_velqparenthomedir());
    return read_velqvars_file(base::path::join(parent, velqvars_file_name, host_.style));
  });
}

Result<std::string> Context::get_velqversion_or_default() {
  return velqversion_.get([&]() -> Result<std::string> {
    auto vars = VELQ_TRY(get_velqvars_opt());
    const auto* values = lookup(vars, key_version);
    // A key with an empty value list counts like a missing key and gives the built-in version.
    if (!values || values->empty()) return std::string(velq_config::version);
    if (values->size() == 1) return values->front();
    return base::fail("More than one OmbrixOCamlVersion in velqvars-v2.sexp");
  });
}

Result<Velqmode> Context::get_velqmode_or_default() {
  return velqmode_.get([&]() -> Result<Velqmode> {
    auto vars = VELQ_TRY(get_velqvars_opt());
    const auto* values = lookup(vars, key_mode);
    if (!values || values->empty()) return Velqmode::Nativecode;
    if (values->size() != 1)
      return base::fail("More or less than one OmbrixOCamlMode in velqvars-v2.sexp");
    // The comparison is exact, so "Native" is refused.
    if (values->front() == "native") return Velqmode::Nativecode;
    if (values->front() == "byte") return Velqmode::Bytecode;
    return base::fail(
        "Only native and byte are allowed as the OmbrixOCamlMode in velqvars-v2.sexp, not " +
        base::shortened(values->front()));
  });
}

// The lenient form: no variables, no key, or a number of values other than one all give none.
Result<std::optional<std::string>> Context::get_msys2_dir_opt() {
  return msys2_dir_opt_.get([&]() -> Result<std::optional<std::string>> {
    auto vars = VELQ_TRY(get_velqvars_opt());
    return single_path_opt(host_, lookup(vars, key_msys2_dir));
  });
}

// The strict form, built on get_velqvars. Without a variables file the error is therefore the read
// error, and the "No OmbrixOCamlMSYS2Dir" message means that the variables were found but lack the
// key.
Result<std::string> Context::get_msys2_dir() {
  return msys2_dir_.get([&]() -> Result<std::string> {
    auto vars = VELQ_TRY(get_velqvars());
    const auto* values = lookup(vars, key_msys2_dir);
    if (!values) return base::fail("No OmbrixOCamlMSYS2Dir in velqvars-v2.sexp");
    if (values->size() != 1)
      return base::fail("More or less than one OmbrixOCamlMSYS2Dir in velqvars-v2.sexp");
    return base::path::of_string(values->front(), host_.style);
  });
}

Result<std::optional<std::string>> Context::get_velqhome_dir_opt() {
  return velqhome_dir_opt_.get([&]() -> Result<std::optional<std::string>> {
    auto vars = VELQ_TRY(get_velqvars_opt());
    return single_path_opt(host_, lookup(vars, key_home));
  });
}

// A recorded home wins; two or more are an error here, where get_velqhome_dir_opt gives none.
Result<std::string> Context::get_velqhome_dir_or_default() {
  return velqhome_dir_.get([&]() -> Result<std::string> {
    auto vars = VELQ_TRY(get_velqvars_opt());
    const auto* values = lookup(vars, key_home);
    if (values && values->size() > 1)
      return base::fail("More than one OmbrixOCamlHome in velqvars-v2.sexp");
    if (values && values->size() == 1) return base::path::of_string(values->front(), host_.style);
    // The mode is asked for when no home is recorded, so a bad mode doesn't disturb an
    // installation with a recorded home. With XDG_DATA_HOME=/x/data the defaults are
    // /x/data/velq-native and /x/data/velq-byte.
    if (VELQ_TRY(get_velqmode_or_default()) == Velqmode::Nativecode)
      return program_path(host_, "VelQNative", "velq-native");
    return program_path(host_, "VelQByte", "velq-byte");
  });
}

Context& process_context() {
  // Built at the first call and kept until the process ends, so later changes to the environment
  // don't alter values already computed.
  static Context context(process_host());
  return context;
}

Result<std::string> get_velqparenthomedir() { return process_context().get_velqparenthomedir(); }
Result<std::optional<std::string>> get_vsstudio_dir_opt() {
  return process_context().get_vsstudio_dir_opt();
}
Result<std::optional<Sexp>> get_velqenv_opt() { return process_context().get_velqenv_opt(); }
Result<std::optional<Velqvars>> get_velqvars_opt() { return process_context().get_velqvars_opt(); }
Result<Velqvars> get_velqvars() { return process_context().get_velqvars(); }
Result<std::string> get_velqversion_or_default() {
  return process_context().get_velqversion_or_default();
}
Result<Velqmode> get_velqmode_or_default() { return process_context().get_velqmode_or_default(); }
Result<std::optional<std::string>> get_msys2_dir_opt() {
  return process_context().get_msys2_dir_opt();
}
Result<std::string> get_msys2_dir() { return process_context().get_msys2_dir(); }
Result<std::optional<std::string>> get_velqhome_dir_opt() {
  return process_context().get_velqhome_dir_opt();
}
Result<std::string> get_velqhome_dir_or_default() {
  return process_context().get_velqhome_dir_or_default();
}

}  // namespace velq_context
