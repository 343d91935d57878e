// The title screen, played through the whole game on the headless backend: the key latch, start and
// quit, the course shown behind the title pictures, and the hand-over to the menu on course 1.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "menu_scenario.h"

namespace {

using namespace menu_testing;
using platform::Rgb;
using platform::VK_ESCAPE;
using platform::VK_SPACE;

// The day colour behind the title of each course (the floor between the side grounds is left as the
// background), and course 1 at night.
const uint32_t kCourseColor[5] = {0, Rgb(150, 170, 250), Rgb(100, 120, 220), Rgb(150, 160, 250), Rgb(230, 140, 150)};
const uint32_t kCourse1Night = Rgb(0, 0, 50);

int CourseByColor(uint32_t c) {
  for (int i = 1; i <= 4; ++i)
    if (kCourseColor[i] == c) return i;
  return 0;
}

uint32_t TitleBackground(const Surface& s) { return s.Pixel(320, 460); }

// A title picture as drawn from its atlas cell: one pixel inside near each corner.
void ExpectTitlePictures(const Surface& s) {
  struct Picture {
    int dx, dy, w, h, ix, iy;
  };
  const Picture pictures[] = {{112, 50, 410, 70, 0, 240}, {200, 300, 60, 25, 410, 120}, {270, 300, 146, 25, 410, 170}};
  for (const Picture& p : pictures)
    for (int ox : {0, p.w - 1})
      for (int oy : {0, p.h - 1})
        EXPECT_EQ(Decode(s.Pixel(p.dx + ox, p.dy + oy)), Expected(kAtt, p.ix, p.iy, ox, oy))
            << "title picture at " << p.dx << "," << p.dy;
}

// A key held at start-up does nothing until every title key has been let go; the next press acts.
TEST(Title, KeyHeldFromStartUpWaitsForRelease) {
  struct Case {
    const char* name;
    std::vector<int> held;  // frames 0..20
    std::vector<int> press;  // frame 25
    bool starts;
  };
  const Case cases[] = {
      {"Z held, then Z", {'Z'}, {'Z'}, true},
      {"Space held, then Space", {VK_SPACE}, {VK_SPACE}, true},
      {"Esc held, then Z", {VK_ESCAPE}, {'Z'}, true},
      {"Z held, then Esc", {'Z'}, {VK_ESCAPE}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureDir dir;
    auto run = Play(dir.path(), {.keys = Holds({{Phase::Title, 1, 0, 20, c.held},
                                                {Phase::Title, 1, 25, 25, c.press},
                                                {Phase::Menu, 1, 40, 40, {VK_ESCAPE}}})});
    if (c.starts) {
      EXPECT_EQ(run->FramesOf("sound", "snd/spup.wav"), std::vector<int64_t>{25});
      // The closing wipe takes 33 frames; the menu's half-second pause is the frame after it.
      EXPECT_EQ(run->FramesOf("mci", "stop BGM1 notify"), std::vector<int64_t>{25 + 33 + 1});
    } else {
      EXPECT_EQ(run->Count("sound"), 0u);
      EXPECT_EQ(run->FramesOf("unload"), std::vector<int64_t>{26});
    }
  }
}

// Z or Space with Esc in the same frame starts the game: Esc is not looked at in that frame.
TEST(Title, StartKeyAndEscInTheSameFrameStart) {
  for (int start : std::vector<int>{'Z', VK_SPACE}) {
    FixtureDir dir;
    auto run = Play(dir.path(), {.keys = Holds({{Phase::Title, 1, 3, 3, {start, VK_ESCAPE}},
                                                {Phase::Menu, 1, 40, 40, {VK_ESCAPE}}}),
                                 .captures = {{Phase::Title, 1, 20}}});
    EXPECT_EQ(run->FramesOf("sound", "snd/spup.wav"), std::vector<int64_t>{3});
    ASSERT_EQ(run->sys->menu_visits, 1);
    // The game ends from the menu, not from the title.
    EXPECT_EQ(run->FramesOf("unload"), std::vector<int64_t>{3 + 34 + 41});
    // The wipe covered the title picture: frame 20 is partly grey, comb lines from the left edge.
    const Surface* wipe = run->captures.Get(Phase::Title, 1, 20);
    ASSERT_NE(wipe, nullptr);
    EXPECT_EQ(wipe->Pixel(0, 0), Rgb(200, 200, 200));
    EXPECT_EQ(wipe->Pixel(639, 1), Rgb(200, 200, 200));
    EXPECT_NE(wipe->Pixel(639, 0), Rgb(200, 200, 200));
  }
}

// Esc quits at the next frame: no wipe, no sound, the title picture stays on screen.
TEST(Title, EscQuitsAtTheNextFrameWithoutWipeOrSound) {
  FixtureDir dir;
  auto run = Play(dir.path(), {.keys = Holds({{Phase::Title, 1, 5, 5, {VK_ESCAPE}}}),
                               .captures = {{Phase::Title, 1, 4}, {Phase::Title, 1, 5}}});
  EXPECT_EQ(run->FramesOf("unload"), std::vector<int64_t>{6});
  EXPECT_EQ(run->Count("sound"), 0u);
  EXPECT_EQ(run->sys->menu_visits, 0);
  const Surface* before = run->captures.Get(Phase::Title, 1, 4);
  const Surface* last = run->captures.Get(Phase::Title, 1, 5);
  ASSERT_NE(before, nullptr);
  ASSERT_NE(last, nullptr);
  // The frame in which Esc was pressed is still drawn, and nothing is drawn after it.
  EXPECT_EQ(run->sys->PresentCount(), 1 + 6) << "the waiting screen, then title frames 0 to 5";
  EXPECT_TRUE(std::equal(last->data(), last->data() + 640 * 480, run->sys->LastPresented().data()));
  EXPECT_TRUE(std::equal(before->data(), before->data() + 640 * 480, last->data())) << "the title does not move";
  ExpectTitlePictures(*last);
  EXPECT_EQ(CourseByColor(TitleBackground(*last)), 1);
}

// The title shows one of the open courses, chosen by the clock; five open courses still means four.
TEST(Title, ShowsARandomOpenCourse) {
  struct Case {
    uint8_t open;
    std::set<int> allowed;
    size_t at_least_different;
  };
  const Case cases[] = {{1, {1}, 1}, {2, {1, 2}, 2}, {4, {1, 2, 3, 4}, 3}, {5, {1, 2, 3, 4}, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE("open courses " + std::to_string(c.open));
    FixtureDir dir;
    WriteSettings(dir.path(), {.CoursesOpen = c.open});
    std::set<int> seen;
    for (uint32_t seed = 0; seed < 16; ++seed) {
      auto run = Play(dir.path(), {.close_at_frame = 2, .start_clock = seed * 7919u});
      EXPECT_EQ(run->Count("msgbox"), 0u);
      ASSERT_NE(run->sys->PresentCount(), 0);
      int course = CourseByColor(TitleBackground(run->sys->LastPresented()));
      EXPECT_TRUE(c.allowed.count(course)) << "seed " << seed << " showed course " << course;
      seen.insert(course);
    }
    EXPECT_GE(seen.size(), c.at_least_different);
  }
}

// Night mode darkens the backdrop but not the title pictures.
TEST(Title, NightModeDarkensOnlyTheBackdrop) {
  FixtureDir dir;
  // Only course 1 may be shown, so its night colour is known.
  WriteSettings(dir.path(), {.CoursesOpen = 1, .NightMode = 1});
  auto run = Play(dir.path(), {.close_at_frame = 3});
  const Surface& s = run->sys->LastPresented();
  EXPECT_EQ(TitleBackground(s), kCourse1Night);
  ExpectTitlePictures(s);
}

// A course file that fails its check: the message, then the game ends at the first frame wait.
TEST(Title, InvalidCourseEndsTheGameAtTheFirstFrame) {
  FixtureDir dir;
  std::string bytes = testing_support::ReadFile(dir.path() / "crs01.csd");
  bytes.back() ^= 1;  // the trailer no longer matches the lap length
  testing_support::WriteFile(dir.path() / "crs01.csd", bytes);
  auto run = Play(dir.path(), {.keys = Holds({StartFromTitle()})});
  EXPECT_EQ(run->FramesOf("msgbox").size(), 1u);
  EXPECT_EQ(run->FramesOf("unload"), std::vector<int64_t>{0});
  EXPECT_EQ(run->sys->PresentCount(), 1) << "only the waiting screen";
  EXPECT_EQ(run->sys->menu_visits, 0);
}

// Whatever course the title showed, the menu opens on course 1.
TEST(Title, MenuOpensOnCourseOne) {
  FixtureDir dir;
  WriteSettings(dir.path(), {.CoursesOpen = 4});
  int checked = 0;
  for (uint32_t seed = 0; seed < 12 && checked < 2; ++seed) {
    auto run = Play(dir.path(), {.keys = Holds({StartFromTitle(), {Phase::Menu, 1, 40, 40, {VK_ESCAPE}}}),
                                 .captures = {{Phase::Title, 1, 0}, {Phase::Menu, 1, 39}},
                                 .start_clock = seed * 104729u});
    const Surface* title = run->captures.Get(Phase::Title, 1, 0);
    const Surface* menu = run->captures.Get(Phase::Menu, 1, 39);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(menu, nullptr);
    if (CourseByColor(TitleBackground(*title)) == 1) continue;
    ++checked;
    EXPECT_EQ(SelectedCourse(*menu), 1);
    EXPECT_EQ(PlateCount(*menu), 4);
    EXPECT_EQ(menu->Pixel(630, 5), kCourseColor[1]) << "the top band has course 1's colour";
    EXPECT_EQ(run->form->CourseNo, 1);
  }
  EXPECT_EQ(checked, 2) << "the clock never chose another course than 1";
}

// The eye never moves on the title, so its first frame is the same picture as every later one (the side
// ground and slabs are filled from the first frame on, not outlined only).
TEST(Title, FirstFrameIsTheSamePictureAsTheNext) {
  testing_support::GameDirCopy dir;
  auto run = testing_support::RunGame(dir.path(), "", 6, 0, {0, 5});
  const Surface* first = run->sys.Shot(0);
  const Surface* later = run->sys.Shot(5);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(later, nullptr);
  int differ = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) differ += first->Pixel(x, y) != later->Pixel(x, y);
  EXPECT_EQ(differ, 0);
}

}  // namespace
