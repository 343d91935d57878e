// Small building blocks for the game's synthesised sounds: a seeded noise source, filters, envelopes,
// level matching and the 16-bit PCM wave writer. Everything is plain double arithmetic on one sample
// stream, so the same sources always give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace content::synth {

inline constexpr int kRate = 22050;  // every sound file: 16-bit PCM mono at this rate
inline constexpr double kPi = 3.14159265358979323846;

using Samples = std::vector<double>;

// Number of samples in a duration.
inline size_t SamplesFor(double seconds) { return static_cast<size_t>(seconds * kRate + 0.5); }

// Deterministic noise (splitmix64).
class Noise {
 public:
  explicit Noise(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  double Uniform();  // [0, 1)
  double Bipolar();  // [-1, 1)

 private:
  uint64_t state_;
};

// Second-order filter section with coefficients that may be changed every sample.
class Biquad {
 public:
  void LowPass(double cutoff_hz, double q);
  void HighPass(double cutoff_hz, double q);
  void BandPass(double centre_hz, double q);  // peak gain 1
  double Process(double x);

 private:
  void Set(double b0, double b1, double b2, double a0, double a1, double a2);
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Raised-cosine fades at both ends; the first and the last sample become 0.
void Fade(Samples& s, double in_seconds, double out_seconds);

// Loudest RMS over 50 ms windows (the level a listener hears at the sound's strongest moment).
double ShortTermLevel(const Samples& s);
double Peak(const Samples& s);

// Scales the sound so that its short-term level is target_level, but never above the peak limit.
void MatchLevel(Samples& s, double target_level, double peak_limit);
// The same, with the level and the peak measured over the first `seconds` only (the whole sound still
// stays within the peak limit).
void MatchLevelOver(Samples& s, double seconds, double target_level, double peak_limit);

// Writes the samples (-1..1, saturated) as a 16-bit PCM mono wave file at kRate.
bool WriteWave(const std::string& path, const Samples& s, std::string* error);

// Helpers for note pitches: frequency of a MIDI note number.
double NoteHz(double midi_note);

}  // namespace content::synth
