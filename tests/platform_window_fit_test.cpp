// The rule that places the picture in a window: the largest 4:3 area, centred, with its scale filter;
// whole multiples only as a choice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/window_fit.h"

namespace {

using platform::FitMode;
using platform::FitPicture;
using platform::PictureFit;
using platform::ScaleFilter;

struct FitCase {
  int out_w, out_h;
  FitMode mode;
  PictureFit expected;
};

constexpr FitMode kFill = FitMode::Fill;
constexpr FitMode kWhole = FitMode::WholeMultiples;
constexpr ScaleFilter kNearest = ScaleFilter::Nearest;
constexpr ScaleFilter kSharp = ScaleFilter::Sharp;
constexpr ScaleFilter kSmooth = ScaleFilter::Smooth;

TEST(WindowFit, LargestFourByThreeAreaOrWholeMultiplesCentred) {
  const FitCase cases[] = {
      {640, 480, kFill, {0, 0, 640, 480, kNearest, 1}},
      {1280, 960, kFill, {0, 0, 1280, 960, kNearest, 2}},
      {1920, 1440, kFill, {0, 0, 1920, 1440, kNearest, 3}},
      {1000, 600, kFill, {100, 0, 800, 600, kSharp, 2}},       // wide window: bars left and right
      {900, 700, kFill, {0, 12, 900, 675, kSharp, 2}},         // tall window: bars above and below
      {1920, 1080, kFill, {240, 0, 1440, 1080, kSharp, 3}},    // full HD: 2.25 times
      {2560, 1440, kFill, {320, 0, 1920, 1440, kNearest, 3}},  // exactly three times high
      {1279, 959, kFill, {0, 0, 1278, 959, kSharp, 2}},        // one pixel short of twice
      {1281, 961, kFill, {0, 0, 1281, 960, kSharp, 3}},        // one pixel past twice
      {1280, 2000, kFill, {0, 520, 1280, 960, kNearest, 2}},
      {320, 240, kFill, {0, 0, 320, 240, kSmooth, 1}},         // smaller than the picture
      {320, 400, kFill, {0, 80, 320, 240, kSmooth, 1}},
      {600, 240, kFill, {140, 0, 320, 240, kSmooth, 1}},
      {639, 480, kFill, {0, 0, 639, 479, kSmooth, 1}},
      {1, 1, kFill, {0, 0, 0, 0, kNearest, 1}},                // no room: nothing to draw
      {0, 480, kFill, {0, 0, 0, 0, kNearest, 1}},
      {-640, 480, kFill, {0, 0, 0, 0, kNearest, 1}},
      {640, 480, kWhole, {0, 0, 640, 480, kNearest, 1}},
      {1000, 600, kWhole, {180, 60, 640, 480, kNearest, 1}},
      {900, 700, kWhole, {130, 110, 640, 480, kNearest, 1}},
      {1920, 1080, kWhole, {320, 60, 1280, 960, kNearest, 2}},
      {1279, 959, kWhole, {319, 239, 640, 480, kNearest, 1}},
      {2560, 1440, kWhole, {320, 0, 1920, 1440, kNearest, 3}},
      {320, 400, kWhole, {0, 80, 320, 240, kSmooth, 1}},       // not even once: as Fill
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.out_w) + "x" + std::to_string(c.out_h) + (c.mode == kFill ? " fill" : " whole"));
    PictureFit f = FitPicture(c.out_w, c.out_h, 640, 480, c.mode);
    if (c.expected.w == 0) {
      EXPECT_TRUE(f.w == 0 || f.h == 0) << f.w << "x" << f.h;
      continue;
    }
    EXPECT_EQ(f.x, c.expected.x);
    EXPECT_EQ(f.y, c.expected.y);
    EXPECT_EQ(f.w, c.expected.w);
    EXPECT_EQ(f.h, c.expected.h);
    EXPECT_EQ(f.filter, c.expected.filter);
    EXPECT_EQ(f.prescale, c.expected.prescale);
  }
}

// Over a sweep of window sizes: the picture always lies inside the output, centred, one side touching
// it in Fill, proportions kept within a pixel, and a sharp prescale is the whole multiple just above.
TEST(WindowFit, EveryOutputSizeKeepsThePictureInsideAndInProportion) {
  for (int out_w = 1; out_w <= 4000; out_w += 37) {
    for (int out_h = 1; out_h <= 3000; out_h += 29) {
      for (FitMode mode : {kFill, kWhole}) {
        PictureFit f = FitPicture(out_w, out_h, 640, 480, mode);
        SCOPED_TRACE(std::to_string(out_w) + "x" + std::to_string(out_h));
        ASSERT_GE(f.x, 0);
        ASSERT_GE(f.y, 0);
        ASSERT_LE(f.x + f.w, out_w);
        ASSERT_LE(f.y + f.h, out_h);
        if (f.w == 0 || f.h == 0) continue;
        ASSERT_LE(std::abs(out_w - f.w - 2 * f.x), 1);
        ASSERT_LE(std::abs(out_h - f.h - 2 * f.y), 1);
        ASSERT_LE(std::abs(f.w * 3 - f.h * 4), 4);
        if (mode == kFill) {
          ASSERT_TRUE(f.w == out_w || f.h == out_h);
        }
        switch (f.filter) {
          case ScaleFilter::Nearest:
            ASSERT_EQ(f.w, 640 * f.prescale);
            ASSERT_EQ(f.h, 480 * f.prescale);
            break;
          case ScaleFilter::Sharp:
            ASSERT_GT(640 * f.prescale, f.w);
            ASSERT_LT(640 * (f.prescale - 1), f.w);
            break;
          case ScaleFilter::Smooth:
            ASSERT_LT(f.w, 640);
            break;
        }
      }
    }
  }
  // Extreme sizes do not overflow.
  PictureFit big = FitPicture(2147483647, 2147483647, 640, 480);
  EXPECT_EQ(big.w, 2147483647);
  EXPECT_GT(big.h, 0);
}

}  // namespace
