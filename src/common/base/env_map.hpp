// An environment as a value: ordered name=value pairs, with names compared
// exactly (POSIX) or ASCII case-insensitively (Windows).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/base/path.hpp"

namespace base {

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

}  // namespace base
