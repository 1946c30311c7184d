// The target ABIs an installation can be for.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "common/base/result.hpp"

namespace velq_install_api {

// The index is the order of declaration.
enum class Abi_v2 {
  Android_arm64v8a,
  Android_arm32v7a,
  Android_x86,
  Android_x86_64,
  Darwin_arm64,
  Darwin_x86_64,
  Linux_arm64,
  Linux_arm32v6,
  Linux_arm32v7,
  Linux_x86_64,
  Linux_x86,
  Windows_x86_64,
  Windows_x86,
  Windows_arm64,
  Windows_arm32,
};

namespace abi_v2 {

bool equal(Abi_v2 a, Abi_v2 b);
// Negative, zero or positive by index.
int compare(Abi_v2 a, Abi_v2 b);

inline constexpr int min = 0;
inline constexpr int max = 14;
int to_enum(Abi_v2 abi);
std::optional<Abi_v2> of_enum(int index);

// Only the capitalised names are accepted ("Windows_x86_64", not
// "windows_x86_64"); anything else gives "Unknown v2 ABI: <text>".
base::Result<Abi_v2> of_string(std::string_view text);
std::string_view to_string(Abi_v2 abi);
std::string_view show(Abi_v2 abi);
// The lower-case name that names the ABI directories.
std::string_view to_canonical_string(Abi_v2 abi);
std::string pp(Abi_v2 abi);

bool is_windows(Abi_v2 abi);
bool is_linux(Abi_v2 abi);
bool is_darwin(Abi_v2 abi);
bool is_android(Abi_v2 abi);
int word_size(Abi_v2 abi);

const std::vector<Abi_v2>& values();

}  // namespace abi_v2
}  // namespace velq_install_api
