/*
 * Puts the compiler's variables into the process environment and caches the detection under the
 * opam switch. set_msvc_entries drives it: it derives a key from the current state, strips the
 * existing Visual Studio entries, then either loads a cached pair list or runs a detection script
 * in a temporary directory, applies the pairs and saves them. The script's output and the cache
 * entry share one s-expression format, so a single reader serves both. The key's inputs have to be
 * read before the stripping changes the environment.
 */
#include "launcher/compiler_cache.hpp"

#include <fmt/format.h>

#include "common/base/exit_codes.hpp"
#include "common/base/path_list.hpp"
#include "common/base/sexp.hpp"
#include "common/base/strings.hpp"
#include "common/log/log.hpp"
#include "common/platform/digest.hpp"
#include "common/platform/exe_lookup.hpp"
#include "common/platform/files.hpp"
#include "common/platform/process.hpp"
#include "common/platform/temp.hpp"
#include "common/startup/startup.hpp"
#include "launcher/vs_removal.hpp"
#include "runtime/lib/opam_context.hpp"
#include "runtime/lib/owned_dir.hpp"
#include "runtime/lib/velq_context.hpp"

namespace with_velq {
namespace {

namespace path = base::path;

std::string render_pairs(const Pair_list& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) out += fmt::format("\n  {}={}", name, value);
  return out;
}

// Runs the detection script in `dir` through MSYS2's dash and returns the
// retained pairs of its output.
base::Result<Pair_list> cache_miss(const std::string& dir, std::string_view msys2_dir,
                                   std::string_view crossplatfuncs) {
  const std::string script = path::join(dir, "d.sh");
  const std::string output = path::join(dir, "d.sexp");
  VELQ_CHECK(platform::files::write_atomic(script, detection_script(crossplatfuncs, output)));

  std::vector<std::string> argv{
      path::join(path::join(path::join(msys2_dir, "usr"), "bin"), platform::exe_name("dash"))};
  // Shell tracing is switched on only at debug level, and the option must come before the script's
  // path to be read by dash itself.
  if (logs::level() == logs::Level::debug) argv.emplace_back("-x");
  argv.push_back(script);
  platform::process::Options options;
  options.ignore_interrupts = true;
  auto run = platform::process::run(argv, options);
  if (auto* failed = std::get_if<platform::process::Could_not_start>(&run.outcome))
    return base::fail(failed->reason);
  // A script killed by a signal ends the launcher itself with the signal's exit code, while the
  // other failures return an error to the caller.
  if (auto* killed = std::get_if<platform::process::Signalled>(&run.outcome))
    startup::exit(exit_codes::signal_base + killed->signal);
  const int code = std::get<platform::process::Exited>(run.outcome).code;
  if (code != 0) return base::failf("Compiler autodetection failed with exit code {}", code);

  auto detected = VELQ_TRY(read_pair_list(VELQ_TRY(platform::files::read(output)), output));
  logs::debug("autodetect_compiler output vars:{}", render_pairs(detected));
  // Filtering here means that the caller applies and caches only the retained names.
  return retain(detected);
}

}  // namespace

std::vector<std::string_view> retained_names() {
  std::vector<std::string_view> names{path_compiler};
  names.insert(names.end(), microsoft_visual_studio_vars.begin(),
               microsoft_visual_studio_vars.end());
  names.insert(names.end(), cmake_vars.begin(), cmake_vars.end());
  return names;
}

// The result follows the order of retained_names, not that of the detection. The inner break keeps
// the first pair of a repeated name, and a name that was not detected is left out.
Pair_list retain(const Pair_list& detected) {
  Pair_list kept;
  for (auto name : retained_names()) {
    for (const auto& pair : detected) {
      if (pair.first == name) {
        kept.push_back(pair);
        break;
      }
    }
  }
  return kept;
}

std::string cache_key(const std::vector<std::string>& cache_keys) {
  platform::digest::Sha256 sha;
  for (const auto& key : cache_keys) sha.add(key);
  return sha.finish_hex();
}

std::string cache_dir(std::string_view switch_prefix, base::PathStyle style) {
  return path::join(path::join(switch_prefix, ".velq", style), "compiler-cache", style);
}

// For switch "/sw" and key "k" in POSIX style this is "/sw/.velq/compiler-cache/k.sexp".
std::string cache_entry_path(std::string_view switch_prefix, std::string_view key,
                             base::PathStyle style) {
  return path::join(cache_dir(switch_prefix, style), std::string(key) + ".sexp", style);
}

// Inside single quotes the shell expands nothing, and a quote itself has to close the string,
// appear escaped and reopen it: it's becomes 'it'\''s'.
std::string shell_quote(std::string_view text) {
  return "'" + base::replace_all(text, "'", R"('\'')") + "'";
}

// The function definitions must come before the call that uses them, and the output path is quoted
// so that spaces or backslashes in it survive the shell.
std::string detection_script(std::string_view crossplatfuncs, std::string_view sexp_path) {
  return fmt::format("{}\n\nautodetect_compiler --sexp {}", crossplatfuncs, shell_quote(sexp_path));
}

// Writes a list of two-element lists, ((name value) ...), the form that read_pair_list accepts.
std::string print_pair_list(const Pair_list& pairs) {
  base::Sexp::List items;
  for (const auto& [name, value] : pairs)
    items.push_back(base::Sexp::list({base::Sexp::atom(name), base::Sexp::atom(value)}));
  return base::to_string_hum(base::Sexp::list(std::move(items))) + "\n";
}

base::Result<Pair_list> read_cache_entry(std::string_view file, std::size_t max_bytes) {
  auto text = VELQ_TRY(platform::files::read_at_most(file, max_bytes));
  // An empty result means that the file exceeds the limit. This is an error and not a cache miss,
  // so the user is told to delete the entry.
  if (!text)
    return base::failf(
        "{}: the compiler cache entry is larger than {} bytes, far more than the "
        "launcher writes; delete it to have it detected again",
        file, max_bytes);
  return read_pair_list(*text, file);
}

// Here `file` only labels the error messages; the text has already been read. Malformed syntax and
// a well-formed expression that is not a pair list are reported separately.
base::Result<Pair_list> read_pair_list(std::string_view text, std::string_view file) {
  auto sexp = base::parse_sexp(text);
  if (!sexp) return base::failf("{}: {}", file, sexp.error().message);
  auto pairs = velq_context::association_list_of_sexp(*sexp);
  if (!pairs) return base::failf("{}: {}", file, pairs.error().message);
  return std::move(*pairs);
}

// Only computes the changes and touches no environment. In POSIX style a compiler path "/c" with
// an earlier path "/bin" gives PATH "/c:/bin", and an empty compiler path gives just "/bin".
std::vector<Env_change> do_set_changes(const Pair_list& pairs, std::string_view earlier_path,
                                       base::PathStyle style) {
  std::vector<Env_change> changes;
  for (const auto& [name, value] : pairs) {
    if (name == path_compiler) {
      // An empty side would leave an empty entry, which POSIX reads as the
      // current directory.
      std::vector<std::string> sides;
      for (std::string_view side : {std::string_view(value), earlier_path})
        if (!side.empty()) sides.emplace_back(side);
      changes.push_back({"PATH", base::join(sides, std::string(1, base::path_list_sep(style)))});
    } else {
      // An empty detected value becomes no value at all, which keeps it distinct from a variable
      // set to the empty string.
      changes.push_back({name, value.empty() ? std::nullopt : std::optional(value)});
    }
  }
  return changes;
}

base::Result<void> do_set(Env& env, const Pair_list& pairs, std::string_view earlier_path) {
  for (const auto& [name, value] : pairs) {
    if (name == path_compiler)
      logs::debug("Prepending PATH_COMPILER to PATH. (prefix <|> existing) = ({} <|> {})", value,
                  earlier_path);
    else
      logs::debug("Setting (name,value) = ({},{})", name, value);
  }
  // All at once: one set per pair would scan the whole environment each
  // time, which a long entry turns into hours.
  return env.apply(do_set_changes(pairs, earlier_path, env.style()));
}

base::Result<void> set_msvc_entries(const std::vector<std::string>& rest,
                                    std::string_view crossplatfuncs) {
  Env& env = process_env();
  // A missing PATH is an error here. The value read is used twice: as part of the key and as the
  // tail of the new PATH.
  const std::string earlier_path = VELQ_TRY(get_required(env, "PATH"));
  const std::string home = env.get("OmbrixOCamlHome").value_or("");
  auto vsstudio_dir = VELQ_TRY(velq_context::get_vsstudio_dir_opt());

  // A change in any of these inputs selects another entry, so an old one needs no expiry check.
  // Absent values are added as empty strings, which keeps the later keys in their positions.
  std::vector<std::string> keys{earlier_path, vsstudio_dir.value_or(""), home};
  keys.insert(keys.end(), rest.begin(), rest.end());

  // Runs before the MSYS2 check, so the old entries are gone even when the function then returns
  // without detecting anything.
  VELQ_CHECK(remove_microsoft_visual_studio_entries(env));

  auto msys2_dir = VELQ_TRY(velq_context::get_msys2_dir_opt());
  if (!msys2_dir) return {};
  auto switch_prefix = VELQ_TRY(opam_context::get_opam_switch_prefix());

  const std::string entry = cache_entry_path(switch_prefix, cache_key(keys));
  // The entry's presence alone decides a hit. One that cannot be read or parsed returns its error
  // and does not start a new detection.
  if (VELQ_TRY(platform::files::is_regular(entry))) {
    logs::info("Loading compiler cache entry {}", entry);
    return do_set(env, VELQ_TRY(read_cache_entry(entry)), earlier_path);
  }

  // Declared outside the block because the pairs must outlive the temporary directory's owner,
  // which is destroyed as soon as detection ends or fails.
  Pair_list pairs;
  {
    const auto dir = VELQ_TRY(platform::temp::make_dir("withvelq-%s"));
    velq_runtimelib::Owned_dir owner(dir);
    pairs = VELQ_TRY(cache_miss(dir, *msys2_dir, crossplatfuncs));
  }
  VELQ_CHECK(do_set(env, pairs, earlier_path));
  VELQ_CHECK(platform::files::make_dirs(cache_dir(switch_prefix), 0755));
  logs::info("Saving compiler cache entry {}", entry);
  // The environment is already set at this point, so a failed write costs only another detection
  // next time and is logged, not returned. Failing to create the directory above does return an
  // error.
  if (auto written = platform::files::write_atomic(entry, print_pair_list(pairs), 0666); !written)
    logs::debug("Race condition while writing compiler cache entry. Dropping cache insert");
  return {};
}

}  // namespace with_velq
