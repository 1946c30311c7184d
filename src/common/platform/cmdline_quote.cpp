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

// The C runtime's rules and those of the system's CommandLineToArgvW.
enum class Split_rules { c_runtime, system };

// The program name: double quotes group and backslashes are literal (a file
// name holds no quote). By the system's rules a name that starts with a
// quote ends at the next one, and what follows directly is the next word.
std::string take_program_name(std::string_view line, std::size_t& i, Split_rules rules) {
  std::string prog;
  const std::size_t n = line.size();
  if (rules == Split_rules::system && line[0] == '"') {
    for (i = 1; i < n && line[i] != '"'; ++i) prog.push_back(line[i]);
    if (i < n) ++i;
    return prog;
  }
  bool quoted = false;
  for (; i < n; ++i) {
    const char c = line[i];
    if (c == '"' && rules == Split_rules::c_runtime)
      quoted = !quoted;
    else if (is_blank(c) && !quoted)
      break;
    else
      prog.push_back(c);
  }
  return prog;
}

// A run of backslashes: before a double quote, 2k of them are k backslashes
// and the quote is left to the caller; 2k+1 are k backslashes and a literal
// quote. Elsewhere they are literal.
void take_backslashes(std::string_view line, std::size_t& i, std::string& arg) {
  std::size_t count = 0;
  for (; i < line.size() && line[i] == '\\'; ++i) ++count;
  if (i < line.size() && line[i] == '"') {
    arg.append(count / 2, '\\');
    if (count % 2 == 1) {
      arg.push_back('"');
      ++i;
    }
  } else {
    arg.append(count, '\\');
  }
}

// One word from line[i], not blank. Inside double quotes, "" is a literal
// quote: the quoting goes on by the C runtime's rules and ends by the
// system's. In the system's terms, each quote of a run steps a state on (0
// outside, 1 inside, 2 just closed), and the step after 2 is a literal quote
// that leaves the state at 0; a run that ends at 2 ends at 0.
std::string take_word(std::string_view line, std::size_t& i, Split_rules rules) {
  std::string arg;
  const std::size_t n = line.size();
  int quotes = 0;
  while (i < n && !(quotes == 0 && is_blank(line[i]))) {
    if (line[i] == '\\') {
      take_backslashes(line, i, arg);
    } else if (line[i] != '"') {
      arg.push_back(line[i++]);
    } else if (rules == Split_rules::c_runtime) {
      if (quotes == 1 && i + 1 < n && line[i + 1] == '"') {
        arg.push_back('"');
        i += 2;
      } else {
        quotes = 1 - quotes;
        ++i;
      }
    } else {
      for (; i < n && line[i] == '"'; ++i) {
        if (++quotes == 3) {
          arg.push_back('"');
          quotes = 0;
        }
      }
      if (quotes == 2) quotes = 0;
    }
  }
  return arg;
}

std::vector<std::string> split_command_line(std::string_view line, Split_rules rules) {
  std::vector<std::string> args;
  if (line.empty()) return args;
  std::size_t i = 0;
  args.push_back(take_program_name(line, i, rules));
  for (;;) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i >= line.size()) return args;
    args.push_back(take_word(line, i, rules));
  }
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
  return split_command_line(line, Split_rules::c_runtime);
}

std::vector<std::string> split_process_command_line(std::string_view line) {
  return split_command_line(line, Split_rules::system);
}

}  // namespace platform
