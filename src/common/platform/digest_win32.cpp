// MD5 and SHA-256 computed by the program itself. The system's provider
// (CNG's bcrypt.dll) is not used: under wine its load at start-up brings in
// a cryptography library and costs more than a third of a process start,
// while the digests the programs need are of a few short strings.
#include "common/platform/digest.hpp"

#include "common/base/message_digest.hpp"

namespace platform::digest {

std::string md5_hex(std::string_view data) {
  base::digest::Md5 md5;
  md5.add(data);
  return md5.finish_hex();
}

std::string sha256_hex(std::string_view data) {
  base::digest::Sha256 sha;
  sha.add(data);
  return sha.finish_hex();
}

struct Sha256::State {
  base::digest::Sha256 sha;
};

Sha256::Sha256() : state_(new State) {}
Sha256::~Sha256() { delete state_; }

void Sha256::add(std::string_view data) { state_->sha.add(data); }

std::string Sha256::finish_hex() { return state_->sha.finish_hex(); }

}  // namespace platform::digest
