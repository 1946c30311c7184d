// The user's installation as the runtime side sees it: the installation
// variables (environment form or velqvars-v2.sexp), the per-user directories
// derived from them, and the install mode. Each value is computed once per
// context on first use and remembered, error included.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/base/path.hpp"
#include "common/base/result.hpp"
#include "common/base/sexp.hpp"
#include "common/platform/env.hpp"
#include "runtime/lib/lazy_value.hpp"

namespace velq_context {

// The installation variables: (key, values) entries in the order read.
using Velqvars = std::vector<std::pair<std::string, std::vector<std::string>>>;

enum class Velqmode { Nativecode, Bytecode };

// What a context reads from its surroundings: the environment (which the
// MSYS2 set-up also changes), the path style of its paths, and OCaml's
// system name.
struct Host {
  std::shared_ptr<platform::env::Env> env;
  base::PathStyle style = base::host_style;
  std::string ocaml_system;
  // A variable's value; nullopt when unset.
  std::optional<std::string> getenv(std::string_view name) const { return env->get(name); }
};
// The process environment, the host style and the build's system name.
Host process_host();

// Converts ((KEY (VALUE ...)) ...); any other shape is an error.
base::Result<Velqvars> association_list_of_sexp_lists(const base::Sexp& sexp);
// Converts ((NAME VALUE) ...) into pairs in order; any other shape is an error.
base::Result<std::vector<std::pair<std::string, std::string>>> association_list_of_sexp(
    const base::Sexp& sexp);

// The per-user directory for a program: LOCALAPPDATA\Programs\<windows leaf>,
// else XDG_DATA_HOME/<xdg leaf>, else HOME/.local/share/<xdg leaf> (on macOS
// HOME/Applications/<windows leaf>).
base::Result<std::string> program_path(const Host& host, std::string_view windows_leaf,
                                       std::string_view xdg_leaf);
base::Result<std::string> program_path(std::string_view windows_leaf, std::string_view xdg_leaf);

// Writes "Nativecode" or "Bytecode".
std::string pp_velqmode(Velqmode mode);

// The installation variables file's name in the per-user parent home.
inline constexpr std::string_view velqvars_file_name = "velqvars-v2.sexp";

// One set of lazily computed context values over a host. The process uses one
// (process_context()); tests make their own over a fixture environment.
class Context {
 public:
  explicit Context(Host host);

  const Host& host() const { return host_; }

  base::Result<std::string> get_velqparenthomedir();
  base::Result<std::optional<std::string>> get_vsstudio_dir_opt();
  base::Result<std::optional<base::Sexp>> get_velqenv_opt();
  base::Result<std::optional<Velqvars>> get_velqvars_opt();
  base::Result<Velqvars> get_velqvars();
  base::Result<std::string> get_velqversion_or_default();
  base::Result<Velqmode> get_velqmode_or_default();
  base::Result<std::optional<std::string>> get_msys2_dir_opt();
  base::Result<std::string> get_msys2_dir();
  base::Result<std::optional<std::string>> get_velqhome_dir_opt();
  base::Result<std::string> get_velqhome_dir_or_default();

 private:
  base::Result<Velqvars> read_velqvars_file(const std::string& path);

  Host host_;
  Lazy_value<std::string> parenthomedir_;
  Lazy_value<std::optional<std::string>> vsstudio_dir_opt_;
  Lazy_value<std::optional<base::Sexp>> velqenv_opt_;
  Lazy_value<std::optional<Velqvars>> velqvars_opt_;
  Lazy_value<Velqvars> velqvars_;
  Lazy_value<std::string> velqversion_;
  Lazy_value<Velqmode> velqmode_;
  Lazy_value<std::optional<std::string>> msys2_dir_opt_;
  Lazy_value<std::string> msys2_dir_;
  Lazy_value<std::optional<std::string>> velqhome_dir_opt_;
  Lazy_value<std::string> velqhome_dir_;
};

// The process-wide context over the process environment.
Context& process_context();

// The process-wide values, for callers that need nothing else.
base::Result<std::string> get_velqparenthomedir();
base::Result<std::optional<std::string>> get_vsstudio_dir_opt();
base::Result<std::optional<base::Sexp>> get_velqenv_opt();
base::Result<std::optional<Velqvars>> get_velqvars_opt();
base::Result<Velqvars> get_velqvars();
base::Result<std::string> get_velqversion_or_default();
base::Result<Velqmode> get_velqmode_or_default();
base::Result<std::optional<std::string>> get_msys2_dir_opt();
base::Result<std::string> get_msys2_dir();
base::Result<std::optional<std::string>> get_velqhome_dir_opt();
base::Result<std::string> get_velqhome_dir_or_default();

}  // namespace velq_context
