#include "platform/web/web_system.h"

#include <cmath>

#include "platform/surface.h"
#include "platform/web/web_library.h"

namespace platform {

namespace {

// A sleep shorter than this may be stretched by the browser's timer clamping (about 4 ms for timers
// set from timers), so the last stretch before a deadline is waited in single turns instead.
constexpr int32_t kShortestTimedSleep = 5;
constexpr int kKeyEventsPerTake = 64;

}  // namespace

WebSystem::WebSystem() : key_events_(kKeyEventsPerTake) {}

void WebSystem::RestoreSavedFiles(const std::string& game_dir) {
  quirvane_web_restore_saved_files(game_dir.data(), static_cast<int>(game_dir.size()));
}

void WebSystem::GameEnded(int exit_code) { quirvane_web_game_ended(exit_code); }

uint32_t WebSystem::TimeGetTime() {
  // performance.now() counts from the page's start; the low 32 bits of the whole milliseconds.
  return static_cast<uint32_t>(static_cast<uint64_t>(std::floor(quirvane_web_now())));
}

void WebSystem::FrameWaitBegins() {
  ++frame_;
  keys_.FrameWaitBegins();
  quirvane_web_frame(static_cast<double>(frame_));
}

void WebSystem::FrameWaitEndsAt(uint32_t tick) {
  deadline_ = tick;
  // A frame that overran its slot waits for nothing, so the game would never let the browser draw the
  // canvas or deliver a key: give it one turn.
  if (static_cast<int32_t>(deadline_ - TimeGetTime()) <= 0) {
    quirvane_web_yield();
    TakeKeyEvents();
  }
}

bool WebSystem::PumpEvents() {
  keys_.BeforePump();
  const int32_t left = static_cast<int32_t>(deadline_ - TimeGetTime());
  if (left >= kShortestTimedSleep) {
    // Wake a millisecond early; the rest is waited in single turns, so the wait ends on its tick.
    quirvane_web_sleep(left - 1);
  } else {
    quirvane_web_yield();
  }
  TakeKeyEvents();
  return quirvane_web_close_requested() != 0;
}

void WebSystem::TakeKeyEvents() {
  for (;;) {
    const int n = quirvane_web_take_keys(key_events_.data(), static_cast<int>(key_events_.size()));
    for (int i = 0; i < n; ++i) {
      const int32_t e = key_events_[static_cast<size_t>(i)];
      if (e < 0) {
        keys_.ReleaseAll();
      } else if (e & 1) {
        keys_.Down(e >> 1);
      } else {
        keys_.Up(e >> 1);
      }
    }
    if (n < static_cast<int>(key_events_.size())) return;
  }
}

int16_t WebSystem::GetAsyncKeyState(int vk) { return keys_.State(vk); }

void WebSystem::SetCaption(std::string_view caption) {
  quirvane_web_set_caption(caption.data(), static_cast<int>(caption.size()));
}

void WebSystem::ShowWindow() { quirvane_web_show_window(); }

void WebSystem::Present(const Surface& back) {
  const int w = back.width(), h = back.height();
  if (w <= 0 || h <= 0) return;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  if (rgba_.size() != n) rgba_.resize(n);
  // 0x00RRGGBB words become the canvas's bytes R, G, B, 255 (a little-endian word 0xFFBBGGRR).
  const uint32_t* src = back.data();
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = src[i];
    rgba_[i] = 0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
  }
  quirvane_web_present(rgba_.data(), w, h);
}

void WebSystem::DestroyWindow() { quirvane_web_destroy_window(); }

void WebSystem::MessageBox(std::string_view utf8) {
  quirvane_web_message_box(utf8.data(), static_cast<int>(utf8.size()));
  // The keys that closed the box are not the game's.
  keys_.ReleaseAll();
}

void WebSystem::MciSendString(std::string_view command) { sound_.Command(command); }

void WebSystem::PlaySoundMemory(const uint8_t* bytes, size_t size, std::string_view tag) {
  sound_.PlayMemory(bytes, size, tag);
}

void WebSystem::Trace(std::string_view text) {
  quirvane_web_trace(static_cast<double>(frame_ < 0 ? 0 : frame_), text.data(), static_cast<int>(text.size()));
}

}  // namespace platform
