// Fuzz targets of what the platform layer reads: bitmap files, headless key scripts, effect wave
// images (with the decoder of the SDL backend behind the check when the fuzzer is built with it).
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/targets.h"
#include "platform/bmp.h"
#include "platform/headless/headless_system.h"
#include "platform/surface.h"
#include "platform/wave_image.h"

#ifdef QUIRVANE_FUZZ_SDL
#include <SDL.h>
#endif

namespace fuzz_targets {

void Bmp(const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen("fuzz.bmp", "wb");
  Require(f != nullptr, "the scratch file can be written");
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  platform::Surface surface(3, 2, 0x123456);
  std::string error;
  if (platform::LoadBmp("fuzz.bmp", surface, &error)) {
    Require(surface.width() > 0 && surface.height() > 0, "a bitmap that loads has a size");
    // Drawing from it is what the game does next.
    platform::Surface back(64, 48);
    back.BitBltOr(0, 0, surface.width(), surface.height(), surface, 0, 0);
  } else {
    Require(!error.empty(), "a bitmap that does not load says why");
    Require(surface.width() == 3 && surface.height() == 2 && surface.Pixel(2, 1) == 0x123456,
            "a bitmap that does not load leaves the surface as it was");
  }
}

void KeyScript(const uint8_t* data, size_t size) {
  std::vector<platform::KeyTimelineEntry> timeline;
  std::string error;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!platform::ParseKeyScript(text, &timeline, &error)) {
    Require(error.rfind("line ", 0) == 0, "a bad key script names its line");
    return;
  }
  int64_t last = 0;
  for (const platform::KeyTimelineEntry& e : timeline) {
    Require(e.Frame >= last, "key script frames do not decrease");
    last = e.Frame;
    for (int key : e.Keys) Require(key > 0 && key < 256, "keys are virtual-key codes");
  }
  // And the headless backend plays it.
  platform::HeadlessSystem sys;
  sys.SetKeyTimeline(std::move(timeline));
  for (int frame = 0; frame < 64; ++frame) {
    sys.FrameWaitBegins();
    sys.PumpEvents();
    (void)sys.GetAsyncKeyState('Z');
  }
}

void WaveImage(const uint8_t* data, size_t size) {
  platform::WaveImage w;
  if (!platform::CheckWaveImage(data, size, &w)) return;
  Require(w.riff_end <= size && w.data_offset <= w.riff_end && w.data_size <= w.riff_end - w.data_offset,
          "the sample span lies inside the image");
  Require(w.format.block_align > 0 && w.data_size % w.format.block_align == 0, "the span holds whole frames");
  platform::HeadlessSystem sys;
  sys.PlaySoundMemory(data, size, "fuzz.wav");
#ifdef QUIRVANE_FUZZ_SDL
  // The decoder the SDL backend hands a checked image to: it must never read or claim past it.
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(w.riff_end));
  SDL_AudioSpec spec;
  Uint8* buf = nullptr;
  Uint32 len = 0;
  if (SDL_LoadWAV_RW(rw, 1, &spec, &buf, &len) != nullptr) {
    Require(len <= w.data_size / 3 * 4 + 4, "the decoder makes no more samples than the image holds");
    SDL_FreeWAV(buf);
  }
#endif
}

}  // namespace fuzz_targets
