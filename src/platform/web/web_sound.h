// Music and sound on the page's WebAudio graph. The device commands are parsed here and carried out by
// web_library.js: a wave file opened under an alias becomes an audio buffer decoded here from the file;
// a MIDI file plays as the audio the build rendered from it with the game's synthesiser, sound font and
// levels (FILE.opus beside it, decoded by the browser); in-memory effects are checked and decoded here
// and played on one effect voice. The levels are the game's own (platform/sound_mix.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web/wave_samples.h"

namespace platform {

// Where a MIDI piece's rendered audio lives, beside it: "snd/bgm1.mid" plays "snd/bgm1.mid.opus".
inline constexpr const char* kRenderedMusicSuffix = ".opus";

class WebSound {
 public:
  // open FILE alias A / open null alias A / play A [notify] from MS / stop A [notify] / close A.
  // A missing or undecodable file, an alias already open on open, an unknown alias or an unknown
  // command is ignored.
  void Command(std::string_view command);
  // Stops the effect playing and plays this wave image (anything else plays nothing).
  void PlayMemory(const uint8_t* bytes, size_t size, std::string_view tag);

 private:
  bool IsOpen(std::string_view alias) const;
  void Open(std::string_view file, std::string_view alias);
  // The page's buffer number of an effect image, decoding and handing it over the first time; -1 when
  // it does not decode.
  int EffectBuffer(const uint8_t* bytes, size_t size);

  struct Effect {
    std::vector<uint8_t> image;
    int buffer = -1;
  };
  std::vector<std::string> aliases_;
  std::vector<Effect> effects_;
  size_t next_effect_slot_ = 0;  // round-robin replacement once the cache is full
  DecodedWave scratch_;
  std::vector<uint8_t> file_;
  std::string text_[2];  // NUL-terminated copies of the alias and the file name for the page
};

}  // namespace platform
