// Frame pacing on the headless clock: the 17/17/16 rhythm, frame skipping, the frames-per-second
// count, overruns and the long wait.
#include <gtest/gtest.h>

#include <vector>

#include "app/form1.h"
#include "platform/headless/headless_system.h"
#include "test_support.h"

namespace quirvane {
namespace {

// The order of the members matters: the directory must exist before it is entered, and it must be
// entered before the form is built on sys. Destruction runs in reverse, so the form goes first.
struct PacingFixture : ::testing::Test {
  // The unload writes the settings file: keep it out of the build folder.
  testing_support::TempDir dir;
  testing_support::ScopedChdir cd{dir.path()};
  platform::HeadlessSystem sys;
  Form1 form{sys};
};

TEST_F(PacingFixture, FirstWaitReturnsAtOnceThenTheRhythmIs17_17_16) {
  uint32_t before = sys.clock_;
  ASSERT_TRUE(form.PacingStep());
  EXPECT_EQ(sys.clock_, before) << "the first wait after start-up must not wait";
  std::vector<uint32_t> waits;
  for (int i = 0; i < 30; ++i) {
    uint32_t t = sys.clock_;
    ASSERT_TRUE(form.PacingStep());
    waits.push_back(sys.clock_ - t);
  }
  // Three frames must take exactly 50 ms, which makes 60 frames a second. Together with the check
  // below that every wait is 16 or 17, each group must hold two 17s and one 16; their order inside
  // the group is not checked.
  for (size_t i = 0; i + 2 < waits.size(); i += 3) {
    EXPECT_EQ(waits[i] + waits[i + 1] + waits[i + 2], 50u) << "at frame " << i;
  }
  for (uint32_t w : waits) EXPECT_TRUE(w == 16 || w == 17) << w;
}

TEST_F(PacingFixture, FrameSkipTwoDrawsOneFrameInThree) {
  form.FrameSkip = 2;
  std::vector<int> drawn;
  for (int i = 0; i < 9; ++i) {
    ASSERT_TRUE(form.PacingStep());
    // A SkipCounter of 0 after a step marks a drawn frame. With FrameSkip 2 that happens on steps
    // 3, 6 and 9.
    drawn.push_back(form.SkipCounter == 0);
  }
  EXPECT_EQ(drawn, (std::vector<int>{0, 0, 1, 0, 0, 1, 0, 0, 1}));
}

TEST_F(PacingFixture, FramesPerSecondIsOneAfterTheFirstDrawnFrameThenSixty) {
  ASSERT_TRUE(form.PacingStep());
  EXPECT_EQ(form.FpsCounter[3], 1) << "the whole uptime is counted at the first drawn frame";
  // 200 steps of 50/3 ms last about 3.3 seconds, long enough for the start-up value to be replaced
  // by a count over a full second.
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(form.PacingStep());
  EXPECT_EQ(form.FpsCounter[3], 60);
  form.FrameSkip = 2;
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(form.PacingStep());
  // Only drawn frames count: one in three of 60 is 20.
  EXPECT_EQ(form.FpsCounter[3], 20);
}

TEST_F(PacingFixture, OverrunFrameMakesTheNextWaitReturnWithoutPumping) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(form.PacingStep());
  // 40 ms is longer than a whole frame, so the next deadline has already passed when the wait
  // begins.
  sys.clock_ += 40;  // the frame's work took 40 ms
  // The close is due at the very next frame, so it shows whether a wait pumped: QuitFlag must stay
  // 0 after the first wait and become 1 in the second.
  sys.SetCloseAtFrame(sys.Frame() + 1);
  uint32_t before = sys.clock_;
  form.WaitFrame(17);
  EXPECT_EQ(sys.clock_, before) << "no event may be pumped";
  EXPECT_EQ(form.QuitFlag, 0) << "the close request waits for the next pump";
  form.WaitFrame(17);
  EXPECT_EQ(form.QuitFlag, 1);
  EXPECT_TRUE(form.Unloaded);
}

TEST_F(PacingFixture, LongWaitIsMeasuredFromTheEndOfThePreviousWait) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(form.PacingStep());
  // Taken before the clock is moved on by 5 ms, because those 5 ms count as part of the wait: only
  // 495 of the 500 remain.
  uint32_t end_of_previous = form.LastTick;
  sys.clock_ += 5;
  form.WaitFrame(500);
  EXPECT_EQ(sys.clock_ - end_of_previous, 500u);
}

TEST_F(PacingFixture, TickWrapNeitherStallsNorEndsTheWaitEarly) {
  // Eight milliseconds before the 32-bit tick wraps to 0, so the measured steps run across the
  // wrap. The unsigned subtraction below still gives the true time: from 0xFFFFFFF8 to 9 is 17.
  sys.clock_ = 0xFFFFFFF8u;
  ASSERT_TRUE(form.PacingStep());
  for (int i = 0; i < 3; ++i) {
    uint32_t t = sys.clock_;
    ASSERT_TRUE(form.PacingStep());
    uint32_t waited = sys.clock_ - t;
    EXPECT_TRUE(waited == 16 || waited == 17) << waited;
  }
}

// The headless clock, and what the frame wait tells the platform about the tick it waits for.
class DeadlineRecorder : public platform::HeadlessSystem {
 public:
  struct Wait {
    uint32_t deadline = 0;
    int pumps_before = 0;  // pumps of this wait made before the deadline was given
  };
  std::vector<Wait> waits;

  void FrameWaitBegins() override {
    // Starting again from 0 makes the count belong to the current wait alone.
    pumps_ = 0;
    HeadlessSystem::FrameWaitBegins();
  }
  // Stores the deadline with the pumps made so far in this wait; 0 proves that the deadline was
  // announced before the first pump.
  void FrameWaitEndsAt(uint32_t tick) override { waits.push_back({tick, pumps_}); }
  bool PumpEvents() override {
    ++pumps_;
    return HeadlessSystem::PumpEvents();
  }

 private:
  int pumps_ = 0;
};

TEST(PacingDeadline, EveryWaitNamesTheTickItEndsOnBeforeItsFirstPump) {
  testing_support::TempDir dir;
  testing_support::ScopedChdir cd{dir.path()};
  DeadlineRecorder sys;
  Form1 form{sys};
  std::vector<uint32_t> ends;  // the tick at which each wait returned
  // These steps are waits 0 to 6. The overrun step is wait 7 and the long wait is wait 8, which
  // are the indices used in the checks below.
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(form.PacingStep());
    ends.push_back(form.LastTick);
  }
  sys.clock_ += 40;  // an overrun: the next deadline is already past
  ASSERT_TRUE(form.PacingStep());
  ends.push_back(form.LastTick);
  form.WaitFrame(500);
  ends.push_back(form.LastTick);
  // Must stop the test on a mismatch, since the loop below indexes both lists with the same
  // number.
  ASSERT_EQ(sys.waits.size(), ends.size());
  for (size_t i = 0; i < ends.size(); ++i) {
    const auto& w = sys.waits[i];
    EXPECT_EQ(w.pumps_before, 0) << "wait " << i;
    if (i == 0 || i == 7) {
      // Read as a signed number, the difference is negative when the deadline lies before the
      // return tick; unsigned, it would be a huge positive value. Wait 0 is the first after
      // start-up and wait 7 follows the overrun, so both deadlines are already past.
      EXPECT_LT(static_cast<int32_t>(w.deadline - ends[i]), 0) << "wait " << i << " had nothing to wait for";
    } else {
      EXPECT_EQ(w.deadline, ends[i]) << "wait " << i << " must end on the tick it named";
    }
  }
  EXPECT_EQ(sys.waits[8].deadline, ends[7] + 500) << "the long wait counts from the end of the previous one";
}

}  // namespace
}  // namespace quirvane
