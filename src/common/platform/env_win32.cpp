// The process environment through the wide Windows API. The C runtime keeps
// a copy of its own that these calls do not update; nothing in the project
// reads that copy.
#include "common/platform/env.hpp"

#include <windows.h>

#include <algorithm>
#include <unordered_map>

#include "common/base/strings.hpp"
#include "common/platform/win32_text.hpp"

namespace platform::env {
namespace {

// Windows takes anything up to the first '=' as the name, and a NUL cuts the
// text short; either would change a different variable than asked.
base::Result<std::wstring> checked_name(std::string_view name) {
  VELQ_CHECK(detail::check_name(name));
  return win32::to_wide(name);
}

}  // namespace

std::optional<std::string> get(std::string_view name) {
  auto wide_name = checked_name(name);
  if (!wide_name) return std::nullopt;
  auto value = win32::sized_text([&](wchar_t* buffer, DWORD size) {
    SetLastError(ERROR_SUCCESS);
    return GetEnvironmentVariableW(wide_name->c_str(), buffer, size);
  });
  if (value) return win32::to_utf8(*value);
  // 0 is also the length of an empty value, which leaves no error.
  if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  return std::string();
}

base::Result<void> set(std::string_view name, std::string_view value) {
  auto wide_name = VELQ_TRY(checked_name(name));
  if (value.find('\0') != std::string_view::npos)
    return base::failf("environment variable {}: the value holds a NUL byte", name);
  if (!SetEnvironmentVariableW(wide_name.c_str(), win32::to_wide(value).c_str()))
    return std::unexpected(
        win32::last_error(fmt::format("environment variable {}: cannot set", name)));
  return {};
}

base::Result<void> unset(std::string_view name) {
  auto wide_name = VELQ_TRY(checked_name(name));
  if (!SetEnvironmentVariableW(wide_name.c_str(), nullptr) &&
      GetLastError() != ERROR_ENVVAR_NOT_FOUND)
    return std::unexpected(
        win32::last_error(fmt::format("environment variable {}: cannot unset", name)));
  return {};
}

base::EnvMap snapshot() {
  std::vector<base::EnvMap::Entry> entries;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return base::EnvMap(base::PathStyle::windows);
  // A name the block holds twice keeps its first place and its last value,
  // found by hashing: one lookup per entry, however large the block.
  std::unordered_map<std::string, std::size_t> seen;
  for (const wchar_t* p = block; *p != L'\0';) {
    std::wstring_view entry(p);
    p += entry.size() + 1;
    // "=C:=C:\dir" entries are the per-drive current directories, not
    // variables; the C runtime hides them too.
    if (entry.front() == L'=') continue;
    const auto eq = entry.find(L'=');
    if (eq == std::wstring_view::npos) continue;
    std::string name = win32::to_utf8(entry.substr(0, eq));
    std::string value = win32::to_utf8(entry.substr(eq + 1));
    auto [at, fresh] = seen.try_emplace(base::ascii_uppercase(name), entries.size());
    if (fresh)
      entries.emplace_back(std::move(name), std::move(value));
    else
      entries[at->second].second = std::move(value);
  }
  FreeEnvironmentStringsW(block);
  return base::EnvMap(std::move(entries), base::PathStyle::windows);
}

base::Result<void> apply(const std::vector<base::EnvChange>& changes) {
  VELQ_CHECK(detail::check_changes(changes));
  std::vector<std::wstring> wide_entries;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* p = block; *p != L'\0'; p += wide_entries.back().size() + 1)
      wide_entries.emplace_back(p);
    FreeEnvironmentStringsW(block);
  }
  std::vector<std::string> utf8_entries;
  utf8_entries.reserve(wide_entries.size());
  for (const auto& e : wide_entries) utf8_entries.push_back(win32::to_utf8(e));
  const std::vector<std::string_view> views(utf8_entries.begin(), utf8_entries.end());

  std::vector<std::wstring> next;
  for (auto& entry : base::merge_env(views, changes, base::PathStyle::windows)) {
    if (auto* kept = std::get_if<std::size_t>(&entry))
      next.push_back(std::move(wide_entries[*kept]));
    else
      next.push_back(win32::to_wide(std::get<std::string>(entry)));
  }
  // Sorted by name without regard to case, as the system keeps the block:
  // its own lookups and insertions rely on that order.
  auto name_of = [](const std::wstring& entry) {
    return std::wstring_view(entry).substr(0, entry.find(L'=', 1));
  };
  std::stable_sort(next.begin(), next.end(), [&](const std::wstring& a, const std::wstring& b) {
    const auto na = name_of(a), nb = name_of(b);
    return CompareStringOrdinal(na.data(), static_cast<int>(na.size()), nb.data(),
                                static_cast<int>(nb.size()), TRUE) == CSTR_LESS_THAN;
  });
  std::wstring block;
  for (const auto& entry : next) {
    block += entry;
    block += L'\0';
  }
  if (block.empty()) block += L'\0';
  block += L'\0';
  if (!SetEnvironmentStringsW(block.data()))
    return std::unexpected(win32::last_error("cannot replace the environment"));
  return {};
}

}  // namespace platform::env
