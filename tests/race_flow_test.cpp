// The race flow through the whole game: pre-start, start signal, music, engine sound, the four ways a
// race ends, the closing wipe and the hand-over, closing the window, the full event list.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "race_game_support.h"

namespace {

using namespace race_testing;
using testing_support::GameRun;
namespace fs = std::filesystem;

// Three laps of 600 on a flat road: holding the accelerator finishes in a few hundred frames.
CourseState ShortCourse() { return MakeCourse(600, {Seg(-50, 0, 0.0f, 700)}); }
// A road that ends at 300 over nothing.
CourseState CliffCourse() { return MakeCourse(5000, {Seg(-50, 0, 0.0f, 350)}); }

int64_t FrameOf(const GameRun& run, const std::string& kind_and_text) { return run.FrameOf(kind_and_text); }

// The log lines of one frame, without the frame number.
std::vector<std::string> LinesAt(const GameRun& run, int64_t frame) {
  std::vector<std::string> out;
  const std::string prefix = std::to_string(frame) + " ";
  for (const std::string& line : run.sys.Log()) {
    if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
  }
  return out;
}

// Every pixel of the picture is the wipe's grey but the leftmost of the odd rows (DrawWipe(640)).
bool CoveredByWipe(const platform::Surface& s) {
  for (int y = 0; y < 480; ++y) {
    for (int x = (y % 2 == 1) ? 1 : 0; x < 640; ++x) {
      if (s.Pixel(x, y) != platform::Rgb(200, 200, 200)) return false;
    }
  }
  return true;
}

TEST(RaceFrame, WipeOpensInThePreStartAndClosesInTheLast32FramesOfTheEnding) {
  TestRace t(ShortCourse());
  BeginSimRace(t.race, t.course, 0, false);
  std::vector<int> widths;
  for (int f = 0; f < 40; ++f) {
    t.Frame(1);
    widths.push_back(t.wipe);
  }
  EXPECT_EQ(widths[0], 620);
  EXPECT_EQ(widths[30], 20);
  EXPECT_EQ(widths[31], 0);
  EXPECT_EQ(widths[39], 0);
  // A finish-length ending of 300: the screen stays open until the last 32 frames.
  t.Frames(100, 1);
  t.race.ExitTimer = 300;
  int frames = 0;
  while (!RaceOver(t.race)) {
    t.Frame(1);
    ++frames;
    if (t.race.ExitTimer > 32) {
      ASSERT_EQ(t.wipe, 0) << t.race.ExitTimer;
    } else {
      ASSERT_EQ(t.wipe, 640 - 20 * t.race.ExitTimer);
    }
  }
  EXPECT_EQ(frames, 300);
  EXPECT_EQ(t.wipe, 640);
  // The logic goes on while ending: the clock counted every one of those frames.
  EXPECT_EQ(t.race.RaceClock, 40 + 100 + 300 - 120);  // the clock is 0 in frame 120
}

TEST(RaceFlow, EscInThePreStartEndsTheRace32FramesLater) {
  RaceGameDir dir(ShortCourse());
  dir.Settings(0, 0);
  auto run = RunRace(dir.path(), "0 -\n10 ESC\n11 -\n");
  EXPECT_EQ(FrameOf(*run, "exit esc"), 10);
  // ExitTimer 32 counts down in frames 11..42; frame 43 closes the wipe and hands over.
  EXPECT_EQ(FrameOf(*run, "unload"), 43);
  EXPECT_EQ(run->form->ExitTimer, 0);
  EXPECT_EQ(run->form->StartCounter, 43);
  EXPECT_EQ(run->form->RaceClock, 0);
  EXPECT_TRUE(CoveredByWipe(run->sys.LastPresented()));
  EXPECT_EQ(run->Lines("mci").front(), "close BGM1");
  const std::vector<std::string> mci = run->Lines("mci");
  EXPECT_NE(std::find(mci.begin(), mci.end(), "play BGM1 notify from 0"), mci.end());
  EXPECT_TRUE(run->Lines("sound").empty());  // no start signal: the clock never ran
}

TEST(RaceFlow, StartSignalAndMusic) {
  for (int course : {1, 4}) {
    RaceGameDir dir(ShortCourse());
    testing_support::WriteFile(dir.path() / "crs04.csd", CourseFileBytes(ShortCourse()));
    dir.Settings(0, 0);
    auto run = RunRace(dir.path(), "0 -\n125 ESC\n", false, course);
    // The clock becomes 1 in frame 120 (frame 119 is the first running frame, with the clock at 0).
    EXPECT_EQ(FrameOf(*run, "sound snd/start.wav"), 120);
    EXPECT_EQ(run->Lines("sound"), (std::vector<std::string>{"snd/start.wav"}));
    EXPECT_EQ(FrameOf(*run, course == 4 ? "mci play BGM2 notify from 0" : "mci play BGM1 notify from 0"), 0);
    EXPECT_EQ(FrameOf(*run, course == 4 ? "mci play BGM1" : "mci play BGM2"), -1);
  }
}

TEST(RaceFlow, EngineSoundFollowsPedalAndGround) {
  RaceGameDir dir(CliffCourse());
  dir.Settings(0, 0);
  // Released in the pre-start; pressed at frame 150 (clock 31); held until the car leaves the road.
  auto run = RunRace(dir.path(), "0 -\n150 Z\n");
  const std::vector<std::string> mci = run->Lines("mci");
  // Frame 0: the car touches the road with the pedal up.
  EXPECT_EQ(FrameOf(*run, "mci play Accel_Off notify from 0"), 0);
  // The press: the speed is already 0.05 when the sample is chosen, floor(10000 / 28 x 0.05) = 17.
  EXPECT_EQ(FrameOf(*run, "mci play Engine notify from 17"), 150);
  // Leaving the road at 300 with the pedal held: the air sample.
  const int64_t air = FrameOf(*run, "mci play Engine_Air notify from");
  EXPECT_GT(air, 150);
  EXPECT_EQ(FrameOf(*run, "exit fall") - air, 141);  // 1 + 2 + ... + 141 = 10011 below the road
  // Ended 180 frames after the fall.
  EXPECT_EQ(FrameOf(*run, "unload"), FrameOf(*run, "exit fall") + 181);
}

TEST(RaceFlow, NoEngineSoundWithoutTheEngineSetting) {
  RaceGameDir dir(ShortCourse());
  dir.Settings(0, 0, 1);
  auto run = RunRace(dir.path(), "0 -\n150 Z\n300 -\n400 ESC\n");
  for (const std::string& line : run->Lines("mci")) {
    EXPECT_NE(line.rfind("play Engine", 0), 0u) << line;
    EXPECT_NE(line.rfind("play Accel_Off", 0), 0u) << line;
  }
}

TEST(RaceFlow, AfterTheFinishThe300FramesAreNotShortenedByEsc) {
  RaceGameDir dir(ShortCourse());
  dir.Settings(0, 0);
  auto plain = RunRace(dir.path(), "0 Z\n");
  const Outcome finished = OutcomeOf(*plain, 0);
  ASSERT_GT(finished.frame, 0);
  EXPECT_EQ(FrameOf(*plain, "exit finish"), finished.frame);
  EXPECT_EQ(FrameOf(*plain, "unload"), finished.frame + 301);
  EXPECT_EQ(FrameOf(*plain, "sound snd/goal.wav"), finished.frame);
  const std::vector<std::string> at_finish = LinesAt(*plain, finished.frame);
  const std::vector<std::string> stops = {"mci stop Engine", "mci stop Engine_Air", "mci stop Accel_Off"};
  EXPECT_NE(std::search(at_finish.begin(), at_finish.end(), stops.begin(), stops.end()), at_finish.end());
  EXPECT_EQ(plain->Lines("sound"),
            (std::vector<std::string>{"snd/start.wav", "snd/lap.wav", "snd/lap.wav", "snd/goal.wav"}));

  // Esc after the finish: nothing changes.
  auto esc_after = RunRace(dir.path(), "0 Z\n" + std::to_string(finished.frame + 20) + " ESC\n");
  EXPECT_EQ(OutcomeOf(*esc_after, 0).frame, finished.frame);
  EXPECT_EQ(FrameOf(*esc_after, "exit esc"), -1);
  EXPECT_EQ(FrameOf(*esc_after, "unload"), finished.frame + 301);

  // Esc a few frames before the line: the finish still gives the full 300 frames of ending.
  auto esc_before = RunRace(dir.path(), "0 Z\n" + std::to_string(finished.frame - 5) + " Z ESC\n");
  EXPECT_EQ(FrameOf(*esc_before, "exit esc"), finished.frame - 5);
  EXPECT_EQ(OutcomeOf(*esc_before, 0).frame, finished.frame);
  EXPECT_EQ(FrameOf(*esc_before, "exit finish"), -1);  // not the first cause
  EXPECT_EQ(FrameOf(*esc_before, "unload"), finished.frame + 301);
  EXPECT_TRUE(CoveredByWipe(esc_before->sys.LastPresented()));
}

TEST(RaceFlow, ClockStopsAt5999AndTheRaceEnds180FramesLater) {
  RaceGameDir dir(ShortCourse());
  dir.Settings(0, 3);  // draw one frame in four: the logic still runs every frame
  auto run = RunRace(dir.path(), "0 -\n");
  const int64_t limit = 119 + 5999;
  EXPECT_EQ(FrameOf(*run, "exit clock"), limit);
  // The clock step sets ExitTimer before the same frame counts it down: 179 frames later it is 0,
  // and the next frame hands over.
  EXPECT_EQ(FrameOf(*run, "unload"), limit + 180);
  EXPECT_EQ(run->form->RaceClock, 5999);
  EXPECT_EQ(run->form->Cars[0].LapFrames[0], 5999 + 179);  // lap frames go on counting while ending
  EXPECT_EQ(run->form->Cars[0].Pos, 0.0f);
  // Drawn frames: one in four of the race's frames, and the last wipe.
  EXPECT_NEAR(static_cast<double>(run->sys.PresentCount()), (limit + 180) / 4.0, 3.0);
}

TEST(RaceFlow, ClosingTheWindowInTheRaceUnloadsAtOnce) {
  RaceGameDir dir(ShortCourse());
  dir.Settings(0, 0);
  auto run = RunRace(dir.path(), "0 Z\n200 Z CLOSE\n");
  EXPECT_EQ(FrameOf(*run, "unload"), 200);
  EXPECT_TRUE(run->form->Unloaded);
  EXPECT_EQ(run->form->ExitTimer, -1);
  const int64_t presents = run->sys.PresentCount();
  EXPECT_LE(presents, 201);  // nothing is drawn after the close
  EXPECT_TRUE(fs::exists(dir.path() / "sdt.dat"));
}

TEST(RaceFlow, InvalidCourseQuitsBeforeTheFirstFrame) {
  RaceGameDir dir(ShortCourse());
  std::string bytes = CourseFileBytes(ShortCourse());
  bytes[bytes.size() - 1] = 9;  // the trailer no longer equals the lap length
  testing_support::WriteFile(dir.path() / "crs01.csd", bytes);
  auto run = RunRace(dir.path(), "0 Z\n");
  EXPECT_EQ(run->Lines("msgbox").size(), 1u);
  EXPECT_EQ(FrameOf(*run, "unload"), 0);
  EXPECT_TRUE(run->Lines("lap").empty());
}

TEST(RaceFlow, MoreThanAThousandPedalChangesAreNotKeptAsARecord) {
  RaceGameDir dir(ShortCourse());
  dir.Settings(0, 3);
  // Tapping every frame from the start: 1100 changes, then held to the finish.
  std::string keys = "0 -\n";
  for (int f = 119; f < 119 + 1100; ++f) keys += std::to_string(f) + ((f - 119) % 2 == 0 ? " Z\n" : " -\n");
  keys += std::to_string(119 + 1100) + " Z\n";
  ::testing::internal::CaptureStderr();
  auto run = RunRace(dir.path(), keys);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_GT(OutcomeOf(*run, 0).frame, 119 + 1100);
  EXPECT_TRUE(run->Lines("record").empty());
  EXPECT_FALSE(fs::exists(dir.path() / "gst/hsr011.rpl"));
  EXPECT_NE(err.find("not kept as a record"), std::string::npos) << err;
  EXPECT_EQ(run->form->Cars[0].EventIndex, kEventsOverflowed);
  EXPECT_EQ(run->form->BestTimes[0], kNoTime);
}

}  // namespace
