// The game's icon file: a well-formed icon directory whose every image lies inside the file, with
// transparent rounded corners and an opaque middle at every size.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "content/icon/game_icon.h"

namespace {

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b.at(at + i);
  return v;
}

TEST(GameIcon, FileHoldsEverySizeWithItsMask) {
  const int sizes[] = {16, 48, 256};
  std::vector<content::IconImage> images;
  for (int size : sizes) images.push_back(content::DrawGameIcon(size));
  const std::vector<uint8_t> file = content::IconFileBytes(images);
  ASSERT_GE(file.size(), 6u);
  EXPECT_EQ(Le(file, 0, 2), 0u);
  EXPECT_EQ(Le(file, 2, 2), 1u);  // an icon, not a cursor
  ASSERT_EQ(Le(file, 4, 2), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(sizes[i]);
    const size_t entry = 6 + 16 * i;
    EXPECT_EQ(file[entry], sizes[i] == 256 ? 0 : sizes[i]);  // 0 stands for 256
    const uint32_t bytes = Le(file, entry + 8, 4), offset = Le(file, entry + 12, 4);
    const uint32_t row_mask = (sizes[i] + 31) / 32 * 4;
    EXPECT_EQ(bytes, 40 + 4u * sizes[i] * sizes[i] + row_mask * sizes[i]);
    ASSERT_LE(offset + bytes, file.size());
    EXPECT_EQ(Le(file, offset + 4, 4), static_cast<uint32_t>(sizes[i]));
    EXPECT_EQ(Le(file, offset + 8, 4), static_cast<uint32_t>(2 * sizes[i]));  // picture and mask
    EXPECT_EQ(Le(file, offset + 14, 2), 32u);
    // Bottom-up rows: the first pixel is the bottom-left corner, transparent; the middle is opaque.
    const size_t pixels = offset + 40;
    EXPECT_EQ(Le(file, pixels, 4), 0u);
    const size_t middle = pixels + 4 * (static_cast<size_t>(sizes[i] / 2) * sizes[i] + sizes[i] / 2);
    EXPECT_EQ(Le(file, middle, 4) >> 24, 0xFFu);
    const size_t mask = pixels + 4u * sizes[i] * sizes[i];
    EXPECT_EQ(file[mask] & 0x80, 0x80) << "the corner is marked transparent in the mask";
    EXPECT_EQ(file[mask + row_mask * (sizes[i] / 2) + sizes[i] / 16] & (0x80 >> (sizes[i] / 2 % 8)), 0)
        << "the middle is not";
  }
}

}  // namespace
