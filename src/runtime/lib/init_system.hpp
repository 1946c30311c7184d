// Brings the user's machine into the state the toolchain needs: a recorded
// Visual Studio installation, a system native-code OCaml compiler, an opam
// root with the distribution's repository (unsandboxed on request) and the
// global "playground" switch. Each piece is tested and, where missing,
// created by one of the extracted embedded scripts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/base/result.hpp"
#include "runtime/lib/opam_context.hpp"
#include "runtime/lib/owned_dir.hpp"
#include "runtime/lib/system_config.hpp"

namespace init_system {

using opam_context::SystemConfig;

enum class opamroot_status { Not_present, Missing_repository, Sandboxed, Ready };

// What the classification of an opam root reads from it.
struct Opam_root_facts {
  bool config_exists = false;
  // The distribution's repository: its directory or archive under repo/,
  // and whether the repositories' configuration lists it.
  bool repository_dir_exists = false;
  bool repository_archive_exists = false;
  bool repository_listed = false;
  // The central repository's directory or archive under repo/.
  bool central_files_exist = false;
  std::string config_text;
};

// Relative to a Visual Studio installation; all must exist for it to count.
inline constexpr std::string_view critical_vsstudio_files[] = {"Common7/Tools/VsDevCmd.bat"};

// The scripts, relative to the extracted scripts directory.
inline constexpr std::string_view vsstudio_script = "cache-vsstudio.bat";
inline constexpr std::string_view compiler_script = "install-ocaml-compiler.sh";
inline constexpr std::string_view opam_root_script =
    "vendor/pkgrt/src/unix/private/init-opam-root.sh";
inline constexpr std::string_view playground_script = "vendor/pkgrt/src/unix/create-opam-switch.sh";
// The mark that the switch script leaves, followed by the root version, in
// a switch's <switch>/.velq/opam-cache when it did every step.
inline constexpr std::string_view switch_complete_marker = "switch-complete.";

struct Init_options {
  bool enable_imprecise_c99_float_ops = false;
  bool disable_sandboxing = false;
  // Delete the working directory when the run ends, whatever its outcome.
  bool delete_temp_dir = false;
};

using Temp_dir_fn = std::function<base::Result<std::string>()>;
// Builds the system configuration for a working directory; called at most
// once per run, and only when a script must run or the opam root be rewritten.
using System_cfg_fn = std::function<base::Result<SystemConfig>(const std::string& work_dir)>;

// The system configuration of one run, computed on first use in the run's
// working directory, which is also made then: a system that needs nothing
// makes no directory. The directory is deleted with this object when asked.
class Lazy_system_cfg {
 public:
  Lazy_system_cfg(System_cfg_fn make, Temp_dir_fn f_temp_dir, bool delete_work_dir)
      : make_(std::move(make)),
        f_temp_dir_(std::move(f_temp_dir)),
        delete_work_dir_(delete_work_dir) {}
  base::Result<SystemConfig> get();

 private:
  base::Result<std::string> work_dir();

  System_cfg_fn make_;
  Temp_dir_fn f_temp_dir_;
  bool delete_work_dir_;
  std::optional<base::Result<std::string>> work_dir_;
  velq_runtimelib::Owned_dir owner_;
  velq_context::Lazy_value<SystemConfig> value_;
};

// The whole run: the four steps, with the working directory made when a step
// first needs the system configuration. 0 when the system is ready, 128 + n
// when a script died from signal n, or an error.
base::Result<int> init_nativecode_system(
    const Init_options& options, const Temp_dir_fn& f_temp_dir, const System_cfg_fn& f_system_cfg,
    opam_context::Opam_context& context = opam_context::process_opam_context());

// The four steps in an existing working directory.
base::Result<int> init_nativecode_system_helper(const Init_options& options,
                                                Lazy_system_cfg& system_cfg,
                                                opam_context::Opam_context& context);

// Runs a script's command line with the inherited environment and streams:
// 0, 128 + n for signal n, or "<builtin>/<script> exited with error code N".
base::Result<int> run_command(const std::vector<std::string>& command,
                              std::string_view script_relpath,
                              base::PathStyle style = base::host_style);

// Fails, with instructions, when no git is on PATH.
base::Result<void> verify_git(std::string_view detected_sentence, std::string_view what);

// Only a Windows host has a Visual Studio to locate; elsewhere the first
// step of the initialisation has nothing to do (and the locator, a batch
// file, could not run).
bool locates_visual_studio(const velq_context::Host& host);
base::Result<bool> is_valid_cached_vsstudio(velq_context::Context& context);
base::Result<int> create_cached_vsstudio(const SystemConfig& config,
                                         base::PathStyle style = base::host_style);

// The OCaml home on success, else the exit code of a script ended by a signal.
using Compiler_outcome = std::variant<std::string, int>;
base::Result<Compiler_outcome> create_nativecode_compiler(Lazy_system_cfg& system_cfg,
                                                          bool enable_imprecise_c99_float_ops,
                                                          velq_context::Context& context);
base::Result<Compiler_outcome> create_ocaml_home_with_compiler(const SystemConfig& config,
                                                               bool enable_imprecise_c99_float_ops,
                                                               velq_context::Context& context);

base::Result<opamroot_status> get_opamroot_status(opam_context::Opam_context& context);
// What get_opamroot_status classifies.
base::Result<Opam_root_facts> read_opam_root_facts(opam_context::Opam_context& context);
// Moves the root's configuration, which opam cannot read, aside to
// "config.damaged" (or "config.damaged.N" when that is taken): the root
// script then sets the root up as one that lost its configuration, and
// nothing of the file is lost. The name it was given.
base::Result<std::string> set_aside_unreadable_config(std::string_view opam_root,
                                                      base::PathStyle style = base::host_style);
// The playground switch has its state, the switch script completed it for
// this version, the root's configuration lists it, its repository
// selection holds the distribution's repository of this version, and its
// state holds pins and, installed, every package its invariant names.
base::Result<bool> is_playground_present(std::string_view opam_root, std::string_view velq_version,
                                         base::PathStyle style = base::host_style);
base::Result<int> create_opam_root(bool disable_sandboxing, bool reinit, std::string_view opam_root,
                                   std::string_view ocaml_home, const SystemConfig& config,
                                   base::PathStyle style = base::host_style);
// Removes the sandbox wrapper blocks (LF or CR LF line ends) from the opam
// root's config, which is rewritten only when a block was removed; warns
// instead of claiming success when the hook remains.
base::Result<int> turn_off_sandboxing(opam_context::Opam_context& context);
base::Result<int> create_playground_switch(const SystemConfig& config, std::string_view ocaml_home,
                                           std::string_view opam_root,
                                           base::PathStyle style = base::host_style);

// The pieces below are pure and exposed for their tests.

// The git commit of the OCaml sources for a compiler version, or the
// "Only 4.12.1, 4.14.0 and 4.14.2 are supported" error.
base::Result<std::string> compiler_commit_of(std::string_view ocaml_compiler_version);
// "git+https://<host>/ocaml/opam-repository.git#<gitref>". Defined alone in
// opam_repository_url.cpp, so that a test build of a program can link its own
// definition naming a local repository.
std::string opam_repository_url();
// The text with every sandbox wrapper block removed, and how many were. A
// block is the six wrapper lines, each with its line end, starting a line;
// they go with an empty line right before them, and the lines around stay
// whole.
struct Unsandboxed {
  std::string text;
  int removed = 0;
};
Unsandboxed remove_sandbox_wrappers(std::string_view config_text);
// An opam root's classification. A configuration that opam cannot read
// (opam rewrites it in place: an interrupt can leave it empty or cut short)
// counts as none; a root without the files of the distribution's or the
// central repository as one missing its repository.
opamroot_status classify_opam_root(const Opam_root_facts& facts);
// Whether the top-level field of an opam file's text holds the string among
// its value's strings (compared with their escapes undone). A field runs
// from its name and ":" at the start of a line up to the next line that
// begins with a letter.
bool opam_field_holds(std::string_view text, std::string_view field, std::string_view value);
// The strings of a top-level field's value, read as opam_field_holds reads
// them, or none when the text has no such field.
std::optional<std::vector<std::string>> opam_field_strings(std::string_view text,
                                                           std::string_view field);

// The command lines: the configuration's env.exe prefix, then the words.
std::vector<std::string> vsstudio_command(const SystemConfig& config,
                                          base::PathStyle style = base::host_style);
std::vector<std::string> compiler_command(const SystemConfig& config, std::string_view commit,
                                          std::string_view velqhome_dir,
                                          bool enable_imprecise_c99_float_ops,
                                          base::PathStyle style = base::host_style);
std::vector<std::string> opam_root_command(const SystemConfig& config, std::string_view opam_root,
                                           std::string_view ocaml_home, bool disable_sandboxing,
                                           bool reinit, base::PathStyle style = base::host_style);
std::vector<std::string> playground_command(const SystemConfig& config, std::string_view ocaml_home,
                                            std::string_view opam_root,
                                            base::PathStyle style = base::host_style);

// Fails when a word handed to the Windows command processor holds a
// character it would expand or treat as syntax. Operators (& | < > ^) are
// safe inside the quotes that the platform layer puts around each word, so
// they are refused only when the batch file is started through a wrapper.
base::Result<void> check_command_processor_words(const std::vector<std::string>& words,
                                                 bool through_wrapper);

}  // namespace init_system
