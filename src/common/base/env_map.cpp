#include "common/base/env_map.hpp"

#include <algorithm>

#include "common/base/strings.hpp"

namespace base {

EnvMap::EnvMap(std::vector<Entry> entries, PathStyle style)
    : entries_(std::move(entries)), style_(style) {}

bool EnvMap::same_name(std::string_view a, std::string_view b) const {
  return style_ == PathStyle::windows ? ascii_iequals(a, b) : a == b;
}

std::optional<std::string> EnvMap::get(std::string_view name) const {
  for (const auto& [n, v] : entries_)
    if (same_name(n, name)) return v;
  return std::nullopt;
}

bool EnvMap::contains(std::string_view name) const { return get(name).has_value(); }

void EnvMap::set(std::string_view name, std::string_view value) {
  auto first = std::find_if(entries_.begin(), entries_.end(),
                            [&](const Entry& e) { return same_name(e.first, name); });
  if (first == entries_.end()) {
    entries_.emplace_back(std::string(name), std::string(value));
    return;
  }
  first->second = value;
  // A name given twice (an inherited block may hold both "Path" and "PATH")
  // would otherwise keep its stale value in a child's environment.
  entries_.erase(std::remove_if(first + 1, entries_.end(),
                                [&](const Entry& e) { return same_name(e.first, name); }),
                 entries_.end());
}

void EnvMap::unset(std::string_view name) {
  std::erase_if(entries_, [&](const Entry& e) { return same_name(e.first, name); });
}

}  // namespace base
