/*
 * Sets up a machine for native OCaml builds by running the extracted scripts and by judging from
 * the files on disk what is already done. init_nativecode_system_helper takes the stages in a
 * fixed order: Visual Studio where it applies, an OCaml home with ocamlopt, the opam root, then
 * the playground switch. Each stage looks at the present state first and acts only where something
 * is missing or not as wanted, so an interrupted set-up can be run again. The scripts'
 * configuration comes from a Lazy_system_cfg on first need, and a run that finds everything in
 * place never asks for it. A failed step is an error, while a nonzero code means that a signal
 * ended the run.
 */
#include "runtime/lib/init_system.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "common/base/exit_codes.hpp"
#include "common/base/ocaml_escape.hpp"
#include "common/base/strings.hpp"
#include "common/log/log.hpp"
#include "common/platform/cmdline_quote.hpp"
#include "common/platform/exe_lookup.hpp"
#include "common/platform/files.hpp"
#include "common/platform/process.hpp"
#include "common/platform/termination.hpp"
#include "runtime/lib/opam_file_syntax.hpp"

namespace init_system {
namespace {

using base::PathStyle;
using base::Result;
namespace path = base::path;

// Searched for by itself to tell whether a configuration is still sandboxed, so that it is also
// found in lines that differ from the block below.
constexpr std::string_view sandbox_hook = "%{hooks}%/sandbox.sh";

// Matched byte for byte, with this order and indentation. A configuration whose lines were
// rearranged or reindented does not match and keeps its wrappers.
constexpr std::string_view sandbox_block_lines[] = {
    "wrap-build-commands:",
    R"(  ["%{hooks}%/sandbox.sh" "build"] {os = "linux" | os = "macos"})",
    "wrap-install-commands:",
    R"(  ["%{hooks}%/sandbox.sh" "install"] {os = "linux" | os = "macos"})",
    "wrap-remove-commands:",
    R"(  ["%{hooks}%/sandbox.sh" "remove"] {os = "linux" | os = "macos"})",
};

// The six lines, each with its line end.
std::string sandbox_lines(std::string_view eol) {
  std::string lines;
  for (auto line : sandbox_block_lines) {
    lines += line;
    lines += eol;
  }
  return lines;
}

struct Pin {
  std::string_view version;
  std::string_view commit;
};
// The error of compiler_commit_of spells out these versions again, so a change here needs the same
// change there.
constexpr Pin compiler_pins[] = {
    {"4.14.0", "15553b77175270d987058b386d737ccb939e8d5a"},
    {"4.12.1", "46c947827ec2f6d6da7fe5e195ae5dda1d2ad0c5"},
    {"4.14.2", "8eb41f72ded84df884c3671734c947f612091f84"},
};

// Opens both the warning before the build and the error when git is missing.
constexpr std::string_view compiler_sentence =
    "Detected that the system native code OCaml compiler is not present.";

// The style decides both the separators and the join, so a Windows path can be formed on another
// host.
std::string script_path(const SystemConfig& config, std::string_view relpath, PathStyle style) {
  return path::join(config.scripts_dir, path::to_native_separators(relpath, style), style);
}

// The wrapper's words come first, one element each; with an empty wrapper the command starts with
// the given words. create_cached_vsstudio relies on the wrapper taking exactly
// env_exe_wrapper.size() elements at the front.
std::vector<std::string> prefixed(const SystemConfig& config,
                                  std::initializer_list<std::string> words) {
  std::vector<std::string> command = config.env_exe_wrapper;
  command.insert(command.end(), words);
  return command;
}

// A readable command line for the log; not used to run anything.
std::string render_command(const std::vector<std::string>& command, PathStyle style) {
  if (style == PathStyle::windows) return platform::build_windows_command_line(command);
  std::vector<std::string> words;
  for (const auto& word : command) {
    // An empty word is quoted too, or it would disappear from the line. A quote within a word
    // closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    bool plain = !word.empty() && word.find_first_not_of(
                                      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                      "0123456789_@%+=:,./-") == std::string::npos;
    words.push_back(plain ? word : "'" + base::replace_all(word, "'", R"('\'')") + "'");
  }
  return base::join(words, " ");
}

}  // namespace

// The work directory is asked for inside the callback. If it fails, its error is the result and
// make_ is not called.
Result<SystemConfig> Lazy_system_cfg::get() {
  return value_.get([&]() -> Result<SystemConfig> { return make_(VELQ_TRY(work_dir())); });
}

// Keeps the outcome of the first call, an error included, so later calls neither ask for a second
// directory nor try again.
Result<std::string> Lazy_system_cfg::work_dir() {
  if (!work_dir_) {
    work_dir_ = f_temp_dir_();
    // Handed to owner_ before it is created, because a creation that fails replaces the path with
    // the error below, and a directory made in part would then belong to nobody.
    if (*work_dir_ && delete_work_dir_) owner_.own(**work_dir_);
    if (*work_dir_) {
      if (auto made = platform::files::make_dirs(**work_dir_, 0755); !made)
        work_dir_ = std::unexpected(made.error());
    }
  }
  return *work_dir_;
}

Result<std::string> compiler_commit_of(std::string_view version) {
  for (const auto& pin : compiler_pins)
    if (pin.version == version) return std::string(pin.commit);
  return base::failf("Only 4.12.1, 4.14.0 and 4.14.2 are supported VelQ versions, not {}", version);
}

// Cuts out each whole copy of the block and counts them. The text is gone through once for each
// kind of line end, the second pass working on what the first left; a block that mixes both kinds
// matches neither. Without a match the text comes back as it was, with a count of 0.
Unsandboxed remove_sandbox_wrappers(std::string_view config_text) {
  Unsandboxed out{std::string(config_text), 0};
  // opam writes LF; an editor on Windows may have turned the file into CR LF.
  for (std::string_view eol : {"\r\n", "\n"}) {
    const std::string lines = sandbox_lines(eol);
    const std::string empty_line_before = std::string(eol) + std::string(eol);
    // Refers to the text being searched, so out.text may be replaced only after the tail has been
    // copied to kept.
    const std::string& text = out.text;
    std::string kept;
    std::size_t from = 0;
    for (auto at = text.find(lines); at != std::string::npos; at = text.find(lines, at + 1)) {
      // What stands before the match goes to kept first, since the end of kept then tells whether
      // the match begins a line. If it does not, from stays at the match and the block is copied
      // with the next piece.
      kept.append(text, from, at - from);
      from = at;
      // Only whole lines go, so that the lines around stay whole.
      if (!kept.empty() && kept.back() != '\n') continue;
      // The empty line opam may put before the block goes with it.
      if (kept == eol || kept.ends_with(empty_line_before)) kept.resize(kept.size() - eol.size());
      // By now "a", LF, LF before the block has become "a", LF, and a lone empty line at the start
      // of the text is gone. Moving from past the block is what drops it.
      from = at + lines.size();
      ++out.removed;
    }
    kept.append(text, from);
    out.text = std::move(kept);
  }
  return out;
}

// Collects the quoted strings of one top-level field, reading line by line without parsing the
// whole syntax. The result is empty (no value) if the field does not occur and a list without
// elements if it occurs but holds no string. A field that occurs twice adds to the same list.
std::optional<std::vector<std::string>> opam_field_strings(std::string_view text,
                                                           std::string_view field) {
  std::optional<std::vector<std::string>> strings;
  // Carried from line to line: it stays set through indented lines and closing brackets until
  // another line begins with a letter.
  bool inside = false;
  for (std::size_t at = 0; at < text.size();) {
    auto end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // For a last line without a line end this goes one past the size of the text, which ends the
    // loop.
    at = end + 1;
    // A field begins at the start of a line with its name; the lines of its
    // value that follow are indented or close a list.
    const bool begins_field =
        !line.empty() && ((line[0] >= 'a' && line[0] <= 'z') || (line[0] >= 'A' && line[0] <= 'Z'));
    if (begins_field) {
      // The colon has to follow the name directly: a search for "installed" does not take the line
      // "installed-switches: ...".
      inside = line.starts_with(field) && line.substr(field.size()).starts_with(':');
      if (inside) {
        line.remove_prefix(field.size() + 1);
        if (!strings) strings.emplace();
      }
    }
    if (!inside) continue;
    // The value's strings, their backslash escapes undone.
    for (auto open = line.find('"'); open != std::string_view::npos; open = line.find('"')) {
      std::string word;
      std::size_t i = open + 1;
      for (; i < line.size() && line[i] != '"'; ++i) {
        // The character after a backslash is taken as it is. An escaped quote so joins the word
        // instead of ending it, and a backslash followed by n gives the letter n.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        word += line[i];
      }
      // A string still open at the end of its line is dropped, and the reading goes on with the
      // next line.
      if (i >= line.size()) break;
      strings->push_back(std::move(word));
      line.remove_prefix(i + 1);
    }
  }
  return strings;
}

// A field that does not occur counts as not holding the value.
bool opam_field_holds(std::string_view text, std::string_view field, std::string_view value) {
  auto strings = opam_field_strings(text, field);
  return strings && std::find(strings->begin(), strings->end(), value) != strings->end();
}

// Judges from the facts alone, without touching the disk. The order matters: a root that lacks its
// repository and is sandboxed as well is reported as Missing_repository, and the sandbox shows
// only once the repository is there.
opamroot_status classify_opam_root(const Opam_root_facts& facts) {
  if (!facts.config_exists || !opam_file_readable(facts.config_text))
    return opamroot_status::Not_present;
  // The VelQ repository's files may be an unpacked directory or an archive, but it also has to be
  // listed, and the central repository's files have to exist.
  if ((!facts.repository_dir_exists && !facts.repository_archive_exists) ||
      !facts.repository_listed || !facts.central_files_exist)
    return opamroot_status::Missing_repository;
  // Not a fault by itself; init_nativecode_system_helper acts on it only when sandboxing is to be
  // disabled.
  if (facts.config_text.find(sandbox_hook) != std::string_view::npos)
    return opamroot_status::Sandboxed;
  return opamroot_status::Ready;
}

// The script is itself the program to start, with no shell before it, which is why its words have
// to pass check_command_processor_words.
std::vector<std::string> vsstudio_command(const SystemConfig& config, PathStyle style) {
  return prefixed(config,
                  {script_path(config, vsstudio_script, style), "-VelqPath", config.scripts_dir});
}

// The script receives these arguments by position, without option letters, so their order must
// stay as it is; the optional flag comes after them.
std::vector<std::string> compiler_command(const SystemConfig& config, std::string_view commit,
                                          std::string_view velqhome_dir,
                                          bool enable_imprecise_c99_float_ops, PathStyle style) {
  auto command =
      prefixed(config, {"/bin/sh", script_path(config, compiler_script, style), config.scripts_dir,
                        std::string(commit), config.target_abi, std::string(velqhome_dir)});
  if (enable_imprecise_c99_float_ops) command.push_back("--enable-imprecise-c99-float-ops");
  return command;
}

std::vector<std::string> opam_root_command(const SystemConfig& config, std::string_view opam_root,
                                           std::string_view ocaml_home, bool disable_sandboxing,
                                           bool reinit, PathStyle style) {
  auto command =
      prefixed(config, {"/bin/sh", script_path(config, opam_root_script, style), "-p",
                        config.target_abi, "-o", config.opam_home, "-r", std::string(opam_root),
                        "-v", std::string(ocaml_home), "-c", opam_repository_url()});
  if (disable_sandboxing) command.push_back("-x");
  if (reinit) command.push_back("-i");
  return command;
}

std::vector<std::string> playground_command(const SystemConfig& config, std::string_view ocaml_home,
                                            std::string_view opam_root, PathStyle style) {
  auto command = prefixed(
      config, {"/bin/sh", script_path(config, playground_script, style), "-p", config.target_abi,
               "-w", "-n", "playground", "-y", "-v", std::string(ocaml_home), "-o",
               config.opam_home, "-r", std::string(opam_root), "-m", "conf-withvelq"});
  for (auto& option : opam_context::get_msys2_create_opam_switch_options(config.msys2_dir, style))
    command.push_back(std::move(option));
  return command;
}

Result<void> check_command_processor_words(const std::vector<std::string>& words,
                                           bool through_wrapper) {
  // The batch file's arguments pass through cmd.exe's own parsing: "%" and
  // "!" expand variables even inside quotes, and a quote ends the quoted
  // word. When the program starts the batch file itself, every word is
  // quoted on the command processor's line, which keeps the operators
  // literal; a wrapper's runtime quotes by its own rules, so through one
  // the operators are refused too.
  constexpr std::string_view always_refused = "%!\"";
  constexpr std::string_view operators = "^&|<>";
  for (const auto& word : words) {
    for (char c : word) {
      // The cast keeps bytes above 0x7F, as in UTF-8 names, from counting as negative and so as
      // control characters where char is signed. A directory named "A&B" passes when the batch
      // file is started directly and is refused through a wrapper.
      const bool refused = always_refused.find(c) != std::string_view::npos ||
                           static_cast<unsigned char>(c) < 0x20 ||
                           (through_wrapper && operators.find(c) != std::string_view::npos);
      if (refused)
        return base::failf(
            "The path {} cannot be handed to the Windows command processor: it holds the "
            "character {}, which the command processor would interpret",
            word, base::ocaml_quoted(std::string(1, c)));
    }
  }
  return {};
}

// Brings the ways a script can end down to one result: 0 for success, signal_base plus the signal
// number if a signal ended it or this program, and an error if it did not start or exited with
// another code. Callers therefore see a nonzero value only for a signal and hand it on unchanged.
Result<int> run_command(const std::vector<std::string>& command, std::string_view script_relpath,
                        PathStyle style) {
  // A program that answers requests to end itself (velq) starts no script
  // once one came, and ends with it whatever the script did with it.
  if (auto sig = platform::termination::requested()) return exit_codes::signal_base + *sig;
  logs::info("Running command: {}", render_command(command, style));
  platform::process::Options options;
  // Like a shell with its foreground job: an interrupt from the terminal ends
  // the script, and this process lives on to report it.
  options.ignore_interrupts = true;
  auto run = platform::process::run(command, options);
  if (auto sig = platform::termination::requested()) return exit_codes::signal_base + *sig;
  if (auto* failed = std::get_if<platform::process::Could_not_start>(&run.outcome))
    return base::fail(failed->reason);
  if (auto* signalled = std::get_if<platform::process::Signalled>(&run.outcome))
    return exit_codes::signal_base + signalled->signal;
  // The other two outcomes have returned by now; std::get would throw for them.
  int code = std::get<platform::process::Exited>(run.outcome).code;
  if (code == 0) return 0;
  // The message names the script below "<builtin>" and not by the path it was run from.
  return base::failf(
      "{} exited with error code {}",
      path::join("<builtin>", path::to_native_separators(script_relpath, style), style), code);
}

// The caller's sentence about what was detected opens the error, so the user reads what is missing
// before being told about git. Whether winget is found changes only the instruction.
Result<void> verify_git(std::string_view detected_sentence, std::string_view what) {
  if (platform::find_executable("git")) return {};
  std::string instruction =
      platform::find_executable("winget")
          ? "Run:\n     winget install Git.Git\n   to install Git for Windows."
          : "Download and install Git for Windows from https://gitforwindows.org/.";
  return base::failf(
      "{} Ordinarily this program would automatically install the {}. However, the Git source "
      "control system is required for automatic installation.\n\nSOLUTION:\n1. {}\n2. Re-run "
      "this program in a _new_ terminal.",
      detected_sentence, what, instruction);
}

// OCaml calls its MSVC systems "win32" and "win64"; "mingw64" does not begin that way and needs no
// Visual Studio from here.
bool locates_visual_studio(const velq_context::Host& host) {
  return host.ocaml_system.starts_with("win");
}

// No recorded directory, or one that lacks a critical file, is a plain false, which has the caller
// locate Visual Studio again. Only a failure to look is an error.
Result<bool> is_valid_cached_vsstudio(velq_context::Context& context) {
  auto dir = VELQ_TRY(context.get_vsstudio_dir_opt());
  if (!dir) return false;
  const auto style = context.host().style;
  for (auto file : critical_vsstudio_files)
    if (!VELQ_TRY(platform::files::is_regular(
            path::join(*dir, path::to_native_separators(file, style), style))))
      return false;
  return true;
}

Result<int> create_cached_vsstudio(const SystemConfig& config, PathStyle style) {
  auto command = vsstudio_command(config, style);
  // The wrapper's own words are left out of the check: with a wrapper of two words it begins at
  // the third. Whether there is a wrapper also decides if the operators are refused.
  VELQ_CHECK(check_command_processor_words(
      {command.begin() + static_cast<std::ptrdiff_t>(config.env_exe_wrapper.size()), command.end()},
      !config.env_exe_wrapper.empty()));
  return run_command(command, vsstudio_script, style);
}

// The outcome holds either the OCaml home, when the script succeeded, or the code of a run ended
// by a signal. The commit is looked up first, so an unsupported version fails before anything is
// started.
Result<Compiler_outcome> create_ocaml_home_with_compiler(const SystemConfig& config,
                                                         bool enable_imprecise_c99_float_ops,
                                                         velq_context::Context& context) {
  auto commit = VELQ_TRY(compiler_commit_of(config.ocaml_compiler_version));
  auto velqhome = VELQ_TRY(context.get_velqhome_dir_or_default());
  const auto style = context.host().style;
  int code = VELQ_TRY(
      run_command(compiler_command(config, commit, velqhome, enable_imprecise_c99_float_ops, style),
                  compiler_script, style));
  if (code != 0) return Compiler_outcome(code);
  return Compiler_outcome(velqhome);
}

Result<Compiler_outcome> create_nativecode_compiler(Lazy_system_cfg& system_cfg,
                                                    bool enable_imprecise_c99_float_ops,
                                                    velq_context::Context& context) {
  // Before system_cfg.get(), so that a machine without git is told so before a work directory or
  // configuration is made, and before a build is announced.
  VELQ_CHECK(verify_git(compiler_sentence, "system native code OCaml compiler"));
  logs::warn("{} Creating it now. ETA: 15 minutes.", compiler_sentence);
  auto config = VELQ_TRY(system_cfg.get());
  return create_ocaml_home_with_compiler(config, enable_imprecise_c99_float_ops, context);
}

Result<opamroot_status> get_opamroot_status(opam_context::Opam_context& context) {
  return classify_opam_root(VELQ_TRY(read_opam_root_facts(context)));
}

// Collects what classify_opam_root needs. Without a configuration file the remaining facts keep
// their defaults and are not looked up. A look that fails ends it with an error and is not taken
// for a missing file.
Result<Opam_root_facts> read_opam_root_facts(opam_context::Opam_context& context) {
  const auto style = context.velq().host().style;
  auto root = VELQ_TRY(context.get_opam_root());
  auto config_file = path::join(root, "config", style);
  Opam_root_facts facts;
  if (!VELQ_TRY(platform::files::is_regular(config_file))) return facts;
  facts.config_exists = true;
  facts.config_text = VELQ_TRY(platform::files::read(config_file));
  auto version = VELQ_TRY(context.velq().get_velqversion_or_default());
  const auto repo_dir = path::join(root, "repo", style);
  // The version is part of the name: for 2.1.1 it is repo/ombrix-2.1.1 or
  // repo/ombrix-2.1.1.tar.gz, so a root that only has another version's repository counts as
  // missing it.
  auto repo = path::join(repo_dir, "ombrix-" + version, style);
  facts.repository_dir_exists = VELQ_TRY(platform::files::is_directory(repo));
  facts.repository_archive_exists = VELQ_TRY(platform::files::is_regular(repo + ".tar.gz"));
  // The repositories opam knows are those its repository configuration
  // lists: one it wrote anew (after losing the root's configuration) lists
  // only the central repository, while the files of the others are still
  // there.
  auto repos_config = path::join(repo_dir, "repos-config", style);
  // repository_listed is thus set only when the repository's files exist as well. The choice of
  // message in init_nativecode_system_helper depends on that.
  if (facts.repository_dir_exists || facts.repository_archive_exists) {
    if (VELQ_TRY(platform::files::is_regular(repos_config)))
      facts.repository_listed = opam_field_holds(VELQ_TRY(platform::files::read(repos_config)),
                                                 "repositories", "ombrix-" + version);
  }
  // opam drops a repository's files when it fails to fetch it from a new
  // address, and keeps listing it: until an update fetches it again, none
  // of its packages exists for any switch.
  if (facts.repository_listed) {
    const auto central = path::join(repo_dir, "default", style);
    facts.central_files_exist = VELQ_TRY(platform::files::is_directory(central)) ||
                                VELQ_TRY(platform::files::is_regular(central + ".tar.gz"));
  }
  return facts;
}

// Renames the configuration to the first free name, config.damaged, then config.damaged.2,
// config.damaged.3 and so on, so a copy kept earlier is not overwritten. The result is the new
// path, for the message to the user.
Result<std::string> set_aside_unreadable_config(std::string_view opam_root, PathStyle style) {
  const auto config_file = path::join(opam_root, "config", style);
  std::string kept = config_file + ".damaged";
  for (int n = 2; VELQ_TRY(platform::files::entry_exists(kept)); ++n)
    kept = fmt::format("{}.damaged.{}", config_file, n);
  if (auto moved = platform::files::rename(config_file, kept); !moved)
    return base::failf(
        "opam cannot read the configuration {} of the \"opam root\" package cache, and it could "
        "not be moved aside: {}. Move that file away (or delete it) and run this command again: "
        "the configuration is then made again.",
        config_file, moved.error().message);
  return kept;
}

// True only if the switch is complete for this version and opam still knows it. A missing file,
// field or package gives false, on which the caller runs the switch script; an error is left for
// files that could not be looked at or read.
Result<bool> is_playground_present(std::string_view opam_root, std::string_view velq_version,
                                   PathStyle style) {
  const auto playground = path::join(opam_root, "playground", style);
  const auto opam_switch = path::join(playground, ".opam-switch", style);
  if (!VELQ_TRY(platform::files::is_regular(path::join(opam_switch, "switch-state", style))))
    return false;
  // The switch script marks the switch once it did every step; a run that
  // ended early (an interrupt) leaves no mark, and the next run does what
  // is left.
  auto cache = path::join(path::join(playground, ".velq", style), "opam-cache", style);
  // The version is part of the marker's name, so a switch completed for an earlier version counts
  // as incomplete until the script has run for this one.
  auto complete =
      path::join(cache, std::string(switch_complete_marker) + std::string(velq_version), style);
  if (!VELQ_TRY(platform::files::is_regular(complete))) return false;
  // opam forgets a switch that the root's configuration does not list (one
  // it wrote anew after losing the old), whatever the switch's directory
  // holds.
  auto config_file = path::join(opam_root, "config", style);
  if (!VELQ_TRY(platform::files::is_regular(config_file))) return false;
  const auto root_config = VELQ_TRY(platform::files::read(config_file));
  if (!opam_field_holds(root_config, "installed-switches", "playground")) return false;
  // The switch sees the distribution's packages only while its repository
  // selection holds the distribution's repository; a switch without a
  // selection of its own has the root's.
  auto switch_config = path::join(opam_switch, "switch-config", style);
  if (!VELQ_TRY(platform::files::is_regular(switch_config))) return false;
  const auto switch_config_text = VELQ_TRY(platform::files::read(switch_config));
  auto selection = opam_field_strings(switch_config_text, "repositories");
  // Only an absent field falls back to the root. A selection that is there but empty stays empty
  // and fails the next check.
  if (!selection) selection = opam_field_strings(root_config, "repositories");
  const std::string repository = "ombrix-" + std::string(velq_version);
  if (!selection || std::find(selection->begin(), selection->end(), repository) == selection->end())
    return false;
  // opam rewrites the switch state in place too: one emptied or cut short
  // lacks the packages of the switch's invariant, or the pins, which the
  // switch script installs and sets again.
  const auto state =
      VELQ_TRY(platform::files::read(path::join(opam_switch, "switch-state", style)));
  const auto invariant = opam_formula_packages(switch_config_text, "invariant");
  const auto installed = opam_field_strings(state, "installed");
  const auto pinned = opam_field_strings(state, "pinned");
  // An empty invariant is refused here because all_of would be true for it without having checked
  // a package. An empty installed list may pass: no package is found in it, so the result below is
  // false.
  if (!invariant || invariant->empty() || !installed || !pinned || pinned->empty()) return false;
  return std::all_of(invariant->begin(), invariant->end(), [&](const std::string& name) {
    // The dot ends the package name: "ocaml" is satisfied by "ocaml.4.14.2" but not by
    // "ocaml-base-compiler.4.14.2".
    return std::any_of(installed->begin(), installed->end(),
                       [&](const std::string& package) { return package.starts_with(name + "."); });
  });
}

Result<int> create_opam_root(bool disable_sandboxing, bool reinit, std::string_view opam_root,
                             std::string_view ocaml_home, const SystemConfig& config,
                             PathStyle style) {
  return run_command(
      opam_root_command(config, opam_root, ocaml_home, disable_sandboxing, reinit, style),
      opam_root_script, style);
}

Result<int> turn_off_sandboxing(opam_context::Opam_context& context) {
  auto root = VELQ_TRY(context.get_opam_root());
  auto config_file = path::join(root, "config", context.velq().host().style);
  auto text = VELQ_TRY(platform::files::read(config_file));
  auto result = remove_sandbox_wrappers(text);
  // Written only if a block was removed, so a configuration without one keeps its file untouched.
  if (result.removed > 0) VELQ_CHECK(platform::files::write_atomic(config_file, result.text, 0644));
  // The hook can remain in lines that differ from the block, even when a block was removed. That
  // is a warning and not an error, and the 0 lets the set-up go on with a sandboxed root.
  if (result.text.find(sandbox_hook) != std::string::npos) {
    logs::warn(
        "Could not remove the sandbox wrappers from {}: its sandbox hook lines are not in the "
        "form opam writes. The \"opam root\" package cache is still configured for sandboxing.",
        config_file);
    return 0;
  }
  logs::info("Removed sandbox wrappers from {}", config_file);
  return 0;
}

Result<int> create_playground_switch(const SystemConfig& config, std::string_view ocaml_home,
                                     std::string_view opam_root, PathStyle style) {
  return run_command(playground_command(config, ocaml_home, opam_root, style), playground_script,
                     style);
}

// The order of the stages is fixed by what they hand on: the OCaml home goes to the root and
// switch scripts, and the switch is made inside the root. A nonzero code ends the run at once,
// since the next stage would build on something unfinished.
Result<int> init_nativecode_system_helper(const Init_options& options, Lazy_system_cfg& system_cfg,
                                          opam_context::Opam_context& context) {
  auto& velq = context.velq();
  const auto style = velq.host().style;

  // The host is asked first, so the recorded Visual Studio directory is not looked up where none
  // is needed.
  if (locates_visual_studio(velq.host()) && !VELQ_TRY(is_valid_cached_vsstudio(velq))) {
    logs::warn(
        "Detected that a Visual Studio compatible with VelQ has not been located. Locating it "
        "now. ETA: 1 minute.");
    auto config = VELQ_TRY(system_cfg.get());
    int code = VELQ_TRY(create_cached_vsstudio(config, style));
    if (code != 0) return code;
  }

  std::string ocaml_home;
  auto install = VELQ_TRY(opam_context::locate_ocaml_install(velq));
  // ocamlopt is looked for beside the ocamlc that was found, which is not
  // always <OCaml home>/bin (an installation home ending in "usr").
  if (install && platform::find_executable_in_dir(install->bin_dir, "ocamlopt")) {
    ocaml_home = install->home;
  } else {
    // Also reached when ocamlc was found without ocamlopt beside it: an installation that makes
    // only bytecode does not count.
    auto outcome = VELQ_TRY(
        create_nativecode_compiler(system_cfg, options.enable_imprecise_c99_float_ops, velq));
    if (auto* code = std::get_if<int>(&outcome)) return *code;
    ocaml_home = std::get<std::string>(outcome);
  }

  auto opam_root = VELQ_TRY(context.get_opam_root());
  const auto facts = VELQ_TRY(read_opam_root_facts(context));
  const auto status = classify_opam_root(facts);
  // A ready root needs nothing, and neither does a sandboxed one unless sandboxing is to be
  // disabled.
  if (status == opamroot_status::Not_present || status == opamroot_status::Missing_repository ||
      (status == opamroot_status::Sandboxed && options.disable_sandboxing)) {
    // A root whose configuration is there, but not one opam can read.
    const bool damaged = status == opamroot_status::Not_present && facts.config_exists;
    // The VelQ repository is listed only if its own files were found, so with Missing_repository
    // it can only be the central repository whose files are gone.
    const bool central_missing =
        status == opamroot_status::Missing_repository && facts.repository_listed;
    std::string_view sentence =
        damaged ? "Detected that the \"opam root\" package cache has a configuration that opam "
                  "cannot read."
        : status == opamroot_status::Not_present
            ? "Detected that the \"opam root\" package cache is not present."
        : central_missing
            ? "Detected that the \"opam root\" package cache is missing the files of the central "
              "opam repository."
        : status == opamroot_status::Missing_repository
            ? "Detected that the \"opam root\" package cache is missing the VelQ repository."
            : "Detected that the \"opam root\" package cache is configured for sandboxing.";
    std::string_view action =
        status == opamroot_status::Sandboxed ? "Disabling sandboxing" : "Creating it";
    VELQ_CHECK(verify_git(sentence, "\"opam root\" package cache"));
    logs::warn("{} {} now. ETA: 10 minutes.", sentence, action);
    auto config = VELQ_TRY(system_cfg.get());
    // Moved aside only after git was found and the configuration of the scripts was made, so a
    // failure in either leaves the root as it was.
    if (damaged) {
      const auto kept = VELQ_TRY(set_aside_unreadable_config(opam_root, style));
      logs::warn("The configuration that opam cannot read is kept as {}.", kept);
    }
    int code = 0;
    // Sandboxing is turned off by editing the configuration in place, without running a script;
    // the other states run the root script, which gets the choice about sandboxing as an option.
    if (status == opamroot_status::Sandboxed)
      code = VELQ_TRY(turn_off_sandboxing(context));
    else
      code = VELQ_TRY(create_opam_root(options.disable_sandboxing, false, opam_root, ocaml_home,
                                       config, style));
    if (code != 0) return code;
  }

  auto version = VELQ_TRY(velq.get_velqversion_or_default());
  // Checked after the root stage, because the answer also depends on the root's configuration,
  // which that stage may have made or changed.
  if (!VELQ_TRY(is_playground_present(opam_root, version, style))) {
    logs::warn(
        "Detected the global [playground] switch is not present. Creating it now. ETA: 5 "
        "minutes.");
    auto config = VELQ_TRY(system_cfg.get());
    int code = VELQ_TRY(create_playground_switch(config, ocaml_home, opam_root, style));
    if (code != 0) return code;
  }
  return 0;
}

Result<int> init_nativecode_system(const Init_options& options, const Temp_dir_fn& f_temp_dir,
                                   const System_cfg_fn& f_system_cfg,
                                   opam_context::Opam_context& context) {
  // One object for all the stages, so that they share one work directory and one configuration.
  // With delete_temp_dir unset the directory is not handed to an owner and outlives the run.
  Lazy_system_cfg system_cfg(f_system_cfg, f_temp_dir, options.delete_temp_dir);
  return init_nativecode_system_helper(options, system_cfg, context);
}

}  // namespace init_system
