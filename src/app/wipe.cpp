// The comb wipe: grey rows slide in from the left (even rows) and the right (odd rows).
#include "app/form1.h"

namespace quirvane {

void Form1::DrawWipe(int16_t w) {
  platform::LineRecord lines[480];
  int32_t counts[480];
  for (int y = 0; y < 480; ++y) {
    if (y % 2 == 0) {
      lines[y] = {0, y, w, y};
    } else {
      lines[y] = {640, y, 640 - w, y};
    }
    counts[y] = 2;
  }
  PicBack.fore_color = platform::Rgb(200, 200, 200);
  PicBack.PolyPolyline(lines, counts, 480);
  Sys.Present(PicBack);
}

void Form1::WipeTransition() {
  for (int w = 0; w <= 640; w += 20) {
    if (!PacingStep()) return;
    if (SkipCounter == 0) DrawWipe(static_cast<int16_t>(w));
  }
  DrawWipe(660);
}

}  // namespace quirvane
