/*
 * Sound enters as a wave image, becomes floats at its own rate in DecodeWave, is resampled to
 * stereo by Convert, and leaves through ToSixteenBit and WriteWaveFile. ToMixFormat converts a
 * whole sound at once, while MixSound runs the same Convert block by block on demand; both size
 * their output with MixFrames. The only state shared between sounds is the kernel table, built on
 * first use.
 */
#include "tools/headless/pcm_wave.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/sound_mix.h"
#include "platform/wave_image.h"

namespace offline_audio {

namespace {

uint32_t Le(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void PutLe(std::vector<uint8_t>& out, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The interpolation kernel: sinc with a Hann window over kTaps input samples, tabulated finely.
constexpr int kHalfTaps = 8;
constexpr int kTableSteps = 512;  // entries per input sample

const std::vector<float>& Kernel() {
  static const std::vector<float> table = [] {
    // Holds just the half from x = 0 up, as the kernel is symmetric. The extra entry is needed
    // because Convert rounds its index: x just under 8 gives 4096.
    std::vector<float> t(kHalfTaps * kTableSteps + 1);
    const double pi = 3.14159265358979323846;
    for (size_t i = 0; i < t.size(); ++i) {
      const double x = static_cast<double>(i) / kTableSteps;
      const double sinc = x == 0 ? 1.0 : std::sin(pi * x) / (pi * x);
      // Falls from 1 at the centre to 0 at kHalfTaps, so cutting the kernel off there leaves no
      // step.
      const double window = 0.5 + 0.5 * std::cos(pi * x / kHalfTaps);
      t[i] = static_cast<float>(sinc * window);
    }
    return t;
  }();
  return table;
}

}  // namespace

bool DecodeWave(const uint8_t* b, size_t size, Pcm* out) {
  platform::WaveImage image;
  if (b == nullptr || !platform::CheckWaveImage(b, size, &image)) return false;
  const platform::WaveFormat& f = image.format;
  const int bytes = f.bits_per_sample / 8;
  const bool is_float = f.format_tag == 3;
  // The format checks come before the first write to out, so a refused image leaves it untouched.
  if (f.channels < 1 || f.channels > 2 || f.bits_per_sample % 8 != 0 || bytes < 1 || bytes > 4) return false;
  if (is_float && bytes != 4) return false;
  // Counts single samples, not frames; a partial sample at the end is dropped.
  const size_t count = image.data_size / static_cast<size_t>(bytes);
  const uint8_t* body = b + image.data_offset;
  out->rate = static_cast<int>(f.sample_rate);
  out->channels = f.channels;
  out->samples.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = body + i * static_cast<size_t>(bytes);
    float v;
    if (is_float) {
      const uint32_t word = Le(p, 4);
      std::memcpy(&v, &word, sizeof v);
    } else if (bytes == 1) {
      v = (static_cast<float>(p[0]) - 128.0f) / 128.0f;  // 8-bit samples are unsigned
    } else {
      // Signed, little-endian: shifted to the top of a 32-bit word, full scale 1.0.
      const uint32_t word = Le(p, bytes) << (8 * (4 - bytes));
      // The shift put the sample's top bit in the sign bit, so one divisor serves 16, 24 and 32
      // bits: 16-bit 0x4000 becomes 0x40000000, which is 0.5, and 0x8000 becomes -1.0.
      v = static_cast<float>(static_cast<int32_t>(word) / 2147483648.0);
    }
    out->samples[i] = v;
  }
  return true;
}

namespace {

// Output frames [from, to) of the conversion into out (interleaved stereo, from frame `from` on).
void Convert(const Pcm& in, size_t from, size_t to, float* out) {
  const size_t frames_in = in.Frames();
  const double ratio = static_cast<double>(platform::kMixRate) / in.rate;
  const std::vector<float>& kernel = Kernel();
  // Going down in rate, the kernel widens so that it also removes what the new rate cannot hold.
  const double scale = std::min(1.0, ratio);
  // Input at 22050 Hz has scale 1 and reach 8; at 88200 Hz scale is 0.5 and reach 16.
  const int reach = static_cast<int>(std::ceil(kHalfTaps / scale));
  for (size_t o = from; o < to; ++o) {
    // Taken from the absolute frame index, not summed step by step, so separately converted blocks
    // join without a seam.
    const double t = static_cast<double>(o) / ratio;  // position in input frames
    const long centre = static_cast<long>(std::floor(t));
    double sum[2] = {0, 0};
    for (long k = centre - reach + 1; k <= centre + reach; ++k) {
      // Input before the start and after the end counts as silence.
      if (k < 0 || k >= static_cast<long>(frames_in)) continue;
      const double x = std::fabs(t - static_cast<double>(k)) * scale;
      if (x >= kHalfTaps) continue;
      const float w = kernel[static_cast<size_t>(x * kTableSteps + 0.5)];
      const size_t at = static_cast<size_t>(k) * static_cast<size_t>(in.channels);
      sum[0] += w * in.samples[at];
      sum[1] += w * in.samples[at + (in.channels > 1 ? 1 : 0)];
    }
    // A kernel widened by 1/scale also sums to about 1/scale times as much; this factor restores
    // the level.
    out[2 * (o - from)] = static_cast<float>(sum[0] * scale);
    out[2 * (o - from) + 1] = static_cast<float>(sum[1] * scale);
  }
}

constexpr size_t kBlock = 4096;  // frames converted at a time

}  // namespace

size_t MixFrames(const Pcm& in) {
  if (in.rate <= 0) return 0;
  // Rounds down: 100 frames at 48000 Hz give 91.
  return static_cast<size_t>(static_cast<double>(in.Frames()) * platform::kMixRate / in.rate);
}

std::vector<float> ToMixFormat(const Pcm& in) {
  const size_t frames = MixFrames(in);
  std::vector<float> out(2 * frames);
  Convert(in, 0, frames, out.data());
  return out;
}

// frames_ must be computed from pcm_, since the parameter has been moved from; this relies on pcm_
// being declared first.
MixSound::MixSound(Pcm pcm) : pcm_(std::move(pcm)), frames_(MixFrames(pcm_)) {
  out_.resize(2 * frames_);
  // Rounds up, so 5000 frames make two blocks. out_ already has its full size and is not resized
  // later, so pointers from Get stay valid while other blocks are converted.
  converted_.assign((frames_ + kBlock - 1) / kBlock, false);
}

const float* MixSound::Get(size_t from, size_t n) {
  // Visits each block the range touches: from 4000 with n 200 needs blocks 0 and 1.
  for (size_t b = from / kBlock; b * kBlock < from + n; ++b) {
    if (converted_[b]) continue;
    const size_t start = b * kBlock, end = std::min(frames_, start + kBlock);
    Convert(pcm_, start, end, out_.data() + 2 * start);
    converted_[b] = true;
  }
  return out_.data() + 2 * from;
}

std::vector<int16_t> ToSixteenBit(const std::vector<float>& samples) {
  std::vector<int16_t> out(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    const double v = std::nearbyint(static_cast<double>(samples[i]) * 32768.0);
    // Clamped before the cast because 1.0 scales to 32768, one more than int16_t holds.
    out[i] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
  }
  return out;
}

bool WriteWaveFile(const std::string& path, const std::vector<int16_t>& pcm, int rate, int channels,
                   std::string* error) {
  const uint64_t data_bytes = static_cast<uint64_t>(pcm.size()) * 2;
  // Keeps the RIFF size below, 36 header bytes plus the data, within its 32-bit field.
  if (data_bytes > 0xFFFFFFFFull - 36) {
    *error = path + ": the sound is too long for a wave file";
    return false;
  }
  std::vector<uint8_t> head;
  head.insert(head.end(), {'R', 'I', 'F', 'F'});
  PutLe(head, static_cast<uint32_t>(36 + data_bytes), 4);
  head.insert(head.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe(head, 16, 4);
  PutLe(head, 1, 2);
  PutLe(head, static_cast<uint32_t>(channels), 2);
  PutLe(head, static_cast<uint32_t>(rate), 4);
  PutLe(head, static_cast<uint32_t>(rate * channels * 2), 4);
  PutLe(head, static_cast<uint32_t>(channels * 2), 2);
  PutLe(head, 16, 2);
  head.insert(head.end(), {'d', 'a', 't', 'a'});
  PutLe(head, static_cast<uint32_t>(data_bytes), 4);

  const std::string temporary = path + ".part";
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  if (f == nullptr) {
    *error = "cannot write " + path;
    return false;
  }
  std::vector<uint8_t> body(static_cast<size_t>(data_bytes));
  for (size_t i = 0; i < pcm.size(); ++i) {
    const uint16_t v = static_cast<uint16_t>(pcm[i]);
    body[2 * i] = static_cast<uint8_t>(v & 0xFF);
    body[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size() &&
            std::fwrite(body.data(), 1, body.size(), f) == body.size();
  // fclose comes first so that it runs even after a failed write; its result matters because
  // buffered bytes may reach the disk only now.
  ok = (std::fclose(f) == 0) && ok;
  std::error_code ec;
  // A file already at path is replaced only once the new one is complete.
  if (ok) std::filesystem::rename(temporary, path, ec);
  if (!ok || ec) {
    std::filesystem::remove(temporary, ec);
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace offline_audio
