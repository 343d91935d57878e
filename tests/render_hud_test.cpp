// Head-up display: the speed meter composed from its image and mask halves, and the glyph cells
// copied for speed, times, place, entrants and frames per second. Every glyph cell of the synthetic
// PicStr has its own colour, so the centre of a copied cell tells which cell it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render_support.h"

namespace {

using namespace render_test;

constexpr uint32_t kGround = Rgb(1, 2, 3);

struct MeterProbe {
  int mx, my;  // position in the meter; on the back buffer it is (10 + mx, 410 + my)
  uint32_t expected;
  const char* what;
};

TEST(RenderHud, MeterRingAndBar) {
  const uint32_t c45 = Rgb(105, 22, 135);  // 5 x 4.5 = 22.5 rounds to 22
  const uint32_t c9 = Rgb(150, 45, 90);
  const uint32_t c92 = Rgb(152, 46, 88);
  const uint32_t c30 = Rgb(255, 150, 0);  // red 360 counts as 255, blue floored at 0
  // (15, 44) lies in the ring at 223 degrees (lower left), (15, 16) at 137 degrees (upper left),
  // (10, 23) at 161 degrees; (100, 8) and (31, 8) inside the bar frame; (0, 30) on the ring's outline.
  struct Case {
    float speed;
    std::vector<MeterProbe> probes;
  } cases[] = {
      {0,
       {{15, 44, kGround, "ring empty"}, {15, 16, kGround, "ring empty"}, {0, 30, kBlack, "outline"},
        {100, 8, kGround, "no bar"}, {45, 45, kGround, "right of the ring"}}},
      {4.5f,
       {{15, 44, c45, "lower-left quarter coloured"}, {10, 23, kGround, "above straight left"},
        {15, 16, kGround, "upper quarter empty"}, {0, 30, kBlack, "outline over the fill"}}},
      {9, {{15, 44, c9, "full half ring"}, {15, 16, c9, "full half ring"}, {31, 8, kGround, "no bar yet"}}},
      {9.2f, {{31, 8, c92, "the bar starts at x 30"}, {33, 8, kGround, "and ends at 31"}}},
      // Above 9 the ring stays a half ring: (50, 22) lies right of it, at 22 degrees.
      {14, {{50, 22, kGround, "nothing right of the half ring"}}},
      {30,
       {{15, 16, c30, "full ring"}, {100, 8, c30, "bar"}, {148, 8, c30, "bar stops at 148"},
        {149, 8, kBlack, "frame"}}},
  };
  for (const Case& c : cases) {
    RenderRig rig;
    rig.form.Cars[0].Speed = c.speed;
    rig.form.PicBack.FillBox(0, 0, 639, 479, kGround);
    rig.form.DrawHud();
    for (const MeterProbe& p : c.probes)
      EXPECT_EQ(Hex(rig.At(10 + p.mx, 410 + p.my)), Hex(p.expected))
          << "speed " << c.speed << ": " << p.what << " at meter (" << p.mx << ", " << p.my << ")";
    EXPECT_TRUE(rig.form.PicBack.fill_solid) << "DrawHud leaves the fill solid";
  }
}

TEST(RenderHud, HubRingsOverTheMeter) {
  RenderRig rig;
  rig.form.PicBack.FillBox(0, 0, 639, 479, kGround);
  rig.form.DrawHud();
  const uint32_t grey = Rgb(120, 120, 120);
  EXPECT_EQ(Hex(rig.At(40, 427)), Hex(grey)) << "radius 13";
  EXPECT_EQ(Hex(rig.At(40, 429)), Hex(grey)) << "radius 11";
  EXPECT_EQ(Hex(rig.At(40, 428)), Hex(kGround)) << "between the rings: not filled";
}

struct HudCase {
  const char* what;
  float speed;
  int32_t clock;
  uint8_t finished;
  int32_t finish_time;
  int32_t lap_frames[3];
  uint8_t place, entrants;
  int32_t fps;
  // Expected: three speed digits, the four time digits, three fps digits, each lap's four digits
  // ("" = placeholders), place digit, entrants digit.
  const char* speed_digits;
  const char* time_digits;
  const char* fps_digits;
  const char* laps[3];
  int place_digit, entrants_digit;
};

void ExpectSmall(const RenderRig& rig, int x, int y, int cell, const std::string& what) {
  EXPECT_EQ(Hex(rig.At(x, y)), Hex(SmallGlyphColor(cell))) << what << " at (" << x << ", " << y << ")";
}

TEST(RenderHud, GlyphsForSpeedTimesPlaceAndRate) {
  const HudCase cases[] = {
      {"at rest", 0, 0, 0, 300000, {0, 0, 0}, 0, 1, 60, "000", "0000", "060", {"", "", ""}, 1, 1},
      {"4.5, one frame", 4.5f, 1, 0, 300000, {1, 0, 0}, 0, 1, 60, "045", "0002", "060", {"0002", "", ""}, 1, 1},
      {"9, third of nine", 9, 3600, 0, 300000, {3000, 600, 0}, 2, 9, 7, "090", "6000", "007",
       {"5000", "1000", ""}, 3, 9},
      {"30, clock at its limit", 30, 5999, 0, 300000, {3000, 2000, 999}, 8, 9, 1234, "300", "9998", "123",
       {"5000", "3333", "1665"}, 9, 9},
      {"100 shows 100", 100, 500, 0, 300000, {500, 0, 0}, 0, 2, 60, "100", "0833", "060", {"0833", "", ""}, 1, 2},
      {"finished: the finishing time stays", 12, 4300, 1, 4000, {1400, 1300, 1300}, 1, 3, 60, "120", "6667",
       "060", {"2333", "2167", "2167"}, 2, 3},
      {"time over: a lap past 100 s shows 99.99", 0, 5999, 0, 300000, {6100, 0, 0}, 0, 1, 60, "000", "9998",
       "060", {"9999", "", ""}, 1, 1},
  };
  for (const HudCase& c : cases) {
    RenderRig rig;
    quirvane::CarRecord& me = rig.form.Cars[0];
    me.Speed = c.speed;
    rig.form.RaceClock = c.clock;
    me.Finished = c.finished;
    me.FinishTime = c.finish_time;
    for (int i = 0; i < 3; ++i) me.LapFrames[i] = c.lap_frames[i];
    me.Place = c.place;
    rig.form.Entrants = c.entrants;
    rig.form.FpsCounter[3] = c.fps;
    rig.form.PicBack.FillBox(0, 0, 639, 479, kGround);
    rig.form.DrawHud();
    const std::string what = c.what;

    for (int k = 0; k < 3; ++k) ExpectSmall(rig, 28 + 12 * k, 440, c.speed_digits[k] - '0', what + ": speed");
    // Large time: digits at 500, 530, 570, 600 (visible centres 515, 540, 585, 615), point at 550.
    const int time_x[4] = {515, 540, 585, 615};
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(Hex(rig.At(time_x[k], 30)), Hex(LargeGlyphColor(c.time_digits[k] - '0', 0))) << what << ": time";
    EXPECT_EQ(Hex(rig.At(560, 30)), Hex(LargeGlyphColor(10, 0))) << what << ": time point";
    for (int k = 0; k < 3; ++k) ExpectSmall(rig, 606 + 12 * k, 470, c.fps_digits[k] - '0', what + ": fps");

    for (int i = 0; i < 3; ++i) {
      const int y = 60 + 18 * i + 10;
      const std::string row = what + ": lap row " + std::to_string(i);
      const int digit_x[4] = {575, 586, 603, 615};
      for (int k = 0; k < 4; ++k)
        ExpectSmall(rig, digit_x[k], y, c.laps[i][0] ? c.laps[i][k] - '0' : 10, row);
      ExpectSmall(rig, 594, y, 14, row + " point");
      ExpectSmall(rig, 516, y, 11, row + " label");
      ExpectSmall(rig, 528, y, 12, row + " label");
      ExpectSmall(rig, 540, y, 13, row + " label");
      ExpectSmall(rig, 551, y, i + 1, row + " number");
    }

    for (int k = 0; k < 4; ++k) ExpectSmall(rig, 26 + 13 * k, 15, 16 + k, what + ": place label");
    EXPECT_EQ(Hex(rig.At(40, 55)), Hex(LargeGlyphColor(c.place_digit, 1))) << what << ": place";
    ExpectSmall(rig, 61, 70, 15, what + ": separator");
    ExpectSmall(rig, 76, 70, c.entrants_digit, what + ": entrants");
  }
}

// A glyph's transparent frame keeps what lies under it.
TEST(RenderHud, GlyphMasksKeepTheScene) {
  RenderRig rig;
  rig.form.RaceClock = 0;
  rig.form.PicBack.FillBox(0, 0, 639, 479, kGround);
  rig.form.DrawHud();
  EXPECT_EQ(Hex(rig.At(600, 460)), Hex(kGround)) << "frame pixel of the first fps digit";
  EXPECT_EQ(Hex(rig.At(500, 5)), Hex(kGround)) << "frame pixel of the first time digit";
  EXPECT_EQ(Hex(rig.At(501, 6)), Hex(LargeGlyphColor(0, 0))) << "first inside pixel";
}

}  // namespace
