// The menu's keys, played through the whole game on the headless backend: course stepping, scrolling,
// the options and their sounds and device commands, the key latch and repeat delay, starting a race and
// quitting, and where the options end up saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "menu_scenario.h"

namespace {

using namespace menu_testing;
using platform::Rgb;
using platform::VK_DOWN;
using platform::VK_ESCAPE;
using platform::VK_LEFT;
using platform::VK_RIGHT;
using platform::VK_SPACE;
using platform::VK_UP;

constexpr int64_t kQuitAt = 90;  // menu frame of the Esc that ends most scenarios
constexpr int64_t kWipeFrames = 33;

// Keys held in frames n..until (only n when until is not given) of the first menu visit.
struct Tap {
  std::vector<int> keys;
  int64_t n;
  int64_t until = -1;
};

// Title, then the taps in the first menu visit, then Esc.
KeyFn MenuTaps(const std::vector<Tap>& taps, int64_t quit_at = kQuitAt) {
  std::vector<Hold> holds = {StartFromTitle(), {Phase::Menu, 1, quit_at, quit_at, {VK_ESCAPE}}};
  for (const Tap& t : taps) holds.push_back({Phase::Menu, 1, t.n, t.until < 0 ? t.n : t.until, t.keys});
  return Holds(holds);
}

// Taps of one key at menu frames 40, 50, 60, ... (ten frames apart, more than the repeat delay).
std::vector<Tap> Every10(std::vector<std::vector<int>> keys) {
  std::vector<Tap> taps;
  for (size_t i = 0; i < keys.size(); ++i) taps.push_back({keys[i], 40 + 10 * static_cast<int64_t>(i)});
  return taps;
}

bool InMenu(const Moment& m, int visit = 1) { return m.phase == Phase::Menu && m.visit == visit; }

// The selected course of every menu frame shown.
std::map<int64_t, int> SelectedByFrame(const fs::path& dir, KeyFn keys) {
  std::map<int64_t, int> selected;
  Play(dir, {.keys = std::move(keys), .observe = [&](const Moment& m, const Surface& s) {
               if (InMenu(m) && m.n >= kMenuOpen) selected[m.n] = SelectedCourse(s);
             }});
  return selected;
}

std::vector<int64_t> ChangeFrames(const std::map<int64_t, int>& values) {
  std::vector<int64_t> out;
  int previous = -1;
  for (auto [n, v] : values) {
    if (previous != -1 && v != previous) out.push_back(n);
    previous = v;
  }
  return out;
}

TEST(MenuKeys, DownHeldStepsOneCourseEveryNineFrames) {
  FixtureDir dir;
  WriteSettings(dir.path(), {.CoursesOpen = 4});
  auto selected = SelectedByFrame(dir.path(), Holds({StartFromTitle(),
                                                     {Phase::Menu, 1, 40, 75, {VK_DOWN}},
                                                     {Phase::Menu, 1, 120, 120, {VK_ESCAPE}}}));
  EXPECT_EQ(selected[39], 1);
  EXPECT_EQ(ChangeFrames(selected), (std::vector<int64_t>{40, 49, 58, 67}));
  EXPECT_EQ(selected[48], 2);
  EXPECT_EQ(selected[57], 3);
  EXPECT_EQ(selected[66], 4);
  EXPECT_EQ(selected[100], 1);
}

TEST(MenuKeys, CourseStepping) {
  struct Case {
    const char* name;
    uint8_t open;
    std::vector<Tap> taps;
    int course;
  };
  const Case cases[] = {
      {"Up and Down in one frame: Up only", 4, {{{VK_UP, VK_DOWN}, 40}}, 4},
      {"Down and Up in one frame: Up only", 3, {{{VK_DOWN, VK_UP}, 40}}, 3},
      {"Up from 1 wraps to the last", 4, Every10({{VK_UP}}), 4},
      {"Up twice", 4, Every10({{VK_UP}, {VK_UP}}), 3},
      {"Down round the list", 4, Every10({{VK_DOWN}, {VK_DOWN}, {VK_DOWN}, {VK_DOWN}}), 1},
      {"Down with three open", 3, Every10({{VK_DOWN}, {VK_DOWN}}), 3},
      {"Up with two open", 2, Every10({{VK_UP}}), 2},
      {"one open: Up stays", 1, Every10({{VK_UP}}), 1},
      {"one open: Down stays", 1, Every10({{VK_DOWN}, {VK_DOWN}}), 1},
      {"five open still lists four", 5, Every10({{VK_UP}}), 4},
      {"five open, Down past the fourth", 5, Every10({{VK_DOWN}, {VK_DOWN}, {VK_DOWN}, {VK_DOWN}}), 1},
      {"Up held for six frames acts once", 4, {{{VK_UP}, 40, 45}}, 4},
      {"Up held for ten frames acts twice", 4, {{{VK_UP}, 40, 49}}, 3},
      {"a release clears the repeat delay", 4, {{{VK_UP}, 40}, {{VK_UP}, 42}}, 3},
      {"Down held with Left: the delay still counts", 4, {{{VK_LEFT}, 39, 50}, {{VK_DOWN}, 40}, {{VK_DOWN}, 45}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureDir dir;
    WriteSettings(dir.path(), {.CoursesOpen = c.open});
    auto run = Play(dir.path(), {.keys = MenuTaps(c.taps), .keep_last = [](const Moment& m) { return InMenu(m); }});
    EXPECT_EQ(run->form->CourseNo, c.course);
    ASSERT_TRUE(run->last);
    EXPECT_EQ(SelectedCourse(*run->last), c.course);
    EXPECT_EQ(PlateCount(*run->last), std::min<int>(c.open, 4));
    EXPECT_EQ(run->Count("sound"), 1u) << "course changes do not beep (only the title's start sound)";
  }
}

// Right stops at round(LapLength / 10) and Left at 0; both act on every frame; a course change (even to
// the same course) resets the scroll.
TEST(MenuKeys, ScrollStopsAtTheCourseEndsAndResetsOnCourseChange) {
  struct Case {
    const char* name;
    uint8_t open;
    std::vector<Hold> holds;
    std::map<int64_t, int> scroll;  // menu frame -> scroll
    int course;
  };
  const Case cases[] = {
      {"right to the end, left to the start",
       2,
       {{Phase::Menu, 1, 40, 60, {VK_RIGHT}}, {Phase::Menu, 1, 70, 90, {VK_LEFT}}},
       {{39, 0}, {40, 10}, {51, 120}, {52, 124}, {60, 124}, {70, 114}, {81, 4}, {82, 0}, {90, 0}},
       1},
      {"down resets the scroll",
       2,
       {{Phase::Menu, 1, 40, 42, {VK_RIGHT}}, {Phase::Menu, 1, 50, 50, {VK_DOWN}}},
       {{42, 30}, {49, 30}, {50, 0}},
       2},
      {"one open course: down reloads course 1 and resets the scroll",
       1,
       {{Phase::Menu, 1, 40, 44, {VK_RIGHT}}, {Phase::Menu, 1, 50, 50, {VK_DOWN}}},
       {{44, 50}, {49, 50}, {50, 0}},
       1},
      {"right and left together stand still",
       1,
       {{Phase::Menu, 1, 40, 42, {VK_RIGHT}}, {Phase::Menu, 1, 50, 55, {VK_LEFT, VK_RIGHT}}},
       {{42, 30}, {55, 30}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureDir dir;
    WriteCourse(dir.path(), 1, 1235, {{0, 0, 0.0f, 5000}});  // the last scroll is 123.5, rounded to even: 124
    WriteSettings(dir.path(), {.CoursesOpen = c.open});
    std::vector<Hold> holds = c.holds;
    holds.push_back(StartFromTitle());
    holds.push_back({Phase::Menu, 1, 120, 120, {VK_ESCAPE}});
    std::map<int64_t, int> scroll;
    std::map<int64_t, Surface> pictures;
    auto run = Play(dir.path(), {.keys = Holds(holds), .observe = [&](const Moment& m, const Surface& s) {
                                   if (!InMenu(m)) return;
                                   scroll[m.n] = ScrollOf(s);
                                   if (m.n == 60) pictures[m.n] = s;
                                 }});
    for (auto [n, expected] : c.scroll) EXPECT_EQ(scroll[n], expected) << "menu frame " << n;
    EXPECT_EQ(run->form->CourseNo, c.course);
    if (pictures.count(60) && c.scroll.count(60)) {
      // At the largest scroll the finish marker stands at x 600, the start marker at 600 - 124.
      const uint32_t marker = Rgb(20, 40, 120);
      EXPECT_EQ(pictures[60].Pixel(476, 5), marker);
      EXPECT_EQ(pictures[60].Pixel(600, 5), marker);
      EXPECT_NE(pictures[60].Pixel(601, 5), marker);
    }
  }
}

// Key C: off, set "s", set "f", then the records only when the course has one, then off.
TEST(MenuKeys, GhostOptionCycle) {
  const AtlasPixel off{kExp, 373, 403}, set_s{kExp, 53, 403}, set_f{kExp, 153, 403}, records{kExp, 3, 463};
  struct Case {
    const char* name;
    bool record;
    std::vector<AtlasPixel> shown;  // before the first C, then after each of four
    uint8_t mode, set;              // at the end
  };
  const Case cases[] = {
      {"no record", false, {off, set_s, set_f, off, set_s}, 1, 0},
      {"with a record", true, {off, set_s, set_f, records, off}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureDir dir;
    if (c.record) WriteRecord(dir.path(), 1, 1, 3000);
    WriteSettings(dir.path(), {.GhostMode = 0, .GhostSet = 0});
    std::map<int64_t, AtlasPixel> ghost;
    auto run = Play(dir.path(), {.keys = MenuTaps(Every10({{'C'}, {'C'}, {'C'}, {'C'}})),
                                 .observe = [&](const Moment& m, const Surface& s) {
                                   if (InMenu(m)) ghost[m.n] = Decode(s.Pixel(323, 283));
                                 }});
    std::vector<AtlasPixel> shown;
    for (int64_t n : {39, 45, 55, 65, 75}) shown.push_back(ghost[n]);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(run->Count("sound", "snd/dec.wav"), 4u);
    Settings saved = ReadSettings(dir.path());
    EXPECT_EQ(saved.GhostMode, c.mode);
    EXPECT_EQ(saved.GhostSet, c.set);
  }
}

// (1, 1) without a record becomes (0, 1): the ghost set is kept.
TEST(MenuKeys, GhostOffWithoutRecordKeepsTheSet) {
  FixtureDir dir;
  WriteSettings(dir.path(), {.GhostMode = 1, .GhostSet = 1});
  auto run = Play(dir.path(), {.keys = MenuTaps(Every10({{'C'}}))});
  EXPECT_EQ(run->form->GhostMode, 0);
  EXPECT_EQ(run->form->GhostSet, 1);
}

// A course change to a course without a record turns replay and record ghosts off, keeps the ghost set.
TEST(MenuKeys, RecordCheckAfterCourseChange) {
  struct Case {
    const char* name;
    uint8_t ghost_mode;
    bool course2_record;
    int replay;
    int ghost_mode_after;
  };
  const Case cases[] = {
      {"record ghosts, to a course without a record", 2, false, 0, 0},
      {"ghost set, to a course without a record", 1, false, 0, 1},
      {"record ghosts, to a course with a record", 2, true, 1, 2},
      {"no ghosts, to a course without a record", 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureDir dir;
    WriteRecord(dir.path(), 1, 1, 3000);
    if (c.course2_record) WriteRecord(dir.path(), 2, 1, 4000);
    WriteSettings(dir.path(), {.CoursesOpen = 2, .GhostMode = c.ghost_mode});
    std::map<int64_t, AtlasPixel> marker;
    auto run = Play(dir.path(), {.keys = MenuTaps(Every10({{'R'}, {VK_DOWN}})),
                                 .observe = [&](const Moment& m, const Surface& s) {
                                   if (InMenu(m)) marker[m.n] = Decode(s.Pixel(273, 223));
                                 }});
    EXPECT_EQ(marker[45], (AtlasPixel{kExp, 273, 463})) << "the replay marker after R";
    EXPECT_EQ(run->form->CourseNo, 2);
    EXPECT_EQ(run->form->ReplayMode, c.replay);
    EXPECT_EQ(run->form->GhostMode, c.ghost_mode_after);
    EXPECT_EQ(marker[55] == (AtlasPixel{kExp, 273, 463}), c.replay == 1);
  }
}

// The options: which keys act, how often, with a beep, and what ends up in the settings file.
TEST(MenuKeys, OptionKeys) {
  struct Case {
    const char* name;
    Settings before;
    bool record;
    std::vector<Tap> taps;
    Settings after;
    int replay;
    size_t beeps;
  };
  const Settings d;  // the start-up defaults
  const Case cases[] = {
      {"R without a record does nothing", d, false, Every10({{'R'}}), d, 0, 0},
      {"R with a record", d, true, Every10({{'R'}}), d, 1, 1},
      {"R twice", d, true, {{{'R'}, 40}, {{'R'}, 42}}, d, 0, 2},
      {"R waits while G keeps the latch", d, true, {{{'G'}, 1, 45}, {{'R'}, 40}}, d, 0, 0},
      {"R with G in the same frame, latch free", d, true, {{{'R', 'G'}, 40}}, d, 1, 1},
      {"N with four open does nothing", {.CoursesOpen = 4}, false, Every10({{'N'}}), {.CoursesOpen = 4}, 0, 0},
      {"N with five open", {.CoursesOpen = 5}, false, Every10({{'N'}}), {.CoursesOpen = 5, .NightMode = 1}, 0, 1},
      {"N twice", {.CoursesOpen = 5}, false, Every10({{'N'}, {'N'}}), {.CoursesOpen = 5}, 0, 2},
      {"F cycles 0..3", d, false, {{{'F'}, 40}, {{'F'}, 42}, {{'F'}, 44}, {{'F'}, 46}, {{'F'}, 48}},
       {.FrameSkip = 1}, 0, 5},
      {"F three times", d, false, {{{'F'}, 40}, {{'F'}, 42}, {{'F'}, 44}}, {.FrameSkip = 3}, 0, 3},
      {"B turns the music off", d, false, Every10({{'B'}}), {.BgmOn = 0}, 0, 1},
      {"B twice", d, false, Every10({{'B'}, {'B'}}), d, 0, 2},
      {"S from 2 to 0 to 1: the beep at 0 is silent", d, false, Every10({{'S'}, {'S'}}), {.SeMode = 1}, 0, 1},
      {"S round to 2", d, false, Every10({{'S'}, {'S'}, {'S'}}), d, 0, 2},
      {"S from 1", {.SeMode = 1}, false, Every10({{'S'}}), {.SeMode = 2}, 0, 1},
      {"G does nothing", d, false, Every10({{'G'}}), d, 0, 0},
      {"one option key per frame, the first in order", d, true, {{{'R', 'F', 'C', 'B', 'S'}, 40}}, d, 1, 1},
      {"C before B and S", d, false, {{{'C', 'B', 'S'}, 40}}, {.GhostSet = 1}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureDir dir;
    if (c.record) WriteRecord(dir.path(), 1, 1, 3000);
    WriteSettings(dir.path(), c.before);
    auto run = Play(dir.path(), {.keys = MenuTaps(c.taps)});
    EXPECT_EQ(ReadSettings(dir.path()), c.after);
    EXPECT_EQ(run->form->ReplayMode, c.replay);
    EXPECT_EQ(run->Count("sound", "snd/dec.wav"), c.beeps);
  }
}

// B re-opens the music aliases on the files or on nothing; S reloads the effects, and with effects off
// the beep of the next S is silent.
TEST(MenuKeys, MusicAndEffectsSetUp) {
  FixtureDir dir;
  auto run = Play(dir.path(), {.keys = MenuTaps(Every10({{'B'}, {'B'}, {'S'}, {'S'}, {'S'}}))});
  const int64_t menu = run->FramesOf("mci", "stop BGM1 notify").at(0);
  std::vector<std::string> all = run->Lines("mci");
  auto first_b = std::find(all.begin(), all.end(), "open null alias BGM1");
  ASSERT_NE(first_b, all.end());
  EXPECT_EQ(std::vector<std::string>(first_b - 2, first_b + 6),
            (std::vector<std::string>{"close BGM1", "close BGM2", "open null alias BGM1", "open null alias BGM2",
                                      "close BGM1", "close BGM2", "open snd/bgm1.mid alias BGM1",
                                      "open snd/bgm2.mid alias BGM2"}));
  EXPECT_EQ(run->FramesOf("mci", "open null alias BGM1"), std::vector<int64_t>{menu + 40});
  // Beeps: B at 40 and 50; S at 60 (effects 2 -> 0, beep before the change), 70 (silent), 80.
  EXPECT_EQ(run->FramesOf("sound", "snd/dec.wav"),
            (std::vector<int64_t>{menu + 40, menu + 50, menu + 60, menu + 80}));
  EXPECT_EQ(ReadSettings(dir.path()).SeMode, 2);
}

// Esc ends the game at the next frame; with Z or Space in the same frame it ends at once and no race
// starts. Either way the settings are saved.
TEST(MenuKeys, EscEndsTheGame) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    int64_t unload_after;  // frames after the Esc frame
  };
  const Case cases[] = {
      {"Esc", {VK_ESCAPE}, 1},
      {"Esc and Z", {VK_ESCAPE, 'Z'}, 0},
      {"Z and Esc", {'Z', VK_ESCAPE}, 0},
      {"Esc and Space", {VK_ESCAPE, VK_SPACE}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureDir dir2;
    WriteSettings(dir2.path(), {.CoursesOpen = 3});
    auto run2 = Play(dir2.path(), {.keys = Holds({StartFromTitle(), {Phase::Menu, 1, 40, 40, {'F'}},
                                                  {Phase::Menu, 1, 50, 50, c.keys}})});
    const int64_t menu = run2->FramesOf("mci", "stop BGM1 notify").at(0);
    EXPECT_EQ(run2->FramesOf("unload"), std::vector<int64_t>{menu + 50 + c.unload_after});
    EXPECT_EQ(run2->sys->race_visits, 0);
    EXPECT_EQ(run2->sys->menu_visits, 1);
    EXPECT_EQ(ReadSettings(dir2.path()), (Settings{.CoursesOpen = 3, .FrameSkip = 1}));
    // No closing wipe: the last picture is the menu.
    EXPECT_EQ(PlateCount(run2->sys->LastPresented()), 3);
  }
}

// Options changed and then left by closing the window are saved by the unload.
TEST(MenuKeys, ClosingTheWindowSavesTheOptions) {
  FixtureDir dir;
  const int64_t menu_start = 35;
  auto run = Play(dir.path(), {.keys = MenuTaps(Every10({{'F'}, {'B'}, {'S'}, {'C'}}), 10000),
                               .close_at_frame = menu_start + 90});
  ASSERT_EQ(run->FramesOf("mci", "stop BGM1 notify"), std::vector<int64_t>{menu_start});
  EXPECT_EQ(run->FramesOf("unload"), std::vector<int64_t>{menu_start + 90});
  EXPECT_EQ(ReadSettings(dir.path()), (Settings{.GhostMode = 1, .GhostSet = 1, .BgmOn = 0, .SeMode = 0, .FrameSkip = 1}));
}

// Start race saves the options at once, closes the screen and runs the race on the chosen course; the
// menu is entered again afterwards with the course and the options as they were.
TEST(MenuKeys, StartRaceSavesAndHandsOver) {
  FixtureDir dir;
  WriteSettings(dir.path(), {.CoursesOpen = 3});
  std::optional<Settings> at_race;
  auto run = Play(dir.path(), {.keys = Holds({StartFromTitle(),
                                              {Phase::Menu, 1, 40, 40, {'F'}},
                                              {Phase::Menu, 1, 50, 50, {VK_DOWN}},
                                              {Phase::Menu, 1, 60, 60, {VK_SPACE}},
                                              {Phase::Race, 1, 1, 1, {VK_ESCAPE}},
                                              {Phase::Menu, 2, 40, 40, {VK_ESCAPE}}}),
                               .configure = [&](DrivenSystem& sys) {
                                 sys.on_mci = [&](const Moment&, std::string_view cmd) {
                                   if (cmd.starts_with("play BGM")) at_race = ReadSettings(".");
                                 };
                               },
                               .keep_last = [](const Moment& m) { return InMenu(m, 2); }});
  ASSERT_TRUE(at_race);
  EXPECT_EQ(*at_race, (Settings{.CoursesOpen = 3, .FrameSkip = 1}));
  const int64_t menu = run->FramesOf("mci", "stop BGM1 notify").at(0);
  // The closing wipe takes 33 frames, then the race is set up with the music of the chosen course.
  EXPECT_EQ(run->FramesOf("mci", "play BGM1 notify from 0"), std::vector<int64_t>{menu + 60 + kWipeFrames});
  EXPECT_EQ(run->sys->menu_visits, 2);
  EXPECT_EQ(run->form->CourseNo, 2);
  ASSERT_TRUE(run->last);
  EXPECT_EQ(SelectedCourse(*run->last), 2) << "the menu comes back on the raced course";
  // The menu's second entry silences the race's music and engine, in this order, after its pause.
  std::vector<std::string> mci = run->Lines("mci");
  auto play = std::find(mci.begin(), mci.end(), "play BGM1 notify from 0");
  auto stop = std::find(play, mci.end(), "stop BGM1 notify");
  ASSERT_NE(stop, mci.end());
  EXPECT_EQ(std::vector<std::string>(stop, stop + 5),
            (std::vector<std::string>{"stop BGM1 notify", "stop BGM2 notify", "stop Engine", "stop Engine_Air",
                                      "stop Accel_Off"}));
}

// The key that ended the previous screen does nothing until every watched key has been let go; then one
// new press acts.
TEST(MenuKeys, LatchAfterTheTitleAndTheRace) {
  struct Case {
    const char* name;
    std::vector<Hold> holds;  // besides Z at title frame 1
    int64_t race_from_menu_frame;  // -1: the game ends from the menu without a race
    int64_t quit_menu_frame;       // the menu frame (of the last visit) whose Esc ends the game, or -1
  };
  const Case cases[] = {
      {"Z held from the title", {{Phase::Title, 1, 1, 1000, {'Z'}}, {Phase::Menu, 1, 1, 20, {'Z'}},
       {Phase::Menu, 1, 40, 40, {'Z'}}}, 40, -1},
      {"a held G keeps the latch", {{Phase::Menu, 1, 1, 45, {'G'}}, {Phase::Menu, 1, 30, 30, {'Z'}},
       {Phase::Menu, 1, 50, 50, {'Z'}}}, 50, -1},
      {"held Left keeps the latch", {{Phase::Menu, 1, 1, 45, {VK_LEFT}}, {Phase::Menu, 1, 30, 30, {'Z'}},
       {Phase::Menu, 1, 50, 50, {'Z'}}}, 50, -1},
      {"Z held through the menu's first frames, released, pressed",
       {{Phase::Menu, 1, 1, 39, {'Z'}}, {Phase::Menu, 1, 41, 41, {'Z'}}}, 41, -1},
      {"Esc held from the race into the menu",
       {{Phase::Menu, 1, 40, 40, {'Z'}}, {Phase::Race, 1, 1, 100000, {VK_ESCAPE}},
        {Phase::Menu, 2, 1, 20, {VK_ESCAPE}}, {Phase::Menu, 2, 40, 40, {VK_ESCAPE}}}, 40, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureDir dir;
    std::vector<Hold> holds = c.holds;
    holds.push_back(StartFromTitle());
    // Any race ends with Esc; the next menu visit ends the game.
    holds.push_back({Phase::Race, 0, 2, 2, {VK_ESCAPE}});
    holds.push_back({Phase::Menu, 2, 150, 150, {VK_ESCAPE}});
    auto run = Play(dir.path(), {.keys = Holds(holds)});
    const std::vector<int64_t> menus = run->FramesOf("mci", "stop BGM1 notify");
    ASSERT_FALSE(menus.empty());
    const std::vector<int64_t> races = run->FramesOf("mci", "play BGM1 notify from 0");
    ASSERT_EQ(races.size(), c.race_from_menu_frame >= 0 ? 1u : 0u);
    if (c.race_from_menu_frame >= 0) {
      EXPECT_EQ(races[0], menus[0] + c.race_from_menu_frame + kWipeFrames);
    }
    if (c.quit_menu_frame >= 0) {
      ASSERT_EQ(menus.size(), 2u);
      EXPECT_EQ(run->FramesOf("unload"), std::vector<int64_t>{menus[1] + c.quit_menu_frame + 1});
    }
  }
}

// A course file that fails its check when the menu changes course: the message, then the game ends at
// the next frame.
TEST(MenuKeys, InvalidCourseEndsTheGameAtTheNextFrame) {
  FixtureDir dir;
  WriteSettings(dir.path(), {.CoursesOpen = 2});
  std::string bytes = testing_support::ReadFile(dir.path() / "crs02.csd");
  bytes.back() ^= 1;
  testing_support::WriteFile(dir.path() / "crs02.csd", bytes);
  auto run = Play(dir.path(), {.keys = MenuTaps({{{VK_DOWN}, 40}})});
  const int64_t menu = run->FramesOf("mci", "stop BGM1 notify").at(0);
  EXPECT_EQ(run->FramesOf("msgbox"), std::vector<int64_t>{menu + 40});
  EXPECT_EQ(run->FramesOf("unload"), std::vector<int64_t>{menu + 41});
  EXPECT_EQ(run->sys->race_visits, 0);
}

// The entry: a half-second pause measured from the previous frame wait, then the opening wipe over 32
// frames while the keys are already live.
TEST(MenuKeys, EntryPauseAndLiveKeysDuringTheWipe) {
  FixtureDir dir;
  WriteSettings(dir.path(), {.CoursesOpen = 2});
  uint32_t paused = 0;
  std::map<int64_t, int> selected;
  auto run = Play(dir.path(), {.keys = MenuTaps({{{VK_DOWN}, 1}}),
                               .configure = [&](DrivenSystem& sys) {
                                 sys.on_mci = [&](const Moment&, std::string_view cmd) {
                                   if (cmd == "stop BGM1 notify") paused = sys.clock_ - sys.clock_at_wait_begin;
                                 };
                               },
                               .observe = [&](const Moment& m, const Surface& s) {
                                 if (InMenu(m)) selected[m.n] = SelectedCourse(s);
                               }});
  EXPECT_EQ(paused, 500u);
  EXPECT_EQ(selected[kMenuOpen], 2) << "Down in the first menu frame acted under the wipe";
  EXPECT_EQ(run->form->CourseNo, 2);
}

}  // namespace
