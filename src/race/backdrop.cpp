// The race backdrop: background, ten floor rows with their side ground, the overhead slabs, the goal
// pillars and the floor lines with their posts, for the eye riding above the player's car.
#include "app/form1.h"
#include "app/numbers.h"
#include "race/scene_math.h"

namespace quirvane {

namespace {

inline int32_t MinI(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t MaxI(int32_t a, int32_t b) { return a > b ? a : b; }

}  // namespace

void Form1::DrawBackdrop() {
  Surface& pic = PicBack;
  const float P = Cars[0].Pos;
  const float H = Cars[0].Height;
  const double L = LapLength;
  const int N = NightMode;
  const int32_t A[3] = {ColorA[0], ColorA[1], ColorA[2]};
  const int32_t B[3] = {ColorB[0], ColorB[1], ColorB[2]};

  // Saturating conversions: a lap near the length limit or a car far below the road must not fail.
  const int32_t m = RoundToInt16(P) % 100;
  const int16_t Hs = RoundToInt16(H);
  const int32_t slab_height = SaturateInt16(static_cast<int32_t>(Hs) - 1640);

  // Floor line of each row: its two ends and its height on the screen.
  int32_t row_xl[10], row_xr[10], row_y[10];
  for (int I = 0; I < 10; ++I) {
    const double s = (100 * I + 100 - m) / 20.0 + 1;
    const double w = 1280 / s;
    row_xl[I] = Px(320 - w);
    row_xr[I] = Px(w + 320);
    row_y[I] = Px((double(H) + 360) / s + 240 - 1);
  }

  // A side-ground quad with a solid fill and a one-pixel pen sets every pixel of its closed rectangle,
  // so what a nearer row (drawn later) covers need not be painted before.
  const bool skip_covered = BackdropSkipsCoveredGround && pic.fill_solid && pic.draw_width == 1;
  const uint32_t background = platform::Rgb(A[0], A[1], A[2]);
  if (skip_covered && row_xl[9] >= 0 && row_xr[9] <= 639 && row_xl[9] < row_xr[9] && row_y[9] >= 0 &&
      row_y[9] <= 479) {
    pic.FillBox(0, 0, 639, row_y[9] - 1, background);
    pic.FillBox(row_xl[9] + 1, row_y[9], row_xr[9] - 1, 479, background);
  } else {
    pic.FillBox(0, 0, 640, 480, background);
  }

  for (int I = 9; I >= 0; --I) {
    // Floor line of this row and its two posts.
    const int32_t XL = row_xl[I], XR = row_xr[I], Y = row_y[I];
    RoadLines[I] = {XL, Y, XR, Y};
    RoadLines[10 + I] = {XL, Y, XL, 0};
    RoadLines[20 + I] = {XR, Y, XR, 0};
    RoadLineCounts[I] = RoadLineCounts[10 + I] = RoadLineCounts[20 + I] = 2;

    // Side ground left and right of the floor, fading from ColorA towards ColorB as it nears.
    PolyPoints[0] = {0, Y};
    PolyPoints[1] = {XL, Y};
    PolyPoints[2] = {XL, 480};
    PolyPoints[3] = {0, 480};
    PolyPoints[4] = {640, Y};
    PolyPoints[5] = {XR, Y};
    PolyPoints[6] = {XR, 480};
    PolyPoints[7] = {640, 480};
    PolyCounts[0] = 4;
    PolyCounts[1] = 4;
    const double t = double(MaxF(static_cast<float>(1000 - 100 * I + m), 0)) * 0.001;
    float c[3];
    for (int k = 0; k < 3; ++k)
      c[k] = MaxF(static_cast<float>(A[k] - (A[k] - B[k]) * t - 200 * N), 0);
    pic.fill_color = RgbRound(c[0], c[1], c[2]);
    pic.fore_color = RgbRound(MaxF(static_cast<float>(c[0] - 50.0), 0), MaxF(static_cast<float>(c[1] - 50.0), 0),
                              MaxF(static_cast<float>(c[2] - 50.0), 0));
    if (skip_covered && I > 0) {
      // The quads less the next nearer row's rectangles (its ends lie inside this row's, nearer rows
      // being wider), filled without the pen; then, with the pen, the edges of the quads that stay in
      // view (screen side, floor line, floor edge). The polygons' other edges run along the nearer
      // rectangle's border, which it paints over.
      const int32_t xl = row_xl[I - 1], xr = row_xr[I - 1];
      const int32_t yc = MinI(MaxI(Y, row_y[I - 1]), 480);
      const platform::Point ground[12] = {{0, Y},   {XL, Y},   {XL, 480},  {xl, 480}, {xl, yc},  {0, yc},
                                          {640, Y}, {XR, Y},   {XR, 480},  {xr, 480}, {xr, yc},  {640, yc}};
      const int32_t counts[2] = {6, 6};
      pic.draw_width = 0;
      pic.PolyPolygon(ground, counts, 2);
      pic.draw_width = 1;
      const platform::Point edges[8] = {{0, yc},   {0, Y},   {XL, Y}, {XL, 480},
                                        {640, yc}, {640, Y}, {XR, Y}, {XR, 480}};
      const int32_t edge_counts[2] = {4, 4};
      pic.PolyPolyline(edges, edge_counts, 2);
    } else {
      pic.PolyPolygon(PolyPoints, PolyCounts, 2);
    }

    // Overhead slabs on every other 100 units of the course, alternating low/outer and high/inner.
    const int32_t course_row = Px(100.0 * I + P);
    if (course_row % 200 < 100) {
      const int32_t q = (course_row / 200) % 2;
      const int32_t lift = 4000 * q;
      const int32_t shift = 1000 * q;
      const int32_t dn = 100 * I + 100 - m < 1000 ? 100 * I + 100 - m : 1000;
      const int32_t df = 100 * I + 200 - m < 1000 ? 100 * I + 200 - m : 1000;
      const double sn = dn / 20.0 + 1, sf = df / 20.0 + 1;
      const double a = 1700 - shift, b = 2200 - shift;
      const double yn = double(slab_height - lift) / sn + 240 - 1;
      const double yf = double(slab_height - lift) / sf + 240 - 1;
      const int32_t Yn = Px(yn), Yf = Px(yf);
      PolyPoints[0] = {Px(320 - a / sn), Yn};
      PolyPoints[1] = {Px(320 - a / sf), Yf};
      PolyPoints[2] = {Px(320 - b / sf), Yf};
      PolyPoints[3] = {Px(320 - b / sn), Yn};
      PolyPoints[4] = {Px(320 + a / sn), Yn};
      PolyPoints[5] = {Px(320 + a / sf), Yf};
      PolyPoints[6] = {Px(320 + b / sf), Yf};
      PolyPoints[7] = {Px(320 + b / sn), Yn};
      float f[3], o[3];
      for (int k = 0; k < 3; ++k) {
        f[k] = MaxF(static_cast<float>(A[k] - (A[k] - 220) * t - 250 * N), 0);
        o[k] = MaxF(static_cast<float>(A[k] - (A[k] - 170) * t - 250 * N), 0);
      }
      pic.fill_color = RgbRound(f[0], f[1], f[2]);
      pic.fore_color = RgbRound(o[0], o[1], o[2]);
      pic.PolyPolygon(PolyPoints, PolyCounts, 2);
    }

    // Goal pillars at the goal line, in the row that holds it, while it lies within the view.
    const double row_pos = 100.0 * I + P;
    if (L - 100 <= row_pos && row_pos < L && L - P <= 1000 && P < L) {
      pic.fill_solid = true;
      const double fade = (double(P) - L + 1000) * 0.001;
      double g[3];
      for (int k = 0; k < 3; ++k) g[k] = A[k] - (A[k] - 220) * fade;
      pic.fill_color = RgbRound(g[0], g[1], g[2]);
      const uint32_t border =
          RgbRound(MaxF(static_cast<float>(g[0] - 30), 0), MaxF(static_cast<float>(g[1] - 30), 0),
                   MaxF(static_cast<float>(g[2] - 30), 0));
      const double sg = (L - P) / 20 + 1;
      pic.Box(Px(320 - 1920 / sg), 0, Px(320 - 1280 / sg), 480, border);
      pic.Box(Px(1920 / sg + 320), 0, Px(1280 / sg + 320), 480, border);
    }
  }

  pic.fill_solid = true;
  pic.fore_color = platform::Rgb(150, 150, 220);
  pic.PolyPolyline(RoadLines, RoadLineCounts, 30);
}

}  // namespace quirvane
