// The twelve components in the registry: their dependencies validate, the
// orders the runners list them in, a selection, and a second registration.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "installer/components/distribution_components.hpp"
#include "installer/components/file_carrying_components.hpp"
#include "installer/register/registry.hpp"

namespace {

namespace registry = velq_install_register::registry;
namespace register_types = velq_install_register::register_types;
namespace fp = velq_install_api::forward_progress;
using Names = std::vector<std::string>;

// The process-wide registry with the twelve components; registered once
// (the Windows build runs every test in one process).
const registry::t& distribution() {
  // The initializer of a function-local static runs on the first call only, so the tests can call
  // this in any order without a second registration, which would end the process.
  static const bool registered = [] {
    velq_components::register_distribution_components();
    return true;
  }();
  (void)registered;
  return registry::get();
}

// Gives the component names in the registry's order for the selection and phase. When the registry
// reports anything but Proceed, std::get throws and the calling test fails.
Names names(const registry::t& reg, const register_types::component_selector& selector,
            register_types::phase phase) {
  const auto ordered = registry::ordered_components(reg, selector, phase, fp::stderr_fatallog);
  Names out;
  for (const auto* c :
       std::get<fp::Proceed<std::vector<const velq_install_api::Component*>>>(ordered).value)
    out.push_back(c->component_name);
  return out;
}

// Index of the name in the list. A missing name gives the list's size, which compares as later
// than each entry present.
std::ptrdiff_t at(const Names& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) - list.begin();
}

TEST(DistributionComponents, EveryDependencyIsRegisteredInBothPhases) {
  const auto& reg = distribution();
  // Install and uninstall dependencies are separate lists, so each phase is validated by itself.
  registry::validate(reg, register_types::phase::Install_phase, true);
  registry::validate(reg, register_types::phase::Uninstall_phase, true);
  EXPECT_EQ(reg.components().size(), 12u);
}

TEST(DistributionComponents, DependenciesComeFirstWhenInstallingAndLastWhenUninstalling) {
  const auto& reg = distribution();
  const Names install =
      names(reg, register_types::Every_component{}, register_types::phase::Install_phase);
  const Names uninstall =
      names(reg, register_types::Every_component{}, register_types::phase::Uninstall_phase);
  // ASSERT stops the test on a short list. Otherwise at() would put a missing name past the end,
  // and a comparison below could pass by accident.
  ASSERT_EQ(install.size(), 12u);
  ASSERT_EQ(uninstall.size(), 12u);
  for (const auto& component : reg.components()) {
    for (const auto& dependency : component.install_depends_on)
      EXPECT_LT(at(install, dependency), at(install, component.component_name))
          << component.component_name << " installs after " << dependency;
    for (const auto& dependency : component.uninstall_depends_on)
      EXPECT_GT(at(uninstall, dependency), at(uninstall, component.component_name))
          << component.component_name << " is uninstalled before " << dependency;
  }
  // The loop above would also pass if no component declared a dependency, so one known pair is
  // pinned in both phases.
  EXPECT_GT(at(install, "ocamlcompiler-common"), at(install, "staging-ocamlrun"));
  EXPECT_LT(at(uninstall, "ocamlcompiler-common"), at(uninstall, "staging-ocamlrun"));
}

TEST(DistributionComponents, TheCompilerSelectsAllButTheDesktopFlavor) {
  // One name is asked for and ten come back: the registry adds what it depends on, directly or
  // through others, and leaves out the two desktop-full components.
  const Names selected =
      names(distribution(), register_types::Named_components{{"ocamlcompiler-network"}},
            register_types::phase::Install_phase);
  // Only membership matters here, so a copy is sorted and the original keeps the install order for
  // the last check.
  Names sorted = selected;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted,
            (Names{"ocamlcompiler-common", "ocamlcompiler-network", "offline-opamshim",
                   "offline-unixutils", "staging-ocamlrun", "staging-opam32", "staging-opam64",
                   "staging-unixutils", "staging-velqconfdir", "staging-withvelq"}));
  EXPECT_EQ(selected.back(), "ocamlcompiler-network");
}

// The statement runs in a child process, so this registry gains nothing from it. If that child
// starts with the component already registered, its first call ends it with the same line, and the
// test still passes.
TEST(DistributionComponentsDeathTest, RegisteringTwiceEndsTheProcess) {
  EXPECT_EXIT(
      {
        velq_component_staging_ocamlrun::register_();
        velq_component_staging_ocamlrun::register_();
      },
      ::testing::ExitedWithCode(21),
      "FATAL \\[debe504f\\]. The component named 'staging-ocamlrun' has already been added to the "
      "registry");
}

}  // namespace
