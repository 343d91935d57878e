// PNG writer: 8-bit RGB or RGBA, no interlace, every row with filter type 0, one zlib stream in one IDAT chunk.
#include "platform/png.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace platform {
namespace {

// Most significant byte first, as PNG stores its integers: 640 becomes 00 00 02 80.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// Appends a chunk: length, type, data, CRC of type and data.
void Chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
  Put32(out, static_cast<uint32_t>(size));
  // An index rather than a pointer, because the inserts below may reallocate the vector.
  const size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  if (size > 0) out.insert(out.end(), data, data + size);
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, out.data() + type_at, static_cast<uInt>(4 + size));
  Put32(out, static_cast<uint32_t>(crc));
}

}  // namespace

namespace {

// alpha: null for RGB, else one opacity per pixel.
bool Encode(const std::string& path, const Surface& surface, const std::vector<uint8_t>* alpha) {
  const size_t width = static_cast<size_t>(surface.width()), height = static_cast<size_t>(surface.height());
  if (width == 0 || height == 0) return false;
  // The pixel loop indexes alpha by y * width + x, so a shorter vector would be read past its end.
  if (alpha != nullptr && alpha->size() != width * height) return false;
  const size_t channels = alpha != nullptr ? 4 : 3;
  // One filter byte, then the pixels: an RGB row of 640 pixels takes 1 + 3 * 640 = 1921 bytes.
  const size_t row_bytes = 1 + channels * width;
  std::vector<uint8_t> raw(row_bytes * height);
  for (size_t y = 0; y < height; ++y) {
    uint8_t* row = raw.data() + y * row_bytes;
    row[0] = 0;  // filter: none
    const uint32_t* src = surface.data() + y * width;
    for (size_t x = 0; x < width; ++x) {
      uint8_t* px = row + 1 + channels * x;
      // The word's top byte is dropped: 0x00FF8000 gives FF 80 00.
      px[0] = static_cast<uint8_t>(src[x] >> 16);
      px[1] = static_cast<uint8_t>(src[x] >> 8);
      px[2] = static_cast<uint8_t>(src[x]);
      if (alpha != nullptr) px[3] = (*alpha)[y * width + x];
    }
  }
  // Goes in as the buffer's capacity and comes back as the compressed length, so the IDAT chunk
  // takes its size from here and not from packed.size().
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return false;

  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32(header, static_cast<uint32_t>(width));
  Put32(header, static_cast<uint32_t>(height));
  // 8 bits, truecolour (with alpha: 6), deflate, filter 0, no interlace
  header.insert(header.end(), {8, static_cast<uint8_t>(alpha != nullptr ? 6 : 2), 0, 0, 0});
  Chunk(file, "IHDR", header.data(), header.size());
  Chunk(file, "IDAT", packed.data(), packed_size);
  Chunk(file, "IEND", nullptr, 0);

  // Opened only once the whole image is built, so a failed compression leaves an existing file
  // untouched.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  // Buffered bytes may reach the disk only on closing, so its result counts too. It is a separate
  // statement so that a short write still closes the file.
  const bool closed = std::fclose(f) == 0;
  return written && closed;
}

}  // namespace

bool SavePng(const std::string& path, const Surface& surface) { return Encode(path, surface, nullptr); }

// The pointer is non-null even for an empty vector, which therefore fails the size check instead
// of giving an RGB file.
bool SavePng(const std::string& path, const Surface& surface, const std::vector<uint8_t>& alpha) {
  return Encode(path, surface, &alpha);
}

}  // namespace platform
