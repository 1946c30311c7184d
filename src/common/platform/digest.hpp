// Message digests as lower-case hexadecimal text.
#pragma once

#include <string>
#include <string_view>

namespace platform::digest {

std::string md5_hex(std::string_view data);
std::string sha256_hex(std::string_view data);

// Incremental SHA-256 for keys built from several strings.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void add(std::string_view data);
  std::string finish_hex();

 private:
  struct State;
  State* state_;
};

}  // namespace platform::digest
