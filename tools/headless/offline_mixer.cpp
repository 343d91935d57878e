/*
 * Turns a run's timed sound commands and in-memory sound images into one interleaved stereo float
 * track. RenderRun mixes up to each event's frame, then applies the event, so a change is heard
 * from the start of that frame; this needs the events in ascending frame order. Named aliases come
 * from open commands and hold either a MIDI piece or a decoded wave; one synthesiser is shared by
 * all of them, while every alias has a wave voice of its own. Sounds are added onto a zeroed
 * buffer, and the sum is not clipped here. RenderPiece bypasses the mixer and renders a single
 * MIDI piece.
 */
#include "tools/headless/offline_mixer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/device_command.h"
#include "platform/sound_mix.h"
#include "tools/headless/music_synth.h"
#include "tools/headless/pcm_wave.h"

namespace offline_audio {

namespace {

constexpr size_t kMusicBlock = 1024;  // frames the music is synthesised in, as the game's mixer does

bool ReadWhole(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool EndsWithIgnoreCase(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && platform::EqualsIgnoreCase(text.substr(text.size() - end.size()), end);
}

// A sample being played: the sound and where the next frame comes from.
struct Voice {
  std::shared_ptr<MixSound> sound;
  size_t next = 0;  // frame
  bool playing = false;

  // A null sound (one that failed to decode) or a start at or past its end leaves the voice
  // silent, so AddTo never sees a null sound or a negative remainder.
  void Start(std::shared_ptr<MixSound> s, size_t from) {
    sound = std::move(s);
    next = from;
    playing = sound != nullptr && from < sound->Frames();
  }
  // Adds to dst rather than overwriting it, and stops the voice on the call that uses its last
  // frame. With 1000 frames left and 735 asked for, the first call adds 735 and the next adds 265,
  // leaving the rest of dst as it was.
  void AddTo(float* dst, size_t frames, float gain) {
    if (!playing) return;
    const size_t left = sound->Frames() - next;
    const size_t n = std::min(left, frames);
    const float* src = sound->Get(next, n);
    for (size_t i = 0; i < 2 * n; ++i) dst[i] += gain * src[i];
    next += n;
    if (n == left) playing = false;
  }
};

}  // namespace

struct OfflineMixer::Impl {
  // At most one of music_path and sample is set; an alias opened on "null" has neither, and
  // playing it makes no sound.
  struct Alias {
    std::string name;
    std::string music_path;                           // a MIDI file
    std::shared_ptr<MixSound> sample;  // a wave file
    Voice voice;
  };

  std::filesystem::path dir;
  // Held by pointer so that music_owner stays valid when the vector grows or another alias is
  // erased.
  std::vector<std::unique_ptr<Alias>> aliases;
  // Set and cleared together with music: non-null exactly while a piece is playing.
  Alias* music_owner = nullptr;
  std::unique_ptr<MusicSynth> music;
  Voice effect;
  std::map<std::string, std::shared_ptr<MixSound>> samples_by_path;
  std::map<std::vector<uint8_t>, std::shared_ptr<MixSound>> effects_by_image;
  std::vector<std::string> warnings;
  std::vector<float> block;

  Alias* Find(std::string_view name) {
    for (auto& a : aliases)
      if (platform::EqualsIgnoreCase(a->name, name)) return a.get();
    return nullptr;
  }

  // A file that cannot be read or decoded is cached as null too, so it is tried once per path.
  std::shared_ptr<MixSound> LoadSample(const std::string& path) {
    auto it = samples_by_path.find(path);
    if (it != samples_by_path.end()) return it->second;
    std::vector<uint8_t> bytes;
    Pcm pcm;
    std::shared_ptr<MixSound> sound;
    if (ReadWhole(path, &bytes) && DecodeWave(bytes.data(), bytes.size(), &pcm))
      sound = std::make_shared<MixSound>(std::move(pcm));
    samples_by_path[path] = sound;
    return sound;
  }

  static bool IsMidi(const std::string& path) {
    if (EndsWithIgnoreCase(path, ".mid") || EndsWithIgnoreCase(path, ".midi")) return true;
    char head[4] = {};
    std::ifstream in(path, std::ios::binary);
    return in.read(head, 4) && std::memcmp(head, "MThd", 4) == 0;
  }

  // A name already in use keeps its first file. When the file is missing or cannot be decoded no
  // alias is made, so later commands for that name find nothing and are ignored.
  void Open(std::string_view file, std::string_view name) {
    if (Find(name) != nullptr) return;
    auto alias = std::make_unique<Alias>();
    alias->name = std::string(name);
    if (!platform::EqualsIgnoreCase(file, "null")) {
      const std::string path = (dir / std::string(file)).string();
      std::error_code ec;
      if (!std::filesystem::is_regular_file(path, ec)) return;
      if (IsMidi(path)) {
        alias->music_path = path;
      } else {
        alias->sample = LoadSample(path);
        if (alias->sample == nullptr) return;
      }
    }
    aliases.push_back(std::move(alias));
  }

  void Stop(Alias& a) {
    a.voice.playing = false;
    if (music_owner == &a) {
      music.reset();
      music_owner = nullptr;
    }
  }

  void Play(Alias& a, uint32_t from_ms) {
    Stop(a);
    if (a.sample != nullptr) {
      // Widened to 64 bits because the product would overflow 32 bits after about 97 seconds at
      // 44.1 kHz. There, 500 ms gives frame 22050.
      a.voice.Start(a.sample, static_cast<size_t>(static_cast<uint64_t>(from_ms) * platform::kMixRate / 1000));
    } else if (!a.music_path.empty()) {
      // Another alias's piece ends here even when this one then fails to open or is asked to start
      // later than 0.
      if (music_owner != nullptr) Stop(*music_owner);
      if (from_ms != 0) return;  // a MIDI piece cannot start from a later position
      std::string error;
      music = OpenMusic(a.music_path, &error);
      if (music == nullptr) {
        warnings.push_back(a.music_path + ": " + error);
        return;
      }
      music_owner = &a;
    }
  }

  void Close(std::string_view name) {
    for (size_t i = 0; i < aliases.size(); ++i) {
      if (!platform::EqualsIgnoreCase(aliases[i]->name, name)) continue;
      // Stopping comes before erasing, or music_owner would point at a freed alias.
      Stop(*aliases[i]);
      aliases.erase(aliases.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }

  // Asking for 2500 frames renders blocks of 1024, 1024 and 452. The block in which the piece ends
  // is still added, then the synthesiser is dropped and the remaining frames get no music.
  void MixMusic(float* dst, size_t frames) {
    size_t done = 0;
    while (music != nullptr && done < frames) {
      const size_t n = std::min(kMusicBlock, frames - done);
      block.assign(2 * n, 0.0f);
      const bool more = music->Render(block.data(), static_cast<int>(n));
      for (size_t i = 0; i < 2 * n; ++i) dst[2 * done + i] += block[i];
      done += n;
      if (!more) {
        music.reset();
        music_owner = nullptr;
      }
    }
  }
};

OfflineMixer::OfflineMixer(std::string game_dir) : impl_(std::make_unique<Impl>()) { impl_->dir = game_dir; }
OfflineMixer::~OfflineMixer() = default;

const std::vector<std::string>& OfflineMixer::Warnings() const { return impl_->warnings; }

void OfflineMixer::Command(std::string_view command) {
  const platform::DeviceCommand c = platform::ParseDeviceCommand(command);
  switch (c.verb) {
    case platform::DeviceCommand::Verb::Open:
      impl_->Open(c.file, c.alias);
      break;
    case platform::DeviceCommand::Verb::Play:
      if (Impl::Alias* a = impl_->Find(c.alias)) impl_->Play(*a, c.from_ms);
      break;
    case platform::DeviceCommand::Verb::Stop:
      if (Impl::Alias* a = impl_->Find(c.alias)) impl_->Stop(*a);
      break;
    case platform::DeviceCommand::Verb::Close:
      impl_->Close(c.alias);
      break;
    case platform::DeviceCommand::Verb::Unknown:
      break;
  }
}

// There is one effect voice, so a new effect cuts off the last, and a null or empty image just
// silences it. Decoded effects are keyed by their full bytes, not their address, so a caller may
// reuse its buffer.
void OfflineMixer::PlayMemory(const uint8_t* bytes, size_t size) {
  impl_->effect.playing = false;
  if (bytes == nullptr || size == 0) return;
  std::vector<uint8_t> image(bytes, bytes + size);
  auto it = impl_->effects_by_image.find(image);
  if (it == impl_->effects_by_image.end()) {
    Pcm pcm;
    std::shared_ptr<MixSound> sound;
    if (DecodeWave(bytes, size, &pcm)) sound = std::make_shared<MixSound>(std::move(pcm));
    it = impl_->effects_by_image.emplace(std::move(image), std::move(sound)).first;
  }
  impl_->effect.Start(it->second, 0);
}

void OfflineMixer::Mix(size_t frames, std::vector<float>* out) {
  const size_t base = out->size();
  out->resize(base + 2 * frames, 0.0f);
  // Taken after the resize, which may move the buffer.
  float* dst = out->data() + base;
  impl_->MixMusic(dst, frames);
  const float device_gain = static_cast<float>(platform::VolumeScale(platform::kDeviceSampleVolume));
  for (auto& a : impl_->aliases) a->voice.AddTo(dst, frames, device_gain);
  impl_->effect.AddTo(dst, frames, static_cast<float>(platform::VolumeScale(platform::kEffectVolume)));
}

std::vector<float> RenderRun(const std::vector<SoundEvent>& events, int64_t frame_count, const std::string& game_dir,
                             std::vector<std::string>* warnings) {
  OfflineMixer mixer(game_dir);
  std::vector<float> out;
  out.reserve(static_cast<size_t>(std::max<int64_t>(frame_count, 0)) * kSamplesPerFrame * 2);
  size_t mixed = 0;  // frames
  // Does nothing when the target is already mixed, so several events on one frame apply in list
  // order with no sound between them. Events at frames 2 and 5 of a 10-frame run give stretches of
  // 2, 3 and 5 frames, each times kSamplesPerFrame.
  auto mix_to = [&](int64_t frame) {
    const size_t target = static_cast<size_t>(std::clamp<int64_t>(frame, 0, frame_count)) * kSamplesPerFrame;
    if (target > mixed) {
      mixer.Mix(target - mixed, &out);
      mixed = target;
    }
  };
  for (const SoundEvent& e : events) {
    if (e.frame >= frame_count) break;
    mix_to(e.frame);
    if (e.image != nullptr) {
      mixer.PlayMemory(e.image->data(), e.image->size());
    } else {
      mixer.Command(e.command);
    }
  }
  mix_to(frame_count);
  if (warnings != nullptr) *warnings = mixer.Warnings();
  return out;
}

// The output length is a whole number of blocks, so it can run slightly past the end of the piece.
// A piece cut at the limit still returns true; when opening fails, out is left untouched.
bool RenderPiece(const std::string& midi_path, std::vector<float>* out, std::string* error) {
  std::unique_ptr<MusicSynth> music = OpenMusic(midi_path, error);
  if (music == nullptr) return false;
  out->clear();
  std::vector<float> block(2 * kMusicBlock);
  // A piece longer than an hour is not one the game plays; stop there rather than run on.
  const size_t limit = static_cast<size_t>(platform::kMixRate) * 3600;
  for (size_t done = 0; done < limit; done += kMusicBlock) {
    std::fill(block.begin(), block.end(), 0.0f);
    const bool more = music->Render(block.data(), static_cast<int>(kMusicBlock));
    out->insert(out->end(), block.begin(), block.end());
    if (!more) break;
  }
  return true;
}

}  // namespace offline_audio
