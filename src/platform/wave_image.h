// The check every wave player makes before it decodes an effect image: a walk over the RIFF/WAVE chunks
// in which every size is checked against the bytes really there, so that no decoder is ever handed a
// chunk that claims more than the image holds (a 60-byte file must not make anyone allocate 4 GB).
// Pure: no allocation, no platform call; the same rule on every backend.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The sample format of a playable image.
struct WaveFormat {
  uint16_t format_tag = 0;  // 1 = integer PCM, 3 = IEEE float (also when given through the extensible form)
  uint16_t channels = 0;
  uint32_t sample_rate = 0;
  uint16_t block_align = 0;  // bytes per sample frame: channels x bytes per sample
  uint16_t bits_per_sample = 0;
};

struct WaveImage {
  WaveFormat format;
  size_t data_offset = 0;  // where the samples begin, from the start of the image
  size_t data_size = 0;    // bytes of whole sample frames from data_offset, always inside the image
  size_t riff_end = 0;     // 8 + the RIFF size: the bytes a decoder is to be given, never more than the image
};

// Limits of what a player is asked to handle.
inline constexpr uint16_t kWaveMaxChannels = 8;
inline constexpr uint32_t kWaveMinRate = 1000;
inline constexpr uint32_t kWaveMaxRate = 384000;

// True when bytes[0, size) is a wave image a player can decode: "RIFF" size "WAVE", the RIFF size
// inside the image, a sequence of chunks each of whose header and body (the pad byte of an odd body
// may be missing at the very end) lies inside it, exactly one "fmt " chunk of integer PCM (8, 16, 24
// or 32 bits) or 32-bit float with 1..kWaveMaxChannels channels, a rate of kWaveMinRate..kWaveMaxRate
// and a consistent block size, and exactly one "data" chunk. Bytes after the RIFF chunk are ignored.
// On true, *out (when given) holds the format and the span of the samples; a trailing partial sample
// frame is left out of the span.
bool CheckWaveImage(const uint8_t* bytes, size_t size, WaveImage* out);

}  // namespace platform
