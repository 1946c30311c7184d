#include "common/platform/env.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>

extern char** environ;

namespace platform::env {
namespace {

// setenv would cut a name or value at a NUL byte and refuses '=' in a name;
// both are reported instead of setting something else.
using detail::check_name;

}  // namespace

std::optional<std::string> get(std::string_view name) {
  if (!check_name(name)) return std::nullopt;
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

base::Result<void> set(std::string_view name, std::string_view value) {
  VELQ_CHECK(check_name(name));
  if (value.find('\0') != std::string_view::npos)
    return base::failf("environment variable {}: the value holds a NUL byte", name);
  if (setenv(std::string(name).c_str(), std::string(value).c_str(), 1) != 0)
    return base::failf("environment variable {}: cannot set: {}", name, std::strerror(errno));
  return {};
}

base::Result<void> unset(std::string_view name) {
  VELQ_CHECK(check_name(name));
  if (unsetenv(std::string(name).c_str()) != 0)
    return base::failf("environment variable {}: cannot unset: {}", name, std::strerror(errno));
  return {};
}

base::EnvMap snapshot() {
  std::vector<base::EnvMap::Entry> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    // An entry without '=' is not a variable; execve allows it, getenv
    // ignores it, and so does the snapshot.
    if (eq == std::string_view::npos || eq == 0) continue;
    entries.emplace_back(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
  }
  return base::EnvMap(std::move(entries));
}

base::Result<void> apply(const std::vector<base::EnvChange>& changes) {
  VELQ_CHECK(detail::check_changes(changes));
  std::vector<std::string_view> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) entries.emplace_back(*e);
  auto merged = base::merge_env(entries, changes, base::PathStyle::posix);

  // The new environment is installed by pointing environ at it, which POSIX
  // allows. Its new strings and the array must outlive every later use of
  // environ: they are kept for the rest of the process (setenv keeps its own
  // strings the same way).
  static std::deque<std::string> strings;
  static std::vector<char*> array;
  std::vector<char*> next;
  next.reserve(merged.size() + 1);
  for (auto& entry : merged) {
    if (auto* kept = std::get_if<std::size_t>(&entry)) {
      next.push_back(environ[*kept]);
    } else {
      strings.push_back(std::move(std::get<std::string>(entry)));
      next.push_back(strings.back().data());
    }
  }
  next.push_back(nullptr);
  array.swap(next);
  environ = array.data();
  return {};
}

}  // namespace platform::env
