/*
 * Answers questions about a target ABI from one constant table in which an entry's position equals
 * the enumerator's index. Lookups that start from an ABI index the table directly through row();
 * of_string goes the other way and scans the names, and of_enum checks a plain integer against min
 * and max before casting it. A new ABI therefore needs an enumerator, a table entry at the same
 * position and a matching max, changed together.
 */
#include "installer/api/abi_v2.hpp"

#include <array>
#include <string>

namespace velq_install_api::abi_v2 {

namespace {

enum class Family { android, darwin, linux_, windows };

struct Row {
  std::string_view name;
  std::string_view canonical;
  Family family;
  int word_size;
};

// Linux_arm64 has index 6 and so must stay the seventh entry. Two swapped entries would still
// compile, but both ABIs would then report the other's name, family and word size.
constexpr std::array<Row, 15> rows{{
    {"Android_arm64v8a", "android_arm64v8a", Family::android, 64},
    {"Android_arm32v7a", "android_arm32v7a", Family::android, 32},
    {"Android_x86", "android_x86", Family::android, 32},
    {"Android_x86_64", "android_x86_64", Family::android, 64},
    {"Darwin_arm64", "darwin_arm64", Family::darwin, 64},
    {"Darwin_x86_64", "darwin_x86_64", Family::darwin, 64},
    {"Linux_arm64", "linux_arm64", Family::linux_, 64},
    {"Linux_arm32v6", "linux_arm32v6", Family::linux_, 32},
    {"Linux_arm32v7", "linux_arm32v7", Family::linux_, 32},
    {"Linux_x86_64", "linux_x86_64", Family::linux_, 64},
    {"Linux_x86", "linux_x86", Family::linux_, 32},
    {"Windows_x86_64", "windows_x86_64", Family::windows, 64},
    {"Windows_x86", "windows_x86", Family::windows, 32},
    {"Windows_arm64", "windows_arm64", Family::windows, 64},
    {"Windows_arm32", "windows_arm32", Family::windows, 32},
}};

// There is no bounds check: the argument must be a declared enumerator, as the results of of_enum
// and of_string are.
const Row& row(Abi_v2 abi) { return rows[static_cast<std::size_t>(abi)]; }

}  // namespace

bool equal(Abi_v2 a, Abi_v2 b) { return a == b; }
// Indexes run from 0 to 14, so the subtraction cannot overflow; Linux_x86 (10) against
// Windows_x86_64 (11) gives -1.
int compare(Abi_v2 a, Abi_v2 b) { return to_enum(a) - to_enum(b); }

int to_enum(Abi_v2 abi) { return static_cast<int>(abi); }

std::optional<Abi_v2> of_enum(int index) {
  if (index < min || index > max) return std::nullopt;
  return static_cast<Abi_v2>(index);
}

base::Result<Abi_v2> of_string(std::string_view text) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].name == text) return static_cast<Abi_v2>(i);
  return base::fail("Unknown v2 ABI: " + std::string(text));
}

std::string_view to_string(Abi_v2 abi) { return row(abi).name; }
std::string_view show(Abi_v2 abi) { return row(abi).name; }
std::string_view to_canonical_string(Abi_v2 abi) { return row(abi).canonical; }
std::string pp(Abi_v2 abi) { return std::string(to_string(abi)); }

bool is_windows(Abi_v2 abi) { return row(abi).family == Family::windows; }
bool is_linux(Abi_v2 abi) { return row(abi).family == Family::linux_; }
bool is_darwin(Abi_v2 abi) { return row(abi).family == Family::darwin; }
bool is_android(Abi_v2 abi) { return row(abi).family == Family::android; }
int word_size(Abi_v2 abi) { return row(abi).word_size; }

const std::vector<Abi_v2>& values() {
  // Built once, on the first call, in index order; later calls return the same vector.
  static const std::vector<Abi_v2> all = [] {
    std::vector<Abi_v2> v;
    for (int i = min; i <= max; ++i) v.push_back(static_cast<Abi_v2>(i));
    return v;
  }();
  return all;
}

}  // namespace velq_install_api::abi_v2
