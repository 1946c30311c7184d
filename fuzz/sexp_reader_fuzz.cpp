// The S-expression reader on any text: it reads it or refuses it with a
// message that says where, and what it reads prints, in the machine and in
// the human form, to text that reads back to the same expressions.
#include "common/base/sexp.hpp"

#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text(data, size);
  const auto sexps = base::parse_sexps(text);
  const auto one = base::parse_sexp(text);
  if (!sexps) {
    fuzz::check(sexps.error().message.starts_with("line "), "an error names no place",
                {sexps.error().message});
    fuzz::check(!one, "one expression read from text that holds none");
    return 0;
  }
  fuzz::check(one.has_value() == (sexps->size() == 1), "reading exactly one expression disagrees");
  for (const base::Sexp& sexp : *sexps) {
    for (const std::string& printed : {base::to_string(sexp), base::to_string_hum(sexp)}) {
      const auto again = base::parse_sexp(printed);
      fuzz::check(again.has_value(), "a printed expression does not read back",
                  {printed, again ? "" : again.error().message});
      fuzz::check(*again == sexp, "a printed expression reads back as another", {printed});
    }
  }
  return 0;
}
