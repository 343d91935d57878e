// Helpers for the tests of the game's mixed sound: one recorded race (every device command and effect
// with its frame), the run's sound split into its three layers, where the game says each layer sounds,
// and simple measures (RMS of a stretch, lag of a sound against a reference).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/form1.h"
#include "platform/device_command.h"
#include "platform/sound_mix.h"
#include "test_support.h"
#include "tools/headless/offline_mixer.h"
#include "tools/headless/pcm_wave.h"
#include "tools/headless/recording_system.h"

namespace sound_mix_testing {

using offline_audio::kSamplesPerFrame;
using offline_audio::SoundEvent;
namespace fs = std::filesystem;

// The race every mix test hears: course 1 against the eight ghosts of a set, music and all sounds on,
// the pedal held from the start with two short lifts and then a long hold to the finish (longer than
// the load samples once were), so the engine, the coasting sample, the air sample and object effects
// all sound.
inline constexpr const char* kRaceKeys = "0 Z\n700 -\n760 Z\n1500 -\n1530 Z\n";

struct RecordedRace {
  testing_support::GameDirCopy dir;
  std::vector<SoundEvent> events;
  int64_t frames = 0;
};

// Runs the race headless with the sound options given (bgm_on, se_mode) and keeps its sound events.
inline std::unique_ptr<RecordedRace> RecordRace(uint8_t bgm_on = 1, uint8_t se_mode = 2) {
  auto race = std::make_unique<RecordedRace>();
  {
    testing_support::ScopedChdir cd(race->dir.path());
    platform::HeadlessSystem sys;
    quirvane::Form1 form(sys);
    form.CoursesOpen = 4;
    form.GhostMode = 1;
    form.GhostSet = 0;
    form.BgmOn = bgm_on;
    form.SeMode = se_mode;
    form.FrameSkip = 3;  // the sound does not depend on drawing
    form.NightMode = 0;
    form.SaveSettings();
  }
  headless_runner::RecordingSystem sys;
  std::vector<platform::KeyTimelineEntry> timeline;
  std::string error;
  if (!platform::ParseKeyScript(kRaceKeys, &timeline, &error)) throw std::runtime_error(error);
  sys.SetKeyTimeline(std::move(timeline));
  sys.SetCloseAtFrame(12000);
  sys.RecordSound(true);
  {
    testing_support::ScopedChdir cd(race->dir.path());
    quirvane::Form1 form(sys);
    form.DirectRaceCourse = 1;
    form.Form_Load();
    sys.Finish();
  }
  race->events = sys.SoundEvents();
  race->frames = sys.FrameCount();
  return race;
}

enum class Layer { Music, Device, Effect };

inline bool IsMusicAlias(std::string_view alias) {
  return platform::EqualsIgnoreCase(alias, "BGM1") || platform::EqualsIgnoreCase(alias, "BGM2");
}

inline Layer LayerOf(const SoundEvent& e) {
  if (e.image != nullptr) return Layer::Effect;
  return IsMusicAlias(platform::ParseDeviceCommand(e.command).alias) ? Layer::Music : Layer::Device;
}

inline std::vector<SoundEvent> OnlyLayer(const std::vector<SoundEvent>& events, Layer layer) {
  std::vector<SoundEvent> out;
  for (const SoundEvent& e : events)
    if (LayerOf(e) == layer) out.push_back(e);
  return out;
}

// A stretch of the output in sample frames, [from, to).
struct Span {
  size_t from = 0, to = 0;
  std::string what;
  uint32_t from_ms = 0;  // a device sample's start position in its file
};

// The converted length (in output frames) of a wave image or file.
inline size_t MixFrames(const std::vector<uint8_t>& bytes) {
  offline_audio::Pcm pcm;
  if (!offline_audio::DecodeWave(bytes.data(), bytes.size(), &pcm)) return 0;
  return offline_audio::MixFrames(pcm);
}

inline std::vector<uint8_t> FileBytes(const fs::path& path) {
  const std::string s = testing_support::ReadFile(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Where the game says something sounds: every play of a device sample until it is stopped, replaced or
// reaches the end of its file; every piece of music until it is stopped (or the run ends); every
// effect until the next one or its end. `what` names the alias or "effect". With to_file_end false a
// device sample's span runs until the game stops or replaces it, whatever the length of its file: where
// the game means it to sound.
inline std::vector<Span> SoundingSpans(const std::vector<SoundEvent>& events, int64_t frames, const fs::path& dir,
                                       bool to_file_end = true) {
  struct Open {
    bool music = false;
    size_t length = 0;  // frames of a device sample
    Span* playing = nullptr;
  };
  std::vector<std::unique_ptr<Span>> spans;
  std::map<std::string, Open> aliases;
  std::map<std::vector<uint8_t>, size_t> effect_lengths;
  Span* effect = nullptr;
  Span* music = nullptr;
  const size_t end_of_run = static_cast<size_t>(frames) * kSamplesPerFrame;
  auto key = [](std::string_view alias) {
    std::string k(alias);
    for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return k;
  };
  auto end_at = [](Span*& s, size_t at) {
    if (s != nullptr) s->to = std::min(s->to, at);
    s = nullptr;
  };
  for (const SoundEvent& e : events) {
    const size_t at = static_cast<size_t>(e.frame) * kSamplesPerFrame;
    if (e.image != nullptr) {
      end_at(effect, at);
      auto it = effect_lengths.find(*e.image);
      if (it == effect_lengths.end()) it = effect_lengths.emplace(*e.image, MixFrames(*e.image)).first;
      if (it->second == 0) continue;
      spans.push_back(std::make_unique<Span>(Span{at, at + it->second, "effect"}));
      effect = spans.back().get();
      continue;
    }
    const platform::DeviceCommand c = platform::ParseDeviceCommand(e.command);
    const std::string name = key(c.alias);
    switch (c.verb) {
      case platform::DeviceCommand::Verb::Open: {
        if (aliases.count(name) != 0) break;
        Open o;
        const fs::path file = dir / std::string(c.file);
        if (platform::EqualsIgnoreCase(c.file, "null") || !fs::is_regular_file(file)) {
          aliases[name] = o;  // nothing sounds from it
          break;
        }
        o.music = IsMusicAlias(c.alias);
        if (!o.music) o.length = MixFrames(FileBytes(file));
        aliases[name] = o;
        break;
      }
      case platform::DeviceCommand::Verb::Play: {
        auto it = aliases.find(name);
        if (it == aliases.end()) break;
        Open& o = it->second;
        end_at(o.playing, at);
        if (o.music) {
          end_at(music, at);
          if (c.from_ms != 0) break;
          spans.push_back(std::make_unique<Span>(Span{at, end_of_run, std::string(c.alias)}));
          music = o.playing = spans.back().get();
        } else if (o.length > 0) {
          const size_t offset = static_cast<size_t>(uint64_t{c.from_ms} * platform::kMixRate / 1000);
          if (to_file_end && offset >= o.length) break;
          const size_t end = to_file_end ? at + o.length - offset : end_of_run;
          spans.push_back(std::make_unique<Span>(Span{at, end, std::string(c.alias), c.from_ms}));
          o.playing = spans.back().get();
        }
        break;
      }
      case platform::DeviceCommand::Verb::Stop:
      case platform::DeviceCommand::Verb::Close: {
        auto it = aliases.find(name);
        if (it == aliases.end()) break;
        if (it->second.playing == music) music = nullptr;
        end_at(it->second.playing, at);
        if (c.verb == platform::DeviceCommand::Verb::Close) aliases.erase(it);
        break;
      }
      case platform::DeviceCommand::Verb::Unknown:
        break;
    }
  }
  std::vector<Span> out;
  for (auto& s : spans) {
    s->to = std::min(s->to, end_of_run);
    if (s->to > s->from) out.push_back(*s);
  }
  return out;
}

// RMS of both channels over [from, from + frames) of an interleaved stereo mix.
inline double Rms(const std::vector<float>& mix, size_t from, size_t frames) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 2 * from; i < 2 * (from + frames) && i < mix.size(); ++i, ++n) sum += double{mix[i]} * mix[i];
  return n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

inline double Db(double level) { return level > 0 ? 20 * std::log10(level) : -999.0; }

inline double Peak(const std::vector<float>& mix) {
  double peak = 0;
  for (float v : mix) peak = std::max(peak, static_cast<double>(std::fabs(v)));
  return peak;
}

// The lag (in frames, from `earliest` to `latest`) at which `sound` placed at `at` matches `mix` best
// (left channel, normalised correlation over the first `length` frames of the sound).
inline long BestLag(const std::vector<float>& mix, const std::vector<float>& sound, size_t at, long earliest,
                    long latest, size_t length) {
  length = std::min(length, sound.size() / 2);
  long best_lag = 0;
  double best = -1e300;
  for (long lag = earliest; lag <= latest; ++lag) {
    const long start = static_cast<long>(at) + lag;
    if (start < 0) continue;
    double dot = 0, energy = 0;
    for (size_t i = 0; i < length; ++i) {
      const size_t m = 2 * (static_cast<size_t>(start) + i);
      if (m >= mix.size()) break;
      dot += double{mix[m]} * sound[2 * i];
      energy += double{mix[m]} * mix[m];
    }
    const double score = energy > 0 ? dot / std::sqrt(energy) : 0;
    if (score > best) best = score, best_lag = lag;
  }
  return best_lag;
}

}  // namespace sound_mix_testing
