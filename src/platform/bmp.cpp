// BMP files. The reader takes the whole file into memory and checks every size and offset against it
// before it decodes a pixel, so a damaged file is reported, never read past its end, and never makes
// the reader allocate more than its declared picture needs (which itself is bounded by the file).
#include "platform/bmp.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace {

// The size limits are plain numbers so the checks can run before anything is allocated. At four
// bytes for each decoded pixel, 1 << 26 pixels come to 256 MiB, the same figure as the file limit.
constexpr int64_t kMaxFileBytes = int64_t{256} << 20;
constexpr int64_t kMaxSide = 65536;
constexpr int64_t kMaxPixels = int64_t{1} << 26;
constexpr uint32_t kBiRgb = 0, kBiBitfields = 3;

// Bytes are joined one at a time, so these readers work at any alignment and on any host byte
// order. They do no bounds checks; the caller must have proved that the bytes lie inside the file.
uint32_t U16(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8); }
uint32_t U32(const uint8_t* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
// Keeps the bit pattern, so a stored 0xFFFFFFF0 reads as -16, which LoadBmp takes as a top-down
// picture of 16 rows.
int32_t S32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }

// Returns false in every case, so a caller can report and leave in one statement.
bool Fail(std::string* error, const std::string& path, const std::string& what) {
  if (error) *error = path + ": " + what;
  return false;
}

// A channel mask of a 32-bit bitfields file: its shift, when it is one contiguous 8-bit field.
bool ByteMaskShift(uint32_t mask, int* shift) {
  // Only the four byte-aligned positions are tried: 0x00FF0000 gives shift 16, while 0x7C00 or an
  // empty mask matches none and leaves *shift as it was.
  for (int s = 0; s <= 24; s += 8)
    if (mask == (0xFFu << s)) {
      *shift = s;
      return true;
    }
  return false;
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return Fail(error, path, "cannot open the file");
  // Stays -1 when the seek fails, so the one test below covers a failed seek and a failed ftell
  // alike.
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return Fail(error, path, "cannot read the file");
  }
  // Tested before the resize, so an oversized file costs no memory.
  if (size > kMaxFileBytes) {
    std::fclose(f);
    return Fail(error, path, "file too large for a bitmap (" + std::to_string(size) + " bytes)");
  }
  bytes->resize(static_cast<size_t>(size));
  // An empty file skips fread and succeeds with no bytes; LoadBmp then turns it away by its
  // length. A short read counts as a failure.
  const size_t got = size > 0 ? std::fread(bytes->data(), 1, bytes->size(), f) : 0;
  std::fclose(f);
  if (got != bytes->size()) return Fail(error, path, "cannot read the file");
  return true;
}

}  // namespace

bool LoadBmp(const std::string& path, Surface& out, std::string* error) {
  std::vector<uint8_t> file;
  if (!ReadWhole(path, &file, error)) return false;
  // Offsets and sizes are kept in 64 bits from here on, so sums of 32-bit header fields cannot
  // wrap around and slip past a comparison.
  const int64_t file_size = static_cast<int64_t>(file.size());
  const uint8_t* b = file.data();
  // 14 bytes of file header plus the 4-byte info header size are what the reads at offsets 0, 10
  // and 14 need.
  if (file_size < 14 + 4) return Fail(error, path, "too short for a bitmap header (" + std::to_string(file_size) + " bytes)");
  if (b[0] != 'B' || b[1] != 'M') return Fail(error, path, "not a BMP file (no BM signature)");
  const int64_t data_offset = U32(b + 10);
  const int64_t header_size = U32(b + 14);
  if (header_size == 12) return Fail(error, path, "old 12-byte core header not supported");
  // 40 bytes is the least that covers the fields read below, the last of them being the four bytes
  // at offset 32.
  if (header_size < 40 || header_size > 1024)
    return Fail(error, path, "bad info header size " + std::to_string(header_size));
  if (14 + header_size > file_size) return Fail(error, path, "truncated in the info header");
  const uint8_t* h = b + 14;
  const int64_t width = S32(h + 4);
  const int64_t raw_height = S32(h + 8);
  const uint32_t planes = U16(h + 12);
  const uint32_t bpp = U16(h + 14);
  const uint32_t compression = U32(h + 16);
  const int64_t colors_used = U32(h + 32);
  const bool top_down = raw_height < 0;
  // Negated in 64 bits, so even the lowest 32-bit height gives a valid positive number, which the
  // side limit then refuses.
  const int64_t height = top_down ? -raw_height : raw_height;

  if (width <= 0 || height <= 0)
    return Fail(error, path, "bad size " + std::to_string(width) + " x " + std::to_string(raw_height));
  if (width > kMaxSide || height > kMaxSide || width * height > kMaxPixels)
    return Fail(error, path, "picture too large (" + std::to_string(width) + " x " + std::to_string(height) + ")");
  if (planes != 1) return Fail(error, path, "bad plane count " + std::to_string(planes));
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
    return Fail(error, path, "unsupported bit depth " + std::to_string(bpp));

  // Channel shifts of 32-bit pixels: BGRX unless bitfields say otherwise.
  int red_shift = 16, green_shift = 8, blue_shift = 0;
  int64_t table_offset = 14 + header_size;  // palette (or masks of a 40-byte header) follow the header
  // Bitfields at another depth fall through to the compression error below.
  if (compression == kBiBitfields && bpp == 32) {
    const uint8_t* masks = nullptr;
    // A header of 52 bytes or more holds the masks itself, at offset 40. After a 40-byte header
    // they lie outside it, at file offsets 54 to 65, and the table start moves from 54 to 66.
    if (header_size >= 52) {
      masks = h + 40;
    } else {
      if (table_offset + 12 > file_size) return Fail(error, path, "truncated in the colour masks");
      masks = b + table_offset;
      table_offset += 12;
    }
    if (!ByteMaskShift(U32(masks), &red_shift) || !ByteMaskShift(U32(masks + 4), &green_shift) ||
        !ByteMaskShift(U32(masks + 8), &blue_shift))
      return Fail(error, path, "unsupported colour masks");
  } else if (compression != kBiRgb) {
    return Fail(error, path, "compressed bitmaps are not supported (compression " + std::to_string(compression) + ")");
  }

  std::vector<uint32_t> palette;
  if (bpp <= 8) {
    const int64_t max_colors = int64_t{1} << bpp;
    // Zero in the header stands for a full palette: 2, 16 or 256 colours for 1, 4 or 8 bits.
    const int64_t count = colors_used == 0 ? max_colors : colors_used;
    if (count > max_colors)
      return Fail(error, path, "palette of " + std::to_string(count) + " colours for " + std::to_string(bpp) + "-bit pixels");
    if (table_offset + 4 * count > file_size) return Fail(error, path, "truncated in the palette");
    // A full 8-bit palette after a 40-byte header ends at 54 + 4 * 256 = 1078, so the pixel data
    // may start there at the earliest.
    if (table_offset + 4 * count > data_offset) return Fail(error, path, "palette overlaps the pixel data");
    palette.resize(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
      const uint8_t* e = b + table_offset + 4 * i;
      // Entries are stored blue, green, red and a fourth byte that is ignored; they are packed
      // here as 0x00RRGGBB, the layout the other depths decode to.
      palette[static_cast<size_t>(i)] = (uint32_t{e[2]} << 16) | (uint32_t{e[1]} << 8) | e[0];
    }
  } else if (data_offset < table_offset) {
    return Fail(error, path, "pixel data offset " + std::to_string(data_offset) + " inside the header");
  }

  // Rows are padded to a multiple of four bytes. Width 5 at 24 bits is 120 bits: (120 + 31) / 32 =
  // 4 words, so 16 bytes, the last one padding.
  const int64_t stride = ((width * bpp + 31) / 32) * 4;
  const int64_t needed = stride * height;
  // The offset is tested first, so the subtraction cannot go negative. Once this passes, every row
  // read below lies inside the file.
  if (data_offset > file_size || needed > file_size - data_offset)
    return Fail(error, path, "pixel data truncated: " + std::to_string(needed) + " bytes needed at offset " +
                                 std::to_string(data_offset) + ", file has " + std::to_string(file_size));

  // Decoding goes to a local buffer because a bad palette index can still fail halfway through,
  // and out must then be unchanged.
  std::vector<uint32_t> pixels(static_cast<size_t>(width * height));
  for (int64_t row = 0; row < height; ++row) {
    const uint8_t* src = b + data_offset + row * stride;
    // The first stored row of a bottom-up file is the lowest: with height 3, row 0 lands at y = 2.
    const int64_t y = top_down ? row : height - 1 - row;
    uint32_t* dst = pixels.data() + y * width;
    if (bpp == 24) {
      for (int64_t x = 0; x < width; ++x)
        dst[x] = (uint32_t{src[3 * x + 2]} << 16) | (uint32_t{src[3 * x + 1]} << 8) | src[3 * x];
    } else if (bpp == 32) {
      for (int64_t x = 0; x < width; ++x) {
        const uint32_t v = U32(src + 4 * x);
        dst[x] = (((v >> red_shift) & 0xFF) << 16) | (((v >> green_shift) & 0xFF) << 8) | ((v >> blue_shift) & 0xFF);
      }
    } else {
      const uint32_t per_byte = 8 / bpp, mask = (1u << bpp) - 1;
      for (int64_t x = 0; x < width; ++x) {
        const uint32_t byte = src[x / per_byte];
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 and x = 3 share byte 1,
        // with shifts 4 and 0.
        const uint32_t shift = 8 - bpp * (1 + static_cast<uint32_t>(x % per_byte));
        const uint32_t index = (byte >> shift) & mask;
        // A palette may be shorter than the depth allows: with 10 colours, a 4-bit index of 12 has
        // no entry.
        if (index >= palette.size())
          return Fail(error, path, "pixel colour index " + std::to_string(index) + " beyond the palette of " +
                                       std::to_string(palette.size()) + " colours");
        dst[x] = palette[index];
      }
    }
  }
  // Nothing can be refused after this point, so out is first touched here. The copy relies on the
  // surface holding its rows one after another without padding.
  out.Resize(static_cast<int>(width), static_cast<int>(height), 0);
  std::memcpy(out.data(), pixels.data(), pixels.size() * sizeof(uint32_t));
  return true;
}

bool SaveBmp(const std::string& path, const Surface& surface) {
  const int64_t width = surface.width(), height = surface.height();
  // An empty surface is refused before the file is opened, so an existing file at that path is
  // kept.
  if (width <= 0 || height <= 0) return false;
  const int64_t stride = (width * 3 + 3) / 4 * 4;
  const int64_t image = stride * height;
  // The zero fill supplies the row padding and the header fields not set below, among them the
  // compression field, where zero means uncompressed.
  std::vector<uint8_t> file(static_cast<size_t>(54 + image), 0);
  uint8_t* p = file.data();
  auto put16 = [&](size_t at, uint32_t v) {
    p[at] = v & 0xFF;
    p[at + 1] = (v >> 8) & 0xFF;
  };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = (v >> (8 * i)) & 0xFF;
  };
  p[0] = 'B';
  p[1] = 'M';
  put32(2, static_cast<uint32_t>(54 + image));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  // A positive height marks the rows as bottom-up, which the row order in the loop below must
  // match.
  put32(22, static_cast<uint32_t>(height));
  put16(26, 1);
  put16(28, 24);
  put32(34, static_cast<uint32_t>(image));
  put32(38, 3780);  // 96 dots per inch
  put32(42, 3780);
  const uint32_t* px = surface.data();
  for (int64_t y = 0; y < height; ++y) {
    // The top row of the surface goes to the end of the file image. The highest byte of each pixel
    // is not stored.
    uint8_t* row = p + 54 + (height - 1 - y) * stride;
    const uint32_t* src = px + y * width;
    for (int64_t x = 0; x < width; ++x) {
      row[3 * x] = src[x] & 0xFF;
      row[3 * x + 1] = (src[x] >> 8) & 0xFF;
      row[3 * x + 2] = (src[x] >> 16) & 0xFF;
    }
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  // Closing flushes buffered data, so a full disk may show only here. It is a statement of its own
  // so that the file is closed even after a failed write.
  const bool closed = std::fclose(f) == 0;
  return written && closed;
}

}  // namespace platform
