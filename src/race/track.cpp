// The track: one rail pair per course segment, from the last segment of the list to the first, with
// the object passes around each segment's rails; the colour tells the segment's height against the car.
#include <cmath>

#include "app/form1.h"
#include "app/numbers.h"
#include "race/scene_math.h"

namespace quirvane {

namespace {

constexpr double kInner = 200.0 / 3;  // lateral offset of a rail's inner edge
constexpr double kOuter = 200.0;      // and of its outer edge

}  // namespace

void Form1::DrawTrack() {
  Surface& pic = PicBack;
  const double P = Cars[0].Pos;
  const double H = Cars[0].Height;
  const int N = NightMode;
  const int32_t A[3] = {ColorA[0], ColorA[1], ColorA[2]};
  const int count = static_cast<size_t>(SegmentCount) <= Segments.size() ? SegmentCount
                                                                          : static_cast<int>(Segments.size());

  for (int I = count - 1; I >= 0; --I) {
    DrawObjectPassA(I);

    const CourseSegment& seg = Segments[I];
    const double S = seg.Start;
    const double H0 = seg.BaseHeight;
    const double k = seg.Slope;
    const double Len = seg.Length;
    const double E = S + Len;  // formed exactly: both are 32-bit integers

    bool drawn = true;
    if (S <= P && P <= E) {
      // On the segment: from the eye to the segment's true end, however far.
      const double yN = ((240 - H0) - (P - S) * k + H) / 1 + 240;
      const double sE = (E - P) / 20 + 1;
      const double yE = ((240 - H0) - k * Len + H) / sE + 240;
      const int32_t YN = Px(yN), YE = Px(yE);
      PolyPoints[0] = {Px(320 - kInner), YN};
      PolyPoints[1] = {Px(320 - kInner / sE), YE};
      PolyPoints[2] = {Px(320 - kOuter / sE), YE};
      PolyPoints[3] = {Px(320 - kOuter), YN};
      PolyPoints[4] = {Px(320 + kInner), YN};
      PolyPoints[5] = {Px(320 + kInner / sE), YE};
      PolyPoints[6] = {Px(320 + kOuter / sE), YE};
      PolyPoints[7] = {Px(320 + kOuter), YN};
    } else if (P < S && (E - P < 1000 || S - P < 1000)) {
      // Ahead: from its start to its end, or to the depth of view when it reaches past it.
      const double sS = (S - P) / 20 + 1;
      const double yS = (H + (240 - H0)) / sS + 240;
      double sF, yF;
      if (E - P < 1000) {
        sF = (E - P) / 20 + 1;
        yF = ((240 - H0) - k * Len + H) / sF + 240;
      } else {
        sF = 51;
        yF = ((240 - H0) - (P + 1000 - S) * k + H) / 51 + 240;
      }
      const int32_t YS = Px(yS), YF = Px(yF);
      PolyPoints[0] = {Px(320 - kOuter / sS), YS};
      PolyPoints[1] = {Px(320 - kInner / sS), YS};
      PolyPoints[2] = {Px(320 - kInner / sF), YF};
      PolyPoints[3] = {Px(320 - kOuter / sF), YF};
      PolyPoints[4] = {Px(320 + kOuter / sS), YS};
      PolyPoints[5] = {Px(320 + kInner / sS), YS};
      PolyPoints[6] = {Px(320 + kInner / sF), YF};
      PolyPoints[7] = {Px(320 + kOuter / sF), YF};
    } else {
      drawn = false;  // passed, or starting beyond the depth of view
    }

    if (drawn) {
      PolyCounts[0] = 4;
      PolyCounts[1] = 4;
      const double t = double(MinF(static_cast<float>(5000 - std::fabs(H0 - H)), 5000)) / 5000;
      float f[3], o[3];
      for (int c = 0; c < 3; ++c) {
        f[c] = MaxF(static_cast<float>(A[c] - (A[c] - 180) * t - 200 * N), 0);
        o[c] = MaxF(static_cast<float>(A[c] - (A[c] - 60) * t + 50 * N), 0);
      }
      pic.fill_color = RgbRound(f[0], f[1], f[2]);
      pic.fore_color = RgbRound(o[0], o[1], o[2]);
      pic.PolyPolygon(PolyPoints, PolyCounts, 2);
    }

    DrawObjectPassB(I);
  }

  DrawObjectPassC();
}

}  // namespace quirvane
