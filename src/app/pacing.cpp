// The frame wait and the pacing step every loop runs at the top of each frame.
#include <cstdint>

#include "app/form1.h"

namespace quirvane {

void Form1::WaitFrame(int32_t ms) {
  Sys.FrameWaitBegins();
  const uint32_t start = LastTick;
  LastTick = Sys.TimeGetTime();
  Sys.FrameWaitEndsAt(start + static_cast<uint32_t>(ms));
  // Unsigned difference: a wrap of the 32-bit tick neither stalls nor ends the wait early.
  while (static_cast<int64_t>(static_cast<uint32_t>(LastTick - start)) < ms) {
    if (Sys.PumpEvents()) UnloadWindow();  // the close request runs inside the frame wait
    LastTick = Sys.TimeGetTime();
  }
}

bool Form1::WaitNextFrame() {
  WaitFrame(17 - FramePhase / 2);
  return QuitFlag == 0;
}

void Form1::AdvanceFrameCounters() {
  SkipCounter = static_cast<uint8_t>((SkipCounter + 1) % (FrameSkip + 1));
  FramePhase = static_cast<uint8_t>((FramePhase + 1) % 3);
}

void Form1::UpdateFps() {
  const uint32_t now = Sys.TimeGetTime();
  int64_t counted = FpsCounter[1] + static_cast<int64_t>(static_cast<uint32_t>(now - static_cast<uint32_t>(FpsCounter[0])));
  FpsCounter[2] += 1;
  if (counted >= 1000) {
    counted %= 1000;
    FpsCounter[3] = FpsCounter[2];
    FpsCounter[2] = 0;
  }
  FpsCounter[1] = static_cast<int32_t>(counted);
  FpsCounter[0] = static_cast<int32_t>(Sys.TimeGetTime());
}

bool Form1::PacingStep() {
  if (!WaitNextFrame()) return false;
  AdvanceFrameCounters();
  if (SkipCounter == 0) UpdateFps();
  return true;
}

}  // namespace quirvane
