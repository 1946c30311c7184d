// The reader of opam's files on any text: it says whether opam could read
// it without failing, and what it takes for readable stays so when a field
// or a comment is added around it.
#include "runtime/lib/opam_file_syntax.hpp"

#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(fuzz::text(data, size));
  const bool readable = init_system::opam_file_readable(text);
  const auto packages = init_system::opam_formula_packages(text, "invariant");
  if (!readable) return 0;
  fuzz::check(init_system::opam_file_readable("opam-version: \"2.0\"\n" + text),
              "a readable text is not once a field comes before it", {text});
  fuzz::check(init_system::opam_file_readable(text + "\n# a comment\nx: [\"y\" {z}]\n"),
              "a readable text is not once a comment and a field follow it", {text});
  fuzz::check(!packages || text.find("invariant") != std::string::npos,
              "an invariant's packages read from a text without one", {text});
  return 0;
}
