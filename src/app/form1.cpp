/*
 * Ties the window object to a platform system it refers to but does not own, and passes sound
 * commands and picture errors on to it. The constructor seeds the random stream with 0, so the
 * numbers repeat from run to run until Randomize is given another seed.
 */
#include "app/form1.h"

#include <string>

#include "platform/bmp.h"

namespace quirvane {

Form1::Form1(platform::System& system) : Sys(system) {
  TextBuf.reserve(64);
  Objects.resize(1);
  Randomize(0);
}

void Form1::PlayEffect(const SoundBuffer& buffer) {
  Sys.PlaySoundMemory(buffer.Bytes.data(), buffer.Bytes.size(), buffer.File);
}

void Form1::Mci(std::string_view command) { Sys.MciSendString(command); }

// SplitMix64: small, fast and the same on every machine; one stream for the whole game.
void Form1::Randomize(uint32_t seed) { random_state_ = 0x9E3779B97F4A7C15ull ^ seed; }

double Form1::Rnd() {
  uint64_t z = (random_state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);  // 53 bits in [0, 1)
}

bool Form1::LoadPicture(Surface& surface, const char* path) {
  // Loading into a temporary leaves the caller's surface untouched when the file cannot be read.
  Surface picture;
  std::string error;
  if (!platform::LoadBmp(path, picture, &error)) {
    Sys.MessageBox(std::string("Cannot load the picture \"") + path + "\": " + error);
    return false;
  }
  surface.Paste(picture);
  return true;
}

}  // namespace quirvane
