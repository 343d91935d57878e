// A main window set up for drawing race frames without running a race: surfaces at their sizes,
// synthetic atlases whose cells can be told apart by colour, and a neutral race state (racing, no
// banner, no ghosts, no particles) that a test then changes field by field.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "app/form1.h"
#include "platform/headless/headless_system.h"
#include "platform/surface.h"

namespace render_test {

using platform::Rgb;
using platform::Surface;

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

// Glyph cells of the synthetic PicStr: every cell a colour of its own, drawn inside a one-pixel
// transparent frame (mask black, image white on the cell's outermost pixels).
inline uint32_t LargeGlyphColor(int cell, int colouring) {
  return Rgb(16 + 20 * cell, colouring == 0 ? 100 : 200, 7);
}
inline uint32_t SmallGlyphColor(int cell) { return Rgb(5 + 12 * cell, 30, 240); }

// Banner cells of the synthetic PicAtt, each a colour of its own inside a two-pixel transparent frame.
enum Banner { kCountdown, kTimeOver, kStart, kLap, kFinish, kRecord, kFall, kLapDigit0, kLapDigit1, kLapDigit2 };
inline uint32_t BannerColor(int banner) { return Rgb(255, 20 * banner + 10, 128); }

struct BannerCell {
  int dest_x, dest_y, w, h, mask_x, mask_y, image_x, image_y;
};
// Where each banner goes and where its cells lie in the atlas.
inline BannerCell BannerCellOf(int banner) {
  switch (banner) {
    case kCountdown: return {170, 200, 324, 60, 0, 60, 0, 0};
    case kTimeOver: return {150, 200, 330, 60, 0, 560, 0, 500};
    case kStart: return {230, 200, 160, 60, 0, 180, 0, 120};
    case kLap: return {210, 200, 160, 60, 400, 60, 400, 0};
    case kFinish: return {195, 200, 240, 60, 160, 180, 160, 120};
    case kRecord: return {370, 245, 180, 25, 410, 345, 410, 320};
    case kFall: return {75, 200, 500, 60, 0, 440, 0, 380};
    default: {
      const int x = 560 + 60 * (banner - kLapDigit0);
      return {370, 165, 60, 100, x, 100, x, 0};
    }
  }
}

// A cell pair: the mask white and the image in colour inside a transparent frame of the given width.
inline void PaintCell(Surface& atlas, int mask_x, int mask_y, int image_x, int image_y, int w, int h,
                      uint32_t color, int frame) {
  atlas.FillBox(mask_x, mask_y, mask_x + w - 1, mask_y + h - 1, kBlack);
  atlas.FillBox(mask_x + frame, mask_y + frame, mask_x + w - 1 - frame, mask_y + h - 1 - frame, kWhite);
  atlas.FillBox(image_x, image_y, image_x + w - 1, image_y + h - 1, kWhite);
  atlas.FillBox(image_x + frame, image_y + frame, image_x + w - 1 - frame, image_y + h - 1 - frame, color);
}

inline void MakeGlyphAtlas(Surface& pic) {
  pic.Resize(330, 190, kWhite);
  for (int c = 0; c <= 10; ++c) {
    PaintCell(pic, 30 * c, 50, 30 * c, 0, 30, 50, LargeGlyphColor(c, 0), 1);
    // The second colouring shares the masks; its images only.
    pic.FillBox(30 * c, 140, 30 * c + 29, 189, kWhite);
    pic.FillBox(30 * c + 1, 141, 30 * c + 28, 188, LargeGlyphColor(c, 1));
  }
  for (int c = 0; c <= 19; ++c) PaintCell(pic, 12 * c, 120, 12 * c, 100, 12, 20, SmallGlyphColor(c), 1);
}

inline void MakeBannerAtlas(Surface& pic) {
  pic.Resize(740, 620, kWhite);
  for (int b = kCountdown; b <= kLapDigit2; ++b) {
    const BannerCell c = BannerCellOf(b);
    PaintCell(pic, c.mask_x, c.mask_y, c.image_x, c.image_y, c.w, c.h, BannerColor(b), 2);
  }
}

struct RenderRig {
  platform::HeadlessSystem sys;
  std::unique_ptr<quirvane::Form1> owner = std::make_unique<quirvane::Form1>(sys);
  quirvane::Form1& form = *owner;

  RenderRig() {
    form.PicBack.Resize(640, 480, kBlack);
    form.PicMeter.Resize(300, 61, kBlack);
    MakeGlyphAtlas(form.PicStr);
    MakeBannerAtlas(form.PicAtt);
    form.PicBack.fill_solid = true;  // as the race set-up leaves it

    form.LapLength = 5000;
    SetColorA(100, 120, 140);
    form.ColorB[0] = 0;
    form.ColorB[1] = 40;
    form.ColorB[2] = 255;
    form.NightMode = 0;
    form.SegmentCount = 0;
    form.Segments.clear();
    form.ObjectCount = 0;
    form.Objects.assign(1, quirvane::CourseObject{});
    form.BestTimes[0] = form.BestTimes[1] = 999999;

    // Racing, well past the start, no banner due.
    form.StartCounter = 120;
    form.RaceClock = 1000;
    form.FrameSkip = 0;
    form.ReplayMode = 0;
    for (int i = 0; i < 10; ++i) {
      quirvane::CarRecord& car = form.Cars[i];
      car.Pos = 0;
      car.Height = 0;
      car.Speed = 0;
      car.Lap = 0;
      car.Finished = 0;
      car.FinishTime = 300000;
      car.RecordTime = i == 0 ? 0 : 999999;
      car.Place = static_cast<uint8_t>(i);
      car.LapFrames[0] = car.LapFrames[1] = car.LapFrames[2] = 0;
    }
    form.Cars[0].LapFrames[0] = 1000;
    for (int p = 0; p < 9; ++p) form.Order[p] = static_cast<uint8_t>(p);
    for (auto& particle : form.Particles) particle = quirvane::Particle{};
    form.Entrants = 1;
    form.FpsCounter[3] = 60;
  }

  void SetColorA(int r, int g, int b) {
    form.ColorA[0] = static_cast<int16_t>(r);
    form.ColorA[1] = static_cast<int16_t>(g);
    form.ColorA[2] = static_cast<int16_t>(b);
  }
  void SetColorB(int r, int g, int b) {
    form.ColorB[0] = static_cast<int16_t>(r);
    form.ColorB[1] = static_cast<int16_t>(g);
    form.ColorB[2] = static_cast<int16_t>(b);
  }
  void AddSegment(int32_t start, int32_t base, float slope, int32_t length) {
    form.Segments.push_back({start, base, slope, length});
    form.SegmentCount = static_cast<uint8_t>(form.Segments.size());
  }
  void AddObject(int32_t pos, int32_t height, int16_t reach, float effect, uint8_t seg) {
    if (form.ObjectCount == 0) form.Objects.clear();
    quirvane::CourseObject o;
    o.Pos = pos;
    o.Height = height;
    o.Reach = reach;
    o.Effect = effect;
    o.SegIndex = seg;
    form.Objects.push_back(o);
    form.ObjectCount = static_cast<uint8_t>(form.Objects.size());
  }
  uint32_t At(int x, int y) const { return form.PicBack.Pixel(x, y); }
};

inline std::string Hex(uint32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06X", c);
  return buf;
}

}  // namespace render_test
