/*
 * Paints the icon from shapes given as fractions of its size, then packs several such pictures
 * into the bytes of one Windows icon file. Each picture travels with a mask of the same size, and
 * the packer uses both: the mask sets the alpha of a pixel as well as its bit in the AND mask. The
 * packer encodes the image bodies before it writes the directory, because each directory entry
 * needs the length and offset of its body.
 */
#include "content/icon/game_icon.h"

#include <algorithm>
#include <cmath>

#include "data/file_io.h"

namespace content {

namespace {

constexpr uint32_t kSky = 0x8FA8F5;
constexpr uint32_t kGround = 0x46D878;
constexpr uint32_t kRoad = 0x9A9AA6;
constexpr uint32_t kEdge = 0xF2F2F2;
constexpr uint32_t kFrame = 0x202848;
constexpr uint32_t kSun = 0xF5A030;

// Low byte first, since icon files are little-endian.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

IconImage DrawGameIcon(int size) {
  IconImage icon{platform::Surface(size, size, kFrame), std::vector<bool>(static_cast<size_t>(size) * size)};
  platform::Surface& s = icon.picture;
  const double n = size;
  // Turns a fraction of the size into whole pixels: at size 16, 0.07 gives 1.12 and so 1.
  auto at = [&](double f) { return static_cast<int>(std::nearbyint(f * n)); };
  // Rounded frame: the corners outside a circle of radius size/5 at each corner are transparent.
  const double corner = n / 5.0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // The pixel centre is compared with the nearest point of the inner rectangle, so along the
      // straight sides one distance is 0 and the pixel stays opaque. At size 16 the radius is 3.2:
      // pixel (0,0) is 2.7 away both ways, 14.58 against 10.24, and becomes transparent.
      const double cx = std::min(std::max(x + 0.5, corner), n - corner);
      const double cy = std::min(std::max(y + 0.5, corner), n - corner);
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      icon.opaque[static_cast<size_t>(y) * size + x] = dx * dx + dy * dy <= corner * corner;
    }
  const int inset = std::max(1, at(0.07));
  const int horizon = at(0.5);
  s.FillBox(inset, inset, size - 1 - inset, horizon, kSky);
  s.FillBox(inset, horizon + 1, size - 1 - inset, size - 1 - inset, kGround);
  s.fill_solid = true;
  s.draw_width = 0;
  s.fill_color = kSun;
  s.Circle(at(0.72), at(0.3), std::max(1, at(0.1)), kSun);
  // The road: a wedge from the bottom edge to a point on the horizon, with light edges.
  const platform::Point road[] = {{at(0.5), horizon}, {size - 1 - inset - at(0.06), size - inset}, {inset + at(0.06), size - inset}};
  // The wider wedge goes first and the narrower road covers its middle; what still shows is the
  // light edge, 2 * lip wide at the bottom and tapering towards the horizon.
  s.fill_color = kEdge;
  s.Polygon(road, 3);
  const int lip = std::max(1, at(0.05));
  const platform::Point inner[] = {{at(0.5), horizon + 1},
                                   {size - 1 - inset - at(0.06) - 2 * lip, size - inset},
                                   {inset + at(0.06) + 2 * lip, size - inset}};
  s.fill_color = kRoad;
  s.Polygon(inner, 3);
  return icon;
}

std::vector<uint8_t> IconFileBytes(const std::vector<IconImage>& images) {
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, 1);  // an icon
  Put16(out, static_cast<uint32_t>(images.size()));
  std::vector<std::vector<uint8_t>> bodies;
  for (const IconImage& icon : images) {
    const int w = icon.picture.width(), h = icon.picture.height();
    std::vector<uint8_t> b;
    // BITMAPINFOHEADER; the height counts the picture and its mask.
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(w));
    Put32(b, static_cast<uint32_t>(2 * h));
    Put16(b, 1);
    Put16(b, 32);
    // Compression, image size, two resolutions and two palette counts, all zero for a plain 32-bit
    // bitmap.
    for (int i = 0; i < 6; ++i) Put32(b, 0);
    for (int y = h - 1; y >= 0; --y)  // bottom-up rows, BGRA
      for (int x = 0; x < w; ++x) {
        const uint32_t p = icon.picture.Pixel(x, y);
        const bool opaque = icon.opaque[static_cast<size_t>(y) * w + x];
        Put32(b, opaque ? (p | 0xFF000000u) : 0u);
      }
    // A width of 48 needs two 32-bit words, so 8 bytes a row.
    const int mask_row = ((w + 31) / 32) * 4;  // 1 bit a pixel, rows padded to 32 bits; 1 = transparent
    for (int y = h - 1; y >= 0; --y) {
      std::vector<uint8_t> row(static_cast<size_t>(mask_row), 0);
      for (int x = 0; x < w; ++x)
        if (!icon.opaque[static_cast<size_t>(y) * w + x]) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      b.insert(b.end(), row.begin(), row.end());
    }
    bodies.push_back(std::move(b));
  }
  // Bodies follow the 6-byte header and a 16-byte entry per image: with six images the first
  // starts at 102.
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const int w = images[i].picture.width(), h = images[i].picture.height();
    // The size field is one byte, in which 0 stands for 256.
    out.push_back(static_cast<uint8_t>(w >= 256 ? 0 : w));
    out.push_back(static_cast<uint8_t>(h >= 256 ? 0 : h));
    out.push_back(0);  // no palette
    out.push_back(0);
    Put16(out, 1);   // planes
    Put16(out, 32);  // bits a pixel
    Put32(out, static_cast<uint32_t>(bodies[i].size()));
    Put32(out, offset);
    offset += static_cast<uint32_t>(bodies[i].size());
  }
  for (const auto& b : bodies) out.insert(out.end(), b.begin(), b.end());
  return out;
}

bool BuildIcon(const std::string& path, std::string* error) {
  std::vector<IconImage> images;
  for (int size : {16, 24, 32, 48, 64, 256}) images.push_back(DrawGameIcon(size));
  const std::vector<uint8_t> bytes = IconFileBytes(images);
  return quirvane::WriteFileReplacing(path, bytes.data(), bytes.size(), error);
}

}  // namespace content
