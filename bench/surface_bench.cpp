// The drawing surface under a race-like frame on a 640 x 480 back buffer, and its primitives alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/surface.h"

namespace {

using platform::LineRecord;
using platform::Point;
using platform::Rgb;
using platform::Surface;

// Ties follow the current rounding mode, by default to the even neighbour: 2.5 gives 2, where
// std::round would give 3.
int Round(double v) { return static_cast<int>(std::nearbyint(v)); }

// Everything a busy race frame draws, with its buffers prepared once like the renderer's.
struct FrameWorkload {
  Surface back{640, 480};
  Surface atlas{330, 190, 0};
  Point side[10][8];
  LineRecord floor_lines[30];
  int32_t floor_counts[30];
  Point rails[40][8];
  Point frames[10][10];
  LineRecord stripes[49];
  int32_t stripe_counts[49];
  int32_t quad_counts[2] = {4, 4};

  FrameWorkload() {
    for (int i = 0; i < 330 * 190; i += 7) atlas.data()[i] = 0xFFFFFF;
    for (int row = 0; row < 10; ++row) {
      // Perspective: offsets at depth d are divided by s = d / 20 + 1 and placed around the screen
      // centre. Row 1 has d = 137 and s = 7.85, so its floor spans x 157 to 483 at y 285.
      const double d = 100.0 * row + 37.0, s = d / 20 + 1;
      const int xl = Round(320 - 1280 / s), xr = Round(1280 / s + 320), y = Round(360 / s + 240 - 1);
      const Point quads[8] = {{0, y}, {xl, y}, {xl, 480}, {0, 480}, {640, y}, {xr, y}, {xr, 480}, {640, 480}};
      std::copy(quads, quads + 8, side[row]);
      // Entries 0 to 9 hold the level lines, 10 to 19 the left uprights and 20 to 29 the right
      // ones, so one call draws the whole grid. A record is two end points, hence the counts of 2
      // below.
      floor_lines[row] = {xl, y, xr, y};
      floor_lines[10 + row] = {xl, y, xl, 0};
      floor_lines[20 + row] = {xr, y, xr, 0};
    }
    for (int32_t& c : floor_counts) c = 2;
    for (int k = 0; k < 40; ++k) {
      // Rails of 40 short segments from the eye to the depth of view, climbing slowly: the first one
      // starts under the eye at the bottom of the screen, the last ones are a few pixels.
      const double dn = 25.0 * k, df = dn + 25, sn = dn / 20 + 1, sf = df / 20 + 1;
      // Each segment rises 8 from an eye height of 240, so y runs from 480 at k = 0 to the
      // horizon, 240, at k = 30, and slightly above it after that. The far edge uses the depth and
      // height of the next near edge, so neighbours meet without a gap.
      const double yn = (240 - 8.0 * k) / sn + 240, yf = (240 - 8.0 * (k + 1)) / sf + 240;
      const Point r[8] = {{Round(320 - 200 / sn), Round(yn)},   {Round(320 - 66.67 / sn), Round(yn)},
                          {Round(320 - 66.67 / sf), Round(yf)}, {Round(320 - 200 / sf), Round(yf)},
                          {Round(320 + 200 / sn), Round(yn)},   {Round(320 + 66.67 / sn), Round(yn)},
                          {Round(320 + 66.67 / sf), Round(yf)}, {Round(320 + 200 / sf), Round(yf)}};
      std::copy(r, r + 8, rails[k]);
    }
    for (int j = 0; j < 10; ++j) {
      const double s = 2 + j * 4.5, reach = 150, h = 240 - 100.0 * j;
      const int y0 = Round((h - reach) / s + 240), y1 = Round(h / s + 240), y2 = Round((h + reach) / s + 240);
      const int o0 = Round((h - reach - 100) / s + 240), o2 = Round((h + reach + 100) / s + 240);
      // One outline holds two closed diamonds, the inner of reach 150 and the outer of reach 250.
      // The edge that joins them at x 320 is run once each way, from point 4 to 5 and from point 9
      // back to 0. For j = 0 the inner spans x 245 to 395 and the outer x 195 to 445.
      const Point f[10] = {{320, y0}, {Round(320 - reach / s), y1}, {320, y2}, {Round(reach / s + 320), y1}, {320, y0},
                           {320, o0}, {Round(320 - (reach + 100) / s), y1}, {320, o2},
                           {Round((reach + 100) / s + 320), y1}, {320, o0}};
      std::copy(f, f + 10, frames[j]);
    }
    // The four ranges give 7, 16, 8 and 18 lines, together exactly the 49 that the arrays hold. A
    // changed range needs the array sizes and the count passed in Draw checked again.
    int n = 0;
    for (int i = 0; i <= 58 && n < 49; ++i) {
      const int y = 2 * i + 2;
      if (i > 41 && i < 49) stripes[n++] = {510, y, 630, y};
      if (n < 49 && i > 10 && i < 27) stripes[n++] = {500, y, 630, y};
      if (n < 49 && i > 4 && i < 13) stripes[n++] = {15, y, 77, y};
      if (n < 49 && i > 21 && i < 40) stripes[n++] = {25, y, i < 33 ? 58 : 87, y};
    }
    while (n < 49) stripes[n++] = {0, 470, 20, 470};
    for (int32_t& c : stripe_counts) c = 2;
  }

  // Paints back to front over a full clear, so nothing of the previous pass remains. Colours,
  // width and fill mode are state of the surface that lasts between calls, so they are set before
  // the primitives that depend on them.
  void Draw() {
    back.FillBox(0, 0, 640, 480, Rgb(40, 60, 120));
    back.fill_solid = true;
    back.draw_width = 1;
    for (int row = 9; row >= 0; --row) {
      back.fill_color = Rgb(60 + row * 10, 80, 40);
      back.fore_color = Rgb(10 + row * 10, 30, 0);
      back.PolyPolygon(side[row], quad_counts, 2);
    }
    back.fore_color = Rgb(150, 150, 220);
    back.PolyPolyline(floor_lines, floor_counts, 30);
    for (int k = 39; k >= 0; --k) {
      back.fill_color = Rgb(180 - k, 180, 190);
      back.fore_color = Rgb(60, 60, 70 + k);
      back.PolyPolygon(rails[k], quad_counts, 2);
    }
    back.fill_color = Rgb(200, 190, 100);
    back.fore_color = Rgb(100, 100, 20);
    for (auto& f : frames) back.Polygon(f, 10);
    back.fill_solid = false;
    for (int p = 0; p < 20; ++p) {
      back.draw_width = 1 + p % 4;
      // The radius shrinks from 1500, whose outline lies wholly outside the surface, to about 31
      // for the last circle, so both clipped and complete circles are timed.
      back.Circle(320, 200 + 7 * p, 1500 / (1 + p * 2.5), Rgb(250, 250, 100 + p));
    }
    // The last circle leaves a width of 4 (1 + 19 % 4), which would thicken the stripes.
    back.draw_width = 1;
    back.fill_solid = true;
    back.fore_color = Rgb(70, 90, 150);
    back.PolyPolyline(stripes, stripe_counts, 49);
    for (int g = 0; g < 80; ++g) {
      // The remainders keep the 30 x 50 block inside the surface: x is at most 609 and y at most
      // 429, so it ends by column 639 and row 479.
      const int x = (g * 37) % 610, y = (g * 53) % 430;
      back.BitBltOr(x, y, 30, 50, atlas, 30 * (g % 10), 50);
      back.BitBltAnd(x, y, 30, 50, atlas, 30 * (g % 10), 0);
    }
  }
};

// The workload is built once, outside the timed loop. Exposing the pixel pointer and clobbering
// memory keep the compiler from dropping the drawing as unused.
void BM_RaceFrame(benchmark::State& state) {
  FrameWorkload frame;
  for (auto _ : state) {
    frame.Draw();
    benchmark::DoNotOptimize(frame.back.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RaceFrame)->Name("Surface/RaceLikeFrame")->Unit(benchmark::kMicrosecond);

// Draw begins with a fill of this same size, so this time shows how much of the race-like frame
// goes on clearing.
void BM_FullScreenFillBox(benchmark::State& state) {
  Surface back(640, 480);
  for (auto _ : state) {
    back.FillBox(0, 0, 640, 480, 0x123456);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FullScreenFillBox)->Name("Surface/FullScreenFillBox")->Unit(benchmark::kMicrosecond);

void BM_SideGroundPolyPolygon(benchmark::State& state) {
  FrameWorkload frame;
  // Draw never runs here, so the fill mode it would set has to be set by hand.
  frame.back.fill_solid = true;
  for (auto _ : state) {
    frame.back.PolyPolygon(frame.side[0], frame.quad_counts, 2);  // the nearest row: the largest
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SideGroundPolyPolygon)->Name("Surface/SideGroundPolyPolygon")->Unit(benchmark::kMicrosecond);

void BM_FramePolygon10(benchmark::State& state) {
  FrameWorkload frame;
  frame.back.fill_solid = true;
  for (auto _ : state) {
    // The outer diamond reaches down to y 485, below the last row 479, so some clipping is part of
    // the time.
    frame.back.Polygon(frame.frames[0], 10);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FramePolygon10)->Name("Surface/FramePolygon10")->Unit(benchmark::kMicrosecond);

void BM_WipeComb480(benchmark::State& state) {
  // The screen wipe: 480 level lines in one call, half of them from each side.
  Surface back(640, 480);
  std::vector<LineRecord> lines(480);
  std::vector<int32_t> counts(480, 2);
  // Even rows run from the left edge to x 400 and odd rows from the right edge to x 240, so each
  // line is 400 long and both directions are timed.
  for (int y = 0; y < 480; ++y) lines[y] = y % 2 == 0 ? LineRecord{0, y, 400, y} : LineRecord{640, y, 240, y};
  for (auto _ : state) {
    back.PolyPolyline(lines.data(), counts.data(), 480);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WipeComb480)->Name("Surface/WipeComb480")->Unit(benchmark::kMicrosecond);

void BM_DiagonalLines480(benchmark::State& state) {
  Surface back(640, 480);
  std::vector<LineRecord> lines(480);
  std::vector<int32_t> counts(480, 2);
  // Line i changes height by 479 - 2i across the surface: from the full falling diagonal at i = 0,
  // through nearly level in the middle, to the full rising one at i = 479. All end points lie
  // inside.
  for (int i = 0; i < 480; ++i) lines[i] = {0, i, 639, 479 - i};
  for (auto _ : state) {
    back.PolyPolyline(lines.data(), counts.data(), 480);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DiagonalLines480)->Name("Surface/DiagonalLines480")->Unit(benchmark::kMicrosecond);

void BM_CircleByWidth(benchmark::State& state) {
  Surface back(640, 480);
  back.draw_width = static_cast<int>(state.range(0));
  for (auto _ : state) {
    back.Circle(320, 240, 150, 0xFFFF00);
    benchmark::ClobberMemory();
  }
}
// Widths 1 to 4 are the ones Draw cycles through for its circles, each reported as its own result.
BENCHMARK(BM_CircleByWidth)->Name("Surface/CircleByWidth")->DenseRange(1, 4)->Unit(benchmark::kMicrosecond);

void BM_ThickLine(benchmark::State& state) {
  Surface back(640, 480);
  back.draw_width = 4;
  for (auto _ : state) {
    back.Line(10, 20, 630, 400, 0xFF0000);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ThickLine)->Name("Surface/ThickLine")->Unit(benchmark::kMicrosecond);

void BM_MeterPies(benchmark::State& state) {
  // The speed gauge: two filled pies, two discs and four half-circle outlines of radius 15 and 30.
  Surface meter(300, 61);
  for (auto _ : state) {
    // Set again in each pass, because the outlines at the end leave filling off.
    meter.fill_solid = true;
    meter.fill_color = Rgb(105, 22, 135);
    meter.Pie(30, 30, 30, meter.fill_color, 179.99, 270);
    meter.fill_color = 0xFFFFFF;
    meter.Pie(180, 30, 30, 0xFFFFFF, 179.99, 270);
    meter.fill_color = 0;
    // The disc goes over the pie of radius 30, so only the band between radius 15 and 30 stays in
    // the pie's colour. Drawn the other way round, the pie would cover part of the disc.
    meter.Circle(180, 30, 15, 0);
    meter.fill_color = 0xFFFFFF;
    meter.Circle(30, 30, 15, 0xFFFFFF);
    meter.fill_solid = false;
    meter.Pie(180, 30, 30, 0xFFFFFF, 90, 270);
    meter.Pie(180, 30, 15, 0xFFFFFF, 90, 270);
    meter.Pie(30, 30, 30, 0, 90, 270);
    meter.Pie(30, 30, 15, 0, 90, 270);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MeterPies)->Name("Surface/MeterPies")->Unit(benchmark::kMicrosecond);

void BM_MaskedBlit30x50(benchmark::State& state) {
  Surface back(640, 480), atlas(330, 190, 0x808080);
  for (auto _ : state) {
    // With a uniform atlas the block ends as 0x808080 whatever it held before, so each pass leaves
    // the same pixels.
    back.BitBltOr(300, 200, 30, 50, atlas, 0, 50);
    back.BitBltAnd(300, 200, 30, 50, atlas, 0, 0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MaskedBlit30x50)->Name("Surface/MaskedBlit30x50")->Unit(benchmark::kNanosecond);

}  // namespace
