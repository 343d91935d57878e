// The planner on small courses whose best run is known by construction, and its two commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "data/course_file.h"
#include "data/file_io.h"
#include "data/replay_file.h"
#include "race/race_logic.h"
#include "race/race_sim.h"
#include "process_support.h"
#include "test_support.h"
#include "tools/course/course_plot.h"
#include "tools/course/planner.h"

namespace {

using namespace quirvane;
using course_tool::PathPoint;
using course_tool::Plan;
using course_tool::PlanOptions;

CourseSegment Seg(int32_t start, int32_t base, float slope, int32_t length) { return {start, base, slope, length}; }
CourseObject Obj(int32_t pos, int32_t height, int16_t reach, float effect) {
  CourseObject o;
  o.Pos = pos;
  o.Height = height;
  o.Reach = reach;
  o.Effect = effect;
  return o;
}

// A lap of 4000. In the first lap a speed-up at the start line takes the car to about 28.9 at once, and
// from then on it is above 25, where holding the pedal keeps the speed, lifting on the road loses 0.05
// a frame for good and lifting in the air changes nothing. The kicker at 1000 throws it under a wall
// (a slow-down of 1000, which stops a car dead and drops it onto the deck below) only at 28 or less, and
// the deck catches it either way. The later laps cross the line on the deck at 200, miss the speed-up,
// take the upper kicker and fly over the wall at any speed they can have. So the best run lifts on the
// road for as few frames as take it under the wall, as late as possible: right up to the take-off.
CourseData WallCourse() {
  CourseData c;
  c.LapLength = 4000;
  c.Trailer = 4000;
  c.Segments = {
      Seg(0, 0, 0.0f, 1000),      // start road, first lap only
      Seg(0, 200, 0.0f, 1000),    // upper start road, the later laps
      Seg(1000, 0, 1.0f, 100),    // kicker of the first lap, take-off at 100
      Seg(1000, 200, 1.0f, 100),  // upper kicker, take-off at 300
      Seg(1300, 200, 0.0f, 2700), // the deck, on over the line
  };
  c.Objects = {
      Obj(2, 0, 5, 28.5f),       // the speed-up at the start
      Obj(1600, 496, 60, -1000.0f),  // the wall: heights 436..556, 500 past the first kicker
  };
  return c;
}

// The first lap's take-off frame of a run.
int32_t TakeOff(const CourseData& course, const std::vector<int32_t>& events) {
  int32_t list[kMaxEvents];
  course_tool::FillEventList(events, list);
  const std::vector<PathPoint> path = course_tool::TracePath(course, list, 5000);
  for (size_t i = 1; i < path.size(); ++i)
    if (path[i - 1].on_ground && !path[i].on_ground) return path[i].clock;
  return -1;
}

TEST(PlannerFixture, FindsTheShortestLatestLiftUnderTheWall) {
  const CourseData course = WallCourse();
  // Holding the pedal all race hits the wall.
  const SimResult held = course_tool::RaceSchedule(course, {});
  ASSERT_NE(held.FinishTime, kNotFinished);
  const int32_t take_off = TakeOff(course, {});
  ASSERT_GT(take_off, 10);

  // Every run of the kind the construction says is best: lift on the road from frame r up to the
  // take-off (the press comes in the air, where it changes nothing). The best of them is the best run.
  int32_t best = kNotFinished;
  int best_lift = -1;
  for (int32_t r = 9; r <= take_off; ++r) {
    const int32_t t = course_tool::RaceSchedule(course, {r + kReleaseOffset, take_off + 3}).FinishTime;
    if (t < best) {
      best = t;
      best_lift = take_off - r;
    }
  }
  ASSERT_LT(best, held.FinishTime - 200) << "the wall must cost a lot";
  ASSERT_GT(best_lift, 3) << "the best run must lift for a while";

  const Plan plan = course_tool::PlanRun(course);
  ASSERT_TRUE(plan.found);
  EXPECT_EQ(plan.result.FinishTime, best);
  // What the planner reports is what the race produces for its events.
  EXPECT_EQ(course_tool::RaceSchedule(course, plan.events).FinishTime, plan.result.FinishTime);
  // And the construction holds for its run: after the speed-up it never drops below 25.
  int32_t list[kMaxEvents];
  course_tool::FillEventList(plan.events, list);
  float lowest = 100;
  for (const PathPoint& p : course_tool::TracePath(course, list, plan.result.FinishTime))
    if (p.clock > 20) lowest = std::min(lowest, p.speed);
  EXPECT_GT(lowest, 25.0f);
  EXPECT_LT(lowest, 28.5f);
}

TEST(PlannerFixture, OnAFlatRoadHoldsThePedalAllRace) {
  CourseData flat;
  flat.LapLength = 3000;
  flat.Trailer = 3000;
  flat.Segments = {Seg(0, 0, 0.0f, 3000)};
  const Plan plan = course_tool::PlanRun(flat);
  ASSERT_TRUE(plan.found);
  EXPECT_TRUE(plan.events.empty());
  EXPECT_EQ(plan.result.FinishTime, course_tool::RaceSchedule(flat, {}).FinishTime);
}

TEST(PlannerFixture, IsDeterministic) {
  const Plan a = course_tool::PlanRun(WallCourse());
  const Plan b = course_tool::PlanRun(WallCourse());
  EXPECT_EQ(a.events, b.events);
  EXPECT_EQ(a.result.FinishTime, b.result.FinishTime);
}

TEST(PlannerFixture, KeepsToItsRulesAndItsTopSpeed) {
  const CourseData course = WallCourse();
  const Plan free = course_tool::PlanRun(course);
  // Made to hold the pedal from the start up to the kicker, it cannot get under the wall.
  PlanOptions hold;
  hold.rules = {{0, 0, 1100, true}};
  const Plan held = course_tool::PlanRun(course, hold);
  ASSERT_TRUE(held.found);
  EXPECT_GT(held.result.FinishTime, free.result.FinishTime + 200);
  int32_t list[kMaxEvents];
  course_tool::FillEventList(held.events, list);
  for (const PathPoint& p : course_tool::TracePath(course, list, held.result.FinishTime))
    if (p.lap == 0 && p.pos < 1100) {
      EXPECT_TRUE(p.pedal) << "frame " << p.clock;
    }
  // With a top speed of 27 it never presses above it: it lifts from the speed-up on, which takes it
  // under the wall, and from the second lap on it drives at 27.
  PlanOptions top;
  top.press_cap = 27;
  const Plan capped = course_tool::PlanRun(course, top);
  ASSERT_TRUE(capped.found);
  course_tool::FillEventList(capped.events, list);
  for (const PathPoint& p : course_tool::TracePath(course, list, capped.result.FinishTime))
    if (p.lap >= 1 && p.on_ground) {
      EXPECT_LT(p.speed, 27.05f) << "frame " << p.clock;
    }
  EXPECT_GT(capped.result.FinishTime, free.result.FinishTime);
}

class PlannerCommands : public testing::Test {
 protected:
  void SetUp() override {
    const std::vector<uint8_t> bytes = SerializeCourseFile(WallCourse());
    std::string error;
    ASSERT_TRUE(WriteFileReplacing((dir.path() / "wall.csd").string(), bytes.data(), bytes.size(), &error));
  }
  std::string Run(const std::string& args, int* status) {
    std::string out;
    *status = testing_support::RunCommand(testing_support::ToolPath("quirvane-course") + " " + args + " 2>&1", &out);
    return out;
  }
  std::string Path(const char* name) const { return (dir.path() / name).string(); }
  testing_support::TempDir dir;
};

TEST_F(PlannerCommands, SolveWritesARunThatReplaysToItsTime) {
  int status = -1;
  const std::string out = Run("solve " + Path("wall.csd") + " --out " + Path("run.rpl"), &status);
  ASSERT_EQ(status, 0) << out;
  const Plan plan = course_tool::PlanRun(WallCourse());
  char expected[64];
  std::snprintf(expected, sizeof expected, "finish %d frames", plan.result.FinishTime);
  EXPECT_NE(out.find(expected), std::string::npos) << out;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile(Path("run.rpl"), &bytes));
  ASSERT_EQ(bytes.size(), kReplayFileBytes);
  int32_t list[kMaxEvents];
  int32_t time = 0;
  ASSERT_TRUE(ParseReplayFile(bytes, list, &time));
  EXPECT_EQ(time, plan.result.FinishTime);
  EXPECT_EQ(course_tool::RaceAsReplay(WallCourse(), list, time), time);
  EXPECT_EQ(course_tool::RaceAsGhost(WallCourse(), list, time), time);
}

TEST_F(PlannerCommands, WrongUseAndUnreadableFilesFail) {
  int status = -1;
  Run("solve", &status);
  EXPECT_NE(status, 0);
  const std::string out = Run("solve " + Path("missing.csd"), &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("cannot read"), std::string::npos) << out;
  Run("plot " + Path("wall.csd"), &status);
  EXPECT_NE(status, 0);
}

TEST_F(PlannerCommands, PlotDrawsTheCourseAndTheRunsPath) {
  int status = -1;
  ASSERT_EQ((Run("solve " + Path("wall.csd") + " --out " + Path("run.rpl"), &status), status), 0);
  std::string out = Run("plot " + Path("wall.csd") + " " + Path("course.png"), &status);
  ASSERT_EQ(status, 0) << out;
  out = Run("plot " + Path("wall.csd") + " " + Path("run.png") + " --run " + Path("run.rpl"), &status);
  ASSERT_EQ(status, 0) << out;
  std::vector<uint8_t> png;
  ASSERT_TRUE(ReadWholeFile(Path("run.png"), &png));
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");

  // The same picture in memory: one pixel across per 10 distance units, the deck in road grey at its
  // height, the wall in the slow-down colour, and the first lap's path in its colour.
  const CourseData course = WallCourse();
  int32_t list[kMaxEvents];
  const Plan plan = course_tool::PlanRun(course);
  course_tool::FillEventList(plan.events, list);
  const std::vector<PathPoint> path = course_tool::TracePath(course, list, plan.result.FinishTime);
  platform::Surface picture;
  const course_tool::PlotScale scale = course_tool::PlotCourse(course, &path, &picture);
  EXPECT_GE(picture.width(), course.LapLength / 10);
  auto x = [&](double p) { return static_cast<int>(scale.left + p / scale.distance_per_pixel + 0.5); };
  auto y = [&](double h) { return static_cast<int>(scale.top + (scale.highest - h) / scale.height_per_pixel + 0.5); };
  EXPECT_EQ(picture.Pixel(x(3000), y(200) - 1), platform::Rgb(70, 70, 70));  // the deck (the path runs on it)
  EXPECT_EQ(picture.Pixel(x(1600), y(496)), platform::Rgb(40, 90, 230));  // the wall
  int lap_one = 0;
  for (int py = 0; py < picture.height(); ++py)
    for (int px = x(1150); px < x(1500); ++px) lap_one += picture.Pixel(px, py) == platform::Rgb(220, 40, 40);
  EXPECT_GT(lap_one, 10) << "the first lap's flight over the gap";
}

}  // namespace
