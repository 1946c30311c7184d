/*
 * Compares both digests with known values, then checks that SHA-256 fed in pieces agrees with the
 * one-shot function and that the object can be reused.
 */
#include "common/platform/digest.hpp"

#include <gtest/gtest.h>

namespace {

struct Known_digest {
  std::string data;
  const char* md5;
  const char* sha256;
};

// The case with a NUL byte gives its length, as the literal would otherwise end after "a"; it
// shows that the data's size, not a terminator, sets what is hashed.
TEST(Digest, KnownValues) {
  const Known_digest cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b",
       "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21",
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    // Cut to 8 characters so that a failure does not print the million-character input.
    SCOPED_TRACE(c.data.substr(0, 8));
    EXPECT_EQ(platform::digest::md5_hex(c.data), c.md5);
    EXPECT_EQ(platform::digest::sha256_hex(c.data), c.sha256);
  }
}

TEST(Digest, IncrementalSha256MatchesOneShotAndStartsAfresh) {
  platform::digest::Sha256 sha;
  sha.add("a");
  sha.add("");
  sha.add("bc");
  EXPECT_EQ(sha.finish_hex(), platform::digest::sha256_hex("abc"));
  sha.add("abc");
  EXPECT_EQ(sha.finish_hex(), platform::digest::sha256_hex("abc"));
}

}  // namespace
