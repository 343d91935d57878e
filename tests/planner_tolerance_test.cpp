// The timing measures of the planner (jitter, the worst one-frame cliff, the robust route) on a fixture
// whose tolerance is known by construction: a hoop that only a car lifting for a known range of frames
// flies through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "data/course_file.h"
#include "data/file_io.h"
#include "data/replay_file.h"
#include "race/race_logic.h"
#include "race/race_sim.h"
#include "race_support.h"
#include "test_support.h"
#include "tools/course/planner.h"
#include "tools/course/tolerance.h"

namespace {

using namespace quirvane;
using course_tool::JitterStats;
using race_testing::Obj;
using race_testing::Seg;

// A lap of 5000. A speed-up at the start line takes the first lap to about 28.5 at once; above 25
// holding the pedal keeps the speed and lifting on the road loses 0.05 a frame. The hoop (a speed-up
// of 10) 600 past the kicker at 2000 is flown through only by a car that lifted for the right number
// of frames: the speed decides how high the car flies, and the lift also decides where on the kicker's
// last frame of road it takes off, so the lengths that work come in short runs. Every flight lands on
// the high road at 200, which the later laps drive all round, under the hoop and over the speed-up.
CourseData HoopCourse() {
  CourseData c;
  c.LapLength = 5000;
  c.Trailer = 5000;
  c.Segments = {
      Seg(0, 0, 0.0f, 2000),     // the first lap's road
      Seg(2000, 0, 1.0f, 100),   // kicker: take-off at 100 with the car's speed upwards
      Seg(0, 200, 0.0f, 5000),   // the high road
  };
  c.Objects = {
      Obj(2, 0, 5, 28.5f),          // the speed-up at the start
      Obj(2700, 455, 6, 10.0f),     // the hoop
  };
  return c;
}

constexpr int32_t kRelease = 12;  // the lift begins well after the speed-up and ends well before the kicker

std::vector<int32_t> Lift(int32_t from, int32_t frames) { return {from + kReleaseOffset, from + frames}; }

// The course's two outcomes: every lift of 1 to 40 frames from `release` on, raced, and split into the
// hoop's (a big gain) and the others.
struct Lengths {
  std::vector<int> through;     // lift lengths that fly through the hoop
  int32_t slowest_hit = 0;      // the slowest finish of those
  int32_t fastest_miss = 0;     // the fastest finish of all the others
  bool Through(int n) const { return std::find(through.begin(), through.end(), n) != through.end(); }
};

Lengths HoopLengths(const CourseData& course, int32_t release) {
  Lengths w;
  w.fastest_miss = kNotFinished;
  const int32_t held = course_tool::RaceSchedule(course, {}).FinishTime;
  for (int n = 1; n <= 40; ++n) {
    const int32_t t = course_tool::RaceSchedule(course, Lift(release, n)).FinishTime;
    if (t < held - 60) {
      w.through.push_back(n);
      w.slowest_hit = std::max(w.slowest_hit, t);
    } else {
      w.fastest_miss = std::min(w.fastest_miss, t);
    }
  }
  return w;
}

// The first run of consecutive lengths that fly through: {first, last}.
std::pair<int, int> FirstWindow(const Lengths& w) {
  if (w.through.empty()) return {-1, -1};
  int last = w.through[0];
  while (w.Through(last + 1)) ++last;
  return {w.through[0], last};
}

TEST(PlannerTolerance, TheHoopIsFlownThroughOnlyAfterSomeLiftLengths) {
  const CourseData course = HoopCourse();
  const Lengths w = HoopLengths(course, kRelease);
  ASSERT_GE(w.through.size(), 5u);
  ASSERT_LE(w.through.size(), 20u);
  EXPECT_FALSE(w.Through(1)) << "the pedal held through the kicker flies over the hoop";
  // Through the hoop or not decides the race: the slowest hit beats the fastest miss by far.
  EXPECT_LT(w.slowest_hit + 60, w.fastest_miss);
  const auto [first, last] = FirstWindow(w);
  EXPECT_GE(last - first, 1);
}

TEST(PlannerTolerance, ShiftedSchedulesKeepTheLiftsAndDropTheOnesThatVanish) {
  struct Case {
    const char* what;
    std::vector<int32_t> events, shifts, expected;
  };
  const int32_t R = kReleaseOffset;
  const Case cases[] = {
      {"unmoved", {R + 10, 20, R + 40, 50}, {0, 0, 0, 0}, {R + 10, 20, R + 40, 50}},
      {"moved apart", {R + 10, 20}, {-3, 4}, {R + 7, 24}},
      {"press at or before the release: no lift", {R + 10, 20, R + 40, 50}, {5, -5, 0, 0}, {R + 40, 50}},
      {"lifts that meet become one", {R + 10, 20, R + 25, 50}, {0, 3, -2, 0}, {R + 10, 50}},
      {"a first press: released from the start", {20, R + 40}, {-3, 2}, {17, R + 42}},
      {"never before frame 0", {R + 2, 9}, {-6, 0}, {R + 0, 9}},
      {"an unfinished lift runs on", {R + 10}, {-1}, {R + 9}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(course_tool::ShiftedSchedule(c.events, c.shifts), c.expected) << c.what;
}

// The exact share of qualifying tries for a lift of `n` frames from kRelease when its release moves by
// a and its press by b, every pair of whole offsets in -k..k equally likely: every pair raced.
double ExactShare(const CourseData& course, int n, int k, int32_t qualifying) {
  int good = 0, all = 0;
  for (int a = -k; a <= k; ++a)
    for (int b = -k; b <= k; ++b) {
      ++all;
      const std::vector<int32_t> moved = course_tool::ShiftedSchedule(Lift(kRelease, n), {a, b});
      good += course_tool::RaceSchedule(course, moved).FinishTime <= qualifying;
    }
  return double(good) / all;
}

TEST(PlannerTolerance, JitterShareMatchesTheExactShareOfEveryPairOfOffsets) {
  const CourseData course = HoopCourse();
  const Lengths w = HoopLengths(course, kRelease);
  ASSERT_FALSE(w.through.empty());
  const int32_t qualifying = w.slowest_hit;
  const auto [first, last] = FirstWindow(w);
  constexpr int kTrials = 400;
  struct Case {
    int lift, k;
  };
  for (const Case c : {Case{first, 0}, Case{last, 1}, Case{first, 2}, Case{first, 6}, Case{1, 3}}) {
    const JitterStats s = course_tool::MeasureJitter(course, Lift(kRelease, c.lift), qualifying, c.k, kTrials, 7);
    const double exact = ExactShare(course, c.lift, c.k, qualifying);
    // Within four standard deviations of a binomial count of kTrials tries.
    const double sigma = std::sqrt(exact * (1 - exact) / kTrials);
    EXPECT_NEAR(s.Share(), exact, 4 * sigma + 1e-9) << "lift " << c.lift << ", k " << c.k;
    EXPECT_EQ(s.trials, kTrials);
    if (exact > 0.6) {
      EXPECT_LE(s.median, qualifying);
    }
    if (exact < 0.4) {
      EXPECT_GE(s.median, w.fastest_miss);
    }
    if (exact < 1) {
      EXPECT_GE(s.worst, w.fastest_miss);
    }
  }
  EXPECT_EQ(ExactShare(course, first, 0, qualifying), 1.0);
  EXPECT_EQ(ExactShare(course, 1, 0, qualifying), 0.0);
  // The same seed gives the same tries, on any number of threads.
  const std::vector<int32_t> run = Lift(kRelease, first);
  const JitterStats a = course_tool::MeasureJitter(course, run, qualifying, 6, 60, 3);
  const JitterStats b = course_tool::MeasureJitter(course, run, qualifying, 6, 60, 3, 4);
  EXPECT_EQ(a.qualified, b.qualified);
  EXPECT_EQ(a.median, b.median);
  EXPECT_EQ(a.worst, b.worst);
}

TEST(PlannerTolerance, TheCliffIsTheMissedHoopAtTheWindowsEdge) {
  const CourseData course = HoopCourse();
  const Lengths w = HoopLengths(course, kRelease);
  const auto [first, last] = FirstWindow(w);
  ASSERT_GT(first, 0);
  // At the window's long edge, one frame more lift misses the hoop; the cliff is the worst of the
  // release one frame earlier and the press one frame later.
  const std::vector<int32_t> edge = Lift(kRelease, last);
  const course_tool::Cliff c = course_tool::WorstCliff(course, edge);
  const int32_t edge_time = course_tool::RaceSchedule(course, edge).FinishTime;
  int32_t worst = edge_time;
  for (const std::vector<int32_t>& moved : {Lift(kRelease - 1, last + 1), Lift(kRelease, last + 1),
                                             Lift(kRelease + 1, last - 1), Lift(kRelease, last - 1)})
    worst = std::max(worst, course_tool::RaceSchedule(course, moved).FinishTime);
  EXPECT_EQ(c.time, edge_time);
  EXPECT_EQ(c.loss, worst - edge_time);
  EXPECT_EQ(c.moved_time, worst);
  EXPECT_GT(c.loss, 60);
  // On a flat road nothing is a cliff: a frame more or less of lift costs a frame or two.
  CourseData flat;
  flat.LapLength = 3000;
  flat.Trailer = 3000;
  flat.Segments = {Seg(0, 0, 0.0f, 3000)};
  EXPECT_LE(course_tool::WorstCliff(flat, Lift(200, 30)).loss, 2);
  EXPECT_EQ(course_tool::WorstCliff(course, {}).event, -1);
}

TEST(PlannerTolerance, TheRobustRouteQualifiesMoreOftenThanTheFastestRun) {
  const CourseData course = HoopCourse();
  const Lengths w = HoopLengths(course, kRelease);
  ASSERT_FALSE(w.through.empty());
  course_tool::RobustOptions options;
  options.qualifying = (w.slowest_hit + w.fastest_miss) / 2;  // every run through the hoop qualifies
  options.jitter = 2;
  options.trials = 40;
  options.top_speeds_below = {};
  const course_tool::RobustRoute route = course_tool::FindRobustRoute(course, options);
  ASSERT_TRUE(route.found);
  EXPECT_EQ(route.result.FinishTime, course_tool::RaceSchedule(course, route.events).FinishTime);
  EXPECT_LE(route.result.FinishTime, options.qualifying);
  // The fastest run lifts as little as gets it through the hoop: at the edge of a window.
  const course_tool::Plan best = course_tool::PlanRun(course);
  const JitterStats at_best = course_tool::MeasureJitter(course, best.events, options.qualifying, 2, 40, 1);
  const JitterStats at_route = course_tool::MeasureJitter(course, route.events, options.qualifying, 2, 40, 1);
  EXPECT_EQ(at_route.qualified, route.stats.qualified);
  EXPECT_GT(at_route.Share(), at_best.Share());
  // Measured again with other tries, it still qualifies more often.
  const JitterStats again_best = course_tool::MeasureJitter(course, best.events, options.qualifying, 2, 200, 99);
  const JitterStats again_route = course_tool::MeasureJitter(course, route.events, options.qualifying, 2, 200, 99);
  EXPECT_GT(again_route.Share(), again_best.Share());
}

}  // namespace
