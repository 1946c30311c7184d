// The launcher's compiler cache-entry reader on any text: a list of
// (NAME VALUE) pairs is read, anything else refused with a message naming
// the file; what is read is written back as the launcher writes an entry,
// reads back the same, and applies in either path style.
#include "launcher/compiler_cache.hpp"

#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::string_view file = "compiler-cache/entry.sexp";
  const auto pairs = with_velq::read_pair_list(fuzz::text(data, size), file);
  if (!pairs) {
    fuzz::check(pairs.error().message.starts_with(std::string(file) + ": "),
                "an error does not name the file", {pairs.error().message});
    return 0;
  }
  const std::string printed = with_velq::print_pair_list(*pairs);
  const auto again = with_velq::read_pair_list(printed, file);
  fuzz::check(again.has_value(), "a written entry does not read back",
              {printed, again ? "" : again.error().message});
  fuzz::check(*again == *pairs, "a written entry reads back as another", {printed});

  for (auto style : {base::PathStyle::posix, base::PathStyle::windows}) {
    const auto changes = with_velq::do_set_changes(*pairs, "/usr/bin", style);
    fuzz::check(changes.size() == pairs->size(), "not one environment change per pair");
  }
  with_velq::retain(*pairs);
  return 0;
}
