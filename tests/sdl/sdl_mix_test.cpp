// The race of the offline mix tests played through the SDL backend's sound devices, heard through SDL's
// file-writing audio driver at full speed: the commands and effects are handed to the devices on the
// audio thread, between two mixed buffers, at the buffer where their frame falls, and what the mixer
// puts out is kept. It must agree with the offline render in level (every second within 2 dB) and in
// where each effect starts (within one buffer).
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "../sound_mix_support.h"
#include "platform/sdl/sdl_sound.h"
#include "sdl_test_support.h"

namespace {

using namespace sound_mix_testing;
using testing_support::TempDir;

// Plays events through an SdlSound on the mixer's own thread and keeps the mixed output.
class SdlCapture {
 public:
  SdlCapture(const std::vector<SoundEvent>& events, int64_t frames) : events_(events) {
    wanted_ = static_cast<size_t>(frames) * kSamplesPerFrame;
  }

  // Runs the whole capture; false when the device did not open or the capture did not finish.
  bool Run(const fs::path& game_dir) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (out_dir_.path() / "out.raw").c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);  // no waiting between buffers: faster than real time
    bool done = false;
    {
      testing_support::ScopedChdir cd(game_dir);  // the commands name files relative to it
      platform::SdlSound sound;
      if (sound.HasAudio() && sound.Frequency() == platform::kMixRate && sound.OutputChannels() == 2) {
        sound_ = &sound;
        Mix_SetPostMix(&SdlCapture::PostMix, this);
        done = sdl_testing::WaitUntil([this] { return finished_.load(); }, 300000, 20);
        Mix_SetPostMix(nullptr, nullptr);
        sound_ = nullptr;
      }
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    return done;
  }

  const std::vector<float>& Output() const { return out_; }
  int Peak16() const { return peak16_; }

 private:
  static void PostMix(void* self, Uint8* stream, int len) { static_cast<SdlCapture*>(self)->Mixed(stream, len); }

  void Mixed(const Uint8* stream, int len) {
    if (finished_) return;
    const size_t frames = static_cast<size_t>(len) / 4;
    const auto* samples = reinterpret_cast<const int16_t*>(stream);
    for (size_t i = 0; i < 2 * frames && out_.size() < 2 * wanted_; ++i) {
      out_.push_back(static_cast<float>(samples[i]) / 32768.0f);
      peak16_ = std::max(peak16_, std::abs(static_cast<int>(samples[i])));
    }
    // What falls before the end of this buffer starts with the next one.
    const size_t mixed = out_.size() / 2;
    while (next_ < events_.size() && static_cast<size_t>(events_[next_].frame) * kSamplesPerFrame <= mixed) {
      const SoundEvent& e = events_[next_++];
      if (e.image != nullptr) {
        sound_->PlayMemory(e.image->data(), e.image->size());
      } else {
        sound_->Command(e.command);
      }
    }
    if (mixed >= wanted_) finished_ = true;
  }

  const std::vector<SoundEvent>& events_;
  size_t wanted_ = 0;
  size_t next_ = 0;
  platform::SdlSound* sound_ = nullptr;
  std::vector<float> out_;
  int peak16_ = 0;
  std::atomic<bool> finished_{false};
  TempDir out_dir_;
};

// Second by second, the two agree within 2 dB wherever there is something to hear (a second with no
// more than the edge of a sound in it is only checked for nothing loud appearing from nowhere: the SDL
// mix may start that sound a buffer later, in the next second).
void ExpectSameLevels(const std::vector<float>& sdl, const std::vector<float>& offline, const char* what,
                      int at_least = 40) {
  ASSERT_EQ(sdl.size(), offline.size()) << what;
  const size_t second = platform::kMixRate;
  int compared = 0;
  for (size_t at = 0; at + second <= offline.size() / 2; at += second) {
    const double a = Db(Rms(sdl, at, second)), b = Db(Rms(offline, at, second));
    if (b < -45) {
      EXPECT_LT(a, -35) << what << ": SDL sounds at " << at / second << " s where the offline render is silent";
      continue;
    }
    ++compared;
    EXPECT_NEAR(a, b, 2.0) << what << " at " << at / second << " s";
  }
  EXPECT_GE(compared, at_least) << what;
}

TEST(SdlRaceMix, AgreesWithTheOfflineRenderInLevelAndTiming) {
  const std::unique_ptr<RecordedRace> race = RecordRace();
  const std::string dir = race->dir.str();

  // The whole mix.
  const std::vector<float> offline = offline_audio::RenderRun(race->events, race->frames, dir, nullptr);
  SdlCapture all(race->events, race->frames);
  ASSERT_TRUE(all.Run(race->dir.path())) << "the SDL capture did not finish";
  EXPECT_LT(all.Peak16(), 32767) << "the SDL mix clips";
  ExpectSameLevels(all.Output(), offline, "whole mix");

  // The effects alone, where each one starts can be told apart: the SDL mix starts a sound with the
  // first buffer after its frame (1024 frames, 23 ms, at most).
  const std::vector<SoundEvent> quiet = OnlyLayer(race->events, Layer::Effect);
  const std::vector<float> offline_quiet = offline_audio::RenderRun(quiet, race->frames, dir, nullptr);
  SdlCapture sdl_quiet(quiet, race->frames);
  ASSERT_TRUE(sdl_quiet.Run(race->dir.path()));
  ExpectSameLevels(sdl_quiet.Output(), offline_quiet, "effects", 4);
  const size_t ms = platform::kMixRate / 1000;
  int starts = 0;
  for (const SoundEvent& e : quiet) {
    // The offline render's first 50 ms from the frame on, looked for in the SDL capture.
    const size_t at = static_cast<size_t>(e.frame) * kSamplesPerFrame;
    if (Rms(offline_quiet, at, 50 * ms) < 1e-3) continue;
    const std::vector<float> reference(offline_quiet.begin() + static_cast<long>(2 * at),
                                       offline_quiet.begin() + static_cast<long>(2 * std::min(at + 50 * ms,
                                                                                           offline_quiet.size() / 2)));
    const long lag = BestLag(sdl_quiet.Output(), reference, at, -10 * static_cast<long>(ms), 2048, 50 * ms);
    EXPECT_GE(lag, -static_cast<long>(ms)) << "effect at frame " << e.frame;
    EXPECT_LE(lag, 1024 + static_cast<long>(ms)) << "effect at frame " << e.frame;
    ++starts;
  }
  EXPECT_GE(starts, 4);
}

}  // namespace
