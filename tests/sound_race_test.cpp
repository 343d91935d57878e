// Sound in a whole race on the headless backend: the course's music, the engine commands as the
// pedal goes down and up, and the stored sound options at the first race after start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using testing_support::GameDirCopy;
using testing_support::RunGame;

void StoreSettings(const std::filesystem::path& dir, uint8_t bgm_on, uint8_t se_mode) {
  platform::HeadlessSystem sys;
  quirvane::Form1 form(sys);
  form.CoursesOpen = 4;
  form.GhostMode = 0;
  form.GhostSet = 0;
  form.BgmOn = bgm_on;
  form.SeMode = se_mode;
  form.FrameSkip = 3;  // draw one frame in four: the sound does not depend on drawing
  form.NightMode = 0;
  testing_support::ScopedChdir cd(dir);
  form.SaveSettings();
}

bool IsEngineCommand(const std::string& c) {
  return c.find("Engine") != std::string::npos || c.find("Accel_Off") != std::string::npos;
}

std::vector<std::string> EngineCommands(const testing_support::GameRun& run) {
  std::vector<std::string> out;
  for (const std::string& c : run.Lines("mci"))
    if (IsEngineCommand(c) && c.rfind("open ", 0) != 0 && c.rfind("close ", 0) != 0) out.push_back(c);
  return out;
}

// The pedal goes down when the race starts, up at frame 300 and down again at 400.
const char* kPedalScript = "0 Z\n300 -\n400 Z\n";

TEST(RaceSound, PlaysTheCoursesMusicOnce) {
  for (int course : {1, 4}) {
    GameDirCopy dir;
    StoreSettings(dir.path(), 1, 2);
    auto run = RunGame(dir.path(), "0 Z\n", 200000, course);
    const std::vector<std::string> mci = run->Lines("mci");
    const std::string expected = course == 4 ? "play BGM2 notify from 0" : "play BGM1 notify from 0";
    EXPECT_EQ(std::count(mci.begin(), mci.end(), expected), 1) << "course " << course;
    for (const std::string& c : mci) EXPECT_EQ(c.find("play BGM"), c == expected ? 0u : std::string::npos) << c;
  }
}

TEST(RaceSound, TheEngineFollowsThePedal) {
  GameDirCopy dir;
  StoreSettings(dir.path(), 1, 2);
  auto run = RunGame(dir.path(), kPedalScript, 200000, 1);
  const std::vector<std::string> engine = EngineCommands(*run);
  ASSERT_GE(engine.size(), 9u);
  // In the race's first frame the car, standing with the pedal held, touches the road: the load sample
  // starts from its beginning.
  EXPECT_EQ(std::vector<std::string>(engine.begin(), engine.begin() + 3),
            (std::vector<std::string>{"play Engine notify from 0", "stop Engine_Air", "stop Accel_Off"}));
  // The release restarts the wind-down from its beginning, whatever the speed.
  const auto release = std::find(engine.begin(), engine.end(), "play Accel_Off notify from 0");
  ASSERT_NE(release, engine.end());
  ASSERT_LE(release + 3, engine.end());
  EXPECT_EQ(*(release + 1), "stop Engine");
  EXPECT_EQ(*(release + 2), "stop Engine_Air");
  // Every play command is followed by the stops of the two other samples.
  for (auto it = engine.begin(); it != engine.end(); ++it) {
    if (it->rfind("play ", 0) != 0) continue;
    ASSERT_LE(it + 3, engine.end()) << *it;
    const std::string a = *(it + 1), b = *(it + 2);
    EXPECT_EQ(a.rfind("stop ", 0), 0u) << *it;
    EXPECT_EQ(b.rfind("stop ", 0), 0u) << *it;
    for (const std::string& s : {a, b}) EXPECT_EQ(it->find(s.substr(5) + " "), std::string::npos) << *it;
  }
  // Positions never exceed the first ten seconds of the sample.
  for (const std::string& c : engine) {
    const size_t from = c.find(" from ");
    if (from != std::string::npos) {
      EXPECT_LE(std::stoi(c.substr(from + 6)), 10000) << c;
    }
  }
}

// Standing at the start without the pedal: the released sample plays when the car touches the road;
// a later press at rest has already given the car its first step of acceleration (0.05) when the
// engine sound is chosen, so the load sample starts 17 ms in.
TEST(RaceSound, APressAtRestStartsTheLoadSampleAfterTheFirstStep) {
  GameDirCopy dir;
  StoreSettings(dir.path(), 1, 2);
  auto run = RunGame(dir.path(), "0 -\n200 Z\n260 -\n", 200000, 1);
  const std::vector<std::string> engine = EngineCommands(*run);
  ASSERT_GE(engine.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(engine.begin(), engine.begin() + 6),
            (std::vector<std::string>{"play Accel_Off notify from 0", "stop Engine", "stop Engine_Air",
                                      "play Engine notify from 17", "stop Engine_Air", "stop Accel_Off"}));
}

// Start-up sets the sound up with music and effects on before it reads the settings file, so stored
// options that turn them off take effect only when changed in the menu; the engine follows the stored
// value at once.
TEST(RaceSound, StoredOptionsAtTheFirstRaceAfterStartUp) {
  struct Case {
    uint8_t bgm_on, se_mode;
    bool engine;
  };
  for (const Case& c : {Case{0, 0, false}, Case{1, 1, false}, Case{0, 2, true}}) {
    GameDirCopy dir;
    StoreSettings(dir.path(), c.bgm_on, c.se_mode);
    auto run = RunGame(dir.path(), kPedalScript, 200000, 1);
    const std::vector<std::string> mci = run->Lines("mci");
    const std::string label = "music " + std::to_string(c.bgm_on) + " effects " + std::to_string(c.se_mode);
    EXPECT_NE(std::find(mci.begin(), mci.end(), "open snd/bgm1.mid alias BGM1"), mci.end()) << label;
    EXPECT_EQ(std::find(mci.begin(), mci.end(), "open null alias BGM1"), mci.end()) << label;
    EXPECT_NE(std::find(mci.begin(), mci.end(), "play BGM1 notify from 0"), mci.end()) << label;
    const std::vector<std::string> sounds = run->Lines("sound");
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "snd/start.wav"), sounds.end()) << label;
    bool played_engine = false;
    for (const std::string& e : EngineCommands(*run)) played_engine |= e.rfind("play ", 0) == 0;
    EXPECT_EQ(played_engine, c.engine) << label;
  }
}

}  // namespace
