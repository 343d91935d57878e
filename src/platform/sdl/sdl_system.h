// The real platform on SDL2: a resizable window showing the 640 x 480 picture in the largest 4:3 area
// that fits, with black bars (window_fit.h; Alt+Enter and F11 toggle full screen), the keyboard as
// asynchronous key state with the game's virtual-key codes (key_latch.h), the millisecond tick, a modal
// message box, and sound through SdlSound.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/key_latch.h"
#include "platform/sdl/sdl_sound.h"
#include "platform/system.h"
#include "platform/window_fit.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct _SDL_GameController;
union SDL_Event;

namespace platform {

// The virtual-key code of an SDL key code (letters by their capital, digits, Space, Esc, Enter, the
// arrows, ...); 0 for keys the game has no code for.
int VirtualKeyFromSdl(int32_t sdl_keycode);

// The virtual-key code a game controller button stands for: A and Start the accelerator and start key
// (Z), B and Back Esc, the d-pad the arrow keys; 0 for the other buttons. The menu's letter keys stay on
// the keyboard.
int VirtualKeyFromPadButton(int sdl_button);

// Thrown by the constructor when no window can be opened (no display).
class NoWindowError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SdlSystem : public System {
 public:
  // Opens a hidden 640 x 480 window (shown by ShowWindow) and the sound device; a missing audio device
  // leaves the game silent.
  SdlSystem();
  ~SdlSystem() override;
  SdlSystem(const SdlSystem&) = delete;
  SdlSystem& operator=(const SdlSystem&) = delete;

  uint32_t TimeGetTime() override;
  void FrameWaitBegins() override;
  void FrameWaitEndsAt(uint32_t tick) override;
  bool PumpEvents() override;
  int16_t GetAsyncKeyState(int vk) override;
  void SetCaption(std::string_view caption) override;
  void ShowWindow() override;
  void Present(const Surface& back) override;
  void DestroyWindow() override;
  void MessageBox(std::string_view utf8) override;
  void MciSendString(std::string_view command) override;
  void PlaySoundMemory(const uint8_t* bytes, size_t size, std::string_view tag) override;

  SDL_Window* SdlWindow() const { return window_; }
  // Sleeps of the frame wait that the system ended more than half a millisecond after the time asked
  // (a busy machine); only such a sleep can make a frame wait end late.
  int64_t OversleptWaits() const { return overslept_; }
  SdlSound& Sound() { return *sound_; }
  bool Fullscreen() const;
  // The renderer in use ("software", "opengl", ...).
  std::string RendererName() const;
  // Fill (the default) or whole multiples only; the window shows the change at once.
  void SetFitMode(FitMode mode);
  FitMode GetFitMode() const { return fit_mode_; }

 private:
  void Handle(const SDL_Event& event);
  void OpenController(int device_index);
  // The key source (1..) of a controller's instance id; -1 when it is not open here.
  int ControllerSource(int32_t instance_id) const;
  void CloseController(int source);
  // Nanoseconds since the clock's start; the tick is this in whole milliseconds.
  int64_t Now() const;
  // Handles every pending event without waiting.
  void HandlePending();
  void ToggleFullscreen();
  // Draws the last uploaded picture into the window again.
  void Redraw();
  // The picture enlarged by a whole multiple with nearest-pixel sampling, for sharp scaling; null when
  // the renderer cannot draw into a texture.
  SDL_Texture* Prescaled(int multiple);
  void DropTextures();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_w_ = 0;
  int texture_h_ = 0;
  bool have_picture_ = false;
  bool close_requested_ = false;
  std::string caption_ = "Quirvane";
  SDL_Texture* prescaled_ = nullptr;
  int prescaled_multiple_ = 0;
  FitMode fit_mode_ = FitMode::Fill;
  KeyLatch keys_;
  // Open game controllers by key source (the keyboard is source 0).
  struct Controller {
    _SDL_GameController* handle = nullptr;
    int32_t instance_id = -1;
  };
  std::array<Controller, KeyLatch::kSources> controllers_{};
  std::chrono::steady_clock::time_point clock_start_ = std::chrono::steady_clock::now();
  bool have_deadline_ = false;
  uint32_t deadline_ = 0;  // the tick the current frame wait ends at
  int64_t overslept_ = 0;
  int windowed_w_ = 0;  // the window's own size before full screen
  int windowed_h_ = 0;
  std::unique_ptr<SdlSound> sound_;
};

}  // namespace platform
