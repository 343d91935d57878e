// The artwork's rasteriser: true round outlines, anti-aliased edges only where they have something
// to blend into, and text that reports when it does not fit.
#include <gtest/gtest.h>

#include "content/art/raster.h"
#include "platform/font.h"

namespace {

using namespace content::art;

TEST(ArtRaster, GrownShapeIsARoundOffset) {
  Shape square(30, 30);
  square.AddRect(10, 10, 11, 11);
  const Shape grown = square.Grown(2);
  struct Case {
    int x, y;
    int min, max;  // coverage
  } cases[] = {
      {10, 10, 255, 255},  // the square itself
      {12, 10, 255, 255},  // up to 2 pixels to the right
      {8, 10, 255, 255},   // and to the left
      {13, 10, 0, 0},      // not beyond
      {10, 13, 0, 0},      // nor below
      {12, 12, 1, 254},    // the corner is rounded: partly covered
      {13, 13, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_GE(grown.Coverage(c.x, c.y), c.min);
    EXPECT_LE(grown.Coverage(c.x, c.y), c.max);
  }
}

TEST(ArtRaster, SoftEdgeNeedsSomethingToBlendInto) {
  Shape disc(20, 20);
  disc.AddDisc(10, 10, 6.3);
  {
    Canvas over_scene(20, 20, false, 0);
    over_scene.Blend(disc, Paint::Flat(Rgb(200, 0, 0)));
    EXPECT_NE(over_scene.error(), "") << "a soft edge over the transparent part must be refused";
  }
  {
    Canvas on_grey(20, 20, true, Rgb(100, 100, 100));
    on_grey.Blend(disc, Paint::Flat(Rgb(200, 0, 0)));
    EXPECT_EQ(on_grey.error(), "");
    EXPECT_EQ(on_grey.Color(10, 10), Rgb(200, 0, 0));
    // An edge pixel lies between the grey and the paint, and counts as opaque.
    bool blended = false;
    for (int x = 0; x < 10; ++x) {
      const uint32_t c = on_grey.Color(x, 10);
      if (on_grey.Opaque(x, 10) && c != Rgb(200, 0, 0)) {
        blended = true;
        EXPECT_GT((c >> 16) & 255, 100u);
        EXPECT_LT((c >> 16) & 255, 200u);
        EXPECT_LT(c & 255, 100u);
      }
    }
    EXPECT_TRUE(blended);
    EXPECT_FALSE(on_grey.Opaque(2, 10));
  }
  {
    // Over an opaque dark outline the same soft edge is fine.
    Canvas outlined(20, 20, false, 0);
    outlined.Fill(disc.Grown(1.5), Paint::Flat(Rgb(20, 20, 20)));
    outlined.Fill(disc, Paint::Flat(Rgb(20, 20, 20)), 1);
    outlined.Blend(disc, Paint::Flat(Rgb(200, 0, 0)));
    EXPECT_EQ(outlined.error(), "");
  }
}

TEST(ArtRaster, GlossStepsDownAtTheMiddle) {
  const Paint gloss = Paint::Gloss(Rgb(250, 250, 250), Rgb(50, 50, 50), 0, 20);
  EXPECT_EQ(gloss.At(-5), Rgb(250, 250, 250));
  EXPECT_EQ(gloss.At(40), Rgb(50, 50, 50));
  const int above = static_cast<int>(gloss.At(9) & 255), below = static_cast<int>(gloss.At(10) & 255);
  EXPECT_GT(above - below, 40) << "a step, not a smooth ramp";
  for (int y = 0; y < 19; ++y) EXPECT_GE(gloss.At(y) & 255, gloss.At(y + 1) & 255) << y;
}

class ArtText : public ::testing::Test {
 protected:
  void SetUp() override { SetFontFiles(kRegular, kBold); }
  void TearDown() override {
    platform::SetFontPath(platform::kFontPath);
    SetFontFiles(kRegular, kBold);
  }
  static constexpr const char* kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  static constexpr const char* kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
};

TEST_F(ArtText, CondenseAndSlantShapeTheInk) {
  TextInk plain, narrow, slanted;
  ASSERT_TRUE(SetText("HH", TextLook{Face::kBold, 40, 1.0, 0.0}, &plain));
  ASSERT_TRUE(SetText("HH", TextLook{Face::kBold, 40, 0.5, 0.0}, &narrow));
  ASSERT_TRUE(SetText("HH", TextLook{Face::kBold, 40, 1.0, 0.25}, &slanted));
  EXPECT_NEAR(narrow.Width(), plain.Width() / 2, 1.0);
  const double cap = CapHeight(TextLook{Face::kBold, 40, 1.0, 0.0});
  EXPECT_NEAR(cap, 0.73 * 40, 1.5);
  EXPECT_NEAR(slanted.Width(), plain.Width() + 0.25 * cap, 1.5);
  EXPECT_NEAR(plain.top, cap, 0.5);
  EXPECT_NEAR(plain.bottom, 0, 0.5);
}

TEST_F(ArtText, WordThatDoesNotFitIsReported) {
  TextInk ink;
  ASSERT_TRUE(SetText("COURSE", TextLook{Face::kBold, 20, 1.0, 0.0}, &ink));
  Shape wide(200, 30), narrow(40, 30);
  EXPECT_TRUE(StampText(wide, ink, 5, 22));
  EXPECT_FALSE(StampText(narrow, ink, 5, 22));
  EXPECT_FALSE(StampText(wide, ink, 5, 10)) << "capitals above the top";
}

}  // namespace
