// The sound devices on SDL2_mixer, heard through SDL's file-writing audio driver: what the mixer
// plays is appended to a file in real time, and the tests read it back.
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../test_support.h"
#include "platform/sdl/sdl_sound.h"
#include "sdl_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace sdl_testing;
using testing_support::TempDir;

// The test tones: a sample whose first second is 440 Hz and second second 880 Hz (so a start position
// can be heard), and two effect tones.
constexpr double kFirstTone = 440;
constexpr double kSecondTone = 880;
constexpr double kEffectTone = 1320;
constexpr double kOtherEffectTone = 660;
// What a test tone of MakeWave's amplitude sounds like at the mixer's levels (platform/sound_mix.h).
const double kDeviceTone = 12000 * platform::VolumeScale(platform::kDeviceSampleVolume);
// The level checks use fractions of these two values: above 0.67 means the tone is playing, below
// 0.04 means it is absent, and the bound of 1.3 is there to notice a volume that was not applied.
const double kEffectToneLevel = 12000 * platform::VolumeScale(platform::kEffectVolume);
// How long a change takes to reach the file: a buffer of 1024 frames (23 ms), plus room for a busy
// machine.
constexpr int kSettleMs = 250;

// Each test gets its own directory, test files and freshly opened device. Sound goes in through
// Send or PlayMemory and is judged by what Listen and ListenRaw read back from the file the driver
// writes.
class SoundDevice : public ::testing::Test {
 protected:
  // The driver variables must be set before SdlSound is built, because SDL reads them when the
  // device opens. If the device does not open, the fatal assertion makes GoogleTest skip the test
  // body, so no test runs with channels_ and rate_ still 0.
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir_.path() / "out.raw").c_str(), 1);
    // Two seconds in all: 440 Hz from 0 to 1000 ms, 880 Hz from 1000 to 2000 ms. The start
    // positions and waiting times in the tests rely on these limits.
    WriteBytes(dir_.path() / "engine.wav", MakeWave({{kFirstTone, 1000}, {kSecondTone, 1000}}));
    WriteBytes(dir_.path() / "music1.mid", MakeMidi(3000, 0));
    WriteBytes(dir_.path() / "music2.mid", MakeMidi(3000, 19));
    sound_ = std::make_unique<platform::SdlSound>();
    ASSERT_TRUE(sound_->HasAudio()) << "the disk audio driver did not open";
    channels_ = sound_->OutputChannels();
    rate_ = sound_->Frequency();
  }
  void TearDown() override {
    // The device closes here, while the directory holding its output file still exists.
    sound_.reset();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }

  std::string Path(const char* name) const { return (dir_.path() / name).string(); }
  void Send(const std::string& command) { sound_->Command(command); }
  // The first output channel over the next ms milliseconds.
  std::vector<double> Listen(int ms) { return FirstChannel(out_.Record(ms, channels_), channels_); }
  std::vector<int16_t> ListenRaw(int ms) { return out_.Record(ms, channels_); }
  // Lets what was mixed before reach the file (with room for a busy machine), then listens.
  std::vector<int16_t> SilenceCheck() {
    SleepMs(kSettleMs);
    return ListenRaw(250);
  }

  TempDir dir_;
  // Built from dir_, so it has to stay declared after it.
  DiskAudio out_{dir_.path() / "out.raw"};
  std::unique_ptr<platform::SdlSound> sound_;
  int channels_ = 0;
  int rate_ = 0;
};

TEST_F(SoundDevice, EngineSamplePlaysFromZeroAndStopSilencesIt) {
  Send("open " + Path("engine.wav") + " alias Engine");
  Send("play Engine notify from 0");
  std::vector<double> heard = AfterOnset(Listen(500), rate_, 50, 200);
  ASSERT_FALSE(heard.empty()) << "nothing was played";
  EXPECT_GT(ToneAmplitude(heard, rate_, kFirstTone), 0.67 * kDeviceTone);
  EXPECT_LT(ToneAmplitude(heard, rate_, kFirstTone), 1.3 * kDeviceTone) << "the device volume is not applied";
  // Half a second from position 0 stays inside the 440 Hz half, so any 880 Hz here would mean a
  // wrong start position.
  EXPECT_LT(ToneAmplitude(heard, rate_, kSecondTone), 0.04 * kDeviceTone);

  Send("stop Engine");
  std::vector<int16_t> after = SilenceCheck();
  ASSERT_FALSE(after.empty());
  // Nothing else is playing, so the mix must be exactly zero, not merely quiet.
  EXPECT_EQ(PeakAbs(after), 0) << "still sounding after stop";
}

struct PositionCase {
  uint32_t from_ms;
  double expected_tone;  // 0 = nothing plays
};

TEST_F(SoundDevice, PlayStartsAtThePositionInMilliseconds) {
  Send("open " + Path("engine.wav") + " alias Engine");
  // The file is 22050 Hz mono and the output 44100 Hz stereo: the position must be taken in the output.
  const PositionCase cases[] = {{0, kFirstTone}, {1000, kSecondTone}, {1500, kSecondTone}, {700, kFirstTone},
                                {2000, 0},       {60000, 0}};
  // A position counted in the file's own rate would land too early: 1000 ms is 22050 file frames,
  // which is only 500 ms of output, and 440 Hz would sound instead of 880. In the same way 2000
  // would start at 1000 ms and sound, although it is exactly the end of the file.
  for (const PositionCase& c : cases) {
    SCOPED_TRACE("from " + std::to_string(c.from_ms));
    Send("play Engine notify from " + std::to_string(c.from_ms));
    std::vector<double> heard = Listen(350);
    if (c.expected_tone == 0) {
      EXPECT_TRUE(AfterOnset(heard, rate_, 0, 100).empty()) << "a play past the end sounded";
    } else {
      std::vector<double> part = AfterOnset(heard, rate_, 30, 150);
      ASSERT_FALSE(part.empty()) << "nothing was played";
      double other = c.expected_tone == kFirstTone ? kSecondTone : kFirstTone;
      EXPECT_GT(ToneAmplitude(part, rate_, c.expected_tone), 0.67 * kDeviceTone);
      EXPECT_LT(ToneAmplitude(part, rate_, other), 0.04 * kDeviceTone);
    }
    // Sent even when the play was past the end and nothing sounds. The pause keeps the tail of
    // this case out of the next recording.
    Send("stop Engine");
    SleepMs(kSettleMs);
  }
}

TEST_F(SoundDevice, AnotherPlayOfTheSameAliasReplacesTheFirst) {
  Send("open " + Path("engine.wav") + " alias Engine");
  Send("play Engine notify from 0");
  SleepMs(200);
  Send("play Engine notify from 1000");
  // When listening begins, a first play that went on would be at about 450 ms and reach 700 ms,
  // still in the 440 Hz half, so it would be heard as that tone. The second play is then at 1250
  // to 1500 ms, all 880 Hz.
  SleepMs(kSettleMs);
  std::vector<double> heard = Listen(250);
  EXPECT_GT(ToneAmplitude(heard, rate_, kSecondTone), 0.67 * kDeviceTone);
  EXPECT_LT(ToneAmplitude(heard, rate_, kFirstTone), 0.04 * kDeviceTone) << "the first play went on";
}

// The command words change case along with the alias: OPEN, ALIAS and STOP must work like their
// lower-case forms, and the alias is spelt differently in each of the three commands.
TEST_F(SoundDevice, AliasesIgnoreCase) {
  Send("OPEN " + Path("engine.wav") + " ALIAS engine_air");
  Send("play Engine_Air notify from 0");
  std::vector<double> heard = AfterOnset(Listen(400), rate_, 50, 200);
  ASSERT_FALSE(heard.empty());
  EXPECT_GT(ToneAmplitude(heard, rate_, kFirstTone), 0.67 * kDeviceTone);
  Send("STOP ENGINE_AIR");
  EXPECT_EQ(PeakAbs(SilenceCheck()), 0);
}

TEST_F(SoundDevice, WhatCannotBePlayedIsIgnoredAndCostsNothing) {
  // Seven bytes: the RIFF tag and three of the four size bytes, so the file exists but cannot be
  // decoded.
  WriteBytes(dir_.path() / "broken.wav", {'R', 'I', 'F', 'F', 1, 2, 3});
  const std::vector<std::string> commands = {
      "open " + Path("missing.wav") + " alias Engine",
      "open " + Path("broken.wav") + " alias Broken",
      "play Engine notify from 0",
      "play Broken notify from 0",
      "play Nobody notify from 0",
      "stop Nobody",
      "close Nobody",
      "open null alias BGM1",
      "play BGM1 notify from 0",
      "stop BGM1 notify",
      "seek BGM1 to start",
      "play BGM1",
      "",
  };
  auto start = Clock::now();
  for (int round = 0; round < 100; ++round)
    for (const std::string& c : commands) Send(c);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  // 100 rounds of 13 commands are 1300 calls, which leaves under 0.8 ms for each. A command that
  // waits before giving up would break this limit.
  EXPECT_LT(ms, 1000) << "ignored commands took " << ms << " ms";
  EXPECT_EQ(PeakAbs(SilenceCheck()), 0);

  // The failed open left the alias free: a good file can be opened under it.
  Send("open " + Path("engine.wav") + " alias Engine");
  Send("play Engine notify from 0");
  EXPECT_GT(PeakAbs(ListenRaw(400)), 0.5 * kDeviceTone);
}

TEST_F(SoundDevice, ClosedAliasIsSilentAndCanBeOpenedAgain) {
  Send("open " + Path("engine.wav") + " alias Engine");
  Send("play Engine notify from 0");
  SleepMs(100);
  Send("close Engine");
  EXPECT_EQ(PeakAbs(SilenceCheck()), 0) << "close did not stop the sound";
  // Closing must forget the alias and not just stop it, so this play has nothing to start.
  Send("play Engine notify from 0");
  EXPECT_EQ(PeakAbs(SilenceCheck()), 0) << "a closed alias played";
  Send("open " + Path("engine.wav") + " alias Engine");
  Send("play Engine notify from 1000");
  std::vector<double> heard = AfterOnset(Listen(400), rate_, 50, 150);
  EXPECT_GT(ToneAmplitude(heard, rate_, kSecondTone), 0.67 * kDeviceTone);
}

TEST_F(SoundDevice, MidiMusicPlaysThroughTheSynthesiser) {
  EXPECT_TRUE(Mix_HasMusicDecoder("FLUIDSYNTH")) << "SDL_mixer has no FluidSynth";
  // A machine may name its own sound font through SDL_SOUNDFONTS; the default path is only
  // expected when it does not.
  if (std::getenv("SDL_SOUNDFONTS") == nullptr) {
    ASSERT_NE(Mix_GetSoundFonts(), nullptr);
    EXPECT_STREQ(Mix_GetSoundFonts(), platform::kSoundFontPaths[0]);
  }
  Send("open " + Path("music1.mid") + " alias BGM1");
  Send("play BGM1 notify from 0");
  std::vector<int16_t> heard = ListenRaw(800);
  // The loudness of synthesised music depends on the sound font, so a plain peak is checked here
  // instead of the amplitude of a known tone.
  EXPECT_GT(PeakAbs(heard), 1000) << "the MIDI music is silent";
  Send("stop BGM1 notify");
  EXPECT_EQ(PeakAbs(SilenceCheck()), 0);
}

// Both aliases share one music stream, so a stop may act only when its alias is the one that holds
// the stream.
TEST_F(SoundDevice, StoppingOneMusicAliasLeavesTheOtherPlaying) {
  Send("open " + Path("music1.mid") + " alias BGM1");
  Send("open " + Path("music2.mid") + " alias BGM2");
  Send("play BGM2 notify from 0");
  SleepMs(100);
  // BGM1 is open but has never played, so this stop must leave the stream alone.
  Send("stop BGM1 notify");
  SleepMs(100);
  EXPECT_GT(PeakAbs(ListenRaw(500)), 1000) << "stopping BGM1 silenced BGM2";
  // Playing the other piece takes over the one music stream.
  Send("play BGM1 notify from 0");
  // BGM2 lost the stream to the play just before, so its late stop must not reach BGM1.
  Send("stop BGM2 notify");
  SleepMs(100);
  EXPECT_GT(PeakAbs(ListenRaw(500)), 1000) << "stopping BGM2 silenced BGM1";
  Send("close BGM1");
  // BGM1 is less than a second into its 3000 ms, so the silence comes from the close and not from
  // the end of the piece.
  EXPECT_EQ(PeakAbs(SilenceCheck()), 0);
}

TEST_F(SoundDevice, MusicEngineAndEffectSoundTogether) {
  Send("open " + Path("music1.mid") + " alias BGM1");
  Send("open " + Path("engine.wav") + " alias Engine");
  std::vector<uint8_t> effect = MakeWave({{kEffectTone, 1500}});
  Send("play BGM1 notify from 0");
  Send("play Engine notify from 0");
  sound_->PlayMemory(effect.data(), effect.size());
  std::vector<double> heard = AfterOnset(Listen(600), rate_, 100, 300);
  EXPECT_GT(ToneAmplitude(heard, rate_, kFirstTone), 0.5 * kDeviceTone) << "engine missing from the mix";
  EXPECT_GT(ToneAmplitude(heard, rate_, kEffectTone), 0.5 * kEffectToneLevel) << "effect missing from the mix";

  // The engine stops; the effect and the music go on.
  Send("stop Engine");
  SleepMs(kSettleMs);
  heard = Listen(300);
  // An engine that had not stopped would be at about 850 to 1150 ms, with 440 Hz for the first
  // half of the recording. The bound is looser than 0.04 because the music still sounds and may
  // hold some 440 Hz itself.
  EXPECT_LT(ToneAmplitude(heard, rate_, kFirstTone), 0.12 * kDeviceTone);
  EXPECT_GT(ToneAmplitude(heard, rate_, kEffectTone), 0.5 * kEffectToneLevel);
  Send("stop BGM1 notify");
  // No command stops the effect; this wait outlasts its 1500 ms so that it ends by itself before
  // the check for silence.
  SleepMs(1500);
  EXPECT_EQ(PeakAbs(SilenceCheck()), 0);
}

TEST_F(SoundDevice, EffectPlaysFromThePlayersOwnCopy) {
  auto buffer = std::make_unique<std::vector<uint8_t>>(MakeWave({{kEffectTone, 1000}}));
  sound_->PlayMemory(buffer->data(), buffer->size());
  // The game replaces the buffer at once (and may free it): the effect must not change.
  std::fill(buffer->begin() + 44, buffer->end(), 0x7F);
  // With the memory freed as well, a player that kept the pointer would read freed memory, which
  // an address-checker build reports.
  buffer.reset();
  std::vector<double> heard = AfterOnset(Listen(500), rate_, 50, 250);
  ASSERT_FALSE(heard.empty()) << "the effect did not play";
  double tone = ToneAmplitude(heard, rate_, kEffectTone);
  EXPECT_GT(tone, 0.67 * kEffectToneLevel);
  EXPECT_LT(tone, 1.3 * kEffectToneLevel) << "the effect volume is not applied";
  // The RMS of a pure sine is about 0.71 of its amplitude, so this holds for the tone alone. The
  // constant filler written over the samples would push the RMS above it.
  EXPECT_LT(Rms(heard), tone) << "the effect was played from the replaced buffer";
}

TEST_F(SoundDevice, StartingAnEffectStopsThePreviousOne) {
  std::vector<uint8_t> first = MakeWave({{kEffectTone, 1500}});
  std::vector<uint8_t> second = MakeWave({{kOtherEffectTone, 1500}});
  sound_->PlayMemory(first.data(), first.size());
  SleepMs(200);
  sound_->PlayMemory(second.data(), second.size());
  // The first effect lasts 1500 ms and would be at about 450 to 750 ms during the recording, so
  // its absence shows that it was replaced and did not simply end.
  SleepMs(kSettleMs);
  std::vector<double> heard = Listen(300);
  EXPECT_GT(ToneAmplitude(heard, rate_, kOtherEffectTone), 0.67 * kEffectToneLevel);
  EXPECT_LT(ToneAmplitude(heard, rate_, kEffectTone), 0.04 * kEffectToneLevel) << "two effects sounded at once";
  // The same image again is played again (from the start).
  sound_->PlayMemory(first.data(), first.size());
  SleepMs(kSettleMs);
  heard = Listen(300);
  EXPECT_GT(ToneAmplitude(heard, rate_, kEffectTone), 0.67 * kEffectToneLevel);
  EXPECT_LT(ToneAmplitude(heard, rate_, kOtherEffectTone), 0.04 * kEffectToneLevel);
}

TEST_F(SoundDevice, ABufferThatIsNoWaveImagePlaysNothing) {
  std::vector<uint8_t> wave = MakeWave({{kEffectTone, 300}});
  const std::vector<std::vector<uint8_t>> buffers = {
      {0},                                                   // effects switched off
      {},                                                    // empty
      std::vector<uint8_t>(wave.begin(), wave.begin() + 11),  // cut inside the header
      {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '},  // another RIFF format
  };
  // The third buffer stops one byte short of the 12-byte RIFF header; the fourth has all twelve
  // bytes but the wrong form type. For the empty one, data() may be null with size 0.
  for (size_t i = 0; i < buffers.size(); ++i) {
    SCOPED_TRACE("buffer " + std::to_string(i));
    sound_->PlayMemory(buffers[i].data(), buffers[i].size());
    EXPECT_EQ(PeakAbs(SilenceCheck()), 0);
  }
}

// The game's own sound files, when the game directory has them: each one sounds through the device.
TEST_F(SoundDevice, TheGamesSoundFilesPlay) {
  const fs::path game = QUIRVANE_GAME_DIR;
  const char* files[] = {"snd/engine.wav", "snd/engine_air.wav", "snd/acoff.wav", "snd/bgm1.mid", "snd/bgm2.mid"};
  int played = 0;
  for (const char* f : files) {
    if (!fs::exists(game / f)) continue;
    SCOPED_TRACE(f);
    ++played;
    Send("open " + (game / f).string() + " alias Probe");
    Send("play Probe notify from 0");
    // Real recordings differ in loudness, so the limit is far lower than for the test tones.
    EXPECT_GT(PeakAbs(ListenRaw(1200)), 300) << f << " is silent";
    // Frees the alias, which the next file is opened under.
    Send("close Probe");
    SleepMs(100);
  }
  for (const char* f : {"snd/spup.wav", "snd/spdn.wav", "snd/lap.wav", "snd/dec.wav", "snd/goal.wav", "snd/start.wav"}) {
    if (!fs::exists(game / f)) continue;
    SCOPED_TRACE(f);
    ++played;
    std::string bytes = testing_support::ReadFile(game / f);
    // The bytes live only until the end of this round, so this relies on PlayMemory keeping its
    // own copy.
    sound_->PlayMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_GT(PeakAbs(ListenRaw(400)), 300) << f << " is silent";
  }
  // Missing files are passed over one by one; the test counts as skipped only when none of them
  // exists.
  if (played == 0) GTEST_SKIP() << "the game directory has no sound files yet";
}

TEST(SoundWithoutDevice, EverythingIsIgnored) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  {
    platform::SdlSound sound;
    EXPECT_FALSE(sound.HasAudio());
    TempDir dir;
    // A valid wave, so the commands below are ignored for want of a device and not because of the
    // file.
    WriteBytes(dir.path() / "a.wav", MakeWave({{440, 200}}));
    sound.Command("open " + (dir.path() / "a.wav").string() + " alias A");
    sound.Command("play A notify from 0");
    sound.Command("stop A");
    sound.Command("close A");
    std::vector<uint8_t> wave = MakeWave({{440, 200}});
    sound.PlayMemory(wave.data(), wave.size());
  }
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
