// The browser backend's wave decoding: each sample format to full-scale floats, one run per channel,
// and nothing for an image the shared check refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/web/wave_samples.h"

namespace {

// Builds small WAVE images in memory and checks what the decoder makes of them. Wave assembles the
// header and chunks out of little-endian fields from Le, and Decode passes the finished bytes to
// platform::DecodeWave. The tests compare channels, rate, frames and samples exactly, or check
// that a refusal leaves the result alone.
std::string Le(uint32_t v, int n) {
  std::string s;
  // Lowest byte first, so Le(0x7FFF, 2) gives FF 7F. n must not exceed 4, since shifting a 32-bit
  // value by 32 is undefined.
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

// "RIFF" size "WAVE", a fmt chunk and a data chunk holding the given bytes.
std::string Wave(uint16_t tag, uint16_t channels, uint16_t bits, const std::string& data) {
  const uint16_t block = static_cast<uint16_t>(channels * (bits / 8));
  const std::string fmt = Le(tag, 2) + Le(channels, 2) + Le(8000, 4) + Le(8000u * block, 4) + Le(block, 2) + Le(bits, 2);
  // Chunks are padded to an even length; the pad byte counts in the RIFF size but not in the data
  // chunk's own size.
  const std::string body = "fmt " + Le(16, 4) + fmt + "data" + Le(static_cast<uint32_t>(data.size()), 4) + data +
                           (data.size() % 2 ? std::string(1, '\0') : std::string());
  // The RIFF size leaves out its own 8-byte header: 4 data bytes give a body of 36, a size of 40
  // and an image of 48.
  return "RIFF" + Le(static_cast<uint32_t>(4 + body.size()), 4) + "WAVE" + body;
}

std::string FloatBytes(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return Le(bits, 4);
}

bool Decode(const std::string& image, platform::DecodedWave* out) {
  return platform::DecodeWave(reinterpret_cast<const uint8_t*>(image.data()), image.size(), out);
}

TEST(WebWaveSamples, EachFormatToFullScaleFloats) {
  struct Case {
    const char* name;
    uint16_t tag, bits;
    std::string data;
    std::vector<float> expected;
  };
  // Integer samples are divided by half their range: 8-bit 0x40 is (64 - 128) / 128 = -0.5. Float
  // samples pass through unclamped, hence 1.5.
  const Case cases[] = {
      {"8-bit unsigned", 1, 8, std::string("\x00\x80\xFF\x40", 4), {-1.0f, 0.0f, 127.0f / 128, -0.5f}},
      {"16-bit", 1, 16, Le(0x8000, 2) + Le(0, 2) + Le(0x7FFF, 2) + Le(0xC000, 2), {-1.0f, 0.0f, 32767.0f / 32768, -0.5f}},
      {"24-bit, sign of the top byte", 1, 24, Le(0x800000, 3) + Le(0, 3) + Le(0x7FFFFF, 3) + Le(0xFFFFFF, 3),
       {-1.0f, 0.0f, static_cast<float>(8388607.0 / 8388608), static_cast<float>(-1.0 / 8388608)}},
      {"32-bit integer", 1, 32, Le(0x80000000u, 4) + Le(0, 4) + Le(0x40000000u, 4) + Le(0xFFFFFFFFu, 4),
       {-1.0f, 0.0f, 0.5f, static_cast<float>(-1.0 / 2147483648.0)}},
      {"32-bit float, NaN as silence", 3, 32, FloatBytes(-0.25f) + FloatBytes(1.5f) + FloatBytes(std::nanf("")) + FloatBytes(0.75f),
       {-0.25f, 1.5f, 0.0f, 0.75f}},
  };
  for (const Case& c : cases) {
    platform::DecodedWave w;
    ASSERT_TRUE(Decode(Wave(c.tag, 1, c.bits, c.data), &w)) << c.name;
    EXPECT_EQ(w.channels, 1) << c.name;
    EXPECT_EQ(w.rate, 8000) << c.name;
    ASSERT_EQ(w.frames, 4) << c.name;
    EXPECT_EQ(w.samples, c.expected) << c.name;
  }
}

TEST(WebWaveSamples, StereoFramesBecomeOneRunPerChannelAndAPartialFrameIsLeftOut) {
  // Frames (L, R): (1, 2), (3, 4), (5, 6), then half a frame.
  std::string data;
  // Seven 16-bit values are 14 bytes: three frames of 4, with 2 bytes over.
  for (int v : {1, 2, 3, 4, 5, 6, 7}) data += Le(static_cast<uint32_t>(v * 1024), 2);
  platform::DecodedWave w;
  ASSERT_TRUE(Decode(Wave(1, 2, 16, data), &w));
  EXPECT_EQ(w.channels, 2);
  ASSERT_EQ(w.frames, 3);
  // k is exactly 1/32, so the products carry no rounding and can be compared for equality.
  const float k = 1024.0f / 32768;
  EXPECT_EQ(w.samples, (std::vector<float>{1 * k, 3 * k, 5 * k, 2 * k, 4 * k, 6 * k}));
}

TEST(WebWaveSamples, RefusedImagesDecodeToNothing) {
  const std::string good = Wave(1, 1, 16, Le(1, 2) + Le(2, 2));
  std::string claims_more = good;
  // Size - 6 is the third byte of the data size, turning 4 into 0x7F0004.
  claims_more[good.size() - 6] = '\x7F';  // the data chunk claims far more than the image holds
  const std::string cases[] = {
      std::string(), "RIFF", good.substr(0, good.size() - 3), claims_more,
      Wave(1, 1, 12, Le(1, 2)),         // 12-bit samples
      Wave(1, 1, 16, std::string()),    // no whole frame
      std::string(1, '\0'),             // the one-byte buffer of effects switched off
  };
  for (const std::string& image : cases) {
    platform::DecodedWave w;
    // A non-zero marker, so that even a reset to 0 would show.
    w.frames = 99;
    EXPECT_FALSE(Decode(image, &w)) << image.size() << " bytes";
    EXPECT_EQ(w.frames, 99) << "a refused image must leave the result as it was";
  }
}

}  // namespace
