// The drawing surface's pixel rules, on tiny surfaces: pictures of each operation, clipping of absurd
// coordinates, random shapes against a brute-force reference, and adjacent polygons that must cover
// every pixel exactly once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/surface.h"

namespace {

using platform::LineRecord;
using platform::Point;
using platform::Surface;

// Draws on small in-memory surfaces and compares the pixels with what the drawing rules demand.
// Fixed cases turn the surface into text and hold it against a picture written by hand; random
// cases work out the expected pixels a second time, by a plain walk or by direct geometry, and
// compare pixel by pixel. Pen width, colours and the fill switch are fields of the surface, so
// they have to be set before the drawing call they are meant for. Random generators start from
// constant seeds, so a failing trial can be repeated. The font path lives outside the surfaces and
// must be put back after use.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kInk = 0x000000;   // '#': the colour given to the call, or the pen
constexpr uint32_t kFill = 0x3366CC;  // 'o': the brush
// The text tests depend on this file being installed: without it measuring fails its assertion and
// the copy in the relative-path test throws.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The picture as text: '.' white, '#' ink, 'o' brush, '?' anything else.
std::string Art(const Surface& s) {
  std::string out;
  for (int y = 0; y < s.height(); ++y) {
    for (int x = 0; x < s.width(); ++x) {
      const uint32_t p = s.Pixel(x, y);
      // Colours are compared exactly, so a blended edge pixel of a letter becomes '?'. Two
      // pictures that differ only in how strongly such a pixel is blended therefore come out
      // equal.
      out += p == kWhite ? '.' : p == kInk ? '#' : p == kFill ? 'o' : '?';
    }
    out += '\n';
  }
  return out;
}

std::string Rows(const std::vector<std::string>& rows) {
  std::string out;
  // Art ends each row with a newline, the last one included, so the expected rows are joined the
  // same way.
  for (const auto& r : rows) out += r + '\n';
  return out;
}

// Gives the cases a common starting state, a one-pixel black pen and no brush, so that a case sets
// only what it changes. The pen colour matters for polygons, polylines and text, whose calls take
// no colour.
Surface Fresh(int w, int h) {
  Surface s(w, h, kWhite);
  s.fore_color = kInk;
  s.fill_color = kFill;
  s.draw_width = 1;
  s.fill_solid = false;
  return s;
}

// One picture test: draw receives a fresh surface of w by h, and expected must hold h strings of w
// characters, or the comparison fails whatever was drawn.
struct ArtCase {
  const char* name;
  int w, h;
  std::function<void(Surface&)> draw;
  std::vector<std::string> expected;
};

TEST(SurfacePixels, EachOperationPaintsExactlyItsPixels) {
  const std::vector<ArtCase> cases = {
      {"filled box includes both corners, given in any order", 8, 5,
       [](Surface& s) { s.FillBox(5, 3, 2, 1, kInk); },
       {"........", "..####..", "..####..", "..####..", "........"}},
      {"bordered box, transparent: edges only", 8, 6, [](Surface& s) { s.Box(1, 1, 5, 4, kInk); },
       {"........", ".#####..", ".#...#..", ".#...#..", ".#####..", "........"}},
      {"bordered box, solid: inside in the brush", 8, 6,
       [](Surface& s) {
         // The corners come in reverse order and must be sorted first. The border then runs over
         // columns 1 to 5 and rows 1 to 4, which leaves columns 2 to 4 of rows 2 and 3 for the
         // brush.
         s.fill_solid = true;
         s.Box(5, 4, 1, 1, kInk);
       },
       {"........", ".#####..", ".#ooo#..", ".#ooo#..", ".#####..", "........"}},
      {"line: the end point is not drawn", 8, 4, [](Surface& s) { s.Line(1, 1, 6, 3, kInk); },
       {"........", ".##.....", "...##...", ".....#.."}},
      {"line drawn backwards starts at its own first point", 8, 2, [](Surface& s) { s.Line(6, 0, 1, 0, kInk); },
       {"..#####.", "........"}},
      {"vertical line stops before its end", 3, 5, [](Surface& s) { s.Line(1, 0, 1, 4, kInk); },
       {".#.", ".#.", ".#.", ".#.", "..."}},
      {"a line to its own start draws nothing", 3, 3, [](Surface& s) { s.Line(1, 1, 1, 1, kInk); },
       {"...", "...", "..."}},
      {"no pen: a line of width 0 draws nothing", 4, 2,
       [](Surface& s) {
         s.draw_width = 0;
         s.Line(0, 0, 3, 1, kInk);
       },
       {"....", "...."}},
      {"thick line, odd width: 3 rows, rounded past both ends", 9, 5,
       [](Surface& s) {
         // A pen of 3 covers what lies within 1.5 of the segment from (2,2) to (5,2). Pixel (1,1)
         // is 1.41 away from the first end and is painted, so the rounded ends still look square
         // at this size.
         s.draw_width = 3;
         s.Line(2, 2, 5, 2, kInk);
       },
       {".........", ".######..", ".######..", ".######..", "........."}},
      {"thick line, even width: exactly 2 rows", 9, 4,
       [](Surface& s) {
         // An even pen cannot be centred on a pixel, so the line moves half a pixel up and left,
         // to run from (1.5,1.5) to (5.5,1.5). Rows 1 and 2 are then both 0.5 away and within the
         // reach of 1, while rows 0 and 3 are 1.5 away.
         s.draw_width = 2;
         s.Line(2, 2, 6, 2, kInk);
       },
       {".........", ".######..", ".######..", "........."}},
      {"polygon fill without pen: pixel centres inside, right and bottom edges excluded", 8, 5,
       [](Surface& s) {
         // Pixel centres lie at half coordinates: column 2 has its centre at 2.5, inside the quad,
         // and column 6 at 6.5, outside. That leaves columns 2 to 5 and rows 1 to 3.
         s.fill_solid = true;
         s.draw_width = 0;
         const Point quad[] = {{2, 1}, {6, 1}, {6, 4}, {2, 4}};
         s.Polygon(quad, 4);
       },
       {"........", "..oooo..", "..oooo..", "..oooo..", "........"}},
      {"transparent polygon: outline only, closing edge included", 6, 5,
       [](Surface& s) {
         // Every edge omits its end point, but the next edge starts there, so no corner is lost.
         // The closing edge from (4,3) to (1,1) adds (4,3), (3,2) and (2,2).
         const Point tri[] = {{1, 1}, {4, 1}, {4, 3}};
         s.Polygon(tri, 3);
       },
       {"......", ".####.", "..###.", "....#.", "......"}},
      {"two nested quads in one call: even-odd leaves the hole", 11, 11,
       [](Surface& s) {
         // The fill rule looks at both quads together: a pixel inside the inner one is inside two
         // outlines, an even number, and stays white. Filling the quads one after the other would
         // close the hole.
         s.fill_solid = true;
         const Point pts[] = {{1, 1}, {9, 1}, {9, 9}, {1, 9}, {3, 3}, {7, 3}, {7, 7}, {3, 7}};
         const int32_t counts[] = {4, 4};
         s.PolyPolygon(pts, counts, 2);
       },
       {"...........", ".#########.", ".#ooooooo#.", ".#o#####o#.", ".#o#...#o#.", ".#o#...#o#.",
        ".#o#...#o#.", ".#o#####o#.", ".#ooooooo#.", ".#########.", "..........."}},
      {"one 10-point polygon of two closed loops: the same frame plus its connector", 11, 11,
       [](Surface& s) {
         // The link from (1,1) to (3,3) is walked there and, by the closing edge, back again. The
         // two passes cancel in the fill, so the hole stays, but the pen draws them both: pixel
         // (2,2) is the only difference from the picture before.
         s.fill_solid = true;
         const Point pts[] = {{1, 1}, {9, 1}, {9, 9}, {1, 9}, {1, 1}, {3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}};
         s.Polygon(pts, 10);
       },
       {"...........", ".#########.", ".##oooooo#.", ".#o#####o#.", ".#o#...#o#.", ".#o#...#o#.",
        ".#o#...#o#.", ".#o#####o#.", ".#ooooooo#.", ".#########.", "..........."}},
      {"circle of radius 2: the ring 1.5 < d <= 2.5", 7, 7, [](Surface& s) { s.Circle(3, 3, 2, kInk); },
       {".......", "..###..", ".#...#.", ".#...#.", ".#...#.", "..###..", "......."}},
      {"solid circle: the brush fills inside the ring", 7, 7,
       [](Surface& s) {
         // In squared distances the ring runs from above 2.25 to 6.25. The offset (2,1) gives 5
         // and belongs to the ring, (1,1) gives 2 and goes to the brush, and (2,2) gives 8 and
         // stays white.
         s.fill_solid = true;
         s.Circle(3, 3, 2, kInk);
       },
       {".......", "..###..", ".#ooo#.", ".#ooo#.", ".#ooo#.", "..###..", "......."}},
      {"circle of radius 0 is its centre pixel", 3, 3, [](Surface& s) { s.Circle(1, 1, 0, kInk); },
       {"...", ".#.", "..."}},
      {"negative radius draws nothing", 3, 3, [](Surface& s) { s.Circle(1, 1, -1, kInk); }, {"...", "...", "..."}},
      {"pie from 269.99 to 270 is a sliver straight down", 11, 11,
       [](Surface& s) {
         // Angles run counter-clockwise from the right with up as positive, so 270 points straight
         // down. The two radii fall on the same column here and the pen covers the whole sliver.
         s.fill_solid = true;
         s.Pie(5, 5, 4, kInk, 269.99, 270.0);
       },
       {"...........", "...........", "...........", "...........", "...........", ".....#.....",
        ".....#.....", ".....#.....", ".....#.....", ".....#.....", "..........."}},
      {"pie from 180 to 270: the lower-left arc and both radii", 11, 11,
       [](Surface& s) { s.Pie(5, 5, 3, kInk, 180.0, 270.0); },
       {"...........", "...........", "...........", "...........", "...........", "..####.....",
        "..#..#.....", "...#.#.....", "....##.....", "...........", "..........."}},
      {"half circle from 90 to 270: the left arc and the vertical diameter", 11, 11,
       [](Surface& s) { s.Pie(5, 5, 3, kInk, 90.0, 270.0); },
       {"...........", "...........", "....##.....", "...#.#.....", "..#..#.....", "..#..#.....",
        "..#..#.....", "...#.#.....", "....##.....", "...........", "..........."}},
      {"solid pie from 0 to 90 without pen: the upper-right quarter disc", 9, 9,
       [](Surface& s) {
         s.fill_solid = true;
         s.draw_width = 0;
         s.Pie(4, 4, 2, kInk, 0.0, 90.0);
       },
       {".........", ".........", "....oo...", "....ooo..", "....ooo..", ".........", ".........", ".........",
        "........."}},
      {"solid pie from 90 round to 0 without pen: three quarters, both bounding rays kept", 9, 9,
       [](Surface& s) {
         // The end angle is smaller than the start, so the sweep goes on through 360: 270 degrees
         // from straight up, by way of left and down, to the right.
         s.fill_solid = true;
         s.draw_width = 0;
         s.Pie(4, 4, 2, kInk, 90.0, 0.0);
       },
       {".........", ".........", "...oo....", "..ooo....", "..ooooo..", "..ooooo..", "...ooo...", ".........",
        "........."}},
      {"polylines: each run of points, the last point of each run not drawn", 8, 4,
       [](Surface& s) {
         // Unlike a polygon, a run is neither closed nor joined to the next one. The first three
         // points give columns 0 to 2 of row 0 and then column 3 down to row 2; the last two give
         // columns 5 and 6.
         const Point pts[] = {{0, 0}, {3, 0}, {3, 3}, {5, 1}, {7, 1}};
         const int32_t counts[] = {3, 2};
         s.PolyPolyline(pts, counts, 2);
       },
       {"####....", "...#.##.", "...#....", "........"}},
      {"line records read as two points each", 8, 3,
       [](Surface& s) {
         // A record holds two end points, so each count is 2 and the last argument is the number
         // of lines. The third line ends where it starts and paints nothing.
         const LineRecord lines[] = {{0, 0, 4, 0}, {6, 0, 6, 3}, {1, 2, 1, 2}};
         const int32_t counts[] = {2, 2, 2};
         s.PolyPolyline(lines, counts, 3);
       },
       {"####..#.", "......#.", "......#."}},
  };
  for (const ArtCase& c : cases) {
    Surface s = Fresh(c.w, c.h);
    c.draw(s);
    EXPECT_EQ(Art(s), Rows(c.expected)) << c.name;
  }
}

// The ring reaches half the pen to either side of the radius, without its inner rim and with its
// outer one. Width 2 covers distances above 5 up to 7, hence 6 and 7; width 3 covers above 4.5 up
// to 7.5, hence 5, 6 and 7.
TEST(SurfacePixels, CircleOutlineIsAsWideAsThePen) {
  // Along the +x axis of a radius-6 circle: the pixels the outline covers, by pen width.
  const struct {
    int width;
    std::vector<int> offsets;
  } cases[] = {{1, {6}}, {2, {6, 7}}, {3, {5, 6, 7}}, {4, {5, 6, 7, 8}}};
  for (const auto& c : cases) {
    Surface s = Fresh(21, 21);
    s.draw_width = c.width;
    s.Circle(10, 10, 6, kInk);
    std::vector<int> got;
    // The scan runs from the centre to the edge of the surface, past the widest ring at 8, so
    // stray ink inside or outside the ring is caught as well.
    for (int dx = 0; dx <= 10; ++dx)
      if (s.Pixel(10 + dx, 10) == kInk) got.push_back(dx);
    EXPECT_EQ(got, c.offsets) << "width " << c.width;
    // The same on the vertical axis, upwards: the ring is round, not drawn along one axis.
    std::vector<int> up;
    for (int dy = 0; dy <= 10; ++dy)
      if (s.Pixel(10, 10 - dy) == kInk) up.push_back(dy);
    EXPECT_EQ(up, c.offsets) << "width " << c.width;
  }
}

// The order matters. ORing a white mask first turns the pixel white, and ANDing the image then
// leaves exactly the image colour. The other way round, the white mask would come last and leave
// white.
TEST(SurfacePixels, MaskedCopyIsOrThenAnd) {
  // Destination pixel, mask, image -> after OR of the mask and AND of the image.
  const struct {
    uint32_t dest, mask, image, expected;
  } cases[] = {
      {0x123456, 0x000000, 0xFFFFFF, 0x123456},  // transparent: destination kept
      {0x123456, 0xFFFFFF, 0xAB00CD, 0xAB00CD},  // opaque: image colour
      {0x123456, 0xFFFFFF, 0x000000, 0x000000},  // opaque black
      {0x0F0F0F, 0xF0F0F0, 0x3C3C3C, 0x3C3C3C},  // bitwise on every channel
      {0x0000FF, 0x00FF00, 0xFFFFFF, 0x00FFFF},
  };
  for (const auto& c : cases) {
    // One source surface carries both halves side by side: the mask in columns 0 to 2 and the
    // image in columns 3 to 5. The copies pick their half by source column 0 or 3.
    Surface dest(3, 2, c.dest), src(6, 2, 0);
    src.FillBox(0, 0, 2, 1, c.mask);
    src.FillBox(3, 0, 5, 1, c.image);
    dest.BitBltOr(0, 0, 3, 2, src, 0, 0);
    dest.BitBltAnd(0, 0, 3, 2, src, 3, 0);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(dest.Pixel(x, y), c.expected) << std::hex << c.dest << " " << c.mask << " " << c.image;
  }
}

TEST(SurfacePixels, CopiesClipSourceAndDestinationAlike) {
  Surface src(4, 4, 0);
  // The values run from 0x01 to 0x34 without a repeat and without a zero. A zero in the
  // destination thus means "not copied", and a pixel taken from the wrong place shows up by its
  // value.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src.SetPixel(x, y, uint32_t(0x10 * y + x + 1));
  const struct {
    const char* name;
    int dx, dy, w, h, sx, sy;
  } cases[] = {
      {"inside", 1, 1, 2, 2, 0, 0},
      {"destination off the left and top", -1, -2, 4, 4, 0, 0},
      {"source off the left and top", 0, 0, 4, 4, -1, -3},
      {"both off, different amounts", -2, 1, 5, 5, -1, -1},
      {"past the right and bottom", 3, 3, 10, 10, 1, 1},
      {"huge width", -5, 0, INT_MAX, INT_MAX, 0, 0},
      {"most negative offsets", INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0},
      {"source at the most negative place", 0, 0, INT_MAX, INT_MAX, INT_MIN, INT_MIN},
      {"source at the most positive place", 0, 0, 4, 4, INT_MAX, INT_MAX},
      {"negative size", 0, 0, -4, 4, 0, 0},
  };
  for (const auto& c : cases) {
    Surface dest(4, 4, 0);
    // The destination starts at zero, so the OR acts as a plain copy.
    dest.BitBltOr(c.dx, c.dy, c.w, c.h, src, c.sx, c.sy);
    // Reference: every destination pixel whose rectangle position maps onto a source pixel.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        // These are 64-bit because x minus the most negative int does not fit in an int. With dx
        // -2 and sx -1, destination column 0 is column 2 of the rectangle and reads source column
        // 1.
        const int64_t i = int64_t{x} - c.dx, j = int64_t{y} - c.dy;
        const int64_t sx = c.sx + i, sy = c.sy + j;
        // A pixel counts only if it passes three tests: inside the rectangle, inside the source
        // and, by the loops, inside the destination. A negative width fails i < c.w for every i
        // from 0 up, so nothing is copied.
        const bool mapped = i >= 0 && j >= 0 && i < c.w && j < c.h && sx >= 0 && sy >= 0 && sx < 4 && sy < 4;
        const uint32_t expected = mapped ? src.Pixel(int(sx), int(sy)) : 0;
        EXPECT_EQ(dest.Pixel(x, y), expected) << c.name << " at " << x << "," << y;
      }
  }
}

TEST(SurfacePixels, CopyWithinOneSurfaceReadsBeforeItWrites) {
  // Overlapping copies inside one surface behave as if the source were read first.
  const struct {
    // The six shifts go right, left, down, up and both ways along one diagonal. A copy that walks
    // in one fixed direction would overwrite pixels it still has to read in some of them.
    int dx, dy, sx, sy;
  } cases[] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}, {1, 1, 0, 0}, {0, 0, 1, 1}};
  for (const auto& c : cases) {
    Surface s(5, 5, 0), original(5, 5, 0), expected(5, 5, 0);
    // Every pixel gets a bit of its own, from bit 0 to bit 24. Since the copy ORs, the result
    // shows which source pixels reached a place, and one read after it was overwritten brings an
    // extra bit along.
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) s.SetPixel(x, y, uint32_t(1) << (x + 5 * y));
    original.Paste(s);
    expected.Paste(s);
    // The expected picture reads from a separate surface that is never written to, so overlap
    // cannot affect it.
    expected.BitBltOr(c.dx, c.dy, 4, 4, original, c.sx, c.sy);
    s.BitBltOr(c.dx, c.dy, 4, 4, s, c.sx, c.sy);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ(s.Pixel(x, y), expected.Pixel(x, y)) << c.dx << c.dy << c.sx << c.sy << " at " << x << "," << y;
  }
}

TEST(SurfacePixels, AbsurdCoordinatesAreClipped) {
  // The distance between these two limits is 2^32 - 1, which does not fit in an int, so a width or
  // a slope worked out in 32 bits would go wrong in the cases below.
  const int kMin = INT_MIN, kMax = INT_MAX;
  const std::vector<ArtCase> cases = {
      {"filled box over the whole int range", 6, 4, [=](Surface& s) { s.FillBox(kMin, kMin, kMax, kMax, kInk); },
       {"######", "######", "######", "######"}},
      {"filled box at the far corner", 6, 4, [=](Surface& s) { s.FillBox(kMax, kMax, kMax, kMax, kInk); },
       {"......", "......", "......", "......"}},
      {"box with edges far outside", 6, 4,
       [=](Surface& s) {
         // Only the top edge of this box, on row 1, crosses the surface. Rows 2 and 3 are inside
         // it and take the brush.
         s.fill_solid = true;
         s.Box(kMin, 1, kMax, kMax, kInk);
       },
       {"......", "######", "oooooo", "oooooo"}},
      {"horizontal line over the whole int range", 6, 4, [=](Surface& s) { s.Line(kMin, 2, kMax, 2, kInk); },
       {"......", "......", "######", "......"}},
      {"vertical line over the whole int range", 6, 4, [=](Surface& s) { s.Line(4, kMax, 4, kMin, kInk); },
       {"....#.", "....#.", "....#.", "....#."}},
      {"diagonal from -1e6 to 1e6", 6, 4, [](Surface& s) { s.Line(-1000000, -1000000, 1000000, 1000000, kInk); },
       {"#.....", ".#....", "..#...", "...#.."}},
      {"diagonal over the whole int range", 6, 4, [=](Surface& s) { s.Line(kMin, kMin, kMax, kMax, kInk); },
       {"#.....", ".#....", "..#...", "...#.."}},
      {"long line whose first visible step lies a hair below a pixel boundary", 6, 4,
       [](Surface& s) { s.Line(-912828863, -869467531, 1296943032, 1235335453, kInk); },
       {"#.....", ".#....", "..#...", "...#.."}},
      {"another such line, starting near the int minimum", 6, 4,
       [](Surface& s) { s.Line(-2071072172, -1851151895, 894082875, 799143184, kInk); },
       {"#.....", ".#....", "..#...", "...#.."}},
      {"line whose far end is at int max stops nowhere on screen", 6, 4,
       [=](Surface& s) { s.Line(2, 1, kMax, 1, kInk); }, {"......", "..####", "......", "......"}},
      {"line entirely off screen", 6, 4, [=](Surface& s) { s.Line(kMin, -5, kMax, -5, kInk); },
       {"......", "......", "......", "......"}},
      {"thick line over the whole int range", 6, 4,
       [=](Surface& s) {
         s.draw_width = 3;
         s.Line(kMax, 1, kMin, 1, kInk);
       },
       {"######", "######", "######", "......"}},
      {"quad with corners at the int limits fills everything", 6, 4,
       [=](Surface& s) {
         s.fill_solid = true;
         const Point quad[] = {{kMin, kMin}, {kMax, kMin}, {kMax, kMax}, {kMin, kMax}};
         s.Polygon(quad, 4);
       },
       {"oooooo", "oooooo", "oooooo", "oooooo"}},
      {"quad from -1e6 to row 2", 6, 4,
       [](Surface& s) {
         // The bottom edge at row 2 is excluded as in a small polygon, so rows 0 and 1 are filled
         // and row 2 stays white.
         s.fill_solid = true;
         s.draw_width = 0;
         const Point quad[] = {{-1000000, -1000000}, {1000000, -1000000}, {1000000, 2}, {-1000000, 2}};
         s.Polygon(quad, 4);
       },
       {"oooooo", "oooooo", "......", "......"}},
      {"huge solid circle covers the surface with its brush", 6, 4,
       [=](Surface& s) {
         // The outline lies far outside, so only the brush shows. Twice this radius no longer fits
         // in an int, which matters to any rule that compares doubled radii.
         s.fill_solid = true;
         s.Circle(0, 0, kMax, kInk);
       },
       {"oooooo", "oooooo", "oooooo", "oooooo"}},
      {"huge ring around the whole surface leaves it untouched", 6, 4,
       [=](Surface& s) {
         s.draw_width = 4;
         s.Circle(3, 2, kMax, kInk);
         s.Circle(kMin, 0, kMax, kInk);
       },
       {"......", "......", "......", "......"}},
      {"ring of a circle centred far off the left edge crosses the surface", 6, 4,
       [](Surface& s) { s.Circle(-1000000, 1, 1000003, kInk); },
       {"...#..", "...#..", "...#..", "...#.."}},
      {"circle centred at the int minimum", 6, 4,
       [=](Surface& s) {
         s.fill_solid = true;
         s.Circle(kMin, kMin, 5, kInk);
       },
       {"......", "......", "......", "......"}},
      {"huge pie: the quarter up and right of its centre, radii to the edges", 6, 4,
       [=](Surface& s) {
         // The arc is out of sight, but both radii start on the surface: the pen draws them up
         // column 2 and along row 2, and the brush takes the pixels between them.
         s.fill_solid = true;
         s.Pie(2, 2, kMax, kInk, 0.0, 90.0);
       },
       {"..#ooo", "..#ooo", "..####", "......"}},
      {"polylines through the int limits", 6, 4,
       [=](Surface& s) {
         const Point pts[] = {{kMin, 0}, {kMax, 0}, {5, kMax}, {5, kMin}};
         const int32_t counts[] = {2, 2};
         s.PolyPolyline(pts, counts, 2);
       },
       {"######", ".....#", ".....#", ".....#"}},
      {"text far outside", 6, 4,
       [=](Surface& s) {
         // A working font is needed here: with a missing one the surface would stay white without
         // any clipping being tried.
         platform::SetFontPath(kDejaVu);
         s.Text(kMax, kMin, "Wait");
         s.Text(kMin, kMax, "Wait");
         // This test runs without the text fixture and its tear-down, so it puts the path back
         // itself.
         platform::SetFontPath(platform::kFontPath);
       },
       {"......", "......", "......", "......"}},
  };
  for (const ArtCase& c : cases) {
    Surface s = Fresh(c.w, c.h);
    c.draw(s);
    EXPECT_EQ(Art(s), Rows(c.expected)) << c.name;
  }
}

// A default surface has no pixels, so the drawing calls have nothing to write to and must simply
// return. Reading a pixel outside gives 0 instead of touching memory.
TEST(SurfacePixels, EmptySurfaceIgnoresEverything) {
  Surface s;
  s.fill_solid = true;
  s.FillBox(0, 0, 10, 10, kInk);
  s.Line(0, 0, 5, 5, kInk);
  const Point quad[] = {{0, 0}, {5, 0}, {5, 5}};
  s.Polygon(quad, 3);
  s.Circle(1, 1, 3, kInk);
  s.Pie(1, 1, 3, kInk, 0, 90);
  Surface src(3, 3, kInk);
  s.BitBltOr(0, 0, 3, 3, src, 0, 0);
  EXPECT_EQ(s.Pixel(0, 0), 0u);
  // A negative width makes the whole surface empty: the height becomes 0 too, although 5 was asked
  // for.
  s.Resize(-3, 5);
  EXPECT_EQ(s.width(), 0);
  EXPECT_EQ(s.height(), 0);
}

// ---- random shapes against brute force ----

// The thin line rule walked step by step, without clipping: step i along the longer axis, the nearest
// pixel across with ties away from the start.
void ReferenceLine(std::vector<uint8_t>& mark, int w, int h, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  const int64_t dx = x2 - x1, dy = y2 - y1;
  // The number of steps, equal to the longer of the two distances. It is 0 when both points are
  // the same; the loop then does not run, so the division by 2 * n is never reached.
  const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
  const bool x_major = std::llabs(dx) >= std::llabs(dy);
  const int64_t a = x_major ? std::llabs(dy) : std::llabs(dx);
  for (int64_t i = 0; i < n; ++i) {
    // This is i * a / n rounded to the nearest integer, halves up, in integers only. For the line
    // from (1,1) to (6,3), n is 5 and a is 2: the steps give 0, 0, 1, 1, 2, hence rows 1, 1, 2, 2,
    // 3.
    const int64_t f = (2 * i * a + n) / (2 * n);
    // The offset is rounded first and gets its sign afterwards, so a tie moves away from the start
    // whichever way the line goes. Direction therefore matters: from (0,0) to (2,1) the middle
    // pixel is (1,1), and from (2,1) to (0,0) it is (1,0).
    const int64_t x = x_major ? x1 + (dx < 0 ? -i : i) : x1 + (dx < 0 ? -f : f);
    const int64_t y = x_major ? y1 + (dy < 0 ? -f : f) : y1 + (dy < 0 ? -i : i);
    if (x >= 0 && y >= 0 && x < w && y < h) mark[y * w + x] = 1;
  }
}

TEST(SurfaceRandom, LinesMatchTheUnclippedWalk) {
  std::mt19937 rng(1234);
  const int w = 24, h = 16;
  for (int trial = 0; trial < 300; ++trial) {
    // Short lines near the surface, and long ones from a million pixels away that cross it.
    const int64_t spread = trial < 280 ? 40 : 1000000;
    std::uniform_int_distribution<int64_t> coord(-spread, spread);
    int64_t x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
    if (trial >= 280) {  // make the long line pass through the surface
      const int64_t mx = rng() % w, my = rng() % h;
      // Mirrors the first point in a point of the surface, which becomes the exact middle of the
      // line. Both distances are even, so the walk really lands on that pixel and the long trials
      // never miss the surface.
      x2 = 2 * mx - x1;
      y2 = 2 * my - y1;
    }
    Surface s = Fresh(w, h);
    s.Line(int(x1), int(y1), int(x2), int(y2), kInk);
    std::vector<uint8_t> mark(w * h, 0);
    ReferenceLine(mark, w, h, x1, y1, x2, y2);
    // The comparison covers blank pixels as well as painted ones, and the assertion stops at the
    // first mismatch instead of reporting the rest of the surface.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(s.Pixel(x, y) == kInk, mark[y * w + x] == 1)
            << "line " << x1 << "," << y1 << " - " << x2 << "," << y2 << " at " << x << "," << y;
  }
}

TEST(SurfaceRandom, LinesAcrossTheWholeIntRangeFollowTheRule) {
  // Too long to walk: the rule is evaluated at each column (or row) of the surface instead.
  std::mt19937 rng(4321);
  const int w = 24, h = 16;
  std::uniform_int_distribution<int64_t> any(INT_MIN, INT_MAX);
  for (int trial = 0; trial < 400; ++trial) {
    const int64_t x1 = any(rng), y1 = any(rng), mx = rng() % w, my = rng() % h;
    // The second point lies beyond a point of the surface, as far as the int range allows.
    int64_t vx = mx - x1, vy = my - y1;
    // Shortens the part beyond the surface to a half or a quarter in some trials, so that the
    // visible piece does not always sit at the middle of the line. The loop that follows halves it
    // further until the second point fits in an int.
    const int shift = int(rng() % 3);
    vx >>= shift, vy >>= shift;
    while (mx + vx < INT_MIN || mx + vx > INT_MAX || my + vy < INT_MIN || my + vy > INT_MAX) vx /= 2, vy /= 2;
    const int64_t x2 = mx + vx, y2 = my + vy;
    Surface s = Fresh(w, h);
    s.Line(int(x1), int(y1), int(x2), int(y2), kInk);
    const int64_t dx = x2 - x1, dy = y2 - y1;
    const bool x_major = std::llabs(dx) >= std::llabs(dy);
    const int64_t n = std::max(std::llabs(dx), std::llabs(dy)), a = std::min(std::llabs(dx), std::llabs(dy));
    std::vector<uint8_t> mark(w * h, 0);
    for (int64_t m = 0; m < (x_major ? w : h); ++m) {
      // The step at which the line reaches column (or row) m, counted in its own direction: m - x1
      // when it runs to the right, x1 - m when it runs to the left.
      const int64_t i = ((x_major ? dx : dy) < 0) ? (x_major ? x1 : y1) - m : m - (x_major ? x1 : y1);
      if (i < 0 || i >= n) continue;
      // The same rounding as in ReferenceLine, but i and a can both come close to 2^32, so twice
      // their product can need 65 bits and is formed in 128.
      const int64_t f = static_cast<int64_t>((static_cast<__int128>(2 * i) * a + n) / (2 * n));
      const int64_t across = x_major ? y1 + (dy < 0 ? -f : f) : x1 + (dx < 0 ? -f : f);
      if (across < 0 || across >= (x_major ? h : w)) continue;
      // The walk goes along the longer axis, so m is the column for a flat line and the row for a
      // steep one; the index swaps them accordingly.
      mark[x_major ? across * w + m : m * w + across] = 1;
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(s.Pixel(x, y) == kInk, mark[y * w + x] == 1)
            << "line " << x1 << "," << y1 << " - " << x2 << "," << y2 << " at " << x << "," << y;
  }
}

TEST(SurfaceRandom, StraightAndDiagonalLinesMatchTheWalk) {
  // Vertical, level and 45-degree lines, each with both ends on the surface, one end off it, or both
  // off it while the line crosses it.
  std::mt19937 rng(2468);
  const int w = 23, h = 17;
  enum Ends { kBothOn, kOneOff, kBothOff };
  const struct {
    int dx, dy;  // direction
  } directions[] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  for (const auto& d : directions)
    for (Ends ends : {kBothOn, kOneOff, kBothOff})
      for (int trial = 0; trial < 40; ++trial) {
        std::uniform_int_distribution<int> x_on(0, w - 1), y_on(0, h - 1), far(1, 30);
        // A point on the surface and two distances along the direction from it, either way.
        const int px = x_on(rng), py = y_on(rng);
        int back = ends == kBothOff ? std::max(px, py) + far(rng) : int(rng() % 6);
        // More than the longer side of the surface, so the second end is off it in whichever
        // direction the line runs: from column 22 at least 24 steps to the left end at -2 or
        // below.
        int ahead = ends == kBothOn ? int(rng() % 6) : std::max(w, h) + far(rng);
        int x1 = px - d.dx * back, y1 = py - d.dy * back, x2 = px + d.dx * ahead, y2 = py + d.dy * ahead;
        if (ends == kBothOn) {  // keep both ends on the surface
          // Each coordinate is clamped by itself, so a diagonal may come out with another slope.
          // The comparison still holds, because both sides get the same clamped points.
          x1 = std::clamp(x1, 0, w - 1), y1 = std::clamp(y1, 0, h - 1);
          x2 = std::clamp(x2, 0, w - 1), y2 = std::clamp(y2, 0, h - 1);
        }
        Surface s = Fresh(w, h);
        s.Line(x1, y1, x2, y2, kInk);
        std::vector<uint8_t> mark(w * h, 0);
        ReferenceLine(mark, w, h, x1, y1, x2, y2);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            ASSERT_EQ(s.Pixel(x, y) == kInk, mark[y * w + x] == 1)
                << "line " << x1 << "," << y1 << " - " << x2 << "," << y2 << " at " << x << "," << y;
      }
}

// Even-odd parity of a pixel centre against the polygons, exactly, with a centre on an edge counted as
// right of it.
bool ReferenceInside(const std::vector<std::vector<Point>>& polys, int x, int y) {
  // Flipped once for each edge crossed to the left of the pixel, over the polygons together. That
  // makes a polygon within another a hole, as in the two nested quads above.
  bool inside = false;
  for (const auto& poly : polys)
    for (size_t i = 0; i < poly.size(); ++i) {
      int64_t ax = poly[i].X, ay = poly[i].Y, bx = poly[(i + 1) % poly.size()].X, by = poly[(i + 1) % poly.size()].Y;
      // A level edge never crosses a row of pixel centres, and skipping it also keeps by - ay from
      // being zero.
      if (ay == by) continue;
      // With the edge turned to run from the smaller to the larger row, by - ay is positive, so
      // multiplying the comparison below by it does not reverse the inequality.
      if (ay > by) {
        std::swap(ax, bx);
        std::swap(ay, by);
      }
      // The upper end counts and the lower one does not, so a corner shared by two edges is
      // crossed once. With edges over rows 1 to 4 and 4 to 6, row 4 belongs to the second alone.
      if (!(ay <= y && y < by)) continue;
      // Crossing at yc = y + 1/2: X = ax + (yc - ay)(bx - ax)/(by - ay); centre x + 1/2 >= X counts.
      const __int128 lhs = static_cast<__int128>(2 * x + 1 - 2 * ax) * (by - ay);
      const __int128 rhs = static_cast<__int128>(2 * y + 1 - 2 * ay) * (bx - ax);
      if (lhs >= rhs) inside = !inside;
    }
  return inside;
}

TEST(SurfaceRandom, PolygonFillMatchesThePixelCentreRule) {
  std::mt19937 rng(99);
  const int w = 20, h = 14;
  const int64_t spreads[] = {12, 30, 1000000, int64_t{1} << 31};
  for (int64_t spread : spreads)
    for (int trial = 0; trial < 150; ++trial) {
      // The range ends at spread - 1 so that the largest spread, 2^31, gives exactly the range of
      // an int.
      std::uniform_int_distribution<int64_t> coord(-spread, spread - 1);
      std::uniform_int_distribution<int64_t> near(-4, 24);
      std::vector<std::vector<Point>> polys(1 + rng() % 3);
      std::vector<Point> flat;
      std::vector<int32_t> counts;
      for (auto& poly : polys) {
        const int n = 3 + int(rng() % 8);
        for (int i = 0; i < n; ++i) {
          // Mostly points around the surface so edges cross it; some far away.
          const bool far = spread > 30 && rng() % 2 == 0;
          // Near rows are scaled by 14/20, the shape of the surface: -4 to 24 becomes -2 to 16, a
          // little past the top and the bottom.
          poly.push_back({int32_t(far ? coord(rng) : near(rng)), int32_t(far ? coord(rng) : near(rng) * 14 / 20)});
        }
        // The drawing call wants the points of all polygons in one array, split by the counts,
        // while the reference keeps them apart. Both must hold the same points in the same order.
        flat.insert(flat.end(), poly.begin(), poly.end());
        counts.push_back(n);
      }
      Surface s = Fresh(w, h);
      s.fill_solid = true;
      s.draw_width = 0;
      s.PolyPolygon(flat.data(), counts.data(), int(counts.size()));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(s.Pixel(x, y) == kFill, ReferenceInside(polys, x, y))
              << "spread " << spread << " trial " << trial << " at " << x << "," << y;
    }
}

TEST(SurfaceRandom, ManyPolygonsInOneCallMatchThePixelCentreRule) {
  // Dozens of polygons in one call, so that edges start and end on many rows and far more of them are
  // active than a handful; some calls hold more edges than fit on the stack.
  std::mt19937 rng(1357);
  const int w = 40, h = 30;
  for (int trial = 0; trial < 60; ++trial) {
    // Between 10 and 59 polygons of 3 to 6 corners, which makes from 30 up to 354 edges in one
    // call.
    const int polygons = 10 + int(rng() % 50);
    std::uniform_int_distribution<int> cx(-6, w + 6), cy(-6, h + 6), reach(1, 12);
    std::vector<std::vector<Point>> polys(polygons);
    std::vector<Point> flat;
    std::vector<int32_t> counts;
    for (auto& poly : polys) {
      const int n = 3 + int(rng() % 4), x = cx(rng), y = cy(rng), r = reach(rng);
      std::uniform_int_distribution<int> off(-r, r);
      for (int i = 0; i < n; ++i) poly.push_back({x + off(rng), y + off(rng)});
      // Boxes replace the random points in every third trial: their sides start together on one
      // row and end together on another. The points are drawn from the generator beforehand all
      // the same.
      if (trial % 3 == 0) poly = {{x - r, y - r}, {x + r, y - r}, {x + r, y + r}, {x - r, y + r}};  // boxes
      flat.insert(flat.end(), poly.begin(), poly.end());
      // The count comes from the polygon and not from n, because a box has 4 corners whatever n
      // was.
      counts.push_back(int32_t(poly.size()));
    }
    Surface s = Fresh(w, h);
    s.fill_solid = true;
    s.draw_width = 0;
    s.PolyPolygon(flat.data(), counts.data(), int(counts.size()));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(s.Pixel(x, y) == kFill, ReferenceInside(polys, x, y))
            << "trial " << trial << " (" << polygons << " polygons) at " << x << "," << y;
  }
}

// Draws each polygon alone with the brush only and counts how often every pixel is painted.
std::vector<int> Coverage(int w, int h, const std::vector<std::vector<Point>>& polys) {
  std::vector<int> count(w * h, 0);
  for (const auto& poly : polys) {
    // With background 0 and brush 1 a pixel's value is itself 0 or 1, so adding the surfaces up
    // gives the number of polygons that painted it. A pen would have to stay off, since outlines
    // also paint pixels of the neighbours.
    Surface s(w, h, 0);
    s.fill_solid = true;
    s.fill_color = 1;
    s.draw_width = 0;
    s.Polygon(poly.data(), int(poly.size()));
    for (int i = 0; i < w * h; ++i) count[i] += int(s.data()[i]);
  }
  return count;
}

TEST(SurfaceRandom, AdjacentPolygonsCoverEveryPixelOnce) {
  std::mt19937 rng(20240601);
  const int w = 48, h = 40;
  for (int trial = 0; trial < 6; ++trial) {
    // A jittered grid reaching past the surface, every cell split into two triangles or kept whole.
    const int cell = 5 + trial, cols = w / cell + 4, rows = h / cell + 4;
    // A corner moves by at most a quarter of a cell, so neighbouring corners keep their order. The
    // grid starts two cells before the surface and ends beyond it: with cells of 5 it runs from
    // -10 to 55 across a width of 48, so the shifts cannot bare an edge.
    std::uniform_int_distribution<int> jitter(-cell / 4, cell / 4);
    std::vector<Point> grid((cols + 1) * (rows + 1));
    for (int j = 0; j <= rows; ++j)
      for (int i = 0; i <= cols; ++i)
        grid[j * (cols + 1) + i] = {(i - 2) * cell + jitter(rng), (j - 2) * cell + jitter(rng)};
    std::vector<std::vector<Point>> polys;
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < cols; ++i) {
        const Point a = grid[j * (cols + 1) + i], b = grid[j * (cols + 1) + i + 1];
        const Point c = grid[(j + 1) * (cols + 1) + i + 1], d = grid[(j + 1) * (cols + 1) + i];
        // Neighbours share their corners exactly, whichever way a cell is cut. The reversed order
        // in the last case checks that the fill does not depend on the direction of the outline.
        switch (rng() % 3) {
          case 0: polys.push_back({a, b, c, d}); break;
          case 1: polys.push_back({a, b, c}), polys.push_back({a, c, d}); break;
          default: polys.push_back({d, c, b, a}); break;  // the other way round
        }
      }
    const std::vector<int> count = Coverage(w, h, polys);
    // A count of 0 would be a gap between neighbours and 2 an overlap; both come from treating a
    // shared edge differently on its two sides.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(count[y * w + x], 1) << "grid trial " << trial << " at " << x << "," << y;
  }
  // The larger radius is close to the int limit of 2147483647, so the shared edges are extremely
  // long and a small error in where one crosses a row would move pixels.
  for (int64_t radius : {int64_t{1000000}, int64_t{2000000000}}) {
    // A fan of triangles from a point on the surface to a ring of far points around it.
    for (int trial = 0; trial < 4; ++trial) {
      const Point centre{int32_t(rng() % w), int32_t(rng() % h)};
      std::vector<double> angles;
      for (int i = 0; i < 7 + trial; ++i) angles.push_back(std::uniform_real_distribution<double>(0, 6.283185307)(rng));
      // Sorting lets the ring go round once. The squeeze below then gives each angle its own slot
      // out of n + 1: with 7 points a slot is 45 degrees, neighbours are less than 90 apart, and
      // the way from the last back to the first stays under 135.
      std::sort(angles.begin(), angles.end());
      // Keep every gap below half a turn so the ring encloses the surface.
      for (size_t i = 0; i < angles.size(); ++i) angles[i] = (angles[i] + 6.283185307 * i) / (1 + angles.size());
      std::vector<Point> ring;
      for (double a : angles)
        ring.push_back({int32_t(std::llround(radius * std::cos(a))), int32_t(std::llround(radius * std::sin(a)))});
      std::vector<std::vector<Point>> polys;
      for (size_t i = 0; i < ring.size(); ++i) polys.push_back({centre, ring[i], ring[(i + 1) % ring.size()]});
      const std::vector<int> count = Coverage(w, h, polys);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(count[y * w + x], 1) << "fan radius " << radius << " trial " << trial << " at " << x << "," << y;
    }
  }
}

TEST(SurfaceRandom, ThickLinesCoverPixelCentresWithinHalfTheWidth) {
  std::mt19937 rng(7);
  const int w = 30, h = 24;
  std::uniform_int_distribution<int> coord(-10, 40);
  for (int trial = 0; trial < 400; ++trial) {
    // Widths 2 to 5 in turn, so odd and even pens are both covered.
    const int width = 2 + trial % 4;
    const int x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
    Surface s = Fresh(w, h);
    s.draw_width = width;
    s.Line(x1, y1, x2, y2, kInk);
    // The half-pixel shift of an even pen, applied to both axes alike.
    const double off = width % 2 == 0 ? -0.5 : 0.0;
    const double ax = x1 + off, ay = y1 + off, bx = x2 + off, by = y2 + off;
    const double r = width / 2.0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double vx = bx - ax, vy = by - ay, len2 = vx * vx + vy * vy;
        // The position along the segment of the point closest to the pixel, 0 at the start and 1
        // at the end. A line without length would divide by zero, so it is treated as its start
        // point.
        double t = len2 > 0 ? ((x - ax) * vx + (y - ay) * vy) / len2 : 0.0;
        // Holding the position within the segment measures pixels beyond an end from that end,
        // which gives the line its round caps.
        t = std::clamp(t, 0.0, 1.0);
        const double dist = std::hypot(x - (ax + t * vx), y - (ay + t * vy));
        if (std::fabs(dist - r) < 1e-9) continue;  // exactly on the rim: either answer is fine
        ASSERT_EQ(s.Pixel(x, y) == kInk, dist <= r)
            << "width " << width << " line " << x1 << "," << y1 << " - " << x2 << "," << y2 << " at " << x << "," << y;
      }
  }
}

TEST(SurfaceRandom, ClippingDoesNotMoveAnyPixel) {
  // Shapes drawn on a small window equal the same part of a big surface that holds them whole.
  std::mt19937 rng(555);
  // The window's pixel (0,0) is pixel (38,41) of the big surface, and it lies wholly within it, so
  // each of its pixels has a partner to compare with.
  const int big = 96, win = 20, ox = 38, oy = 41;
  std::uniform_int_distribution<int> coord(-20, big + 20), radius(0, 40), width(0, 4), pick(0, 4);
  for (int trial = 0; trial < 400; ++trial) {
    const int kind = pick(rng), pen = width(rng);
    const int x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng), r = radius(rng);
    const double a1 = std::uniform_real_distribution<double>(-720, 720)(rng);
    const double a2 = std::uniform_real_distribution<double>(-720, 720)(rng);
    const int x3 = coord(rng), y3 = coord(rng);
    // Draws the trial's shape moved by the window's origin. Both calls use the same random values,
    // picked before the lambda, so the shift is the only difference between the surfaces.
    auto draw = [&](Surface& s, int dx, int dy) {
      s.draw_width = pen;
      s.fill_solid = trial % 2 == 0;
      switch (kind) {
        // Subtracting the origin often makes coordinates negative or puts them past the window: x1
        // of 10 becomes -28. This is where clipping has to keep the slope and the rounding of the
        // full shape.
        case 0: s.Line(x1 - dx, y1 - dy, x2 - dx, y2 - dy, kInk); break;
        case 1: s.Circle(x1 - dx, y1 - dy, r, kInk); break;
        case 2: s.Pie(x1 - dx, y1 - dy, r, kInk, a1, a2); break;
        case 3: {
          const Point tri[] = {{x1 - dx, y1 - dy}, {x2 - dx, y2 - dy}, {x3 - dx, y3 - dy}};
          s.Polygon(tri, 3);
          break;
        }
        default: s.Box(x1 - dx, y1 - dy, x2 - dx, y2 - dy, kInk); break;
      }
    };
    Surface whole = Fresh(big, big), part = Fresh(win, win);
    draw(whole, 0, 0);
    draw(part, ox, oy);
    for (int y = 0; y < win; ++y)
      for (int x = 0; x < win; ++x)
        ASSERT_EQ(part.Pixel(x, y), whole.Pixel(x + ox, y + oy)) << "trial " << trial << " kind " << kind << " at " << x << "," << y;
  }
}

TEST(SurfaceRandom, CirclesFollowTheDistanceRule) {
  // Every pixel against the rule, in exact integers: with a pen of width p the ring
  // (2r - p)^2 < 4 d^2 <= (2r + p)^2 in the given colour and the fill 4 d^2 <= (2r - p)^2; without a pen
  // the fill 4 d^2 <= (2r + 1)^2. Small circles around the surface, and huge rings whose centre lies far
  // away while their outline crosses the surface.
  std::mt19937 rng(8642);
  const int w = 26, h = 19;
  const struct {
    const char* name;
    int64_t far;  // how far the centre may lie from the surface
  } kinds[] = {{"near", 0}, {"far", 1000}, {"very far", 1000000000}};
  for (const auto& kind : kinds)
    for (int trial = 0; trial < 150; ++trial) {
      const int pen = int(rng() % 6) - 1;  // -1 and 0 are no pen
      const bool fill = trial % 3 != 0;
      int64_t cx, cy, r;
      if (kind.far == 0) {
        cx = int64_t(rng() % (w + 20)) - 10, cy = int64_t(rng() % (h + 20)) - 10, r = int64_t(rng() % 16);
      } else {
        // A point of the surface, and the centre far off in some direction; the radius reaches about
        // that point.
        const double a = std::uniform_real_distribution<double>(0, 2 * std::numbers::pi)(rng);
        // At least 20 away, so that the radius below stays positive even after 3 is taken off.
        const double dist = std::uniform_real_distribution<double>(20, double(kind.far))(rng);
        const int64_t px = rng() % w, py = rng() % h;
        cx = px + std::llround(dist * std::cos(a)), cy = py + std::llround(dist * std::sin(a));
        // The distance from the centre to the chosen surface point, changed by -3 to 3, so that
        // the outline passes close to that point and not somewhere off the surface.
        r = std::llround(std::hypot(double(cx - px), double(cy - py))) + int64_t(rng() % 7) - 3;
      }
      Surface s = Fresh(w, h);
      s.draw_width = pen;
      s.fill_solid = fill;
      s.Circle(int(cx), int(cy), int(r), kInk);
      // Doubled radii avoid halves. With r 2 and pen 1 they are 5 and 3: an offset of (2,1) has 4
      // d^2 = 20, between 9 and 25, and is ink; (1,1) has 8 and is fill.
      const __int128 outer = pen >= 1 ? 2 * r + pen : 2 * r + 1, inner = pen >= 1 ? 2 * r - pen : -1;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const __int128 dx = x - cx, dy = y - cy, d4 = 4 * (dx * dx + dy * dy);
          uint32_t expected = kWhite;
          // A negative inner value means that the pen is wider than the circle, which then has no
          // hole. It needs its own test, since squaring -1 gives 1 and would wrongly leave out the
          // centre pixel.
          if (pen >= 1 && d4 <= outer * outer && (inner < 0 || d4 > inner * inner)) expected = kInk;
          // With a pen the brush takes exactly what the ring leaves free inside, so the two never
          // claim the same pixel. An inner value of 0 still leaves the centre to the brush.
          if (fill && (pen >= 1 ? inner >= 0 && d4 <= inner * inner : d4 <= outer * outer)) expected = kFill;
          ASSERT_EQ(s.Pixel(x, y), expected) << kind.name << " circle at " << cx << "," << cy << " r " << r
                                             << " pen " << pen << " fill " << fill << ", pixel " << x << "," << y;
        }
    }
}

TEST(SurfaceRandom, OppositePiesTogetherFillTheDisc) {
  // A pie and the pie of the remaining angles leave no pixel of the disc uncovered, and overlap only
  // along their shared radii.
  std::mt19937 rng(31);
  std::uniform_real_distribution<double> angle(-400, 400);
  for (int trial = 0; trial < 100; ++trial) {
    const double a = angle(rng), b = angle(rng);
    // The radius plus one places the disc with a blank pixel all round, so paint beyond the rim
    // would be seen.
    const int r = 3 + trial % 12, size = 2 * r + 3, c = r + 1;
    Surface one = Fresh(size, size), other = Fresh(size, size);
    for (Surface* s : {&one, &other}) {
      s->fill_solid = true;
      s->draw_width = 0;
    }
    // Swapping the angles gives the rest of the circle, because a pie always runs
    // counter-clockwise from its first angle to its second.
    one.Pie(c, c, r, kInk, a, b);
    other.Pie(c, c, r, kInk, b, a);
    const double ua = a * std::numbers::pi / 180, ub = b * std::numbers::pi / 180;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        // Screen rows grow downwards and angles count upwards, so the row difference is turned
        // round.
        const int vx = x - c, vy = c - y;
        const bool in_disc = vx * vx + vy * vy <= (r + 0.5) * (r + 0.5);
        const bool p = one.Pixel(x, y) == kFill, q = other.Pixel(x, y) == kFill;
        ASSERT_EQ(p || q, in_disc) << "pie " << a << " " << b << " at " << x << "," << y;
        if (p && q) {
          // The distance of the pixel from the line through the centre at that angle. A pixel in
          // both pies must be practically on one of the two lines; the centre itself has distance
          // 0 and passes.
          const double da = std::fabs(std::cos(ua) * vy - std::sin(ua) * vx);
          const double db = std::fabs(std::cos(ub) * vy - std::sin(ub) * vx);
          ASSERT_LT(std::min(da, db), 1e-6) << "overlap off the radii, pie " << a << " " << b << " at " << x << "," << y;
        }
      }
  }
}

// ---- text ----

class SurfaceText : public ::testing::Test {
 protected:
  // The path outlives the surfaces, so it is reset after each test of this fixture, including one
  // that stopped at a failed assertion.
  void TearDown() override { platform::SetFontPath(platform::kFontPath); }
};

TEST_F(SurfaceText, WaitPaintsLettersInsideItsBox) {
  platform::SetFontPath(kDejaVu);
  Surface s = Fresh(120, 50);
  const uint32_t colour = 0xC02010;
  s.fore_color = colour;
  s.font_size = 12;  // 16 pixels
  s.Text(20, 10, "Wait");
  int painted = 0, exact = 0, left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) {
      const uint32_t p = s.Pixel(x, y);
      if (p == kWhite) continue;
      ++painted;
      // Counts the pixels that have the full letter colour; the others are mixed with the
      // background.
      exact += p == colour;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      // Every painted pixel lies between the background and the letter colour, channel by channel.
      for (int shift : {0, 8, 16}) {
        // The background is 255 in all three channels, so a mixture can only lie at or above the
        // letter's value. One below it would mean a wrong blend or swapped channels.
        const uint32_t c = (p >> shift) & 0xFF, f = (colour >> shift) & 0xFF;
        EXPECT_GE(c, f) << x << "," << y;
      }
    }
  EXPECT_GT(exact, 10);
  EXPECT_GT(painted, exact);  // the edges are blended
  // "Wait" at 16 pixels: about 37 wide; capitals 12 high standing on the baseline 15 below the top.
  EXPECT_GE(left, 20);
  EXPECT_LE(left, 22);
  EXPECT_GE(right, 50);
  EXPECT_LE(right, 60);
  EXPECT_GE(top, 12);
  EXPECT_LE(top, 14);
  EXPECT_GE(bottom, 23);
  EXPECT_LE(bottom, 26);
  // Drawing moves the current position to the end of the text, just past the last painted column,
  // while the row stays at the top of the text.
  EXPECT_GT(s.current_x, right);
  EXPECT_LE(s.current_x, right + 4);
  EXPECT_EQ(s.current_y, 10);
  int w = 0, h = 0;
  ASSERT_TRUE(platform::MeasureText("Wait", 16, &w, &h));
  // The measured box must hold both the distance the position moved and the painted pixels, so a
  // picture of that size cuts nothing off.
  EXPECT_GE(w, s.current_x - 20);
  EXPECT_GE(w, right - 20 + 1);
  EXPECT_GE(h, bottom - 10 + 1);
}

TEST_F(SurfaceText, BiggerSizeMeansBiggerLetters) {
  platform::SetFontPath(kDejaVu);
  int w9 = 0, h9 = 0, w24 = 0, h24 = 0;
  // Sizes are in pixels here. From 12 to 32 is a factor of 2.67, so asking for more than double
  // leaves room for rounding.
  ASSERT_TRUE(platform::MeasureText("Wait", 12, &w9, &h9));
  ASSERT_TRUE(platform::MeasureText("Wait", 32, &w24, &h24));
  EXPECT_GT(w24, 2 * w9);
  EXPECT_GT(h24, 2 * h9);
  int wa = 0, ha = 0;
  ASSERT_TRUE(platform::MeasureText("Wait a moment", 12, &wa, &ha));
  EXPECT_GT(wa, w9);
  // A longer line of text gets wider but not higher.
  EXPECT_EQ(ha, h9);
}

TEST_F(SurfaceText, MissingFontDrawsNothingAndRecovers) {
  platform::SetFontPath("/nonexistent/quirvane/font.ttf");
  Surface s = Fresh(80, 30);
  // Many attempts in a row, as a game would make them frame by frame: each has to leave the
  // surface blank.
  for (int frame = 0; frame < 100; ++frame) s.Text(5, 5, "Wait");
  EXPECT_EQ(Art(s), Art(Fresh(80, 30)));
  int w = -1, h = -1;
  EXPECT_FALSE(platform::MeasureText("Wait", 12, &w, &h));
  EXPECT_FALSE(platform::RenderText("Wait", 0, 0, 12, nullptr, nullptr));
  // A failed load must not stick. Once a usable path is set, the same surface draws text.
  platform::SetFontPath(kDejaVu);
  s.Text(5, 5, "Wait");
  EXPECT_NE(Art(s), Art(Fresh(80, 30)));
}

TEST_F(SurfaceText, SwitchingFontsAndSizesComesBackToTheSamePicture) {
  const std::string bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  // Sets the font anew for each picture, so the result should depend on font and size alone and
  // not on what was drawn before.
  auto draw = [](const std::string& font, int size) {
    platform::SetFontPath(font);
    Surface s = Fresh(90, 40);
    s.font_size = size;
    s.Text(3, 3, "Wait");
    return Art(s);
  };
  const std::string regular12 = draw(kDejaVu, 12);
  const std::string regular20 = draw(kDejaVu, 20);
  const std::string bold12 = draw(bold, 12);
  // These two checks give the later ones their worth: if the pictures did not differ, coming back
  // to the right one would prove nothing.
  EXPECT_NE(regular12, regular20);
  EXPECT_NE(regular12, bold12);
  EXPECT_EQ(draw(kDejaVu, 12), regular12);
  EXPECT_EQ(draw(bold, 20), draw(bold, 20));
  EXPECT_EQ(draw(kDejaVu, 12), regular12);
  EXPECT_EQ(draw(bold, 12), bold12);
}

TEST_F(SurfaceText, RelativeFontPathFollowsTheWorkingDirectory) {
  namespace fs = std::filesystem;
  // The process number keeps test runs going on at the same time out of each other's directories.
  const fs::path base = fs::temp_directory_path() / ("quirvane-font-" + std::to_string(::getpid()));
  fs::create_directories(base / "without");
  fs::create_directories(base / "with" / "font");
  fs::copy_file(kDejaVu, base / "with" / "font" / "DejaVuSans.ttf", fs::copy_options::overwrite_existing);
  const fs::path home = fs::current_path();
  platform::SetFontPath(platform::kFontPath);
  Surface blank = Fresh(60, 30);

  // The directory without a font comes first, so the second drawing also shows that an earlier
  // failure under the same path is not remembered.
  fs::current_path(base / "without");
  Surface a = Fresh(60, 30);
  a.Text(2, 2, "Wait");
  fs::current_path(base / "with");
  Surface b = Fresh(60, 30);
  b.Text(2, 2, "Wait");
  // The working directory belongs to the whole process, so it is restored before the temporary one
  // is deleted; otherwise later tests would run in a directory that is gone. The pictures are
  // already in memory and can be compared afterwards.
  fs::current_path(home);
  fs::remove_all(base);

  EXPECT_EQ(Art(a), Art(blank));  // no font where the game runs: no text
  EXPECT_NE(Art(b), Art(blank));  // a font there, even after a failure elsewhere: text
}

}  // namespace
