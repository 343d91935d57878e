// Replays: a recorded run, replayed in replay mode or as a ghost, follows the same frames to the same
// finishing time, at every frame-skip setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/form1.h"
#include "platform/headless/headless_system.h"
#include "race_game_support.h"

namespace {

using namespace race_testing;
using testing_support::GameDirCopy;
using testing_support::GameRun;
using testing_support::ReadFile;
using testing_support::ScopedChdir;
using testing_support::WriteFile;
namespace fs = std::filesystem;

// A lap of 2600 with a ramp, a raised level that only a high jump reaches, a kicker over a short
// gap, a gap that a slow car falls into, slow-down and speed-up objects on the road and in the air.
CourseState ReplayCourse() {
  return MakeCourse(2600,
                    {
                        Seg(-50, 0, 0.0f, 650),     // start straight
                        Seg(600, 0, 0.5f, 200),     // ramp up to 100
                        Seg(1000, 160, 0.0f, 400),  // raised level
                        Seg(800, 0, 0.0f, 900),     // the road under it
                        Seg(1700, 0, 0.25f, 100),   // kicker, then no road up to 1850
                        Seg(1850, 0, 0.0f, 350),    //
                        Seg(2240, 0, 0.0f, 500),    // after a gap of 40, over the lap line
                        Seg(2200, -400, 0.0f, 40),  // the pit in the gap, far below
                    },
                    {
                        Obj(400, 0, 20, 3.0f),      // speed-up on the road
                        Obj(900, 130, 30, -4.0f),   // slow-down in the air after the ramp
                        Obj(1200, 160, 10, 2.5f),   // speed-up on the raised level
                        Obj(1500, 0, 10, -2.0f),    // slow-down on the lower road
                        Obj(1860, 20, 25, 1.5f),    // speed-up just after the kicker's gap
                        Obj(2400, 0, 5, -1.0f),
                    });
}

// ---- in memory: a keyboard run and its recording replayed, frame by frame ----

struct CarTrace {
  std::vector<float> pos, height, speed;
  int32_t finish = 0;
};

// Races car `slot` with the schedule (slot 0 on the keyboard) or replaying `events` (slot 0 in replay
// mode or a ghost slot), recording every frame of it.
CarTrace Drive(CourseState course, int slot, const std::vector<int32_t>& schedule, const int32_t* replay_events,
               CarRecord* recorded = nullptr) {
  TestRace t(std::move(course));
  ScheduledPedal pedal(t.race, schedule.data(), static_cast<int>(schedule.size()));
  RaceContext c{t.race, t.course, pedal};
  if (replay_events != nullptr) {
    for (int i = 0; i < kMaxEvents; ++i) t.race.Cars[slot].Events[i] = replay_events[i];
    t.race.Cars[slot].RecordTime = 3000;
  }
  BeginSimRace(t.race, t.course, slot == 0 ? 0 : slot, replay_events != nullptr && slot == 0);
  CarTrace out;
  int16_t wipe = 640;
  const CarRecord& car = t.race.Cars[slot];
  // Until the car finishes or falls off, or the race ends otherwise.
  for (int f = 0; f < 7000 && !RaceOver(t.race); ++f) {
    RaceFrameLogic(c, wipe, 9);
    out.pos.push_back(car.Pos);
    out.height.push_back(car.Height);
    out.speed.push_back(car.Speed);
    if (car.Finished == 1) {
      out.finish = car.FinishTime;
      break;
    }
    if (car.Height < -10000.0f) break;
  }
  if (recorded != nullptr) *recorded = t.race.Cars[slot];
  return out;
}

std::vector<int32_t> RandomSchedule(std::mt19937& rng) {
  std::vector<int32_t> events;
  bool held = std::uniform_int_distribution<int>(0, 1)(rng) == 1;  // through the pre-start
  int32_t t = std::uniform_int_distribution<int>(0, 3)(rng);        // 0 tests the first running frame
  const int changes = std::uniform_int_distribution<int>(0, 60)(rng);
  for (int i = 0; i < changes && t < 900; ++i) {
    events.push_back(held ? t + kReleaseOffset : t);
    held = !held;
    t += std::uniform_int_distribution<int>(1, i % 3 == 0 ? 8 : 90)(rng);
  }
  if (!held) events.push_back(t);  // pressed again at the end, so that most runs finish
  return events;
}

TEST(ReplayInMemory, RecordingReplaysFrameByFrameAsPlayerAndAsGhost) {
  std::mt19937 rng(2024);
  int finished = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const std::vector<int32_t> schedule = RandomSchedule(rng);
    CarRecord recorded;
    // Stale entries in the list, as left by an earlier race or the course loader's record buffer.
    const CarTrace original = Drive(ReplayCourse(), 0, schedule, nullptr, &recorded);
    ASSERT_FALSE(EventsOverflowed(recorded));
    // The schedule is recorded as it is, up to the finish or the fall.
    ASSERT_LE(EventCount(recorded), static_cast<int>(schedule.size())) << "trial " << trial;
    for (int i = 0; i < EventCount(recorded); ++i) ASSERT_EQ(recorded.Events[i], schedule[i]) << trial;
    finished += original.finish != 0;
    for (int slot : {0, 1, 5}) {
      const CarTrace again = Drive(ReplayCourse(), slot, {}, recorded.Events);
      ASSERT_EQ(again.finish, original.finish) << "trial " << trial << " slot " << slot;
      const size_t n = std::min(again.pos.size(), original.pos.size());
      for (size_t f = 0; f < n; ++f) {
        ASSERT_EQ(again.pos[f], original.pos[f]) << "trial " << trial << " slot " << slot << " frame " << f;
        ASSERT_EQ(again.height[f], original.height[f]) << "trial " << trial << " slot " << slot << " frame " << f;
        ASSERT_EQ(again.speed[f], original.speed[f]) << "trial " << trial << " slot " << slot << " frame " << f;
      }
    }
  }
  EXPECT_GT(finished, 20);  // most schedules finish; the others replay their fall or time-out too
}

TEST(ReplayInMemory, EventsBehindTheRunAreNeverReplayed) {
  // A run of a few early pedal changes, then held to the finish, recorded over a list that still holds
  // an older run's later events: the replay must not take those as its own.
  const std::vector<int32_t> schedule = {30 + kReleaseOffset, 40, 70 + kReleaseOffset, 80};
  TestRace t(ReplayCourse());
  for (int i = 0; i < kMaxEvents; ++i) t.race.Cars[0].Events[i] = (i % 2 ? 0 : kReleaseOffset) + 100 + 50 * i;
  ScheduledPedal pedal(t.race, schedule.data(), 4);
  RaceContext c{t.race, t.course, pedal};
  BeginSimRace(t.race, t.course, 0, false);
  int16_t wipe = 640;
  while (t.race.ExitTimer < 0) RaceFrameLogic(c, wipe, 1);
  ASSERT_EQ(t.race.Cars[0].Finished, 1);
  EXPECT_EQ(t.race.Cars[0].Events[4], kEndOfEvents);
  EXPECT_EQ(t.race.Cars[0].Events[5], 100 + 250);  // older entries stay behind it
  const CarTrace again = Drive(ReplayCourse(), 1, {}, t.race.Cars[0].Events);
  EXPECT_EQ(again.finish, t.race.Cars[0].FinishTime);
}

TEST(ReplayInMemory, HeldThroughTheStartAcceleratesFromTheFirstRunningFrame) {
  for (int32_t first : {kEndOfEvents, 500 + kReleaseOffset}) {
    std::vector<int32_t> events(kMaxEvents, 0);
    events[0] = first;
    events[1] = kEndOfEvents;
    TestRace t(ReplayCourse());
    for (int i = 0; i < kMaxEvents; ++i) t.race.Cars[2].Events[i] = events[i];
    t.race.Cars[2].RecordTime = 3000;
    BeginSimRace(t.race, t.course, 2, false);
    t.Frames(119, 9);
    EXPECT_EQ(t.car(2).Speed, 0.0f);
    t.Frame(9);  // StartCounter 120, clock 0
    EXPECT_EQ(t.car(2).Speed, 0.05f) << first;
  }
}

// ---- the whole game ----

// A copy of the game directory with the fixture as course 1.
class RaceDir : public RaceGameDir {
 public:
  RaceDir() : RaceGameDir(ReplayCourse()) {}
};

struct ReplayCase {
  const char* name;
  bool held_at_start;             // Z down from the first pre-start frame
  std::string pre_start;          // extra key lines for the pre-start (before frame 119)
  std::vector<int32_t> schedule;  // the run's pedal changes, as they are recorded
};

class ReplayGame : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(ReplayGame, RecordReplayAndGhostFinishAtTheSameFrameAtEveryFrameSkip) {
  const ReplayCase& tc = GetParam();
  const std::string keys = KeysFor(tc.schedule, tc.held_at_start, tc.pre_start);
  // The same schedule simulated without a window, as the planner runs it.
  RaceState scratch;
  CourseState course = ReplayCourse();
  const SimResult sim = SimulateSchedule(scratch, course, tc.schedule.data(), static_cast<int>(tc.schedule.size()));
  ASSERT_NE(sim.FinishTime, kNotFinished) << "the schedule must finish the race";

  std::string first_record;
  for (uint8_t frame_skip : {0, 3}) {
    SCOPED_TRACE("FrameSkip " + std::to_string(frame_skip));
    RaceDir dir;
    dir.Settings(0, frame_skip);

    // 1. The player drives: the run becomes record 1, ending in the mark behind its last event.
    auto drive = RunRace(dir.path(), keys);
    const Outcome driven = OutcomeOf(*drive, 0);
    ASSERT_EQ(driven.time, sim.FinishTime);
    ASSERT_EQ(driven.laps.size(), 3u);
    EXPECT_EQ(drive->Lines("record"), (std::vector<std::string>{"2 999999", "1 " + std::to_string(driven.time)}));
    const std::string record = ReadFile(dir.path() / "gst/hsr011.rpl");
    ASSERT_EQ(record.size(), 4004u);
    EXPECT_EQ(GetLE32(record, 4000), driven.time);
    for (size_t i = 0; i < tc.schedule.size(); ++i) EXPECT_EQ(GetLE32(record, 4 * i), tc.schedule[i]) << i;
    EXPECT_EQ(GetLE32(record, 4 * tc.schedule.size()), kEndOfEvents);
    if (first_record.empty()) first_record = record;
    EXPECT_EQ(record, first_record);  // the frame skip changes nothing in the run
    int32_t lap_frames[3];
    for (int i = 0; i < 3; ++i) {
      lap_frames[i] = drive->form->Cars[0].LapFrames[i];
      EXPECT_EQ(lap_frames[i], sim.LapFrames[i]);
    }

    // 2. Replay mode with the record also raced as ghost car 1 (ghost mode 2): the player's keys do
    //    nothing; both cars finish at the run's frame with its laps, and the records stay as they were.
    dir.Settings(2, frame_skip);
    auto replay = RunRace(dir.path(), "0 -\n200 Z\n300 -\n", true);
    for (int car : {0, 1}) {
      const Outcome replayed = OutcomeOf(*replay, car);
      EXPECT_EQ(replayed.frame, driven.frame) << "car " << car;
      EXPECT_EQ(replayed.time, driven.time) << "car " << car;
      EXPECT_EQ(Laps(replayed.laps), Laps(driven.laps)) << "car " << car;
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(replay->form->Cars[0].LapFrames[i], lap_frames[i]) << i;
    EXPECT_EQ(replay->form->Entrants, 2);
    EXPECT_TRUE(replay->Lines("record").empty());
    EXPECT_EQ(ReadFile(dir.path() / "gst/hsr011.rpl"), record);
    const std::vector<std::string> sounds = replay->Lines("sound");
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "snd/goal.wav"), sounds.end());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayGame,
    ::testing::Values(
        // Held through the pre-start: the recording begins with a release; then taps.
        ReplayCase{"HeldThroughStart", true, "",
                   {60 + kReleaseOffset, 75, 200 + kReleaseOffset, 230, 330 + kReleaseOffset, 336,
                    400 + kReleaseOffset, 410, 480 + kReleaseOffset, 500}},
        // Released in the pre-start, pressed again in the first running frame: a press at clock 0.
        ReplayCase{"PressAtClockZero", true, "50 -\n", {0, 300 + kReleaseOffset, 320}},
        // Held through the pre-start and released in the first running frame: a release at clock 0.
        ReplayCase{"ReleaseAtClockZero", true, "", {kReleaseOffset, 6, 250 + kReleaseOffset, 262}}),
    [](const ::testing::TestParamInfo<ReplayCase>& info) { return std::string(info.param.name); });

TEST(ReplayGameRecords, ARecordWrittenOverAnOlderListStillReplays) {
  // Three runs: the fastest becomes record 1, the slowest record 2, then the middle one replaces
  // record 2, written over the list that the course loader filled with the old record 2's events.
  // Both records then race as ghosts. The runs: short taps, long taps, and the pedal held all race
  // (no event at all: its list is only the end mark).
  auto taps = [](int release_frames) {
    std::vector<int32_t> events;
    for (int t = 100; t < 600; t += 100) {
      events.push_back(t + kReleaseOffset);
      events.push_back(t + release_frames);
    }
    return events;
  };
  const std::vector<std::vector<int32_t>> runs = {{kEndOfEvents}, taps(3), taps(30)};
  std::vector<int32_t> times;
  for (const auto& run : runs) {
    RaceState scratch;
    CourseState course = ReplayCourse();
    times.push_back(SimulateSchedule(scratch, course, run.data(), static_cast<int>(run.size())).FinishTime);
  }
  std::vector<int> by_time = {0, 1, 2};
  std::sort(by_time.begin(), by_time.end(), [&](int a, int b) { return times[a] < times[b]; });
  const auto& fastest = runs[by_time[0]];
  const auto& middle = runs[by_time[1]];
  const auto& slowest = runs[by_time[2]];
  ASSERT_LT(times[by_time[0]], times[by_time[1]]);
  ASSERT_LT(times[by_time[1]], times[by_time[2]]);
  auto count = [](const std::vector<int32_t>& run) {
    return static_cast<int>(run.size()) - (run.back() == kEndOfEvents ? 1 : 0);
  };
  ASSERT_GT(count(slowest), count(middle) + 1) << "the older list must reach behind the newer run";

  RaceDir dir;
  dir.Settings(0, 3);
  auto first = RunRace(dir.path(), KeysFor(fastest, true));
  EXPECT_EQ(OutcomeOf(*first, 0).time, times[by_time[0]]);
  auto second = RunRace(dir.path(), KeysFor(slowest, true));
  EXPECT_EQ(second->Lines("record"), (std::vector<std::string>{"2 " + std::to_string(times[by_time[2]])}));
  auto third = RunRace(dir.path(), KeysFor(middle, true));
  const Outcome between = OutcomeOf(*third, 0);
  EXPECT_EQ(third->Lines("record"), (std::vector<std::string>{"2 " + std::to_string(between.time)}));
  const std::string record2 = ReadFile(dir.path() / "gst/hsr012.rpl");
  EXPECT_EQ(GetLE32(record2, 4 * count(middle)), kEndOfEvents);
  EXPECT_EQ(GetLE32(record2, 4 * count(middle) + 4), slowest[count(middle) + 1]);

  dir.Settings(2, 3);
  const int64_t last = std::max(OutcomeOf(*first, 0).frame, between.frame);
  auto ghosts = RunRace(dir.path(), "0 -\n" + std::to_string(last + 3) + " ESC\n");
  EXPECT_EQ(OutcomeOf(*ghosts, 1).frame, OutcomeOf(*first, 0).frame);
  EXPECT_EQ(OutcomeOf(*ghosts, 1).time, times[by_time[0]]);
  EXPECT_EQ(OutcomeOf(*ghosts, 2).frame, between.frame);
  EXPECT_EQ(OutcomeOf(*ghosts, 2).time, between.time);
  EXPECT_EQ(ghosts->form->Entrants, 3);
}

}  // namespace
