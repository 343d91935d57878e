// Music and effect set-up on the headless backend: the device commands of the music modes, the effect
// buffers read from disk, effects off, the beep of the effects option, and the race's music command.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sound/sound_commands.h"
#include "test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::ScopedChdir;
using testing_support::TempDir;
using testing_support::WriteFile;
namespace fs = std::filesystem;

// Log lines of one kind, without their frame numbers.
std::vector<std::string> Lines(const platform::HeadlessSystem& sys, const std::string& kind) {
  std::vector<std::string> out;
  for (const std::string& line : sys.Log()) {
    const size_t space = line.find(' ');
    const size_t second = line.find(' ', space + 1);
    if (line.compare(space + 1, second - space - 1, kind) == 0)
      out.push_back(second == std::string::npos ? "" : line.substr(second + 1));
  }
  return out;
}

TEST(SetupSoundMusic, OpensTheMusicFilesOrNullAfterClosingBothAliases) {
  struct Case {
    uint8_t bgm_on;
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      {1,
       {"close BGM1", "close BGM2", "open snd/bgm1.mid alias BGM1", "open snd/bgm2.mid alias BGM2"}},
      {0, {"close BGM1", "close BGM2", "open null alias BGM1", "open null alias BGM2"}},
      // Only the value 1 means music.
      {2, {"close BGM1", "close BGM2", "open null alias BGM1", "open null alias BGM2"}},
  };
  for (const Case& c : cases) {
    platform::HeadlessSystem sys;
    quirvane::Form1 form(sys);
    form.BgmOn = c.bgm_on;
    form.SetupSound(0);
    EXPECT_EQ(Lines(sys, "mci"), c.commands) << "BgmOn " << int(c.bgm_on);
    EXPECT_TRUE(Lines(sys, "sound").empty());
  }
}

// A game folder with six small, distinct wave images.
class EffectFiles : public ::testing::Test {
 protected:
  static constexpr const char* kFiles[6] = {"snd/spup.wav", "snd/spdn.wav", "snd/lap.wav",
                                            "snd/dec.wav",  "snd/goal.wav", "snd/start.wav"};

  void SetUp() override {
    for (const char* f : kFiles) WriteFile(dir_.path() / f, WaveImage(f));
  }

  // A minimal wave image (header and a few samples) whose bytes depend on the name.
  static std::string WaveImage(const std::string& name, const std::string& extra = "") {
    std::string data = name + extra;
    if (data.size() % 2) data += '\0';
    std::string image = "RIFF" + std::string(4, '\0') + "WAVEfmt ";
    const unsigned char fmt[] = {16, 0, 0, 0, 1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0};
    image.append(reinterpret_cast<const char*>(fmt), sizeof fmt);
    image += "data";
    const uint32_t n = static_cast<uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) image += static_cast<char>(n >> (8 * i));
    image += data;
    const uint32_t riff = static_cast<uint32_t>(image.size() - 8);
    for (int i = 0; i < 4; ++i) image[4 + i] = static_cast<char>(riff >> (8 * i));
    return image;
  }

  static std::string Bytes(const quirvane::SoundBuffer& b) { return std::string(b.Bytes.begin(), b.Bytes.end()); }

  // The buffers in the order of kFiles.
  static std::vector<const quirvane::SoundBuffer*> Buffers(const quirvane::Form1& f) {
    return {&f.SndSpUp, &f.SndSpDn, &f.SndLap, &f.SndDec, &f.SndGoal, &f.SndStart};
  }

  TempDir dir_;
  platform::HeadlessSystem sys_;
};

TEST_F(EffectFiles, LoadsEachFileWholeIntoItsBufferAndPlaysItFromMemory) {
  ScopedChdir cd(dir_.path());
  quirvane::Form1 form(sys_);
  for (uint8_t se_mode : {1, 2}) {
    form.SeMode = se_mode;
    form.SetupSound(1);
    const auto buffers = Buffers(form);
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(Bytes(*buffers[i]), ReadFile(kFiles[i])) << kFiles[i] << " SeMode " << int(se_mode);
      EXPECT_EQ(buffers[i]->File, kFiles[i]);
    }
  }
  EXPECT_TRUE(Lines(sys_, "mci").empty()) << "effects are not devices";
  for (const auto* b : Buffers(form)) form.PlayEffect(*b);
  EXPECT_EQ(Lines(sys_, "sound"), std::vector<std::string>(std::begin(kFiles), std::end(kFiles)));
}

TEST_F(EffectFiles, ReadsTheFilesAgainAndReplacesWhatTheBuffersHeld) {
  ScopedChdir cd(dir_.path());
  quirvane::Form1 form(sys_);
  form.SeMode = 2;
  form.SetupSound(1);
  // A longer and a shorter file: each buffer takes the new file's exact length.
  WriteFile("snd/lap.wav", WaveImage("snd/lap.wav", std::string(5000, 'x')));
  WriteFile("snd/goal.wav", WaveImage("g"));
  form.SetupSound(1);
  EXPECT_EQ(Bytes(form.SndLap), ReadFile("snd/lap.wav"));
  EXPECT_EQ(Bytes(form.SndGoal), ReadFile("snd/goal.wav"));
}

TEST_F(EffectFiles, AMissingFileLeavesThatEffectSilentAndTheOthersSounding) {
  ScopedChdir cd(dir_.path());
  quirvane::Form1 form(sys_);
  form.SeMode = 2;
  form.SetupSound(1);
  fs::remove("snd/lap.wav");
  fs::remove("snd/start.wav");
  form.SetupSound(1);
  EXPECT_TRUE(form.SndLap.Bytes.empty()) << "the old sound is not kept";
  EXPECT_TRUE(form.SndStart.Bytes.empty());
  EXPECT_FALSE(fs::exists("snd/lap.wav")) << "reading must not create the file";
  for (const auto* b : Buffers(form)) form.PlayEffect(*b);
  EXPECT_EQ(Lines(sys_, "sound"),
            (std::vector<std::string>{"snd/spup.wav", "snd/spdn.wav", "snd/dec.wav", "snd/goal.wav"}));
}

TEST_F(EffectFiles, EffectsOffSilencesFiveBuffersAndKeepsTheStartSignal) {
  ScopedChdir cd(dir_.path());
  quirvane::Form1 form(sys_);
  form.SeMode = 2;
  form.SetupSound(1);
  const std::string start = Bytes(form.SndStart);
  // With effects off nothing is read: even a start signal no longer on disk stays in memory.
  for (const char* f : kFiles) fs::remove(f);
  form.SeMode = 0;
  form.SetupSound(1);
  for (const auto* b : {&form.SndSpUp, &form.SndSpDn, &form.SndLap, &form.SndDec, &form.SndGoal})
    EXPECT_EQ(b->Bytes, std::vector<uint8_t>{0});
  EXPECT_EQ(Bytes(form.SndStart), start);
  for (const auto* b : Buffers(form)) form.PlayEffect(*b);
  EXPECT_EQ(Lines(sys_, "sound"), std::vector<std::string>{"snd/start.wav"});
}

TEST_F(EffectFiles, OtherModesChangeNothing) {
  ScopedChdir cd(dir_.path());
  quirvane::Form1 form(sys_);
  form.SeMode = 2;
  form.SetupSound(1);
  WriteFile("snd/dec.wav", WaveImage("changed"));
  for (uint8_t mode : {2, 3, 255}) {
    form.SeMode = 0;
    form.SetupSound(mode);
    form.SeMode = 2;
    form.SetupSound(mode);
  }
  EXPECT_NE(Bytes(form.SndDec), ReadFile("snd/dec.wav"));
  EXPECT_EQ(form.SndDec.File, "snd/dec.wav");
  EXPECT_TRUE(sys_.Log().empty());
}

// The effects option: beep first, with the buffers as they are, then the next mode and a new set-up.
// From effects on, the beep of the press that turns them off still sounds; the press that turns them
// on again is silent; the next one beeps.
TEST_F(EffectFiles, TheEffectsOptionBeepsWithTheBuffersAsTheyWereBeforeTheChange) {
  ScopedChdir cd(dir_.path());
  quirvane::Form1 form(sys_);
  form.SeMode = 2;
  form.SetupSound(1);
  std::vector<bool> beeped;
  for (int press = 0; press < 4; ++press) {
    const size_t before = Lines(sys_, "sound").size();
    form.PlayEffect(form.SndDec);
    beeped.push_back(Lines(sys_, "sound").size() > before);
    form.SeMode = static_cast<uint8_t>((form.SeMode + 1) % 3);
    form.SetupSound(1);
  }
  // SeMode 2 -> 0 (beep), 0 -> 1 (silent), 1 -> 2 (beep), 2 -> 0 (beep).
  EXPECT_EQ(beeped, (std::vector<bool>{true, false, true, true}));
  EXPECT_EQ(form.SeMode, 0);
}

TEST(MusicPlayCommand, CoursesOneToThreePlayTheFirstTrackAndCourseFourTheSecond) {
  const std::pair<uint8_t, const char*> cases[] = {{1, "play BGM1 notify from 0"},
                                                   {2, "play BGM1 notify from 0"},
                                                   {3, "play BGM1 notify from 0"},
                                                   {4, "play BGM2 notify from 0"}};
  for (const auto& [course, command] : cases) EXPECT_EQ(quirvane::MusicPlayCommand(course), command) << int(course);
}

}  // namespace
