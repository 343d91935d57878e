/*
 * Each key has a mask of the sources holding it and a flag that a press sets. Releases clear only
 * mask bits; the flag lasts until the next frame's first pump.
 */
#include "platform/key_latch.h"

namespace platform {

void KeyLatch::BeforePump() {
  if (!new_frame_) return;
  new_frame_ = false;
  went_down_.fill(false);
}

void KeyLatch::Down(int vk, int source) {
  if (!InRange(vk) || !SourceInRange(source)) return;
  // Source 2 sets bit 4; with the keyboard's bit 1 the mask is 5, and Up from source 2 leaves 1.
  held_[vk] = static_cast<uint8_t>(held_[vk] | (1u << source));
  went_down_[vk] = true;
}

void KeyLatch::Up(int vk, int source) {
  if (!InRange(vk) || !SourceInRange(source)) return;
  held_[vk] = static_cast<uint8_t>(held_[vk] & ~(1u << source));
}

void KeyLatch::ReleaseAll(int source) {
  if (!SourceInRange(source)) return;
  for (uint8_t& h : held_) h = static_cast<uint8_t>(h & ~(1u << source));
}

int16_t KeyLatch::State(int vk) const {
  if (!InRange(vk)) return 0;
  if (held_[vk] != 0) return static_cast<int16_t>(-32768);
  return went_down_[vk] ? 1 : 0;
}

}  // namespace platform
