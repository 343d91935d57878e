// The keyboard as the game polls it: for each virtual-key code, whether it is held, and whether it went
// down since the frame's first event pump. A key that goes down and up again between two polls, even
// within one pump, is seen by every poll of that frame, so a short tap is never lost; the next frame
// forgets it. Several sources (the keyboard, each game controller) may hold the same key: it is held
// while any of them holds it.
//
// A backend calls FrameWaitBegins at the start of each frame wait, BeforePump at the start of every
// event pump, Down / Up / ReleaseAll as its events arrive, and answers the game's polls with State.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

class KeyLatch {
 public:
  static constexpr int kKeys = 256;
  static constexpr int kSources = 8;  // source numbers 0..7; 0 is the keyboard

  void FrameWaitBegins() { new_frame_ = true; }
  // The first pump after FrameWaitBegins starts the frame: the taps of the previous frame are forgotten.
  void BeforePump();

  void Down(int vk, int source = 0);
  void Up(int vk, int source = 0);
  // Everything the source holds is let go (the window lost the focus, a controller was unplugged).
  void ReleaseAll(int source = 0);

  // As the game's key poll answers: 0x8000 (negative) while held, 1 for a key that went down this frame
  // and is up again, 0 otherwise and for codes outside 0..255.
  int16_t State(int vk) const;
  bool Held(int vk) const { return InRange(vk) && held_[vk] != 0; }

 private:
  static bool InRange(int vk) { return vk >= 0 && vk < kKeys; }
  static bool SourceInRange(int source) { return source >= 0 && source < kSources; }

  std::array<uint8_t, kKeys> held_{};  // one bit per source
  std::array<bool, kKeys> went_down_{};
  bool new_frame_ = false;
};

}  // namespace platform
