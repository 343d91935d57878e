// The operating-system services the game uses, as one interface with two implementations: the SDL
// backend (a real window, keyboard and sound) and the headless backend (virtual clock, scripted keys,
// captured frames, an event log). Game code reaches the platform only through this header and the
// other headers of src/platform/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class Surface;

// Virtual-key codes polled by the game; letters use the code of their capital.
enum VirtualKey : int {
  VK_ESCAPE = 27,
  VK_SPACE = 32,
  VK_LEFT = 37,
  VK_UP = 38,
  VK_RIGHT = 39,
  VK_DOWN = 40,
};

class System {
 public:
  virtual ~System() = default;

  // Milliseconds since an arbitrary start, 32 bits, wrapping.
  virtual uint32_t TimeGetTime() = 0;
  // Timer resolution requests; no-ops where not needed.
  virtual void TimeBeginPeriod(uint32_t) {}
  virtual void TimeEndPeriod(uint32_t) {}

  // Called once at the start of every frame wait (frame numbering, scripted input, captures).
  virtual void FrameWaitBegins() {}
  // Called once in every frame wait, before its first pump, with the tick at which the wait ends
  // (already past when the frame overran). A backend whose pump sleeps may sleep until then; one that
  // must hand control to its host every frame may do so here.
  virtual void FrameWaitEndsAt(uint32_t) {}
  // Handles pending window events; may wait for one up to about 1 ms, or until shortly before the end
  // of the frame wait, so a frame wait yields the CPU; it returns within the millisecond the wait ends.
  // Returns true when the window has been asked to close since the previous call.
  virtual bool PumpEvents() = 0;

  // Nonzero while the key is held, and for a key that went down (and maybe up again) since this frame's
  // first event pump: every poll in the frame sees a short tap (see key_latch.h).
  virtual int16_t GetAsyncKeyState(int vk) = 0;

  virtual void SetCaption(std::string_view) {}
  virtual void ShowWindow() {}
  // Shows the back buffer on screen.
  virtual void Present(const Surface& back) = 0;
  virtual void DestroyWindow() {}
  // Modal message with an OK button.
  virtual void MessageBox(std::string_view utf8) = 0;

  // Device command string: open FILE alias A, open null alias A, play A [notify] from MS,
  // stop A [notify], close A. Anything else, or a failing device, is ignored.
  virtual void MciSendString(std::string_view command) = 0;
  // Plays a complete wave image in the background; starting one stops the one playing. The player
  // keeps its own copy, so the caller may replace its buffer at once. A buffer that is not a wave image
  // plays nothing. tag names the file the buffer was read from (for logs).
  virtual void PlaySoundMemory(const uint8_t* bytes, size_t size, std::string_view tag) = 0;

  // A game event worth logging (laps, finishes, records, the unload); ignored by the real window.
  virtual void Trace(std::string_view) {}
};

}  // namespace platform
