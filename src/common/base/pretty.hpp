// A small pretty-printer in the manner of OCaml's Format module: boxes, break
// hints and a right margin (78 by default), for the texts that wrap.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace base {

class Pretty {
 public:
  enum class Box { h, v, hv, hov, b };

  explicit Pretty(int margin = 78);
  ~Pretty();
  Pretty(const Pretty&) = delete;
  Pretty& operator=(const Pretty&) = delete;

  // Opens a box whose continuation lines are indented by `indent` relative
  // to the column where the box starts.
  Pretty& open(Box kind, int indent = 0);
  Pretty& close();
  // Text that is never broken; '\n' inside it forces a new line.
  Pretty& text(std::string_view s);
  // A break hint: `spaces` spaces if the line fits, else a new line indented
  // by the box's indentation plus `offset` ("@ " is break(1, 0), "@," is
  // break(0, 0)).
  Pretty& brk(int spaces = 1, int offset = 0);
  // A forced new line.
  Pretty& newline();

  // Closes every open box and returns what was printed.
  std::string finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Wraps words of `text` (split at spaces) in a "hov" box at the margin.
std::string wrap_words(std::string_view text, int margin = 78, int indent = 0);

}  // namespace base
