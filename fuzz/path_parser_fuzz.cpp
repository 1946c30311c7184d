// The path parser, in the POSIX and in the Windows style, on any text: a
// path is accepted in its canonical form, which parses to itself, or refused
// with the path library's message; the operations on an accepted path keep
// the promises of their documentation.
#include "common/base/path.hpp"

#include "fuzz_check.hpp"

namespace {

namespace path = base::path;

void check_style(std::string_view text, base::PathStyle style) {
  const auto parsed = path::of_string(text, style);
  if (!parsed) {
    fuzz::check(parsed.error().message.ends_with(": invalid path"),
                "a refusal is not the path library's", {text, parsed.error().message});
    return;
  }
  const std::string& p = *parsed;
  const auto again = path::of_string(p, style);
  fuzz::check(again && *again == p, "a parsed path does not parse to itself", {text, p});

  const std::string normal = path::normalize(p, style);
  fuzz::check(path::normalize(normal, style) == normal, "normalising twice changes the path",
              {p, normal});
  fuzz::check(path::of_string(normal, style).has_value(), "a normal form is no path", {p, normal});
  fuzz::check(path::is_absolute(normal, style) == path::is_absolute(p, style),
              "normalising changes whether a path is absolute", {p, normal});

  const std::string parent = path::parent(p, style);
  fuzz::check(path::is_dir_path(parent, style), "a parent is not in directory form", {p, parent});
  if (path::is_root(p, style))
    fuzz::check(parent == p, "a root's parent is not itself", {p, parent});
  fuzz::check(path::is_dir_path(path::dirname_dir_form(p, style), style),
              "a dirname is not in directory form", {p});

  const std::string dir = path::to_dir_path(p, style);
  fuzz::check(path::is_dir_path(dir, style), "to_dir_path gives no directory path", {p, dir});
  path::rem_empty_seg(p, style);
  path::basename(p, style);
  path::segments(p, style);

  fuzz::check(path::is_prefix(p, p, style), "a path is not a prefix of itself", {p});
  const std::string child = path::join(p, "seg", style);
  fuzz::check(path::is_prefix(p, child, style), "a path is not a prefix of its child", {p, child});
  fuzz::check(path::basename(child, style) == "seg", "a joined segment is not the basename",
              {p, child});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text(data, size);
  check_style(text, base::PathStyle::posix);
  check_style(text, base::PathStyle::windows);
  return 0;
}
