/*
 * Checks the MD5 and SHA-256 digests against fixed hexadecimal answers. Each row goes twice
 * through the same pair of objects, first whole and then cut into growing pieces, so the second
 * pass depends on finish_hex() having started a fresh message.
 */
#include "common/base/message_digest.hpp"

#include <gtest/gtest.h>

namespace {

using base::digest::Md5;
using base::digest::Sha256;

// Bytes 0, 7, 14, ... (mod 256): lengths around the padding's block edges.
std::string pattern(std::size_t n) {
  std::string s;
  // The values repeat only after 256 bytes, as 7 and 256 share no factor, so the bytes within one
  // block all differ. Index 37 gives 259 & 0xff = 3.
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 7) & 0xff));
  return s;
}

struct Known {
  std::string data;
  const char* md5;
  const char* sha256;
};

// Padding adds one byte and an 8-byte length: 55 + 9 = 64 just fills a block, while 56 needs a
// second one. 119 + 9 = 128 and 120 do the same one block later.
const Known known[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {pattern(55), "8d24280288a696559fd8d5aa1b6d8c6e",
     "576a1bf8d4478657e6dc4af9398544765c2a92cde28478b019235cfed315fc09"},
    {pattern(56), "ef2c72b7254c92459e498eddd4ace573",
     "9b20501dfd1d99161c257950f3444f3e49230c351c5c8e0943ef369f85f5205d"},
    {pattern(63), "c4c8c6d513f4e1604eb18508a1769364",
     "30b345906b493f06f69444b6521113511c242f30e29840462950035043682f1e"},
    {pattern(64), "a2fcb39a253b9b785b1f97518fa37683",
     "d8bc63b4fc1156e5e7d95a418b9bf54cd3174bedbc2db40f74895349b229b3c0"},
    {pattern(119), "1640deea49ebb258ec6ede18d4b2d2d7",
     "7a6589821178918ca8d9edaba5abfc1e9b2669564f4469b66885379c1530b2c8"},
    {pattern(120), "05f879f7b542a7ebf0605adff67d4423",
     "655250427d56b1b0eeb8497d21428704273458a01772d6881b65c0abac0f8a98"},
    {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21",
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(MessageDigest, KnownValuesFedInOneOrManyPieces) {
  for (const auto& k : known) {
    SCOPED_TRACE(k.data.size());
    Md5 md5;
    Sha256 sha;
    md5.add(k.data);
    sha.add(k.data);
    EXPECT_EQ(md5.finish_hex(), k.md5);
    EXPECT_EQ(sha.finish_hex(), k.sha256);
    // Pieces of 1, 2, 3, ... bytes cross every block edge somewhere.
    std::string_view rest = k.data;
    // "abc" is fed as "a" and "bc". For the empty row the loop does not run, so finish_hex() is
    // called with nothing added.
    for (std::size_t n = 1; !rest.empty(); ++n) {
      const auto piece = rest.substr(0, n);
      md5.add(piece);
      sha.add(piece);
      // The last piece may be shorter than n, and removing more than is left would be undefined.
      rest.remove_prefix(piece.size());
    }
    // The first digest left a fresh one behind.
    EXPECT_EQ(md5.finish_hex(), k.md5);
    EXPECT_EQ(sha.finish_hex(), k.sha256);
  }
}

}  // namespace
