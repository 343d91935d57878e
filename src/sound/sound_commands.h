// The device command strings of the music and engine sound, built without allocating where they are
// sent during a race.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quirvane {

// The race set-up's music command: "play BGM1 notify from 0" for courses 1 to 3, "play BGM2 notify
// from 0" for course 4 (track digit = CourseNo \ 4 + 1).
std::string MusicPlayCommand(uint8_t CourseNo);

// Start position in milliseconds of the engine sample for a speed: floor(10000 / 28 x min(speed, 28)),
// so 0 at rest, 8928 at speed 25 and 10000 at 28 or more. The first ten seconds of a load sample stand
// for speeds 0 to 28.
int32_t EngineStartPosition(float speed);

// Writes the decimal digits of a non-negative value into out (at least 11 characters) and returns
// their count.
size_t WriteDecimal(int32_t value, char* out);

}  // namespace quirvane
