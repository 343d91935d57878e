#include "platform/sdl/sdl_sound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/device_command.h"
#include "platform/wave_image.h"

namespace platform {

namespace {

constexpr int kEffectChannel = 0;
constexpr size_t kEffectCacheSize = 16;

bool EndsWithIgnoreCase(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && EqualsIgnoreCase(text.substr(text.size() - end.size()), end);
}

// A standard MIDI file, by its name or by its first four bytes.
bool IsMidiFile(const std::string& path) {
  if (EndsWithIgnoreCase(path, ".mid") || EndsWithIgnoreCase(path, ".midi")) return true;
  char head[4] = {};
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  size_t got = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return got == 4 && std::memcmp(head, "MThd", 4) == 0;
}

}  // namespace

struct SdlSound::Impl {
  // One opened device: a sample on its own channel, a piece of music, or nothing (open null).
  struct Alias {
    std::string name;
    Mix_Chunk* sample = nullptr;
    Mix_Music* music = nullptr;
    // What the channel plays: the sample from the requested position on, a view into its buffer.
    Mix_Chunk view{};
    int channel = -1;
    std::string path;     // the music file, loaded afresh for every play
    bool played = false;  // the music has been started before
  };
  // A decoded effect, kept with the image it came from so a replayed buffer is not decoded again.
  struct Effect {
    std::vector<uint8_t> image;
    Mix_Chunk* chunk = nullptr;  // null when the image did not decode
  };

  bool audio = false;
  int frequency = 0;
  int channels = 0;
  int frame_bytes = 0;  // bytes per sample frame of the output format (what the chunks hold)
  int mixer_channels = 0;
  std::vector<std::unique_ptr<Alias>> aliases;
  Alias* music_owner = nullptr;  // the alias whose music is on the music stream
  std::vector<Effect> effects;
  size_t next_effect_slot = 0;  // round-robin eviction once the cache is full

  Alias* Find(std::string_view name) {
    for (auto& a : aliases)
      if (EqualsIgnoreCase(a->name, name)) return a.get();
    return nullptr;
  }

  int FreeChannel() {
    for (int ch = kEffectChannel + 1;; ++ch) {
      bool used = false;
      for (auto& a : aliases) used = used || a->channel == ch;
      if (used) continue;
      if (ch >= mixer_channels) mixer_channels = Mix_AllocateChannels(ch + 4);
      Mix_Volume(ch, kDeviceSampleVolume);
      return ch;
    }
  }

  void Open(std::string_view file, std::string_view name) {
    if (Find(name) != nullptr) return;  // the alias is in use
    auto alias = std::make_unique<Alias>();
    alias->name = std::string(name);
    if (!EqualsIgnoreCase(file, "null")) {
      std::string path(file);
      std::error_code ec;
      if (!std::filesystem::is_regular_file(path, ec)) return;
      if (IsMidiFile(path)) {
        alias->music = Mix_LoadMUS(path.c_str());
        if (alias->music == nullptr) return;
        alias->path = path;
      } else {
        alias->sample = Mix_LoadWAV(path.c_str());
        if (alias->sample == nullptr) return;
        alias->channel = FreeChannel();
      }
    }
    aliases.push_back(std::move(alias));
  }

  void Stop(Alias& a) {
    if (a.channel >= 0) Mix_HaltChannel(a.channel);
    if (a.music != nullptr && music_owner == &a) {
      Mix_HaltMusic();
      music_owner = nullptr;
    }
  }

  void Play(Alias& a, uint32_t from_ms) {
    Stop(a);
    if (a.sample != nullptr) {
      uint64_t offset = static_cast<uint64_t>(from_ms) * static_cast<uint64_t>(frequency) / 1000 *
                        static_cast<uint64_t>(frame_bytes);
      if (offset >= a.sample->alen) return;  // past the end: nothing left to play
      // The channel stopped above, so the view can be repointed safely.
      a.view.allocated = 0;
      a.view.abuf = a.sample->abuf + offset;
      a.view.alen = a.sample->alen - static_cast<Uint32>(offset);
      a.view.volume = a.sample->volume;
      Mix_PlayChannel(a.channel, &a.view, 0);
    } else if (a.music != nullptr) {
      if (music_owner != nullptr) Stop(*music_owner);
      // The synthesiser's player resumes where it was stopped and cannot seek: a piece played again
      // is loaded again, so that it starts from its beginning.
      if (a.played) {
        if (Mix_Music* fresh = Mix_LoadMUS(a.path.c_str())) {
          Mix_FreeMusic(a.music);
          a.music = fresh;
        }
      }
      a.played = true;
      // A piece that cannot seek (MIDI) does not start from a later position.
      int started = from_ms == 0 ? Mix_PlayMusic(a.music, 0)
                                 : Mix_FadeInMusicPos(a.music, 0, 0, static_cast<double>(from_ms) / 1000.0);
      if (started == 0) music_owner = &a;
    }
  }

  void Close(std::string_view name) {
    for (size_t i = 0; i < aliases.size(); ++i) {
      Alias& a = *aliases[i];
      if (!EqualsIgnoreCase(a.name, name)) continue;
      Stop(a);
      if (a.sample != nullptr) Mix_FreeChunk(a.sample);
      if (a.music != nullptr) Mix_FreeMusic(a.music);
      aliases.erase(aliases.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }

  void CloseAll() {
    while (!aliases.empty()) {
      std::string name = aliases.back()->name;
      Close(name);
    }
  }

  Mix_Chunk* DecodedEffect(const uint8_t* bytes, size_t size) {
    for (Effect& e : effects)
      if (e.image.size() == size && std::memcmp(e.image.data(), bytes, size) == 0) return e.chunk;
    Effect fresh;
    fresh.image.assign(bytes, bytes + size);
    SDL_RWops* rw = SDL_RWFromConstMem(fresh.image.data(), static_cast<int>(size));
    fresh.chunk = rw != nullptr ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    Mix_Chunk* chunk = fresh.chunk;
    if (effects.size() < kEffectCacheSize) {
      effects.push_back(std::move(fresh));
    } else {
      // The effect channel is halted, so no cached chunk is playing.
      Effect& old = effects[next_effect_slot];
      if (old.chunk != nullptr) Mix_FreeChunk(old.chunk);
      old = std::move(fresh);
      next_effect_slot = (next_effect_slot + 1) % kEffectCacheSize;
    }
    return chunk;
  }

  void FreeEffects() {
    Mix_HaltChannel(kEffectChannel);
    for (Effect& e : effects)
      if (e.chunk != nullptr) Mix_FreeChunk(e.chunk);
    effects.clear();
  }
};

SdlSound::SdlSound() : impl_(std::make_unique<Impl>()) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "quirvane: no sound (%s)\n", SDL_GetError());
    return;
  }
  Mix_Init(MIX_INIT_MID);
  // MIDI is synthesised with the General MIDI sound font, unless the user names one.
  const char* env = std::getenv("SDL_SOUNDFONTS");
  if (env == nullptr || *env == '\0') {
    const std::string font = FindSoundFont();
    if (!font.empty()) Mix_SetSoundFonts(font.c_str());
  }
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
    std::fprintf(stderr, "quirvane: no sound (%s)\n", Mix_GetError());
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  Uint16 format = 0;
  Mix_QuerySpec(&impl_->frequency, &format, &impl_->channels);
  impl_->frame_bytes = impl_->channels * static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8);
  impl_->mixer_channels = Mix_AllocateChannels(8);
  // The synthesiser's gain follows the music volume (see platform/sound_mix.h).
  Mix_VolumeMusic(kMusicVolume);
  Mix_Volume(kEffectChannel, kEffectVolume);
  impl_->audio = true;
}

SdlSound::~SdlSound() {
  if (!impl_->audio) return;
  impl_->CloseAll();
  impl_->FreeEffects();
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlSound::HasAudio() const { return impl_->audio; }
int SdlSound::Frequency() const { return impl_->frequency; }
int SdlSound::OutputChannels() const { return impl_->channels; }

void SdlSound::Command(std::string_view command) {
  if (!impl_->audio) return;
  DeviceCommand c = ParseDeviceCommand(command);
  switch (c.verb) {
    case DeviceCommand::Verb::Open:
      impl_->Open(c.file, c.alias);
      break;
    case DeviceCommand::Verb::Play:
      if (Impl::Alias* a = impl_->Find(c.alias)) impl_->Play(*a, c.from_ms);
      break;
    case DeviceCommand::Verb::Stop:
      if (Impl::Alias* a = impl_->Find(c.alias)) impl_->Stop(*a);
      break;
    case DeviceCommand::Verb::Close:
      impl_->Close(c.alias);
      break;
    case DeviceCommand::Verb::Unknown:
      break;
  }
}

void SdlSound::PlayMemory(const uint8_t* bytes, size_t size) {
  if (!impl_->audio) return;
  Mix_HaltChannel(kEffectChannel);
  // SDL sees only an image whose every chunk size has been checked against the bytes there.
  WaveImage wave;
  if (!CheckWaveImage(bytes, size, &wave) || wave.riff_end > static_cast<size_t>(INT32_MAX)) return;
  if (Mix_Chunk* chunk = impl_->DecodedEffect(bytes, wave.riff_end)) Mix_PlayChannel(kEffectChannel, chunk, 0);
}

}  // namespace platform
