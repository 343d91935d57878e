// The headless runner as a command: its options, key script errors, shots and exit codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bmp.h"
#include "platform/headless/headless_system.h"
#include "process_support.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::GameDirCopy;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Runs the tool through a shell and returns its exit code. Both output streams go to a file in a
// temporary folder of their own, so the game and work folders hold only what the tool wrote. The
// file is read before the function returns, since the folder lasts only as long as out.
int RunTool(const std::string& args, std::string* output = nullptr) {
  TempDir out;
  std::string command = testing_support::ToolPath("quirvane-headless") + " " + args + " >" +
                        (out.path() / "out").string() + " 2>&1";
  int status = testing_support::RunCommand(command);
  if (output) *output = ReadFile(out.path() / "out");
  return status;
}

TEST(KeyScript, ParsesFramesKeysCommentsAndClose) {
  std::vector<platform::KeyTimelineEntry> timeline;
  std::string error;
  ASSERT_TRUE(platform::ParseKeyScript("# start\n\n10 Z SPACE\n20 -\n30 ESC CLOSE\r\n40 LEFT UP RIGHT DOWN F R C G B S N\n",
                                       &timeline, &error))
      << error;
  // Six lines give four entries: the comment and the blank line add none. The \r\n ending on the
  // third entry must not become part of CLOSE.
  ASSERT_EQ(timeline.size(), 4u);
  EXPECT_EQ(timeline[0].Frame, 10);
  EXPECT_EQ(timeline[0].Keys, (std::vector<int>{'Z', platform::VK_SPACE}));
  // A lone - is an entry with no keys held, which is how a script releases everything.
  EXPECT_TRUE(timeline[1].Keys.empty());
  EXPECT_FALSE(timeline[1].Close);
  // CLOSE sets a flag and is not counted as a key, so Keys holds only ESC.
  EXPECT_TRUE(timeline[2].Close);
  EXPECT_EQ(timeline[2].Keys, (std::vector<int>{platform::VK_ESCAPE}));
  EXPECT_EQ(timeline[3].Keys.size(), 11u);
}

// Covers an unknown key, a frame without keys, frames that go backwards, - mixed with a key, and a
// negative frame. Lines count from 1.
TEST(KeyScript, BadLinesAreNamed) {
  struct Case {
    const char* script;
    const char* line;
  } cases[] = {
      {"10 Z\nabc Z\n", "line 2"},       {"10 Q\n", "line 1"},     {"10\n", "line 1"},
      {"20 Z\n10 Z\n", "line 2"},        {"5 - Z\n", "line 1"},    {"-3 Z\n", "line 1"},
  };
  for (const Case& c : cases) {
    std::vector<platform::KeyTimelineEntry> timeline;
    std::string error;
    EXPECT_FALSE(platform::ParseKeyScript(c.script, &timeline, &error)) << c.script;
    // rfind with position 0 matches only at the start, so the message must begin with the line
    // number.
    EXPECT_EQ(error.rfind(c.line, 0), 0u) << c.script << " -> " << error;
  }
}

// Each timeline entry replaces the whole set of held keys from its frame on. A held key reads
// negative, because the top bit of the result is set. A key pressed and released within one frame
// reads 1 on each poll of that frame, so no poll uses up the tap for the next one.
TEST(HeadlessKeys, AKeyChangeIsSeenByEveryPollOfItsFrameOnly) {
  platform::HeadlessSystem sys;
  // Z held during frame 1 only; S tapped within frame 3 (down and up in the same wait).
  sys.SetKeyTimeline({{1, {'Z'}, false}, {2, {}, false}, {3, {'S'}, false}, {3, {}, false}});
  sys.FrameWaitBegins();  // frame 0
  EXPECT_EQ(sys.GetAsyncKeyState('Z'), 0);
  sys.FrameWaitBegins();  // frame 1: Z down
  EXPECT_LT(sys.GetAsyncKeyState('Z'), 0);
  EXPECT_LT(sys.GetAsyncKeyState('Z'), 0);
  sys.FrameWaitBegins();  // frame 2: Z up again
  EXPECT_EQ(sys.GetAsyncKeyState('Z'), 0);
  sys.FrameWaitBegins();  // frame 3: the tap
  for (int poll = 0; poll < 3; ++poll) EXPECT_EQ(sys.GetAsyncKeyState('S'), 1) << poll;
  sys.FrameWaitBegins();  // frame 4: forgotten
  EXPECT_EQ(sys.GetAsyncKeyState('S'), 0);
}

// Help exits with 0 and a bad command line with 2, whether the fault is a missing --dir, a race
// out of range, an unsupported picture type or an unknown option.
TEST(HeadlessRunner, HelpAndUsageErrors) {
  std::string out;
  EXPECT_EQ(RunTool("--help", &out), 0);
  EXPECT_NE(out.find("--shot FRAME:PATH"), std::string::npos);
  EXPECT_EQ(RunTool("", &out), 2);
  EXPECT_NE(out.find("--dir"), std::string::npos);
  EXPECT_EQ(RunTool("--dir . --race 7", &out), 2);
  EXPECT_EQ(RunTool("--dir . --shot 5:x.gif", &out), 2);
  EXPECT_EQ(RunTool("--dir . --bogus", &out), 2);
}

// JUMP on the second line is no known key. The script is checked before the log is opened, so no
// log file may exist afterwards.
TEST(HeadlessRunner, BadKeyScriptLineIsReportedBeforeAnythingRuns) {
  GameDirCopy dir;
  TempDir work;
  WriteFile(work.path() / "keys.txt", "0 -\n12 Z JUMP\n");
  std::string out;
  EXPECT_EQ(RunTool("--dir " + dir.str() + " --keys " + (work.path() / "keys.txt").string() + " --log " +
                        (work.path() / "log.txt").string(),
                    &out),
            2);
  EXPECT_NE(out.find("line 2"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(work.path() / "log.txt"));
  EXPECT_FALSE(fs::exists(dir.path() / "sdt.dat.new"));
}

TEST(HeadlessRunner, RunsLogsAndWritesShots) {
  GameDirCopy dir;
  TempDir work;
  const fs::path log = work.path() / "log.txt";
  const fs::path bmp = work.path() / "f1.bmp";
  const fs::path png = work.path() / "f5.png";
  // The extension of each shot path picks its format, so one run covers both BMP and PNG.
  ASSERT_EQ(RunTool("--dir " + dir.str() + " --frames 20 --log " + log.string() + " --shot 1:" + bmp.string() +
                    " --shot 5:" + png.string()),
            0);
  std::string text = ReadFile(log);
  EXPECT_NE(text.find(" mci open snd/engine.wav alias Engine\n"), std::string::npos) << text;
  // With --frames 20 the window unloads at frame 20, after frames 0 to 19.
  EXPECT_NE(text.find("20 unload\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" end\n"), std::string::npos);
  platform::Surface shot;
  std::string error;
  ASSERT_TRUE(platform::LoadBmp(bmp.string(), shot, &error)) << error;
  EXPECT_EQ(shot.width(), 640);
  EXPECT_EQ(shot.height(), 480);
  std::string png_bytes = ReadFile(png);
  ASSERT_GT(png_bytes.size(), 8u);
  // A PNG signature is eight bytes, with the letters at positions 1 to 3 after a non-text first
  // byte.
  EXPECT_EQ(png_bytes.substr(1, 3), "PNG");
}

// A failure while the game runs gives 1, distinct from the 2 of a usage error.
TEST(HeadlessRunner, MissingBitmapExitsWithOne) {
  GameDirCopy dir;
  fs::remove(dir.path() / "img/logo.bmp");
  std::string out;
  EXPECT_EQ(RunTool("--dir " + dir.str() + " --frames 10", &out), 1);
}

}  // namespace
