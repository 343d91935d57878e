// The game's own device command strings as the system's media control interface answers them, and
// the effects played from memory. (No sound is heard here: the test machine may have no MIDI or wave
// device, so the replies are checked, not the sound.)
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/win32_sound.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::Win32Sound;

// Error codes of the media control interface (the system's own numbering).
constexpr uint32_t kUnrecognizedCommand = 261;
constexpr uint32_t kInvalidDeviceName = 263;
constexpr uint32_t kFileNotFound = 275;

class DeviceCommands : public testing::Test {
 protected:
  std::string Reply(const std::string& command) {
    std::string reply;
    const uint32_t code = sound.Command(command, &reply);
    return code == 0 ? reply : "error " + std::to_string(code);
  }
  testing_support::GameDirCopy dir;
  testing_support::ScopedChdir cd{dir.path()};
  Win32Sound sound;
};

TEST_F(DeviceCommands, MusicOpensPlaysFromTheStartStopsAndCloses) {
  ASSERT_EQ(sound.Command("open snd/bgm1.mid alias BGM1"), 0u);
  EXPECT_EQ(Reply("status BGM1 mode"), "stopped");
  EXPECT_EQ(sound.Command("play BGM1 notify from 0"), 0u);
  EXPECT_EQ(Reply("status BGM1 mode"), "playing");
  EXPECT_EQ(sound.Command("stop BGM1 notify"), 0u);
  EXPECT_EQ(Reply("status BGM1 mode"), "stopped");
  EXPECT_EQ(sound.Command("close BGM1"), 0u);
  EXPECT_NE(sound.Command("status BGM1 mode"), 0u) << "the alias is gone";
  // The second piece under its own alias, the aliases in any case.
  ASSERT_EQ(sound.Command("open snd/bgm2.mid alias BGM2"), 0u);
  EXPECT_EQ(sound.Command("play bgm2 from 0"), 0u);
  EXPECT_EQ(sound.Command("close Bgm2"), 0u);
}

TEST_F(DeviceCommands, EngineLoopsPlayFromAPositionInMilliseconds) {
  for (const char* alias : {"Engine", "Engine_Air", "Accel_Off"}) {
    SCOPED_TRACE(alias);
    const std::string file = std::string(alias) == "Engine" ? "snd/engine.wav"
                             : std::string(alias) == "Engine_Air" ? "snd/engine_air.wav"
                                                                  : "snd/acoff.wav";
    ASSERT_EQ(sound.Command("open " + file + " alias " + alias), 0u);
    EXPECT_EQ(Reply(std::string("status ") + alias + " time format"), "milliseconds");
    EXPECT_EQ(sound.Command(std::string("play ") + alias + " from 300"), 0u);
    EXPECT_EQ(sound.Command(std::string("stop ") + alias), 0u);
    const std::string position = Reply(std::string("status ") + alias + " position");
    ASSERT_FALSE(position.starts_with("error")) << position;
    EXPECT_GE(std::stoi(position), 300);
    EXPECT_EQ(sound.Command(std::string("close ") + alias), 0u);
  }
}

TEST_F(DeviceCommands, FailuresAnswerWithTheirCodeAndChangeNothing) {
  EXPECT_EQ(sound.Command("open snd/missing.wav alias Missing"), kFileNotFound);
  EXPECT_EQ(sound.Command("close NotOpen"), kInvalidDeviceName);
  EXPECT_NE(sound.Command("stop NotOpen notify"), 0u);
  EXPECT_EQ(sound.Command("rewind the tape"), kUnrecognizedCommand);
  EXPECT_NE(sound.Command(""), 0u);
  // An alias without a device (the game's "null"): refused, and so is everything sent to it.
  EXPECT_NE(sound.Command("open null alias Silent"), 0u);
  EXPECT_NE(sound.Command("play Silent from 0"), 0u);
  EXPECT_FALSE(Win32Sound::ErrorText(kFileNotFound).empty());
  // An alias still works after all that.
  ASSERT_EQ(sound.Command("open snd/bgm1.mid alias BGM1"), 0u);
  EXPECT_EQ(sound.Command("close BGM1"), 0u);
}

TEST_F(DeviceCommands, EffectsFromMemoryStartAtOnceAndOnlyWaveImages) {
  const std::string goal = testing_support::ReadFile(dir.path() / "snd/goal.wav");
  std::vector<uint8_t> bytes(goal.begin(), goal.end());
  ASSERT_GT(bytes.size(), 10000u);
  sound.PlayMemory(bytes.data(), bytes.size());  // the first one may wake the device up
  using Clock = std::chrono::steady_clock;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    EXPECT_TRUE(sound.PlayMemory(bytes.data(), bytes.size()));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_LT(took, 100) << "an effect of " << bytes.size() << " bytes must not hold up the frame";
    // The player has its own copy: the game may overwrite its buffer at once.
    std::fill(bytes.begin(), bytes.end(), 0);
    bytes.assign(goal.begin(), goal.end());
  }
  EXPECT_FALSE(sound.PlayMemory(bytes.data(), 40)) << "a cut image is refused";
  EXPECT_FALSE(sound.PlayMemory(nullptr, 0));
  const uint8_t one_zero[1] = {0};  // effects off: the game's buffer holds one zero byte
  EXPECT_FALSE(sound.PlayMemory(one_zero, 1));
}

}  // namespace
