/*
 * Works out the opam root and switch prefix from environment variables. The functions that take a
 * host look them up afresh, while Opam_context wraps them in lazy values so that the first answer,
 * error included, sticks. The switch prefix builds on the root, and the process-wide functions all
 * go through one shared Opam_context.
 */
#include "runtime/lib/opam_context.hpp"

namespace opam_context {

using base::Result;

std::optional<std::string> fpath_opt_parser(std::string_view value, base::PathStyle style) {
  auto path = base::path::of_string(value, style);
  if (!path) return std::nullopt;
  return *path;
}

namespace {
std::optional<std::string> path_var(const velq_context::Host& host, std::string_view name) {
  auto value = host.getenv(name);
  // Unset and set-but-not-a-path end the same way, so an empty OPAMROOT lets the lookup move on to
  // the next variable.
  if (!value) return std::nullopt;
  return fpath_opt_parser(*value, host.style);
}
}  // namespace

Result<std::string> opam_root_of(const velq_context::Host& host) {
  if (auto root = path_var(host, "OPAMROOT")) return *root;
  if (auto local = path_var(host, "LOCALAPPDATA"))
    return base::path::join(*local, "opam", host.style);
  if (auto home = path_var(host, "HOME")) return base::path::join(*home, ".opam", host.style);
  return base::fail(
      "Unable to locate Opam root because none of LOCALAPPDATA, XDG_CONFIG_HOME, HOME or "
      "OPAMROOT was set");
}

Result<std::string> opam_switch_prefix_of(const velq_context::Host& host,
                                          const Result<std::string>& opam_root) {
  if (!opam_root) return std::unexpected(opam_root.error());
  if (auto prefix = path_var(host, "OPAM_SWITCH_PREFIX")) return *prefix;
  return base::path::join(*opam_root, "playground", host.style);
}

Result<std::string> Opam_context::get_opam_root() {
  return opam_root_.get([&] { return opam_root_of(context_.host()); });
}

Result<std::string> Opam_context::get_opam_switch_prefix() {
  // Asking get_opam_root() rather than opam_root_of() uses and fills the remembered root, so the
  // prefix is built on the same root that callers see even if the environment changes in between.
  return switch_prefix_.get(
      [&] { return opam_switch_prefix_of(context_.host(), get_opam_root()); });
}

Opam_context& process_opam_context() {
  // Built on the first call and kept until the process ends, which is what makes the remembered
  // values process-wide.
  static Opam_context context(velq_context::process_context());
  return context;
}

Result<std::string> get_opam_root() { return process_opam_context().get_opam_root(); }
Result<std::string> get_opam_switch_prefix() {
  return process_opam_context().get_opam_switch_prefix();
}

std::vector<std::string> get_msys2_create_opam_switch_options(
    const std::optional<std::string>& msys2_dir, base::PathStyle style) {
  if (!msys2_dir) return {};
  namespace path = base::path;
  // With C:\msys64 in Windows style this gives C:\msys64\clang64\lib\pkgconfig.
  auto pkgconfig = path::join(path::join(path::join(*msys2_dir, "clang64", style), "lib", style),
                              "pkgconfig", style);
  return {"-e", "PKG_CONFIG_PATH=" + pkgconfig,   "-e", "PKG_CONFIG_SYSTEM_INCLUDE_PATH=",
          "-e", "PKG_CONFIG_SYSTEM_LIBRARY_PATH="};
}

}  // namespace opam_context
