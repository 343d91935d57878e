// The General MIDI synthesiser of the offline renderer: one MIDI piece played once from its beginning,
// rendered exactly as the game's SDL mixer does it (FluidSynth with the game's sound font, defaults
// otherwise, at the game's gain and output rate). Builds without the synthesiser library have none.
#pragma once

#include <memory>
#include <string>

namespace offline_audio {

// False when this build has no synthesiser (and so no offline renderer).
bool HaveMusicSynth();

class MusicSynth {
 public:
  virtual ~MusicSynth() = default;
  // Renders the next `frames` stereo frames (interleaved, full scale = 1.0) into out. Returns false
  // once the piece has ended (what was rendered with that call still counts).
  virtual bool Render(float* out, int frames) = 0;
};

// Opens the MIDI file and starts it; null with the reason in *error when the file or the sound font
// cannot be used, or when this build has no synthesiser.
std::unique_ptr<MusicSynth> OpenMusic(const std::string& midi_path, std::string* error);

}  // namespace offline_audio
