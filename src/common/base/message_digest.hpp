// MD5 and SHA-256 computed by the program itself, for the hosts where the
// system's provider costs more to load than the digest does to compute
// (platform/digest.hpp is the interface the rest of the code uses).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base::digest {

// The compression functions: 64-byte blocks into the chaining state.
struct Md5_core {
  static constexpr bool big_endian = false;
  static constexpr std::size_t state_words = 4;
  static constexpr std::size_t digest_words = 4;
  static const std::array<std::uint32_t, state_words> initial;
  static void compress(std::array<std::uint32_t, state_words>& state, const unsigned char* block);
};

struct Sha256_core {
  static constexpr bool big_endian = true;
  static constexpr std::size_t state_words = 8;
  static constexpr std::size_t digest_words = 8;
  static const std::array<std::uint32_t, state_words> initial;
  static void compress(std::array<std::uint32_t, state_words>& state, const unsigned char* block);
};

// A digest fed in pieces; finish_hex() gives the lower-case hexadecimal
// digest and starts a new one.
template <class Core>
class Block_digest {
 public:
  void add(std::string_view data);
  std::string finish_hex();

 private:
  std::array<std::uint32_t, Core::state_words> state_ = Core::initial;
  std::array<unsigned char, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;  // bytes added so far
};

using Md5 = Block_digest<Md5_core>;
using Sha256 = Block_digest<Sha256_core>;

extern template class Block_digest<Md5_core>;
extern template class Block_digest<Sha256_core>;

}  // namespace base::digest
