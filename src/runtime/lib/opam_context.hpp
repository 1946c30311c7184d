// The user's opam root and current opam switch, and the MSYS2-specific
// options of a new opam switch. The root and the switch prefix are computed
// once per context and remembered, error included.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/path.hpp"
#include "common/base/result.hpp"
#include "runtime/lib/lazy_value.hpp"
#include "runtime/lib/velq_context.hpp"

namespace opam_context {

// A value the path library accepts gives a path; anything else (the empty
// string among them) gives none. Never fails.
std::optional<std::string> fpath_opt_parser(std::string_view value,
                                            base::PathStyle style = base::host_style);

// OPAMROOT, else LOCALAPPDATA/opam, else HOME/.opam (each only when it is a
// path); computed afresh on every call.
base::Result<std::string> opam_root_of(const velq_context::Host& host);
// OPAM_SWITCH_PREFIX when it is a path, else <root>/playground; the root's
// error comes first.
base::Result<std::string> opam_switch_prefix_of(const velq_context::Host& host,
                                                const base::Result<std::string>& opam_root);

// The lazily computed opam values over a context's host.
class Opam_context {
 public:
  explicit Opam_context(velq_context::Context& context) : context_(context) {}
  velq_context::Context& velq() { return context_; }
  base::Result<std::string> get_opam_root();
  base::Result<std::string> get_opam_switch_prefix();

 private:
  velq_context::Context& context_;
  velq_context::Lazy_value<std::string> opam_root_;
  velq_context::Lazy_value<std::string> switch_prefix_;
};

// The process-wide opam values over the process context.
Opam_context& process_opam_context();
base::Result<std::string> get_opam_root();
base::Result<std::string> get_opam_switch_prefix();

// "-e" NAME=VALUE options for the switch script: PKG_CONFIG_PATH into MSYS2's
// clang64 pkgconfig directory and empty system search paths; none without
// an MSYS2 directory.
std::vector<std::string> get_msys2_create_opam_switch_options(
    const std::optional<std::string>& msys2_dir, base::PathStyle style = base::host_style);

}  // namespace opam_context
