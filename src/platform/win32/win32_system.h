// The real platform on Windows: a resizable window whose client area shows the 640 x 480 back buffer
// by the shared fitting rule (F11 and Alt+Enter toggle full screen, repainted on demand, DPI aware),
// the keyboard from the window's key messages with the game's virtual-key codes (keys are let go when
// the window loses the focus), the multimedia timer, a modal message box, and sound through
// Win32Sound. The frame wait pumps messages and sleeps in the system's wait for them, so it yields the
// processor and still ends on time.
#pragma once

#include "platform/win32/win32_api.h"

#include <string>

#include "platform/key_latch.h"
#include "platform/system.h"
#include "platform/win32/win32_picture.h"
#include "platform/win32/win32_sound.h"

namespace platform {

class Win32System : public System {
 public:
  // Creates the window hidden (ShowWindow shows it) with a 640 x 480 client area. icon names the
  // executable's icon resource (0 for the system's default). Throws std::runtime_error when no window
  // can be made.
  explicit Win32System(HINSTANCE instance, int icon = 0);
  ~Win32System() override;
  Win32System(const Win32System&) = delete;
  Win32System& operator=(const Win32System&) = delete;

  uint32_t TimeGetTime() override;
  void TimeBeginPeriod(uint32_t ms) override;
  void TimeEndPeriod(uint32_t ms) override;
  void FrameWaitBegins() override { keys_.FrameWaitBegins(); }
  void FrameWaitEndsAt(uint32_t tick) override { wait_ends_at_ = tick; }
  bool PumpEvents() override;
  int16_t GetAsyncKeyState(int vk) override { return keys_.State(vk); }
  void SetCaption(std::string_view caption) override;
  void ShowWindow() override;
  void Present(const Surface& back) override;
  void DestroyWindow() override;
  void MessageBox(std::string_view utf8) override;
  void MciSendString(std::string_view command) override { sound_.Command(command); }
  void PlaySoundMemory(const uint8_t* bytes, size_t size, std::string_view tag) override;

  HWND Window() const { return window_; }
  bool Fullscreen() const { return fullscreen_; }
  Win32Sound& Sound() { return sound_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void ToggleFullscreen();

  HINSTANCE instance_ = nullptr;
  HWND window_ = nullptr;
  std::wstring caption_ = L"Quirvane";
  bool close_requested_ = false;
  uint32_t wait_ends_at_ = 0;  // the tick the current frame wait ends on
  bool fullscreen_ = false;
  WINDOWPLACEMENT windowed_placement_{};
  LONG_PTR windowed_style_ = 0;
  KeyLatch keys_;
  Win32Picture picture_;
  Win32Sound sound_;
};

}  // namespace platform
