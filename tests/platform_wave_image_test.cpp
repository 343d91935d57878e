// The wave-image check that every player makes before decoding an effect: chunk sizes against the
// image, the formats a player is asked to handle, and the span of samples it hands on.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/wave_image.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::CheckWaveImage;
using platform::WaveImage;

// A wave image assembled chunk by chunk; the RIFF size is filled in by Image() unless forced.
struct WaveBuilder {
  // Chunks in file order, starting just after the "WAVE" tag. Tests may append raw bytes here, and
  // Image() counts them in the RIFF size.
  std::string body;
  // Negative means "compute it". The field is 64 bits wide so that every 32-bit size, 0xFFFFFFFF
  // included, can still be forced.
  int64_t riff_size = -1;

  // Emits the low n bytes of v, least significant first: Le(22050, 2) gives 0x22 0x56. n must not
  // exceed 4, since shifting a 32-bit value by 32 or more is undefined.
  static std::string Le(uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
  }
  // The header carries the real data size unless claimed is zero or more, so a chunk can lie about
  // its length. Padding follows the real size, not the claimed one, and is not counted in the
  // header. id must supply at least four characters.
  WaveBuilder& Chunk(const char* id, const std::string& data, int64_t claimed = -1, bool pad = true) {
    body += std::string(id, 4) + Le(claimed < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(claimed), 4);
    body += data;
    if (pad && data.size() % 2 == 1) body.push_back('\0');
    return *this;
  }
  // Builds the 16-byte basic format body. The block size is derived with integer division, so
  // 4-bit samples would give 0 and 12-bit samples 1 per channel; pass align for those, or to state
  // a wrong block size on purpose.
  static std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, int align = -1) {
    uint16_t block = align < 0 ? static_cast<uint16_t>(channels * (bits / 8)) : static_cast<uint16_t>(align);
    return Le(tag, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * block, 4) + Le(block, 2) + Le(bits, 2);
  }
  WaveBuilder& Pcm16Mono() { return Chunk("fmt ", Fmt(1, 1, 22050, 16)); }
  std::string Image() const {
    // The RIFF size counts "WAVE" and the chunks but not the 8 bytes before them, so a 60-byte
    // image states 52.
    uint32_t size = riff_size < 0 ? static_cast<uint32_t>(4 + body.size()) : static_cast<uint32_t>(riff_size);
    return "RIFF" + Le(size, 4) + "WAVE" + body;
  }
};

bool Check(const std::string& image, WaveImage* out = nullptr) {
  return CheckWaveImage(reinterpret_cast<const uint8_t*>(image.data()), image.size(), out);
}

TEST(WaveImage, EveryEffectTheGameShipsIsPlayable) {
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(QUIRVANE_GAME_DIR) / "snd")) {
    if (entry.path().extension() != ".wav") continue;
    const std::string image = testing_support::ReadFile(entry.path());
    WaveImage w;
    ASSERT_TRUE(Check(image, &w)) << entry.path();
    EXPECT_EQ(w.format.format_tag, 1) << entry.path();
    // Holds only while the samples are the last thing in the file and end on a whole frame. A
    // shipped effect with a chunk after its data would fail here even if it could be played.
    EXPECT_EQ(w.data_offset + w.data_size, image.size()) << entry.path();
    EXPECT_EQ(w.riff_end, image.size()) << entry.path();
    ++checked;
  }
  // Without a minimum count, a folder with no .wav files would pass with nothing checked.
  EXPECT_GE(checked, 6);
}

TEST(WaveImage, GivesTheFormatAndTheSamplesPastOtherChunks) {
  WaveBuilder b;
  // The 3-byte LIST chunk comes first so that "fmt " is found only if the pad byte is stepped
  // over.
  b.Chunk("LIST", "abc").Pcm16Mono().Chunk("fact", "1234").Chunk("data", std::string(10, 'x'));
  WaveImage w;
  ASSERT_TRUE(Check(b.Image(), &w));
  EXPECT_EQ(w.format.channels, 1);
  EXPECT_EQ(w.format.sample_rate, 22050u);
  EXPECT_EQ(w.format.bits_per_sample, 16);
  EXPECT_EQ(w.format.block_align, 2);
  // RIFF header 12, LIST 8 + 3 + pad, fmt 8 + 16, fact 8 + 4, data header 8.
  EXPECT_EQ(w.data_offset, 12u + 12 + 24 + 12 + 8);
  EXPECT_EQ(w.data_size, 10u);
}

TEST(WaveImage, APartialLastSampleFrameIsLeftOut) {
  WaveBuilder b;
  // Stereo 16-bit frames take 4 bytes, so 11 bytes hold two whole frames, 8 bytes, and 3 are left
  // over.
  b.Chunk("fmt ", WaveBuilder::Fmt(1, 2, 44100, 16)).Chunk("data", std::string(11, 'x'), -1, false);
  WaveImage w;
  ASSERT_TRUE(Check(b.Image(), &w));  // the pad byte of an odd last chunk may be missing
  EXPECT_EQ(w.data_size, 8u);
}

TEST(WaveImage, TheExtensibleFormGivesItsSubFormat) {
  // After the basic 16 bytes come the extension size 22, the valid bits, the channel mask and a
  // 16-byte sub-format. Its first two bytes hold the tag 3 (float) expected below; the other 14
  // are filler.
  std::string ext = WaveBuilder::Fmt(0xFFFE, 2, 48000, 32) + WaveBuilder::Le(22, 2) + WaveBuilder::Le(32, 2) +
                    WaveBuilder::Le(3, 4) + WaveBuilder::Le(3, 2) + std::string(14, '\x11');
  WaveBuilder b;
  b.Chunk("fmt ", ext).Chunk("data", std::string(16, 'x'));
  WaveImage w;
  ASSERT_TRUE(Check(b.Image(), &w));
  EXPECT_EQ(w.format.format_tag, 3);
  EXPECT_EQ(w.format.channels, 2);
}

TEST(WaveImage, BytesAfterTheRiffChunkAreNotGivenToTheDecoder) {
  WaveBuilder b;
  b.Pcm16Mono().Chunk("data", std::string(4, 'x'));
  std::string image = b.Image();
  // Taken before the junk is added. The RIFF size in the header is not updated, so riff_end has to
  // come from the header and not from the buffer length.
  const size_t riff = image.size();
  image += "trailing junk";
  WaveImage w;
  ASSERT_TRUE(Check(image, &w));
  EXPECT_EQ(w.riff_end, riff);
}

struct BadCase {
  const char* what;
  std::string image;
};

// The 0xFFFFFF00 case must stay first, because the test below checks the size of element 0.
std::vector<BadCase> BadCases() {
  std::vector<BadCase> cases;
  auto with = [](auto build) {
    WaveBuilder b;
    build(b);
    return b.Image();
  };
  // The reported image: 60 bytes whose data chunk claims 0xFFFFFF00 bytes.
  std::string huge = with([](WaveBuilder& b) { b.Pcm16Mono().Chunk("data", std::string(16, 'x'), 0xFFFFFF00L); });
  cases.push_back({"data chunk claims 4 GB", huge});
  // The frame is 2 bytes, so rounding 9 down to 8 before the bounds check would hide the overrun.
  cases.push_back({"data one byte past the end",
                   with([](WaveBuilder& b) { b.Pcm16Mono().Chunk("data", std::string(8, 'x'), 9); })});
  cases.push_back({"fmt claims more than the image",
                   with([](WaveBuilder& b) { b.Chunk("fmt ", WaveBuilder::Fmt(1, 1, 22050, 16), 0x7FFFFFF0L); })});
  // In 32-bit arithmetic, rounding 0xFFFFFFFF up to an even size wraps to 0, and the walk would
  // carry on inside the image.
  cases.push_back({"other chunk claims 4 GB",
                   with([](WaveBuilder& b) { b.Pcm16Mono().Chunk("LIST", "ab", 0xFFFFFFFFL).Chunk("data", "xx"); })});
  {
    WaveBuilder b;
    b.Pcm16Mono().Chunk("data", "xxxx");
    // The true value is body.size() + 4, so this claims exactly one byte too many.
    b.riff_size = static_cast<int64_t>(b.body.size() + 4 + 1);
    cases.push_back({"RIFF size past the image", b.Image()});
    b.riff_size = 0xFFFFFFFFL;
    cases.push_back({"RIFF size 4 GB", b.Image()});
    b.riff_size = 2;
    cases.push_back({"RIFF size below WAVE", b.Image()});
  }
  cases.push_back({"no data chunk", with([](WaveBuilder& b) { b.Pcm16Mono(); })});
  cases.push_back({"no fmt chunk", with([](WaveBuilder& b) { b.Chunk("data", "xxxx"); })});
  cases.push_back({"two fmt chunks",
                   with([](WaveBuilder& b) { b.Pcm16Mono().Pcm16Mono().Chunk("data", "xxxx"); })});
  cases.push_back({"two data chunks",
                   with([](WaveBuilder& b) { b.Pcm16Mono().Chunk("data", "xx").Chunk("data", "xx"); })});
  // Fourteen bytes end just before the bits-per-sample field.
  cases.push_back({"fmt too short",
                   with([](WaveBuilder& b) { b.Chunk("fmt ", WaveBuilder::Fmt(1, 1, 22050, 16).substr(0, 14)).Chunk("data", "xx"); })});
  cases.push_back({"compressed format",
                   with([](WaveBuilder& b) { b.Chunk("fmt ", WaveBuilder::Fmt(2, 1, 22050, 4, 256)).Chunk("data", "xx"); })});
  // The block size of 2 is what 12-bit samples stored in 16 bits would use, leaving the bit depth
  // as the odd value.
  cases.push_back({"12-bit samples",
                   with([](WaveBuilder& b) { b.Chunk("fmt ", WaveBuilder::Fmt(1, 1, 22050, 12, 2)).Chunk("data", "xx"); })});
  // Tag 3 is accepted with 32 bits in the extensible test, so it is the pairing with 16 bits that
  // is refused.
  cases.push_back({"16-bit float",
                   with([](WaveBuilder& b) { b.Chunk("fmt ", WaveBuilder::Fmt(3, 1, 22050, 16)).Chunk("data", "xx"); })});
  cases.push_back({"no channels",
                   with([](WaveBuilder& b) { b.Chunk("fmt ", WaveBuilder::Fmt(1, 0, 22050, 16, 2)).Chunk("data", "xx"); })});
  cases.push_back({"nine channels",
                   with([](WaveBuilder& b) { b.Chunk("fmt ", WaveBuilder::Fmt(1, 9, 22050, 16)).Chunk("data", "xx"); })});
  cases.push_back({"rate 0", with([](WaveBuilder& b) { b.Chunk("fmt ", WaveBuilder::Fmt(1, 1, 0, 16)).Chunk("data", "xx"); })});
  cases.push_back({"rate 10 MHz",
                   with([](WaveBuilder& b) { b.Chunk("fmt ", WaveBuilder::Fmt(1, 1, 10000000, 16)).Chunk("data", "xx"); })});
  // Two 16-bit channels need 4 bytes per frame, but the header says 2.
  cases.push_back({"block size disagrees",
                   with([](WaveBuilder& b) { b.Chunk("fmt ", WaveBuilder::Fmt(1, 2, 22050, 16, 2)).Chunk("data", "xx"); })});
  // The body is 17 bytes, half of the extension size field. The pad byte after it is zero, so
  // reading past the chunk would find a believable 22.
  cases.push_back({"extensible form cut short",
                   with([](WaveBuilder& b) { b.Chunk("fmt ", WaveBuilder::Fmt(0xFFFE, 1, 22050, 16) + "\x16"); b.Chunk("data", "xx"); })});
  // Three bytes are too few for an 8-byte chunk header, yet the RIFF size includes them.
  cases.push_back({"chunk header cut short", with([](WaveBuilder& b) { b.Pcm16Mono().Chunk("data", "xx"); b.body += "LIS"; })});
  cases.push_back({"not RIFF", "RIFX" + huge.substr(4)});
  cases.push_back({"not WAVE", huge.substr(0, 8) + "AVI " + huge.substr(12)});
  // The explicit length matters: a "\0" literal would convert to an empty string and repeat the
  // next case.
  cases.push_back({"one zero byte (effects off)", std::string(1, '\0')});
  cases.push_back({"empty", ""});
  return cases;
}

TEST(WaveImage, RefusesEveryImageWhoseSizesOrFormatAPlayerCannotTrust) {
  for (const BadCase& c : BadCases()) EXPECT_FALSE(Check(c.image)) << c.what;
  EXPECT_EQ(BadCases()[0].image.size(), 60u);
  EXPECT_FALSE(CheckWaveImage(nullptr, 100, nullptr));
}

// Every cut of a real effect file is either refused or gives a span inside what is left.
TEST(WaveImage, EveryTruncationOfARealEffectStaysInsideTheBytesGiven) {
  const std::string image = testing_support::ReadFile(fs::path(QUIRVANE_GAME_DIR) / "snd" / "lap.wav");
  ASSERT_GT(image.size(), 44u);
  // Cuts at every byte through the headers, then every 97 bytes to keep the run short; the odd
  // step lands on both even and odd lengths.
  for (size_t cut = 0; cut < image.size(); cut += (cut < 64 ? 1 : 97)) {
    WaveImage w;
    // The full buffer stays behind the pointer, so only the length passed in tells the check where
    // the image ends.
    if (!CheckWaveImage(reinterpret_cast<const uint8_t*>(image.data()), cut, &w)) continue;
    EXPECT_LE(w.riff_end, cut);
    EXPECT_LE(w.data_offset + w.data_size, w.riff_end);
  }
  // A cut file keeps its old RIFF size, which now claims more than is there.
  EXPECT_FALSE(CheckWaveImage(reinterpret_cast<const uint8_t*>(image.data()), image.size() - 1, nullptr));
}

}  // namespace
