// Laps, the finish, the records and the standings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/form1.h"
#include "platform/headless/headless_system.h"
#include "race_support.h"
#include "test_support.h"

namespace {

using namespace race_testing;
using testing_support::ReadFile;
using testing_support::ScopedChdir;
using testing_support::TempDir;
using testing_support::WriteFile;
namespace fs = std::filesystem;

// A lap of 1000 on one flat road piece that runs from -100 to 1200, so there is road on both sides
// of the lap line. The two objects are there to carry hit flags that a completed lap has to reset.
CourseState Lap1000() { return MakeCourse(1000, {Seg(-100, 0, 0.0f, 1300)}, {Obj(300, 0, 50, 1), Obj(600, 0, 50, -1)}); }

// ---- the lap check ----

struct LapCase {
  const char* name;
  float pos;
  float height;
  // Either 0 or 1, as each case makes one LapCheck call on a car at lap 0. It also decides which
  // hit flag the test expects for car 1.
  uint8_t want_lap;
  float want_pos;
};

class LapCheckTable : public ::testing::TestWithParam<LapCase> {};

TEST_P(LapCheckTable, Result) {
  const LapCase& tc = GetParam();
  TestRace t(Lap1000());
  // Flags are set for car 2 as well as car 1, so that a LapCheck that reset the whole Hit array
  // would fail here.
  for (CourseObject& o : t.course.Objects) o.Hit[1] = o.Hit[2] = 1;
  CarRecord& car = t.car(1);
  car.Pos = tc.pos;
  car.Height = tc.height;
  LapCheck(t.c, 1);
  EXPECT_EQ(car.Lap, tc.want_lap);
  EXPECT_EQ(car.Pos, tc.want_pos);
  // A completed lap clears the car's own hit flags only.
  for (const CourseObject& o : t.course.Objects) {
    EXPECT_EQ(o.Hit[1], tc.want_lap == 1 ? 0 : 1);
    EXPECT_EQ(o.Hit[2], 1);
  }
}

// Crossing takes the lap length off and rounds what is left to a whole number, with halves going
// to the even neighbour: 1000.5 gives 0, 1001.5 gives 2 and 1023.7 gives 24. The height limit is
// strict: -4999.5 still laps, while -5000 gets no lap and keeps its position of 1010 unrounded.
INSTANTIATE_TEST_SUITE_P(
    Cases, LapCheckTable,
    ::testing::Values(LapCase{"ShortOfTheLine", 999.9f, 0, 0, 999.9f},
                      LapCase{"OnTheLine", 1000, 0, 1, 0},
                      LapCase{"RoundedHalfToEvenDown", 1000.5f, 0, 1, 0},
                      LapCase{"RoundedHalfToEvenUp", 1001.5f, 0, 1, 2},
                      LapCase{"RoundedNearest", 1023.7f, 0, 1, 24},
                      LapCase{"HighAbove", 1010, 6000, 1, 10},
                      LapCase{"JustAboveMinus5000", 1010, -4999.5f, 1, 10},
                      LapCase{"AtMinus5000NoLap", 1010, -5000, 0, 1010},
                      LapCase{"FarBelowNoLap", 1500, -9000, 0, 1500}),
    [](const ::testing::TestParamInfo<LapCase>& info) { return std::string(info.param.name); });

TEST(LapCheck, PlayerLapsSoundAndTheThirdFinishes) {
  TestRace t(Lap1000());
  // A negative ExitTimer means that no ending is running yet, which is what lets the finish below
  // log itself as the cause.
  t.race.ExitTimer = -1;
  t.race.RaceClock = 1234;
  CarRecord& car = t.car(0);
  car.Playback = 0;
  car.EventIndex = 7;
  // An old value where the end mark belongs, so the test can see that the finish overwrites it.
  car.Events[7] = 555;
  for (int lap = 1; lap <= 2; ++lap) {
    // LapCheck moves the car back to 3 after each crossing, so the car must be put past the line
    // again before every call.
    car.Pos = 1003;
    LapCheck(t.c, 0);
    EXPECT_EQ(car.Lap, lap);
    EXPECT_EQ(car.Finished, 0);
  }
  EXPECT_EQ(t.hooks.Count(RaceSound::Lap), 2);
  EXPECT_EQ(t.race.ExitTimer, -1);
  car.Pos = 1003;
  LapCheck(t.c, 0);
  EXPECT_EQ(car.Finished, 1);
  EXPECT_EQ(car.FinishTime, 1234);
  EXPECT_EQ(t.race.Finishers, 1);
  EXPECT_EQ(t.race.ExitTimer, 300);
  EXPECT_EQ(t.hooks.Count(RaceSound::Goal), 1);
  EXPECT_EQ(t.hooks.Count(RaceSound::Lap), 2);
  EXPECT_EQ(t.hooks.engine_stops, 1);
  EXPECT_EQ(t.hooks.player_finishes, 1);
  // The end of the run is marked behind its last event; the index stays.
  EXPECT_EQ(car.EventIndex, 7);
  EXPECT_EQ(car.Events[7], kEndOfEvents);
  // The order matters: the third lap is logged first, then the cause of the ending, then the
  // finish with the clock value 1234 that became FinishTime.
  const std::vector<std::string> want = {"lap 0 1", "lap 0 2", "lap 0 3", "exit finish", "finish 0 1234"};
  EXPECT_EQ(t.hooks.traces, want);

  // Crossing the line again after the finish is only a lap sound.
  t.race.RaceClock = 1500;
  // The clock has moved on to 1500, so a second finish would show as a changed FinishTime or a
  // second entry in Finishers.
  car.Pos = 1003;
  LapCheck(t.c, 0);
  EXPECT_EQ(car.Lap, 4);
  EXPECT_EQ(car.FinishTime, 1234);
  EXPECT_EQ(t.race.Finishers, 1);
  EXPECT_EQ(t.hooks.Count(RaceSound::Lap), 3);
  EXPECT_EQ(t.hooks.player_finishes, 1);
}

TEST(LapCheck, FinishDuringTheEndingRestartsItWith300) {
  TestRace t(Lap1000());
  t.race.ExitTimer = 12;  // Esc a little earlier
  // Two laps are done, so this crossing completes the third and finishes the race.
  t.car(0).Lap = 2;
  t.car(0).Pos = 1000;
  LapCheck(t.c, 0);
  EXPECT_EQ(t.race.ExitTimer, 300);
  for (const std::string& line : t.hooks.traces) EXPECT_NE(line, "exit finish");  // not the first cause
}

TEST(LapCheck, GhostFinishIsSilentAndDoesNotEndTheRace) {
  TestRace t(Lap1000());
  t.race.ExitTimer = -1;
  t.race.RaceClock = 2000;
  // The player has already finished, so the ghost must raise the count from 1 to 2 instead of
  // setting it.
  t.race.Finishers = 1;
  CarRecord& ghost = t.car(3);
  ghost.Playback = 1;
  ghost.Lap = 2;
  ghost.Pos = 1000;
  ghost.EventIndex = 4;
  // The same setup as in the player's test, with the opposite expectation: a car in playback reads
  // its list, and an end mark written here would cut the recording short.
  ghost.Events[4] = 999;
  LapCheck(t.c, 3);
  EXPECT_EQ(ghost.Finished, 1);
  EXPECT_EQ(ghost.FinishTime, 2000);
  EXPECT_EQ(t.race.Finishers, 2);
  EXPECT_EQ(t.race.ExitTimer, -1);
  EXPECT_TRUE(t.hooks.sounds.empty());
  EXPECT_EQ(t.hooks.player_finishes, 0);
  EXPECT_EQ(ghost.Events[4], 999);  // a replayed list is not touched
  EXPECT_EQ(t.hooks.traces.back(), "finish 3 2000");
}

// ---- record ranks and the next course ----

TEST(Records, RankAgainstTheTwoRecords) {
  struct Case {
    int32_t best0, best1, finish;
    RecordRank rank;
    int32_t want0, want1;
  };
  // An empty record holds kNoTime, which is larger than these finishing times, so it loses every
  // comparison without a special case. A new best pushes the old best into second place: 2999
  // against 3000 and none leaves 2999 and 3000. A run between the two, such as 3200 against 3000
  // and 3500, replaces the second alone.
  const Case cases[] = {
      {kNoTime, kNoTime, 3000, RecordRank::Best, 3000, kNoTime},  // first run on the course
      {3000, kNoTime, 3000, RecordRank::Best, 3000, 3000},        // a tie counts for the new run
      {3000, kNoTime, 2999, RecordRank::Best, 2999, 3000},
      {3000, kNoTime, 3001, RecordRank::Second, 3000, 3001},
      {3000, 3500, 3500, RecordRank::Second, 3000, 3500},
      {3000, 3500, 3200, RecordRank::Second, 3000, 3200},
      {3000, 3500, 3501, RecordRank::None, 3000, 3500},
  };
  for (const Case& c : cases) {
    int32_t best[2] = {c.best0, c.best1};
    EXPECT_EQ(RankRecord(best, c.finish), c.rank) << c.finish;
    EXPECT_EQ(best[0], c.want0) << c.finish;
    EXPECT_EQ(best[1], c.want1) << c.finish;
  }
}

TEST(Records, NextCourseOpensOnlyFromTheLastOpenCourseInTime) {
  struct Case {
    uint8_t course, open;
    int32_t finish;
    uint8_t want_open;
  };
  // The limit is inclusive: on course 1, 3270 opens course 2 and 3271 does not. The course must
  // also equal CoursesOpen, so a fast run on course 1 with three open changes nothing, nor does
  // one on course 2 with one open. Finishing course 4 in time raises the value to 5, where it
  // stays.
  const Case cases[] = {
      {1, 1, 3270, 2}, {1, 1, 3271, 1}, {1, 3, 3000, 3}, {2, 2, 4500, 3},
      {3, 3, 3781, 3}, {4, 4, 5400, 5}, {4, 5, 100, 5},  {2, 1, 100, 1},
  };
  for (const Case& c : cases) {
    SettingsState settings;
    settings.CoursesOpen = c.open;
    CourseState course = MakeCourse(1000, {Seg(0, 0, 0, 1000)});
    course.CourseNo = c.course;
    OpenNextCourse(settings, course, c.finish);
    EXPECT_EQ(settings.CoursesOpen, c.want_open) << int(c.course) << " " << c.finish;
  }
}

// ---- the player's finish in the window: record files and settings ----

struct Window {
  // Must stay declared before form: members are built in declaration order, and form's constructor
  // is handed this object.
  platform::HeadlessSystem sys;
  quirvane::Form1 form{sys};

  // Sets by hand the settings these tests depend on, because they call PlayerFinished or SetUpRace
  // directly without going through Form_Load. Both best times start empty, so a test that writes
  // record files and then finishes a run must also set BestTimes to match them.
  Window() {
    form.CourseNo = 1;
    form.CoursesOpen = 1;
    form.GhostMode = 1;
    form.SeMode = 2;
    form.BgmOn = 1;
    // Time limits for courses 1 to 4, stored at index course number minus one. Course 1's 3270
    // decides whether the finishes below open course 2.
    const int32_t unlock[4] = {3270, 4500, 3780, 5400};
    for (int i = 0; i < 4; ++i) form.UnlockTimes[i] = unlock[i];
    form.BestTimes[0] = form.BestTimes[1] = kNoTime;
  }
  // Reads each log line as frame number, kind and the rest, and returns the rest for the lines of
  // the given kind, in log order. The frame number is dropped, so expectations need not know when
  // a line was written.
  std::vector<std::string> Lines(const std::string& kind) const {
    std::vector<std::string> out;
    for (const std::string& line : sys.Log()) {
      std::istringstream in(line);
      std::string frame, k, rest;
      in >> frame >> k;
      std::getline(in, rest);
      // getline leaves the space after the kind at the front of rest, and substr(1) removes it.
      // The empty check is needed because substr(1) on an empty string throws.
      if (k == kind) out.push_back(rest.empty() ? rest : rest.substr(1));
    }
    return out;
  }
  // The player's run: n events 100, 20200, 300, ... and its finishing time.
  void Finish(int32_t time, int n = 6) {
    CarRecord& car = form.Cars[0];
    car.Playback = 0;
    for (int i = 0; i < n; ++i) car.Events[i] = 100 * (i + 1) + (i % 2 ? kReleaseOffset : 0);
    // The mark goes right behind the last event and EventIndex points at it, the same state
    // LapCheck leaves after a finish. n must therefore stay below the length of the event list.
    car.Events[n] = kEndOfEvents;
    car.EventIndex = static_cast<int16_t>(n);
    car.Finished = 1;
    car.FinishTime = time;
    // Called directly, with no race run, so everything it reads from car 0 has to be filled in
    // above.
    form.PlayerFinished();
  }
};

// A record file holds 1000 little-endian 32-bit events followed by the finishing time, which puts
// the time at byte 4000.
int32_t FileTime(const fs::path& path) { return GetLE32(ReadFile(path), 4000); }
int32_t FileEvent(const fs::path& path, int i) { return GetLE32(ReadFile(path), 4 * i); }

TEST(PlayerFinish, FirstRunBecomesRecord1AndRecord2IsWrittenEmpty) {
  TempDir dir;
  // The gst and sdt.dat paths in the test are relative and resolve inside the temporary folder.
  // Being declared after dir, this guard is destroyed before it.
  ScopedChdir cd(dir.path());
  Window w;
  w.form.Cars[1].Events[0] = 4242;  // what car slot 1 held before: it goes into record 2
  w.Finish(3000);
  EXPECT_EQ(FileTime("gst/hsr011.rpl"), 3000);
  EXPECT_EQ(FileEvent("gst/hsr011.rpl", 0), 100);
  EXPECT_EQ(FileEvent("gst/hsr011.rpl", 1), 200 + kReleaseOffset);
  EXPECT_EQ(FileEvent("gst/hsr011.rpl", 6), kEndOfEvents);
  // With no earlier best, record 2 still gets a file. It takes the events in car slot 1 and the
  // empty time, so the file exists but does not count as a run.
  EXPECT_EQ(FileTime("gst/hsr012.rpl"), kNoTime);
  EXPECT_EQ(FileEvent("gst/hsr012.rpl", 0), 4242);
  EXPECT_EQ(w.form.BestTimes[0], 3000);
  EXPECT_EQ(w.form.BestTimes[1], kNoTime);
  EXPECT_EQ(w.form.Cars[0].RecordTime, 3000);
  EXPECT_EQ(w.form.Cars[1].RecordTime, kNoTime);  // the buffer car stops: no old best to replay
  // Record 2 is logged before record 1: the old best moves down before the new run takes its
  // place.
  EXPECT_EQ(w.Lines("record"), (std::vector<std::string>{"2 999999", "1 3000"}));
  EXPECT_TRUE(fs::exists("sdt.dat"));
  // 3000 is within course 1's 3270: course 2 opens.
  EXPECT_EQ(w.form.CoursesOpen, 2);
}

TEST(PlayerFinish, TieBecomesTheNewBestAndTheOldBestMovesToSecond) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  WriteFile("gst/hsr011.rpl", ReplayFileBytes({11, 20022}, 3000));
  WriteFile("gst/hsr012.rpl", ReplayFileBytes({33, 20044}, 3500));
  Window w;
  // These must agree with the two files above, because the rank is worked out from BestTimes and
  // nothing in this test loads them from disk.
  w.form.BestTimes[0] = 3000;
  w.form.BestTimes[1] = 3500;
  w.form.CoursesOpen = 4;
  w.Finish(3000);
  EXPECT_EQ(FileEvent("gst/hsr011.rpl", 0), 100);
  EXPECT_EQ(FileTime("gst/hsr011.rpl"), 3000);
  // Record 2 now holds the old best's events, 11 and 20022. The former second run, which began
  // with 33, is gone.
  EXPECT_EQ(FileEvent("gst/hsr012.rpl", 0), 11);
  EXPECT_EQ(FileEvent("gst/hsr012.rpl", 1), 20022);
  EXPECT_EQ(FileTime("gst/hsr012.rpl"), 3000);
  EXPECT_EQ(w.form.BestTimes[0], 3000);
  EXPECT_EQ(w.form.BestTimes[1], 3000);
  // Car slot 1 now replays the old best.
  EXPECT_EQ(w.form.Cars[1].Events[0], 11);
  EXPECT_EQ(w.form.Cars[1].RecordTime, 3000);
  EXPECT_EQ(w.Lines("record"), (std::vector<std::string>{"2 3000", "1 3000"}));
  EXPECT_EQ(w.form.CoursesOpen, 4);
}

TEST(PlayerFinish, SecondBestReplacesOnlyRecord2) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  // Kept as whole file contents, so the comparison after the finish catches a change in any byte
  // of record 1.
  const std::string best = ReplayFileBytes({11, 20022}, 3000);
  WriteFile("gst/hsr011.rpl", best);
  WriteFile("gst/hsr012.rpl", ReplayFileBytes({33, 20044}, 3500));
  Window w;
  w.form.BestTimes[0] = 3000;
  w.form.BestTimes[1] = 3500;
  // Slower than 3000 but faster than 3500, so it ranks second and record 1 must stay as it was.
  w.Finish(3200);
  EXPECT_EQ(ReadFile("gst/hsr011.rpl"), best);
  EXPECT_EQ(FileTime("gst/hsr012.rpl"), 3200);
  EXPECT_EQ(FileEvent("gst/hsr012.rpl", 0), 100);
  EXPECT_EQ(w.form.BestTimes[1], 3200);
  EXPECT_EQ(w.Lines("record"), (std::vector<std::string>{"2 3200"}));
}

TEST(PlayerFinish, SlowerRunWritesNoRecordButSavesTheSettings) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  const std::string best = ReplayFileBytes({11, 20022}, 3000);
  const std::string second = ReplayFileBytes({33, 20044}, 3500);
  WriteFile("gst/hsr011.rpl", best);
  WriteFile("gst/hsr012.rpl", second);
  Window w;
  w.form.BestTimes[0] = 3000;
  w.form.BestTimes[1] = 3500;
  // Slower than both records, so neither file may change, yet the settings file must still appear.
  w.Finish(3600);
  EXPECT_EQ(ReadFile("gst/hsr011.rpl"), best);
  EXPECT_EQ(ReadFile("gst/hsr012.rpl"), second);
  EXPECT_TRUE(w.Lines("record").empty());
  EXPECT_TRUE(fs::exists("sdt.dat"));
  EXPECT_EQ(w.form.CoursesOpen, 1);  // 3600 is over course 1's 3270
}

TEST(PlayerFinish, OverflowedRunIsNotKeptAndSaysSo) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  Window w;
  CarRecord& car = w.form.Cars[0];
  car.Playback = 0;
  // This special index says that the run had more pedal changes than the list can hold, so the
  // list cannot reproduce the run up to its finish.
  car.EventIndex = kEventsOverflowed;
  car.Finished = 1;
  car.FinishTime = 3000;
  ::testing::internal::CaptureStderr();
  w.form.PlayerFinished();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("not kept as a record"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists("gst/hsr011.rpl"));
  EXPECT_FALSE(fs::exists("gst/hsr012.rpl"));
  EXPECT_EQ(w.form.BestTimes[0], kNoTime);
  EXPECT_TRUE(w.Lines("record").empty());
  EXPECT_TRUE(fs::exists("sdt.dat"));
  EXPECT_EQ(w.form.CoursesOpen, 2);  // the finish itself counts
}

TEST(PlayerFinish, ReplayOpensTheNextCourseButNeverChangesRecords) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  Window w;
  w.form.Cars[0].Playback = 1;
  w.form.Cars[0].Finished = 1;
  // As a driven run, 3100 would beat the empty record. Playback is what keeps it out of the
  // records, while the time still meets course 1's limit of 3270.
  w.form.Cars[0].FinishTime = 3100;
  w.form.PlayerFinished();
  EXPECT_FALSE(fs::exists("gst/hsr011.rpl"));
  EXPECT_EQ(w.form.BestTimes[0], kNoTime);
  EXPECT_EQ(w.form.CoursesOpen, 2);
  EXPECT_TRUE(fs::exists("sdt.dat"));
}

// ---- standings ----

// Cars 0..8 with the given progress (lap, pos); all valid, none finished.
void PlaceCars(RaceState& race, const std::vector<std::pair<int, float>>& progress) {
  // One entry per racing car, at most nine. The slots past the entrants keep whatever lap and
  // position they had.
  race.Entrants = static_cast<uint8_t>(progress.size());
  race.Finishers = 0;
  for (int i = 0; i < 9; ++i) {
    // Place and Order start as each other's inverse: car i is in place 8 - i, and that place holds
    // car i. The order is reversed on purpose, so the expected standings cannot come from a
    // starting order that was left alone.
    race.Cars[i].Place = static_cast<uint8_t>(8 - i);
    race.Order[i] = static_cast<uint8_t>(8 - i);
    race.Cars[i].Finished = 0;
    // A real time makes the slot count as a ranked car. Tests that need an empty slot overwrite it
    // with kNoTime afterwards.
    race.Cars[i].RecordTime = 3000;
  }
  for (size_t i = 0; i < progress.size(); ++i) {
    race.Cars[i].Lap = static_cast<uint8_t>(progress[i].first);
    race.Cars[i].Pos = progress[i].second;
  }
}

std::vector<int> OrderOf(const RaceState& race) {
  std::vector<int> out;
  for (int p = 0; p < race.Entrants; ++p) out.push_back(race.Order[p]);
  return out;
}

TEST(Standings, PlayerThirdAmongEightGhosts) {
  RaceState race;
  CourseState course = Lap1000();
  // Ghost 1 leads by its lap despite its position of 10. Ghost 2 at 800 comes next, then the
  // player at 500, which is place 2 because places count from 0.
  PlaceCars(race, {{0, 500}, {1, 10}, {0, 800}, {0, 400}, {0, 300}, {0, 200}, {0, 100}, {0, 50}, {0, 20}});
  UpdateStandings(race, course);
  EXPECT_EQ(race.Cars[0].Place, 2);
  EXPECT_EQ(OrderOf(race), (std::vector<int>{1, 2, 0, 3, 4, 5, 6, 7, 8}));
  for (int p = 0; p < 9; ++p) EXPECT_EQ(race.Cars[race.Order[p]].Place, p);
  // Progress changes: ghost 8 overtakes everyone, ghost 1 drops to last.
  race.Cars[8].Lap = 2;
  race.Cars[1].Lap = 0;
  race.Cars[1].Pos = 5;
  UpdateStandings(race, course);
  EXPECT_EQ(OrderOf(race), (std::vector<int>{8, 2, 0, 3, 4, 5, 6, 7, 1}));
  // Still place 2: ghost 8 has passed the player and ghost 1 has dropped behind.
  EXPECT_EQ(race.Cars[0].Place, 2);
}

TEST(Standings, GhostLevelWithTheLeaderGoesInFront) {
  RaceState race;
  CourseState course = Lap1000();
  PlaceCars(race, {{0, 500}, {0, 500}, {0, 100}});
  UpdateStandings(race, course);
  EXPECT_EQ(OrderOf(race), (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(race.Cars[0].Place, 1);
}

TEST(Standings, FinishedCarsKeepTheirPlaces) {
  RaceState race;
  CourseState course = Lap1000();
  // By progress the unfinished cars rank as ghost 2 at lap 2 and 950, ghost 1 at lap 2 and 900,
  // then ghost 3. The first update must put them in that order behind the player, which gives
  // ghost 2 the place 1 it then finishes in.
  PlaceCars(race, {{3, 50}, {2, 900}, {2, 950}, {1, 0}});
  // The player finished first (place 0); ghost 2 then finished too, in place 1.
  race.Cars[0].Finished = 1;
  race.Cars[0].Place = 0;
  race.Finishers = 1;
  UpdateStandings(race, course);
  EXPECT_EQ(OrderOf(race), (std::vector<int>{0, 2, 1, 3}));
  race.Cars[2].Finished = 1;
  race.Cars[2].Lap = 3;
  race.Finishers = 2;
  // Ghost 1 is now far ahead by progress but unfinished: it stays behind the finishers.
  race.Cars[1].Lap = 2;
  race.Cars[1].Pos = 999;
  race.Cars[0].Lap = 4;  // the player drives on after the finish
  // Relies on the places left by the first update: finished cars keep the Place they had, so the
  // player's extra lap cannot reorder them.
  UpdateStandings(race, course);
  EXPECT_EQ(OrderOf(race), (std::vector<int>{0, 2, 1, 3}));
  EXPECT_EQ(race.Cars[2].Place, 1);
  EXPECT_EQ(race.Cars[1].Place, 2);
  EXPECT_EQ(race.Cars[3].Place, 3);
}

TEST(Standings, StayAPermutationOrderedByProgressAsCarsFinish) {
  // Seeded races of 1..9 entrants with cars at random speeds, finishing after three laps in any
  // order (the player first, in between or last): after every frame's standings the places are a
  // permutation, each car's Place matches Order, the finishers hold the first places and the others
  // follow by progress.
  std::mt19937 rng(12345);
  CourseState course = Lap1000();
  for (int trial = 0; trial < 300; ++trial) {
    RaceState race;
    std::uniform_int_distribution<int> entrants_of(1, 9);
    const int entrants = entrants_of(rng);
    std::vector<std::pair<int, float>> start(entrants, {0, 0.0f});
    PlaceCars(race, start);
    std::uniform_real_distribution<float> speed_of(5.0f, 40.0f);
    for (int frame = 0; frame < 400; ++frame) {
      for (int i = 0; i < entrants; ++i) {
        CarRecord& car = race.Cars[i];
        car.Pos += speed_of(rng);
        // One subtraction is enough, since a step is at most about 40 and a lap is 1000.
        if (car.Pos >= 1000) {
          car.Pos -= 1000;
          ++car.Lap;
          // Tested only when the line is crossed, so a car is counted in Finishers once, although
          // it drives on to laps 4 and beyond.
          if (car.Lap == 3) {
            car.Finished = 1;
            ++race.Finishers;
          }
        }
      }
      UpdateStandings(race, course);
      std::vector<int> seen(entrants, 0);
      for (int p = 0; p < entrants; ++p) {
        const int c = race.Order[p];
        // Checked before c is used as an index into seen; ASSERT_LT leaves the test on failure.
        ASSERT_LT(c, entrants) << "trial " << trial << " frame " << frame;
        ++seen[c];
        ASSERT_EQ(race.Cars[c].Place, p) << "trial " << trial << " frame " << frame;
        if (p < race.Finishers) {
          ASSERT_EQ(race.Cars[c].Finished, 1) << "trial " << trial << " frame " << frame;
        } else if (p > race.Finishers) {
          // The comparison starts one place behind the first unfinished car. At p equal to
          // Finishers the car ahead has finished, and progress does not decide that pair.
          const CarRecord& ahead = race.Cars[race.Order[p - 1]];
          ASSERT_GE(ahead.Lap * 1000.0 + ahead.Pos, race.Cars[c].Lap * 1000.0 + race.Cars[c].Pos)
              << "trial " << trial << " frame " << frame;
        }
      }
      // Together with the range check above, one appearance per car proves that the first places
      // are a permutation of the entrants.
      for (int c = 0; c < entrants; ++c) ASSERT_EQ(seen[c], 1) << "trial " << trial << " car " << c;
    }
  }
}

TEST(Standings, UnrankedSlotsInsideTheEntrantsAreLeftUnplaced) {
  RaceState race;
  CourseState course = Lap1000();
  PlaceCars(race, {{0, 500}, {0, 0}, {0, 900}});
  race.Cars[1].RecordTime = kNoTime;  // a missing first record file in ghost mode 2
  UpdateStandings(race, course);
  // Ten lies outside the places 0 to 8, so the empty slot cannot be mistaken for a placed car. The
  // player at 500 is then second, behind ghost 2 at 900, with no gap left for slot 1.
  EXPECT_EQ(race.Cars[1].Place, 10);
  EXPECT_EQ(race.Cars[2].Place, 0);
  EXPECT_EQ(race.Cars[0].Place, 1);
}

// The places beyond the entrants hold the other slots from 8 down, never a car that races: the scene
// walks all nine places, and the set-up's 8 .. 0 left there would draw ghost 1 a second time.
TEST(Standings, PlayerAloneIsFirstAndThePlacesBeyondHoldTheOtherSlots) {
  RaceState race;
  CourseState course = Lap1000();
  PlaceCars(race, {{0, 500}});
  UpdateStandings(race, course);
  EXPECT_EQ(race.Cars[0].Place, 0);
  EXPECT_EQ(race.Order[0], 0);
  // Place 1 holds car 8, place 2 car 7, and so on to car 1 in place 8.
  for (int p = 1; p < 9; ++p) EXPECT_EQ(race.Order[p], 9 - p);
}

// ---- ghosts at set-up ----

// A small course file and the settings the set-up reads, in the current folder.
void WriteCourse() { WriteFile("./crs01.csd", CourseFileBytes(Lap1000())); }

TEST(Ghosts, OnlyThreeGhostFilesGiveFourEntrantsTheOthersStandStill) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  WriteCourse();
  for (int n = 1; n <= 3; ++n) {
    // A list with nothing but the end mark is a run with the pedal held throughout, so these
    // ghosts keep driving. The times 2001 to 2003 differ, to show which file ended up in which
    // slot.
    WriteFile("gst/gst01" + std::to_string(n) + "s.rpl", ReplayFileBytes({kEndOfEvents}, 2000 + n));
  }
  WriteFile("gst/gst015f.rpl", ReplayFileBytes({kEndOfEvents}, 2000));  // the other set: not raced
  Window w;
  w.form.GhostMode = 1;
  w.form.GhostSet = 0;
  w.form.SetUpRace();
  // The player and the three ghosts whose files exist.
  EXPECT_EQ(w.form.Entrants, 4);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(w.form.Cars[n].RecordTime, 2000 + n);
  for (int n = 4; n <= 8; ++n) {
    EXPECT_EQ(w.form.Cars[n].RecordTime, kNoTime);
    EXPECT_EQ(w.form.Cars[n].Playback, 1);
  }
  EXPECT_EQ(w.Lines("mci").back(), "play BGM1 notify from 0");
  RecordingHooks hooks;
  // The form is passed twice because it serves as both the race state and the course state.
  RaceContext c{w.form, w.form, hooks};
  int16_t wipe = 640;
  // The frames below 119 are the pre-start, in which no car moves. The remaining 280 or so give
  // the ghosts time to complete a lap.
  for (int f = 0; f < 400; ++f) RaceFrameLogic(c, wipe, 9);
  // Total distance, laps included, since Pos drops back at the line and would look small just
  // after a crossing.
  for (int n = 1; n <= 3; ++n) EXPECT_GT(w.form.Cars[n].Pos + 1000.0f * w.form.Cars[n].Lap, 1000.0f) << n;
  for (int n = 4; n <= 8; ++n) EXPECT_EQ(w.form.Cars[n].Pos, 0.0f) << n;
  // Four entrants have the places 0 to 3, so the five standing slots must not push the player
  // further back.
  EXPECT_LE(w.form.Cars[0].Place, 3);
}

TEST(Ghosts, ModesAndReplay) {
  struct Case {
    uint8_t mode, replay;
    int entrants;
    int32_t car0_time, car1_time, car3_time;
    uint8_t car0_playback;
  };
  // Modes 0, 1 and 2 race no ghosts, the ghost files or the two records. In mode 2 with replay,
  // the best run of 3000 is loaded into car 0 as well as car 1, and car 0 becomes a playback car.
  const Case cases[] = {
      {0, 0, 1, 0, kNoTime, kNoTime, 0},     // no ghosts: every slot empty
      {1, 0, 9, 0, 2001, 2003, 0},           // the eight ghost files of set "s"
      {2, 0, 3, 0, 3000, kNoTime, 0},        // the two records in cars 1 and 2
      {2, 1, 3, 3000, 3000, kNoTime, 1},     // replay mode: the best run in car 0
  };
  for (const Case& tc : cases) {
    TempDir dir;
    ScopedChdir cd(dir.path());
    WriteCourse();
    // Every case gets all eight ghost files and both records, so the differences in entrants and
    // times come from the mode and the replay flag alone.
    for (int n = 1; n <= 8; ++n) {
      WriteFile("gst/gst01" + std::to_string(n) + "s.rpl", ReplayFileBytes({kEndOfEvents}, 2000 + n));
    }
    WriteFile("gst/hsr011.rpl", ReplayFileBytes({kEndOfEvents}, 3000));
    WriteFile("gst/hsr012.rpl", ReplayFileBytes({kEndOfEvents}, 3100));
    Window w;
    w.form.GhostMode = tc.mode;
    w.form.ReplayMode = tc.replay;
    w.form.SetUpRace();
    EXPECT_EQ(w.form.Entrants, tc.entrants) << int(tc.mode);
    EXPECT_EQ(w.form.Cars[0].RecordTime, tc.car0_time) << int(tc.mode);
    EXPECT_EQ(w.form.Cars[0].Playback, tc.car0_playback) << int(tc.mode);
    // The pedal starts down for a driven car and up for a replayed one.
    EXPECT_EQ(w.form.Pedal[0], 1 - tc.car0_playback);
    EXPECT_EQ(w.form.Cars[1].RecordTime, tc.car1_time) << int(tc.mode);
    EXPECT_EQ(w.form.Cars[3].RecordTime, tc.car3_time) << int(tc.mode);
    for (int n = 1; n <= 8; ++n) EXPECT_EQ(w.form.Cars[n].Playback, 1);
    // The records' times are loaded in every mode, even when the records themselves do not race.
    EXPECT_EQ(w.form.BestTimes[0], 3000);
    EXPECT_EQ(w.form.BestTimes[1], 3100);
  }
}

}  // namespace

// Empty ghost slots among the entrants (a missing ghost file before later ones, a car emptied after a
// new best), finished cars and any progress: the first Entrants places hold each entrant exactly once,
// and all nine places every car slot once, frame after frame.
TEST(Standings, OrderIsAlwaysAPermutationOfTheEntrants) {
  std::mt19937 rng(16);
  CourseState course = Lap1000();
  // Counts the checked frames that had an empty slot, so the test fails if the random draws hardly
  // ever produce the situation it is about.
  int frames_with_empty_slot = 0;
  for (int race_no = 0; race_no < 400; ++race_no) {
    RaceState race;
    const int entrants = 1 + static_cast<int>(rng() % 9);
    std::vector<std::pair<int, float>> progress(entrants);
    for (auto& p : progress) p = {static_cast<int>(rng() % 3), static_cast<float>(rng() % 1000)};
    PlaceCars(race, progress);
    bool empty = false;
    // Starts at 1 because slot 0 is the player's and is not emptied here.
    for (int i = 1; i < entrants; ++i)
      if (rng() % 3 == 0) race.Cars[i].RecordTime = kNoTime, empty = true;
    for (int frame = 0; frame < 60; ++frame) {
      for (int i = 0; i < entrants; ++i) {
        CarRecord& car = race.Cars[i];
        if (car.RecordTime >= kUnrankedTime && i > 0) continue;  // an empty slot never moves
        car.Pos += static_cast<float>(rng() % 40);
        if (car.Pos >= 1000) car.Pos -= 1000, ++car.Lap;
        if (car.Lap >= 3 && car.Finished == 0) {
          car.Finished = 1;
          // The finishing car takes the next free finishing place at once: the first gets 0, the
          // next 1. Another car may still hold the same Place until UpdateStandings runs.
          car.Place = static_cast<uint8_t>(race.Finishers++);
        }
      }
      // A car emptied in the middle of the race, as car 1 is after the player's first record.
      if (frame == 30 && entrants > 1 && rng() % 4 == 0) race.Cars[1].RecordTime = kNoTime, empty = true;
      UpdateStandings(race, course);
      std::vector<int> order = OrderOf(race);
      std::sort(order.begin(), order.end());
      std::vector<int> all(entrants);
      std::iota(all.begin(), all.end(), 0);
      // After sorting, the entrants' places must read 0 to entrants - 1, which rules out both a
      // missing and a repeated car. Whether the order follows progress is left to the other tests.
      ASSERT_EQ(order, all) << "race " << race_no << " frame " << frame;
      // All nine entries are taken, whatever the number of entrants, so a car that races cannot
      // turn up again in the places behind.
      std::vector<int> slots(race.Order, race.Order + 9);
      std::sort(slots.begin(), slots.end());
      std::vector<int> nine(9);
      std::iota(nine.begin(), nine.end(), 0);
      ASSERT_EQ(slots, nine) << "all nine places, race " << race_no << " frame " << frame;
      frames_with_empty_slot += empty ? 1 : 0;
    }
  }
  // Out of 400 races of 60 frames, 24000 checks in all.
  EXPECT_GT(frames_with_empty_slot, 5000);
}
