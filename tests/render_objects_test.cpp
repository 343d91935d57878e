// Objects, ghost cars and particles in the race view: pixels at chosen places worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render_support.h"

namespace {

using namespace render_test;

constexpr uint32_t kA = Rgb(100, 120, 140);  // the rig's ColorA
constexpr uint32_t kYellowFill = Rgb(200, 190, 100);
constexpr uint32_t kYellowEdge = Rgb(100, 100, 20);
constexpr uint32_t kBlueFill = Rgb(100, 130, 200);
constexpr uint32_t kRailFill = Rgb(180, 180, 180);  // a segment level with the eye

struct Probe {
  int x, y;
  uint32_t expected;
  const char* what;
};

void ExpectProbes(const RenderRig& rig, const std::vector<Probe>& probes, const std::string& context) {
  for (const Probe& p : probes)
    EXPECT_EQ(Hex(rig.At(p.x, p.y)), Hex(p.expected))
        << context << ": " << p.what << " at (" << p.x << ", " << p.y << ")";
}

// A diamond ring whose hole spans Height - Reach .. Height + Reach. The eye is at 0, height 0.
TEST(RenderObjects, DiamondAtTheEyeAtTheDepthOfViewAndBeyond) {
  struct Case {
    const char* what;
    float eye_pos;
    int32_t pos, height;
    int16_t reach;
    float effect;
    std::vector<Probe> probes;
  } cases[] = {
      // s = 1: inner diamond (320,190) (270,240) (320,290) (370,240), outer (320,90) (170,240) ...
      {"at the eye, speed-up", 0, 0, 240, 50, 2.0f,
       {{300, 140, kYellowFill, "ring"},
        {241, 240, kYellowFill, "ring, left"},
        {320, 240, kA, "hole"},
        {245, 165, kYellowEdge, "outer edge"}}},
      {"at the eye, slow-down", 0, 0, 240, 50, -1.0f,
       {{300, 140, kBlueFill, "ring"}, {245, 165, Rgb(20, 50, 100), "outer edge"}}},
      // s = 51: outer left tip x 298, inner left tip x 300 at y 240.
      {"1000 ahead", 0, 1000, 240, 1000, 2.0f, {{299, 240, kYellowFill, "ring between the tips"}}},
      {"1001 ahead", 0, 1001, 240, 1000, 2.0f, {{299, 240, kA, "not drawn"}}},
      {"1 behind", 1, 0, 240, 50, 2.0f, {{300, 140, kA, "not drawn"}, {241, 240, kA, "not drawn"}}},
  };
  for (const Case& c : cases) {
    RenderRig rig;
    rig.form.Cars[0].Pos = c.eye_pos;
    rig.AddSegment(5000, 0, 0, 100);  // out of view: no rails
    rig.AddObject(c.pos, c.height, c.reach, c.effect, 0);
    rig.form.DrawRaceScene();
    ExpectProbes(rig, c.probes, c.what);
  }
}

// Which pass draws an object decides what covers it. Segment 0 (drawn last) lies under the car to
// 3000 ahead; its left rail covers (306, 280), where an object 100 ahead with Reach 100 has its ring.
TEST(RenderObjects, PassesOrderObjectsAgainstRails) {
  struct Case {
    const char* what;
    int32_t height;
    uint8_t seg;
    uint8_t segment_count;
    uint32_t expected;
  } cases[] = {
      {"own segment, eye below the lower tip: before the rails", 101, 0, 2, kRailFill},
      {"own segment, eye above the lower tip: after the rails", 99, 0, 2, kYellowFill},
      {"farther segment, eye above: covered by the nearer segment's rails", 99, 1, 2, kRailFill},
      {"farther segment, exactly level: drawn again after every segment", 100, 1, 2, kYellowFill},
      {"no such segment, exactly level: only the last pass", 100, 7, 2, kYellowFill},
      {"no such segment, not level: never", 99, 7, 2, kRailFill},
      {"no segments at all, exactly level: the last pass still runs", 100, 0, 0, kYellowFill},
      {"no segments at all, not level", 99, 0, 0, kA},
  };
  for (const Case& c : cases) {
    RenderRig rig;
    if (c.segment_count > 0) {
      rig.AddSegment(0, 0, 0, 3000);
      rig.AddSegment(5000, 0, 0, 100);
    }
    rig.AddObject(100, c.height, 100, 2.0f, c.seg);
    rig.form.DrawRaceScene();
    EXPECT_EQ(Hex(rig.At(306, 280)), Hex(c.expected)) << c.what;
  }
}

// Ghost cars: a 340 x 220 frame with a 240 x 180 hole, faded from ColorA by g.
TEST(RenderGhosts, FramesFadesAndTheLapLine) {
  // Car colour (200, 50, 250) at g = 0.7 over ColorA (100, 120, 140): fill (170, 71, 217), outline
  // towards the colour less 60: (128, 29, 175). At s = 16: outer x 309..331, y 241..255; inner x
  // 312..328, y 242..254.
  const uint32_t fill = Rgb(170, 71, 217), edge = Rgb(128, 29, 175);
  struct Case {
    const char* what;
    float eye, car;
    int32_t record;
    bool drawn;
  } cases[] = {
      {"across the lap line (w 300, s 16, g 0.7)", 4900, 200, 3000, true},
      {"300 ahead on the same lap", 0, 300, 3000, true},
      {"recording of 10799 frames", 0, 300, 10799, true},
      {"recording of 10800 frames: never drawn", 0, 300, 10800, false},
      {"no recording: never drawn", 0, 300, 999999, false},
      {"level with the eye", 300, 300, 3000, false},
      {"300 behind", 300, 0, 3000, false},
  };
  for (const Case& c : cases) {
    RenderRig rig;
    rig.form.Cars[0].Pos = c.eye;
    rig.form.Cars[3].Pos = c.car;
    rig.form.Cars[3].RecordTime = c.record;
    rig.form.CarColors[3][0] = 200;
    rig.form.CarColors[3][1] = 50;
    rig.form.CarColors[3][2] = 250;
    rig.form.DrawRaceScene();
    if (c.drawn) {
      EXPECT_EQ(Hex(rig.At(310, 248)), Hex(fill)) << c.what;
      EXPECT_EQ(Hex(rig.At(329, 248)), Hex(fill)) << c.what;
      EXPECT_EQ(Hex(rig.At(309, 248)), Hex(edge)) << c.what;
      EXPECT_EQ(Hex(rig.At(320, 250)), Hex(kA)) << c.what << ": the hole";
    } else {
      EXPECT_NE(Hex(rig.At(310, 248)), Hex(fill)) << c.what;
      EXPECT_NE(Hex(rig.At(309, 248)), Hex(edge)) << c.what;
    }
  }
}

// Cars are drawn in place order, leader first, whatever their distance: the later one is on top.
TEST(RenderGhosts, DrawnInStandingsOrderNotByDistance) {
  const uint32_t car1 = Rgb(170, 71, 217);  // colour (200, 50, 250) at g 0.7
  const uint32_t car2 = Rgb(30, 176, 112);  // colour (0, 200, 100) at g 0.699
  for (int car1_leads = 0; car1_leads <= 1; ++car1_leads) {
    RenderRig rig;
    rig.form.Cars[1].Pos = 300;
    rig.form.Cars[2].Pos = 301;  // farther, frame almost the same
    for (int c = 1; c <= 2; ++c) rig.form.Cars[c].RecordTime = 3000;
    const uint8_t colours[3][3] = {{0, 0, 0}, {200, 50, 250}, {0, 200, 100}};
    for (int c = 1; c <= 2; ++c)
      for (int k = 0; k < 3; ++k) rig.form.CarColors[c][k] = colours[c][k];
    const uint8_t order[9] = {static_cast<uint8_t>(car1_leads ? 1 : 2), static_cast<uint8_t>(car1_leads ? 2 : 1),
                              0, 3, 4, 5, 6, 7, 8};
    for (int p = 0; p < 9; ++p) rig.form.Order[p] = order[p];
    rig.form.DrawRaceScene();
    EXPECT_EQ(Hex(rig.At(310, 248)), Hex(car1_leads ? car2 : car1)) << "car 1 leads: " << car1_leads;
  }
}

// Particles: three cases chosen by velocity, depth and the race clock; nothing at depth 1 or 0.
TEST(RenderParticles, CasesColoursAndPlaces) {
  struct Case {
    const char* what;
    int32_t depth, height;
    float velocity;
    float eye_height;
    int32_t clock;
    std::vector<Probe> probes;
  } cases[] = {
      // s 6, u 0.9: towards (250, 250, 100); centre (320, 240), radius 167, width 4.
      {"speed-up particle", 100, 0, 1.0f, 0, 1000,
       {{320, 73, Rgb(235, 237, 104), "top of the ring"}, {487, 240, Rgb(235, 237, 104), "right of the ring"},
        {320, 240, kA, "not filled"}}},
      // Depth 2: s 1.1, centre y 1054, radius 909: the ring's top at (320, 145).
      {"speed-up particle 2 ahead", 2, 895, 1.0f, 0, 1000, {{320, 145, Rgb(250, 250, 100), "top of the ring"}}},
      // Depth 1 would put the ring's top at (320, 140): it is not drawn.
      {"speed-up particle 1 ahead", 1, 895, 1.0f, 0, 1000, {{320, 140, kA, "not drawn"}}},
      {"inactive particle", 0, 895, 1.0f, 0, 1000, {{320, 140, kA, "not drawn"}}},
      // Slow-down during the first 120 frames: centre (H + PH) / 16 + 240 = 259, radius 94,
      // colour towards 120 with u 0.7.
      {"slow-down before clock 120", 300, 200, -2.0f, 100, 50,
       {{320, 165, Rgb(114, 120, 126), "top of the ring"}}},
      // Later: centre (PH - H) / 16 + 240 = 246, radius (400 - 40) / 16 = 22.5 -> 22, colour by velocity.
      {"slow-down after clock 120", 300, 200, -2.0f, 100, 200,
       {{320, 224, Rgb(20, 40, 100), "top of the ring"}, {320, 165, kA, "not the early ring"}}},
      // Blue never below 60.
      {"fast slow-down", 300, 200, -5.0f, 100, 200, {{320, 227, Rgb(0, 0, 60), "top of the ring"}}},
  };
  for (const Case& c : cases) {
    RenderRig rig;
    rig.form.Cars[0].Height = c.eye_height;
    rig.form.RaceClock = c.clock;
    rig.form.Particles[5] = {c.depth, c.height, c.velocity};
    rig.form.DrawRaceScene();
    ExpectProbes(rig, c.probes, c.what);
    EXPECT_TRUE(rig.form.PicBack.fill_solid) << c.what << ": the scene restores the solid fill";
    EXPECT_EQ(rig.form.PicBack.draw_width, 1) << c.what;
  }
}

}  // namespace
