// Start-up and shutdown of the whole game on the headless backend: the device commands in their
// order, closing during loading, a start-up entered while quitting, a missing bitmap.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using testing_support::GameDirCopy;
using testing_support::RunGame;
namespace fs = std::filesystem;

// The order is part of the expectation, as the whole command log is compared with it.
const std::vector<std::string> kCloseAll = {"close BGM1", "close BGM2", "close Engine", "close Engine_Air",
                                            "close Accel_Off"};

// The expected log has 17 commands: five closes, the two music closes again, five opens, and five
// closes at the unload. Closing comes before opening, so no alias is still in use when it is
// opened.
TEST(StartUp, SendsTheDeviceCommandsInOrderAndClosesThemAtUnload) {
  GameDirCopy dir;
  auto run = RunGame(dir.path(), "", /*close_at_frame=*/3);
  std::vector<std::string> expected = kCloseAll;
  for (const char* c : {"close BGM1", "close BGM2", "open snd/bgm1.mid alias BGM1", "open snd/bgm2.mid alias BGM2",
                        "open snd/engine.wav alias Engine", "open snd/engine_air.wav alias Engine_Air",
                        "open snd/acoff.wav alias Accel_Off"})
    expected.push_back(c);
  for (const std::string& c : kCloseAll) expected.push_back(c);
  EXPECT_EQ(run->Lines("mci"), expected);
  EXPECT_EQ(run->Lines("unload").size(), 1u);
  EXPECT_EQ(run->sys.Caption(), "Quirvane");
  EXPECT_TRUE(fs::exists(dir.path() / "sdt.dat")) << "the unload saves the settings";
  EXPECT_FALSE(run->form->StartupFailed);
}

// Keeps the first picture presented: the waiting message, before the title draws over it.
struct FirstPresentSystem : platform::HeadlessSystem {
  platform::Surface first;
  bool got = false;
  void Present(const platform::Surface& back) override {
    // Later pictures must not replace the first one, or the test would look at the title and not
    // at the waiting message.
    if (!got) first = back;
    got = true;
    platform::HeadlessSystem::Present(back);
  }
};

TEST(StartUp, WaitingScreenIsGreyWithDarkText) {
  GameDirCopy dir;
  FirstPresentSystem sys;
  testing_support::ScopedChdir cd(dir.path());
  // Asks for the close at frame 0, so that Form_Load comes back and does not go on running the
  // game.
  sys.SetCloseAtFrame(0);
  quirvane::Form1 form(sys);
  form.Form_Load();
  ASSERT_TRUE(sys.got);
  const uint32_t grey = platform::Rgb(200, 200, 200);
  int dark = 0, outside = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      uint32_t p = sys.first.Pixel(x, y);
      // The box leaves a margin of 5 pixels to the left of and above the text position (210, 200).
      bool in_text_box = x >= 205 && x < 520 && y >= 195 && y < 250;
      // Any pixel that is not grey raises one of the two counters, whatever its shade, so softened
      // letter edges count as text too.
      if (p != grey) (in_text_box ? dark : outside)++;
    }
  EXPECT_GT(dark, 300) << "the message text must be drawn at (210, 200)";
  EXPECT_EQ(outside, 0) << "the rest of the screen is grey";
  // Counts only pixels of the exact text colour, a part of those counted above, so its limit is
  // lower.
  int ink = 0;
  for (int y = 195; y < 245; ++y)
    for (int x = 205; x < 520; ++x) ink += sys.first.Pixel(x, y) == platform::Rgb(60, 60, 60);
  EXPECT_GT(ink, 100) << "the letters are in RGB(60, 60, 60)";
}

TEST(StartUp, CloseDuringTheWaitingMessageUnloadsOnce) {
  GameDirCopy dir;
  // The close is requested twice for frame 0, by the CLOSE line and by close_at_frame, and must
  // still lead to a single unload.
  auto run = RunGame(dir.path(), "0 CLOSE\n", /*close_at_frame=*/0);
  EXPECT_EQ(run->Lines("unload").size(), 1u);
  EXPECT_EQ(run->Lines("end").size(), 1u);
  EXPECT_TRUE(run->form->Unloaded);
  EXPECT_LE(run->sys.Frame(), 2) << "the close takes effect at the first frame wait that waits";
}

TEST(StartUp, EnteredWhileQuittingOpensAndReadsNothing) {
  GameDirCopy dir;
  platform::HeadlessSystem sys;
  testing_support::ScopedChdir cd(dir.path());
  // Removed first, so that its absence at the end proves that nothing was saved.
  fs::remove(dir.path() / "sdt.dat");
  quirvane::Form1 form(sys);
  // Set before Form_Load, which must then prepare the surfaces but send no command, run no frame
  // and write no settings.
  form.QuitFlag = 1;
  form.Form_Load();
  // The message after << is evaluated only when the check fails, so front() is never called on an
  // empty log.
  EXPECT_TRUE(sys.Log().empty()) << sys.Log().front();
  EXPECT_FALSE(fs::exists(dir.path() / "sdt.dat"));
  EXPECT_EQ(form.PicAtt.width(), 740) << "the surfaces are still prepared";
  EXPECT_EQ(sys.Frame(), -1) << "no loop ran";
}

TEST(StartUp, MissingBitmapNamesTheFileAndSavesNothing) {
  for (const char* file : {"img/logo.bmp", "img/att.bmp", "img/setlg.bmp", "img/csel.bmp"}) {
    // A fresh copy for each round, so that exactly one bitmap is missing at a time.
    GameDirCopy dir;
    fs::remove(dir.path() / "sdt.dat");
    fs::remove(dir.path() / file);
    // The close at frame 100 is a limit: a start-up that wrongly went on would still end and then
    // fail the checks below.
    auto run = RunGame(dir.path(), "", 100);
    auto boxes = run->Lines("msgbox");
    ASSERT_EQ(boxes.size(), 1u) << file;
    EXPECT_NE(boxes[0].find(file), std::string::npos) << boxes[0];
    EXPECT_TRUE(run->form->StartupFailed);
    // The failure must come before the first device command, so there is nothing to close and no
    // unload to run.
    EXPECT_TRUE(run->Lines("mci").empty());
    EXPECT_TRUE(run->Lines("unload").empty());
    EXPECT_FALSE(fs::exists(dir.path() / "sdt.dat")) << file;
  }
}

TEST(StartUp, DamagedBitmapIsReportedLikeAMissingOne) {
  GameDirCopy dir;
  // The file starts with the BM mark of a bitmap, so it must be rejected for what follows the mark
  // and not for a wrong type.
  testing_support::WriteFile(dir.path() / "img/csel.bmp", "BM\x10\x00 not really a bitmap");
  auto run = RunGame(dir.path(), "", 100);
  auto boxes = run->Lines("msgbox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("img/csel.bmp"), std::string::npos);
  EXPECT_TRUE(run->form->StartupFailed);
}

}  // namespace
