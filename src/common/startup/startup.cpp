/*
 * Carries a program from its raw arguments to its exit code. start builds the argument list and
 * stores the first argument for invoked_path; run_main then runs the body and hands its result, or
 * 2 after an escaped exception, to exit. exit checks standard output before it ends the process,
 * and takes the code and lead text for a loss from what on_output_failure stored. Both stored
 * values are function-local statics, built on first use.
 */
#include "common/startup/startup.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>

#include "common/base/exit_codes.hpp"
#include "common/log/log.hpp"
#include "common/platform/args.hpp"
#include "common/platform/console.hpp"
#include "common/platform/files.hpp"

namespace startup {
namespace {

bool is_dir_boundary(char c, base::PathStyle style) {
  // A drive letter ends the directory part too ("C:*.ml").
  return base::path::is_sep(c, style) || (style == base::PathStyle::windows && c == ':');
}

bool has_wildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

bool same_char(char a, char b, bool fold_case) {
  if (!fold_case) return a == b;
  // Folds only A to Z; the bytes of non-ASCII letters must be equal.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(a) == lower(b);
}

// '*' matches any run of characters, '?' exactly one; backtracks to the
// last '*' on a mismatch.
bool glob_match(std::string_view pattern, std::string_view name, bool fold_case) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    // Tested before the literal comparison, so a '*' in the pattern stays a wildcard even where
    // the name itself holds a '*'.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || same_char(pattern[p], name[n], fold_case))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // The last '*' takes one more character and matching restarts just after it. With "a*b*c"
      // and "abbc", the second '*' first takes nothing and 'c' fails against the second 'b';
      // resume goes from 2 to 3, where 'c' matches.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern characters left after the trailing stars have nothing to match: "a?" refuses "a".
  return p == pattern.size();
}

std::vector<std::string> list_with_files(const std::string& dir, bool& ok) {
  auto names = platform::files::list_dir(dir);
  ok = names.has_value();
  return ok ? std::move(*names) : std::vector<std::string>{};
}

std::string& started_path() {
  static std::string path;
  return path;
}

struct Output_failure {
  int exit_code = exit_codes::escaped_exception;
  std::string lead;
};

Output_failure& output_failure() {
  static Output_failure failure;
  return failure;
}

// Why what was written on standard output did not all arrive; nothing when
// it did (or nothing was written).
std::optional<std::string> lost_output() {
  // Cleared so that a value found after the flushes comes from them and not from an unrelated
  // earlier call.
  errno = 0;
  // std::cout writes through to stdout, and its flush is stdout's.
  std::cout.flush();
  const bool flushed = std::fflush(stdout) == 0;
  const int err = errno;
  // The error flags of stdout and std::cout stay set, so they show an earlier failed write even
  // when this flush had nothing left to do.
  if (flushed && !std::ferror(stdout) && !std::cout.bad()) return std::nullopt;
  // A flush that failed before this one left no reason behind.
  return err != 0 ? std::string(std::strerror(err)) : std::string("write error");
}

[[noreturn]] void fatal_exception(std::string_view what) {
  // Puts the program's partial output ahead of the message when both streams go to the same place.
  std::fflush(stdout);
  // The precision bounds the read, because a string_view need not end in a NUL.
  std::fprintf(stderr, "Fatal error: exception %.*s\n", static_cast<int>(what.size()), what.data());
  startup::exit(exit_codes::escaped_exception);
}

}  // namespace

std::vector<std::string> expand_wildcards(const std::vector<std::string>& args,
                                          const Dir_lister& list_dir, base::PathStyle style) {
  // Windows file names are matched without regard to ASCII case.
  const bool fold_case = style == base::PathStyle::windows;
  std::vector<std::string> out;
  for (const auto& arg : args) {
    std::size_t cut = arg.size();
    while (cut > 0 && !is_dir_boundary(arg[cut - 1], style)) --cut;
    std::string prefix = arg.substr(0, cut);
    std::string pattern = arg.substr(cut);
    if (!has_wildcard(pattern)) {
      out.push_back(arg);
      continue;
    }
    bool ok = false;
    auto names = list_dir(prefix.empty() ? std::string(".") : prefix, ok);
    std::vector<std::string> matches;
    if (ok) {
      for (const auto& name : names) {
        // The pattern holds a wildcard here, so it is not empty and pattern[0] is valid.
        if (!name.empty() && name[0] == '.' && pattern[0] != '.') continue;
        if (glob_match(pattern, name, fold_case)) matches.push_back(name);
      }
    }
    if (matches.empty()) {
      out.push_back(arg);
      continue;
    }
    // Sorts the matches of this argument alone, which keeps the order of the arguments. The
    // comparison is by byte, so upper-case ASCII comes before lower-case.
    std::sort(matches.begin(), matches.end());
    for (const auto& m : matches) out.push_back(prefix + m);
  }
  return out;
}

std::vector<std::string> start(int argc, char** argv, const Options& options) {
  auto args = platform::program_args(argc, argv);
  if (!args.empty()) logs::set_program_name(base::path::basename(args[0]));
  // On POSIX the shell expanded the arguments already.
  if (options.expand_wildcards && base::host_style == base::PathStyle::windows)
    args = expand_wildcards(args, list_with_files);
  if (options.utf8_console) platform::console::use_utf8_output();
  if (!args.empty()) started_path() = args.front();
  return args;
}

const std::string& invoked_path() { return started_path(); }

void run_main(const std::function<int()>& body) {
  int code = exit_codes::escaped_exception;
  try {
    code = body();
  } catch (const std::exception& e) {
    fatal_exception(e.what());
  } catch (...) {
    fatal_exception("(unknown exception)");
  }
  // Outside the try block, so that nothing thrown while ending is reported as the body's
  // exception.
  startup::exit(code);
}

void on_output_failure(int exit_code, std::string lead) {
  // A later call replaces both values. The lead is printed directly before "FATAL:", so it must
  // bring its own separator.
  output_failure() = {exit_code, std::move(lead)};
}

void exit(int code) {
  // Has to come before std::exit, which flushes stdio too but would not turn a failed write into
  // another exit code.
  if (auto reason = lost_output()) {
    const Output_failure& failure = output_failure();
    std::fprintf(stderr, "%sFATAL: Failed to write to standard output: %s\n", failure.lead.c_str(),
                 reason->c_str());
    // A failure reported already keeps its own code.
    if (code == exit_codes::ok) code = failure.exit_code;
  }
  std::cerr.flush();
  std::fflush(nullptr);
  std::exit(code);
}

}  // namespace startup
