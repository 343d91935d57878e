// The headless platform: a virtual clock that moves only while the game waits (every pump advances it
// by 1 ms), keys from a timeline, the presented frames kept for inspection, and a log of every device
// command, effect played, message box and traced game event, each with the frame at which it happened.
// It never sleeps, so a three-lap race runs in milliseconds.
//
// Frame f is the f-th call of the frame wait since start-up, counting from 0; events before the first
// wait belong to frame 0. The keys of timeline entry "from frame F" are held from the start of frame
// F's wait on; two entries of the same frame make a tap: the key goes down and up again within that
// frame's wait, and every poll of the frame sees it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/key_latch.h"
#include "platform/surface.h"
#include "platform/system.h"

namespace platform {

// One line of a key script: from frame Frame on, exactly these virtual keys are held (and the window
// is asked to close during that frame's wait when Close is set).
struct KeyTimelineEntry {
  int64_t Frame = 0;
  std::vector<int> Keys;
  bool Close = false;
};

// Parses a key script. Each non-empty line that is not a # comment is "FRAME KEY..." or "FRAME -".
// Key words: Z SPACE ESC LEFT UP RIGHT DOWN F R C G B S N, and CLOSE. Frames must not decrease.
// On a bad line returns false with "line N: reason" in *error.
bool ParseKeyScript(const std::string& text, std::vector<KeyTimelineEntry>* out, std::string* error);

class HeadlessSystem : public System {
 public:
  HeadlessSystem() = default;

  // Configuration, before the game starts.
  void SetKeyTimeline(std::vector<KeyTimelineEntry> timeline) { timeline_ = std::move(timeline); }
  // At frame N the window is asked to close (during that frame's wait); negative = never.
  void SetCloseAtFrame(int64_t frame) { close_at_frame_ = frame; }
  // Keep the picture on screen at this frame (see Shot()).
  void RequestShot(int64_t frame) { shots_[frame]; shot_requested_[frame] = true; }
  // Called for every log line as it is made (besides keeping it).
  void SetLogSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }
  // Whether log lines are also kept for Log() (the default). A long run that only streams them to a
  // sink turns this off, so its memory stays flat however long it runs.
  void SetKeepLog(bool keep) { keep_log_ = keep; }
  // Direct key control for tests that drive the game step by step: from now on exactly these keys are
  // held (a key not held before went down); they override the timeline.
  void HoldKeys(const std::vector<int>& keys);

  // Results.
  int64_t Frame() const { return frame_; }
  const std::vector<std::string>& Log() const { return log_; }
  // The picture on screen during frame f (the last one presented before frame f + 1's wait began),
  // for frames requested with RequestShot; null when the frame was not reached or nothing was shown.
  const Surface* Shot(int64_t frame) const;
  const Surface& LastPresented() const { return screen_; }
  int64_t PresentCount() const { return present_count_; }
  bool WindowDestroyed() const { return destroyed_; }
  // Marks the end of the run: completes pending shots and logs "end".
  void Finish();

  // System.
  uint32_t TimeGetTime() override { return clock_; }
  void FrameWaitBegins() override;
  bool PumpEvents() override;
  int16_t GetAsyncKeyState(int vk) override;
  void SetCaption(std::string_view caption) override { caption_ = std::string(caption); }
  void Present(const Surface& back) override;
  void DestroyWindow() override { destroyed_ = true; }
  void MessageBox(std::string_view utf8) override;
  void MciSendString(std::string_view command) override;
  void PlaySoundMemory(const uint8_t* bytes, size_t size, std::string_view tag) override;
  void Trace(std::string_view text) override;

  const std::string& Caption() const { return caption_; }
  // Virtual milliseconds; tests may set it. It starts far from 0, like an uptime counter, so the first
  // frame wait after start-up returns at once.
  uint32_t clock_ = 1000000;

 private:
  void AddLog(const std::string& kind, std::string_view text);
  void ApplyTimeline();

  std::vector<KeyTimelineEntry> timeline_;
  size_t timeline_next_ = 0;
  void SetHeld(const std::vector<int>& keys);

  KeyLatch keys_;
  bool override_keys_ = false;
  bool close_pending_ = false;
  int64_t close_at_frame_ = -1;
  int64_t frame_ = -1;  // -1 until the first wait
  Surface screen_;
  int64_t present_count_ = 0;
  std::map<int64_t, Surface> shots_;
  std::map<int64_t, bool> shot_requested_;
  std::vector<std::string> log_;
  std::function<void(const std::string&)> sink_;
  bool keep_log_ = true;
  std::string caption_;
  bool destroyed_ = false;
  bool finished_ = false;
};

}  // namespace platform
