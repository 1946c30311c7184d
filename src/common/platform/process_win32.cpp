// Child processes with CreateProcessW: the command line quoted by the
// C runtime's rules, a sorted UTF-16 environment block, and the standard
// streams either inherited or connected to pipes.
#include "common/platform/process.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "common/base/path.hpp"
#include "common/base/strings.hpp"
#include "common/platform/cmdline_quote.hpp"
#include "common/platform/env.hpp"
#include "common/platform/exe_lookup.hpp"
#include "common/platform/win32_text.hpp"

namespace platform::process {
namespace {

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      h_ = std::exchange(other.h_, nullptr);
    }
    return *this;
  }
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void reset() {
    if (h_ != nullptr) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

Outcome could_not_start(std::string_view program, std::string_view why) {
  return Could_not_start{fmt::format("{}: {}", program, why)};
}

// "NAME=value\0...\0\0", sorted by name without regard to case, as the
// system keeps its own block. An entry that would read back as other
// variables (a name with '=', a NUL byte) is refused by name.
std::variant<std::wstring, std::string> environment_block(const base::EnvMap& env) {
  std::vector<std::pair<std::wstring, std::wstring>> entries;
  for (const auto& [name, value] : env.entries()) {
    if (name.empty() || name.find('=') != std::string::npos ||
        name.find('\0') != std::string::npos || value.find('\0') != std::string::npos)
      return fmt::format("invalid environment variable {:?}", name);
    entries.emplace_back(win32::to_wide(name), win32::to_wide(value));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return CompareStringOrdinal(a.first.c_str(), -1, b.first.c_str(), -1, TRUE) == CSTR_LESS_THAN;
  });
  std::wstring block;
  for (const auto& [name, value] : entries) {
    block += name;
    block += L'=';
    block += value;
    block += L'\0';
  }
  if (block.empty()) block += L'\0';
  block += L'\0';
  return block;
}

SECURITY_ATTRIBUTES inheritable() {
  SECURITY_ATTRIBUTES sa{};
  sa.nLength = sizeof(sa);
  sa.bInheritHandle = TRUE;
  return sa;
}

// An inheritable copy of one of our standard handles; the NUL device when
// we have none, so that the child's stream is never a stray handle.
Handle inherited_std_handle(DWORD which) {
  HANDLE own = GetStdHandle(which);
  HANDLE copy = nullptr;
  if (own != nullptr && own != INVALID_HANDLE_VALUE &&
      DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE,
                      DUPLICATE_SAME_ACCESS))
    return Handle(copy);
  SECURITY_ATTRIBUTES sa = inheritable();
  const DWORD access = which == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE;
  return Handle(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING,
                            0, nullptr));
}

// A pipe whose child end is inheritable and whose parent end is not.
struct Pipe {
  Handle parent;
  Handle child;
};

std::optional<Pipe> make_pipe(bool child_reads) {
  SECURITY_ATTRIBUTES sa = inheritable();
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &sa, 0)) return std::nullopt;
  Pipe pipe;
  pipe.parent = Handle(child_reads ? write_end : read_end);
  pipe.child = Handle(child_reads ? read_end : write_end);
  SetHandleInformation(pipe.parent.get(), HANDLE_FLAG_INHERIT, 0);
  return pipe;
}

void read_all(HANDLE h, std::string& out) {
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(h, buffer, sizeof(buffer), &n, nullptr) && n > 0) out.append(buffer, n);
}

// A child that exits without reading its input ends the writing early.
void write_all(HANDLE h, std::string_view text) {
  while (!text.empty()) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 20));
    if (!WriteFile(h, text.data(), chunk, &n, nullptr)) return;
    text.remove_prefix(n);
  }
}

BOOL WINAPI ignore_interrupt(DWORD type) {
  return type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT;
}

// A handler routine rather than SetConsoleCtrlHandler(nullptr, TRUE): the
// latter would be inherited by the child, which must keep the default.
class Ignore_interrupts {
 public:
  explicit Ignore_interrupts(bool on) : on_(on && SetConsoleCtrlHandler(ignore_interrupt, TRUE)) {}
  ~Ignore_interrupts() {
    if (on_) SetConsoleCtrlHandler(ignore_interrupt, FALSE);
  }
  Ignore_interrupts(const Ignore_interrupts&) = delete;
  Ignore_interrupts& operator=(const Ignore_interrupts&) = delete;

 private:
  bool on_;
};

// The command processor of the system directory, which runs batch files
// ourselves rather than through CreateProcessW's own hand-off to cmd.exe,
// so that the command line it reads is the one built here.
std::optional<std::string> system_command_processor() {
  const auto dir = win32::sized_text(
      [](wchar_t* buffer, DWORD size) { return GetSystemDirectoryW(buffer, size); });
  if (!dir) return std::nullopt;
  return base::path::join(win32::to_utf8(*dir), "cmd.exe", base::PathStyle::windows);
}

// A batch file's path made absolute against our own directory, as
// CreateProcessW reads a program path, so that a working directory of the
// child's own does not change which file cmd.exe runs. A name ending in a
// dot or a space stays as it is, to be refused: GetFullPathNameW would drop
// that ending.
std::string absolute_batch_path(const std::string& path) {
  if (path.ends_with('.') || path.ends_with(' ')) return path;
  const std::wstring wide = win32::to_wide(path);
  const auto full = win32::sized_text([&wide](wchar_t* buffer, DWORD size) {
    return GetFullPathNameW(wide.c_str(), size, buffer, nullptr);
  });
  return full ? win32::to_utf8(*full) : path;
}

bool is_command_processor(const std::string& program) {
  return base::ascii_lowercase(base::path::basename(program, base::PathStyle::windows)) ==
         "cmd.exe";
}

// "cmd.exe /c <file>" runs that file. cmd.exe strips the first and the last
// double quote of the text after /c when the text holds characters such as
// '&' or '(' (which a user's TEMP can), so the path goes between two pairs
// of double quotes. '"', '%' and line breaks cannot be protected there, and
// a name ending in a dot or a space is not the file the system opens.
bool runs_a_file(const std::vector<std::string>& argv) {
  if (argv.size() != 3 || base::ascii_lowercase(argv[1]) != "/c") return false;
  const auto attributes = GetFileAttributesW(win32::to_wide(argv[2]).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string file_run_line(const std::vector<std::string>& argv) {
  return quote_windows_arg(argv[0]) + ' ' + argv[1] + " \"\"" + argv[2] + "\"\"";
}

void flush_own_output() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
}

}  // namespace

Run run(const std::vector<std::string>& argv, const Options& options) {
  Run result{Could_not_start{"empty command: there is no program to run"}, {}, {}};
  if (argv.empty()) return result;
  const std::string& program = argv[0];
  if (program.empty()) {
    result.outcome = Could_not_start{"empty program name: there is no program to run"};
    return result;
  }
  for (const std::string& arg : argv)
    if (arg.find('\0') != std::string::npos) {
      result.outcome = could_not_start(program, "an argument holds a NUL byte");
      return result;
    }

  std::optional<std::string> child_path;
  if (options.env) child_path = options.env->get("PATH");
  const auto resolved = find_executable(
      program, child_path ? std::optional<std::string_view>(*child_path) : std::nullopt);
  if (!resolved) {
    result.outcome = could_not_start(program, win32::system_message(ERROR_FILE_NOT_FOUND));
    return result;
  }
  const bool file_run = is_command_processor(*resolved) && runs_a_file(argv);
  if (file_run && (argv[2].find_first_of("\"%\r\n") != std::string::npos ||
                   argv[2].ends_with('.') || argv[2].ends_with(' '))) {
    result.outcome = could_not_start(
        program,
        fmt::format("the path {:?} cannot be passed to the command processor safely", argv[2]));
    return result;
  }
  std::string application = *resolved;
  std::string line;
  if (file_run) {
    line = file_run_line(argv);
  } else if (is_batch_file_name(*resolved)) {
    const auto cmd_exe = system_command_processor();
    if (!cmd_exe) {
      result.outcome =
          could_not_start(program, win32::last_error("cannot find the command processor").message);
      return result;
    }
    auto batch_line = batch_command_line(*cmd_exe, absolute_batch_path(*resolved),
                                         std::vector<std::string>(argv.begin() + 1, argv.end()));
    if (!batch_line) {
      result.outcome = could_not_start(program, batch_line.error().message);
      return result;
    }
    application = *cmd_exe;
    line = std::move(*batch_line);
  } else {
    line = build_windows_command_line(argv);
  }

  std::wstring block;
  if (options.env) {
    auto made = environment_block(*options.env);
    if (auto* why = std::get_if<std::string>(&made)) {
      result.outcome = could_not_start(program, *why);
      return result;
    }
    block = std::move(std::get<std::wstring>(made));
  }

  // CreateProcessW says only "invalid directory name" for a missing one.
  std::optional<std::wstring> cwd;
  if (options.cwd) {
    if (options.cwd->empty() || options.cwd->find('\0') != std::string::npos) {
      result.outcome =
          could_not_start(program, fmt::format("invalid working directory {:?}", *options.cwd));
      return result;
    }
    cwd = win32::to_wide(*options.cwd);
    const DWORD attributes = GetFileAttributesW(cwd->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      const DWORD code = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY;
      result.outcome =
          could_not_start(program, fmt::format("cannot change to directory {}: {}", *options.cwd,
                                               win32::system_message(code)));
      return result;
    }
  }

  std::optional<Pipe> in_pipe, out_pipe, err_pipe;
  if (options.stdin_text && !(in_pipe = make_pipe(true))) {
    result.outcome = could_not_start(program, win32::last_error("cannot make a pipe").message);
    return result;
  }
  if (options.capture_stdout && !(out_pipe = make_pipe(false))) {
    result.outcome = could_not_start(program, win32::last_error("cannot make a pipe").message);
    return result;
  }
  if (options.capture_stderr && !(err_pipe = make_pipe(false))) {
    result.outcome = could_not_start(program, win32::last_error("cannot make a pipe").message);
    return result;
  }
  Handle child_in = in_pipe ? std::move(in_pipe->child) : inherited_std_handle(STD_INPUT_HANDLE);
  Handle child_out =
      out_pipe ? std::move(out_pipe->child) : inherited_std_handle(STD_OUTPUT_HANDLE);
  Handle child_err = err_pipe ? std::move(err_pipe->child) : inherited_std_handle(STD_ERROR_HANDLE);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_in.get();
  startup.hStdOutput = child_out.get();
  startup.hStdError = child_err.get();

  std::wstring wide_application = win32::to_wide(application);
  std::wstring command_line = win32::to_wide(line);
  PROCESS_INFORMATION info{};
  Ignore_interrupts ignoring(options.ignore_interrupts);
  flush_own_output();
  const BOOL started = CreateProcessW(wide_application.c_str(), command_line.data(), nullptr,
                                      nullptr, TRUE, options.env ? CREATE_UNICODE_ENVIRONMENT : 0,
                                      options.env ? block.data() : nullptr,
                                      cwd ? cwd->c_str() : nullptr, &startup, &info);
  const DWORD start_error = GetLastError();
  // The child holds its own copies now; ours would keep the pipes open.
  child_in.reset();
  child_out.reset();
  child_err.reset();
  if (!started) {
    result.outcome = could_not_start(program, win32::system_message(start_error));
    return result;
  }
  Handle process(info.hProcess);
  CloseHandle(info.hThread);

  std::thread feeder, error_reader;
  if (in_pipe)
    feeder = std::thread([&] {
      write_all(in_pipe->parent.get(), *options.stdin_text);
      in_pipe->parent.reset();
    });
  if (err_pipe)
    error_reader = std::thread([&] { read_all(err_pipe->parent.get(), result.error_output); });
  if (out_pipe) read_all(out_pipe->parent.get(), result.output);
  if (error_reader.joinable()) error_reader.join();
  if (feeder.joinable()) feeder.join();

  WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) {
    result.outcome =
        could_not_start(program, win32::last_error("cannot wait for the process").message);
    return result;
  }
  result.outcome = Exited{static_cast<int>(code)};
  return result;
}

int current_pid() { return static_cast<int>(GetCurrentProcessId()); }

// Windows cannot replace a process image (the C runtime's exec functions
// start a new process and end the old one, which tells the waiting parent
// that the command is over while it still runs). So the child runs to its
// end while this process waits, and this process then exits with the
// child's code, through std::exit so that the at-exit clean-up happens.
base::Error exec_replace(const std::vector<std::string>& argv) {
  Options options;
  options.ignore_interrupts = true;
  const Run run_result = run(argv, options);
  if (const auto* failed = std::get_if<Could_not_start>(&run_result.outcome))
    return base::Error{failed->reason};
  flush_own_output();
  std::exit(*exit_code_of(run_result.outcome));
}

}  // namespace platform::process
