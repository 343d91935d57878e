// A pie's edges take the same pixels on every system: the direction of an edge angle comes from the
// game's own arithmetic, not the C library's sin and cos (which differ in the last bits between
// systems). Known pixels next to the edges, pixels exactly on an edge, and every pixel of many pies
// against the geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "platform/surface.h"
#include "platform/unit_direction.h"

namespace {

using platform::Surface;
using platform::UnitDirection;

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kFill = 0x3366CC;
constexpr int kRadius = 30, kSize = 2 * kRadius + 3, kCentre = kRadius + 1;

// A filled pie without a pen: exactly the pixels of the sweep within the disc.
Surface FilledPie(double from, double to, int r = kRadius) {
  Surface s(kSize, kSize, kWhite);
  s.fill_color = kFill;
  s.fill_solid = true;
  s.draw_width = 0;
  s.Pie(kCentre, kCentre, r, 0, from, to);
  return s;
}

// Pixel at (vx, vy) from the centre, y up.
bool Covered(const Surface& s, int vx, int vy) { return s.Pixel(kCentre + vx, kCentre - vy) == kFill; }

TEST(PieEdges, KnownPixelsBesideAndOnTheEdges) {
  struct Case {
    double from, to;
    int vx, vy;  // y up
    bool covered;
    const char* why;
  };
  const Case cases[] = {
      // 30 degrees: tan 30 = 0.57735.
      {0, 30, 26, 15, true, "15/26 = 0.57692: 29.98 degrees, inside"},
      {0, 30, 19, 11, false, "11/19 = 0.57895: 30.07 degrees, outside"},
      {30, 90, 19, 11, true, "the same pixel in the sweep that starts there"},
      {30, 90, 26, 15, false, "and its neighbour below the ray"},
      // 60 degrees: tan 60 = 1.73205.
      {0, 60, 11, 19, true, "19/11 = 1.72727: 59.93 degrees"},
      {0, 60, 15, 26, false, "26/15 = 1.73333: 60.02 degrees"},
      // Exactly on a 45-degree edge: both bounding rays are part of the sweep.
      {0, 45, 10, 10, true, "on the ending ray"},
      {45, 90, 10, 10, true, "on the starting ray"},
      {90, 135, -20, 20, true, "on the ending ray, second quadrant"},
      {135, 180, -20, 20, true, "on the starting ray, second quadrant"},
      {180, 225, -7, -7, true, "on the ending ray, third quadrant"},
      {225, 270, -7, -7, true, "on the starting ray, third quadrant"},
      {270, 315, 21, -21, true, "on the ending ray, fourth quadrant"},
      {315, 360, 21, -21, true, "on the starting ray, fourth quadrant"},
      {0, 44.99, 10, 10, false, "just short of the diagonal"},
      {45.01, 90, 10, 10, false, "just past it"},
      // The same directions written in other turns of the circle.
      {-315, -270, 10, 10, true, "45 as -315"},
      {405, 420, 10, 10, true, "45 as 405"},
      {-330, 30, 26, 15, true, "30 as -330, 0 as -360"},
      // The speed ring: from 270 - 20 v - 0.01 round to straight down.
      {269.99, 270, 0, -30, true, "the sliver at standstill"},
      {269.99, 270, 1, -29, false, "beside the sliver"},
      {179.99, 270, -30, 0, true, "speed 4.5: the level radius"},
      {179.99, 270, -29, 1, false, "speed 4.5: just above it"},
      {89.99, 270, 0, 30, true, "full speed: the radius straight up"},
      {89.99, 270, 1, 29, false, "full speed: just right of it"},
  };
  for (const Case& c : cases) {
    Surface s = FilledPie(c.from, c.to);
    EXPECT_EQ(Covered(s, c.vx, c.vy), c.covered)
        << "pie " << c.from << " to " << c.to << ", pixel " << c.vx << "," << c.vy << ": " << c.why;
  }
}

TEST(PieEdges, DirectionsOfTheRightAnglesAndDiagonalsAreExact) {
  const double h = 0.70710678118654752440;
  const struct {
    double degrees, ux, uy;
  } cases[] = {{0, 1, 0},     {90, 0, 1},    {180, -1, 0},  {270, 0, -1}, {360, 1, 0},   {-90, 0, -1},
               {45, h, h},    {135, -h, h},  {225, -h, -h}, {315, h, -h}, {-45, h, -h},  {765, h, h}};
  for (const auto& c : cases) {
    double ux, uy;
    UnitDirection(c.degrees, &ux, &uy);
    EXPECT_EQ(ux, c.ux) << c.degrees;  // exactly (a zero of either sign)
    EXPECT_EQ(uy, c.uy) << c.degrees;
  }
}

TEST(PieEdges, DirectionsAreUnitVectorsAtTheirAngle) {
  // Against the cosine and sine in extended precision: within a few units in the last place.
  std::mt19937 rng(12);
  std::uniform_real_distribution<double> angle(-720, 720);
  for (int i = 0; i < 20000; ++i) {
    const double a = i < 3600 ? i * 0.1 : angle(rng);
    double ux, uy;
    UnitDirection(a, &ux, &uy);
    const long double rad = static_cast<long double>(std::fmod(a, 360.0)) *
                            (3.14159265358979323846264338327950288L / 180.0L);
    EXPECT_NEAR(ux, static_cast<double>(std::cos(rad)), 4e-16) << a;
    EXPECT_NEAR(uy, static_cast<double>(std::sin(rad)), 4e-16) << a;
  }
}

TEST(PieEdges, EveryPixelOfManyPiesFollowsTheGeometry) {
  // A pixel is in the pie when its direction lies in the counter-clockwise sweep; only pixels that lie
  // within a hair of an edge (none do at these angles but the diagonals') are left to the rule's
  // rounding.
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> angle(0, 360);
  for (int trial = 0; trial < 60; ++trial) {
    const double from = trial < 8 ? 45.0 * trial + 0.01 : angle(rng);
    const double to = trial < 8 ? 45.0 * trial + 100.0 : angle(rng);
    Surface s = FilledPie(from, to);
    double sweep = std::fmod(to - from, 360.0);
    if (sweep <= 0) sweep += 360.0;
    for (int vy = -kRadius; vy <= kRadius; ++vy)
      for (int vx = -kRadius; vx <= kRadius; ++vx) {
        if (vx * vx + vy * vy > (kRadius + 0.5) * (kRadius + 0.5)) {
          ASSERT_FALSE(Covered(s, vx, vy));
          continue;
        }
        if (vx == 0 && vy == 0) continue;  // the centre has no direction
        double offset = std::atan2(double(vy), double(vx)) * 180.0 / 3.14159265358979323846 - from;
        offset = std::fmod(std::fmod(offset, 360.0) + 360.0, 360.0);
        const double margin = std::min({std::fabs(offset), std::fabs(offset - sweep), 360.0 - offset});
        if (margin < 1e-9) continue;
        ASSERT_EQ(Covered(s, vx, vy), offset <= sweep)
            << "pie " << from << " to " << to << ", pixel " << vx << "," << vy;
      }
  }
}

}  // namespace
