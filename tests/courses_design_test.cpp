// The four shipped courses as a player meets them: valid and clean for the course tool, not to be
// qualified by holding the pedal down, beaten by their best ghost by the margin they are designed for,
// with laps of a sensible length, and the two ghost sets where they belong.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data/course_file.h"
#include "data/file_io.h"
#include "data/replay_file.h"
#include "race/race_logic.h"
#include "race/race_sim.h"
#include "process_support.h"
#include "test_support.h"
#include "tools/course/course_check.h"
#include "tools/course/planner.h"

namespace {

namespace fs = std::filesystem;
using namespace quirvane;

constexpr int32_t kQualifying[4] = {3270, 4500, 3780, 5400};

CourseData LoadShippedCourse(int n) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(ReadWholeFile((fs::path(QUIRVANE_GAME_DIR) / CourseFileName(n)).string(), &bytes));
  const CourseParseResult parsed = ParseCourseFile(bytes);
  EXPECT_EQ(parsed.Error, CourseFileError::None);
  return parsed.Data;
}

struct Ghost {
  std::vector<int32_t> events;  // up to the end mark
  int32_t time = 0;
};

Ghost ShippedGhost(int course, int n, int set) {
  char name[8];
  std::snprintf(name, sizeof name, "0%d%d", course, n);
  const fs::path path = fs::path(QUIRVANE_GAME_DIR) / ReplayPath(name, 0, static_cast<uint8_t>(set));
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(ReadWholeFile(path.string(), &bytes));
  int32_t list[kMaxEvents];
  Ghost g;
  EXPECT_TRUE(ParseReplayFile(bytes, list, &g.time));
  for (int i = 0; i < kMaxEvents && list[i] != kEndOfEvents; ++i) g.events.push_back(list[i]);
  return g;
}

std::string RunTool(const std::string& args, int* status) {
  std::string out;
  *status = testing_support::RunCommand(testing_support::ToolPath("quirvane-course") + " " + args + " 2>&1", &out);
  return out;
}

class ShippedCourse : public testing::TestWithParam<int> {};

TEST_P(ShippedCourse, PassesTheCourseCheckWithoutWarnings) {
  const int n = GetParam();
  const CourseData course = LoadShippedCourse(n);
  EXPECT_LE(course.LapLength, kMaxLapLength);
  EXPECT_LE(course.Segments.size(), 255u);
  EXPECT_LE(course.Objects.size(), 255u);
  const course_tool::CourseCheck check = course_tool::CheckCourse(course);
  EXPECT_TRUE(check.Warnings.empty()) << check.Warnings.front();
  EXPECT_GE(check.LowestHeight, course_tool::kSideViewLowest);
  EXPECT_LE(check.HighestHeight, course_tool::kSideViewHighest);
  EXPECT_GT(check.SpeedUps, 0);
  EXPECT_GT(check.SlowDowns, 0);
  // And so says the tool itself.
  int status = -1;
  const std::string out = RunTool("check " + (fs::path(QUIRVANE_GAME_DIR) / CourseFileName(n)).string(), &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("no warnings"), std::string::npos) << out;
}

TEST_P(ShippedCourse, HoldingThePedalAllRaceDoesNotQualify) {
  const int n = GetParam();
  const SimResult held = course_tool::RaceSchedule(LoadShippedCourse(n), {});
  EXPECT_GT(held.FinishTime, kQualifying[n - 1]);
  EXPECT_EQ(held.Events, 0);  // really held from start to finish
  if (n >= 2) {
    // On the harder courses it falls off (or does not finish at all).
    EXPECT_TRUE(held.Fell || held.FinishTime == kNotFinished);
  }
}

TEST_P(ShippedCourse, TheBestGhostBeatsTheQualifyingTimeByThreeToTenPercent) {
  const int n = GetParam();
  const Ghost best = ShippedGhost(n, 1, 1);
  const double margin = 1.0 - double(best.time) / kQualifying[n - 1];
  EXPECT_GE(margin, 0.03) << best.time;
  EXPECT_LE(margin, 0.10) << best.time;
  // Its laps take 15 to 35 seconds, and it is a run of pedal changes, not the pedal held down.
  const SimResult r = course_tool::RaceSchedule(LoadShippedCourse(n), best.events);
  EXPECT_EQ(r.FinishTime, best.time);
  for (int lap = 0; lap < 3; ++lap) {
    EXPECT_GE(r.LapFrames[lap], 15 * 60) << "lap " << lap + 1;
    EXPECT_LE(r.LapFrames[lap], 35 * 60) << "lap " << lap + 1;
  }
  EXPECT_GE(best.events.size(), 4u);
}

TEST_P(ShippedCourse, FastSetReachesTheQualifyingTimeAndTheSlowSetStaysBehindIt) {
  const int n = GetParam();
  const int32_t qualifying = kQualifying[n - 1];
  int qualify = 0;
  for (int k = 1; k <= 8; ++k) {
    const Ghost f = ShippedGhost(n, k, 1);
    qualify += f.time <= qualifying;
    EXPECT_LE(f.time, qualifying * 1.03) << "f" << k;
    const Ghost s = ShippedGhost(n, k, 0);
    EXPECT_GT(s.time, qualifying) << "s" << k;
    EXPECT_LT(s.events.size(), size_t(kMaxEvents)) << "s" << k;
    EXPECT_LT(f.events.size(), size_t(kMaxEvents)) << "f" << k;
  }
  EXPECT_GE(qualify, 4) << "most of set f qualifies";
  EXPECT_LT(qualify, 8) << "the last of set f is a little slower than the qualifying time";
  // Set s is spread out: its slowest is well behind its fastest.
  EXPECT_GT(ShippedGhost(n, 8, 0).time - ShippedGhost(n, 1, 0).time, qualifying / 20);
}

INSTANTIATE_TEST_SUITE_P(Courses, ShippedCourse, testing::Values(1, 2, 3, 4));

// The course check reports a gap in the road, unless the gap begins where a ramp ends: a jump.
TEST(CourseCheckGaps, AGapAfterARampIsAJumpAndOnlyOtherGapsAreReported) {
  CourseData c;
  c.LapLength = 3000;
  c.Trailer = 3000;
  c.Segments = {{0, 0, 0.0f, 1000}, {1000, 0, 0.5f, 200}, {1500, 100, 0.0f, 1500}};
  EXPECT_TRUE(course_tool::CheckCourse(c).Warnings.empty());
  c.Segments[1].Slope = 0.0f;  // a level end: the car just drops into the gap
  c.Segments[1].BaseHeight = 100;
  const std::vector<std::string> warnings = course_tool::CheckCourse(c).Warnings;
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "no road from 1200 to 1500");
  c.Segments[1] = {1000, 0, 0.5f, 100};  // a ramp, but ending before the gap begins
  c.Segments.push_back({1100, 50, 0.0f, 100});
  ASSERT_EQ(course_tool::CheckCourse(c).Warnings.size(), 1u);
  EXPECT_EQ(course_tool::CheckCourse(c).Warnings[0], "no road from 1200 to 1500");
}

}  // namespace
