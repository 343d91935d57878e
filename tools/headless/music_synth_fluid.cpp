// The offline synthesiser on libfluidsynth, set up the way SDL_mixer sets it up for the game: a fresh
// synthesiser per piece with default settings but the output rate, the game's sound font, the gain of
// platform/sound_mix.h, and the file player set to play once.
#include <fluidsynth.h>

#include "platform/sound_mix.h"
#include "tools/headless/music_synth.h"

namespace offline_audio {

namespace {

// The synthesiser reports only errors, not its information and debug lines.
void QuietLog() {
  static bool done = false;
  if (done) return;
  done = true;
  for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, nullptr, nullptr);
}

class FluidMusic : public MusicSynth {
 public:
  ~FluidMusic() override {
    if (player_ != nullptr) {
      fluid_player_stop(player_);
      delete_fluid_player(player_);
    }
    if (synth_ != nullptr) delete_fluid_synth(synth_);
    if (settings_ != nullptr) delete_fluid_settings(settings_);
  }

  bool Open(const std::string& midi_path, std::string* error) {
    const std::string font = platform::FindSoundFont();
    if (font.empty()) return Fail(error, "no General MIDI sound font is installed (Debian's timgm6mb-soundfont)");
    settings_ = new_fluid_settings();
    if (settings_ == nullptr) return Fail(error, "cannot set up the synthesiser");
    fluid_settings_setnum(settings_, "synth.sample-rate", static_cast<double>(platform::kMixRate));
    synth_ = new_fluid_synth(settings_);
    if (synth_ == nullptr) return Fail(error, "cannot start the synthesiser");
    if (fluid_synth_sfload(synth_, font.c_str(), 1) == FLUID_FAILED)
      return Fail(error, "cannot load the sound font " + font);
    fluid_synth_set_gain(synth_, static_cast<float>(platform::kMusicSynthGain));
    player_ = new_fluid_player(synth_);
    if (player_ == nullptr) return Fail(error, "cannot start the MIDI player");
    if (fluid_is_midifile(midi_path.c_str()) == 0 || fluid_player_add(player_, midi_path.c_str()) != FLUID_OK)
      return Fail(error, midi_path + " is not a standard MIDI file");
    fluid_player_set_loop(player_, 1);
    if (fluid_player_play(player_) != FLUID_OK) return Fail(error, "cannot play " + midi_path);
    return true;
  }

  bool Render(float* out, int frames) override {
    fluid_synth_write_float(synth_, frames, out, 0, 2, out, 1, 2);
    return fluid_player_get_status(player_) == FLUID_PLAYER_PLAYING;
  }

 private:
  static bool Fail(std::string* error, const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  }

  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  fluid_player_t* player_ = nullptr;
};

}  // namespace

bool HaveMusicSynth() { return true; }

std::unique_ptr<MusicSynth> OpenMusic(const std::string& midi_path, std::string* error) {
  QuietLog();
  auto music = std::make_unique<FluidMusic>();
  if (!music->Open(midi_path, error)) return nullptr;
  return music;
}

}  // namespace offline_audio
