// How the game's sound is mixed, for every backend and for the offline renderer of the tools, so that
// they cannot drift apart: the General MIDI synthesiser's sound font and gain, and the volumes of the
// three layers (music, the wave-file devices such as the engine, the in-memory effects).
//
// The levels are set so that nothing clips without a limiter: the loudest music peak plus the loudest
// device sample plus the loudest effect, all at their volumes, stay below full scale (a test adds them
// up from the game's own files).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace platform {

// Mixer volumes on a scale of 0..128 (128 = the sound as its file holds it). These are integers because
// the SDL mixer takes them that way; every backend scales by volume / 128.
inline constexpr int kMusicVolume = 32;
inline constexpr int kDeviceSampleVolume = 40;  // wave files opened under an alias (engine, coasting)
inline constexpr int kEffectVolume = 40;        // wave images played from memory

// The synthesiser's master gain at kMusicVolume. The SDL mixer sets FluidSynth's gain to
// volume x 1.2 / 128; a backend that drives a synthesiser itself sets this value directly.
inline constexpr double kMusicSynthGain = kMusicVolume * 1.2 / 128.0;

inline constexpr double VolumeScale(int volume) { return volume / 128.0; }

// The output every backend mixes to.
inline constexpr int kMixRate = 44100;
inline constexpr int kMixChannels = 2;

// Where the General MIDI sound font is looked for, in order.
inline constexpr const char* kSoundFontPaths[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
};

// The sound font the game uses: the first of SDL_SOUNDFONTS (a ';'-separated list) when that is set,
// otherwise the first of kSoundFontPaths that exists; empty when there is none.
inline std::string FindSoundFont() {
  if (const char* env = std::getenv("SDL_SOUNDFONTS"); env != nullptr && *env != '\0') {
    std::string list(env);
    return list.substr(0, list.find(';'));
  }
  for (const char* path : kSoundFontPaths) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return path;
  }
  return {};
}

}  // namespace platform
