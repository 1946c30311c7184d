/*
 * Turns installer text into paths and lays out the directories of installation files. Windows text
 * is first checked as a path, then gets one kind of separator, and only then loses its repeated
 * separators; posix text is returned as the check gave it. The layout function joins names onto a
 * switch prefix or explicit directory that the caller has already chosen.
 */
#include "installer/runner/os_utils.hpp"

#include <stdexcept>

#include "common/base/ocaml_escape.hpp"

namespace velq_install_runner::os_utils {

namespace {

// "\\server\share..." needs both names; "\\?\..." and "\\.\..." need
// something after the prefix.
bool complete_unc(std::string_view p) {
  const std::string_view rest = p.substr(2);
  // For "\\?\" the rest is "?\", of size 2, so nothing follows the prefix and the name is
  // incomplete.
  if (rest.starts_with("?\\") || rest.starts_with(".\\")) return rest.size() > 2;
  const auto server_end = rest.find('\\');
  if (server_end == 0 || server_end == std::string_view::npos) return false;
  const std::string_view share = rest.substr(server_end + 1);
  return !share.empty() && share.front() != '\\';
}

std::runtime_error invalid_path(std::string_view text) {
  return std::runtime_error(base::ocaml_quoted(text) + ": invalid path");
}

}  // namespace

std::string string_to_norm_fpath(std::string_view text, base::PathStyle style) {
  auto checked = base::path::of_string(text, style);
  if (!checked) throw std::runtime_error(checked.error().message);
  if (style == base::PathStyle::posix) return *checked;
  std::string p = std::move(*checked);
  for (char& c : p)
    if (c == '/') c = '\\';
  const bool unc = p.starts_with("\\\\");
  if (unc && !complete_unc(p)) throw invalid_path(text);
  std::string out;
  for (std::size_t i = 0; i < p.size(); ++i) {
    // Only the second character of a UNC name may repeat a separator: "\\srv\a\\b" gives
    // "\\srv\a\b", and "C:\\a" gives "C:\a".
    const bool unc_lead = unc && i == 1;
    if (p[i] == '\\' && i > 0 && p[i - 1] == '\\' && !unc_lead) continue;
    out += p[i];
  }
  return out;
}

std::string normalize_path(std::string_view text, base::PathStyle style) {
  return string_to_norm_fpath(text, style);
}

std::string absdir_install_files(install_files_owner owner, std::string_view name,
                                 install_files_kind kind, const install_files_source& source,
                                 base::PathStyle style) {
  // An explicit directory is used the same way for every owner and kind; neither appears in the
  // result.
  if (const auto* dir = std::get_if<Explicit_dir>(&source))
    return base::path::join(dir->path, name, style);
  const auto& prefix = std::get<Switch_prefix>(source).path;
  const std::string owner_dir =
      (owner == install_files_owner::Package_files ? "velq-package-" : "velq-component-") +
      std::string(name);
  const char* kind_dir =
      kind == install_files_kind::Staging_files ? "staging-files" : "static-files";
  std::string p = base::path::join(prefix, "share", style);
  p = base::path::join(p, owner_dir, style);
  return base::path::join(p, kind_dir, style);
}

}  // namespace velq_install_runner::os_utils
