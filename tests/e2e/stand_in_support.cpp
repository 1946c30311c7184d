#include "stand_in_support.hpp"

#include <charconv>
#include <iostream>

#include "common/base/path.hpp"
#include "common/base/strings.hpp"
#include "common/platform/env.hpp"
#include "common/platform/files.hpp"
#include "common/startup/startup.hpp"

namespace stand_in {

void fail(std::string_view message) {
  std::cerr << "stand-in: " << message << '\n';
  startup::exit(125);
}

int exit_code_from(std::string_view variable, int otherwise) {
  auto text = platform::env::get(variable);
  if (!text) return otherwise;
  int code = 0;
  // The whole text must be consumed: "12" is accepted, while "12x" and an empty value go to fail.
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), code);
  if (error != std::errc() || end != text->data() + text->size())
    fail(std::string(variable) + " is not an exit code: " + *text);
  return code;
}

void append_line(const std::string& file, std::string_view who,
                 const std::vector<std::string>& args) {
  std::string line(who);
  for (const auto& arg : args) line += " [" + arg + "]";
  std::string text;
  // The old content is read first because the write below replaces the file; a missing file starts
  // empty.
  if (must(platform::files::exists(file))) text = must(platform::files::read(file));
  must(platform::files::write_atomic(file, text + line + "\n"));
}

std::string role_of(const std::string& program) {
  std::string role = base::ascii_lowercase(base::path::basename(program));
  // Lowercasing came first, so "Tool.EXE" also loses its suffix and gives "tool".
  if (role.ends_with(".exe")) role.resize(role.size() - 4);
  return role;
}

void run(int argc, char** argv, const std::function<int(const std::vector<std::string>&)>& body) {
  startup::Options options;
  options.expand_wildcards = false;
  auto args = startup::start(argc, argv, options);
  startup::run_main([&] { return body(args); });
}

}  // namespace stand_in
