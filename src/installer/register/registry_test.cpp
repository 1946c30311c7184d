/*
 * Checks dependency ordering, selection, cycle reports, early completion and refused registrations
 * of the component registry. The evaluation tests fill a local registry with components from a
 * small builder and evaluate a step on it, recording which names the step saw. Fatal reports go to
 * a recorder where a test has to inspect them. Refusals that end the process run as death tests,
 * so the test program itself survives. The last test alone touches the process-wide registry and
 * resets it before and after.
 */
#include "installer/register/registry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/base/strings.hpp"

namespace api = velq_install_api;
namespace fp = api::forward_progress;
namespace registry = velq_install_register::registry;
namespace types = velq_install_register::register_types;
using types::phase;

namespace {

// Dependencies are plain names and need not be registered, so tests can build missing dependencies
// and cycles.
api::Component component(std::string name, std::vector<std::string> install = {},
                         std::vector<std::string> uninstall = {}) {
  api::Component c;
  // Assigns only the Component_defaults part of c. The name and dependencies are set afterwards,
  // so they win over any default.
  static_cast<api::Component_defaults&>(c) = api::Default_component_config();
  c.component_name = std::move(name);
  c.install_depends_on = std::move(install);
  c.uninstall_depends_on = std::move(uninstall);
  return c;
}

struct Reports {
  std::vector<std::pair<std::string, std::string>> seen;
  // The returned logger holds a pointer to this object, so the Reports must outlive it and stay in
  // place. The views are copied into strings, since they need not outlast the call.
  fp::fatallog log() {
    return [this](std::string_view id, std::string_view m) { seen.emplace_back(id, m); };
  }
};

// The names the step ran on, in order, when the evaluation proceeds.
struct Eval_run {
  std::vector<std::string> stepped;
  fp::t<std::vector<std::string>> result;
};

// The step returns the name with "!" added, so the collected values cannot be mistaken for the
// recorded names. It hands the given log on, which lets a test follow the logger into the final
// result.
Eval_run run(const registry::t& reg, phase p, const types::component_selector& selector,
             const fp::fatallog& log) {
  Eval_run r;
  const auto step = [&](const api::Component& c) -> fp::t<std::string> {
    r.stepped.push_back(c.component_name);
    return fp::Proceed<std::string>{c.component_name + "!", log};
  };
  r.result = p == phase::Install_phase ? registry::install_eval(reg, selector, step, log)
                                       : registry::uninstall_eval(reg, selector, step, log);
  return r;
}

// Requires a result that is Proceed; std::get throws on Stop or Completed.
std::vector<std::string> values(const Eval_run& r) {
  return std::get<fp::Proceed<std::vector<std::string>>>(r.result).value;
}

TEST(ComponentRegistry, OrderAndSelectionTable) {
  // b installs after a, c after b; uninstallation: c before b before a.
  registry::t chain;
  // "c" is registered before what it depends on, so registration order alone cannot give the
  // expected result.
  registry::add_component(chain, component("c", {"b"}, {"b"}));
  registry::add_component(chain, component("a"));
  registry::add_component(chain, component("b", {"a"}, {"a"}));
  registry::add_component(chain, component("lone", {"ghost"}));
  struct Row {
    const char* name;
    phase p;
    types::component_selector selector;
    std::vector<std::string> order;
  };
  using types::Every_component;
  using types::Named_components;
  // Selecting "b" brings in its dependency "a" but not its dependant "c". Names without a
  // registered component add nothing to the order, and a selection made only of them still
  // proceeds, with no values.
  const Row rows[] = {
      // "lone" waits for "ghost", which is met after "b" as a node.
      {"install everything", phase::Install_phase, Every_component{}, {"a", "b", "lone", "c"}},
      {"uninstall everything", phase::Uninstall_phase, Every_component{}, {"c", "b", "lone", "a"}},
      {"install b and what it needs", phase::Install_phase, Named_components{{"b"}}, {"a", "b"}},
      {"uninstall b and what it names",
       phase::Uninstall_phase,
       Named_components{{"b"}},
       {"b", "a"}},
      {"unknown names are ignored",
       phase::Install_phase,
       Named_components{{"zzz", "c", "ghost"}},
       {"a", "b", "c"}},
      {"only unknown names", phase::Install_phase, Named_components{{"zzz"}}, {}},
      {"an unregistered dependency is left out",
       phase::Install_phase,
       Named_components{{"lone"}},
       {"lone"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Reports reports;
    const Eval_run r = run(chain, row.p, row.selector, reports.log());
    // Must stop the test here on failure, because values() and the std::get below need a Proceed.
    ASSERT_TRUE(fp::is_proceed(r.result));
    EXPECT_EQ(r.stepped, row.order);
    std::vector<std::string> expected_values;
    for (const auto& n : row.order) expected_values.push_back(n + "!");
    EXPECT_EQ(values(r), expected_values);
    // Calls the logger found in the result. One entry in total shows both that it is the recorder
    // and that the evaluation itself reported nothing. With no steps run, it is the logger passed
    // in at the start.
    std::get<fp::Proceed<std::vector<std::string>>>(r.result).log("00000000", "");
    EXPECT_EQ(reports.seen.size(), 1u) << "the result carries the given fatal logger";
  }
}

TEST(ComponentRegistry, QueueOrderReleasesDependantsInNodeOrder) {
  registry::t reg;
  registry::add_component(reg, component("c", {"b"}));
  registry::add_component(reg, component("a"));
  registry::add_component(reg, component("b", {"a"}));
  registry::add_component(reg, component("d"));
  const auto [acyclic, names] = registry::topological_order(reg, phase::Install_phase);
  EXPECT_TRUE(acyclic);
  // "a" and "d" are free at the start and queue in registration order. Taking "a" releases "b"
  // behind the waiting "d", and "b" then releases "c", hence a, d, b, c.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "d", "b", "c"}));
}

TEST(ComponentRegistry, ACycleWithADependantStopsWith21AfterOneReport) {
  registry::t reg;
  registry::add_component(reg, component("free"));
  registry::add_component(reg, component("a", {"b"}));
  registry::add_component(reg, component("b", {"a"}));
  // "c" is not part of the cycle between "a" and "b" but can never be released, so the report
  // names it too. "free" is ordered normally and left out of the message.
  registry::add_component(reg, component("c", {"a"}));
  Reports reports;
  const Eval_run r = run(reg, phase::Install_phase, types::Every_component{}, reports.log());
  ASSERT_TRUE(std::holds_alternative<fp::Stop>(r.result));
  EXPECT_EQ(fp::exit_code::to_int_exitcode(std::get<fp::Stop>(r.result).code), 21);
  // Not even "free" was stepped, because the whole order is computed before the first step runs.
  EXPECT_TRUE(r.stepped.empty());
  ASSERT_EQ(reports.seen.size(), 1u);
  EXPECT_EQ(reports.seen[0].first, "2b217eea");
  EXPECT_EQ(reports.seen[0].second, "There is a circular dependency chain: a-> b-> c");
}

TEST(ComponentRegistry, ALongCycleBreaksAfterTheArrows) {
  registry::t reg;
  std::vector<std::string> names;
  for (int i = 0; i < 8; ++i) names.push_back("component-with-a-long-name-" + std::to_string(i));
  // Each component depends on the next and the last on the first, 7 on 0, which closes the ring.
  for (int i = 0; i < 8; ++i)
    registry::add_component(reg, component(names[i], {names[(i + 1) % 8]}));
  Reports reports;
  run(reg, phase::Install_phase, types::Every_component{}, reports.log());
  ASSERT_EQ(reports.seen.size(), 1u);
  // The unbroken message has 38 characters of introduction, eight names of 28 and seven arrows of
  // 3, 283 in all, so it cannot fit on one line of 78.
  const auto lines = base::split(reports.seen[0].second, "\n");
  EXPECT_GT(lines.size(), 1u);
  for (const auto& line : lines) {
    EXPECT_LE(line.size(), 78u) << line;
    // The last line is recognised by its address, so the loop must bind by reference.
    if (&line != &lines.back()) {
      EXPECT_TRUE(line.ends_with("->")) << line;
    }
  }
  // A line break stands in place of the space after an arrow, so turning breaks into spaces
  // restores the full message.
  EXPECT_EQ(base::replace_all(reports.seen[0].second, "\n", " "),
            "There is a circular dependency chain: " + base::join(names, "-> "));
}

TEST(ComponentRegistry, CompletedFromAStepEndsTheEvaluation) {
  registry::t reg;
  for (const char* n : {"a", "b", "c"}) registry::add_component(reg, component(n));
  std::vector<std::string> stepped;
  const auto step = [&](const api::Component& c) -> fp::t<int> {
    stepped.push_back(c.component_name);
    // Completed ends the loop at once: "c" is never stepped, and the value already collected from
    // "a" is dropped.
    if (c.component_name == "b") return fp::Completed{};
    return fp::Proceed<int>{1, fp::stderr_fatallog};
  };
  const auto result =
      registry::install_eval(reg, types::Every_component{}, step, fp::stderr_fatallog);
  EXPECT_TRUE(std::holds_alternative<fp::Completed>(result));
  EXPECT_EQ(stepped, (std::vector<std::string>{"a", "b"}));
}

TEST(ComponentRegistry, RefusedRegistrationsEndTheProcessWith21) {
  struct Row {
    const char* name;
    std::string second;  // registered after "offline-opamshim"
    std::string line;
  };
  const Row rows[] = {
      {"upper case", "Offline",
       "FATAL [7c039d7e]. [19c415af]: The component_name must be alphanumeric with only dashes "
       "(-) allowed. Instead the component name was: Offline\n"},
      {"duplicate", "offline-opamshim",
       "FATAL [debe504f]. The component named 'offline-opamshim' has already been added to the "
       "registry\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    registry::t reg;
    registry::add_component(reg, component("offline-opamshim"));
    // The exiting call runs in a child process, so this registry still holds one component
    // afterwards. StrEq compares the entire standard error output, so any extra text or styling
    // fails the test.
    EXPECT_EXIT(registry::add_component(reg, component(row.second)), ::testing::ExitedWithCode(21),
                ::testing::StrEq(row.line));
    try {
      // The second registration carries a dependency that the first lacks, so the checks below
      // would notice if a refused duplicate had replaced the original.
      registry::add_component(reg, component(row.second, {"second"}), true);
      ADD_FAILURE() << "raise mode did not raise";
    } catch (const std::invalid_argument& e) {
      // The exception text has no final newline, unlike the line written to standard error.
      EXPECT_EQ(std::string(e.what()) + "\n", row.line);
    }
    ASSERT_EQ(reg.components().size(), 1u);
    EXPECT_TRUE(reg.find("offline-opamshim")->install_depends_on.empty());
  }
}

TEST(ComponentRegistry, ValidateReportsAMissingDependencyAndExits21) {
  registry::t reg;
  registry::add_component(reg, component("y-ok"));
  // "y-ok" is registered and passes, so "y" is the first missing name. The uninstall dependency is
  // missing as well but goes unreported, since only the install phase is validated.
  registry::add_component(reg, component("x", {"y-ok", "y"}, {"never-validated"}));
  EXPECT_EXIT(registry::validate(reg, phase::Install_phase), ::testing::ExitedWithCode(21),
              ::testing::StrEq(
                  "FATAL [14b63c08]. The component 'x' declares a dependency on 'y' but that "
                  "component is not available. Check the following in order: 1) Has "
                  "`velq-component-y` been added as an Opam (or findlib) dependency? 2) Does "
                  "`velq-component-y` call [Registry.add_component] using "
                  "[component_name=\"y\"]? 3) Is there a `META.velq-component-x.template` with "
                  "either an `install_depends_on` or `uninstall_depends_on` space separated "
                  "option that includes `y`?\n"));
}

TEST(ComponentRegistry, TheProcessWideRegistryStartsEmptyAndResets) {
  // Tests share one process, so the reset removes whatever an earlier one may have registered.
  registry::reset();
  EXPECT_TRUE(registry::get().components().empty());
  registry::add_component(registry::get(), component("staging-ocamlrun"));
  EXPECT_NE(registry::get().find("staging-ocamlrun"), nullptr);
  registry::reset();
  EXPECT_TRUE(registry::get().components().empty());
}

}  // namespace
