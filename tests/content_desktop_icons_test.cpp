// The desktop icons: one PNG with an alpha channel per size of the icon theme, the size it is named
// after, transparent corners and an opaque middle.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "content/icon/desktop_icons.h"
#include "test_support.h"

namespace {

// Builds the icon set once into a temporary directory, then takes each PNG apart at fixed offsets:
// big-endian header fields first, then the pixel rows inflated with zlib to sample their alpha.
// The helper does no bounds check, so the size and chunk-name assertions must come before the
// reads that rely on them.
uint32_t Be32(const std::string& b, size_t at) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8) | static_cast<uint8_t>(b[at + 3]);
}

TEST(DesktopIcons, EverySizeAsAnRgbaPngWithTransparentCorners) {
  testing_support::TempDir dir;
  std::string error;
  ASSERT_TRUE(content::BuildDesktopIcons(dir.str(), "org.example.Game", &error)) << error;
  for (int size : content::kDesktopIconSizes) {
    SCOPED_TRACE(size);
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const std::string png = testing_support::ReadFile(dir.path() / name / "apps" / "org.example.Game.png");
    // 8 signature bytes plus the 25-byte IHDR chunk make 33, where the next chunk's length starts.
    ASSERT_GT(png.size(), 33u);
    ASSERT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(Be32(png, 16), static_cast<uint32_t>(size));
    EXPECT_EQ(Be32(png, 20), static_cast<uint32_t>(size));
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 6) << "truecolour with alpha";
    // The one IDAT chunk follows IHDR.
    ASSERT_EQ(png.substr(37, 4), "IDAT");
    const uint32_t packed = Be32(png, 33);
    // Each row is a filter byte plus four bytes per pixel: size 16 gives 16 * 65 = 1040.
    std::vector<uint8_t> raw(static_cast<size_t>(size) * (1 + 4 * size));
    uLongf raw_size = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(png.data() + 41), packed), Z_OK);
    ASSERT_EQ(raw_size, raw.size());
    // Skips the filter byte without undoing any filter, so the values are true alpha only for rows
    // stored with filter 0.
    auto alpha = [&](int x, int y) { return raw[static_cast<size_t>(y) * (1 + 4 * size) + 1 + 4 * x + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(size - 1, size - 1), 0);
    EXPECT_EQ(alpha(size / 2, size / 2), 255);
  }
}

}  // namespace
