/*
 * Turns the interleaved samples of a wave image into planar floats. DecodeWave has CheckWaveImage
 * vet the bytes first, then walks the data span with one pointer, so Sample needs no bounds or
 * format checks of its own. The output is touched only after the last refusal.
 */
#include "platform/web/wave_samples.h"

#include <climits>
#include <cstring>

#include "platform/wave_image.h"

namespace platform {

namespace {

float Sample(const uint8_t* p, const WaveFormat& f) {
  switch (f.bits_per_sample) {
    case 8:
      return static_cast<float>((static_cast<int>(p[0]) - 128) / 128.0);
    case 16:
      return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8)) / 32768.0);
    case 24: {
      // The bytes fill the top of the word so that the sign lands in bit 31 and the shift back
      // extends it: FF FF FF becomes -1.
      int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                       static_cast<uint32_t>(p[2]) << 24);
      return static_cast<float>((v >> 8) / 8388608.0);
    }
    default: {
      uint32_t bits = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                      static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
      if (f.format_tag == 3) {
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v == v ? v : 0.0f;  // a NaN plays as silence
      }
      return static_cast<float>(static_cast<int32_t>(bits) / 2147483648.0);
    }
  }
}

}  // namespace

bool DecodeWave(const uint8_t* bytes, size_t size, DecodedWave* out) {
  WaveImage image;
  if (!CheckWaveImage(bytes, size, &image)) return false;
  const WaveFormat& f = image.format;
  const size_t frames = image.data_size / f.block_align;
  if (frames == 0 || frames > static_cast<size_t>(INT32_MAX)) return false;
  out->channels = f.channels;
  out->frames = static_cast<int>(frames);
  out->rate = static_cast<int>(f.sample_rate);
  out->samples.resize(frames * f.channels);
  const size_t bytes_per_sample = f.bits_per_sample / 8;
  const uint8_t* p = bytes + image.data_offset;
  // Reads frame by frame but writes by channel: with 3 stereo frames, the last right sample goes
  // to 1 * 3 + 2 = 5.
  for (size_t i = 0; i < frames; ++i)
    for (size_t c = 0; c < f.channels; ++c, p += bytes_per_sample) out->samples[c * frames + i] = Sample(p, f);
  return true;
}

}  // namespace platform
