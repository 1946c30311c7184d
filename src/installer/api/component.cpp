/*
 * Supplies the default subcommands of a component. The four public functions differ only in the
 * description they hand to placeholder, which returns a builder; calling that builder makes the
 * command, and running the command evaluates the context term and discards its value.
 */
#include "installer/api/component.hpp"

#include <fmt/format.h>

namespace velq_install_api {

namespace {

Subcommand_builder placeholder(std::string_view doc_template) {
  // The lambda keeps only a view of the template, so the text must outlive the builder; the string
  // literals passed below do.
  return [doc_template](const std::string& component_name, const std::string& subcommand_name,
                        const forward_progress::fatallog& log,
                        const cli::Term<context::t>& ctx_t) -> forward_progress::t<Command> {
    cli::Cmd_info info;
    info.name = subcommand_name;
    // The first {} takes the component name and the second the administrator text. fmt::runtime is
    // needed because the template is not a compile-time constant here.
    info.doc = fmt::format(fmt::runtime(doc_template), component_name, administrator_text);
    info.sdocs = std::string(common_options_section);
    return forward_progress::Proceed<Command>{
        Command(std::move(info), cli::app(do_nothing_with_ctx_t, ctx_t)), log};
  };
}

}  // namespace

void do_nothing_with_ctx_t(const context::t&) {}

Subcommand_builder placeholder_install_user_subcommand() {
  return placeholder(
      "Currently does nothing. Would install the component '{}' except the parts, if any, that "
      "need {}");
}
Subcommand_builder placeholder_uninstall_user_subcommand() {
  return placeholder(
      "Currently does nothing. Would uninstall the component '{}' except the parts, if any, "
      "that need {}");
}
Subcommand_builder placeholder_install_admin_subcommand() {
  return placeholder(
      "Currently does nothing. Would install the parts of the component '{}' that need {}");
}
Subcommand_builder placeholder_uninstall_admin_subcommand() {
  return placeholder(
      "Currently does nothing. Would uninstall the parts of the component '{}' that need {}");
}

}  // namespace velq_install_api
