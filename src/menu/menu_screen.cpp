// The menu screen: the course's side view in the top band, the course plates, the record and target
// times and every option, composed on PicBack from the atlases and shown (through the opening wipe
// while it is still closing off part of the screen).
#include <algorithm>
#include <cstdint>

#include "app/form1.h"
#include "app/numbers.h"
#include "menu/menu_rules.h"

namespace quirvane {

using platform::Rgb;

namespace {

constexpr int kAtlasExpW = 430, kAtlasExpH = 580;    // PicExp while the menu is shown
constexpr int kAtlasCSelW = 520, kAtlasCSelH = 100;  // PicCSel while the menu is shown
constexpr int kReleasedSize = 30;                    // both atlases between menu visits

// Side-view coordinates: one pixel is ten distance units across and one hundred height units up; the
// start line sits at x 600 when the view is not scrolled.
int SideX(double lap_distance, int32_t scroll) { return RoundToInt32(600 + lap_distance / 10 - scroll); }
int SideY(double base, double height) { return RoundToInt32(base - height / 100); }

uint32_t Rgb3(const int16_t c[3]) { return Rgb(c[0], c[1], c[2]); }

}  // namespace

bool Form1::PrepareMenuAtlases() {
  PicExp.Resize(kAtlasExpW, kAtlasExpH);
  if (!LoadPicture(PicExp, "img/setlg.bmp")) return false;
  PicCSel.Resize(kAtlasCSelW, kAtlasCSelH);
  return LoadPicture(PicCSel, "img/csel.bmp");
}

void Form1::ReleaseMenuAtlases() {
  // A fresh small surface gives the atlas pictures' memory back instead of keeping it reserved.
  PicExp = Surface(kReleasedSize, kReleasedSize);
  PicCSel = Surface(kReleasedSize, kReleasedSize);
}

void Form1::DrawMenuScreen(int32_t Scroll, int16_t WipeWidth) {
  Surface& back = PicBack;
  // A sprite from an atlas: the mask at (mx, my) ORed in, then the picture at (px, py) ANDed in.
  auto sprite = [&](const Surface& atlas, int w, int h, int px, int py, int mx, int my, int dx, int dy) {
    BlitMasked(back, dx, dy, w, h, atlas, mx, my, px, py);
  };
  // Glyph d (0..9) or the decimal point (10) of the digit atlas, 30 x 50.
  auto glyph = [&](int d, int dx, int dy) { sprite(PicStr, 30, 50, 30 * d, 0, 30 * d, 50, dx, dy); };
  // A time in seconds as five cells: two digits at 380 and 410, the point at 430, two at 450 and 480.
  auto timeCells = [&](double seconds, int y) {
    FormatSeconds(seconds, TextBuf);
    for (int k = 0; k <= 4; ++k) {
      if (k == 2)
        glyph(10, 430, y);
      else
        glyph(DigitAt(TextBuf, static_cast<size_t>(k)), 380 + 30 * k - (k > 2 ? 20 : 0), y);
    }
  };

  // Background, the top band in the course's colours, the heading that scrolls with the side view.
  back.FillBox(0, 0, 640, 480, Rgb(120, 120, 120));
  back.FillBox(0, 0, 640, 85, Rgb3(ColorA));
  back.FillBox(0, 80, 640, 85, Rgb3(ColorB));
  sprite(PicCSel, 520, 50, 0, 0, 0, 50, 40 - Scroll, 20);

  // Panels: the course list on the left, three option panels on the right.
  back.FillBox(0, 90, 250, 445, Rgb(250, 250, 250));
  back.FillBox(255, 90, 640, 210, Rgb(240, 240, 240));
  back.FillBox(255, 215, 640, 340, Rgb(240, 240, 240));
  back.FillBox(255, 345, 640, 445, Rgb(240, 240, 240));

  // Side view: start and finish markers, then the objects that do something, then the road over them.
  const uint32_t marker = Rgb(20, 40, 120);
  const int startX = SideX(0, Scroll);
  const int finishX = SideX(LapLength, Scroll);
  back.Line(startX, 0, startX, 86, marker);
  back.Line(finishX, 0, finishX, 86, marker);
  const int objects = std::min<int>(ObjectCount, static_cast<int>(Objects.size()));
  for (int i = 0; i < objects; ++i) {
    const CourseObject& o = Objects[i];
    if (o.Effect == 0) continue;
    const uint32_t speedUp[3] = {Rgb(240, 240, 160), Rgb(180, 180, 100), Rgb(120, 120, 40)};
    const uint32_t slowDown[3] = {Rgb(160, 160, 240), Rgb(100, 100, 180), Rgb(80, 80, 220)};
    const uint32_t* colors = o.Effect > 0 ? speedUp : slowDown;
    // Three columns at X - 1, X and X + 1, each rounded on its own: where X falls on a half, two of them
    // round to the same pixel and a one-pixel gap shows beside them.
    const int y1 = SideY(70, static_cast<double>(o.Height) - o.Reach);
    const int y2 = SideY(70, static_cast<double>(o.Height) + o.Reach);
    for (int c = 0; c < 3; ++c) {
      const int x = SideX(static_cast<double>(o.Pos) + 10.0 * (c - 1), Scroll);
      back.Line(x, y1, x, y2, colors[c]);
    }
  }
  const int segments = std::min<int>(SegmentCount, static_cast<int>(Segments.size()));
  for (int i = 0; i < segments; ++i) {
    const CourseSegment& s = Segments[i];
    const double end = static_cast<double>(s.Start) + s.Length;
    const double endHeight = s.BaseHeight + static_cast<double>(s.Slope) * s.Length;
    const uint32_t shades[3] = {Rgb(160, 160, 160), Rgb(120, 120, 120), Rgb(80, 80, 80)};
    for (int k = 0; k < 3; ++k)
      back.Line(SideX(s.Start, Scroll), SideY(70 + k, s.BaseHeight), SideX(end, Scroll),
                SideY(70 + k, endHeight), shades[k]);
  }

  // Course plates, the selected one wider, each with its number; the three mask copies of the digit
  // give it a one-pixel white edge left and right.
  const int listed = SelectableCourses(CoursesOpen);
  for (int i = 1; i <= listed; ++i) {
    const int y = 60 + 70 * i;
    if (i == CourseNo)
      sprite(PicAtt, 180, 50, 560, 220, 560, 270, 30, y);
    else
      sprite(PicAtt, 150, 50, 410, 220, 410, 270, 30, y);
    back.BitBltOr(179, y, 30, 50, PicStr, 30 * i, 50);
    back.BitBltOr(181, y, 30, 50, PicStr, 30 * i, 50);
    back.BitBltOr(180, y, 30, 50, PicStr, 30 * i, 50);
    back.BitBltAnd(180, y, 30, 50, PicStr, 30 * i, 0);
  }

  back.FillBox(270, 135, 600, 145, Rgb(180, 180, 180));
  if (CoursesOpen == 5) DrawText(back, "[N]:Night Mode", 40, 410, Rgb(80, 80, 80), 18);

  // Record (99.99 when there is none) and target times.
  sprite(PicExp, 53, 30, 250, 400, 250, 430, 270, 115);
  timeCells(MinF(static_cast<float>(BestTimes[0] / 60.0), 99.99f), 95);
  back.FillBox(270, 195, 600, 205, Rgb(180, 180, 180));
  sprite(PicExp, 80, 30, 290, 400, 290, 430, 270, 175);
  const int course = CourseNo >= 1 && CourseNo <= 4 ? CourseNo : 1;
  timeCells(UnlockTimes[course - 1] / 60.0, 155);

  // Ghosts and replay.
  sprite(PicExp, 40, 30, 10, 400, 10, 430, 270, 280);
  if (GhostMode == 0) sprite(PicExp, 60, 30, 370, 400, 370, 430, 320, 280);
  if (GhostMode == 1) sprite(PicExp, 100, 30, 50 + 100 * GhostSet, 400, 50 + 100 * GhostSet, 430, 320, 280);
  if (GhostMode == 2) sprite(PicExp, 200, 30, 0, 460, 0, 490, 320, 280);
  sprite(PicExp, 430, 25, 0, 50, 0, 75, 280, 310);
  if (ReplayMode != 0) sprite(PicExp, 160, 30, 270, 460, 270, 490, 270, 220);
  if (HasRecord(BestTimes[0])) sprite(PicExp, 430, 25, 0, 0, 0, 25, 280, 250);

  // Music, effects, frame skip; the value cells at x 230 and 280 of the lower row are off and on.
  sprite(PicExp, 60, 30, 370, 520, 370, 550, 260, 350);
  sprite(PicExp, 50, 30, 230 + 50 * BgmOn, 520, 230 + 50 * BgmOn, 550, 330, 350);
  sprite(PicExp, 430, 25, 0, 350, 0, 375, 350, 355);
  sprite(PicExp, 60, 30, 320, 520, 320, 550, 260, 380);
  const int effectsX = 230 + 50 * (SeMode / 2);
  sprite(PicExp, 50, 30, effectsX, 520, effectsX, 550, 330 + 63 * (SeMode % 2), 380);
  if (SeMode == 1) sprite(PicExp, 63, 30, 168, 520, 168, 550, 330, 380);
  sprite(PicExp, 430, 25, 0, 300, 0, 325, 350, 385);
  sprite(PicExp, 40, 30, 120, 520, 120, 550, 270, 410);
  sprite(PicExp, 30, 30, 30 * FrameSkip, 520, 30 * FrameSkip, 550, 330, 410);
  sprite(PicExp, 430, 25, 0, 100, 0, 125, 280, 415);
  sprite(PicExp, 430, 25, 0, 250, 0, 275, -37, 450);
  sprite(PicExp, 430, 25, 0, 200, 0, 225, 218, 450);

  if (WipeWidth > 0)
    DrawWipe(WipeWidth);
  else
    Sys.Present(back);
}

}  // namespace quirvane
