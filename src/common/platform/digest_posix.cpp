// Digests on libmd.
#include "common/platform/digest.hpp"

// libmd's headers use the BSD integer types without including them.
#include <sys/types.h>

#include <md5.h>
#include <sha2.h>

namespace platform::digest {
namespace {

// Writes the high half of each byte first and keeps leading zeros, so 0x0a gives "0a" and the text
// is always twice as long as the input.
std::string to_hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    hex.push_back(digits[bytes[i] >> 4]);
    hex.push_back(digits[bytes[i] & 0x0f]);
  }
  return hex;
}

}  // namespace

std::string md5_hex(std::string_view data) {
  MD5_CTX ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, reinterpret_cast<const uint8_t*>(data.data()), data.size());
  unsigned char out[MD5_DIGEST_LENGTH];
  MD5Final(out, &ctx);
  return to_hex(out, sizeof out);
}

// Defined here so that libmd's context type stays out of the shared header, which knows State only
// by name.
struct Sha256::State {
  SHA2_CTX ctx;
};

// A new State holds an uninitialised context; SHA256Init must run before the first add.
Sha256::Sha256() : state_(new State) { SHA256Init(&state_->ctx); }

// Must come after State's definition, since delete needs the complete type.
Sha256::~Sha256() { delete state_; }

void Sha256::add(std::string_view data) {
  SHA256Update(&state_->ctx, reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

std::string Sha256::finish_hex() {
  unsigned char out[SHA256_DIGEST_LENGTH];
  SHA256Final(out, &state_->ctx);
  // Ready for a new digest, as after construction.
  SHA256Init(&state_->ctx);
  return to_hex(out, sizeof out);
}

std::string sha256_hex(std::string_view data) {
  Sha256 sha;
  sha.add(data);
  return sha.finish_hex();
}

}  // namespace platform::digest
