// The samples of a wave image as the browser's audio buffers hold them: one run of frames per channel,
// full scale = 1.0 (8-bit unsigned, 16/24/32-bit signed integer and 32-bit float PCM). Pure, so the
// native tests check it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct DecodedWave {
  int channels = 0;
  int frames = 0;
  int rate = 0;
  std::vector<float> samples;  // channel c's frames at [c * frames, (c + 1) * frames)
};

// False (and *out left as it was) for an image CheckWaveImage refuses or one without a whole frame.
bool DecodeWave(const uint8_t* bytes, size_t size, DecodedWave* out);

}  // namespace platform
