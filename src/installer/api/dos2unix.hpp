// Line ends of text that a Windows program printed.
#pragma once

#include <string>
#include <string_view>

namespace velq_install_api {

// Removes every carriage return that stands directly before a line feed;
// other carriage returns stay.
std::string dos2unix(std::string_view text);

}  // namespace velq_install_api
