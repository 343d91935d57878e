// The headless backend as the runner uses it for --audio and --video: besides its log, it keeps every
// device command and effect with its frame (the effects with their exact wave images), and hands the
// picture on screen during each frame to a sink as the frame ends.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/headless/headless_system.h"
#include "tools/headless/offline_mixer.h"

namespace headless_runner {

class RecordingSystem : public platform::HeadlessSystem {
 public:
  // Called once for every frame, in order, with the picture on screen during it (null before anything
  // was shown).
  using FrameSink = std::function<void(const platform::Surface*)>;

  void RecordSound(bool on) { record_sound_ = on; }
  void SetFrameSink(FrameSink sink) { frame_sink_ = std::move(sink); }
  // After the run: hands the last frame to the sink.
  void FlushLastFrame();

  // Frames the run lasted (frame 0 up to the last frame wait).
  int64_t FrameCount() const { return Frame() + 1; }
  const std::vector<offline_audio::SoundEvent>& SoundEvents() const { return events_; }

  void FrameWaitBegins() override;
  void MciSendString(std::string_view command) override;
  void PlaySoundMemory(const uint8_t* bytes, size_t size, std::string_view tag) override;

 private:
  int64_t EventFrame() const { return Frame() < 0 ? 0 : Frame(); }

  bool record_sound_ = false;
  FrameSink frame_sink_;
  int64_t frames_given_ = 0;
  std::vector<offline_audio::SoundEvent> events_;
  std::map<std::vector<uint8_t>, std::shared_ptr<const std::vector<uint8_t>>> images_;
};

}  // namespace headless_runner
