// The offline render of a whole race with eight ghosts and every sound on, as a player would hear it:
// nothing clips, the music sounds all race long at an even level, the engine never drops out while the
// game plays it, each effect starts at its frame, and where the game plays nothing there is silence.
#include <gtest/gtest.h>

#include <cstdio>

#include "sound_mix_support.h"
#include "tools/headless/music_synth.h"

namespace {

using namespace sound_mix_testing;

// The race's sound: the whole mix and its three layers, rendered once for all the checks below.
struct RaceSound {
  std::unique_ptr<RecordedRace> race;
  std::vector<float> full, device, effects, music;

  std::vector<Span> Spans(Layer layer, bool to_file_end = true) const {
    return SoundingSpans(OnlyLayer(race->events, layer), race->frames, race->dir.path(), to_file_end);
  }
};

RaceSound Render() {
  RaceSound s;
  s.race = RecordRace();
  const std::string dir = s.race->dir.str();
  s.full = offline_audio::RenderRun(s.race->events, s.race->frames, dir, nullptr);
  s.device = offline_audio::RenderRun(OnlyLayer(s.race->events, Layer::Device), s.race->frames, dir, nullptr);
  s.effects = offline_audio::RenderRun(OnlyLayer(s.race->events, Layer::Effect), s.race->frames, dir, nullptr);
  // The mixer adds the layers, music first: what is left of the whole without the other two.
  s.music = s.full;
  for (size_t i = 0; i < s.music.size(); ++i) s.music[i] -= s.device[i] + s.effects[i];
  return s;
}

constexpr size_t kMs = platform::kMixRate / 1000;

void IsTheWholeRunAndNoSampleReachesFullScale(const RaceSound& S) {
  ASSERT_GT(S.race->frames, 3000);
  EXPECT_EQ(S.full.size(), static_cast<size_t>(S.race->frames) * kSamplesPerFrame * 2);
  const double peak = Peak(S.full);
  EXPECT_LT(peak, 32767.0 / 32768.0) << "the mix clips";
  EXPECT_GT(peak, 0.1) << "the mix is nearly silent";
  std::printf("race mix: %.1f s, peak %.2f dBFS, RMS %.2f dBFS (music %.2f, engine %.2f, effects %.2f)\n",
              static_cast<double>(S.race->frames) / 60.0, Db(peak), Db(Rms(S.full, 0, S.full.size() / 2)),
              Db(Rms(S.music, 0, S.music.size() / 2)), Db(Rms(S.device, 0, S.device.size() / 2)),
              Db(Rms(S.effects, 0, S.effects.size() / 2)));
}

// The levels leave room for the worst case: the music's loudest moment, the loudest device sample and
// the loudest effect of the game directory, all at their peaks at once, stay below full scale.
void TheLoudestOfEachLayerTogetherStayBelowFullScale(const RaceSound& S) {
  auto file_peak = [](const char* file) {
    offline_audio::Pcm pcm;
    const std::vector<uint8_t> bytes = FileBytes(fs::path(QUIRVANE_GAME_DIR) / "snd" / file);
    EXPECT_TRUE(offline_audio::DecodeWave(bytes.data(), bytes.size(), &pcm)) << file;
    return Peak(pcm.samples);
  };
  double device = 0, effect = 0;
  for (const char* f : {"engine.wav", "engine_air.wav", "acoff.wav"}) device = std::max(device, file_peak(f));
  for (const char* f : {"spup.wav", "spdn.wav", "lap.wav", "dec.wav", "goal.wav", "start.wav"})
    effect = std::max(effect, file_peak(f));
  const double music = Peak(S.music);
  EXPECT_LT(music, std::pow(10.0, -1.0 / 20)) << "the music alone peaks above -1 dBFS";
  const double together = music + device * platform::VolumeScale(platform::kDeviceSampleVolume) +
                          effect * platform::VolumeScale(platform::kEffectVolume);
  EXPECT_LT(together, 1.0) << "music " << music << ", device " << device << ", effect " << effect;
  std::printf("worst case together: %.2f dBFS\n", Db(together));
}

// Every second from the start of the piece to the moment the game stops it.
void MusicSoundsThroughTheRaceAtAnEvenLevel(const RaceSound& S) {
  const std::vector<Span> spans = S.Spans(Layer::Music);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].what, "BGM1");
  ASSERT_GT(spans[0].to - spans[0].from, 50 * platform::kMixRate) << "the music stopped early";
  double quietest = 0, loudest = -999;
  for (size_t at = spans[0].from; at + 1000 * kMs <= spans[0].to; at += 1000 * kMs) {
    const double db = Db(Rms(S.music, at, 1000 * kMs));
    quietest = std::min(quietest, db);
    loudest = std::max(loudest, db);
    EXPECT_GT(db, -36.0) << "music at " << at / kMs << " ms";
    EXPECT_LT(db, -16.0) << "music at " << at / kMs << " ms";
  }
  std::printf("music: 1 s RMS from %.2f to %.2f dBFS\n", quietest, loudest);
}

// While the game plays a load sample (from its play command until it stops or replaces it), every
// 100 ms of the engine layer sounds.
void TheEngineSoundsInEvery100msWhileTheGameSaysItPlays(const RaceSound& S) {
  int checked = 0;
  double furthest_s = 0;  // the latest position in a load sample that the race reaches
  for (const Span& s : S.Spans(Layer::Device, /*to_file_end=*/false)) {
    if (s.what != "Engine" && s.what != "Engine_Air") continue;
    furthest_s = std::max(furthest_s, s.from_ms / 1000.0 + static_cast<double>(s.to - s.from) / platform::kMixRate);
    for (size_t at = s.from; at + 100 * kMs <= s.to; at += 100 * kMs, ++checked)
      ASSERT_GT(Db(Rms(S.device, at, 100 * kMs)), -50.0)
          << s.what << " played from " << s.from / kMs << " ms is silent at " << at / kMs << " ms";
  }
  EXPECT_GT(checked, 300);
  // The load samples were once 15 s long, and this race's holds ran past that.
  EXPECT_GT(furthest_s, 15.0) << "the race has no long hold of the pedal";
}

// Each effect in the mix lines up with its own sound placed at its frame.
void EachEffectStartsAtItsFrame(const RaceSound& S) {
  const float gain = static_cast<float>(platform::VolumeScale(platform::kEffectVolume));
  int effects = 0;
  for (const SoundEvent& e : OnlyLayer(S.race->events, Layer::Effect)) {
    offline_audio::Pcm pcm;
    if (!offline_audio::DecodeWave(e.image->data(), e.image->size(), &pcm)) continue;
    std::vector<float> sound = offline_audio::ToMixFormat(pcm);
    for (float& v : sound) v *= gain;
    const size_t at = static_cast<size_t>(e.frame) * kSamplesPerFrame;
    const long reach = 10 * kMs;
    const long lag = BestLag(S.effects, sound, at, -reach, reach, 50 * kMs);
    EXPECT_LE(std::labs(lag), static_cast<long>(2 * kMs)) << "effect at frame " << e.frame << " is " << lag << " off";
    ++effects;
  }
  EXPECT_GE(effects, 4) << "start signal, laps, goal";
}

// Outside the spans in which the game plays something, each layer is exactly silent.
void SilenceWhereTheGamePlaysNothing(const RaceSound& S) {
  struct LayerCase {
    Layer layer;
    const std::vector<float>* mix;
    const char* name;
  };
  for (const LayerCase& c : {LayerCase{Layer::Music, &S.music, "music"}, LayerCase{Layer::Device, &S.device, "engine"},
                             LayerCase{Layer::Effect, &S.effects, "effects"}}) {
    std::vector<bool> sounding(c.mix->size() / 2, false);
    for (const Span& s : S.Spans(c.layer))
      for (size_t i = s.from; i < s.to && i < sounding.size(); ++i) sounding[i] = true;
    size_t silent = 0, loud = 0, first_loud = 0;
    for (size_t i = 0; i < sounding.size(); ++i) {
      if (sounding[i]) continue;
      ++silent;
      // The music layer is what is left after taking the others away: allow for float rounding.
      if (std::fabs((*c.mix)[2 * i]) > 1e-6f || std::fabs((*c.mix)[2 * i + 1]) > 1e-6f) {
        if (loud++ == 0) first_loud = i;
      }
    }
    EXPECT_EQ(loud, 0u) << c.name << " sounds where the game plays nothing, first at " << first_loud / kMs << " ms";
    EXPECT_GT(silent, 0u) << c.name;
  }
}

// One race rendered once (a race and its render are the expensive part), every check on it.
TEST(RaceMix, SoundsAsAPlayerHearsIt) {
  if (!offline_audio::HaveMusicSynth()) GTEST_SKIP() << "this build has no audio renderer";
  const RaceSound sound = Render();
  {
    SCOPED_TRACE("IsTheWholeRunAndNoSampleReachesFullScale");
    IsTheWholeRunAndNoSampleReachesFullScale(sound);
  }
  {
    SCOPED_TRACE("TheLoudestOfEachLayerTogetherStayBelowFullScale");
    TheLoudestOfEachLayerTogetherStayBelowFullScale(sound);
  }
  {
    SCOPED_TRACE("MusicSoundsThroughTheRaceAtAnEvenLevel");
    MusicSoundsThroughTheRaceAtAnEvenLevel(sound);
  }
  {
    SCOPED_TRACE("TheEngineSoundsInEvery100msWhileTheGameSaysItPlays");
    TheEngineSoundsInEvery100msWhileTheGameSaysItPlays(sound);
  }
  {
    SCOPED_TRACE("EachEffectStartsAtItsFrame");
    EachEffectStartsAtItsFrame(sound);
  }
  {
    SCOPED_TRACE("SilenceWhereTheGamePlaysNothing");
    SilenceWhereTheGamePlaysNothing(sound);
  }
}

}  // namespace
