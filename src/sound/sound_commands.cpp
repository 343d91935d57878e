/*
 * Turns a course number or a speed into pieces of device command text; for the engine, a speed
 * passes through EngineStartPosition and then WriteDecimal.
 */
#include "sound/sound_commands.h"

#include <cmath>

#include "app/numbers.h"

namespace quirvane {

std::string MusicPlayCommand(uint8_t CourseNo) {
  std::string command = "play BGM";
  command += std::to_string(CourseNo / 4 + 1);
  command += " notify from 0";
  return command;
}

int32_t EngineStartPosition(float speed) {
  const double p = std::floor(10000.0 / 28.0 * static_cast<double>(MinF(speed, 28.0f)));
  return p <= 0 ? 0 : static_cast<int32_t>(p);  // speeds are never negative; guard anyway
}

size_t WriteDecimal(int32_t value, char* out) {
  char digits[11];
  size_t n = 0;
  uint32_t v = value < 0 ? 0u : static_cast<uint32_t>(value);
  // Digits come out lowest first and are reversed below; testing at the end gives 0 its one digit.
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

}  // namespace quirvane
