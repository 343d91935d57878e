// Music and effect set-up, and the engine sound of the player's car.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "app/form1.h"
#include "sound/sound_commands.h"

namespace quirvane {

namespace {

// Reads a whole file into the buffer; a file that cannot be read leaves the buffer empty (silent).
void ReadEffect(SoundBuffer& buffer, const char* path) {
  buffer.File = path;
  buffer.Bytes.clear();
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size > 0 && std::fseek(f, 0, SEEK_SET) == 0) {
      buffer.Bytes.resize(static_cast<size_t>(size));
      const size_t got = std::fread(buffer.Bytes.data(), 1, buffer.Bytes.size(), f);
      buffer.Bytes.resize(got);
    }
  }
  std::fclose(f);
}

// One zero byte: not a wave image, so nothing is played from it.
void Silence(SoundBuffer& buffer) {
  buffer.Bytes.assign(1, 0);
  buffer.File.clear();
}

}  // namespace

void Form1::SetupSound(uint8_t mode) {
  if (mode == 0) {
    Mci("close BGM1");
    Mci("close BGM2");
    if (BgmOn == 1) {
      Mci("open snd/bgm1.mid alias BGM1");
      Mci("open snd/bgm2.mid alias BGM2");
    } else {
      Mci("open null alias BGM1");
      Mci("open null alias BGM2");
    }
  } else if (mode == 1) {
    // The platform's wave player keeps its own copy of a playing effect, so replacing a buffer here
    // while it sounds is safe.
    if (SeMode != 0) {
      ReadEffect(SndSpUp, "snd/spup.wav");
      ReadEffect(SndSpDn, "snd/spdn.wav");
      ReadEffect(SndLap, "snd/lap.wav");
      ReadEffect(SndDec, "snd/dec.wav");
      ReadEffect(SndGoal, "snd/goal.wav");
      ReadEffect(SndStart, "snd/start.wav");
    } else {
      Silence(SndSpUp);
      Silence(SndSpDn);
      Silence(SndLap);
      Silence(SndDec);
      Silence(SndGoal);  // SndStart keeps its sound: the start signal always sounds
    }
  }
}

void Form1::UpdateEngineSound() {
  if (SeMode != 2) return;
  char digits[12];
  const size_t n = WriteDecimal(EngineStartPosition(Cars[0].Speed), digits);
  TextBuf.assign(digits, n);  // a few characters: stays within the string's own storage

  // The play command is built in a fixed buffer so that a race frame allocates nothing.
  char command[64];
  auto play_from = [&](const char* head) {
    const size_t len = std::strlen(head);
    std::memcpy(command, head, len);
    std::memcpy(command + len, TextBuf.data(), TextBuf.size());
    Mci(std::string_view(command, len + TextBuf.size()));
  };
  if (Pedal[0] == 1 && Cars[0].OnGround == 1) {
    play_from("play Engine notify from ");
    Mci("stop Engine_Air");
    Mci("stop Accel_Off");
  } else if (Pedal[0] == 1 && Cars[0].OnGround == 0) {
    play_from("play Engine_Air notify from ");
    Mci("stop Engine");
    Mci("stop Accel_Off");
  } else if (Pedal[0] == 0) {
    Mci("play Accel_Off notify from 0");
    Mci("stop Engine");
    Mci("stop Engine_Air");
  }
}

}  // namespace quirvane
