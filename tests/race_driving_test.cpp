// The driving model: pedal, acceleration, coasting, motion, height and gravity.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "race_support.h"

namespace {

using namespace race_testing;

// A flat road far longer than any test drives, and a course with no road under the car at all.
// (The lap is made long enough that no car reaches the line.)
CourseState FlatRoad() { return MakeCourse(10000000, {Seg(-100, 0, 0.0f, 20000000)}); }
CourseState NoRoad() { return MakeCourse(10000000, {Seg(50000000, 0, 0.0f, 10)}); }

constexpr float kAny = std::numeric_limits<float>::quiet_NaN();

struct DriveCase {
  const char* name;
  bool road;            // on the flat road (grounded) or in the air with no road below
  float speed;          // initial speed
  bool held;            // accelerator
  uint8_t finished;
  int32_t record_time;  // car 0's RecordTime
  int frames;
  float want_speed;
  float tolerance;
  float want_pos;       // kAny = not checked
};

class DrivingModel : public ::testing::TestWithParam<DriveCase> {};

TEST_P(DrivingModel, SpeedAndPosition) {
  const DriveCase& tc = GetParam();
  TestRace t(tc.road ? FlatRoad() : NoRoad());
  t.StartRunning();
  CarRecord& car = t.car();
  car.Speed = tc.speed;
  car.OnGround = tc.road ? 1 : 0;
  car.Height = tc.road ? 0.0f : 20000.0f;  // high enough to stay far above the floor of -25000
  car.VertSpeed = 0;
  car.Finished = tc.finished;
  car.RecordTime = tc.record_time;
  t.hooks.held = tc.held;
  t.Frames(tc.frames, 1);
  if (tc.tolerance == 0) {
    EXPECT_EQ(car.Speed, tc.want_speed);
  } else {
    EXPECT_NEAR(car.Speed, tc.want_speed, tc.tolerance);
  }
  if (!std::isnan(tc.want_pos)) {
    EXPECT_EQ(car.Pos, tc.want_pos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrivingModel,
    ::testing::Values(
        // 0 + 0.05 - min(0, 0.05): the double 0.05 rounded to float.
        DriveCase{"FirstFrameFromRest", true, 0, true, 0, 0, 1, 0.05f, 0, 0.05f},
        // 0.05f + 0.05 - float(0.05f / 500): 0.0999 (not 0.1: the gain shrinks with speed).
        DriveCase{"SecondFrameFromRest", true, 0, true, 0, 0, 2, 0.0999f, 2e-8f, kAny},
        DriveCase{"HeldLongApproaches25", true, 0, true, 0, 0, 6000, 25.0f, 0.01f, kAny},
        // Coasting loses 0.05 a frame on the road: 10 is down to 2.5 after 150 frames, rest by 200.
        DriveCase{"CoastOnRoad150", true, 10, false, 0, 0, 150, 2.5f, 2e-3f, kAny},
        DriveCase{"CoastOnRoadRestsBy201", true, 10, false, 0, 0, 201, 0.0f, 0, kAny},
        DriveCase{"CoastInAirKeepsSpeed", false, 10, false, 0, 0, 100, 10.0f, 0, 1000.0f},
        // A finished car loses 0.15 a frame on the road and cannot accelerate.
        DriveCase{"FinishedLoses015", true, 10, false, 1, 0, 1, 9.85f, 1e-6f, kAny},
        DriveCase{"FinishedCannotAccelerate", true, 10, true, 1, 0, 2, 9.7f, 1e-6f, kAny},
        DriveCase{"FinishedInAirKeepsSpeed", false, 10, true, 1, 0, 5, 10.0f, 0, kAny},
        // A car that does not move still gains speed from its pedal.
        DriveCase{"StillCarGainsSpeedKeepsPos", true, 0, true, 0, kNoTime, 2, 0.0999f, 2e-8f, 0.0f},
        DriveCase{"StillLimitIs500000", true, 0, true, 0, 499999, 1, 0.05f, 0, 0.05f}),
    [](const ::testing::TestParamInfo<DriveCase>& info) { return std::string(info.param.name); });

TEST(DrivingModel, AccelerationNeverReaches25AndNeverFalls) {
  TestRace t(FlatRoad());
  t.StartRunning();
  t.hooks.held = true;
  float previous = 0;
  for (int frame = 0; frame < 20000; ++frame) {
    t.Frame(1);
    const float s = t.car().Speed;
    ASSERT_LT(s, 25.0f) << "frame " << frame;
    ASSERT_GE(s, previous) << "frame " << frame;
    previous = s;
  }
  EXPECT_GT(previous, 24.99f);
}

TEST(DrivingModel, HeightFlooredAtMinus25000) {
  TestRace t(NoRoad());
  t.StartRunning();
  float lowest = 0;
  for (int frame = 0; frame < 400; ++frame) {
    t.Frame(1);
    lowest = std::min(lowest, t.car().Height);
  }
  EXPECT_EQ(lowest, -25000.0f);
  EXPECT_EQ(t.car().Height, -25000.0f);
  EXPECT_LT(t.car().VertSpeed, -200.0f);  // gravity goes on; only the height stops
}

TEST(DrivingModel, PlayerFallEndsRaceOnceGhostFallNever) {
  // Car 0 and a ghost (car 1) drop off a short road into nothing.
  TestRace t(NoRoad());
  BeginSimRace(t.race, t.course, 1, false);
  t.car(1).RecordTime = 3000;
  t.race.Entrants = 2;
  t.race.StartCounter = kStartFrames;

  // The ghost alone: it falls far below -10000 and the race goes on.
  t.car(0).Height = 1e6f;  // keep the player high up for now
  t.Frames(200, 9);
  EXPECT_LT(t.car(1).Height, -10000.0f);
  EXPECT_EQ(t.race.ExitTimer, -1);

  t.car(0).Height = -9990;
  t.car(0).VertSpeed = -5;
  t.Frame(9);  // -9995 + gravity
  EXPECT_EQ(t.race.ExitTimer, -1);
  t.Frame(9);  // below -10000 now
  EXPECT_EQ(t.race.ExitTimer, 180);
  t.Frames(10, 9);
  EXPECT_EQ(t.race.ExitTimer, 170);  // set once, then it only counts down
  int falls = 0;
  for (const std::string& line : t.hooks.traces) falls += line == "exit fall";
  EXPECT_EQ(falls, 1);
}

TEST(DrivingModel, EndingCountsDownWhileEscIsIgnored) {
  // After a fall has started the ending, Esc does not restart it.
  TestRace t(NoRoad());
  t.StartRunning();
  t.car().Height = -10500;
  t.Frame(1);
  ASSERT_EQ(t.race.ExitTimer, 180);
  t.hooks.esc = true;
  t.Frame(1);
  EXPECT_EQ(t.race.ExitTimer, 179);
}

// ---- events ----

TEST(PedalEvents, TapRecordsPressAndReleaseAtTheirFrames) {
  TestRace t(FlatRoad());
  t.StartRunning();
  t.Frames(10, 1);
  EXPECT_EQ(t.race.Pedal[0], 0);
  EXPECT_EQ(t.car().EventIndex, 0);
  t.hooks.held = true;
  t.Frame(1);
  const int32_t pressed = t.race.RaceClock;
  t.Frames(4, 1);
  t.hooks.held = false;
  t.Frame(1);
  EXPECT_EQ(t.car().EventIndex, 2);
  EXPECT_EQ(t.car().Events[0], pressed);
  EXPECT_EQ(t.car().Events[1], pressed + 5 + kReleaseOffset);
  EXPECT_EQ(t.race.Pedal[0], 0);
}

TEST(PedalEvents, NothingIsRecordedBeforeTheStart) {
  TestRace t(FlatRoad());
  BeginSimRace(t.race, t.course, 0, false);
  EXPECT_EQ(t.race.Pedal[0], 1);  // keyboard car: 1 - Playback
  // Released and pressed again during the pre-start: pedal drops, nothing written, no speed.
  for (int f = 0; f < 119; ++f) {
    t.hooks.held = (f % 2) == 0;
    t.Frame(1);
  }
  EXPECT_EQ(t.car().EventIndex, 0);
  EXPECT_EQ(t.race.Pedal[0], 0);
  EXPECT_EQ(t.car().Speed, 0.0f);
  // The 120th frame runs with the clock still 0: holding now records a press at 0.
  t.hooks.held = true;
  t.Frame(1);
  EXPECT_EQ(t.race.StartCounter, kStartFrames);
  EXPECT_EQ(t.race.RaceClock, 0);
  EXPECT_EQ(t.car().EventIndex, 1);
  EXPECT_EQ(t.car().Events[0], 0);
  EXPECT_EQ(t.car().Speed, 0.05f);
}

TEST(PedalEvents, HeldThroughPreStartRecordsReleaseFirst) {
  TestRace t(FlatRoad());
  BeginSimRace(t.race, t.course, 0, false);
  t.hooks.held = true;
  t.Frames(120, 1);
  EXPECT_EQ(t.car().Speed, 0.05f);  // accelerates from the first running frame
  EXPECT_EQ(t.car().EventIndex, 0);
  t.Frames(30, 1);
  t.hooks.held = false;
  t.Frame(1);
  EXPECT_EQ(t.car().EventIndex, 1);
  EXPECT_EQ(t.car().Events[0], 31 + kReleaseOffset);
}

TEST(PedalEvents, EngineSoundIsChosenAgainOnEveryPedalChange) {
  TestRace t(FlatRoad());
  t.StartRunning();
  const int before = t.hooks.engine_updates;
  t.Frames(5, 1);
  EXPECT_EQ(t.hooks.engine_updates, before);
  t.hooks.held = true;
  t.Frame(1);
  EXPECT_EQ(t.hooks.engine_updates, before + 1);
  t.Frames(5, 1);
  EXPECT_EQ(t.hooks.engine_updates, before + 1);
  t.hooks.held = false;
  t.Frame(1);
  EXPECT_EQ(t.hooks.engine_updates, before + 2);
}

TEST(PedalEvents, FullListRecordsNothingMoreButThePedalWorks) {
  TestRace t(FlatRoad());
  t.StartRunning();
  for (int32_t& e : t.car().Events) e = -7;
  // A change every frame from clock 0 on: change k at clock k.
  for (int change = 0; change < kMaxEvents + 5; ++change) {
    t.hooks.held = (change % 2) == 0;
    t.Frame(1);
  }
  EXPECT_TRUE(EventsOverflowed(t.car()));
  EXPECT_EQ(EventCount(t.car()), kMaxEvents);
  EXPECT_EQ(t.car().Events[0], 0);
  EXPECT_EQ(t.car().Events[kMaxEvents - 1], kMaxEvents - 1 + kReleaseOffset);
  // Still driven by the key after the list is full.
  t.hooks.held = true;
  t.Frame(1);
  EXPECT_EQ(t.race.Pedal[0], 1);
  const float s = t.car().Speed;
  t.Frame(1);
  EXPECT_GT(t.car().Speed, s);
  EXPECT_EQ(t.car().EventIndex, kEventsOverflowed);
}

TEST(PedalEvents, PlaybackFollowsItsEventsAndStopsAtTheEndOfTheList) {
  TestRace t(FlatRoad());
  CarRecord& ghost = t.car(1);
  // 1000 events: press at 2k + 1, release at 2k + 2, for k = 0..499.
  for (int k = 0; k < 500; ++k) {
    ghost.Events[2 * k] = 2 * k + 1;
    ghost.Events[2 * k + 1] = 2 * k + 2 + kReleaseOffset;
  }
  ghost.RecordTime = 5000;
  BeginSimRace(t.race, t.course, 1, false);
  t.race.StartCounter = kStartFrames;
  for (int f = 1; f <= 1000; ++f) {
    t.Frame(9);
    ASSERT_EQ(t.race.Pedal[1], f % 2) << "clock " << t.race.RaceClock;
  }
  EXPECT_EQ(ghost.EventIndex, kMaxEvents);
  t.Frames(100, 9);  // no more events: the pedal stays as the last one left it
  EXPECT_EQ(ghost.EventIndex, kMaxEvents);
  EXPECT_EQ(t.race.Pedal[1], 0);
  // The list of a playback car is written with the values it already holds.
  EXPECT_EQ(ghost.Events[0], 1);
  EXPECT_EQ(ghost.Events[999], 1000 + kReleaseOffset);
}

TEST(PedalEvents, PreStartHoldsThePedalOfARecordingThatBeginsWithARelease) {
  struct Case {
    int32_t first_event;
    uint8_t pedal;
  };
  // A release at frame 0 (20000) also means the pedal was held through the start: only then can the
  // pedal be down in the first running frame.
  for (Case tc : {Case{20050, 1}, Case{kReleaseOffset, 1}, Case{kEndOfEvents, 1}, Case{0, 0}, Case{40, 0},
                  Case{kReleaseOffset - 1, 0}}) {
    TestRace t(FlatRoad());
    t.car(1).Events[0] = tc.first_event;
    t.car(1).RecordTime = 3000;
    BeginSimRace(t.race, t.course, 1, false);
    EXPECT_EQ(t.race.Pedal[1], 0);  // playback cars start released
    ClockStep(t.c, t.wipe, 9);
    EXPECT_EQ(t.race.Pedal[1], tc.pedal) << tc.first_event;
    EXPECT_EQ(t.wipe, 620);
  }
}

}  // namespace
