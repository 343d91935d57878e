// Race banners and the HUD backing stripes. The synthetic atlas gives every banner cell its own colour
// inside a transparent frame, so a picture shows which cell went where.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render_support.h"

namespace {

using namespace render_test;

// Laid down before each draw, so a pixel that still holds it was left unpainted.
constexpr uint32_t kGround = Rgb(1, 2, 3);

// The defaults show no banner: countdown over, 1000 frames into lap 1, at height 0. A case
// therefore sets only the fields that trigger a banner or compete for one.
struct RaceMoment {
  int32_t start_counter = 120, clock = 1000;
  uint8_t finished = 0, lap = 0;
  int32_t lap_frames[3] = {1000, 0, 0};
  float height = 0;
  int32_t finish_time = 300000, best = 999999;
  uint8_t replay = 0;
};

void Apply(RenderRig& rig, const RaceMoment& m) {
  rig.form.StartCounter = m.start_counter;
  rig.form.RaceClock = m.clock;
  quirvane::CarRecord& me = rig.form.Cars[0];
  me.Finished = m.finished;
  me.Lap = m.lap;
  for (int i = 0; i < 3; ++i) me.LapFrames[i] = m.lap_frames[i];
  me.Height = m.height;
  me.FinishTime = m.finish_time;
  rig.form.BestTimes[0] = m.best;
  rig.form.ReplayMode = m.replay;
}

// The whole picture must be the ground colour except the inside of each banner expected, in the
// order drawn (a later banner covers an earlier one, but not with its transparent frame).
void ExpectBanners(RenderRig& rig, const std::vector<int>& banners, const std::string& what) {
  // Built independently of the drawing code, from the cell geometry and colours alone, so a stray
  // pixel outside a banner fails as well as a missing one.
  Surface expected(640, 480, kGround);
  for (int b : banners) {
    const BannerCell c = BannerCellOf(b);
    // FillBox includes both corners, so this leaves a frame 2 pixels wide on every side: a cell
    // 100 wide at x 10 covers 10..109 and is filled from 12 to 107.
    expected.FillBox(c.dest_x + 2, c.dest_y + 2, c.dest_x + c.w - 3, c.dest_y + c.h - 3, BannerColor(b));
  }
  // Both loops stop after five wrong pixels, so a misplaced banner doesn't flood the log.
  int wrong = 0;
  for (int y = 0; y < 480 && wrong < 5; ++y)
    for (int x = 0; x < 640 && wrong < 5; ++x)
      if (rig.At(x, y) != expected.Pixel(x, y)) {
        ++wrong;
        ADD_FAILURE() << what << ": at (" << x << ", " << y << ") " << Hex(rig.At(x, y)) << ", expected "
                      << Hex(expected.Pixel(x, y));
      }
}

TEST(RenderBanners, FirstMatchingRowWins) {
  struct Case {
    const char* what;
    RaceMoment m;
    std::vector<int> banners;
  };
  std::vector<Case> cases;
  // Takes the moment by value, so m can be edited further for the next case without changing those
  // already stored.
  auto add = [&](const char* what, RaceMoment m, std::vector<int> banners) {
    cases.push_back({what, m, std::move(banners)});
  };
  RaceMoment m;
  m.start_counter = 119, m.clock = 0, m.lap_frames[0] = 0;
  add("countdown at 119", m, {kCountdown});
  m.start_counter = 120;
  add("start at clock 0", m, {kStart});
  m.clock = 59, m.lap_frames[0] = 59;
  add("start at clock 59", m, {kStart});
  m.clock = 60, m.lap_frames[0] = 60;
  add("nothing at clock 60 in lap 1", m, {});
  m = RaceMoment{};
  // Both conditions hold here, the clock at 5999 and a height below -10000, so the expected list
  // settles which one wins.
  m.clock = 5999, m.height = -20000;
  add("time over beats the fall", m, {kTimeOver});
  // Clock 5999 and height -20000 carry over from the case before; finishing must beat both. 5000
  // is slower than the best of 4000, so no record label joins it.
  m.finished = 1, m.lap = 3, m.lap_frames[2] = 900, m.finish_time = 5000, m.best = 4000;
  add("a finished player never sees time over", m, {kFinish});
  m = RaceMoment{};
  // Lap counts from 0, so lap 2 is Lap 1 and its frames are in lap_frames[1]; the banner shows for
  // frames 0 to 59 of that lap.
  m.lap = 1, m.lap_frames[0] = 1000, m.lap_frames[1] = 0;
  add("lap 2 begins", m, {kLap, kLapDigit1});
  m.lap_frames[1] = 59;
  add("lap 2, frame 59", m, {kLap, kLapDigit1});
  m.lap_frames[1] = 60;
  add("lap 2, frame 60", m, {});
  m.lap = 2, m.lap_frames[1] = 1000, m.lap_frames[2] = 10;
  add("lap 3 begins", m, {kLap, kLapDigit2});
  m = RaceMoment{};
  // A finish equal to the best time counts as a record; 3999 against 4000 below does not.
  m.finished = 1, m.lap = 3, m.lap_frames[2] = 900, m.finish_time = 4000, m.best = 4000;
  add("finish with a new record", m, {kFinish, kRecord});
  m.replay = 1;
  add("finish of a replay: no record label", m, {kFinish});
  m.replay = 0, m.best = 3999;
  add("finish slower than the best", m, {kFinish});
  m.height = -20000;
  add("finish beats the fall", m, {kFinish});
  m = RaceMoment{};
  m.height = -10000;
  add("height -10000: no fall banner", m, {});
  // The limit itself is excluded: exactly -10000 shows nothing, half a unit lower shows the fall.
  m.height = -10000.5f;
  add("below -10000: fall", m, {kFall});

  for (const Case& c : cases) {
    RenderRig rig;
    Apply(rig, c.m);
    rig.form.PicBack.FillBox(0, 0, 639, 479, kGround);
    rig.form.DrawBanners();
    ExpectBanners(rig, c.banners, c.what);
  }
}

// Stripes: 49 lines at even y, in ColorA + 30; the lap row follows the lap only when rebuilt, and
// it is rebuilt only within FrameSkip + 1 frames of a lap's start.
TEST(RenderStripes, LayoutAndRebuildWindow) {
  struct Case {
    uint8_t frame_skip;
    int32_t lap2_frames;
    bool rebuilt;
  } cases[] = {{0, 0, true}, {0, 1, true}, {0, 2, false}, {2, 3, true}, {2, 4, false}, {3, 4, true}, {3, 5, false}};
  for (const Case& c : cases) {
    RenderRig rig;
    const std::string what =
        "FrameSkip " + std::to_string(c.frame_skip) + ", lap 2 frame " + std::to_string(c.lap2_frames);
    rig.SetColorA(240, 100, 0);
    const uint32_t stripe = Rgb(255, 130, 30);  // ColorA + 30, red capped
    rig.form.FrameSkip = c.frame_skip;
    // The race's first drawn frame builds the first-lap layout.
    rig.form.StartCounter = 0;
    rig.form.RaceClock = 0;
    rig.form.Cars[0].LapFrames[0] = 0;
    rig.form.PicBack.FillBox(0, 0, 639, 479, kGround);
    rig.form.DrawHudStripes();
    // Five blocks, whose even rows add up to the 49 lines: y 12..26 (8), 24..54 (16), 46..66 (11)
    // and twice 68..80 (7 each).
    const std::vector<std::pair<int, int>> on = {{15, 12}, {76, 12}, {15, 26}, {500, 24}, {629, 54},
                                                 {25, 46}, {57, 66}, {25, 68}, {86, 80}, {510, 68}, {629, 80}};
    // Mostly points just past a block's edge, such as x 77 after 76, plus an odd row and the lap 2
    // row, which must still be empty.
    const std::vector<std::pair<int, int>> off = {{77, 12}, {15, 13}, {15, 28}, {499, 24}, {630, 24},
                                                  {58, 46}, {87, 68}, {500, 68}, {510, 86}};
    for (auto [x, y] : on) EXPECT_EQ(Hex(rig.At(x, y)), Hex(stripe)) << what << ": first lap at " << x << "," << y;
    for (auto [x, y] : off) EXPECT_EQ(Hex(rig.At(x, y)), Hex(kGround)) << what << ": first lap at " << x << "," << y;

    // Lap 2 under way.
    rig.form.StartCounter = 120;
    rig.form.RaceClock = 2000;
    rig.form.Cars[0].Lap = 1;
    rig.form.Cars[0].LapFrames[0] = 1990;
    rig.form.Cars[0].LapFrames[1] = c.lap2_frames;
    // Wipes the stripes painted by the first call while the rig keeps its built layout, so what
    // appears next comes from the second call alone.
    rig.form.PicBack.FillBox(0, 0, 639, 479, kGround);
    rig.form.DrawHudStripes();
    EXPECT_EQ(Hex(rig.At(600, 86)), Hex(c.rebuilt ? stripe : kGround)) << what << ": lap 2 row (y 86..98)";
    EXPECT_EQ(Hex(rig.At(600, 98)), Hex(c.rebuilt ? stripe : kGround)) << what;
    // Without a rebuild the first-lap layout is painted again, so the stripe must be in exactly
    // one of the two lap rows.
    EXPECT_EQ(Hex(rig.At(600, 68)), Hex(c.rebuilt ? kGround : stripe)) << what << ": lap 1 row (y 68..80)";
    EXPECT_EQ(Hex(rig.At(600, 40)), Hex(stripe)) << what << ": the right block stays";
  }
}

}  // namespace
