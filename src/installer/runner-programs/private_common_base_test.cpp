#include "installer/runner-programs/private_common_base.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "common/base/path.hpp"
#include "common/platform/digest.hpp"
#include "test_support.hpp"

namespace {

using private_common_base::Assets;

const char* const icon = "win32-icon.ico";

// The icon file as it is kept in the source tree.
std::string stored_icon() {
  return test_support::read_file(base::path::to_native_separators(
      std::string(VELQ_TEST_SOURCE_DIR) + "/src/installer/runner-programs/assets/win32-icon.ico"));
}

std::uint32_t le(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

TEST(Assets, HoldsTheStoredIconUnderOnePath) {
  const std::string stored = stored_icon();
  EXPECT_EQ(Assets().file_list(), std::vector<std::string>{icon});
  EXPECT_EQ(Assets().read(icon), stored);
  EXPECT_EQ(Assets().read(std::string("/") + icon), stored);
  EXPECT_EQ(Assets().size(icon), 118449u);
  EXPECT_EQ(Assets().size(icon), stored.size());
  EXPECT_EQ(Assets().hash(icon), platform::digest::md5_hex(stored));
  EXPECT_EQ(Assets().hash(std::string("/") + icon), platform::digest::md5_hex(stored));
  for (const char* other : {"./win32-icon.ico", "//win32-icon.ico", "WIN32-ICON.ICO", "", "/"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(Assets().read(other));
    EXPECT_FALSE(Assets().hash(other));
    EXPECT_FALSE(Assets().size(other));
  }
  EXPECT_EQ(private_common_base::program_assets().logo_icon_bytes, stored);
}

// A Windows icon file: a directory of images that lie one after the other
// up to the end of the file, each a PNG image or a bitmap with its header.
TEST(Assets, TheIconIsAWindowsIconFile) {
  const std::string bytes = *Assets().read(icon);
  ASSERT_GE(bytes.size(), 6u);
  EXPECT_EQ(le(bytes, 0, 2), 0u);
  EXPECT_EQ(le(bytes, 2, 2), 1u);  // an icon, not a cursor
  const std::size_t count = le(bytes, 4, 2);
  ASSERT_GT(count, 0u);
  std::size_t next = 6 + 16 * count;
  for (std::size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    const std::size_t entry = 6 + 16 * i;
    const std::size_t size = le(bytes, entry + 8, 4);
    const std::size_t offset = le(bytes, entry + 12, 4);
    EXPECT_EQ(offset, next);
    ASSERT_LE(offset + size, bytes.size());
    const std::string image = bytes.substr(offset, size);
    const std::uint32_t side = static_cast<unsigned char>(bytes[entry]);
    if (image.starts_with("\x89PNG\r\n\x1a\n")) {
      EXPECT_EQ(le(image, 16, 1) << 24 | le(image, 17, 1) << 16 | le(image, 18, 1) << 8 |
                    le(image, 19, 1),
                side == 0 ? 256u : side);
    } else {
      EXPECT_EQ(le(image, 0, 4), 40u);       // BITMAPINFOHEADER
      EXPECT_EQ(le(image, 4, 4), side);      // width
      EXPECT_EQ(le(image, 8, 4), 2 * side);  // colours and mask
    }
    next = offset + size;
  }
  EXPECT_EQ(next, bytes.size());
}

}  // namespace
