// The menu screen's pixels, drawn by the running game with the fixture atlases: the side view of the
// course, the course plates and digits, the record and target times, the option sprites, the night-mode
// text and the opening wipe; and a missing menu atlas.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "menu_scenario.h"

namespace {

using namespace menu_testing;
using platform::Rgb;
using platform::VK_ESCAPE;
using platform::VK_RIGHT;

constexpr int64_t kShown = 40;  // a menu frame well after the opening wipe

// The picture of the first menu visit at frame kShown (or the last one shown before it, with frame
// skipping), with the right arrow held for `right` frames from frame 33 on.
struct MenuShot {
  std::unique_ptr<Run> run;
  const Surface& pic() const { return *run->last; }
};

MenuShot ShowMenu(const fs::path& dir, int right = 0) {
  std::vector<Hold> holds = {StartFromTitle(), {Phase::Menu, 1, kShown + 1, kShown + 1, {VK_ESCAPE}}};
  if (right > 0) holds.push_back({Phase::Menu, 1, 33, 33 + right - 1, {VK_RIGHT}});
  MenuShot shot{Play(dir, {.keys = Holds(holds), .keep_last = [](const Moment& m) {
                             return m.phase == Phase::Menu && m.visit == 1 && m.n <= kShown;
                           }})};
  if (!shot.run->last) throw std::runtime_error("no menu picture");
  return shot;
}

// A sprite's cell as it shows inside its destination rectangle, by default near its top-left and
// top-right corners (the parts that later sprites of the screen leave uncovered). Points off the screen
// are skipped.
void ExpectSprite(const Surface& s, int tag, int w, int h, int px, int py, int dx, int dy, const std::string& what,
                  std::vector<std::pair<int, int>> offsets = {}) {
  (void)h;
  if (offsets.empty()) offsets = {{2, 2}, {w - 3, 2}};
  if (dx + 2 < 0) offsets.push_back({2 - dx, 2});
  for (auto [ox, oy] : offsets) {
    if (dx + ox < 0 || dx + ox >= 640) continue;
    EXPECT_EQ(Decode(s.Pixel(dx + ox, dy + oy)), Expected(tag, px, py, ox, oy)) << what << " +" << ox << "," << oy;
  }
}

TEST(MenuScreen, SideViewMarkersObjectsAndSegments) {
  FixtureDir dir;
  // A level road with a rising stretch above it, and three objects under the road line: a slow-down at
  // 100, a speed-up at 200 and one without effect at 300.
  WriteCourse(dir.path(), 1, 2000, {{0, 0, 0.0f, 8000}, {200, 1000, 5.0f, 200}},
              {{100, 0, 500, -2.0f, 0}, {200, 0, 500, 3.0f, 0}, {300, 0, 500, 0.0f, 0}});
  const uint32_t band = Rgb(150, 170, 250), marker = Rgb(20, 40, 120);
  const uint32_t road[3] = {Rgb(160, 160, 160), Rgb(120, 120, 120), Rgb(80, 80, 80)};
  const uint32_t up[3] = {Rgb(240, 240, 160), Rgb(180, 180, 100), Rgb(120, 120, 40)};
  const uint32_t down[3] = {Rgb(160, 160, 240), Rgb(100, 100, 180), Rgb(80, 80, 220)};
  for (int right : {0, 1, 3}) {
    const int scroll = 10 * right;
    SCOPED_TRACE("scroll " + std::to_string(scroll));
    MenuShot shot = ShowMenu(dir.path(), right);
    const Surface& s = shot.pic();
    ASSERT_EQ(ScrollOf(s), scroll);
    const int x0 = 600 - scroll;
    // The start marker from the top to y 85; the finish marker is off screen.
    EXPECT_EQ(s.Pixel(x0, 0), marker);
    EXPECT_EQ(s.Pixel(x0, 60), marker);
    EXPECT_EQ(s.Pixel(x0, 83), marker) << "over the band's lower stripe";
    EXPECT_EQ(s.Pixel(x0, 86), Rgb(120, 120, 120)) << "the end point is not drawn";
    EXPECT_EQ(s.Pixel(x0 - 1, 60), band);
    // The road: three lines at y 70, 71, 72 from the start on, over the objects.
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(s.Pixel(x0 + 5, 70 + k), road[k]);
      EXPECT_EQ(s.Pixel(x0 + 20, 70 + k), road[k]) << "the road covers the speed-up object";
    }
    EXPECT_EQ(s.Pixel(x0 - 1, 70), band) << "no road before the start";
    // Objects: three columns each, from y 75 up to y 66 (the end at 65 is not drawn).
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(s.Pixel(x0 + 9 + c, 68), down[c]);
      EXPECT_EQ(s.Pixel(x0 + 19 + c, 68), up[c]);
      EXPECT_EQ(s.Pixel(x0 + 19 + c, 75), up[c]);
      EXPECT_EQ(s.Pixel(x0 + 19 + c, 66), up[c]);
      EXPECT_EQ(s.Pixel(x0 + 19 + c, 65), band);
      EXPECT_EQ(s.Pixel(x0 + 29 + c, 68), band) << "an object without effect is not shown";
      EXPECT_EQ(s.Pixel(x0 + 29 + c, 75), band);
    }
    EXPECT_EQ(s.Pixel(x0 + 8, 68), band);
    EXPECT_EQ(s.Pixel(x0 + 12, 68), band);
    // The rising stretch: from (x0 + 20, 60) to (x0 + 40, 50), halfway at (x0 + 30, 55).
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(s.Pixel(x0 + 20, 60 + k), road[k]);
      EXPECT_EQ(s.Pixel(x0 + 30, 55 + k), road[k]);
    }
  }
}

TEST(MenuScreen, CoursePlatesAndDigits) {
  struct Case {
    uint8_t open;
    std::vector<int> plates;  // slots 1..4: 2 selected, 1 other, 0 none
  };
  const Case cases[] = {{1, {2, 0, 0, 0}}, {2, {2, 1, 0, 0}}, {4, {2, 1, 1, 1}}, {5, {2, 1, 1, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("open " + std::to_string(c.open));
    FixtureDir dir;
    WriteSettings(dir.path(), {.CoursesOpen = c.open});
    MenuShot shot = ShowMenu(dir.path());
    const Surface& s = shot.pic();
    for (int i = 1; i <= 4; ++i) {
      const int y = 60 + 70 * i;
      EXPECT_EQ(PlateAt(s, i), c.plates[i - 1]) << "slot " << i;
      if (c.plates[i - 1] == 0) {
        EXPECT_EQ(s.Pixel(185, y + 10), Rgb(250, 250, 250)) << "no digit without a plate";
        continue;
      }
      // The plates' parts left of the digit.
      const std::vector<std::pair<int, int>> left_part = {{0, 0}, {60, 49}, {140, 25}, {0, 49}};
      if (c.plates[i - 1] == 2)
        ExpectSprite(s, kAtt, 180, 50, 560, 220, 30, y, "selected plate", left_part);
      else
        ExpectSprite(s, kAtt, 150, 50, 410, 220, 30, y, "plate", left_part);
      // The digit i with its mask copied at 179, 181 and 180: a white column on either side.
      for (int ox : {0, 15, 29})
        for (int oy : {0, 25, 49}) EXPECT_EQ(Decode(s.Pixel(180 + ox, y + oy)), Expected(kStr, 30 * i, 0, ox, oy));
      EXPECT_EQ(s.Pixel(179, y + 20), 0xFFFFFFu);
      EXPECT_EQ(s.Pixel(210, y + 20), 0xFFFFFFu);
      EXPECT_NE(s.Pixel(178, y + 20), 0xFFFFFFu);
      EXPECT_NE(s.Pixel(211, y + 20), 0xFFFFFFu);
    }
  }
}

TEST(MenuScreen, RecordAndTargetTimes) {
  struct Case {
    const char* name;
    int course;
    int32_t record;  // 0 = no record file
    std::string record_text, target_text;
    bool caption;
  };
  const Case cases[] = {
      {"no record", 1, 0, "99.99", "54.50", false},
      {"a record", 1, 3001, "50.02", "54.50", true},
      {"a record just below three minutes", 1, 10799, "99.99", "54.50", true},
      {"a stored time of three minutes is no record", 1, 10800, "99.99", "54.50", false},
      {"course 2", 2, 0, "99.99", "75.00", false},
      {"course 3", 3, 60, "01.00", "63.00", true},
      {"course 4", 4, 5400, "90.00", "90.00", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureDir dir;
    if (c.record) WriteRecord(dir.path(), c.course, 1, c.record);
    WriteSettings(dir.path(), {.CoursesOpen = 4});
    std::vector<Hold> holds = {StartFromTitle(), {Phase::Menu, 1, kShown + 1, kShown + 1, {VK_ESCAPE}}};
    for (int i = 1; i < c.course; ++i) holds.push_back({Phase::Menu, 1, 2 * i, 2 * i, {platform::VK_DOWN}});
    auto run = Play(dir.path(), {.keys = Holds(holds), .keep_last = [](const Moment& m) {
                                   return m.phase == Phase::Menu && m.n <= kShown;
                                 }});
    ASSERT_TRUE(run->last);
    const Surface& s = *run->last;
    ASSERT_EQ(SelectedCourse(s), c.course);
    EXPECT_EQ(TimeAt(s, 95), c.record_text);
    EXPECT_EQ(TimeAt(s, 155), c.target_text);
    ExpectSprite(s, kExp, 53, 30, 250, 400, 270, 115, "record label");
    ExpectSprite(s, kExp, 80, 30, 290, 400, 270, 175, "target label");
    if (c.caption) {
      ExpectSprite(s, kExp, 430, 25, 0, 0, 280, 250, "replay caption");
    } else {
      EXPECT_EQ(s.Pixel(300, 260), Rgb(240, 240, 240)) << "no replay caption";
    }
    // The bars under the times.
    EXPECT_EQ(s.Pixel(590, 140), Rgb(180, 180, 180));
    EXPECT_EQ(s.Pixel(600, 200), Rgb(180, 180, 180));
  }
}

TEST(MenuScreen, OptionSprites) {
  struct Sprite {
    int w, h, px, py, dx, dy;
  };
  struct Case {
    const char* name;
    Settings settings;
    bool record, replay;
    std::vector<Sprite> shown;
  };
  const Sprite ghost_label{40, 30, 10, 400, 270, 280}, ghost_caption{430, 25, 0, 50, 280, 310};
  const Case cases[] = {
      {"ghosts off, music off, effects off, no skip",
       {.GhostMode = 0, .BgmOn = 0, .SeMode = 0, .FrameSkip = 0},
       false,
       false,
       {ghost_label, {60, 30, 370, 400, 320, 280}, ghost_caption, {50, 30, 230, 520, 330, 350},
        {50, 30, 230, 520, 330, 380}, {30, 30, 0, 520, 330, 410}}},
      {"ghost set s, music on, effects without engine, skip 1",
       {.GhostMode = 1, .GhostSet = 0, .BgmOn = 1, .SeMode = 1, .FrameSkip = 1},
       false,
       false,
       {{100, 30, 50, 400, 320, 280}, {50, 30, 280, 520, 330, 350}, {63, 30, 168, 520, 330, 380},
        {50, 30, 230, 520, 393, 380}, {30, 30, 30, 520, 330, 410}}},
      {"ghost set f, effects on, skip 3",
       {.GhostMode = 1, .GhostSet = 1, .SeMode = 2, .FrameSkip = 3},
       false,
       false,
       {{100, 30, 150, 400, 320, 280}, {50, 30, 280, 520, 330, 380}, {30, 30, 90, 520, 330, 410}}},
      {"record ghosts and replay",
       {.GhostMode = 2, .FrameSkip = 2},
       true,
       true,
       {{200, 30, 0, 460, 320, 280}, {160, 30, 270, 460, 270, 220}, {430, 25, 0, 0, 280, 250},
        {30, 30, 60, 520, 330, 410}}},
  };
  const std::vector<Sprite> always = {ghost_label,
                                      ghost_caption,
                                      {60, 30, 370, 520, 260, 350},
                                      {430, 25, 0, 350, 350, 355},
                                      {60, 30, 320, 520, 260, 380},
                                      {430, 25, 0, 300, 350, 385},
                                      {40, 30, 120, 520, 270, 410},
                                      {430, 25, 0, 100, 280, 415},
                                      {430, 25, 0, 200, 218, 450}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureDir dir;
    if (c.record) WriteRecord(dir.path(), 1, 1, 3000);
    WriteSettings(dir.path(), c.settings);
    std::vector<Hold> holds = {StartFromTitle(), {Phase::Menu, 1, 70, 70, {VK_ESCAPE}}};
    if (c.replay) holds.push_back({Phase::Menu, 1, 10, 10, {'R'}});
    auto run = Play(dir.path(), {.keys = Holds(holds), .keep_last = [](const Moment& m) {
                                   return m.phase == Phase::Menu && m.n >= kMenuOpen && m.n <= 69;
                                 }});
    ASSERT_TRUE(run->last);
    const Surface& s = *run->last;
    for (const Sprite& p : always) ExpectSprite(s, kExp, p.w, p.h, p.px, p.py, p.dx, p.dy, "fixed sprite");
    // The first bottom strip starts left of the screen and the second one covers its right part.
    ExpectSprite(s, kExp, 430, 25, 0, 250, -37, 450, "bottom strip 1", {{37, 2}, {254, 24}});
    for (const Sprite& p : c.shown) ExpectSprite(s, kExp, p.w, p.h, p.px, p.py, p.dx, p.dy, "option sprite");
    if (!c.replay) {
      EXPECT_EQ(s.Pixel(275, 225), Rgb(240, 240, 240)) << "no replay marker";
    }
    if (c.settings.SeMode != 1) {
      EXPECT_EQ(Decode(s.Pixel(335, 385)).x, 235 + 50 * (c.settings.SeMode / 2)) << "the effects value at 330";
    }
  }
}

TEST(MenuScreen, NightModeTextOnlyWithAllCoursesDone) {
  for (uint8_t open : {4, 5}) {
    SCOPED_TRACE("open " + std::to_string(open));
    FixtureDir dir;
    WriteSettings(dir.path(), {.CoursesOpen = open});
    MenuShot shot = ShowMenu(dir.path());
    const Surface& s = shot.pic();
    int ink = 0, dark = 0;
    for (int y = 400; y < 445; ++y)
      for (int x = 30; x < 250; ++x) {
        uint32_t p = s.Pixel(x, y);
        ink += p != Rgb(250, 250, 250);
        dark += p == Rgb(80, 80, 80);
      }
    if (open == 5) {
      EXPECT_GT(ink, 100) << "the text is drawn";
      EXPECT_GT(dark, 20) << "in its colour";
    } else {
      EXPECT_EQ(ink, 0);
    }
  }
}

TEST(MenuScreen, BackgroundBandHeadingAndPanels) {
  FixtureDir dir;
  MenuShot shot = ShowMenu(dir.path());
  const Surface& s = shot.pic();
  EXPECT_EQ(s.Pixel(5, 5), Rgb(150, 170, 250)) << "course 1's first colour";
  EXPECT_EQ(s.Pixel(5, 80), Rgb(70, 220, 120)) << "course 1's second colour";
  EXPECT_EQ(s.Pixel(5, 85), Rgb(70, 220, 120));
  EXPECT_EQ(s.Pixel(5, 87), Rgb(120, 120, 120));
  EXPECT_EQ(s.Pixel(252, 200), Rgb(120, 120, 120)) << "between the panels";
  EXPECT_EQ(s.Pixel(5, 100), Rgb(250, 250, 250));
  EXPECT_EQ(s.Pixel(250, 445), Rgb(250, 250, 250));
  for (int y : {90, 210, 215, 340, 345, 445}) EXPECT_EQ(s.Pixel(639, y), Rgb(240, 240, 240)) << y;
  EXPECT_EQ(s.Pixel(639, 212), Rgb(120, 120, 120));
  EXPECT_EQ(s.Pixel(639, 342), Rgb(120, 120, 120));
  ExpectSprite(s, kCSel, 520, 50, 0, 0, 40, 20, "heading");
}

// While the opening wipe is wider than 0 the frame is shown through it; from frame 32 on it is whole.
TEST(MenuScreen, OpeningWipe) {
  FixtureDir dir;
  std::map<int64_t, std::pair<uint32_t, uint32_t>> edges;  // frame -> pixels (10, 100) and (630, 101)
  Play(dir.path(), {.keys = Holds({StartFromTitle(), {Phase::Menu, 1, 40, 40, {VK_ESCAPE}}}),
                    .observe = [&](const Moment& m, const Surface& s) {
                      if (m.phase == Phase::Menu) edges[m.n] = {s.Pixel(10, 100), s.Pixel(630, 101)};
                    }});
  const uint32_t grey = Rgb(200, 200, 200), left = Rgb(250, 250, 250), right = Rgb(240, 240, 240);
  ASSERT_EQ(edges.begin()->first, 1) << "the first menu picture is shown in the first frame";
  EXPECT_EQ(edges[1], std::make_pair(grey, grey)) << "width 620";
  EXPECT_EQ(edges[31], std::make_pair(grey, grey)) << "width 20";
  EXPECT_EQ(edges[32], std::make_pair(left, right)) << "width 0";
  EXPECT_EQ(edges[40], std::make_pair(left, right));
}

// A missing menu atlas: a message naming the file, and the game ends with its settings saved.
TEST(MenuScreen, MissingAtlasEndsTheGameCleanly) {
  for (const char* file : {"img/setlg.bmp", "img/csel.bmp"}) {
    SCOPED_TRACE(file);
    FixtureDir dir2;
    WriteSettings(dir2.path(), {.CoursesOpen = 2, .FrameSkip = 1});
    // Start-up loads every bitmap once; the file goes away while the title is shown, and so does the
    // settings file, to see it written again.
    fs::path victim = dir2.path() / file;
    auto run2 = Play(dir2.path(), {.keys = [&](const Moment& m) {
                                     if (m.phase == Phase::Title && m.n == 1) {
                                       fs::remove(victim);
                                       fs::remove(dir2.path() / "sdt.dat");
                                     }
                                     return m.phase == Phase::Title && m.n == 1 ? std::vector<int>{'Z'}
                                                                                : std::vector<int>{};
                                   }});
    std::vector<std::string> boxes = run2->Lines("msgbox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(file), std::string::npos) << boxes[0];
    EXPECT_EQ(run2->Count("unload"), 1u);
    EXPECT_EQ(run2->sys->menu_visits, 0) << "the menu never got to its entry commands";
    EXPECT_EQ(run2->sys->race_visits, 0);
    EXPECT_EQ(ReadSettings(dir2.path()), (Settings{.CoursesOpen = 2, .FrameSkip = 1}));
    EXPECT_TRUE(run2->sys->WindowDestroyed());
  }
}

}  // namespace

namespace {

// The side view far along a long course (scroll 1700, as on the longest course): each of an object's
// three columns at X - 1, X, X + 1 is rounded on its own, halves to even. Where X falls on a half two
// columns share a pixel (the later colour wins) and a one-pixel gap shows.
TEST(MenuScreen, ObjectColumnsAreRoundedOneByOneAtScroll1700) {
  FixtureDir dir;
  // Lap 20000; objects at 12345 (X 134.5), 13015 (X 201.5) and 13500 (X 250) when scrolled by 1700.
  WriteCourse(dir.path(), 1, 20000, {{0, -3000, 0.0f, 20000}},
              {{12345, 0, 500, 3.0f, 0}, {13015, 0, 500, 3.0f, 0}, {13500, 0, 500, -1.0f, 0}});
  constexpr int kRight = 170;  // ten pixels a frame
  constexpr int64_t kAt = 33 + kRight + 3;
  std::vector<Hold> holds = {StartFromTitle(), {Phase::Menu, 1, 33, 33 + kRight - 1, {VK_RIGHT}},
                             {Phase::Menu, 1, kAt + 1, kAt + 1, {VK_ESCAPE}}};
  auto run = Play(dir.path(), {.keys = Holds(holds), .keep_last = [](const Moment& m) {
                                 return m.phase == Phase::Menu && m.visit == 1 && m.n <= kAt;
                               }});
  ASSERT_TRUE(run->last);
  const Surface& s = *run->last;  // the heading that shows the scroll is off screen by now
  const uint32_t band = Rgb(150, 170, 250);
  const uint32_t up[3] = {Rgb(240, 240, 160), Rgb(180, 180, 100), Rgb(120, 120, 40)};
  const uint32_t down[3] = {Rgb(160, 160, 240), Rgb(100, 100, 180), Rgb(80, 80, 220)};
  const struct {
    int x;
    uint32_t color;
  } columns[] = {
      // X 134.5: 133.5 -> 134, 134.5 -> 134, 135.5 -> 136.
      {133, band}, {134, up[1]}, {135, band}, {136, up[2]}, {137, band},
      // X 201.5: 200.5 -> 200, 201.5 -> 202, 202.5 -> 202.
      {199, band}, {200, up[0]}, {201, band}, {202, up[2]}, {203, band},
      // X 250: three adjacent columns.
      {248, band}, {249, down[0]}, {250, down[1]}, {251, down[2]}, {252, band},
  };
  for (const auto& c : columns) EXPECT_EQ(s.Pixel(c.x, 68), c.color) << "x " << c.x;
}

}  // namespace
