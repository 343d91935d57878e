// The race banners (one message of the race's phase in the middle of the screen, cut out of the
// picture atlas) and the thin stripes that lighten the background behind the head-up display.
#include "app/form1.h"
#include "race/scene_math.h"

namespace quirvane {

void Form1::DrawBanners() {
  const CarRecord& me = Cars[0];
  const int lap_row = me.Lap < 2 ? me.Lap : 2;
  if (StartCounter < 120) {
    BlitMasked(PicBack, 170, 200, 324, 60, PicAtt, 0, 60, 0, 0);  // countdown
  } else if (me.Finished == 0 && RaceClock == 5999) {
    BlitMasked(PicBack, 150, 200, 330, 60, PicAtt, 0, 560, 0, 500);  // time over
  } else if (RaceClock < 60) {
    BlitMasked(PicBack, 230, 200, 160, 60, PicAtt, 0, 180, 0, 120);  // start
  } else if (me.LapFrames[lap_row] < 60) {
    BlitMasked(PicBack, 210, 200, 160, 60, PicAtt, 400, 60, 400, 0);  // lap, then its number
    const int digit_x = 560 + 60 * me.Lap;
    BlitMasked(PicBack, 370, 165, 60, 100, PicAtt, digit_x, 100, digit_x, 0);
  } else if (me.Finished == 1) {
    BlitMasked(PicBack, 195, 200, 240, 60, PicAtt, 160, 180, 160, 120);  // finish
    if (BestTimes[0] == me.FinishTime && ReplayMode == 0)
      BlitMasked(PicBack, 370, 245, 180, 25, PicAtt, 410, 345, 410, 320);  // new record
  } else if (me.Height < -10000) {
    BlitMasked(PicBack, 75, 200, 500, 60, PicAtt, 0, 440, 0, 380);  // fall
  }
}

void Form1::DrawHudStripes() {
  const CarRecord& me = Cars[0];
  const int i = me.Lap < 2 ? me.Lap : 2;
  const int32_t window = FrameSkip + 1;  // always holds one drawn frame
  if ((StartCounter <= window && RaceClock == 0) || (me.LapFrames[i] <= window && me.Lap < 3)) {
    int n = 0;
    auto add = [&](int32_t x1, int32_t y, int32_t x2) {
      if (n >= 49) return;
      StripeLines[n] = {x1, y, x2, y};
      StripeCounts[n] = 2;
      ++n;
    };
    const int lap = me.Lap;
    for (int I = 0; I <= 58; ++I) {
      const int32_t y = 2 * I + 2;
      if (9 * lap + 32 < I && I < 9 * lap + 40) add(510, y, 630);  // the current lap's row
      if (10 < I && I < 27) add(500, y, 630);
      if (4 < I && I < 13) add(15, y, 77);
      if (21 < I && I < 33)
        add(25, y, 58);
      else if (33 <= I && I < 40)
        add(25, y, 87);
    }
  }
  PicBack.fore_color = platform::Rgb(ColorA[0] + 30, ColorA[1] + 30, ColorA[2] + 30);
  PicBack.PolyPolyline(StripeLines, StripeCounts, 49);
}

}  // namespace quirvane
