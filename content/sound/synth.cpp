/*
 * Makes noise, filters it sample by sample, fades and scales whole buffers, and writes them out as
 * a wave file. Noise and Biquad carry state between calls, so the order of calls decides the
 * result. Both matching functions take one gain from ShortTermLevel and Peak, so a fade applied
 * after them can lower the level they set. Samples stay unbounded doubles until WriteWave clamps
 * them.
 */
#include "content/sound/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace content::synth {

uint64_t Noise::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The top 53 bits fill a double's significand exactly, so the largest result is 1 - 2^-53 and
// never rounds up to 1.
double Noise::Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

double Noise::Bipolar() { return Uniform() * 2.0 - 1.0; }

// Dividing by a0 here spares Process the division. The delayed samples stay, so retuning mid-sound
// continues the signal. a0 must not be zero.
void Biquad::Set(double b0, double b1, double b2, double a0, double a1, double a2) {
  b0_ = b0 / a0;
  b1_ = b1 / a0;
  b2_ = b2 / a0;
  a1_ = a1 / a0;
  a2_ = a2 / a0;
}

// Coefficients after the well-known audio cookbook formulas.
void Biquad::LowPass(double cutoff_hz, double q) {
  // The clamp ends at 9922.5 Hz, below half of kRate, so w stays under pi and alpha is positive
  // for a positive q.
  const double w = 2 * kPi * std::clamp(cutoff_hz, 10.0, kRate * 0.45) / kRate;
  const double alpha = std::sin(w) / (2 * q), c = std::cos(w);
  Set((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::HighPass(double cutoff_hz, double q) {
  const double w = 2 * kPi * std::clamp(cutoff_hz, 10.0, kRate * 0.45) / kRate;
  const double alpha = std::sin(w) / (2 * q), c = std::cos(w);
  Set((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::BandPass(double centre_hz, double q) {
  const double w = 2 * kPi * std::clamp(centre_hz, 10.0, kRate * 0.45) / kRate;
  const double alpha = std::sin(w) / (2 * q), c = std::cos(w);
  Set(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

double Biquad::Process(double x) {
  const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
  x2_ = x1_;
  x1_ = x;
  y2_ = y1_;
  y1_ = y;
  return y;
}

void Fade(Samples& s, double in_seconds, double out_seconds) {
  if (s.empty()) return;
  const size_t n = s.size();
  const size_t fin = std::min(n, std::max<size_t>(2, SamplesFor(in_seconds)));
  const size_t fout = std::min(n, std::max<size_t>(2, SamplesFor(out_seconds)));
  for (size_t i = 0; i < fin; ++i) {
    const double g = std::sin(0.5 * kPi * static_cast<double>(i) / static_cast<double>(fin - 1));
    s[i] *= g * g;
  }
  for (size_t i = 0; i < fout; ++i) {
    const double g = std::sin(0.5 * kPi * static_cast<double>(i) / static_cast<double>(fout - 1));
    s[n - 1 - i] *= g * g;
  }
}

double ShortTermLevel(const Samples& s) {
  const size_t window = SamplesFor(0.05), hop = window / 2;
  double best = 0;
  for (size_t start = 0; start < s.size(); start += hop) {
    const size_t end = std::min(s.size(), start + window);
    double sum = 0;
    for (size_t i = start; i < end; ++i) sum += s[i] * s[i];
    // Dividing by the full window of 1103 samples, even when fewer remain, keeps a short tail from
    // counting as loud: 100 samples of 1.0 give about 0.30.
    best = std::max(best, std::sqrt(sum / static_cast<double>(window)));
    // Later starts would cover only part of this window.
    if (end == s.size()) break;
  }
  return best;
}

double Peak(const Samples& s) {
  double peak = 0;
  for (double v : s) peak = std::max(peak, std::fabs(v));
  return peak;
}

void MatchLevel(Samples& s, double target_level, double peak_limit) {
  const double level = ShortTermLevel(s), peak = Peak(s);
  if (level <= 0 || peak <= 0) return;
  // The smaller gain wins: level 0.2, peak 0.8, target 0.3 and limit 0.9 give min(1.5, 1.125), so
  // the level ends at 0.225.
  const double gain = std::min(target_level / level, peak_limit / peak);
  for (double& v : s) v *= gain;
}

void MatchLevelOver(Samples& s, double seconds, double target_level, double peak_limit) {
  const Samples head(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(std::min(s.size(), SamplesFor(seconds))));
  const double level = ShortTermLevel(head), peak = Peak(head), whole_peak = Peak(s);
  if (level <= 0 || peak <= 0) return;
  double gain = std::min(target_level / level, peak_limit / peak);
  // A louder part after the head lowers the gain of the whole sound, the head included.
  gain = std::min(gain, peak_limit / whole_peak);
  for (double& v : s) v *= gain;
}

namespace {

void PutLE(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

bool WriteWave(const std::string& path, const Samples& s, std::string* error) {
  const uint32_t data_bytes = static_cast<uint32_t>(s.size() * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + data_bytes);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  PutLE(out, 36 + data_bytes, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLE(out, 16, 4);         // fmt chunk size
  PutLE(out, 1, 2);          // PCM
  PutLE(out, 1, 2);          // mono
  PutLE(out, kRate, 4);      // sample rate
  PutLE(out, kRate * 2, 4);  // byte rate
  PutLE(out, 2, 2);          // block align
  PutLE(out, 16, 2);         // bits per sample
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  PutLE(out, data_bytes, 4);
  for (double v : s) {
    // 0.5 becomes 16383.5 and rounds to 16384 in the default mode; -1 becomes -32767, stored as
    // 0x8001.
    const double scaled = std::nearbyint(std::clamp(v, -1.0, 1.0) * 32767.0);
    PutLE(out, static_cast<uint32_t>(static_cast<int32_t>(scaled)) & 0xFFFFu, 2);
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    *error = "cannot write " + path;
    return false;
  }
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // fclose comes first in the test so that the file is closed even after a short write; it can
  // also fail itself while flushing.
  if (std::fclose(f) != 0 || !ok) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

double NoteHz(double midi_note) { return 440.0 * std::pow(2.0, (midi_note - 69.0) / 12.0); }

}  // namespace content::synth
