// An environment as a value: ordered name=value pairs, with names compared
// exactly (POSIX) or ASCII case-insensitively (Windows).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/base/path.hpp"

namespace base {

// One change of an environment: a value sets the variable, none removes it.
struct EnvChange {
  std::string name;
  std::optional<std::string> value;
  bool operator==(const EnvChange&) const = default;
};

class EnvMap {
 public:
  using Entry = std::pair<std::string, std::string>;

  explicit EnvMap(PathStyle style = host_style) : style_(style) {}
  EnvMap(std::vector<Entry> entries, PathStyle style = host_style);

  std::optional<std::string> get(std::string_view name) const;
  bool contains(std::string_view name) const;
  // Replaces the value in place (keeping the first spelling of the name), or
  // appends a new entry. Setting "" is not the same as removing.
  void set(std::string_view name, std::string_view value);
  void unset(std::string_view name);

  const std::vector<Entry>& entries() const { return entries_; }
  PathStyle style() const { return style_; }

 private:
  bool same_name(std::string_view a, std::string_view b) const;
  std::vector<Entry> entries_;
  PathStyle style_;
};

// A whole environment after changes, worked out in time that grows with the
// sizes of the environment and of the changes (one pass, names hashed).
// `entries` are "NAME=value" texts in the system's order; one that starts
// with "=" (Windows' per-drive directories, "=C:=C:\x") or holds no "=" is
// no variable and stays as it is. A change sets or removes every entry of
// its name, a later change of a name winning; a set keeps the place and the
// spelling of the first entry of that name, or comes after the old entries,
// in the order of the changes. The result, in order: the position of an
// entry kept unchanged, or a new "NAME=value" text.
using Merged_entry = std::variant<std::size_t, std::string>;
std::vector<Merged_entry> merge_env(const std::vector<std::string_view>& entries,
                                    const std::vector<EnvChange>& changes,
                                    PathStyle style = host_style);

}  // namespace base
