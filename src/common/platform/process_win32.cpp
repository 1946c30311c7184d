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

Could_not_start could_not_start(std::string_view program, std::string_view why) {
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

// What CreateProcessW is given, worked out before any handle is made.
struct Start_plan {
  std::string application;
  std::string line;
  std::optional<std::wstring> block;  // the child's own environment, when asked
  std::optional<std::wstring> cwd;
};

// The program that runs (cmd.exe for a batch file), its command line, its
// environment block and its directory; or why the command cannot start.
std::variant<Start_plan, Could_not_start> plan_start(const std::vector<std::string>& argv,
                                                     const Options& options) {
  const std::string& program = argv[0];
  std::optional<std::string> child_path;
  if (options.env) child_path = options.env->get("PATH");
  const auto resolved = find_executable(
      program, child_path ? std::optional<std::string_view>(*child_path) : std::nullopt);
  if (!resolved) return could_not_start(program, win32::system_message(ERROR_FILE_NOT_FOUND));
  const bool file_run = is_command_processor(*resolved) && runs_a_file(argv);
  if (file_run && (argv[2].find_first_of("\"%\r\n") != std::string::npos ||
                   argv[2].ends_with('.') || argv[2].ends_with(' ')))
    return could_not_start(
        program,
        fmt::format("the path {:?} cannot be passed to the command processor safely", argv[2]));
  Start_plan plan;
  plan.application = *resolved;
  if (file_run) {
    plan.line = file_run_line(argv);
  } else if (is_batch_file_name(*resolved)) {
    const auto cmd_exe = system_command_processor();
    if (!cmd_exe)
      return could_not_start(program,
                             win32::last_error("cannot find the command processor").message);
    auto batch_line = batch_command_line(*cmd_exe, absolute_batch_path(*resolved),
                                         std::vector<std::string>(argv.begin() + 1, argv.end()));
    if (!batch_line) return could_not_start(program, batch_line.error().message);
    plan.application = *cmd_exe;
    plan.line = std::move(*batch_line);
  } else {
    plan.line = build_windows_command_line(argv);
  }

  if (options.env) {
    auto made = environment_block(*options.env);
    if (auto* why = std::get_if<std::string>(&made)) return could_not_start(program, *why);
    plan.block = std::move(std::get<std::wstring>(made));
  }

  // CreateProcessW says only "invalid directory name" for a missing one.
  if (options.cwd) {
    plan.cwd = win32::to_wide(*options.cwd);
    const DWORD attributes = GetFileAttributesW(plan.cwd->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      const DWORD code = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY;
      return could_not_start(program, fmt::format("cannot change to directory {}: {}", *options.cwd,
                                                  win32::system_message(code)));
    }
  }
  return plan;
}

// The child's standard streams: a pipe for what is fed or captured, a copy
// of ours for the rest.
struct Child_streams {
  std::optional<Pipe> in, out, err;
  Handle child_in, child_out, child_err;
};

// Nullopt, with the system's last error, when a pipe cannot be made.
std::optional<Child_streams> make_streams(const Options& options) {
  Child_streams streams;
  if (options.stdin_text && !(streams.in = make_pipe(true))) return std::nullopt;
  if (options.capture_stdout && !(streams.out = make_pipe(false))) return std::nullopt;
  if (options.capture_stderr && !(streams.err = make_pipe(false))) return std::nullopt;
  streams.child_in =
      streams.in ? std::move(streams.in->child) : inherited_std_handle(STD_INPUT_HANDLE);
  streams.child_out =
      streams.out ? std::move(streams.out->child) : inherited_std_handle(STD_OUTPUT_HANDLE);
  streams.child_err =
      streams.err ? std::move(streams.err->child) : inherited_std_handle(STD_ERROR_HANDLE);
  return streams;
}

// Starts the planned process on the streams; the child's ends are closed
// here, as the child holds its own copies and ours would keep the pipes open.
std::variant<Handle, Could_not_start> start(const std::string& program, Start_plan& plan,
                                            Child_streams& streams) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = streams.child_in.get();
  startup.hStdOutput = streams.child_out.get();
  startup.hStdError = streams.child_err.get();

  std::wstring wide_application = win32::to_wide(plan.application);
  std::wstring command_line = win32::to_wide(plan.line);
  PROCESS_INFORMATION info{};
  flush_own_output();
  const BOOL started = CreateProcessW(wide_application.c_str(), command_line.data(), nullptr,
                                      nullptr, TRUE, plan.block ? CREATE_UNICODE_ENVIRONMENT : 0,
                                      plan.block ? plan.block->data() : nullptr,
                                      plan.cwd ? plan.cwd->c_str() : nullptr, &startup, &info);
  const DWORD start_error = GetLastError();
  streams.child_in.reset();
  streams.child_out.reset();
  streams.child_err.reset();
  if (!started) return could_not_start(program, win32::system_message(start_error));
  CloseHandle(info.hThread);
  return Handle(info.hProcess);
}

// Feeds the child's standard input and drains its captured outputs together,
// so that a child blocked on one full pipe never deadlocks with us.
void communicate(Child_streams& streams, const Options& options, Run& result) {
  std::thread feeder, error_reader;
  if (streams.in)
    feeder = std::thread([&] {
      write_all(streams.in->parent.get(), *options.stdin_text);
      streams.in->parent.reset();
    });
  if (streams.err)
    error_reader = std::thread([&] { read_all(streams.err->parent.get(), result.error_output); });
  if (streams.out) read_all(streams.out->parent.get(), result.output);
  if (error_reader.joinable()) error_reader.join();
  if (feeder.joinable()) feeder.join();
}

Outcome wait_for(const std::string& program, const Handle& process) {
  WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code))
    return could_not_start(program, win32::last_error("cannot wait for the process").message);
  return Exited{static_cast<int>(code)};
}

}  // namespace

Run run(const std::vector<std::string>& argv, const Options& options) {
  Run result{Could_not_start{}, {}, {}};
  if (auto refused = detail::refusal(argv, options)) {
    result.outcome = Could_not_start{*refused};
    return result;
  }
  const std::string& program = argv[0];
  auto planned = plan_start(argv, options);
  if (auto* failed = std::get_if<Could_not_start>(&planned)) {
    result.outcome = std::move(*failed);
    return result;
  }
  auto streams = make_streams(options);
  if (!streams) {
    result.outcome = could_not_start(program, win32::last_error("cannot make a pipe").message);
    return result;
  }
  Ignore_interrupts ignoring(options.ignore_interrupts);
  auto started = start(program, std::get<Start_plan>(planned), *streams);
  if (auto* failed = std::get_if<Could_not_start>(&started)) {
    result.outcome = std::move(*failed);
    return result;
  }
  const Handle process = std::move(std::get<Handle>(started));
  communicate(*streams, options, result);
  result.outcome = wait_for(program, process);
  return result;
}

int current_pid() { return static_cast<int>(GetCurrentProcessId()); }

}  // namespace platform::process
