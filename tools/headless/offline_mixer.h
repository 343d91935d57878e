// The offline renderer of the game's sound: replays the device commands and effects a run sent, at
// the frames it sent them, through the same levels as the game's SDL mixer (platform/sound_mix.h), and
// mixes them to 44.1 kHz stereo on the frame clock (frame f starts at f x 1000/60 ms, 735 samples).
//
// It copies the SDL mixer's device rules: an alias opened on a MIDI file is music (one piece at a time,
// always from its beginning), on a wave file a sample on its own channel that plays once from the
// position in milliseconds, on null or a missing or broken file nothing; one effect at a time; music
// first, then the channels added on top.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace offline_audio {

inline constexpr int kSamplesPerFrame = 735;  // 44100 / 60

// One thing a run asked of its sound devices.
struct SoundEvent {
  int64_t frame = 0;
  std::string command;                               // a device command, or empty for an effect
  std::shared_ptr<const std::vector<uint8_t>> image;  // the effect's wave image
};

class OfflineMixer {
 public:
  // Relative file names in commands are taken from game_dir.
  explicit OfflineMixer(std::string game_dir);
  ~OfflineMixer();
  OfflineMixer(const OfflineMixer&) = delete;
  OfflineMixer& operator=(const OfflineMixer&) = delete;

  void Command(std::string_view command);
  void PlayMemory(const uint8_t* bytes, size_t size);
  // Mixes the next `frames` stereo frames, appending them (interleaved, full scale = 1.0) to out.
  void Mix(size_t frames, std::vector<float>* out);
  // Problems met so far (a piece that could not be synthesised), one line each.
  const std::vector<std::string>& Warnings() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The whole sound track of a run that lasted frame_count frames.
std::vector<float> RenderRun(const std::vector<SoundEvent>& events, int64_t frame_count, const std::string& game_dir,
                             std::vector<std::string>* warnings);

// One MIDI piece from its beginning to its end, as the game plays it; false with the reason.
bool RenderPiece(const std::string& midi_path, std::vector<float>* out, std::string* error);

}  // namespace offline_audio
