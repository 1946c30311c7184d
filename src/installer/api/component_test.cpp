/*
 * Builds and runs the four placeholder commands taken from the default component configuration. A
 * counting context term shows when the context is built, and a counting logger shows whether a
 * fatal error was reported. After the loop, the remaining defaults are checked: empty dependency
 * lists and no need for administrator rights on one Windows ABI.
 */
#include "installer/api/component.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace api = velq_install_api;
namespace fp = api::forward_progress;

namespace {

TEST(DefaultComponentConfig, EachPlaceholderCommandOnlyBuildsTheContext) {
  struct Row {
    const char* which;
    // A pointer to member lets one loop reach the four builder fields of the same defaults object.
    api::Subcommand_builder api::Component_defaults::*builder;
    std::string doc;
  };
  const Row rows[] = {
      {"install user", &api::Component_defaults::install_user_subcommand,
       "Currently does nothing. Would install the component 'demo-c' except the parts, if any, "
       "that need Administrator privileges"},
      {"uninstall user", &api::Component_defaults::uninstall_user_subcommand,
       "Currently does nothing. Would uninstall the component 'demo-c' except the parts, if "
       "any, that need Administrator privileges"},
      {"install admin", &api::Component_defaults::install_admin_subcommand,
       "Currently does nothing. Would install the parts of the component 'demo-c' that need "
       "Administrator privileges"},
      {"uninstall admin", &api::Component_defaults::uninstall_admin_subcommand,
       "Currently does nothing. Would uninstall the parts of the component 'demo-c' that need "
       "Administrator privileges"},
  };
  const api::Component_defaults defaults = api::Default_component_config();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.which);
    int contexts_built = 0;
    // The counter rises when the term is evaluated, not when it is composed, which is what
    // separates building a command from running it.
    const cli::Term<api::context::t> ctx_t = cli::app(
        [&](cli::Unit) {
          ++contexts_built;
          return api::context::t{};
        },
        cli::const_(cli::Unit{}));
    int reports = 0;
    const fp::fatallog log = [&](std::string_view, std::string_view) { ++reports; };
    const auto built = (defaults.*row.builder)("demo-c", "the-command", log, ctx_t);
    // std::get below would throw if the builder had returned Completed or Stop.
    ASSERT_TRUE(fp::is_proceed(built));
    const api::Command& command = std::get<fp::Proceed<api::Command>>(built).value;
    EXPECT_EQ(command.name(), "the-command");
    EXPECT_EQ(command.node()->info.doc, row.doc);
    EXPECT_EQ(command.node()->info.sdocs, "COMMON OPTIONS");
    // A builder that evaluated the term early would already have raised the count here.
    EXPECT_EQ(contexts_built, 0) << "the context is built when the command runs";

    std::ostringstream out, err;
    // Output goes to string streams, so the test can show that the command prints nothing on its
    // standard output.
    const int code = cli::eval(command, {"the-command"}, {true, &out, &err});
    EXPECT_EQ(code, 0) << err.str();
    // Exactly one evaluation: the action does obtain the context, even though it then ignores it.
    EXPECT_EQ(contexts_built, 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(reports, 0);
  }
  EXPECT_TRUE(defaults.install_depends_on.empty());
  EXPECT_TRUE(defaults.uninstall_depends_on.empty());
  EXPECT_FALSE(defaults.needs_install_admin(api::Abi_v2::Windows_x86_64));
  EXPECT_FALSE(defaults.needs_uninstall_admin(api::Abi_v2::Windows_x86_64));
}

}  // namespace
