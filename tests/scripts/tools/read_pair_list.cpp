// read_pair_list FILE: reads a compiler-environment pair list the way
// with-velq reads the detection output, and prints each pair on a line as
// NAME=VALUE (a line feed inside a value as "\n"). A malformed list prints
// the reader's error on standard error and exits 1.
#include <cstdio>
#include <string>

#include "common/base/strings.hpp"
#include "common/platform/files.hpp"
#include "launcher/compiler_cache.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: read_pair_list FILE\n", stderr);
    return 2;
  }
  auto text = platform::files::read(argv[1]);
  if (!text) {
    std::fprintf(stderr, "%s\n", text.error().message.c_str());
    return 1;
  }
  auto pairs = with_velq::read_pair_list(*text, argv[1]);
  if (!pairs) {
    std::fprintf(stderr, "%s\n", pairs.error().message.c_str());
    return 1;
  }
  for (const auto& [name, value] : *pairs)
    std::printf("%s=%s\n", name.c_str(), base::replace_all(value, "\n", "\\n").c_str());
  return 0;
}
