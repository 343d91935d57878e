// Backdrop and track of the race view: pixels at chosen places, worked out by hand from the
// perspective rule (screen y = 240 + (eye height - h) / s, s = distance / 20 + 1) and the colour fades.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "race/scene_math.h"
#include "render_support.h"

namespace {

using namespace render_test;

constexpr uint32_t kFloorLine = Rgb(150, 150, 220);
constexpr uint32_t kA = Rgb(100, 120, 140);  // the rig's ColorA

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

// Floor rows: the nearest line lies 100 - m ahead, m = (Pos rounded, halves to even) mod 100.
TEST(RenderBackdrop, FloorRowsFollowTheRoundedPosition) {
  struct Case {
    float pos, height;
    std::vector<Probe> probes;
  } cases[] = {
      // m = 0: nearest line 100 ahead (s = 6, y 299, x 107..533), farthest 1000 ahead (s = 51, y 246).
      {300, 0,
       {{320, 299, kFloorLine, "nearest floor line"},
        {320, 298, kA, "floor between lines is not filled"},
        {320, 246, kFloorLine, "farthest floor line"},
        {320, 250, kA, "between rows 5 and 6"},
        {106, 299, Rgb(0, 0, 205), "top edge of the nearest side ground (ColorB - 50)"},
        {106, 300, Rgb(0, 40, 255), "nearest side ground, fade 1 = ColorB"}}},
      // 50.5 rounds to 50: the nearest line 50 ahead (s 3.5) at y 342, not 343.
      {50.5f, 0, {{320, 342, kFloorLine, "m = 50"}, {320, 343, kA, "not m = 51"}}},
      {49.5f, 0, {{320, 342, kFloorLine, "49.5 rounds to 50"}}},
      // 51.5 rounds to 52: 48 ahead (s 3.4), y 344.9 -> 345.
      {51.5f, 0, {{320, 345, kFloorLine, "m = 52"}, {320, 342, kA, "not m = 50"}}},
      // m = 39: fade 1.039 goes past ColorB; red below 0 stays 0, blue above 255 counts as 255.
      {39, 0, {{2, 400, Rgb(0, 37, 255), "nearest side ground with fade above 1"}}},
      // A position beyond the 16-bit range saturates to 32767 (m = 67): nearest line 33 ahead, y 375.
      {40000, 0, {{320, 375, kFloorLine, "saturated position"}}},
      // A car far below: every floor line above the screen, the side ground reaching the top.
      {0, -40000, {{320, 240, kA, "no floor line on screen"}, {50, 240, Rgb(0, 40, 255), "side ground"}}},
  };
  for (const Case& c : cases) {
    RenderRig rig;
    rig.form.Cars[0].Pos = c.pos;
    rig.form.Cars[0].Height = c.height;
    rig.form.DrawBackdrop();
    ExpectProbes(rig, c.probes, "Pos " + std::to_string(c.pos) + " Height " + std::to_string(c.height));
  }
}

// Slabs on every other 100 units: rows 0, 2, 4, 6, 8 at Pos 0, pairs low/outer (q = 0) and high/inner
// (q = 1) alternating every 200 units; at Pos 100 the odd rows carry them.
TEST(RenderBackdrop, SlabRowsAlternate) {
  struct Case {
    float pos;
    std::vector<Probe> probes;
  } cases[] = {
      {0,
       {{120, 60, Rgb(220, 220, 220), "row 0, low outer pair, fade 1"},
        {250, 181, Rgb(172, 180, 188), "row 4, low outer pair, fade 0.6"},
        {297, 92, Rgb(148, 160, 172), "row 6, high inner pair, fade 0.4"},
        {287, 70, kA, "row 5 carries no slab"},
        {262, 190, kA, "no low slab in row 5"}}},
      {100,
       {{287, 70, Rgb(160, 170, 180), "row 5 (course 600), high inner pair, fade 0.5"},
        {297, 92, kA, "row 6 carries no slab"},
        {250, 181, kA, "row 4 carries no slab"}}},
  };
  for (const Case& c : cases) {
    RenderRig rig;
    rig.form.Cars[0].Pos = c.pos;
    rig.form.DrawBackdrop();
    ExpectProbes(rig, c.probes, "Pos " + std::to_string(c.pos));
  }
}

// Goal pillars: bordered boxes at lateral 1280..1920 in the row that holds the goal line.
TEST(RenderBackdrop, GoalPillarsOnlyWithinViewAndBeforeTheLine) {
  struct Case {
    float pos;
    int32_t lap;
    std::vector<Probe> probes;
  } cases[] = {
      // 1000 ahead (s 51, left box x 282..295): fill exactly ColorA, border ColorA - 30.
      {0, 1000, {{282, 150, Rgb(70, 90, 110), "border"}, {288, 150, kA, "fill = ColorA"}}},
      {0, 1001, {{282, 150, kA, "goal 1001 ahead: none"}}},
      // 500 ahead (s 26, left box x 246..271): halfway to grey 220.
      {500, 1000, {{246, 100, Rgb(130, 140, 150), "border"}, {252, 100, Rgb(160, 170, 180), "fill"}}},
      {1000, 1000, {{282, 150, kA, "at the line: none"}, {246, 100, kA, "at the line: none"}}},
  };
  for (const Case& c : cases) {
    RenderRig rig;
    rig.form.Cars[0].Pos = c.pos;
    rig.form.LapLength = c.lap;
    rig.form.DrawBackdrop();
    ExpectProbes(rig, c.probes, "Pos " + std::to_string(c.pos) + " LapLength " + std::to_string(c.lap));
  }
}

// Night: side ground 200 darker, slabs 250 darker; pillars and floor lines unchanged.
TEST(RenderBackdrop, NightDarkensGroundAndSlabsOnly) {
  for (int night = 0; night <= 1; ++night) {
    RenderRig rig;
    rig.SetColorA(230, 220, 210);
    rig.SetColorB(250, 240, 230);
    rig.form.LapLength = 1000;
    rig.form.NightMode = static_cast<uint8_t>(night);
    rig.form.DrawBackdrop();
    const std::vector<Probe> probes = {
        {50, 400, night ? Rgb(50, 40, 30) : Rgb(250, 240, 230), "nearest side ground"},
        {120, 60, night ? Rgb(0, 0, 0) : Rgb(220, 220, 220), "row 0 slab"},
        {320, 299, kFloorLine, "floor line"},
        {282, 150, Rgb(200, 190, 180), "pillar border"},
        {288, 150, Rgb(230, 220, 210), "pillar fill"},
    };
    ExpectProbes(rig, probes, night ? "night" : "day");
  }
}

// Rails: the four cases and the colours by height difference (t = min(5000 - |H0 - H|, 5000) / 5000).
TEST(RenderTrack, RailCasesAndColours) {
  struct Case {
    const char* what;
    int32_t start, base;
    float slope;
    int32_t length;
    float height;
    int night;
    int a_r, a_g, a_b;
    std::vector<Probe> probes;
  } cases[] = {
      // Under the car, its end 2000 ahead (s 101): the rails reach y 341; clipped at 1000 they would
      // start at y 441. Eye 10000 above: t = -1, fill 2A - 180, outline 2A - 60.
      {"under the car, drawn to its true end", 0, 0, 0, 2000, 10000, 0, 100, 120, 140,
       {{317, 430, Rgb(20, 60, 100), "left rail fill between y 341 and 441"}}},
      // Ahead from 500 to 2500: clipped at 1000 (s 51, y 441); unclipped it would reach y 321.
      {"ahead, clipped at the depth of view", 500, 0, 0, 2000, 10000, 0, 100, 120, 140,
       {{317, 470, Rgb(20, 60, 100), "left rail fill below y 441"},
        {317, 430, kA, "nothing beyond 1000"}}},
      // 7500 above the eye: t = -0.5; fill (40+70 -> 0, 90, 285 -> 255), outline (30, 150, 345 -> 255).
      {"far above, colours extrapolated and clamped", 700, 7500, 0, 250, 0, 0, 40, 120, 250,
       {{316, 60, Rgb(0, 90, 255), "fill"}, {316, 38, Rgb(30, 150, 255), "near edge outline"}}},
      {"level, day", 200, 0, 0, 300, 0, 0, 100, 120, 140,
       {{310, 258, Rgb(180, 180, 180), "fill"}, {308, 262, Rgb(60, 60, 60), "near edge outline"}}},
      {"level, night", 200, 0, 0, 300, 0, 1, 100, 120, 140,
       {{310, 258, Rgb(0, 0, 0), "fill 200 darker"}, {308, 262, Rgb(110, 110, 110), "outline 50 lighter"}}},
  };
  for (const Case& c : cases) {
    RenderRig rig;
    rig.SetColorA(c.a_r, c.a_g, c.a_b);
    rig.form.NightMode = static_cast<uint8_t>(c.night);
    rig.form.Cars[0].Height = c.height;
    rig.AddSegment(c.start, c.base, c.slope, c.length);
    rig.form.DrawRaceScene();
    ExpectProbes(rig, c.probes, c.what);
  }
}

// The particles are painted under the nearest side ground (or its slab): that polygon is drawn once
// more after them, with the floor-line pen.
TEST(RenderScene, NearestBackdropPolygonRepaintedOverParticles) {
  RenderRig rig;
  // A speed-up particle 47 ahead: ring of radius 1000 / 3.35 -> 299 around (320, 240), width 4,
  // colour (243, 244, 102). It crosses both slabs of row 0 (Pos 0: a low pair).
  rig.form.Particles[0] = {47, 0, 1.0f};
  rig.form.DrawRaceScene();
  const std::vector<Probe> probes = {
      {98, 40, Rgb(220, 220, 220), "left slab of row 0 repainted over the ring"},
      {542, 40, Rgb(243, 244, 102), "the right slab is not repainted"},
      {101, 28, kFloorLine, "left slab edge in the floor-line pen"},
  };
  ExpectProbes(rig, probes, "repaint");
}

// The backdrop leaves out what nearer rows paint over: the picture and the buffers it leaves must be
// exactly those of painting every row whole, for eyes anywhere (high, low, far along the lap).
TEST(RenderBackdrop, SkippingCoveredGroundChangesNoPixel) {
  std::mt19937 random(20240611);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
  const double heights[] = {-32000, -5000, -361, -360, -359, 0, 240, 1640, 5640, 20000};
  RenderRig plain, skipping;
  for (int n = 0; n < 300; ++n) {
    const float pos = static_cast<float>(n % 3 == 0 ? std::nearbyint(uniform(0, 6000)) : uniform(0, 40000));
    const float height = static_cast<float>(n % 2 == 0 ? heights[n / 2 % 10] : uniform(-32000, 32000));
    const int32_t lap = static_cast<int32_t>(pos) + static_cast<int32_t>(uniform(-200, 1200));
    const int colours[6] = {int(uniform(0, 256)), int(uniform(0, 256)), int(uniform(0, 256)),
                            int(uniform(0, 256)), int(uniform(0, 256)), int(uniform(0, 256))};
    const uint8_t night = static_cast<uint8_t>(n % 5 == 0);
    for (RenderRig* rig : {&plain, &skipping}) {
      rig->form.Cars[0].Pos = pos;
      rig->form.Cars[0].Height = height;
      rig->form.LapLength = lap;
      rig->form.NightMode = night;
      rig->SetColorA(colours[0], colours[1], colours[2]);
      rig->SetColorB(colours[3], colours[4], colours[5]);
      rig->form.PicBack.FillBox(0, 0, 639, 479, Rgb(1, 2, 3));  // a pixel left unpainted would show
    }
    quirvane::BackdropSkipsCoveredGround = false;
    plain.form.DrawBackdrop();
    quirvane::BackdropSkipsCoveredGround = true;
    skipping.form.DrawBackdrop();

    const Surface& a = plain.form.PicBack;
    const Surface& b = skipping.form.PicBack;
    int differing = 0, fx = 0, fy = 0;
    if (std::memcmp(a.data(), b.data(), sizeof(uint32_t) * 640 * 480) != 0)
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
          if (a.Pixel(x, y) != b.Pixel(x, y) && differing++ == 0) fx = x, fy = y;
    ASSERT_EQ(differing, 0) << "Pos " << pos << " Height " << height << " LapLength " << lap << " night "
                            << int(night) << ": first at (" << fx << ", " << fy << ")";
    EXPECT_EQ(0, std::memcmp(plain.form.PolyPoints, skipping.form.PolyPoints, sizeof plain.form.PolyPoints));
    EXPECT_EQ(0, std::memcmp(plain.form.PolyCounts, skipping.form.PolyCounts, sizeof plain.form.PolyCounts));
    EXPECT_EQ(0, std::memcmp(plain.form.RoadLines, skipping.form.RoadLines, sizeof plain.form.RoadLines));
    EXPECT_EQ(a.fill_color, b.fill_color);
    EXPECT_EQ(a.fore_color, b.fore_color);
    EXPECT_EQ(a.draw_width, b.draw_width);
    EXPECT_EQ(a.fill_solid, b.fill_solid);
  }
}

}  // namespace
