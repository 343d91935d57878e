// Road contact, objects and hit particles.
#include <gtest/gtest.h>

#include <vector>

#include "app/numbers.h"
#include "race_support.h"

namespace {

using namespace race_testing;

// ---- the ground check on one car state ----

struct GroundCase {
  const char* name;
  std::vector<CourseSegment> segments;
  float pos;     // after this frame's move
  float speed;
  float height;  // after this frame's move
  float vert;    // the vertical speed of this frame's move: the previous height is height - vert
  uint8_t want_ground;
  float want_height;
  float want_vert;
};

class GroundCheckTable : public ::testing::TestWithParam<GroundCase> {};

TEST_P(GroundCheckTable, Result) {
  const GroundCase& tc = GetParam();
  TestRace t(MakeCourse(30000, tc.segments));
  CarRecord& car = t.car(1);
  car.Pos = tc.pos;
  car.Speed = tc.speed;
  car.Height = tc.height;
  car.VertSpeed = tc.vert;
  GroundCheck(t.c, 1);
  EXPECT_EQ(car.OnGround, tc.want_ground);
  EXPECT_EQ(car.Height, tc.want_height);
  EXPECT_EQ(car.VertSpeed, tc.want_vert);
}

const CourseSegment kLevel = Seg(0, 0, 0.0f, 1000);
const CourseSegment kLower = Seg(0, 0, 0.0f, 5000);
const CourseSegment kUpper = Seg(0, 500, 0.0f, 5000);

INSTANTIATE_TEST_SUITE_P(
    Cases, GroundCheckTable,
    ::testing::Values(
        GroundCase{"OnLevelRoad", {kLevel}, 500, 10, 0, 0, 1, 0, 0},
        GroundCase{"AboveRoadStaysInAir", {kLevel}, 500, 10, 50, -5, 0, 50, -5},
        GroundCase{"ReachesRoadLands", {kLevel}, 500, 10, -3, -5, 1, 0, 0},
        // The previous height -35 is more than 30 below the base: the car passes through.
        GroundCase{"MoreThan30BelowFallsThrough", {kLevel}, 500, 10, -40, -5, 0, -40, -5},
        GroundCase{"Exactly30BelowIsCaught", {kLevel}, 500, 10, -35, -5, 1, 0, 0},
        GroundCase{"CarriedAlongSlope", {Seg(0, 100, 0.5f, 1000)}, 400, 10, 300, 0, 1, 300, 0},
        // Leaving a slope: on the road height, but in the air with the slope's rise rate.
        GroundCase{"SlopeEndTakesOff", {Seg(0, 100, 0.5f, 1000)}, 995, 10, 597.5f, 0, 0, 597.5f, 5},
        GroundCase{"DownSlopeEndTakesOffDownwards", {Seg(0, 0, -0.015625f, 1000)}, 992, 12, -15.5f, 0, 0, -15.5f,
                   -0.1875f},
        // The 30-below rule counts from the base: a down-slope holds a car only for its first 30 of drop.
        GroundCase{"DownSlopeHoldsOnly30BelowBase", {Seg(0, 0, -0.25f, 1000)}, 500, 10, -125, 0, 0, -125, 0},
        GroundCase{"LevelEndNoTakeOff", {kLevel}, 995, 10, 0, 0, 1, 0, 0},
        // The frame's travel still touches the segment that ended 5 behind the car.
        GroundCase{"TravelTouchesEnd", {kLevel}, 1005, 10, 0, 0, 1, 0, 0},
        GroundCase{"TravelPastEnd", {kLevel}, 1011, 10, 0, 0, 0, 0, 0},
        GroundCase{"BeforeStart", {Seg(100, 0, 0.0f, 1000)}, 99, 10, 0, 0, 0, 0, 0},
        // Stacked levels at 0 and 500 over the same distance.
        GroundCase{"LowerStaysLowerListedFirst", {kLower, kUpper}, 500, 10, 0, 0, 1, 0, 0},
        GroundCase{"LowerStaysLowerListedSecond", {kUpper, kLower}, 500, 10, 0, 0, 1, 0, 0},
        GroundCase{"FallingFromAboveLandsUpper", {kLower, kUpper}, 500, 10, 490, -20, 1, 500, 0},
        GroundCase{"Within30BelowUpperIsLifted", {kLower, kUpper}, 500, 10, 460, -20, 1, 500, 0},
        GroundCase{"BeyondThirtyBelowUpperFallsOn", {kUpper, kLower}, 500, 10, 445, -20, 0, 445, -20},
        GroundCase{"FastFallStillCaughtByUpper", {kUpper, kLower}, 500, 10, 300, -250, 1, 500, 0},
        // Two surfaces reached in the same frame: the first in file order wins.
        GroundCase{"FirstInFileOrderLower", {Seg(0, 490, 0.0f, 1000), Seg(0, 500, 0.0f, 1000)}, 500, 10, 480, -25,
                   1, 490, 0},
        GroundCase{"FirstInFileOrderUpper", {Seg(0, 500, 0.0f, 1000), Seg(0, 490, 0.0f, 1000)}, 500, 10, 480, -25,
                   1, 500, 0}),
    [](const ::testing::TestParamInfo<GroundCase>& info) { return std::string(info.param.name); });

TEST(GroundCheck, RoadHeightIsRoundedToFloat) {
  // 1/3 as a float slope: the road height is the double expression rounded once to float.
  const float slope = 1.0f / 3.0f;
  TestRace t(MakeCourse(30000, {Seg(7, 1000001, slope, 100000)}));
  CarRecord& car = t.car(1);
  car.Pos = 12345.5f;
  car.Speed = 1;
  car.Height = 0;
  car.VertSpeed = 2000000;  // so the previous height is far above the base
  car.Height = 2000000;
  // Above the road: stays in the air. Then put it just below the surface: lands on r.
  GroundCheck(t.c, 1);
  EXPECT_EQ(car.OnGround, 0);
  const float r = static_cast<float>((12345.5 - 7.0) * static_cast<double>(slope) + 1000001.0);
  car.Height = 1000000;
  car.VertSpeed = -1;
  GroundCheck(t.c, 1);
  EXPECT_EQ(car.OnGround, 1);
  EXPECT_EQ(car.Height, r);
}

TEST(GroundCheck, PlayerGroundChangeAsksForEngineSound) {
  TestRace t(MakeCourse(30000, {kLevel}));
  for (int k : {0, 1}) {
    t.race.EngineChanged = 0;
    CarRecord& car = t.car(k);
    car.Pos = 500;
    car.Speed = 10;
    car.Height = 0;
    car.OnGround = 0;
    GroundCheck(t.c, k);
    EXPECT_EQ(car.OnGround, 1);
    EXPECT_EQ(t.race.EngineChanged, k == 0 ? 1 : 0) << "car " << k;
    t.race.EngineChanged = 0;
    GroundCheck(t.c, k);  // no change of state: nothing to do
    EXPECT_EQ(t.race.EngineChanged, 0);
  }
}

// ---- whole car steps over the road ----

// Car 1 replays no events, so it only coasts on the road; these runs follow it frame by frame.
struct Trace {
  std::vector<float> height, vert, pos, speed;
  std::vector<uint8_t> ground;
};

Trace Follow(TestRace& t, int frames) {
  Trace out;
  for (int f = 0; f < frames; ++f) {
    t.Frame(9);
    const CarRecord& car = t.car(1);
    out.height.push_back(car.Height);
    out.vert.push_back(car.VertSpeed);
    out.pos.push_back(car.Pos);
    out.speed.push_back(car.Speed);
    out.ground.push_back(car.OnGround);
  }
  return out;
}

void StartGhost(TestRace& t, float pos, float speed, float height) {
  t.car(1).RecordTime = 3000;
  t.car(1).Events[0] = 100000;  // never reached: the pedal stays up
  BeginSimRace(t.race, t.course, 1, false);
  t.race.StartCounter = kStartFrames;
  t.car(1).Pos = pos;
  t.car(1).Speed = speed;
  t.car(1).Height = height;
  t.car(1).OnGround = 1;
}

TEST(RoadContact, LevelRunOffFallsWithGravityOne) {
  TestRace t(MakeCourse(30000, {Seg(0, 0, 0.0f, 1000), Seg(1000, -500, 0.0f, 3000)}));
  StartGhost(t, 950, 5, 0);
  Trace tr = Follow(t, 60);
  size_t off = 0;
  while (off < tr.ground.size() && tr.ground[off] == 1) ++off;
  ASSERT_LT(off + 4, tr.ground.size());
  EXPECT_GT(tr.pos[off], 1000.0f);
  // No take-off speed: the height drops by 0, 1, 2, 3 ... per frame.
  EXPECT_EQ(tr.height[off], 0.0f);
  EXPECT_EQ(tr.height[off + 1], -1.0f);
  EXPECT_EQ(tr.height[off + 2], -3.0f);
  EXPECT_EQ(tr.height[off + 3], -6.0f);
  EXPECT_EQ(tr.vert[off], -1.0f);
  EXPECT_EQ(tr.vert[off + 3], -4.0f);
  // It lands on the lower road and stays there.
  EXPECT_EQ(tr.ground.back(), 1);
  EXPECT_EQ(tr.height.back(), -500.0f);
}

TEST(RoadContact, SlopeTakeOffAndCatchByTheNextSegment) {
  // Two segments continuing the same slope of 0.5, then a level stretch.
  TestRace t(MakeCourse(30000, {Seg(0, 0, 0.5f, 1000), Seg(1000, 500, 0.5f, 1000), Seg(2000, 1000, 0.0f, 9000)}));
  StartGhost(t, 900, 12, 450);
  Trace tr = Follow(t, 40);
  size_t off = 0;
  while (off < tr.ground.size() && tr.ground[off] == 1) ++off;
  ASSERT_LT(off, tr.ground.size());
  // Take-off at the end of the first segment: on its surface with the slope's rise rate, minus gravity.
  EXPECT_LE(tr.pos[off], 1000.0f);
  EXPECT_GT(tr.pos[off] + tr.speed[off], 1000.0f);
  EXPECT_EQ(tr.height[off], tr.pos[off] * 0.5f);
  EXPECT_EQ(tr.vert[off], static_cast<float>(static_cast<float>(tr.speed[off] * 0.5) - 1.0));
  // Caught again within a few frames, on the same line.
  size_t back = off;
  while (back < tr.ground.size() && tr.ground[back] == 0) ++back;
  ASSERT_LT(back, off + 4);
  EXPECT_NEAR(tr.height[back], tr.pos[back] * 0.5f, 1e-3);
  EXPECT_GT(tr.pos[back], 1000.0f);
}

// ---- objects ----

struct ObjectCase {
  const char* name;
  CourseObject object;
  float pos, speed, height, vert;
  bool want_hit;
  float want_speed;
  float want_vert;
};

class ObjectCheckTable : public ::testing::TestWithParam<ObjectCase> {};

TEST_P(ObjectCheckTable, Result) {
  const ObjectCase& tc = GetParam();
  TestRace t(MakeCourse(30000, {kLevel}, {tc.object}));
  CarRecord& car = t.car(1);
  car.Pos = tc.pos;
  car.Speed = tc.speed;
  car.Height = tc.height;
  car.VertSpeed = tc.vert;
  ObjectCheck(t.c, 1);
  EXPECT_EQ(t.course.Objects[0].Hit[1], tc.want_hit ? 1 : 0);
  EXPECT_EQ(t.course.Objects[0].Hit[0], 0);
  EXPECT_EQ(car.Speed, tc.want_speed);
  EXPECT_EQ(car.VertSpeed, tc.want_vert);
  EXPECT_TRUE(t.hooks.sounds.empty());  // a ghost's hit is silent
  EXPECT_EQ(t.race.Particles[0].Velocity, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ObjectCheckTable,
    ::testing::Values(
        ObjectCase{"ReachZeroNeverHit", Obj(105, 0, 0, 2), 100, 10, 0, 0, false, 10, 0},
        ObjectCase{"NegativeReachNeverHit", Obj(105, 0, -3, 2), 100, 10, 0, 0, false, 10, 0},
        ObjectCase{"AtRestHitsNothing", Obj(100, 0, 50, 2), 100, 0, 0, 0, false, 0, 0},
        ObjectCase{"BehindTheCar", Obj(99, 0, 50, 2), 100, 10, 0, 0, false, 10, 0},
        ObjectCase{"BeyondNextTravel", Obj(111, 0, 50, 2), 100, 10, 0, 0, false, 10, 0},
        ObjectCase{"AtTheCar", Obj(100, 0, 50, 2), 100, 10, 0, 0, true, 12, 0},
        ObjectCase{"AtEndOfNextTravel", Obj(110, 0, 50, 2), 100, 10, 0, 0, true, 12, 0},
        ObjectCase{"HeightAtReachEdge", Obj(105, 20, 20, 2), 100, 10, 0, 0, true, 12, 0},
        ObjectCase{"HeightJustOutOfReach", Obj(105, 21, 20, 2), 100, 10, 0, 0, false, 10, 0},
        // On its vertical course the car is at 5 when it reaches the object 5 ahead.
        ObjectCase{"MetOnVerticalCourse", Obj(105, 5, 1, 2), 100, 10, 0, 10, true, 12, 10},
        ObjectCase{"PassedOverOnVerticalCourse", Obj(105, 0, 1, 2), 100, 10, 0, 10, false, 10, 10},
        ObjectCase{"SlowDownLargerThanSpeed", Obj(105, 0, 50, -15), 100, 10, 0, 0, true, 0, 0},
        ObjectCase{"RisingCarKeepsAngle", Obj(105, 10, 50, -5), 100, 10, 0, 4, true, 5, 2},
        ObjectCase{"RisingCarStopped", Obj(105, 10, 50, -15), 100, 10, 0, 4, true, 0, 0},
        ObjectCase{"FallingCarKeepsVertSpeed", Obj(105, -10, 50, -5), 100, 10, 0, -4, true, 5, -4},
        ObjectCase{"RisingCarSpedUpKeepsVertSpeed", Obj(105, 10, 50, 5), 100, 10, 0, 4, true, 15, 4},
        ObjectCase{"ZeroEffectOnlyMarks", Obj(105, 0, 50, 0), 100, 10, 0, 0, true, 10, 0}),
    [](const ::testing::TestParamInfo<ObjectCase>& info) { return std::string(info.param.name); });

TEST(Objects, SlowDownByThePlayerThrowsParticlesAndSounds) {
  TestRace t(MakeCourse(30000, {kLevel}, {Obj(105, 0, 50, -3.5f)}));
  for (Particle& p : t.race.Particles) p = Particle{77, 77, 7};
  CarRecord& car = t.car(0);
  car.Pos = 100;
  car.Speed = 10;
  car.Height = 40;
  car.VertSpeed = 2;  // rising: particles spread upwards
  t.race.Pedal[0] = 1;
  ObjectCheck(t.c, 0);
  // n = min(-floor(-3.5), 19) = 4: particles 0..4 from the values before the speed change.
  for (int j = 0; j <= 4; ++j) {
    EXPECT_EQ(t.race.Particles[j].Depth, -j) << j;
    EXPECT_EQ(t.race.Particles[j].Height, 40 + 10 * j) << j;
    EXPECT_EQ(t.race.Particles[j].Velocity, -1.0f) << j;
  }
  EXPECT_EQ(t.race.Particles[5].Depth, 77);  // untouched
  EXPECT_EQ(t.hooks.Count(RaceSound::SlowDown), 1);
  EXPECT_EQ(t.hooks.sounds.size(), 1u);
  EXPECT_EQ(car.Speed, 6.5f);
  EXPECT_EQ(car.VertSpeed, static_cast<float>(2.0 / 10.0 * 6.5));
  EXPECT_EQ(t.race.EngineChanged, 1);  // pedal held: the engine follows the new speed
}

TEST(Objects, SpeedUpToTwentyTwoAndAHalfThrowsTwentyParticles) {
  TestRace t(MakeCourse(30000, {kLevel}, {Obj(105, 0, 50, 4)}));
  CarRecord& car = t.car(0);
  car.Pos = 100;
  car.Speed = 18.5f;
  car.Height = 0;
  t.race.Pedal[0] = 0;
  ObjectCheck(t.c, 0);
  EXPECT_EQ(car.Speed, 22.5f);
  // Depth = round(j x 22.5 x 5) with halves to even: 112.5 gives 112, 337.5 gives 338.
  const int32_t want[] = {0, 112, 225, 338, 450, 562, 675, 788, 900, 1012};
  for (int j = 0; j < 10; ++j) EXPECT_EQ(t.race.Particles[j].Depth, want[j]) << j;
  for (int j = 0; j < 20; ++j) {
    EXPECT_EQ(t.race.Particles[j].Velocity, 45.0f) << j;
    EXPECT_EQ(t.race.Particles[j].Depth, RoundToInt32(j * 112.5)) << j;
  }
  EXPECT_EQ(t.hooks.Count(RaceSound::SpeedUp), 1);
  EXPECT_EQ(t.race.EngineChanged, 0);  // pedal released: the engine sample stays
}

TEST(Objects, SeveralInOneFrameEachWithTheSpeedBeforeIt) {
  // The first object slows the car to 4, so the second, 8 ahead, is then out of its next travel.
  TestRace t(MakeCourse(30000, {kLevel}, {Obj(101, 0, 50, -6), Obj(108, 0, 50, -1), Obj(102, 0, 50, 1)}));
  CarRecord& car = t.car(1);
  car.Pos = 100;
  car.Speed = 10;
  ObjectCheck(t.c, 1);
  EXPECT_EQ(t.course.Objects[0].Hit[1], 1);
  EXPECT_EQ(t.course.Objects[1].Hit[1], 0);
  EXPECT_EQ(t.course.Objects[2].Hit[1], 1);
  EXPECT_EQ(car.Speed, 5.0f);
}

TEST(Objects, HitOncePerCarPerLap) {
  // A short lap with one speed-up; car 0 holds the pedal, car 1 replays a pedal held from the start.
  TestRace t(MakeCourse(2000, {Seg(-100, 0, 0.0f, 2200)}, {Obj(500, 0, 50, 0.5f)}));
  t.car(1).Events[0] = kEndOfEvents;
  t.car(1).RecordTime = 3000;
  t.hooks.held = true;
  t.StartRunning(1);
  for (int f = 0; f < 2000 && t.car(0).Finished == 0; ++f) t.Frame(9);
  ASSERT_EQ(t.car(0).Finished, 1);
  EXPECT_EQ(t.hooks.Count(RaceSound::SpeedUp), 3);  // once in each of the three laps
  // Car 1 drove the same laps: its flag was set and cleared per lap, independently of car 0.
  EXPECT_EQ(t.car(1).Lap, 3);
  EXPECT_EQ(t.car(1).Speed, t.car(0).Speed);
}

// ---- particles ----

struct ParticleCase {
  const char* name;
  int32_t clock;
  Particle before;
  Particle after;
};

class ParticleStep : public ::testing::TestWithParam<ParticleCase> {};

TEST_P(ParticleStep, Result) {
  const ParticleCase& tc = GetParam();
  RaceState race;
  race.RaceClock = tc.clock;
  race.Particles[3] = tc.before;
  MoveParticles(race);
  EXPECT_EQ(race.Particles[3].Depth, tc.after.Depth);
  EXPECT_EQ(race.Particles[3].Height, tc.after.Height);
  EXPECT_EQ(race.Particles[3].Velocity, tc.after.Velocity);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParticleStep,
    ::testing::Values(
        // Early in the race every near particle moves by its velocity, whatever its sign.
        ParticleCase{"EarlyMovesWithoutSlowing", 50, {500, 9, -10}, {510, 9, -10}},
        ParticleCase{"EarlyFreedAt1000", 50, {995, 9, -10}, {0, 9, 0}},
        ParticleCase{"EarlySpeedUpMovesBack", 50, {100, 9, 45}, {55, 9, 45}},
        ParticleCase{"SpeedUpRushesBack", 200, {100, 9, 45}, {55, 9, 45}},
        ParticleCase{"SpeedUpFreedBelow0", 200, {40, 9, 45}, {0, 9, 0}},
        ParticleCase{"SpeedUpRestsAtDepth1", 200, {1, 9, 45}, {1, 9, 45}},
        ParticleCase{"RoundingHalfToEven", 200, {10, 9, 0.5f}, {10, 9, 0.5f}},
        ParticleCase{"RoundingHalfToEvenOdd", 200, {11, 9, 0.5f}, {10, 9, 0.5f}},
        ParticleCase{"SlowDownFliesAheadAndSlows", 200, {100, 9, -1}, {101, 9, -0.95f}},
        ParticleCase{"SlowDownVelocityStopsAt0", 200, {100, 9, -0.03f}, {100, 9, 0}},
        ParticleCase{"SlowDownFreedAt1000", 200, {999, 9, -2}, {0, 9, 0}},
        ParticleCase{"FreeSlotStaysFree", 200, {0, 0, 0}, {0, 0, 0}}),
    [](const ::testing::TestParamInfo<ParticleCase>& info) { return std::string(info.param.name); });

TEST(Particles, MoveOnlyWhileTheRaceRuns) {
  TestRace t(MakeCourse(30000, {kLevel}));
  BeginSimRace(t.race, t.course, 0, false);
  t.race.Particles[0] = Particle{500, 0, -10};
  t.Frames(50, 1);  // pre-start
  EXPECT_EQ(t.race.Particles[0].Depth, 500);
  t.Frames(71, 1);  // moved in the frame the counter reaches 120 (clock 0) and in the next one
  EXPECT_EQ(t.race.Particles[0].Depth, 500 + 10 * 2);
}

}  // namespace
