// The head-up display: the C-shaped speed meter (drawn afresh on PicMeter as an image half and a mask
// half, then copied), the speed, the race and lap times, the place among the entrants and the
// frames-per-second count, all as glyph cells of PicStr copied with the mask.
#include "app/form1.h"
#include "app/numbers.h"
#include "race/scene_math.h"

namespace quirvane {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

// Glyph cells of PicStr: large 30 x 50 (images rows 0 and 140, masks row 50), small 12 x 20
// (images row 100, masks row 120).
constexpr int kLargePoint = 10;
constexpr int kSmallPlaceholder = 10;
constexpr int kSmallLapLabel = 11;  // three cells copied as one piece
constexpr int kSmallPoint = 14;
constexpr int kSmallSeparator = 15;
constexpr int kSmallPlaceLabel = 16;  // four cells

}  // namespace

void Form1::DrawHud() {
  Surface& meter = PicMeter;
  const float s = Cars[0].Speed;
  const uint32_t speed_color = SpeedColor(s);
  // The formatted texts are short; reserving once keeps every later format in place.
  if (TextBuf.capacity() < 32) TextBuf.reserve(32);

  auto small = [&](int cell, int x, int y) {
    BlitMasked(PicBack, x, y, 12, 20, PicStr, 12 * cell, 120, 12 * cell, 100);
  };
  auto large = [&](int cell, int x, int y, int image_row) {
    BlitMasked(PicBack, x, y, 30, 50, PicStr, 30 * cell, 50, 30 * cell, image_row);
  };

  // 1. Meter background: image half white, mask half black.
  meter.FillBox(0, 0, 150, 60, kWhite);
  meter.FillBox(150, 0, 300, 60, kBlack);

  // 2. The ring fills counter-clockwise from straight down as the speed rises to 9.
  meter.fill_solid = true;
  const double from = 270 - 20.0 * MinF(s, 9) - 0.01;
  meter.fill_color = speed_color;
  meter.Pie(30, 30, 30, speed_color, from, 270);
  meter.fill_color = kWhite;
  meter.Pie(180, 30, 30, kWhite, from, 270);
  meter.fill_color = kBlack;
  meter.Circle(180, 30, 15, kBlack);
  meter.fill_color = kWhite;
  meter.Circle(30, 30, 15, kWhite);

  // 3. Outlines of the ring and the hub as left half discs.
  meter.fill_solid = false;
  meter.Pie(180, 30, 30, kWhite, 90, 270);
  meter.Pie(180, 30, 15, kWhite, 90, 270);
  meter.Pie(30, 30, 30, kBlack, 90, 270);
  meter.Pie(30, 30, 15, kBlack, 90, 270);

  // 4. Bar frames.
  meter.Box(180, 0, 299, 15, kWhite);
  meter.Box(30, 0, 149, 15, kBlack);

  // 5. Open the ring into the bar frame and the hub to the right.
  meter.Line(180, 1, 180, 15, kBlack);
  meter.Line(180, 16, 180, 45, kBlack);
  meter.Line(30, 1, 30, 15, kWhite);
  meter.Line(30, 16, 30, 45, kWhite);

  // 6. Above 9 the bar fills from the left; the mask half is left to the surface's edge.
  if (s > 9) {
    meter.FillBox(180, 1, Px((s - 9.0) * 7 + 180), 14, kWhite);
    meter.FillBox(30, 1, Px(MinF(static_cast<float>((s - 9.0) * 7 + 30), 148)), 14, speed_color);
  }

  // 7. The meter onto the back buffer.
  BlitMasked(PicBack, 10, 410, 150, 61, PicMeter, 150, 0, 0, 0);

  // 8. Hub rings.
  PicBack.fill_solid = false;
  const uint32_t grey = platform::Rgb(120, 120, 120);
  PicBack.Circle(40, 440, 13, grey);
  PicBack.Circle(40, 440, 11, grey);
  PicBack.Circle(40, 440, 9, grey);
  PicBack.fill_solid = true;

  // 9. Speed in tenths, the first three characters.
  FormatWhole3(s * 10.0, TextBuf);
  for (int k = 0; k < 3; ++k) small(DigitAt(TextBuf, k), 22 + 12 * k, 430);

  // 10. Race time, stopped at the finishing time once the player has finished.
  FormatSeconds(Cars[0].Finished == 0 ? RaceClock / 60.0 : Cars[0].FinishTime / 60.0, TextBuf);
  for (int k = 0; k < 5; ++k) {
    if (k == 2)
      large(kLargePoint, 550, 5, 0);
    else
      large(DigitAt(TextBuf, k), 500 + 30 * k - (k > 2 ? 20 : 0), 5, 0);
  }

  // 11. Frames per second.
  FormatWhole3(FpsCounter[3], TextBuf);
  for (int k = 0; k < 3; ++k) small(DigitAt(TextBuf, k), 600 + 12 * k, 460);

  // 12. Lap rows: the time of each lap begun, placeholders for the others.
  for (int i = 0; i < 3; ++i) {
    const int y = 60 + 18 * i;
    const int32_t frames = Cars[0].LapFrames[i];
    // A lap keeps counting for the ending after the clock stops at 5999, so it can pass 99.99 s; the
    // five cells show at most 99.99, as the menu does with its record, instead of a cut-off number.
    if (frames != 0) FormatSeconds(frames / 60.0 < 99.99 ? frames / 60.0 : 99.99, TextBuf);
    for (int k = 0; k < 5; ++k) {
      if (k == 2)
        small(kSmallPoint, 591, y);
      else
        small(frames != 0 ? DigitAt(TextBuf, k) : kSmallPlaceholder, 570 + 12 * k - (k > 2 ? 8 : 0), y);
    }
    BlitMasked(PicBack, 510, y, 36, 20, PicStr, 12 * kSmallLapLabel, 120, 12 * kSmallLapLabel, 100);
    small(i + 1, 545, y);
  }

  // 13..16. Place label, place (second colouring), separator, entrants.
  for (int k = 0; k < 4; ++k) small(kSmallPlaceLabel + k, 20 + 13 * k, 5);
  large(Cars[0].Place + 1, 25, 30, 140);
  small(kSmallSeparator, 55, 60);
  small(Entrants, 70, 60);
}

}  // namespace quirvane
