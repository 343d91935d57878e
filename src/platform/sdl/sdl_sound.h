// Music and sound on SDL2_mixer: the device command interpreter (MIDI files as music through FluidSynth,
// wave files as samples, each alias on its own mixer channel) and the in-memory wave player (one
// channel for effects), at the levels of platform/sound_mix.h. Without an audio device everything is
// silent and costs nothing.
//
// SDL_mixer has one global state, so there is at most one SdlSound in a process at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/sound_mix.h"

namespace platform {

class SdlSound {
 public:
  // Opens the audio device (SDL's audio subsystem, the driver SDL picks or SDL_AUDIODRIVER names).
  SdlSound();
  ~SdlSound();
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;

  // False when there is no audio device: every call is then ignored.
  bool HasAudio() const;
  // The device's output format, for tests that read what it played (0 without audio).
  int Frequency() const;
  int OutputChannels() const;

  // open FILE alias A / open null alias A / play A [notify] from MS / stop A [notify] / close A.
  // A missing file, an alias already open on open, an unknown alias or an unknown command is ignored.
  void Command(std::string_view command);
  // Plays a complete RIFF/WAVE image on the effect channel, stopping the effect playing. The data is
  // decoded into the player's own buffer before this returns; anything else plays nothing.
  void PlayMemory(const uint8_t* bytes, size_t size);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
