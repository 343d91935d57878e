// The four shipped courses as a player meets them: valid and clean for the course tool, not to be
// qualified by holding the pedal down, beaten by their best ghost by the margin they are designed for,
// with laps of a sensible length, the two ghost sets where they belong, and the design table: holding
// the pedal all race, the planner's best, the share of tries of the robust route that qualify when
// every pedal change is a few frames off, and its worst one-frame cliff.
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
#include "tools/course/tolerance.h"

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

// The design table: from forgiving to demanding.
struct DesignRow {
  double held_misses_by;    // holding the pedal all race finishes at least this much over qualifying ...
  bool held_falls;          // ... or falls (when true, it must)
  double best_lo, best_hi;  // the planner's best beats qualifying by this much
  int jitter;               // every pedal change of the robust route moved by up to this many frames ...
  double share;             // ... still qualifies at least this often
  int32_t cliff;            // and no change moved by one frame costs more (frames; 0: not limited)
};
constexpr DesignRow kDesign[4] = {
    {0.03, false, 0.05, 0.10, 6, 0.60, 60},
    {0.0, false, 0.05, 0.10, 4, 0.40, 180},
    {0.0, true, 0.04, 0.09, 3, 0.25, 0},
    {0.0, true, 0.03, 0.08, 2, 0.15, 0},
};
// The tries of the robust routes: few (the sanitizer build races them), and not the tries the search
// chose the route with (seed 1), so that the share is a fair measure.
constexpr int kTrials = 40;
constexpr uint64_t kSeed = 2026;

// The robust route of a course, as `quirvane-course solve crs0N.csd --robust K` printed it.
std::vector<int32_t> RobustRoute(int n) {
  char name[64];
  std::snprintf(name, sizeof name, "content/courses/routes/crs%02d.txt", n);
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(ReadWholeFile((fs::path(QUIRVANE_SOURCE_DIR) / name).string(), &bytes)) << name;
  std::vector<int32_t> events;
  std::string error;
  EXPECT_TRUE(course_tool::ParseEventsLine(std::string(bytes.begin(), bytes.end()), &events, &error)) << error;
  return events;
}

class DesignTable : public testing::TestWithParam<int> {};

TEST_P(DesignTable, HoldingThePedalAllRace) {
  const int n = GetParam();
  const DesignRow& row = kDesign[n - 1];
  const SimResult held = course_tool::RaceSchedule(LoadShippedCourse(n), {});
  EXPECT_GT(held.FinishTime, kQualifying[n - 1]);
  if (row.held_falls) {
    EXPECT_TRUE(held.Fell) << held.FinishTime;
  } else if (row.held_misses_by > 0) {
    // The gentle course: no fall, but well short of qualifying.
    EXPECT_FALSE(held.Fell);
    EXPECT_NE(held.FinishTime, kNotFinished);
    EXPECT_GE(held.FinishTime, kQualifying[n - 1] * (1 + row.held_misses_by));
  }
}

TEST_P(DesignTable, ThePlannersBest) {
  const int n = GetParam();
  const DesignRow& row = kDesign[n - 1];
  const Ghost best = ShippedGhost(n, 1, 1);  // the planner's best, made by the content build
  const double margin = 1.0 - double(best.time) / kQualifying[n - 1];
  EXPECT_GE(margin, row.best_lo) << best.time;
  EXPECT_LE(margin, row.best_hi) << best.time;
}

TEST_P(DesignTable, TheRobustRouteQualifiesWithEveryPedalChangeAFewFramesOff) {
  const int n = GetParam();
  const DesignRow& row = kDesign[n - 1];
  const CourseData course = LoadShippedCourse(n);
  const std::vector<int32_t> route = RobustRoute(n);
  ASSERT_FALSE(route.empty());
  const SimResult r = course_tool::RaceSchedule(course, route);
  EXPECT_LE(r.FinishTime, kQualifying[n - 1]);
  const course_tool::JitterStats s =
      course_tool::MeasureJitter(course, route, kQualifying[n - 1], row.jitter, kTrials, kSeed);
  EXPECT_GE(s.Share(), row.share) << s.qualified << " of " << s.trials << ", median " << s.median;
  if (row.cliff > 0) {
    const course_tool::Cliff c = course_tool::WorstCliff(course, route);
    EXPECT_EQ(c.time, r.FinishTime);
    EXPECT_LE(c.loss, row.cliff) << "event " << c.event << " moved " << c.shift;
  }
}

INSTANTIATE_TEST_SUITE_P(Courses, DesignTable, testing::Values(1, 2, 3, 4));

// A beginner who just holds the pedal on the first course beats the slowest of set s.
TEST(ShippedGhostSets, TheSlowSetsLastGhostsAreBeatenByThePedalHeldOnCourseOne) {
  const SimResult held = course_tool::RaceSchedule(LoadShippedCourse(1), {});
  ASSERT_NE(held.FinishTime, kNotFinished);
  EXPECT_GT(ShippedGhost(1, 8, 0).time, held.FinishTime);
  EXPECT_GT(ShippedGhost(1, 7, 0).time, held.FinishTime);
}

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
