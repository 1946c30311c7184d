// The Windows command-line quoting: any words (the input cut at NUL bytes)
// quoted into one command line after a program name come back, split by the
// C runtime's rules, as the same words. Any line (the whole input) split,
// quoted again and split again gives the same words.
#include "common/platform/cmdline_quote.hpp"

#include "fuzz_check.hpp"

namespace {

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += "[" + w + "]";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);

  std::vector<std::string> argv{"C:\\Program Files\\Velq\\bin\\ocamlfind.exe"};
  for (auto& word : fuzz::fields(input)) argv.push_back(std::move(word));
  const std::string line = platform::build_windows_command_line(argv);
  const auto split = platform::split_windows_command_line(line);
  fuzz::check(split == argv, "quoted words do not come back", {line, joined(split)});

  // Splitting is quoting's inverse; a NUL cannot be on a command line.
  if (input.find('\0') != std::string_view::npos) return 0;
  const auto words = platform::split_windows_command_line(input);
  if (words.empty()) return 0;
  // The program name is read by other rules: it comes back only when it
  // needs no quotes.
  auto args = words;
  args.front() = "prog.exe";
  const std::string requoted = platform::build_windows_command_line(args);
  fuzz::check(platform::split_windows_command_line(requoted) == args,
              "split words quoted again do not come back", {input, requoted});

  const bool batch = platform::is_batch_file_name(words.front());
  const auto cmd = platform::batch_command_line("C:\\Windows\\System32\\cmd.exe",
                                                batch ? words.front() : "run.bat", args);
  if (cmd) fuzz::check(cmd->ends_with('"'), "a batch command line is not closed", {*cmd});
  return 0;
}
