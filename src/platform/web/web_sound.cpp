/*
 * Carries out device commands and in-memory effects by decoding here and handing the result to the
 * page. Command opens names through Open, which records them in aliases_; the other verbs reach
 * the page only for a name recorded there. Effects bypass the aliases: PlayMemory finds or creates
 * the page's buffer through EffectBuffer and plays it by number. Both paths decode into scratch_,
 * so its samples last only until the next decode.
 */
#include "platform/web/web_sound.h"

#include <cstdio>
#include <cstring>

#include "platform/device_command.h"
#include "platform/sound_mix.h"
#include "platform/web/web_library.h"

namespace platform {

namespace {

constexpr size_t kEffectCacheSize = 16;
// 64 MiB, which also keeps a file's size within the int that the page calls take.
constexpr long kMaxSoundFileBytes = 64L << 20;

bool EndsWithIgnoreCase(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && EqualsIgnoreCase(text.substr(text.size() - end.size()), end);
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  out->clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 0 && size <= kMaxSoundFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    out->resize(static_cast<size_t>(size));
    ok = std::fread(out->data(), 1, out->size(), f) == out->size();
  }
  std::fclose(f);
  if (!ok) out->clear();
  return ok;
}

// A standard MIDI file, by its name or by its first four bytes.
bool IsMidi(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (EndsWithIgnoreCase(path, ".mid") || EndsWithIgnoreCase(path, ".midi")) return true;
  return bytes.size() >= 4 && std::memcmp(bytes.data(), "MThd", 4) == 0;
}

}  // namespace

bool WebSound::IsOpen(std::string_view alias) const {
  for (const std::string& a : aliases_)
    if (EqualsIgnoreCase(a, alias)) return true;
  return false;
}

// The alias is recorded last, so a failure on the way leaves it closed: later commands for it are
// ignored and it can be opened again.
void WebSound::Open(std::string_view file, std::string_view alias) {
  if (IsOpen(alias)) return;  // the alias is in use
  text_[0].assign(alias);
  text_[1].assign(file);
  const char* name = text_[0].c_str();
  if (EqualsIgnoreCase(file, "null")) {
    quirvane_web_audio_open_null(name);
  } else {
    if (!ReadFile(text_[1], &file_)) return;
    // The MIDI bytes serve only for this test; the rendered audio then replaces them in file_.
    if (IsMidi(text_[1], file_)) {
      if (!ReadFile(text_[1] + kRenderedMusicSuffix, &file_)) return;
      quirvane_web_audio_open_music(name, text_[1].c_str(), file_.data(), static_cast<int>(file_.size()), 1.0);
    } else {
      if (!DecodeWave(file_.data(), file_.size(), &scratch_)) return;
      quirvane_web_audio_open_wave(name, text_[1].c_str(), scratch_.samples.data(), scratch_.frames,
                                   scratch_.channels, scratch_.rate, VolumeScale(kDeviceSampleVolume));
    }
  }
  aliases_.push_back(text_[0]);
}

void WebSound::Command(std::string_view command) {
  DeviceCommand c = ParseDeviceCommand(command);
  if (c.verb == DeviceCommand::Verb::Unknown) return;
  if (c.verb == DeviceCommand::Verb::Open) {
    Open(c.file, c.alias);
    return;
  }
  if (!IsOpen(c.alias)) return;
  text_[0].assign(c.alias);
  const char* name = text_[0].c_str();
  switch (c.verb) {
    case DeviceCommand::Verb::Play:
      quirvane_web_audio_play(name, static_cast<double>(c.from_ms));
      break;
    case DeviceCommand::Verb::Stop:
      quirvane_web_audio_stop(name);
      break;
    case DeviceCommand::Verb::Close:
      quirvane_web_audio_close(name);
      for (size_t i = 0; i < aliases_.size(); ++i) {
        if (EqualsIgnoreCase(aliases_[i], c.alias)) {
          aliases_.erase(aliases_.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
      }
      break;
    default:
      break;
  }
}

// Compares whole images rather than pointers, so equal bytes at another address share one buffer.
// The caller passes at least 12 bytes.
int WebSound::EffectBuffer(const uint8_t* bytes, size_t size) {
  for (const Effect& e : effects_)
    if (e.image.size() == size && std::memcmp(e.image.data(), bytes, size) == 0) return e.buffer;
  Effect fresh;
  fresh.image.assign(bytes, bytes + size);
  // An image that does not decode is cached too, with buffer -1, so playing it again costs a
  // comparison and no second decode.
  if (DecodeWave(bytes, size, &scratch_))
    fresh.buffer = quirvane_web_audio_effect_buffer(scratch_.samples.data(), scratch_.frames, scratch_.channels,
                                                    scratch_.rate);
  const int buffer = fresh.buffer;
  if (effects_.size() < kEffectCacheSize) {
    effects_.push_back(std::move(fresh));
  } else {
    // The slots are replaced in the order they were filled: the 17th distinct image takes slot 0,
    // the 18th slot 1. A slot holding -1 has nothing to release on the page.
    if (effects_[next_effect_slot_].buffer >= 0) quirvane_web_audio_effect_release(effects_[next_effect_slot_].buffer);
    effects_[next_effect_slot_] = std::move(fresh);
    next_effect_slot_ = (next_effect_slot_ + 1) % kEffectCacheSize;
  }
  return buffer;
}

void WebSound::PlayMemory(const uint8_t* bytes, size_t size, std::string_view tag) {
  // Starting an effect stops the one playing, also when the new one plays nothing.
  const int buffer = (bytes != nullptr && size >= 12) ? EffectBuffer(bytes, size) : -1;
  quirvane_web_audio_effect_play(buffer, tag.data(), static_cast<int>(tag.size()), VolumeScale(kEffectVolume));
}

}  // namespace platform
