#include "tools/headless/recording_system.h"

namespace headless_runner {

void RecordingSystem::FrameWaitBegins() {
  // The frame that ends now is Frame(); what is on screen is what it showed.
  if (frame_sink_ && Frame() >= 0) {
    frame_sink_(PresentCount() > 0 ? &LastPresented() : nullptr);
    ++frames_given_;
  }
  platform::HeadlessSystem::FrameWaitBegins();
}

void RecordingSystem::FlushLastFrame() {
  if (frame_sink_ && frames_given_ < FrameCount()) {
    frame_sink_(PresentCount() > 0 ? &LastPresented() : nullptr);
    ++frames_given_;
  }
}

void RecordingSystem::MciSendString(std::string_view command) {
  platform::HeadlessSystem::MciSendString(command);
  if (record_sound_) events_.push_back({EventFrame(), std::string(command), nullptr});
}

void RecordingSystem::PlaySoundMemory(const uint8_t* bytes, size_t size, std::string_view tag) {
  platform::HeadlessSystem::PlaySoundMemory(bytes, size, tag);
  if (!record_sound_) return;
  // Every call counts, also one with a buffer that is not a wave image: it stops the effect playing.
  std::vector<uint8_t> image(bytes, bytes + size);
  auto it = images_.find(image);
  if (it == images_.end()) {
    auto shared = std::make_shared<const std::vector<uint8_t>>(image);
    it = images_.emplace(std::move(image), std::move(shared)).first;
  }
  events_.push_back({EventFrame(), std::string(), it->second});
}

}  // namespace headless_runner
