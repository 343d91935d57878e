#include "content/sound/engine.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace content::sound {

using synth::kPi;
using synth::kRate;
using synth::Samples;

namespace {

// The tone colour of one engine voice. The note is a train of firing pulses: every partial of the
// half firing frequency, the even ones being the firing harmonics and the odd ones the uneven-firing
// "burble", shaped by a fixed spectral envelope (exhaust resonances), so the colour stays the same as
// the pitch rises.
struct EngineTimbre {
  double tilt;           // partial amplitude falls as (frequency / 100 Hz) ^ -tilt
  double formant_hz[2];  // two resonances of the exhaust
  double formant_width[2];
  double formant_gain[2];
  double half_order;   // level of the odd half-order partials
  double roughness;    // random amplitude change from one firing to the next
  double pitch_jitter; // random pitch change from one firing to the next (fraction)
  double noise;        // level of the exhaust hiss, pulsed with the firing
  double highpass_hz;  // removes body below this
  double top_hz;       // partials fade out above this
};

double Envelope(const EngineTimbre& t, double hz) {
  double a = std::pow(hz / 100.0, -t.tilt);
  double shape = 1.0;
  for (int i = 0; i < 2; ++i) {
    const double d = (hz - t.formant_hz[i]) / t.formant_width[i];
    shape += t.formant_gain[i] / (1.0 + d * d);
  }
  const double hp = hz / t.highpass_hz, lp = hz / t.top_hz;
  return a * shape * (hp * hp / (1.0 + hp * hp)) / (1.0 + lp * lp * lp * lp);
}

// Renders an engine voice. hz(t) is the firing frequency and level(t) the loudness at time t seconds;
// each partial sum is scaled so that the loudness follows level(t) whatever the pitch.
Samples RenderVoice(const EngineTimbre& timbre, double seconds, const std::function<double(double)>& hz,
                    const std::function<double(double)>& level, uint64_t seed) {
  const size_t n = synth::SamplesFor(seconds);
  const int kMaxPartials = 400;
  const int kBlock = 32;
  Samples out(n);
  synth::Noise rng(seed);
  synth::Biquad hiss;
  double amp[kMaxPartials + 1] = {};
  int partials = 1;
  double norm = 1.0;
  double phase = 0;  // in cycles of half the firing frequency
  double jitter_from = 0, jitter_to = rng.Bipolar();
  double pitch_offset = 0;
  double half_cycle_seen = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double f = hz(t) * (1.0 + pitch_offset + 0.004 * std::sin(2 * kPi * 5.3 * t));
    if (i % kBlock == 0) {
      const double half = f / 2;
      partials = std::clamp(static_cast<int>(std::min(timbre.top_hz * 1.6, kRate * 0.45) / half), 1,
                            kMaxPartials);
      double energy = 0;
      for (int m = 1; m <= partials; ++m) {
        amp[m] = Envelope(timbre, m * half) * (m % 2 == 1 ? timbre.half_order : 1.0);
        energy += amp[m] * amp[m] / 2;
      }
      norm = energy > 0 ? 1.0 / std::sqrt(energy) : 0.0;
      hiss.BandPass(std::min(3.0 * f + 700.0, 5000.0), 0.9);
    }
    phase += f / 2 / kRate;
    if (phase >= 1.0) phase -= 1.0;
    // Firing position within the current firing cycle (0..1), for the pulsed hiss and the jitter.
    const double firing = phase * 2 >= 1.0 ? phase * 2 - 1.0 : phase * 2;
    if (firing < half_cycle_seen) {  // a new firing
      jitter_from = jitter_to;
      jitter_to = rng.Bipolar();
      pitch_offset = timbre.pitch_jitter * rng.Bipolar();
    }
    half_cycle_seen = firing;
    // Sum of sin(m x) for the partials by the Chebyshev recurrence (all partials in phase: a pulse).
    const double x = 2 * kPi * phase;
    const double c2 = 2 * std::cos(x);
    double s_prev = 0, s_cur = std::sin(x), sum = 0;
    for (int m = 1; m <= partials; ++m) {
      sum += amp[m] * s_cur;
      const double s_next = c2 * s_cur - s_prev;
      s_prev = s_cur;
      s_cur = s_next;
    }
    const double jitter = jitter_from + (jitter_to - jitter_from) * firing;
    const double pulse = std::pow(0.5 + 0.5 * std::cos(2 * kPi * firing), 3);
    const double noise = hiss.Process(rng.Bipolar()) * pulse * timbre.noise * 2.5;
    out[i] = level(t) * ((sum * norm) * (1.0 + timbre.roughness * jitter) + noise);
  }
  return out;
}

const EngineTimbre kGround = {
    /*tilt*/ 0.85, {320, 1300}, {180, 500}, {2.5, 1.0},
    /*half_order*/ 0.25, /*roughness*/ 0.16, /*pitch_jitter*/ 0.012, /*noise*/ 0.22,
    /*highpass_hz*/ 30, /*top_hz*/ 3200};

// Thinner (little body below a few hundred hertz, a narrow whine on top) and smoother.
const EngineTimbre kAir = {
    /*tilt*/ 0.7, {850, 2300}, {220, 400}, {3.0, 1.2},
    /*half_order*/ 0.08, /*roughness*/ 0.06, /*pitch_jitter*/ 0.005, /*noise*/ 0.12,
    /*highpass_hz*/ 220, /*top_hz*/ 4000};

// Released accelerator: soft and burbling.
const EngineTimbre kOff = {
    /*tilt*/ 1.25, {280, 1100}, {160, 400}, {2.0, 0.5},
    /*half_order*/ 0.28, /*roughness*/ 0.22, /*pitch_jitter*/ 0.015, /*noise*/ 0.15,
    /*highpass_hz*/ 30, /*top_hz*/ 2200};

// The speed a position stands for: 28 x p / 10000 over the first ten seconds. Beyond them, where only
// a sample left playing arrives, the revs rise ever more slowly and settle at a limit (within 1 % after
// about 14 s more), where they hold, so that a long press on a straight still sounds like pulling hard.
double SpeedAt(double t) {
  if (t <= 10.0) return 28.0 * t / 10.0;
  return 28.0 + 8.4 * (1.0 - std::exp(-(t - 10.0) / 3.0));
}

}  // namespace

double GroundEngineHz(double speed) { return 38.0 + 5.0 * speed; }

// Unloaded, the engine revs higher for the same speed.
double AirEngineHz(double speed) { return 1.2 * GroundEngineHz(speed) + 8.0; }

Samples RenderGroundEngine() {
  Samples s = RenderVoice(
      kGround, kEngineSeconds, [](double t) { return GroundEngineHz(SpeedAt(t)); },
      [](double t) { return 0.8 + 0.2 * std::min(SpeedAt(t) / 28.0, 1.0); }, 0x5EED0001);
  synth::Fade(s, 0.01, 0.4);
  return s;
}

Samples RenderAirEngine() {
  Samples s = RenderVoice(
      kAir, kEngineSeconds, [](double t) { return AirEngineHz(SpeedAt(t)); },
      [](double t) { return 0.75 + 0.25 * std::min(SpeedAt(t) / 28.0, 1.0); }, 0x5EED0002);
  synth::Fade(s, 0.01, 0.4);
  return s;
}

Samples RenderAccelOff() {
  const double seconds = 6.0;
  Samples s = RenderVoice(
      kOff, seconds, [](double t) { return 40.0 + 85.0 * std::exp(-t / 0.8); },
      [](double t) { return 0.3 + 0.7 * std::exp(-t / 0.9); }, 0x5EED0003);
  // A few exhaust pops while the revs fall.
  synth::Noise rng(0x5EED0004);
  const double pops[][2] = {{0.18, 0.9}, {0.41, 0.6}, {0.77, 0.45}, {1.22, 0.3}};
  for (const auto& pop : pops) {
    synth::Biquad crack;
    crack.BandPass(1600, 1.4);
    const size_t start = synth::SamplesFor(pop[0]);
    for (size_t i = 0; i < synth::SamplesFor(0.04) && start + i < s.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      s[start + i] += pop[1] * 2.0 * crack.Process(rng.Bipolar()) * std::exp(-t / 0.006);
    }
  }
  synth::Fade(s, 0.005, 2.0);
  return s;
}

}  // namespace content::sound
