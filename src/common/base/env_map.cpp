/*
 * Holds an environment as an ordered list that is searched from the front, and separately applies
 * a batch of changes to a whole environment block. EnvMap's lookups and edits compare names
 * through same_name, so the style given at construction decides which spellings are one variable.
 * merge_env shares no state with EnvMap: it hashes the names, then passes once over the old
 * entries and once over the changes.
 */
#include "common/base/env_map.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "common/base/strings.hpp"

namespace base {

EnvMap::EnvMap(std::vector<Entry> entries, PathStyle style)
    : entries_(std::move(entries)), style_(style) {}

bool EnvMap::same_name(std::string_view a, std::string_view b) const {
  return style_ == PathStyle::windows ? ascii_iequals(a, b) : a == b;
}

// The first match wins when a name is held twice. The value is returned as a copy, so a later set
// or unset does not touch it.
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

std::vector<Merged_entry> merge_env(const std::vector<std::string_view>& entries,
                                    const std::vector<EnvChange>& changes, PathStyle style) {
  // The folded name serves only as a hash key; output texts take their spelling from the old entry
  // or from the change.
  auto key = [style](std::string_view name) {
    return style == PathStyle::windows ? ascii_uppercase(name) : std::string(name);
  };
  // Only the last change of a name counts.
  std::unordered_map<std::string, std::size_t> last;
  // A later index overwrites an earlier one: changes of A, B, A leave A at 2 and B at 1.
  for (std::size_t i = 0; i < changes.size(); ++i) last[key(changes[i].name)] = i;

  std::vector<Merged_entry> out;
  out.reserve(entries.size() + last.size());
  std::unordered_set<std::string> placed;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view entry = entries[i];
    const auto eq = entry.find('=');
    if (eq == std::string_view::npos || eq == 0) {
      out.emplace_back(i);
      continue;
    }
    std::string k = key(entry.substr(0, eq));
    auto change = last.find(k);
    if (change == last.end()) {
      out.emplace_back(i);
      continue;
    }
    // A later entry of a changed name goes: it would keep a stale value.
    if (!placed.insert(std::move(k)).second) continue;
    // A removal writes nothing, yet its name is already in `placed`, so later duplicates go too.
    if (const auto& value = changes[change->second].value)
      out.emplace_back(std::string(entry.substr(0, eq + 1)) + *value);
  }
  // Appends the names no old entry had, each at its last change: Z, A, Z comes out as A, Z. The
  // index test must run first, as the insert moves k away.
  for (std::size_t i = 0; i < changes.size(); ++i) {
    std::string k = key(changes[i].name);
    if (last.at(k) != i || !placed.insert(std::move(k)).second) continue;
    if (const auto& value = changes[i].value) out.emplace_back(changes[i].name + "=" + *value);
  }
  return out;
}

}  // namespace base
