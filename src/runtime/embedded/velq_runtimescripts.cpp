#include "runtime/embedded/velq_runtimescripts.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "common/base/ocaml_escape.hpp"
#include "common/base/path.hpp"
#include "common/base/strings.hpp"
#include "common/log/log.hpp"
#include "common/platform/files.hpp"

namespace velq_runtimescripts {
namespace {

using base::Result;
namespace path = base::path;

constexpr std::string_view version_key = "velq_root_version=";

// The target replaced by a new file of that mode. Another extraction into
// the same directory may be replacing the same file meanwhile and delete it
// under our feet, and Windows refuses to replace a file while the other one
// deletes or replaces it: what counts is that the file ends up in place,
// written by us or holding the same content from the other one, so a few
// more attempts are made before the first failure is the result.
Result<void> replace_file(const std::string& target, std::string_view content, unsigned mode) {
  constexpr int attempts = 10;
  Result<void> first_failure;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto deleted = portable_delete_file(target);
    auto written = platform::files::write_atomic(target, content, mode);
    if (written) return {};
    auto there = platform::files::read(target);
    if (there && *there == content && !platform::files::is_symlink(target).value_or(true))
      return {};
    if (attempt == 0) first_failure = deleted ? written : deleted;
  }
  return first_failure;
}

Result<void> write_tree(const embedded_tree::Embedded_tree& tree, std::string_view dir,
                        std::string_view relative_dir) {
  const auto native_relative_dir = path::to_native_separators(relative_dir);
  const auto root = path::normalize(path::join(dir, native_relative_dir));
  for (const auto& file : tree.file_list()) {
    const auto target = path::join(root, path::to_native_separators(file));
    // A failure here shows as the write's own error below.
    (void)platform::files::make_dirs(path::parent(target), 0755);
    auto content = tree.read(file);
    logs::debug("[extract_velq_scripts] <{}> {} present={}", native_relative_dir, file,
                content.has_value());
    if (!content) continue;
    VELQ_CHECK(replace_file(target, *content, 0755));
  }
  return {};
}

}  // namespace

std::string velqroot_content(std::string_view template_text, std::string_view version) {
  const std::string text = base::trim(template_text);
  std::string out;
  std::size_t from = 0;
  for (auto at = text.find(version_key); at != std::string::npos;
       at = text.find(version_key, from)) {
    out.append(text, from, at - from);
    out += version_key;
    out += version;
    auto eol = text.find('\n', at);
    from = eol == std::string::npos ? text.size() : eol;
  }
  out.append(text, from);
  return out;
}

Result<void> portable_delete_file(std::string_view file) {
  // A link goes itself: the file it names, wherever that is, keeps its mode
  // and content.
  if (VELQ_TRY(platform::files::is_symlink(file))) return platform::files::remove_file(file);
  if (!VELQ_TRY(platform::files::is_regular(file))) return {};
  VELQ_CHECK(platform::files::set_permissions(file, 0644));
  return platform::files::remove_file(file);
}

Result<void> check_version(std::string_view version) {
  const bool allowed = !version.empty() && std::ranges::all_of(version, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view(".~+-_").find(c) != std::string_view::npos;
  });
  if (allowed) return {};
  return base::failf(
      "The VelQ version {} cannot be written to the .velqroot marker of the scripts: a version "
      "is made of letters, digits and the characters . ~ + - _ only",
      base::ocaml_quoted(base::shortened(version)));
}

Result<void> extract_trees(const embedded_tree::Embedded_tree& scripts,
                           const embedded_tree::Embedded_tree& compiler, std::string_view version,
                           std::string_view dir) {
  // The scripts read the marker as shell assignments: anything beyond these
  // characters could run as a command.
  VELQ_CHECK(check_version(version));
  VELQ_CHECK(write_tree(scripts, dir, "."));
  VELQ_CHECK(write_tree(compiler, dir, compiler_tree_dir));
  auto template_text = scripts.read(velqroot_template);
  if (!template_text) return base::failf("Could not read the VelQ script {}", velqroot_template);
  auto content = velqroot_content(*template_text, version);
  std::string shown = ".velqroot:";
  for (const auto& line : base::split(content, "\n")) shown += "\n  " + line;
  logs::debug("{}", shown);
  return replace_file(path::join(dir, ".velqroot"), content, 0644);
}

Result<void> extract_velq_scripts(std::string_view version, std::string_view dir) {
  return extract_trees(velq_scripts(), velq_compiler_src(), version, dir);
}

}  // namespace velq_runtimescripts
