// What is the same on every host: how a child's end reads as an exit code,
// and the checks of a command before it is started.
#include "common/platform/process.hpp"

#include <fmt/format.h>

#include "common/base/exit_codes.hpp"

namespace platform::process {

std::optional<int> exit_code_of(const Outcome& outcome) {
  if (const auto* e = std::get_if<Exited>(&outcome)) return e->code;
  if (const auto* s = std::get_if<Signalled>(&outcome)) return exit_codes::signal_base + s->signal;
  return std::nullopt;
}

namespace detail {

std::optional<std::string> refusal(const std::vector<std::string>& argv, const Options& options) {
  auto has_nul = [](std::string_view s) { return s.find('\0') != std::string_view::npos; };
  if (argv.empty()) return std::string("empty command: there is no program to run");
  const std::string& program = argv[0];
  if (program.empty()) return std::string("empty program name: there is no program to run");
  if (has_nul(program)) return std::string("the program name holds a NUL byte");
  for (const auto& arg : argv)
    if (has_nul(arg)) return fmt::format("{}: an argument holds a NUL byte", program);
  if (options.cwd && (options.cwd->empty() || has_nul(*options.cwd)))
    return fmt::format("{}: invalid working directory {:?}", program, *options.cwd);
  return std::nullopt;
}

}  // namespace detail

}  // namespace platform::process
