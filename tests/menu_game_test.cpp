// The whole game as a player plays it, on the headless backend: start-up, title, menu, races, menu, ...,
// quit; and three hundred races in one run without the call stack or the memory growing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/numbers.h"
#include "heap_count.h"
#include "menu_scenario.h"

namespace {

using namespace menu_testing;
using platform::VK_ESCAPE;

constexpr int kHold = 100000;  // "until the screen ends"

std::string TimeText(int32_t frames) {
  std::string text;
  quirvane::FormatSeconds(quirvane::MinF(static_cast<float>(frames / 60.0), 99.99f), text);
  return text;
}

// Title, menu, a race on course 1 that qualifies, the menu again with the record and course 2, a second
// and slower race, quit. Course 1 is a level road of 1100 units, so holding the pedal qualifies easily.
TEST(WholeGame, TwoRacesThenQuit) {
  FixtureDir dir;
  auto run = Play(dir.path(),
                  {.keys = Holds({StartFromTitle(),
                                  {Phase::Menu, 1, 40, 40, {'Z'}},
                                  // Race 1: the pedal held from the first frame to the end.
                                  {Phase::Race, 1, 1, kHold, {'Z'}},
                                  {Phase::Menu, 2, 40, 40, {'Z'}},
                                  // Race 2: the pedal let go for a while after the start.
                                  {Phase::Race, 2, 1, 200, {'Z'}},
                                  {Phase::Race, 2, 320, kHold, {'Z'}},
                                  {Phase::Menu, 3, 40, 40, {VK_ESCAPE}}}),
                   .captures = {{Phase::Menu, 1, 39}, {Phase::Menu, 2, 39}, {Phase::Menu, 3, 39}}});
  ASSERT_EQ(run->sys->player_finishes.size(), 2u);
  const int32_t first = run->sys->player_finishes[0], second = run->sys->player_finishes[1];
  EXPECT_LE(first, 3270) << "course 1's qualifying time";
  EXPECT_GT(second, first);
  EXPECT_EQ(run->sys->menu_visits, 3);
  EXPECT_EQ(run->sys->race_visits, 2);
  EXPECT_EQ(run->Count("unload"), 1u);
  EXPECT_EQ(run->Lines("msgbox").size(), 0u);

  // The menu before, between and after the races.
  const Surface* before = run->captures.Get(Phase::Menu, 1, 39);
  const Surface* between = run->captures.Get(Phase::Menu, 2, 39);
  const Surface* after = run->captures.Get(Phase::Menu, 3, 39);
  ASSERT_TRUE(before && between && after);
  EXPECT_EQ(PlateCount(*before), 1);
  EXPECT_EQ(TimeAt(*before, 95), "99.99");
  EXPECT_EQ(PlateCount(*between), 2) << "course 2 is open";
  EXPECT_EQ(SelectedCourse(*between), 1);
  EXPECT_EQ(TimeAt(*between, 95), TimeText(first)) << "the new record";
  EXPECT_EQ(Decode(between->Pixel(283, 253)), (AtlasPixel{kExp, 3, 3})) << "the replay caption";
  EXPECT_EQ(TimeAt(*after, 95), TimeText(first)) << "the slower run did not replace the best";

  // What the player keeps.
  EXPECT_EQ(ReadSettings(dir.path()), (Settings{.CoursesOpen = 2}));
  EXPECT_EQ(RecordTimeIn(RecordPath(dir.path(), 1, 1)), first);
  EXPECT_EQ(RecordTimeIn(RecordPath(dir.path(), 1, 2)), second);
  EXPECT_FALSE(fs::exists(RecordPath(dir.path(), 2, 1)));

  // Each menu visit silenced the race before it; each race played course 1's music once.
  EXPECT_EQ(run->Count("mci", "play BGM1 notify from 0"), 2u);
  EXPECT_EQ(run->Count("mci", "stop BGM1 notify"), 3u);
}

// The heap the headless backend's event log holds (it keeps every line); it grows with the run and is
// not the game's.
size_t LogHeap(const std::vector<std::string>& log) {
  size_t bytes = log.capacity() * sizeof(std::string) + 16;
  for (const std::string& line : log)
    if (line.capacity() > 15) bytes += line.capacity() + 1 + 16;
  return bytes;
}

// Three hundred races in one run: Z in the menu, Esc at once in the race, again and again. The stack is
// as deep at the last menu and race as at the first, and the heap does not grow.
TEST(WholeGame, ThreeHundredRacesInOneRun) {
  constexpr int kRaces = 300;
  testing_support::GameDirCopy dir;
  WriteSettings(dir.path(), {.FrameSkip = 3});  // the logic runs every frame; fewer pictures to draw

  struct Probe {
    const void* menu_stack = nullptr;
    const void* race_stack = nullptr;
    size_t heap = 0;
  };
  std::vector<Probe> probes(kRaces + 2);
  auto run = Play(dir.path(),
                  {.keys = Holds({StartFromTitle(),
                                  {Phase::Menu, 0, 2, 2, {'Z'}},
                                  {Phase::Race, 0, 1, 3, {VK_ESCAPE}},
                                  {Phase::Menu, kRaces + 1, 2, 2, {VK_ESCAPE}}}),
                   .close_at_frame = 100000,
                   .configure = [&](DrivenSystem& sys) {
                     sys.on_mci = [&](const Moment& m, std::string_view cmd) {
                       if (m.visit > kRaces + 1) return;
                       Probe& p = probes[m.visit];
                       if (m.phase == Phase::Menu && cmd == "stop BGM1 notify") {
                         p.menu_stack = __builtin_frame_address(0);
                         p.heap = testing_support::HeapInUse() - LogHeap(sys.Log());
                       } else if (m.phase == Phase::Race && cmd.starts_with("play BGM")) {
                         p.race_stack = __builtin_frame_address(0);
                       }
                     };
                   }});
  ASSERT_EQ(run->sys->race_visits, kRaces);
  ASSERT_EQ(run->sys->menu_visits, kRaces + 1);
  EXPECT_EQ(run->Count("unload"), 1u);
  EXPECT_EQ(run->Count("exit", "esc"), static_cast<size_t>(kRaces)) << "every race was left with Esc";
  ASSERT_NE(probes[1].menu_stack, nullptr);
  ASSERT_NE(probes[1].race_stack, nullptr);
  EXPECT_EQ(probes[kRaces].menu_stack, probes[1].menu_stack);
  EXPECT_EQ(probes[kRaces + 1].menu_stack, probes[1].menu_stack);
  EXPECT_EQ(probes[kRaces].race_stack, probes[1].race_stack);
  const long long growth = static_cast<long long>(probes[kRaces].heap) - static_cast<long long>(probes[10].heap);
  EXPECT_LT(growth, 64 * 1024) << "heap at menu visit 10: " << probes[10].heap << ", at " << kRaces << ": "
                               << probes[kRaces].heap;
}

}  // namespace
