#include "content/sound/effects.h"

#include <algorithm>
#include <cmath>

namespace content::sound {

using synth::kPi;
using synth::kRate;
using synth::NoteHz;
using synth::Samples;

namespace {

double Time(size_t i) { return static_cast<double>(i) / kRate; }

// Band-limited sawtooth-like brass voice: harmonics 1/k, brightness opening with the attack, a slight
// vibrato once the note has settled.
void AddBrass(Samples& s, double start, double length, double note, double gain) {
  const double hz = NoteHz(note);
  const size_t first = synth::SamplesFor(start);
  const size_t count = synth::SamplesFor(length + 0.25);  // includes the release
  double phase = 0;
  for (size_t i = 0; i < count && first + i < s.size(); ++i) {
    const double t = Time(i);
    const double attack = std::min(t / 0.03, 1.0);
    const double release = t < length ? 1.0 : std::exp(-(t - length) / 0.06);
    const double env = attack * (0.85 + 0.15 * std::exp(-t / 0.12)) * release;
    const double vibrato = 1.0 + 0.005 * std::sin(2 * kPi * 5.5 * t) * std::min(t / 0.3, 1.0);
    phase += hz * vibrato / kRate;
    const double brightness = 2.0 + 8.0 * attack * (0.6 + 0.4 * std::exp(-t / 0.3));
    double sum = 0;
    for (int k = 1; k * hz < 9000; ++k)
      sum += std::sin(2 * kPi * k * phase) / k * std::exp(-(k - 1) / brightness);
    s[first + i] += gain * env * sum;
  }
}

// A bell-like tone: a few inharmonic partials, the higher ones dying faster.
void AddBell(Samples& s, double start, double note, double gain) {
  const double hz = NoteHz(note);
  const double partials[][3] = {{1.0, 1.0, 0.9}, {2.0, 0.5, 0.5}, {2.76, 0.35, 0.3}, {5.4, 0.2, 0.12}};
  const size_t first = synth::SamplesFor(start);
  for (size_t i = 0; first + i < s.size(); ++i) {
    const double t = Time(i);
    const double attack = std::min(t / 0.003, 1.0);
    double sum = 0;
    for (const auto& p : partials) sum += p[1] * std::sin(2 * kPi * hz * p[0] * t) * std::exp(-t / p[2]);
    s[first + i] += gain * attack * sum;
  }
}

}  // namespace

// Noise swept upwards through a resonant band, with a rising tone under it.
Samples RenderSpeedUp() {
  const double seconds = 0.75;
  Samples s(synth::SamplesFor(seconds));
  synth::Noise rng(0xE0F70001);
  synth::Biquad band, band2;
  double phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = Time(i), x = t / seconds;
    const double centre = 350.0 * std::pow(12.0, x);
    band.BandPass(centre, 4.5);
    band2.BandPass(centre * 1.5, 6.0);
    const double env = std::min(t / 0.05, 1.0) * std::pow(1.0 - x, 0.7);
    const double whoosh = band.Process(rng.Bipolar()) + 0.6 * band2.Process(rng.Bipolar());
    phase += 220.0 * std::pow(4.0, x) / kRate;
    const double tone = std::sin(2 * kPi * phase) + 0.3 * std::sin(4 * kPi * phase);
    s[i] = env * (whoosh * 2.2 + 0.35 * tone);
  }
  synth::Fade(s, 0.005, 0.05);
  return s;
}

// A low body blow whose pitch drops, a short knock on top and a falling filtered rush.
Samples RenderSpeedDown() {
  const double seconds = 0.6;
  Samples s(synth::SamplesFor(seconds));
  synth::Noise rng(0xE0F70002);
  synth::Biquad knock, rush;
  knock.LowPass(900, 0.8);
  double phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = Time(i), x = t / seconds;
    phase += (45.0 + 150.0 * std::exp(-t / 0.07)) / kRate;
    const double body = std::sin(2 * kPi * phase) * std::exp(-t / 0.16);
    const double hit = knock.Process(rng.Bipolar()) * std::exp(-t / 0.015);
    rush.BandPass(1400.0 * std::pow(0.12, x), 1.5);
    const double fall = rush.Process(rng.Bipolar()) * std::exp(-t / 0.2);
    s[i] = body + 0.9 * hit + 0.5 * fall;
  }
  synth::Fade(s, 0.003, 0.08);
  return s;
}

// Two bell notes a fourth apart, B5 then E6.
Samples RenderLapChime() {
  Samples s(synth::SamplesFor(1.3));
  AddBell(s, 0.0, 83, 0.8);
  AddBell(s, 0.12, 88, 1.0);
  synth::Fade(s, 0.003, 0.25);
  return s;
}

// A short, dry blip.
Samples RenderMenuClick() {
  Samples s(synth::SamplesFor(0.07));
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = Time(i);
    const double env = std::min(t / 0.002, 1.0) * std::exp(-t / 0.014);
    s[i] = env * (std::sin(2 * kPi * 1450 * t) + 0.35 * std::sin(2 * kPi * 2900 * t) +
                  0.5 * std::sin(2 * kPi * 725 * t) * std::exp(-t / 0.006));
  }
  synth::Fade(s, 0.002, 0.01);
  return s;
}

// Brass fanfare in C: a rising G-C-E-G call, a turn, and a held major chord.
Samples RenderGoalFanfare() {
  Samples s(synth::SamplesFor(2.9));
  const double call[][3] = {
      {0.00, 0.12, 67}, {0.14, 0.12, 72}, {0.28, 0.12, 76}, {0.42, 0.26, 79},
      {0.70, 0.10, 76}, {0.82, 1.55, 79}};
  for (const auto& n : call) AddBrass(s, n[0], n[1], n[2], 0.5);
  const double chord[] = {60, 64, 67, 72};
  for (double note : chord) AddBrass(s, 0.82, 1.55, note - 12, 0.22);
  AddBrass(s, 0.82, 1.55, 84, 0.18);
  synth::Fade(s, 0.004, 0.3);
  return s;
}

// One bright, steady tone (two octaves of C with a fifth) that says go.
Samples RenderStartSignal() {
  const double seconds = 0.85;
  Samples s(synth::SamplesFor(seconds));
  const double hz = NoteHz(84);  // C6
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = Time(i);
    const double env = std::min(t / 0.004, 1.0) * (t < 0.6 ? 1.0 : std::exp(-(t - 0.6) / 0.07));
    double square = 0;
    for (int k = 1; k * hz < 9000; k += 2) square += std::sin(2 * kPi * k * hz * t) / k;
    s[i] = env * (0.6 * square + 0.45 * std::sin(2 * kPi * hz / 2 * t) +
                  0.25 * std::sin(2 * kPi * hz * 1.5 * t));
  }
  synth::Fade(s, 0.003, 0.05);
  return s;
}

}  // namespace content::sound
