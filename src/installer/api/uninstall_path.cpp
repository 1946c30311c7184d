#include "installer/api/uninstall_path.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/base/pretty.hpp"
#include "common/base/strings.hpp"
#include "common/log/log.hpp"
#include "common/log/style.hpp"
#include "common/platform/env.hpp"
#include "common/platform/files.hpp"
#include "common/platform/process.hpp"
#include "common/platform/short_path.hpp"
#include "common/platform/temp.hpp"
#include "installer/api/chmod_readwrite.hpp"
#include "installer/api/dos2unix.hpp"
#include "installer/api/fatal_exit.hpp"

namespace velq_install_api {

namespace {

constexpr double retry_interval_seconds = 5.0;

// The captured output on the lines after a message.
std::string with_output(std::string message, const std::string& output) {
  if (!output.empty()) message += "\n" + dos2unix(output);
  return message;
}

void print_stuck_notice(std::string_view path, double elapsed, double max_wait,
                        const std::string& output) {
  std::string detail;
  for (const std::string& line : base::split(dos2unix(output), "\n")) {
    if (!detail.empty()) detail += "\n  ";
    detail += line;
  }
  std::string text = "\n";
  text += fmt::format("Stuck during uninstallation of {}\n", path);
  text += fmt::format("Waited already {:5.1f} seconds; will wait at most {:5.1f} seconds.\n",
                      elapsed, max_wait);
  text += styled_stuck_info("Please stop and exit the program:") + "\n";
  text += "  " + styled_stuck_detail(detail) + "\n";
  std::fflush(stdout);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

// The text the command processor gets between double quotes; backslashes
// before the closing quote are doubled as the Windows quoting rules want.
std::string quote_for_batch(std::string_view path) {
  std::string inner = base::replace_all(path, "%", "%%");
  std::size_t trailing = 0;
  while (trailing < inner.size() && inner[inner.size() - 1 - trailing] == '\\') ++trailing;
  inner.append(trailing, '\\');
  return "\"" + inner + "\"";
}

[[noreturn]] void uninstall_failed(std::string_view id, std::string_view what,
                                   std::string_view path, const base::Error& error) {
  base::Pretty p;
  p.open(base::Pretty::Box::hov)
      .text(what)
      .brk()
      .text(path)
      .brk()
      .text("could not be uninstalled due to: " + error.message)
      .close();
  fatal_exit(id, p.finish());
}

// Every symbolic link (Windows: reparse point) at or below `path`, hidden
// entries included, removed as a link; nothing is followed. A link that
// cannot be removed as a link (wine cannot remove a Unix link without
// acting on what it leads to) is an error, met before any file of the tree
// is deleted; so is one still there afterwards. A directory that another
// removal of the same tree took meanwhile holds no link.
base::Result<void> remove_links(const std::string& path) {
  if (VELQ_TRY(platform::files::is_symlink(path))) {
    VELQ_CHECK(platform::files::remove_tree(path));
    if (VELQ_TRY(platform::files::is_symlink(path)))
      return base::failf("the link {} could not be removed as a link", path);
    return {};
  }
  if (!VELQ_TRY(platform::files::is_directory(path))) return {};
  auto names = platform::files::list_dir(path);
  if (!names && !VELQ_TRY(platform::files::entry_exists(path))) return {};
  for (const std::string& name : VELQ_TRY(std::move(names)))
    VELQ_CHECK(remove_links(base::path::join(path, name)));
  return {};
}

// The length of the longest path at or below `path`, which the command
// processor's removal works with. Links are not followed.
base::Result<std::size_t> longest_path_in(const std::string& path) {
  if (!VELQ_TRY(platform::files::is_directory(path)) || VELQ_TRY(platform::files::is_symlink(path)))
    return path.size();
  std::size_t longest = path.size();
  for (const std::string& name : VELQ_TRY(platform::files::list_dir(path)))
    longest = std::max(longest, VELQ_TRY(longest_path_in(base::path::join(path, name))));
  return longest;
}

// The directories at or below `path` that show no entry yet cannot be
// removed: they hold what this system does not show (wine shows no symbolic
// link whose target is missing). The empty directories met on the way are
// removed. No link is followed: what lies behind one is not the tree's. An
// entry that cannot be examined is none of them: one that another removal
// of the same tree took meanwhile is gone, and any other is left for the
// retries, as a file in use is.
void collect_unseen_holders(const std::string& path, std::vector<std::string>& holders) {
  // Asked in this order, a file is never asked whether it is a link, which
  // on Windows opens it.
  const auto dir = platform::files::is_directory(path);
  if (!dir || !*dir) return;
  const auto link = platform::files::is_symlink(path);
  if (!link || *link) return;
  const auto names = platform::files::list_dir(path);
  if (!names) return;
  if (names->empty()) {
    const auto removal = platform::files::remove_empty_dir(path);
    if (removal && *removal == platform::files::Empty_dir_removal::not_empty)
      holders.push_back(path);
    return;
  }
  for (const std::string& name : *names)
    collect_unseen_holders(base::path::join(path, name), holders);
}

std::vector<std::string> unseen_holders(const std::string& path) {
  std::vector<std::string> holders;
  collect_unseen_holders(path, holders);
  return holders;
}

// Runs the command processor on a batch file holding `line` until the
// removal of `target` is done or the time is up (delete_path_on_windows).
base::Result<void> run_removal_batch(std::string_view id, const std::string& target,
                                     const std::string& line, double max_wait_seconds,
                                     std::string_view comspec, const Removal_clock& clock) {
  const auto batch = platform::temp::make_file("delpath_%s.bat");
  if (!batch) fatal_exit(id, batch.error().message);
  if (auto written = platform::files::write_atomic(*batch, line, 0600); !written)
    fatal_exit(id, written.error().message);

  // Both ends of the elapsed time are read the same way: a floored start
  // against an exact end would count up to a second too many.
  const auto whole_seconds = [&clock] { return std::floor(clock.now_seconds()); };
  const double start = whole_seconds();
  platform::process::Options run_options;
  run_options.capture_stdout = true;
  for (;;) {
    const auto run = platform::process::run({std::string(comspec), "/c", *batch}, run_options);
    if (const auto* no = std::get_if<platform::process::Could_not_start>(&run.outcome))
      return base::fail(no->reason);
    const std::string output = base::trim(run.output);
    if (const auto* sig = std::get_if<platform::process::Signalled>(&run.outcome))
      return base::fail(with_output(
          fmt::format("The DOS command DOS '{}' was killed by signal {}.", line, sig->signal),
          output));
    const int code = std::get<platform::process::Exited>(run.outcome).code;
    if (code != 0)
      return base::fail(with_output(
          fmt::format("The DOS command DOS '{}' exited with exit code {}.", line, code), output));

    std::string problem = output;
    if (problem.empty()) {
      // The command processor can end with 0 and print nothing although the
      // removal did not happen; only the path's absence counts as done.
      if (!VELQ_TRY(platform::files::entry_exists(target))) return {};
      // It stops at the first directory it cannot remove, so one that holds
      // what this system does not show can leave files behind it that
      // nothing holds open: whatever else is left, no wait can help.
      if (const auto holders = unseen_holders(target); !holders.empty())
        return base::failf(
            "The DOS command '{}' reported success but left {}, which shows no entry yet is not "
            "empty: it holds what this system does not show, such as a symbolic link whose "
            "target is missing. Nothing there is in use, so waiting cannot help; remove it with "
            "the tools of the system it belongs to. The command stops at such a directory and "
            "may have left more of the tree, which uninstalling again then removes.",
            line, base::join(holders, ", "));
      // The look for such directories removes the empty ones it meets, and
      // another removal of the same tree may have taken the rest meanwhile.
      if (!VELQ_TRY(platform::files::entry_exists(target))) return {};
      problem = "The removal command reported success but the path is still there.";
    }
    const double elapsed = whole_seconds() - start;
    if (elapsed > max_wait_seconds)
      return base::fail(
          with_output(fmt::format("The DOS command '{}' did not succeed.", line), problem));
    print_stuck_notice(target, elapsed, max_wait_seconds, problem);
    clock.sleep_seconds(retry_interval_seconds);
  }
}

enum class Kind { directory, file };

std::string_view removal_command(Kind kind) { return kind == Kind::directory ? "rd" : "del"; }
std::string_view removal_options(Kind kind) { return kind == Kind::directory ? "/s /q" : "/f /q"; }

// "del" on a directory deletes the files inside it, also through a link.
base::Result<void> refuse_directory_as_file(const std::string& path) {
  if (VELQ_TRY(platform::files::is_directory(path)))
    return base::failf("{} is a directory (or a link to one), not a file", path);
  return {};
}

void uninstall_onerror_exit(Kind kind, std::string_view id, std::string_view path,
                            double max_wait_seconds, const Removal_clock& clock) {
  const bool dir = kind == Kind::directory;
  const std::string_view what = dir ? "The directory" : "The file";
  const auto target = removal_target(path);
  if (!target) uninstall_failed(id, what, path, target.error());
  const auto present = platform::files::exists(*target);
  if (!present) fatal_exit(id, present.error().message);
  if (!*present) return;
  if (!dir)
    if (auto refused = refuse_directory_as_file(*target); !refused)
      uninstall_failed(id, what, *target, refused.error());
  logs::info("Uninstalling {}: {}", dir ? "directory" : "file", *target);
  const auto writable =
      dir ? chmod_plus_readwrite_dir(id, *target) : chmod_plus_readwrite_path(id, *target);
  if (!writable) fatal_exit(id, writable.error().message);

  // Neither "rd /s", "del" nor the removal here must meet a link: each could
  // act on what it leads to.
  const auto unlinked = remove_links(*target);
  if (!unlinked) uninstall_failed(id, what, *target, unlinked.error());
  const auto left = platform::files::entry_exists(*target);
  if (!left) uninstall_failed(id, what, *target, left.error());
  if (!*left) return;

  const auto comspec = platform::env::get("COMSPEC");
  std::optional<std::string> line;
  if (comspec && !comspec->empty()) {
    const auto longest = longest_path_in(*target);
    if (!longest) uninstall_failed(id, what, *target, longest.error());
    if (auto made = batch_line_for(removal_command(kind), removal_options(kind), *target, *longest))
      line = std::move(*made);
    else
      logs::info("The command processor cannot be given {}; removing it directly", *target);
  }
  const base::Result<void> removed =
      line  ? run_removal_batch(id, *target, *line, max_wait_seconds, *comspec, clock)
      : dir ? platform::files::remove_tree(*target)
            : platform::files::remove_file(*target);
  if (!removed) uninstall_failed(id, what, *target, removed.error());
}

}  // namespace

const Removal_clock& system_removal_clock() {
  static const Removal_clock clock{
      [] {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count();
      },
      [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); },
  };
  return clock;
}

std::string styled_stuck_info(std::string_view text) {
  using logs::style::Attr;
  return logs::style::styled(logs::style::Stream::err, text,
                             {Attr::bold, Attr::bg_black, Attr::magenta});
}
std::string styled_stuck_detail(std::string_view text) {
  using logs::style::Attr;
  return logs::style::styled(logs::style::Stream::err, text,
                             {Attr::underline, Attr::bold, Attr::bg_black, Attr::red});
}

base::Result<std::string> removal_target(std::string_view path, base::PathStyle style) {
  if (path.empty()) return base::fail("an empty path names nothing to remove");
  const std::string target = base::path::rem_empty_seg(path, style);
  if (base::path::basename(target, style).empty() ||
      base::path::basename(base::path::normalize(target, style), style).empty())
    return base::failf("refusing to remove {}: it names a root directory, \".\" or \"..\"", path);
  const std::string_view volume = base::path::volume(target, style);
  if (volume.size() > 3 && volume[2] == '.' && base::path::is_sep(volume[3], style))
    return base::failf(
        "refusing to remove {}: the command processor cannot act on a path in the device "
        "namespace ({}); give the path with its drive or share",
        path, volume.substr(0, 4));
  if (!volume.empty() && !base::path::is_absolute(target, style))
    return base::failf(
        "refusing to remove {}: it is relative to the current directory of drive {}, which the "
        "command processor does not resolve as this program does; give the full path",
        path, volume);
  return target;
}

base::Result<std::string> removal_batch_line(std::string_view command, std::string_view options,
                                             std::string_view path, std::size_t inside) {
  const bool outside_ascii = std::any_of(
      path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (outside_ascii || path.find_first_of("\"!\r\n") != std::string_view::npos)
    return base::failf(
        "The path {} cannot be removed through the command processor because it holds a "
        "double quote, an exclamation mark, a line break or a character outside ASCII",
        path);
  // It works in buffers of MAX_PATH characters, the closing NUL included,
  // and says no more than "Success." of a longer path it did not remove.
  if (path.size() > longest_batch_path)
    return base::failf(
        "The path {} cannot be removed through the command processor because it is longer "
        "than {} characters",
        path, longest_batch_path);
  if (path.size() + inside > longest_batch_path)
    return base::failf(
        "The path {} cannot be removed through the command processor because paths inside it "
        "are longer than {} characters",
        path, longest_batch_path);
  return "@" + std::string(command) + " " + std::string(options) + " " + quote_for_batch(path);
}

base::Result<std::string> batch_line_for(std::string_view command, std::string_view options,
                                         std::string_view path, std::size_t longest) {
  const std::size_t inside = longest > path.size() ? longest - path.size() : 0;
  auto as_given = removal_batch_line(command, options, path, inside);
  if (as_given) return as_given;
  if (const auto short_form = platform::short_path(path))
    if (auto line = removal_batch_line(command, options, *short_form, inside)) return line;
  return as_given;
}

base::Result<void> delete_path_on_windows(std::string_view id, std::string_view path,
                                          double max_wait_seconds, std::string_view comspec,
                                          std::string_view command, std::string_view options,
                                          const Removal_clock& clock) {
  const std::string target = VELQ_TRY(removal_target(path));
  if (base::ascii_iequals(command, "del")) VELQ_CHECK(refuse_directory_as_file(target));
  const std::string line =
      VELQ_TRY(batch_line_for(command, options, target, VELQ_TRY(longest_path_in(target))));
  return run_removal_batch(id, target, line, max_wait_seconds, comspec, clock);
}

void uninstall_directory_onerror_exit(std::string_view id, std::string_view dir,
                                      double max_wait_seconds, const Removal_clock& clock) {
  uninstall_onerror_exit(Kind::directory, id, dir, max_wait_seconds, clock);
}

void uninstall_file_onerror_exit(std::string_view id, std::string_view file,
                                 double max_wait_seconds, const Removal_clock& clock) {
  uninstall_onerror_exit(Kind::file, id, file, max_wait_seconds, clock);
}

base::Result<void> lies_within(std::string_view path, std::string_view within) {
  const std::string target = VELQ_TRY(removal_target(path));
  const std::string parent = base::path::parent(target);
  // Also a parent that another removal took after the path was named.
  auto resolved_parent = platform::files::real_path(parent);
  if (!resolved_parent && !VELQ_TRY(platform::files::exists(parent))) return {};
  const std::string resolved =
      base::path::join(VELQ_TRY(std::move(resolved_parent)), base::path::basename(target));
  const std::string resolved_within = VELQ_TRY(platform::files::real_path(within));
  if (base::path::is_prefix(resolved_within, resolved) && resolved != resolved_within) return {};
  return base::failf("a link on the way leads it to {}, which is not inside {}", resolved, within);
}

void require_within_onerror_exit(std::string_view id, std::string_view path,
                                 std::string_view within) {
  if (auto inside = lies_within(path, within); !inside)
    uninstall_failed(id, "The directory", path, inside.error());
}

}  // namespace velq_install_api
