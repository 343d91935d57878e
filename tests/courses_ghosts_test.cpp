// The ghost files that come with the game: every one, raced by the game as a ghost and replayed as the
// player's car, finishes at exactly the time stored in it. Any change to the driving model moves some
// of these 64 finishes (each run takes dozens of jumps and lifts on the exact frame), so these tests
// fail then: the files must be generated again (they are, by the content builder).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/form1.h"
#include "content/ghosts/ghost_runs.h"
#include "data/course_file.h"
#include "data/file_io.h"
#include "data/replay_file.h"
#include "platform/headless/headless_system.h"
#include "race/race_logic.h"
#include "race/race_sim.h"
#include "test_support.h"
#include "tools/course/planner.h"

namespace {

namespace fs = std::filesystem;
using testing_support::GameDirCopy;
using testing_support::GameRun;
using testing_support::ReadFile;
using testing_support::ScopedChdir;
using testing_support::WriteFile;

constexpr int32_t kQualifying[4] = {3270, 4500, 3780, 5400};

// "0", the course and the ghost's number, as the game names it.
std::string NamePart(int course, int n) {
  char name[8];
  std::snprintf(name, sizeof name, "0%d%d", course, n);
  return name;
}

std::string GhostName(int course, int n, int set) {
  return quirvane::ReplayPath(NamePart(course, n), 0, static_cast<uint8_t>(set));
}

int32_t StoredTime(const std::string& bytes) {
  std::vector<uint8_t> image(bytes.begin(), bytes.end());
  int32_t events[quirvane::kMaxEvents];
  int32_t time = 0;
  EXPECT_TRUE(quirvane::ParseReplayFile(image, events, &time));
  return time;
}

// The settings file the game reads at start-up: the given ghosts, every course open, frame skip 3.
void WriteSettings(const fs::path& dir, uint8_t ghost_mode, uint8_t ghost_set) {
  ScopedChdir cd(dir);
  platform::HeadlessSystem sys;
  quirvane::Form1 form(sys);
  form.CoursesOpen = 5;
  form.GhostMode = ghost_mode;
  form.GhostSet = ghost_set;
  form.BgmOn = 0;
  form.SeMode = 0;
  form.FrameSkip = 3;
  form.NightMode = 0;
  form.SaveSettings();
}

// One race of the whole game on the course, the player's keys untouched; in replay mode when asked.
std::unique_ptr<GameRun> RunRace(const fs::path& dir, int course, bool replay) {
  auto run = std::make_unique<GameRun>();
  std::vector<platform::KeyTimelineEntry> timeline;
  std::string error;
  if (!platform::ParseKeyScript("0 -\n", &timeline, &error)) throw std::runtime_error(error);
  run->sys.SetKeyTimeline(std::move(timeline));
  run->sys.SetCloseAtFrame(7000);
  ScopedChdir cd(dir);
  run->form = std::make_unique<quirvane::Form1>(run->sys);
  run->form->DirectRaceCourse = static_cast<uint8_t>(course);
  run->form->ReplayMode = replay ? 1 : 0;
  run->form->Form_Load();
  run->sys.Finish();
  return run;
}

// "finish CAR TIME" lines of the log, by car.
std::map<int, int32_t> Finishes(const GameRun& run) {
  std::map<int, int32_t> out;
  for (const std::string& line : run.Lines("finish")) {
    std::istringstream in(line);
    int car = 0;
    int32_t time = 0;
    in >> car >> time;
    out[car] = time;
  }
  return out;
}

// The 64 files as the expected text tests/golden/ghosts.txt lists them: name, finishing time, number of
// events and a hash of all 4004 bytes. The files are generated at build time, so a change to the
// driving model (or to a course, or to the planner) makes new ones, and this test tells: look at the
// new times, and if the change is meant, write the text again with
//   QUIRVANE_UPDATE_GOLDEN=1 <build>/quirvane_tests --gtest_filter='ShippedGhosts.MatchTheExpectedText'
TEST(ShippedGhosts, MatchTheExpectedText) {
  std::ostringstream actual;
  for (int course = 1; course <= 4; ++course) {
    for (int set = 1; set >= 0; --set) {
      for (int n = 1; n <= 8; ++n) {
        const std::string bytes = ReadFile(fs::path(QUIRVANE_GAME_DIR) / GhostName(course, n, set));
        uint64_t hash = 1469598103934665603ull;  // FNV-1a
        for (unsigned char b : bytes) hash = (hash ^ b) * 1099511628211ull;
        std::vector<uint8_t> image(bytes.begin(), bytes.end());
        int32_t events[quirvane::kMaxEvents];
        int32_t time = 0;
        int count = 0;
        if (quirvane::ParseReplayFile(image, events, &time))
          while (count < quirvane::kMaxEvents && events[count] != quirvane::kEndOfEvents) ++count;
        char line[96];
        std::snprintf(line, sizeof line, "%s %d %d %016llx\n", GhostName(course, n, set).c_str() + 4, time, count,
                      static_cast<unsigned long long>(hash));
        actual << line;
      }
    }
  }
  const fs::path golden = fs::path(QUIRVANE_SOURCE_DIR) / "tests" / "golden" / "ghosts.txt";
  if (const char* update = std::getenv("QUIRVANE_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    WriteFile(golden, actual.str());
    std::printf("updated %s\n", golden.string().c_str());
    return;
  }
  const std::string expected = ReadFile(golden);
  ASSERT_FALSE(expected.empty()) << golden << " is missing (QUIRVANE_UPDATE_GOLDEN=1 writes it)";
  std::istringstream want(expected), got(actual.str());
  std::string w, g;
  while (std::getline(want, w)) {
    std::getline(got, g);
    EXPECT_EQ(g, w) << "the ghost file differs from the expected text";
  }
}

TEST(ShippedGhosts, AllSixtyFourFilesAreThereAndHoldARun) {
  for (int course = 1; course <= 4; ++course) {
    for (int set = 0; set < 2; ++set) {
      int32_t previous = 0;
      for (int n = 1; n <= 8; ++n) {
        const fs::path path = fs::path(QUIRVANE_GAME_DIR) / GhostName(course, n, set);
        SCOPED_TRACE(path.string());
        const std::string bytes = ReadFile(path);
        ASSERT_EQ(bytes.size(), quirvane::kReplayFileBytes);
        const int32_t time = StoredTime(bytes);
        EXPECT_GE(time, 1);
        EXPECT_LT(time, quirvane::kClockLimit);  // the race's clock stops there
        EXPECT_GT(time, previous) << "ghost 1 is the fastest of its set, and no two finish together";
        previous = time;
      }
    }
  }
}

// Every ghost of a set in one race of the game (ghost mode 1): each crosses the line for the third
// time on the frame its file says.
class ShippedGhostRace : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(ShippedGhostRace, EveryGhostFinishesAtItsRecordedTime) {
  const auto [course, set] = GetParam();
  GameDirCopy dir;
  WriteSettings(dir.path(), 1, static_cast<uint8_t>(set));
  auto run = RunRace(dir.path(), course, false);
  const std::map<int, int32_t> finishes = Finishes(*run);
  EXPECT_EQ(run->form->Entrants, 9);
  for (int n = 1; n <= 8; ++n) {
    const int32_t stored = StoredTime(ReadFile(dir.path() / GhostName(course, n, set)));
    ASSERT_TRUE(finishes.count(n)) << "ghost " << n << " did not finish";
    EXPECT_EQ(finishes.at(n), stored) << "ghost " << n;
  }
  EXPECT_FALSE(finishes.count(0)) << "the idle player does not finish";
}

INSTANTIATE_TEST_SUITE_P(CoursesAndSets, ShippedGhostRace,
                         testing::Values(std::pair{1, 0}, std::pair{1, 1}, std::pair{2, 0}, std::pair{2, 1},
                                         std::pair{3, 0}, std::pair{3, 1}, std::pair{4, 0}, std::pair{4, 1}),
                         [](const testing::TestParamInfo<std::pair<int, int>>& info) {
                           return "Course" + std::to_string(info.param.first) +
                                  (info.param.second == 0 ? "SetS" : "SetF");
                         });

// Every file replayed as the player's car (Playback 1), loaded by the game's own loader: the car
// finishes at the stored time, and the list's events are all used up by then.
TEST(ShippedGhosts, EveryFileReplayedAsThePlayersCarFinishesAtItsTime) {
  GameDirCopy dir;
  ScopedChdir cd(dir.path());
  platform::HeadlessSystem sys;
  quirvane::Form1 form(sys);
  for (int course = 1; course <= 4; ++course) {
    form.CourseNo = static_cast<uint8_t>(course);
    form.NightMode = 0;
    form.LoadCourse();
    ASSERT_EQ(form.QuitFlag, 0);
    for (int set = 0; set < 2; ++set) {
      form.GhostSet = static_cast<uint8_t>(set);
      for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(GhostName(course, n, set));
        form.LoadReplay(0, NamePart(course, n), 0);
        const int32_t stored = form.Cars[0].RecordTime;
        ASSERT_LT(stored, quirvane::kUnrankedTime);
        quirvane::RaceState& race = form;
        quirvane::CourseState& track = form;
        quirvane::BeginSimRace(race, track, 0, true);
        quirvane::NoInputHooks hooks;
        quirvane::RaceContext c{race, track, hooks};
        int16_t wipe = 640;
        while (!quirvane::RaceOver(race) && form.Cars[0].Finished == 0) quirvane::RaceFrameLogic(c, wipe, 1);
        EXPECT_EQ(form.Cars[0].Finished, 1);
        EXPECT_EQ(form.Cars[0].FinishTime, stored);
        // The run's last event is behind it: the next one is the end mark, a release no race reaches.
        int32_t next = 0;
        ASSERT_TRUE(quirvane::NextEvent(form.Cars[0], &next));
        EXPECT_EQ(next, quirvane::kEndOfEvents);
      }
    }
  }
}

// The best ghost of each course, copied as the course's record, watched in the game's replay mode.
class ShippedBestReplay : public testing::TestWithParam<int> {};

TEST_P(ShippedBestReplay, FinishesAtItsTimeInReplayMode) {
  const int course = GetParam();
  GameDirCopy dir;
  WriteSettings(dir.path(), 0, 1);
  const std::string best = ReadFile(dir.path() / GhostName(course, 1, 1));
  WriteFile(dir.path() / quirvane::ReplayPath(NamePart(course, 1), 1, 0), best);
  auto run = RunRace(dir.path(), course, true);
  const std::map<int, int32_t> finishes = Finishes(*run);
  ASSERT_TRUE(finishes.count(0));
  EXPECT_EQ(finishes.at(0), StoredTime(best));
  // A replay opens the next course when it qualifies (the best does), and writes no record.
  EXPECT_TRUE(run->Lines("record").empty());
  EXPECT_LE(StoredTime(best), kQualifying[course - 1]);
}

INSTANTIATE_TEST_SUITE_P(Courses, ShippedBestReplay, testing::Values(1, 2, 3, 4));

// The generator makes the same runs every time, and the shipped files are its runs for the shipped
// course (nothing stale, nothing that depends on which thread made it).
TEST(GhostGeneration, MakesTheShippedFilesAgain) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(quirvane::ReadWholeFile(std::string(QUIRVANE_GAME_DIR) + "/crs01.csd", &bytes));
  const quirvane::CourseParseResult course = quirvane::ParseCourseFile(bytes);
  ASSERT_EQ(course.Error, quirvane::CourseFileError::None);
  content::GhostSets sets;
  std::string error;
  ASSERT_TRUE(content::MakeGhostSets(course.Data, kQualifying[0], &sets, &error)) << error;
  for (int set = 0; set < 2; ++set) {
    for (int n = 1; n <= 8; ++n) {
      const content::GhostRun& run = set == 0 ? sets.slow[n - 1] : sets.fast[n - 1];
      int32_t list[quirvane::kMaxEvents];
      course_tool::FillEventList(run.events, list);
      const std::vector<uint8_t> image = quirvane::SerializeReplay(list, run.time);
      EXPECT_EQ(std::string(image.begin(), image.end()), ReadFile(fs::path(QUIRVANE_GAME_DIR) / GhostName(1, n, set)))
          << GhostName(1, n, set) << " (" << run.how << ")";
    }
  }
}

}  // namespace
