// The browser platform (Emscripten): the 640 x 480 picture on the page's canvas, the keyboard from the
// page's key events, the clock from performance.now(), a frame wait that hands the browser its turn
// (an Asyncify sleep until the frame's deadline), message boxes as an overlay of the page, and sound
// on WebAudio through WebSound. The JavaScript half is web_library.js.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/key_latch.h"
#include "platform/system.h"
#include "platform/web/web_sound.h"

namespace platform {

class WebSystem : public System {
 public:
  WebSystem();
  WebSystem(const WebSystem&) = delete;
  WebSystem& operator=(const WebSystem&) = delete;

  // Brings back the records and settings kept in the browser (IndexedDB) into the game directory and
  // from then on keeps every file the game saves there. Waits until the browser has answered.
  void RestoreSavedFiles(const std::string& game_dir);
  // Tells the page that the game has ended (the chain of loops has returned).
  void GameEnded(int exit_code);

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
  void Trace(std::string_view text) override;

 private:
  // Moves the key events the page queued since the last call into the latch.
  void TakeKeyEvents();

  KeyLatch keys_;
  WebSound sound_;
  uint32_t deadline_ = 0;
  int64_t frame_ = -1;  // frame f is the f-th frame wait since start-up, counting from 0
  std::vector<uint32_t> rgba_;  // the picture in the canvas's byte order, reused every frame
  std::vector<int32_t> key_events_;
  std::string text_;  // scratch for strings handed to the page
};

}  // namespace platform
