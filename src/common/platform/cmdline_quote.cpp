#include "common/platform/cmdline_quote.hpp"

#include "common/base/strings.hpp"

namespace platform {
namespace {

bool needs_quotes(std::string_view arg) {
  return arg.empty() || arg.find_first_of(" \t\n\v\"") != std::string_view::npos;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// What cmd.exe expands or ends a line at even between double quotes.
constexpr std::string_view batch_unsafe = "\"%\r\n";
// What makes cmd.exe split or redirect outside double quotes.
constexpr std::string_view batch_special = " \t,;=&|<>^()";

bool ends_in_dot_or_space(std::string_view name) {
  return !name.empty() && (name.back() == '.' || name.back() == ' ');
}

}  // namespace

std::string quote_windows_arg(std::string_view arg) {
  if (!needs_quotes(arg)) return std::string(arg);
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Each backslash before a quote is doubled, and the quote escaped.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  // Backslashes before the closing quote would escape it: double them.
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

std::string build_windows_command_line(const std::vector<std::string>& argv) {
  std::string line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) line.push_back(' ');
    line += quote_windows_arg(argv[i]);
  }
  return line;
}

bool is_batch_file_name(std::string_view path) {
  while (ends_in_dot_or_space(path)) path.remove_suffix(1);
  const std::string lower = base::ascii_lowercase(path);
  return lower.ends_with(".bat") || lower.ends_with(".cmd");
}

base::Result<std::string> batch_command_line(std::string_view cmd_exe, std::string_view batch,
                                             const std::vector<std::string>& args) {
  if (batch.find_first_of(batch_unsafe) != std::string_view::npos || ends_in_dot_or_space(batch))
    return base::failf("the batch file path {:?} cannot be passed to the command processor safely",
                       batch);
  std::string line =
      quote_windows_arg(cmd_exe) + " /d /v:off /s /c \"\"" + std::string(batch) + '"';
  for (const std::string& arg : args) {
    if (arg.find_first_of(batch_unsafe) != std::string::npos)
      return base::failf("the argument {:?} cannot be passed to a batch file safely", arg);
    line += ' ';
    if (arg.empty() || arg.find_first_of(batch_special) != std::string::npos)
      line += '"' + arg + '"';
    else
      line += arg;
  }
  return line + '"';
}

std::vector<std::string> split_windows_command_line(std::string_view line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  const std::size_t n = line.size();
  if (n == 0) return args;

  // The program name: double quotes only group, backslashes are literal (a
  // file name holds no quote).
  {
    std::string prog;
    bool quoted = false;
    for (; i < n; ++i) {
      char c = line[i];
      if (c == '"') {
        quoted = !quoted;
      } else if (is_blank(c) && !quoted) {
        break;
      } else {
        prog.push_back(c);
      }
    }
    args.push_back(std::move(prog));
  }

  for (;;) {
    while (i < n && is_blank(line[i])) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n) {
      char c = line[i];
      if (c == '\\') {
        std::size_t count = 0;
        for (; i < n && line[i] == '\\'; ++i) ++count;
        if (i < n && line[i] == '"') {
          // 2k backslashes and a quote: k backslashes, and the quote
          // delimits; 2k+1: k backslashes and a literal quote.
          arg.append(count / 2, '\\');
          if (count % 2 == 1) {
            arg.push_back('"');
            ++i;
          }
        } else {
          arg.append(count, '\\');
        }
        continue;
      }
      if (c == '"') {
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          // "" inside quotes is one literal quote and quoting goes on.
          arg.push_back('"');
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      if (is_blank(c) && !quoted) break;
      arg.push_back(c);
      ++i;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace platform
