// Builds without libfluidsynth (the Windows and browser builds of the tools): no synthesiser, so no
// offline renderer; the headless runner says so when it is asked for sound.
#include "tools/headless/music_synth.h"

namespace offline_audio {

bool HaveMusicSynth() { return false; }

std::unique_ptr<MusicSynth> OpenMusic(const std::string&, std::string* error) {
  if (error != nullptr) *error = "this build has no audio renderer (it was built without libfluidsynth)";
  return nullptr;
}

}  // namespace offline_audio
