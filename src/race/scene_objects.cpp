// Things on and above the track: the course objects as diamond rings, the other cars as rectangular
// frames, and the particle rings a speed-object hit leaves. Every shape is centred on the single line
// of travel (screen x 320); the frames are 10-point polygons whose even-odd fill leaves the inner
// outline open.
#include <cstdint>

#include "app/form1.h"
#include "app/numbers.h"
#include "race/scene_math.h"

namespace quirvane {

namespace {

// Objects the passes may look at: the count, but never beyond the array.
int UsableObjects(uint8_t count, size_t stored) {
  return static_cast<size_t>(count) <= stored ? count : static_cast<int>(stored);
}

}  // namespace

// Objects of segment I that the player is below (their lower tip above the eye): before the rails.
void Form1::DrawObjectPassA(int I) {
  const double P = Cars[0].Pos, H = Cars[0].Height;
  const int n = UsableObjects(ObjectCount, Objects.size());
  for (int J = 0; J < n; ++J) {
    const CourseObject& o = Objects[J];
    if (o.SegIndex == I && o.Pos - P <= 1000 && P <= o.Pos && H < double(o.Height) - o.Reach)
      DrawObjectFrame(J);
  }
}

// Objects of segment I level with or below the player: after the rails.
void Form1::DrawObjectPassB(int I) {
  const double P = Cars[0].Pos, H = Cars[0].Height;
  const int n = UsableObjects(ObjectCount, Objects.size());
  for (int J = 0; J < n; ++J) {
    const CourseObject& o = Objects[J];
    if (o.SegIndex == I && o.Pos - P <= 1000 && P <= o.Pos && H >= double(o.Height) - o.Reach)
      DrawObjectFrame(J);
  }
}

// After all segments: objects whose lower tip is exactly level with the player, drawn on top.
void Form1::DrawObjectPassC() {
  const double P = Cars[0].Pos, H = Cars[0].Height;
  const int n = UsableObjects(ObjectCount, Objects.size());
  for (int J = 0; J < n; ++J) {
    const CourseObject& o = Objects[J];
    if (P <= o.Pos && o.Pos - P <= 1000 && H == double(o.Height) - o.Reach) DrawObjectFrame(J);
  }
}

void Form1::DrawObjectFrame(int J) {
  Surface& pic = PicBack;
  const CourseObject& o = Objects[J];
  const double P = Cars[0].Pos, H = Cars[0].Height;
  const int b = o.Effect < 0 ? 1 : 0;  // slow-down objects are blue, speed-up objects yellow
  pic.fill_color = platform::Rgb(200 - 100 * b, 190 - 60 * b, 100 + 100 * b);
  pic.fore_color = platform::Rgb(100 - 80 * b, 100 - 50 * b, 20 + 80 * b);

  const double s = (o.Pos - P) / 20 + 1;
  const int64_t R = o.Reach;
  const int64_t Oh = o.Height;
  // The integer part of each height is summed first, then the eye's height is added.
  auto y = [&](int64_t base) { return Px((H + double(base)) / s + 240); };
  const int32_t y_mid = y(240 - Oh);
  PolyPoints[0] = {320, y(240 - Oh - R)};
  PolyPoints[1] = {Px(320 - R / s), y_mid};
  PolyPoints[2] = {320, y(240 - Oh + R)};
  PolyPoints[3] = {Px(R / s + 320), y_mid};
  PolyPoints[4] = PolyPoints[0];
  PolyPoints[5] = {320, y(140 - Oh - R)};
  PolyPoints[6] = {Px(320 - (R + 100) / s), y_mid};
  PolyPoints[7] = {320, y(340 - Oh + R)};
  PolyPoints[8] = {Px((R + 100) / s + 320), y_mid};
  PolyPoints[9] = PolyPoints[5];
  pic.Polygon(PolyPoints, 10);
}

void Form1::DrawGhosts() {
  Surface& pic = PicBack;
  const double P = Cars[0].Pos, H = Cars[0].Height;
  const int32_t L = LapLength;
  const int32_t A[3] = {ColorA[0], ColorA[1], ColorA[2]};

  // Leader first: the standings order, not sorted by distance.
  for (int p = 0; p < 9; ++p) {
    const int c = Order[p];
    if (c == 0 || c > 8 || Cars[c].RecordTime >= 10800) continue;
    const double Q = Cars[c].Pos;
    const double d = Q - P;
    const double w = Q + L - P;  // the car's distance when it has crossed the lap line before the eye
    if ((d >= 1000 || Q <= P) && w >= 1000) continue;

    // A lap length of 0 cannot occur with a loaded course; the distance is then used as it is.
    const int64_t rw = Px(w);
    const int64_t near = 1000 - (L != 0 ? rw % L : rw);
    float f[3], e[3];
    for (int k = 0; k < 3; ++k) {
      const int64_t col = CarColors[c][k];
      f[k] = MaxF(static_cast<float>(A[k] - double((A[k] - col) * near) * 0.001), 0);
      e[k] = MaxF(static_cast<float>(A[k] - double((A[k] - (col - 60)) * near) * 0.001), 0);
    }
    pic.fill_color = RgbRound(f[0], f[1], f[2]);
    pic.fore_color = RgbRound(e[0], e[1], e[2]);

    const double s = Q >= P ? d / 20 + 1 : w / 20 + 1;
    const double G = Cars[c].Height;
    auto y = [&](double above) { return Px(((240 - G - above) + H) / s + 240); };
    const int32_t xo1 = Px(320 - 170 / s), xo2 = Px(170 / s + 320);
    const int32_t xi1 = Px(320 - 120 / s), xi2 = Px(120 / s + 320);
    const int32_t yo1 = y(0), yo2 = y(220), yi1 = y(20), yi2 = y(200);
    PolyPoints[0] = {xo1, yo1};
    PolyPoints[1] = {xo1, yo2};
    PolyPoints[2] = {xo2, yo2};
    PolyPoints[3] = {xo2, yo1};
    PolyPoints[4] = PolyPoints[0];
    PolyPoints[5] = {xi1, yi1};
    PolyPoints[6] = {xi1, yi2};
    PolyPoints[7] = {xi2, yi2};
    PolyPoints[8] = {xi2, yi1};
    PolyPoints[9] = PolyPoints[5];
    pic.Polygon(PolyPoints, 10);
  }
}

void Form1::DrawParticles() {
  Surface& pic = PicBack;
  const double H = Cars[0].Height;
  const int32_t A[3] = {ColorA[0], ColorA[1], ColorA[2]};
  pic.fill_solid = false;

  for (const Particle& pt : Particles) {
    if (pt.Depth == 0) continue;
    const double D = pt.Depth;
    const double PH = pt.Height;
    const double V = pt.Velocity;
    const double s = D / 20 + 1;

    // Nearer rings are drawn thicker: 1 pixel at 1000 or farther, up to 4 from 100 on.
    pic.draw_width = Px(MaxF(static_cast<float>(1000 - D), 0)) / 300 + 1;

    float c[3];
    double cy, r;
    if (V < 0 && 0 < D && D < 1000 && RaceClock < 120) {
      const double u = (1000 - D) * 0.001;
      for (int k = 0; k < 3; ++k) c[k] = MaxF(static_cast<float>(A[k] - (A[k] - 120) * u), 0);
      cy = (H + PH) / s + 240;
      r = 1500 / s;
    } else if (V > 0 && D > 1) {
      // Speed-up particles come towards the eye, turning yellow.
      const double u = (1000 - D) * 0.001;
      c[0] = MaxF(static_cast<float>(A[0] - (A[0] - 250) * u), 0);
      c[1] = MaxF(static_cast<float>(A[1] - (A[1] - 250) * u), 0);
      c[2] = MaxF(static_cast<float>(A[2] - (A[2] - 100) * u), 0);
      cy = (PH - H) / s + 240;
      r = 1000 / s;
    } else if (V < 0 && D > 0) {
      // Slow-down particles recede, their size and colour following their velocity.
      c[0] = MaxF(static_cast<float>(V * 40 + A[0]), 0);
      c[1] = MaxF(static_cast<float>(V * 40 + A[1]), 0);
      c[2] = MaxF(static_cast<float>(V * 20 + A[2]), 60);
      cy = (PH - H) / s + 240;
      r = (V * 20 + 400) / s;
    } else {
      continue;
    }
    pic.Circle(320, Px(cy), Px(r), RgbRound(c[0], c[1], c[2]));
  }
}

}  // namespace quirvane
