// Golden race frames: the whole picture (scene and head-up display) of a few moments of a race on a
// small fixture course with the synthetic atlases, compared exactly with tests/golden/*.bmp.
// On a difference the actual picture and a difference picture are written to the build folder.
// After a deliberate drawing change: QUIRVANE_UPDATE_GOLDEN=1 rewrites the golden files (see
// tests/golden/README.md).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/bmp.h"
#include "render_support.h"

namespace {

using namespace render_test;
namespace fs = std::filesystem;

// The fixture course: a level start, a ramp up to an upper road, a lower road beside it, a dip, and
// objects of both kinds; eight ghosts in their own colours.
void SetUpFixtureCourse(RenderRig& rig) {
  quirvane::Form1& f = rig.form;
  f.LapLength = 6000;
  rig.SetColorA(90, 110, 160);
  rig.SetColorB(40, 60, 30);
  rig.AddSegment(0, 0, 0, 1200);
  rig.AddSegment(1200, 0, 0.25f, 400);
  rig.AddSegment(1700, 300, 0, 800);
  rig.AddSegment(1700, -400, 0, 1500);
  rig.AddSegment(2600, 0, -0.1f, 1000);
  rig.AddSegment(3700, -100, 0, 2300);
  rig.AddObject(600, 150, 120, 2.5f, 0);
  rig.AddObject(1450, 200, 100, -2.0f, 1);
  rig.AddObject(1900, 450, 140, 3.0f, 2);
  rig.AddObject(2100, -250, 120, -1.5f, 3);
  rig.AddObject(2900, 60, 150, 2.0f, 4);
  rig.AddObject(5800, 100, 130, 2.0f, 5);
  const uint8_t colours[9][3] = {{0, 0, 0},       {230, 60, 60},  {60, 200, 90},  {70, 90, 230},
                                 {230, 200, 40},  {200, 80, 220}, {40, 210, 210}, {250, 140, 40},
                                 {160, 160, 160}};
  for (int c = 0; c < 9; ++c)
    for (int k = 0; k < 3; ++k) f.CarColors[c][k] = colours[c][k];
  f.Entrants = 9;
}

// The stripe buffer is built on the first drawn frame of a lap; a later frame finds it built.
void BuildStripesForLap(RenderRig& rig) {
  quirvane::CarRecord& me = rig.form.Cars[0];
  const int i = me.Lap < 2 ? me.Lap : 2;
  const int32_t kept = me.LapFrames[i];
  me.LapFrames[i] = 0;
  rig.form.DrawHudStripes();
  me.LapFrames[i] = kept;
}

void StartOfRace(RenderRig& rig) {
  quirvane::Form1& f = rig.form;
  f.StartCounter = 60;
  f.RaceClock = 0;
  f.Cars[0].LapFrames[0] = 0;
  for (int c = 1; c <= 8; ++c) f.Cars[c].RecordTime = 3000 + 10 * c;
  f.FpsCounter[3] = 60;
}

void MidRace(RenderRig& rig) {
  quirvane::Form1& f = rig.form;
  f.StartCounter = 120;
  f.RaceClock = 2400;
  quirvane::CarRecord& me = f.Cars[0];
  me.Pos = 1500;
  me.Height = 75;  // on the ramp
  me.Speed = 14.3f;
  me.Lap = 1;
  me.LapFrames[0] = 2000;
  me.LapFrames[1] = 400;
  me.Place = 5;
  const float ghost_pos[9] = {0, 2350, 2200, 2050, 1930, 1800, 1720, 1640, 1560};
  const float ghost_height[9] = {0, -60, -230, -400, 300, 300, 260, 190, 110};
  for (int c = 1; c <= 8; ++c) {
    f.Cars[c].Pos = ghost_pos[c];
    f.Cars[c].Height = ghost_height[c];
    f.Cars[c].RecordTime = 3000 + 10 * c;
    f.Order[c - 1] = static_cast<uint8_t>(c);
  }
  f.Order[5] = 0;  // the player sixth
  f.Order[8] = 6;
  for (int i = 0; i < 20; ++i) {
    quirvane::Particle& p = f.Particles[i];
    p.Depth = 40 + 47 * i;
    p.Height = (i % 5) * 60 - 100;
    p.Velocity = i % 3 == 0 ? -2.5f + 0.1f * i : 3.0f + 0.2f * i;
  }
  f.FpsCounter[3] = 59;
  BuildStripesForLap(rig);
}

void AtTheFinish(RenderRig& rig) {
  quirvane::Form1& f = rig.form;
  f.StartCounter = 120;
  f.RaceClock = 5300;
  quirvane::CarRecord& me = f.Cars[0];
  me.Pos = 250;
  me.Height = 0;
  me.Speed = 9.6f;
  me.Lap = 3;
  me.Finished = 1;
  me.FinishTime = 5205;
  me.LapFrames[0] = 1810;
  me.LapFrames[1] = 1700;
  me.LapFrames[2] = 1695;
  me.Place = 0;
  f.BestTimes[0] = 5205;
  // Ghosts 1 and 8 have not reached the line yet (behind the eye: not drawn), the others are ahead.
  const float ghost_pos[9] = {0, 5950, 400, 650, 900, 1100, 1230, 300, 5990};
  for (int c = 1; c <= 8; ++c) {
    f.Cars[c].Pos = ghost_pos[c];
    f.Cars[c].RecordTime = 5300 + 10 * c;
  }
  f.FpsCounter[3] = 60;
  BuildStripesForLap(rig);
}

void WriteDiff(const Surface& actual, const Surface& expected, const fs::path& path) {
  Surface diff(actual.width(), actual.height(), kBlack);
  for (int y = 0; y < actual.height(); ++y)
    for (int x = 0; x < actual.width(); ++x) {
      const uint32_t a = actual.Pixel(x, y), e = expected.Pixel(x, y);
      // Differences in red, the rest dimmed to a quarter so the picture stays recognisable.
      diff.SetPixel(x, y, a != e ? Rgb(255, 0, 0) : (e >> 2) & 0x3F3F3F);
    }
  platform::SaveBmp(path.string(), diff);
}

void CompareWithGolden(const Surface& actual, const std::string& name) {
  const fs::path golden = fs::path(QUIRVANE_SOURCE_DIR) / "tests" / "golden" / (name + ".bmp");
  if (const char* update = std::getenv("QUIRVANE_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    ASSERT_TRUE(platform::SaveBmp(golden.string(), actual)) << "cannot write " << golden;
    std::printf("updated %s\n", golden.string().c_str());
    return;
  }
  Surface expected;
  std::string error;
  ASSERT_TRUE(platform::LoadBmp(golden.string(), expected, &error))
      << golden << ": " << error << " (QUIRVANE_UPDATE_GOLDEN=1 writes it)";
  ASSERT_EQ(expected.width(), actual.width());
  ASSERT_EQ(expected.height(), actual.height());
  int differing = 0, first_x = -1, first_y = -1;
  for (int y = 0; y < actual.height(); ++y)
    for (int x = 0; x < actual.width(); ++x)
      if (actual.Pixel(x, y) != expected.Pixel(x, y)) {
        if (differing++ == 0) first_x = x, first_y = y;
      }
  if (differing == 0) return;
  const fs::path out = fs::path(QUIRVANE_BINARY_DIR) / "golden-out";
  fs::create_directories(out);
  platform::SaveBmp((out / (name + ".actual.bmp")).string(), actual);
  WriteDiff(actual, expected, out / (name + ".diff.bmp"));
  ADD_FAILURE() << name << ": " << differing << " pixels differ, the first at (" << first_x << ", " << first_y
                << "): " << Hex(actual.Pixel(first_x, first_y)) << " instead of "
                << Hex(expected.Pixel(first_x, first_y)) << ". Written: " << (out / (name + ".actual.bmp"))
                << " and " << (out / (name + ".diff.bmp"));
}

TEST(RenderGolden, RaceFrames) {
  struct Case {
    const char* name;
    void (*moment)(RenderRig&);
  } cases[] = {
      {"race_start", StartOfRace},
      {"race_mid", MidRace},
      {"race_finish", AtTheFinish},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderRig rig;
    SetUpFixtureCourse(rig);
    c.moment(rig);
    rig.form.DrawRaceScene();
    rig.form.DrawHud();
    CompareWithGolden(rig.form.PicBack, c.name);
  }
}

}  // namespace
