/*
 * Checks the grey comb that wipes one screen away before the next, by reading back the pixels of
 * PicBack. The fixture fills that picture with a colour other than the wipe's grey, so the number
 * of grey pixels measures the cover. Some tests draw a single step with DrawWipe; the others run
 * the whole WipeTransition, which goes through the frame wait and so obeys frame skipping and a
 * close request.
 */
#include <gtest/gtest.h>

#include "app/form1.h"
#include "platform/headless/headless_system.h"
#include "test_support.h"

namespace quirvane {
namespace {

constexpr uint32_t kGrey = platform::Rgb(200, 200, 200);
constexpr uint32_t kPicture = platform::Rgb(10, 20, 30);

struct WipeFixture : ::testing::Test {
  // The unload writes the settings file: keep it out of the build folder.
  testing_support::TempDir dir;
  testing_support::ScopedChdir cd{dir.path()};
  platform::HeadlessSystem sys;
  Form1 form{sys};
  void SetUp() override {
    form.PicBack.Resize(640, 480);
    // The corners are inclusive, so 639 and 479 fill the whole 640 by 480 picture.
    form.PicBack.FillBox(0, 0, 639, 479, kPicture);
  }
  int CountGrey() const {
    int n = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) n += form.PicBack.Pixel(x, y) == kGrey;
    return n;
  }
};

TEST_F(WipeFixture, ZeroWidthShowsThePictureUnchanged) {
  form.DrawWipe(0);
  EXPECT_EQ(CountGrey(), 0);
  EXPECT_EQ(sys.PresentCount(), 1);
  EXPECT_EQ(form.PicBack.fore_color, kGrey);
}

TEST_F(WipeFixture, FullWidthLeavesTheFirstPixelOfOddRows) {
  form.DrawWipe(640);
  struct Probe {
    int x, y;
    uint32_t expected;
  } probes[] = {{0, 0, kGrey},   {639, 0, kGrey},   {0, 1, kPicture}, {1, 1, kGrey},
                {639, 1, kGrey}, {0, 478, kGrey},   {0, 479, kPicture}, {320, 241, kGrey}};
  for (const Probe& p : probes) EXPECT_EQ(form.PicBack.Pixel(p.x, p.y), p.expected) << p.x << "," << p.y;
  // Each of the 240 odd rows keeps its pixel at x 0, which leaves 307200 - 240 = 306960 grey
  // pixels.
  EXPECT_EQ(CountGrey(), 640 * 480 - 240);
}

TEST_F(WipeFixture, PartialWidthCoversEvenRowsFromTheLeftAndOddRowsFromTheRight) {
  form.DrawWipe(100);
  EXPECT_EQ(form.PicBack.Pixel(99, 0), kGrey);
  EXPECT_EQ(form.PicBack.Pixel(100, 0), kPicture);
  // Width 100 covers x 0 to 99 on even rows but x 541 to 639 on odd rows, one pixel fewer.
  EXPECT_EQ(form.PicBack.Pixel(541, 1), kGrey);
  EXPECT_EQ(form.PicBack.Pixel(540, 1), kPicture);
}

TEST_F(WipeFixture, TransitionWithFrameSkipTwoLasts33FramesAndEndsGrey) {
  form.FrameSkip = 2;
  int64_t first = sys.Frame();
  form.WipeTransition();
  EXPECT_EQ(sys.Frame() - first, 33);
  // The last full cover also fills the first pixels of the odd rows, which the comb alone leaves.
  EXPECT_EQ(CountGrey(), 640 * 480);
  // With FrameSkip 2, 33 frames draw 11 times; the full cover is presented once more without
  // adding a frame.
  EXPECT_EQ(sys.PresentCount(), 11 + 1) << "every third comb step, then the full cover";
}

TEST_F(WipeFixture, CloseDuringTheWipeStopsItWithoutDrawing) {
  sys.SetCloseAtFrame(5);
  form.WipeTransition();
  EXPECT_EQ(form.QuitFlag, 1);
  EXPECT_TRUE(form.Unloaded);
  EXPECT_EQ(sys.Frame(), 5);
  EXPECT_EQ(sys.PresentCount(), 5) << "frames 0..4 drew, frame 5 found the quit flag";
  EXPECT_LT(CountGrey(), 640 * 480);
}

}  // namespace
}  // namespace quirvane
