// Sound on Windows: the game's device command strings go to the system's media control interface as
// they are (music through the system's MIDI synthesizer, the engine loops through the wave device), and
// the effects play from memory through the system's wave player, from the backend's own copy of the
// image, kept until the next effect replaces it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Win32Sound {
 public:
  Win32Sound() = default;
  ~Win32Sound();
  Win32Sound(const Win32Sound&) = delete;
  Win32Sound& operator=(const Win32Sound&) = delete;

  // Sends one command string; returns the device's error code (0 = done) and, when reply is given, the
  // device's reply text (a status query's answer).
  uint32_t Command(std::string_view command, std::string* reply = nullptr);
  // The device's description of an error code.
  static std::string ErrorText(uint32_t code);

  // Stops the effect that is playing, then starts this one in the background when it is a wave image
  // whose chunks all lie inside the bytes given. Returns whether one was started.
  bool PlayMemory(const uint8_t* bytes, size_t size);
  // Stops the effect that is playing.
  void StopEffect();

 private:
  std::vector<uint8_t> effect_;  // the playing image; the player reads it while it sounds
};

}  // namespace platform
