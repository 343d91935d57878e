// The generated sound files of the game directory: well-formed wave files of the expected lengths that
// start and end in silence at matched levels, engine notes that rise with the position, and the two
// music files as complete standard MIDI files long enough for a race.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "content/content.h"
#include "race/race_logic.h"
#include "sound/sound_commands.h"
#include "sound_support.h"
#include "test_support.h"

namespace {

using sound_support::Midi;
using sound_support::Wave;
using testing_support::ReadFile;
namespace fs = std::filesystem;

const fs::path kSnd = fs::path(QUIRVANE_GAME_DIR) / "snd";

struct WaveCase {
  const char* file;
  double shortest, longest;  // seconds
  bool effect;               // a short effect (levels matched among the effects)
};

const WaveCase kWaves[] = {
    {"engine.wav", 110.0, 130.0, false}, {"engine_air.wav", 110.0, 130.0, false},
    {"acoff.wav", 2.0, 8.0, false},    {"spup.wav", 0.3, 1.5, true},
    {"spdn.wav", 0.2, 1.5, true},      {"lap.wav", 0.4, 2.0, true},
    {"dec.wav", 0.02, 0.3, true},      {"goal.wav", 1.5, 4.0, true},
    {"start.wav", 0.3, 1.5, true},
};

Wave Load(const std::string& file) {
  Wave w;
  std::string error;
  const std::string bytes = ReadFile(kSnd / file);
  EXPECT_TRUE(sound_support::ParseWave(bytes, &w, &error)) << file << ": " << error;
  return w;
}

TEST(SoundFiles, AreWellFormedWaveFilesOfTheExpectedLength) {
  for (const WaveCase& c : kWaves) {
    const Wave w = Load(c.file);
    EXPECT_TRUE(w.channels == 1 || w.channels == 2) << c.file;
    EXPECT_TRUE(w.rate == 22050 || w.rate == 44100) << c.file;
    EXPECT_EQ(w.bits, 16) << c.file;
    EXPECT_GE(w.Seconds(), c.shortest) << c.file;
    EXPECT_LE(w.Seconds(), c.longest) << c.file;
  }
}

// A sound that starts or stops on a non-zero sample clicks; the fades bring both ends to silence.
TEST(SoundFiles, StartAndEndInSilenceAndNeverClip) {
  for (const WaveCase& c : kWaves) {
    const Wave w = Load(c.file);
    ASSERT_GT(w.samples.size(), 100u) << c.file;
    double peak = 0;
    for (double v : w.samples) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.3) << c.file << " is nearly silent";
    EXPECT_LT(peak, 0.97) << c.file << " reaches full scale";
    EXPECT_LE(std::fabs(w.samples.front()), 64 / 32768.0) << c.file;
    EXPECT_LE(std::fabs(w.samples.back()), 64 / 32768.0) << c.file;
    const size_t edge = static_cast<size_t>(w.rate / 2000);  // 0.5 ms
    for (size_t i = 0; i < edge; ++i) {
      EXPECT_LT(std::fabs(w.samples[i]), 0.1 * peak) << c.file << " starts abruptly";
      EXPECT_LT(std::fabs(w.samples[w.samples.size() - 1 - i]), 0.1 * peak) << c.file << " stops abruptly";
    }
  }
}

// No effect drowns another, and the engine, which sounds all race long, stays below the effects.
TEST(SoundFiles, EffectLevelsAreMatchedAndTheEngineSitsBelowThem) {
  std::vector<double> effects;
  for (const WaveCase& c : kWaves)
    if (c.effect) effects.push_back(sound_support::ShortTermLevel(Load(c.file)));
  std::vector<double> sorted = effects;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  for (size_t i = 0, k = 0; i < std::size(kWaves); ++i) {
    if (!kWaves[i].effect) {
      const double level = sound_support::ShortTermLevel(Load(kWaves[i].file));
      EXPECT_LT(level, median) << kWaves[i].file;
      EXPECT_GT(level, median / 4) << kWaves[i].file << " is too quiet to hear under the music";
      continue;
    }
    const double db = 20 * std::log10(effects[k++] / median);
    EXPECT_LT(std::fabs(db), 4.0) << kWaves[i].file << " is " << db << " dB from the other effects";
  }
}

// Position p ms of a load sample stands for speed 28 x p / 10000: the note must rise all the way.
TEST(SoundFiles, EngineNotesRiseWithThePositionAndTheAirNoteRevsHigher) {
  const Wave ground = Load("engine.wav"), air = Load("engine_air.wav");
  double previous_ground = 0;
  for (double t : {1.0, 3.0, 5.0, 7.0, 9.0, 11.0}) {
    const double g = sound_support::EstimatePitch(ground, t, 0.08);
    const double a = sound_support::EstimatePitch(air, t, 0.08);
    EXPECT_GT(g, previous_ground * 1.05) << "ground note at " << t << " s";
    EXPECT_GT(a, g) << "air note at " << t << " s";
    previous_ground = g;
  }
  const double at1 = sound_support::EstimatePitch(ground, 1.0, 0.08);
  const double at9 = sound_support::EstimatePitch(ground, 9.0, 0.08);
  EXPECT_GT(at9, 2.0 * at1) << at1 << " Hz at 1 s, " << at9 << " Hz at 9 s";
  // Audible as an engine note throughout: not a rumble below hearing, not a whine.
  EXPECT_GT(at1, 35.0);
  EXPECT_LT(sound_support::EstimatePitch(air, 12.0, 0.08), 400.0);
}

// Beyond the first ten seconds the revs settle and then hold: the note stops rising and stays put, at
// an even loudness, to the end of the file.
TEST(SoundFiles, EngineNotesSettleAndHoldAfterTheFirstTenSeconds) {
  for (const char* file : {"engine.wav", "engine_air.wav"}) {
    const Wave w = Load(file);
    const double settled = sound_support::EstimatePitch(w, 40.0, 0.08);
    const double at10 = sound_support::EstimatePitch(w, 10.0, 0.08);
    EXPECT_GT(settled, at10 * 1.05) << file << ": the revs do not rise on after ten seconds";
    EXPECT_LT(settled, at10 * 1.4) << file << ": the revs run away";
    const double level = sound_support::RmsOf(w, 40.0, 1.0);
    for (double t = 30.0; t + 1.0 < w.Seconds() - 1.0; t += 7.0) {
      EXPECT_NEAR(sound_support::EstimatePitch(w, t, 0.08) / settled, 1.0, 0.04) << file << " at " << t << " s";
      EXPECT_NEAR(20 * std::log10(sound_support::RmsOf(w, t, 1.0) / level), 0.0, 1.5) << file << " at " << t << " s";
    }
  }
}

// A held pedal plays a load sample on from its start position until the pedal, the ground or the race
// changes. The longest such hold: from the first frame of the race until the clock stops, the ending
// that follows, and the menu's entry wait before it stops the engine. For every start position the
// game can send, the sample must still sound when that hold ends: no 100 ms of it may be quiet.
TEST(SoundFiles, EngineSamplesOutlastTheLongestHoldFromEveryStartPosition) {
  const double frame_ms = 1000.0 / 60.0;
  const double hold_ms = (quirvane::kClockLimit + quirvane::kExitClock + 2) * frame_ms + 500.0;
  int32_t latest_start = 0;
  for (int i = 0; i <= 6000; ++i)
    latest_start = std::max(latest_start, quirvane::EngineStartPosition(static_cast<float>(i / 100.0)));
  ASSERT_EQ(latest_start, 10000);
  for (const char* file : {"engine.wav", "engine_air.wav"}) {
    const Wave w = Load(file);
    const double needed_s = (latest_start + hold_ms) / 1000.0;
    ASSERT_GT(w.Seconds(), needed_s) << file << " ends before the longest hold from " << latest_start << " ms";
    // Every window from the earliest start to the latest end, so every start position is covered.
    const double steady = sound_support::RmsOf(w, 20.0, 1.0);
    double quietest = 1e9, where = 0;
    for (double t = 0.05; t + 0.1 <= needed_s; t += 0.05) {
      const double rms = sound_support::RmsOf(w, t, 0.1);
      if (rms < quietest) quietest = rms, where = t;
    }
    EXPECT_GT(quietest, 0.3 * steady) << file << " falls quiet at " << where << " s";
  }
}

TEST(SoundFiles, TheReleasedEngineWindsDown) {
  const Wave off = Load("acoff.wav");
  const double early = sound_support::EstimatePitch(off, 0.05, 0.08);
  const double late = sound_support::EstimatePitch(off, 3.0, 0.08);
  EXPECT_GT(early, 1.5 * late) << early << " Hz at the start, " << late << " Hz after 3 s";
  EXPECT_LT(sound_support::RmsOf(off, off.Seconds() - 1.0, 1.0), 0.3 * sound_support::RmsOf(off, 0.0, 0.5));
}

// The rising whoosh rises, the falling thud falls: compare where the sound's energy sits.
TEST(SoundFiles, SpeedUpRisesAndSlowDownFalls) {
  auto crossings = [](const Wave& w, double from, double length) {
    const size_t a = static_cast<size_t>(from * w.rate), n = static_cast<size_t>(length * w.rate);
    int count = 0;
    for (size_t i = a + 1; i < a + n; ++i) count += (w.samples[i - 1] < 0) != (w.samples[i] < 0);
    return count / length;
  };
  const Wave up = Load("spup.wav"), down = Load("spdn.wav");
  EXPECT_GT(crossings(up, up.Seconds() * 0.6, 0.1), 2.0 * crossings(up, 0.05, 0.1));
  EXPECT_LT(crossings(down, 0.3, 0.1), crossings(down, 0.0, 0.05));
}

Midi LoadMidi(const std::string& file) {
  Midi m;
  std::string error;
  EXPECT_TRUE(sound_support::ParseMidi(ReadFile(kSnd / file), &m, &error)) << file << ": " << error;
  return m;
}

TEST(MusicFiles, AreCompleteFormatOneMidiFilesThatOutlastARace) {
  for (const char* file : {"bgm1.mid", "bgm2.mid"}) {
    const Midi m = LoadMidi(file);
    EXPECT_EQ(m.format, 1) << file;
    EXPECT_GE(m.declared_tracks, 3u) << file;
    ASSERT_FALSE(m.tempos.empty()) << file;
    EXPECT_EQ(m.hanging_notes, 0) << file;
    // The last note and the end of the piece.
    int64_t last_off = 0;
    for (const auto& n : m.notes) last_off = std::max(last_off, n.off);
    EXPECT_GE(m.SecondsAt(last_off), 105.0) << file;
    EXPECT_LE(m.SecondsAt(m.end_tick), 240.0) << file;
  }
}

// Drums on channel 10, a bass line on a bass instrument, a melody above it on a melodic one.
TEST(MusicFiles, HaveDrumsBassAndMelody) {
  for (const char* file : {"bgm1.mid", "bgm2.mid"}) {
    const Midi m = LoadMidi(file);
    std::set<int> drum_keys;
    std::map<int, std::vector<int>> keys_by_channel;
    for (const auto& n : m.notes) {
      if (n.channel == 9) drum_keys.insert(n.key);
      else keys_by_channel[n.channel].push_back(n.key);
    }
    EXPECT_TRUE(drum_keys.count(36) || drum_keys.count(35)) << file << ": no bass drum";
    EXPECT_TRUE(drum_keys.count(38) || drum_keys.count(40)) << file << ": no snare";
    bool bass = false, melody = false;
    for (const auto& [channel, keys] : keys_by_channel) {
      ASSERT_TRUE(m.programs.count(channel)) << file << ": channel " << channel + 1 << " without a program";
      const int program = m.programs.at(channel);  // 0-based: 32..39 are the basses
      double mean = 0;
      for (int k : keys) mean += k;
      mean /= static_cast<double>(keys.size());
      if (program >= 32 && program <= 39 && mean < 52) bass = true;
      if (program >= 40 && mean > 65 && keys.size() > 150) melody = true;
    }
    EXPECT_TRUE(bass) << file;
    EXPECT_TRUE(melody) << file;
  }
}

// Two different pieces, not one file twice or the same tune transposed.
TEST(MusicFiles, TheTwoPiecesDiffer) {
  const Midi a = LoadMidi("bgm1.mid"), b = LoadMidi("bgm2.mid");
  auto intervals = [](const Midi& m) {
    std::vector<int> out;
    int previous = -1;
    for (const auto& n : m.notes)
      if (n.channel == 0) {
        if (previous >= 0) out.push_back(n.key - previous);
        previous = n.key;
      }
    return out;
  };
  EXPECT_NE(intervals(a), intervals(b));
  EXPECT_NE(a.tempos, b.tempos);
}

// The same sources give the same bytes: the game directory can be rebuilt and compared.
TEST(SoundFiles, AreRebuiltByteForByte) {
  testing_support::TempDir dir;
  std::string error;
  ASSERT_TRUE(content::BuildSounds(dir.str(), &error)) << error;
  ASSERT_TRUE(content::BuildMusic(dir.str(), &error)) << error;
  for (const char* file : {"engine.wav", "engine_air.wav", "acoff.wav", "spup.wav", "spdn.wav", "lap.wav",
                           "dec.wav", "goal.wav", "start.wav", "bgm1.mid", "bgm2.mid"})
    EXPECT_TRUE(ReadFile(dir.path() / "snd" / file) == ReadFile(kSnd / file)) << file;
}

}  // namespace
