/*
 * Copies text in one pass, dropping the carriage return of each CR LF pair.
 */
#include "installer/api/dos2unix.hpp"

namespace velq_install_api {

std::string dos2unix(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The length test precedes the look-ahead, so a final return is kept.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

}  // namespace velq_install_api
