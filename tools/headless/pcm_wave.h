// Wave data for the offline renderer: decoding a RIFF/WAVE image (8- to 32-bit PCM or 32-bit float, any
// rate, mono or stereo), converting it to the mixer's 44.1 kHz stereo the way the game's mixer does when it loads a
// sample, and writing 16-bit PCM wave files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace offline_audio {

struct Pcm {
  int rate = 0;
  int channels = 0;
  std::vector<float> samples;  // interleaved, full scale = 1.0
  size_t Frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// False for anything platform::CheckWaveImage turns away, and for more than two channels.
bool DecodeWave(const uint8_t* bytes, size_t size, Pcm* out);

// The same sound at platform::kMixRate in stereo (a windowed-sinc resampler; mono is doubled).
std::vector<float> ToMixFormat(const Pcm& in);
// The number of frames ToMixFormat gives.
size_t MixFrames(const Pcm& in);

// A sound converted to the mixer's format only as far as it is played (a long engine sample is mostly
// started near its middle and stopped soon after).
class MixSound {
 public:
  explicit MixSound(Pcm pcm);
  size_t Frames() const { return frames_; }
  // The converted frames [from, from + n) (interleaved stereo), converting what was not yet; n must not
  // run past Frames().
  const float* Get(size_t from, size_t n);

 private:
  Pcm pcm_;
  size_t frames_;
  std::vector<float> out_;
  std::vector<bool> converted_;  // per block
};

// Converts full-scale floats to 16-bit samples, rounding to nearest and saturating.
std::vector<int16_t> ToSixteenBit(const std::vector<float>& samples);

// Writes a 16-bit PCM wave file (to a temporary name first, then renamed over `path`).
bool WriteWaveFile(const std::string& path, const std::vector<int16_t>& interleaved, int rate, int channels,
                   std::string* error);

}  // namespace offline_audio
