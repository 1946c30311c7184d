// MD5 and SHA-256 through the system's cryptography provider (CNG).
#include "common/platform/digest.hpp"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace platform::digest {
namespace {

// The system's providers do not fail on valid input; a failure means the
// system itself is broken, which no caller can handle.
void check(NTSTATUS status, const char* what) {
  if (status < 0)
    throw std::runtime_error(
        fmt::format("{} failed with status 0x{:08x}", what, static_cast<unsigned long>(status)));
}

// Providers are opened once per process and kept.
BCRYPT_ALG_HANDLE provider(const wchar_t* algorithm) {
  BCRYPT_ALG_HANDLE handle = nullptr;
  check(BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, 0), "BCryptOpenAlgorithmProvider");
  return handle;
}

BCRYPT_ALG_HANDLE md5_provider() {
  static BCRYPT_ALG_HANDLE handle = provider(BCRYPT_MD5_ALGORITHM);
  return handle;
}

BCRYPT_ALG_HANDLE sha256_provider() {
  static BCRYPT_ALG_HANDLE handle = provider(BCRYPT_SHA256_ALGORITHM);
  return handle;
}

std::string hex(const std::vector<unsigned char>& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0xf]);
  }
  return out;
}

ULONG hash_length(BCRYPT_ALG_HANDLE alg) {
  DWORD length = 0;
  ULONG written = 0;
  check(BCryptGetProperty(alg, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&length),
                          sizeof(length), &written, 0),
        "BCryptGetProperty");
  return length;
}

// A hash object of one algorithm, fed in pieces that fit a ULONG.
class Hash {
 public:
  explicit Hash(BCRYPT_ALG_HANDLE alg) : length_(hash_length(alg)) {
    check(BCryptCreateHash(alg, &handle_, nullptr, 0, nullptr, 0, 0), "BCryptCreateHash");
  }
  ~Hash() {
    if (handle_ != nullptr) BCryptDestroyHash(handle_);
  }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;

  void add(std::string_view data) {
    constexpr std::size_t chunk = 1u << 30;
    while (!data.empty()) {
      const std::size_t n = std::min(data.size(), chunk);
      // BCryptHashData does not write through the pointer.
      check(BCryptHashData(handle_, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                           static_cast<ULONG>(n), 0),
            "BCryptHashData");
      data.remove_prefix(n);
    }
  }

  std::string finish_hex() {
    std::vector<unsigned char> out(length_);
    check(BCryptFinishHash(handle_, out.data(), length_, 0), "BCryptFinishHash");
    return hex(out);
  }

 private:
  BCRYPT_HASH_HANDLE handle_ = nullptr;
  ULONG length_;
};

std::string one_shot(BCRYPT_ALG_HANDLE alg, std::string_view data) {
  Hash hash(alg);
  hash.add(data);
  return hash.finish_hex();
}

}  // namespace

std::string md5_hex(std::string_view data) { return one_shot(md5_provider(), data); }
std::string sha256_hex(std::string_view data) { return one_shot(sha256_provider(), data); }

struct Sha256::State {
  std::optional<Hash> hash{std::in_place, sha256_provider()};
};

Sha256::Sha256() : state_(new State) {}
Sha256::~Sha256() { delete state_; }

void Sha256::add(std::string_view data) { state_->hash->add(data); }

std::string Sha256::finish_hex() {
  std::string hex = state_->hash->finish_hex();
  // Ready for a new digest, as after construction.
  state_->hash.emplace(sha256_provider());
  return hex;
}

}  // namespace platform::digest
