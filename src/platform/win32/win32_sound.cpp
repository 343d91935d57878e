#include "platform/win32/win32_sound.h"

#include "platform/win32/win32_api.h"

#include "platform/wave_image.h"
#include "platform/win32/win32_text.h"

namespace platform {

Win32Sound::~Win32Sound() { StopEffect(); }

uint32_t Win32Sound::Command(std::string_view command, std::string* reply) {
  std::wstring text = Widen(command);
  wchar_t answer[256] = {};
  MCIERROR code = mciSendStringW(text.c_str(), reply != nullptr ? answer : nullptr,
                                 reply != nullptr ? static_cast<UINT>(std::size(answer)) : 0, nullptr);
  if (reply != nullptr) *reply = Narrow(answer);
  return static_cast<uint32_t>(code);
}

std::string Win32Sound::ErrorText(uint32_t code) {
  wchar_t text[256] = {};
  if (!mciGetErrorStringW(code, text, static_cast<UINT>(std::size(text)))) return "error " + std::to_string(code);
  return Narrow(text);
}

void Win32Sound::StopEffect() {
  // Synchronous: when it returns the player no longer reads the buffer.
  PlaySoundW(nullptr, nullptr, 0);
}

bool Win32Sound::PlayMemory(const uint8_t* bytes, size_t size) {
  StopEffect();
  WaveImage wave;
  if (!CheckWaveImage(bytes, size, &wave)) return false;
  // The capacity stays, so replacing an effect by one no longer than the longest so far allocates
  // nothing.
  effect_.assign(bytes, bytes + wave.riff_end);
  return PlaySoundW(reinterpret_cast<LPCWSTR>(effect_.data()), nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT) != 0;
}

}  // namespace platform
