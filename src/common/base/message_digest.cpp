// MD5 after RFC 1321 and SHA-256 after FIPS 180-4, on 32-bit words.
#include "common/base/message_digest.hpp"

#include <algorithm>
#include <bit>

namespace base::digest {
namespace {

// Puts the word together byte by byte, so the result depends on neither the host's byte order nor
// the pointer's alignment: 01 02 03 04 gives 0x04030201. Each byte is widened before its shift,
// which keeps the shift by 24 out of signed int.
std::uint32_t load_le(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

// The counterpart of load_le for SHA-256: 01 02 03 04 gives 0x01020304.
std::uint32_t load_be(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
         std::uint32_t{p[3]};
}

// Sines: the integer part of 2^32 * |sin(i + 1)|.
constexpr std::array<std::uint32_t, 64> md5_sines = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The rotation of each step; four per round, repeated.
constexpr std::array<int, 16> md5_shifts = {7, 12, 17, 22, 5, 9,  14, 20,
                                            4, 11, 16, 23, 6, 10, 15, 21};

// The first 32 bits of the fractional parts of the cube roots of the first
// 64 primes.
constexpr std::array<std::uint32_t, 64> sha256_constants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

}  // namespace

const std::array<std::uint32_t, 4> Md5_core::initial = {0x67452301, 0xefcdab89, 0x98badcfe,
                                                        0x10325476};

// Mixes one block into the state. It reads 64 bytes from `block` without a check, so the caller
// must hold a whole block. The additions are meant to wrap modulo 2^32, which unsigned arithmetic
// guarantees.
void Md5_core::compress(std::array<std::uint32_t, 4>& state, const unsigned char* block) {
  std::array<std::uint32_t, 16> x;
  for (std::size_t i = 0; i < 16; ++i) x[i] = load_le(block + 4 * i);
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (std::size_t i = 0; i < 64; ++i) {
    std::uint32_t f;
    std::size_t g;
    // Four rounds of 16 steps, each with its own mixing function and its own order of reading the
    // block. In each round g visits every word once: the second round starts at i = 16 with words
    // 1, 6, 11, 0.
    switch (i / 16) {
      case 0:
        f = (b & c) | (~b & d);
        g = i;
        break;
      case 1:
        f = (d & b) | (~d & c);
        g = (5 * i + 1) % 16;
        break;
      case 2:
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
        break;
      default:
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
        break;
    }
    // The shift index takes the round's group of four and the step within it: i = 21 gives 1 * 4 +
    // 1 = 5, a rotation by 9. This must be worked out before the shuffle below, as it needs the
    // old a, b, c and d.
    const std::uint32_t rotated =
        std::rotl(a + f + md5_sines[i] + x[g], md5_shifts[(i / 16) * 4 + i % 4]);
    // The order matters: each variable is read before it is overwritten, and b changes last, once
    // c has taken its old value.
    a = d;
    d = c;
    c = b;
    b += rotated;
  }
  // Added to the old state rather than replacing it, so the result depends on the blocks before
  // this one too.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

const std::array<std::uint32_t, 8> Sha256_core::initial = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Like Md5_core::compress, reads 64 bytes unchecked and updates the state in place, but first
// stretches the 16 words of the block to 64, one for each step.
void Sha256_core::compress(std::array<std::uint32_t, 8>& state, const unsigned char* block) {
  std::array<std::uint32_t, 64> w;
  for (std::size_t i = 0; i < 16; ++i) w[i] = load_be(block + 4 * i);
  // Each new word looks back 2, 7, 15 and 16 places, so the loop must go upwards from 16: w[16]
  // comes from w[14], w[9], w[1] and w[0].
  for (std::size_t i = 16; i < 64; ++i) {
    const std::uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::array<std::uint32_t, 8> v = state;
  for (std::size_t i = 0; i < 64; ++i) {
    // The binding copies v, so the eight names keep this step's old values while v is rebuilt
    // below.
    const auto [a, b, c, d, e, f, g, h] = v;
    const std::uint32_t sum1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
    const std::uint32_t choose = (e & f) ^ (~e & g);
    const std::uint32_t t1 = h + sum1 + choose + sha256_constants[i] + w[i];
    const std::uint32_t sum0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
    const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    // Everything moves along one place; only the new first value and the new fifth, d + t1, are
    // computed.
    v = {t1 + sum0 + majority, a, b, c, d + t1, e, f, g};
  }
  for (std::size_t i = 0; i < 8; ++i) state[i] += v[i];
}

// Collects input until a block is full, so how a message is cut into calls does not change its
// digest. Between calls `buffered_` stays below the block size: 100 bytes added to an empty buffer
// compress 64 and leave 36 waiting.
template <class Core>
void Block_digest<Core>::add(std::string_view data) {
  length_ += data.size();
  while (!data.empty()) {
    const std::size_t n = std::min(data.size(), buffer_.size() - buffered_);
    std::copy_n(data.data(), n, buffer_.data() + buffered_);
    buffered_ += n;
    data.remove_prefix(n);
    if (buffered_ == buffer_.size()) {
      Core::compress(state_, buffer_.data());
      buffered_ = 0;
    }
  }
}

// Pads the message through add, prints the state and resets the object, so a second call does not
// repeat the digest. The bit count is taken first because add counts the padding in `length_` as
// well.
template <class Core>
std::string Block_digest<Core>::finish_hex() {
  // A one bit, zeros up to 8 bytes short of a block's end, and the length
  // in bits in the last 8 bytes, in the algorithm's byte order.
  const std::uint64_t bits = length_ * 8;
  // For a three-byte message, 24 bits, the byte 0x18 lands last in big-endian order and first in
  // little-endian.
  std::array<unsigned char, 8> length{};
  for (std::size_t i = 0; i < 8; ++i)
    length[Core::big_endian ? 7 - i : i] = static_cast<unsigned char>(bits >> (8 * i));
  // With 3 bytes buffered the pad is 53, and 3 + 53 + 8 fills one block. With 60 the length no
  // longer fits, so the pad is 60 and the total 128, two blocks. The pad is at least 1 (at 55), so
  // tail[0] exists.
  const std::size_t pad = (buffered_ < 56 ? 56 : 120) - buffered_;
  std::string tail(pad, '\0');
  tail[0] = '\x80';
  tail.append(length.begin(), length.end());
  add(tail);

  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  // Bytes leave each word in the order they were loaded: for big-endian the shifts run 24, 16, 8,
  // 0, otherwise 0, 8, 16, 24.
  for (std::size_t i = 0; i < Core::digest_words; ++i) {
    for (std::size_t j = 0; j < 4; ++j) {
      const unsigned shift = 8 * (Core::big_endian ? 3 - j : j);
      const auto byte = static_cast<unsigned char>(state_[i] >> shift);
      hex.push_back(digits[byte >> 4]);
      hex.push_back(digits[byte & 0xf]);
    }
  }
  *this = Block_digest();
  return hex;
}

// The template's members are defined in this source file, so other files can link only to the
// instantiations made here; another core needs its own line.
template class Block_digest<Md5_core>;
template class Block_digest<Sha256_core>;

}  // namespace base::digest
