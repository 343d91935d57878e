// Bitmap files: BMP write/read round trip, hand-made files of every supported kind, damaged files that
// must be refused cleanly, and the PNG writer checked by decoding its output.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/bmp.h"
#include "platform/png.h"
#include "platform/surface.h"

namespace {

namespace fs = std::filesystem;
using platform::Surface;
using Bytes = std::vector<uint8_t>;

// Checks bitmap reading and writing against bytes laid out or decoded by hand, so the loader and
// the savers are not only tested against each other. For reading, a test fills BmpParts, Build
// turns it into file bytes, Write stores them, and the surface from LoadBmp is compared through
// PixelsOf as 0x00RRGGBB values, top row first. For writing, a saved file comes back through Read
// and is taken apart at known offsets. Tests of refusal start from a valid file and spoil or cut
// it, then check that the surface is unchanged. Each test works in its own temporary folder, made
// in SetUp and removed in TearDown.
class BitmapFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests reuse fixed file names, so the process id and a random number keep test processes
    // running side by side out of each other's folders.
    dir_ = fs::temp_directory_path() /
           ("quirvane-bmp-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // With an error code passed, a failed removal is reported there instead of thrown, so leftover
    // files do not fail a test.
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Write(const std::string& name, const Bytes& bytes) const {
    // The stream is a temporary that closes at the end of this statement, so the bytes are on file
    // before the path is handed to a loader. Opening it also empties an existing file, which lets
    // loops write different lengths under one name.
    std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return Path(name);
  }
  static Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
};

// BMP numbers are little-endian: 300, which is 0x012C, is stored as 0x2C, 0x01. The vector must
// already reach past the bytes written, since nothing here grows it.
void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}
uint32_t Get32(const Bytes& b, size_t at) {
  // The bytes are widened to unsigned before shifting because a plain byte becomes a signed int,
  // and 0x80 or more shifted by 24 would not fit in one.
  return b[at] | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}

// A BMP file from its parts, laid out as writers do: file header, info header, masks or palette, rows.
struct BmpParts {
  // A negative height marks rows stored top-down; a positive one means the bottom row comes first.
  int32_t width = 1, height = 1;
  uint16_t bpp = 24;
  uint32_t compression = 0;
  uint32_t header_size = 40;
  // Zero stands for the full palette of the bit depth, 2 entries for 1 bit, 16 for 4 bits and 256
  // for 8 bits.
  uint32_t colors_used = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::vector<uint32_t> masks;    // red, green, blue: in the header (size >= 52) or after a 40-byte one
  Bytes rows;                     // stored rows, padding included
};

// Sizes and offsets are computed from the parts, but width, height and depth are not checked
// against the rows given. The header size must be at least 40, because the fixed fields are
// written without a bounds check.
Bytes Build(const BmpParts& p) {
  // Masks start at offset 54 either way. After a 40-byte header they are extra bytes that push the
  // pixels back by 12, to offset 66; in a 124-byte header they lie inside it and the pixels start
  // at 138.
  const bool masks_after = !p.masks.empty() && p.header_size < 52;
  // Where the pixel data begins. For EightBit this is 14 + 40 + 0 + 4 * 4 = 70, and its 8 row
  // bytes make a file of 78.
  const size_t table = 14 + p.header_size + (masks_after ? 12 : 0) + 4 * p.palette.size();
  Bytes b(table + p.rows.size(), 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, uint32_t(b.size()));
  Put32(b, 10, uint32_t(table));
  Put32(b, 14, p.header_size);
  Put32(b, 18, uint32_t(p.width));
  Put32(b, 22, uint32_t(p.height));
  Put16(b, 26, 1);
  Put16(b, 28, p.bpp);
  Put32(b, 30, p.compression);
  Put32(b, 34, uint32_t(p.rows.size()));
  Put32(b, 46, p.colors_used);
  for (size_t i = 0; i < p.masks.size(); ++i) Put32(b, (masks_after ? 14 + p.header_size : 54) + 4 * i, p.masks[i]);
  const size_t palette_at = 14 + p.header_size + (masks_after ? 12 : 0);
  // Written little-endian, 0x00RRGGBB becomes blue, green, red, zero, which is the order of a BMP
  // palette entry.
  for (size_t i = 0; i < p.palette.size(); ++i) Put32(b, palette_at + 4 * i, p.palette[i]);
  std::copy(p.rows.begin(), p.rows.end(), b.begin() + table);
  return b;
}

std::vector<uint32_t> PixelsOf(const Surface& s) {
  return std::vector<uint32_t>(s.data(), s.data() + size_t(s.width()) * s.height());
}

// An 8-bit, 3 x 2, bottom-up file with a four-colour palette.
BmpParts EightBit() {
  BmpParts p;
  p.width = 3;
  p.height = 2;
  p.bpp = 8;
  p.colors_used = 4;
  p.palette = {0x000000, 0xFF0000, 0x00FF00, 0x123456};
  // The pad byte 0xEE is no valid index into four colours, so a reader that took padding for
  // pixels would be noticed.
  p.rows = {2, 3, 0, 0xEE,   // bottom row, one pad byte
            1, 0, 2, 0xEE};  // top row
  return p;
}

TEST_F(BitmapFiles, SavedBitmapReadsBackTheSame) {
  Surface s(7, 5, 0);  // 7 pixels: 21 bytes a row, padded to 24
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) s.SetPixel(x, y, platform::Rgb(30 * x + 1, 50 * y + 2, 7 * x * y + 3));
  const std::string path = Path("round.bmp");
  ASSERT_TRUE(platform::SaveBmp(path, s));
  const Bytes file = Read(path);
  // 14 + 40 header bytes with no palette, then five padded rows: 174 bytes.
  ASSERT_EQ(file.size(), 54u + 24 * 5);
  EXPECT_EQ(Get32(file, 10), 54u);
  EXPECT_EQ(file[28], 24);
  // Bottom-up, blue first: the first stored pixel is the bottom-left one.
  const uint32_t bottom_left = s.Pixel(0, 4);
  // Pixel (0, 4) was set to red 1, green 202, blue 3, so the three bytes are 3, 202 and 1.
  EXPECT_EQ(file[54], bottom_left & 0xFF);
  EXPECT_EQ(file[55], (bottom_left >> 8) & 0xFF);
  EXPECT_EQ(file[56], bottom_left >> 16);

  // The target starts with another size and colour, so the comparison passes only if the load
  // resizes it and replaces its pixels.
  Surface back(2, 2, 0xABCDEF);
  back.fore_color = 0x111111;
  back.font_size = 20;
  std::string error;
  ASSERT_TRUE(platform::LoadBmp(path, back, &error)) << error;
  EXPECT_EQ(back.width(), 7);
  EXPECT_EQ(back.height(), 5);
  EXPECT_EQ(PixelsOf(back), PixelsOf(s));
  EXPECT_EQ(back.fore_color, 0x111111u);  // drawing state survives a load
  EXPECT_EQ(back.font_size, 20);
}

TEST_F(BitmapFiles, ReadsEverySupportedKind) {
  struct Case {
    const char* name;
    BmpParts parts;
    int width, height;
    std::vector<uint32_t> expected;  // top row first
  };
  std::vector<Case> cases;
  cases.push_back({"8-bit palette, bottom-up, padded rows", EightBit(), 3, 2,
                   {0xFF0000, 0x000000, 0x00FF00, 0x00FF00, 0x123456, 0x000000}});
  {
    BmpParts p;
    p.width = 2;
    p.height = -3;  // top-down
    // Two pixels take 6 bytes, padded to 8. The first three bytes 1, 2, 3 are blue, green, red and
    // give 0x030201.
    p.rows = {1, 2, 3, 4, 5, 6, 0, 0,  //
              7, 8, 9, 10, 11, 12, 0, 0, 13, 14, 15, 16, 17, 18, 0, 0};
    cases.push_back({"24-bit top-down", p, 2, 3, {0x030201, 0x060504, 0x090807, 0x0C0B0A, 0x0F0E0D, 0x121110}});
  }
  {
    BmpParts p;
    p.width = 10;
    p.height = 2;
    p.bpp = 1;
    p.palette = {0x0000FF, 0xFFFF00};
    // Ten pixels need two bytes, and the row is padded to four. The low six bits of the second
    // byte belong to no pixel.
    p.rows = {0b10110000, 0b01000000, 0, 0,  // bottom: 1 0 1 1 0 0 0 0 | 0 1
              0b00000001, 0b10000000, 0, 0};  // top:    0 0 0 0 0 0 0 1 | 1 0
    const uint32_t a = 0x0000FF, b = 0xFFFF00;
    cases.push_back({"1-bit, leftmost pixel in the high bit", p, 10, 2,
                     {a, a, a, a, a, a, a, b, b, a, b, a, b, b, a, a, a, a, a, b}});
  }
  {
    BmpParts p;
    p.width = 3;
    p.height = 1;
    p.bpp = 4;
    p.palette = std::vector<uint32_t>(16, 0);
    p.palette[1] = 0x010101;
    p.palette[15] = 0xF0F0F0;
    // Three pixels use three nibbles, F, 1 and 1; the last nibble of the second byte is left over.
    p.rows = {0xF1, 0x10, 0, 0};
    cases.push_back({"4-bit, high nibble first", p, 3, 1, {0xF0F0F0, 0x010101, 0x010101}});
  }
  {
    BmpParts p;
    p.width = 2;
    p.height = 1;
    p.bpp = 32;
    // One pixel has a fourth byte of 0xFF and the other 0x00, yet both are expected with a zero
    // top byte.
    p.rows = {0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0x00};
    cases.push_back({"32-bit, alpha byte ignored", p, 2, 1, {0x302010, 0x605040}});
  }
  {
    BmpParts p;
    p.width = 2;
    p.height = 1;
    p.bpp = 32;
    p.compression = 3;
    p.header_size = 124;
    // These masks swap red and blue compared with the plain 32-bit case, so the same row bytes now
    // read as 0x102030 instead of 0x302010.
    p.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};  // bytes in R, G, B, A order
    p.rows = {0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0x00};
    cases.push_back({"32-bit with channel masks in a large header", p, 2, 1, {0x102030, 0x405060}});
  }
  {
    BmpParts p;
    p.width = 1;
    p.height = 1;
    p.bpp = 32;
    p.compression = 3;
    p.masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
    p.rows = {0x33, 0x22, 0x11, 0x00};
    cases.push_back({"32-bit with channel masks after a 40-byte header", p, 1, 1, {0x112233}});
  }
  {
    BmpParts p = EightBit();
    // The palette now starts at 14 + 108 = 122. A reader that assumed offset 54 would take header
    // bytes for colours.
    p.header_size = 108;
    cases.push_back({"8-bit with a 108-byte header", p, 3, 2,
                     {0xFF0000, 0x000000, 0x00FF00, 0x00FF00, 0x123456, 0x000000}});
  }
  {
    BmpParts p = EightBit();
    p.colors_used = 0;  // all 256 entries present
    // The added entries are used by no pixel, but they move the pixel data to 54 + 4 * 256 = 1078.
    p.palette.resize(256, 0x777777);
    cases.push_back({"8-bit with a full palette", p, 3, 2,
                     {0xFF0000, 0x000000, 0x00FF00, 0x00FF00, 0x123456, 0x000000}});
  }
  for (const Case& c : cases) {
    const std::string path = Write("kind.bmp", Build(c.parts));
    Surface s;
    std::string error;
    ASSERT_TRUE(platform::LoadBmp(path, s, &error)) << c.name << ": " << error;
    EXPECT_EQ(s.width(), c.width) << c.name;
    EXPECT_EQ(s.height(), c.height) << c.name;
    EXPECT_EQ(PixelsOf(s), c.expected) << c.name;
  }
}

TEST_F(BitmapFiles, DamagedFilesAreRefusedAndLeaveTheSurface) {
  const Bytes good = Build(EightBit());
  const struct {
    const char* name;
    std::function<void(Bytes&)> damage;
    // Text the message must contain, so that a file refused for some other reason than the
    // intended one still fails the case.
    const char* error_part;
  } cases[] = {
      {"no signature", [](Bytes& b) { b[0] = 'X'; }, "signature"},
      {"core header", [](Bytes& b) { Put32(b, 14, 12); }, "core header"},
      {"header size beyond the file", [](Bytes& b) { Put32(b, 14, 1000); }, "truncated"},
      {"header size too small", [](Bytes& b) { Put32(b, 14, 20); }, "header size"},
      {"zero width", [](Bytes& b) { Put32(b, 18, 0); }, "bad size"},
      {"negative width", [](Bytes& b) { Put32(b, 18, uint32_t(-3)); }, "bad size"},
      {"zero height", [](Bytes& b) { Put32(b, 22, 0); }, "bad size"},
      {"most negative height", [](Bytes& b) { Put32(b, 22, 0x80000000u); }, "too large"},
      {"huge width and height", [](Bytes& b) { Put32(b, 18, 60000), Put32(b, 22, 60000); }, "too large"},
      {"width beyond any file", [](Bytes& b) { Put32(b, 18, 0x7FFFFFFF); }, "too large"},
      {"rows longer than the file", [](Bytes& b) { Put32(b, 18, 5000); }, "truncated"},
      {"two planes", [](Bytes& b) { Put16(b, 26, 2); }, "plane"},
      {"16-bit pixels", [](Bytes& b) { Put16(b, 28, 16); }, "bit depth"},
      {"run-length compressed", [](Bytes& b) { Put32(b, 30, 1); }, "compress"},
      {"bitfields on 8-bit pixels", [](Bytes& b) { Put32(b, 30, 3); }, "compress"},
      {"palette larger than the depth allows", [](Bytes& b) { Put32(b, 46, 300); }, "palette"},
      {"palette past the pixel data", [](Bytes& b) { Put32(b, 46, 200); }, "palette"},
      {"pixel data offset past the end", [](Bytes& b) { Put32(b, 10, 0x7FFFFFF0); }, "truncated"},
      {"pixel data offset inside the palette", [](Bytes& b) { Put32(b, 10, 60); }, "palette"},
      {"colour index beyond the palette", [](Bytes& b) { b[b.size() - 3] = 9; }, "beyond the palette"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case keeps one damage from carrying over into the next.
    Bytes damaged = good;
    c.damage(damaged);
    const std::string path = Write("damaged.bmp", damaged);
    // The size differs from the file's 3 x 2. The bad colour index sits in the top row, which is
    // stored last, so even a fault found that late must leave these pixels alone.
    Surface s(4, 3, 0x445566);
    std::string error;
    EXPECT_FALSE(platform::LoadBmp(path, s, &error)) << c.name;
    EXPECT_NE(error.find(c.error_part), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find(path), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(s.width(), 4) << c.name;
    EXPECT_EQ(PixelsOf(s), std::vector<uint32_t>(12, 0x445566)) << c.name;
  }
}

TEST_F(BitmapFiles, EveryTruncationIsRefused) {
  BmpParts big;
  big.width = 5;
  big.height = 3;
  // Five 24-bit pixels take 15 bytes, padded to 16.
  big.rows.assign(16 * 3, 0x7F);
  for (const Bytes& whole : {Build(EightBit()), Build(big)}) {
    // The longest cut lacks just one byte, and in both files that is a pad byte of the last row.
    // The loader therefore has to insist on complete padding too.
    for (size_t len = 0; len < whole.size(); ++len) {
      const std::string path = Write("cut.bmp", Bytes(whole.begin(), whole.begin() + len));
      Surface s(1, 1, 0x010203);
      std::string error;
      ASSERT_FALSE(platform::LoadBmp(path, s, &error)) << "length " << len;
      EXPECT_FALSE(error.empty());
      EXPECT_EQ(s.Pixel(0, 0), 0x010203u);
    }
  }
}

TEST_F(BitmapFiles, FilesThatCannotBeUsed) {
  Surface s(2, 2, 0);
  std::string error;
  EXPECT_FALSE(platform::LoadBmp(Path("missing.bmp"), s, &error));
  EXPECT_NE(error.find("missing.bmp"), std::string::npos);
  // The null error pointer makes the failure path run with nowhere to put a message.
  EXPECT_FALSE(platform::LoadBmp(dir_.string(), s, nullptr));  // a folder
  EXPECT_FALSE(platform::SaveBmp(Path("no/such/folder/out.bmp"), s));
  // The path is writable here, so the refusal has to come from the default-constructed surface.
  EXPECT_FALSE(platform::SaveBmp(Path("empty.bmp"), Surface()));
  EXPECT_FALSE(platform::SavePng(Path("no/such/folder/out.png"), s));
  EXPECT_FALSE(platform::SavePng(Path("empty.png"), Surface()));
}

TEST_F(BitmapFiles, PngHoldsThePixelsInValidChunks) {
  Surface s(5, 3, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) s.SetPixel(x, y, platform::Rgb(40 * x, 90 * y, 255 - 17 * x * y));
  const std::string path = Path("shot.png");
  ASSERT_TRUE(platform::SavePng(path, s));
  const Bytes f = Read(path);
  const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_GE(f.size(), 8u);
  ASSERT_EQ(Bytes(f.begin(), f.begin() + 8), signature);
  // PNG numbers are big-endian, the reverse of what Get32 reads.
  auto be32 = [&](size_t at) {
    return (uint32_t{f[at]} << 24) | (uint32_t{f[at + 1]} << 16) | (uint32_t{f[at + 2]} << 8) | f[at + 3];
  };
  std::vector<std::string> types;
  Bytes idat, ihdr;
  // Walks the chunks after the 8-byte signature. Each has 12 bytes around its data: length, type
  // and checksum of 4 each. The two bounds checks come before the reads they protect, first for
  // the length field, then for the data that length claims.
  for (size_t at = 8; at < f.size();) {
    ASSERT_LE(at + 12, f.size());
    const uint32_t len = be32(at);
    ASSERT_LE(at + 12 + len, f.size());
    const std::string type(f.begin() + at + 4, f.begin() + at + 8);
    types.push_back(type);
    // The checksum covers the type and the data but not the length, hence the start at offset 4
    // and the 4 + len bytes.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), f.data() + at + 4, 4 + len);
    EXPECT_EQ(be32(at + 8 + len), uint32_t(crc)) << type;
    const Bytes data(f.begin() + at + 8, f.begin() + at + 8 + len);
    if (type == "IHDR") ihdr = data;
    if (type == "IDAT") idat.insert(idat.end(), data.begin(), data.end());
    at += 12 + len;
  }
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  ASSERT_EQ(ihdr.size(), 13u);
  // Width 5, height 3, 8 bits a channel, colour type 2 for RGB without alpha or palette, then the
  // standard compression and filter methods and no interlacing.
  EXPECT_EQ(ihdr, (Bytes{0, 0, 0, 5, 0, 0, 0, 3, 8, 2, 0, 0, 0}));
  // Each row is one filter byte and 15 colour bytes, 48 bytes in all. A longer stream makes
  // uncompress fail, and a shorter one is caught by the length check after it.
  Bytes raw(3 * (1 + 5 * 3));
  uLongf raw_len = raw.size();
  ASSERT_EQ(uncompress(raw.data(), &raw_len, idat.data(), idat.size()), Z_OK);
  ASSERT_EQ(raw_len, raw.size());
  for (int y = 0; y < 3; ++y) {
    const uint8_t* row = raw.data() + y * 16;
    // Filter 0 leaves the row's bytes as plain channel values, which is what allows the direct
    // comparison below.
    EXPECT_EQ(row[0], 0);  // no filter
    for (int x = 0; x < 5; ++x) {
      const uint32_t p = s.Pixel(x, y);
      // Red comes first here, unlike in a BMP. The unmasked shift also requires the pixel's top
      // byte to be zero.
      EXPECT_EQ(row[1 + 3 * x], p >> 16);
      EXPECT_EQ(row[2 + 3 * x], (p >> 8) & 0xFF);
      EXPECT_EQ(row[3 + 3 * x], p & 0xFF);
    }
  }
}

}  // namespace
