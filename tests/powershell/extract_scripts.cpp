// extract_scripts DIR: writes the embedded scripts tree into DIR exactly as
// velq and with-velq extract it (the PowerShell files as they ship), for the
// tests that run those files. An error prints its message and exits 1.
#include <cstdio>

#include "runtime/embedded/velq_runtimescripts.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: extract_scripts DIR\n", stderr);
    return 2;
  }
  auto extracted = velq_runtimescripts::extract_velq_scripts("2.1.1", argv[1]);
  if (!extracted) {
    std::fprintf(stderr, "%s\n", extracted.error().message.c_str());
    return 1;
  }
  return 0;
}
