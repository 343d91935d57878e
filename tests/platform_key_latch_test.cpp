// The key state as the game polls it: held keys, taps seen by every poll of their frame and forgotten
// by the next, several sources holding one key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_latch.h"

namespace {

using platform::KeyLatch;

// A step of a key story: a frame wait begins, a pump begins, a key goes down or up (from a source),
// a source lets go of everything, or a poll expects 0 (up), 1 (tapped) or 2 (held).
struct Step {
  enum Kind { Frame, Pump, Down, Up, ReleaseAll, Poll } kind;
  int vk = 0;
  int arg = 0;  // the source of Down / Up / ReleaseAll; the expectation of Poll
};

TEST(KeyLatch, HeldKeysAndTapsAsEveryPollOfTheFrameSeesThem) {
  using S = Step;
  const std::vector<std::pair<const char*, std::vector<Step>>> stories = {
      {"nothing pressed", {{S::Frame}, {S::Pump}, {S::Poll, 'Z', 0}}},
      {"held across frames",
       {{S::Frame}, {S::Pump}, {S::Down, 'Z'}, {S::Poll, 'Z', 2}, {S::Frame}, {S::Pump}, {S::Poll, 'Z', 2},
        {S::Up, 'Z'}, {S::Poll, 'Z', 0}}},
      {"a tap within one pump is seen by every poll of the frame",
       {{S::Frame}, {S::Pump}, {S::Down, 'S'}, {S::Up, 'S'}, {S::Poll, 'S', 1}, {S::Poll, 'S', 1}, {S::Poll, 'S', 1}}},
      {"the next frame forgets the tap",
       {{S::Frame}, {S::Pump}, {S::Down, 'F'}, {S::Up, 'F'}, {S::Frame}, {S::Pump}, {S::Poll, 'F', 0}}},
      {"later pumps of the same frame keep it",
       {{S::Frame}, {S::Pump}, {S::Down, 'C'}, {S::Up, 'C'}, {S::Pump}, {S::Pump}, {S::Poll, 'C', 1}}},
      {"a frame whose wait never pumps keeps the previous frame's tap",
       {{S::Frame}, {S::Pump}, {S::Down, 'C'}, {S::Up, 'C'}, {S::Frame}, {S::Poll, 'C', 1}, {S::Pump},
        {S::Poll, 'C', 0}}},
      {"a tap is its own key's only",
       {{S::Frame}, {S::Pump}, {S::Down, 'Z'}, {S::Up, 'Z'}, {S::Poll, 32, 0}, {S::Poll, 'Z', 1}}},
      {"pressed again while tapped is held",
       {{S::Frame}, {S::Pump}, {S::Down, 'Z'}, {S::Up, 'Z'}, {S::Down, 'Z'}, {S::Poll, 'Z', 2}}},
      {"two sources: held until both let go",
       {{S::Frame}, {S::Pump}, {S::Down, 'Z', 0}, {S::Down, 'Z', 1}, {S::Up, 'Z', 0}, {S::Poll, 'Z', 2},
        {S::Up, 'Z', 1}, {S::Poll, 'Z', 1}, {S::Frame}, {S::Pump}, {S::Poll, 'Z', 0}}},
      {"a source that lets go of everything leaves the others",
       {{S::Frame}, {S::Pump}, {S::Down, 'Z', 0}, {S::Down, 27, 1}, {S::Down, 37, 1}, {S::ReleaseAll, 0, 1},
        {S::Poll, 'Z', 2}, {S::Poll, 27, 1}, {S::Frame}, {S::Pump}, {S::Poll, 27, 0}, {S::Poll, 37, 0},
        {S::ReleaseAll, 0, 0}, {S::Poll, 'Z', 0}}},
      {"an up without a down, or from another source, changes nothing",
       {{S::Frame}, {S::Pump}, {S::Up, 'Z', 0}, {S::Poll, 'Z', 0}, {S::Down, 'Z', 0}, {S::Up, 'Z', 3},
        {S::Poll, 'Z', 2}}},
      {"codes and sources out of range are ignored",
       {{S::Frame}, {S::Pump}, {S::Down, -1}, {S::Down, 256}, {S::Down, 'Z', 8}, {S::Down, 'Z', -1},
        {S::Poll, -1, 0}, {S::Poll, 256, 0}, {S::Poll, 100000, 0}, {S::Poll, 'Z', 0}, {S::ReleaseAll, 0, 99}}},
  };
  for (const auto& [name, steps] : stories) {
    SCOPED_TRACE(name);
    KeyLatch keys;
    int index = 0;
    for (const Step& s : steps) {
      ++index;
      switch (s.kind) {
        case S::Frame: keys.FrameWaitBegins(); break;
        case S::Pump: keys.BeforePump(); break;
        case S::Down: keys.Down(s.vk, s.arg); break;
        case S::Up: keys.Up(s.vk, s.arg); break;
        case S::ReleaseAll: keys.ReleaseAll(s.arg); break;
        case S::Poll: {
          int16_t v = keys.State(s.vk);
          int got = v == 0 ? 0 : (v < 0 ? 2 : 1);
          EXPECT_EQ(got, s.arg) << "step " << index << ": key " << s.vk << " state " << v;
          EXPECT_EQ(keys.Held(s.vk), s.arg == 2) << "step " << index;
          break;
        }
      }
    }
  }
}

}  // namespace
