// The fuzz targets: one function per parser of data that comes from outside the program, each taking
// any bytes. They run the parser and what the game does with its result, and abort (through a failed
// check or a sanitizer) on anything a player must never see: a crash, undefined behaviour, a result
// outside what the parser promises. libFuzzer drives them (fuzz/fuzzer_main.cpp); the test suite runs
// every kept input of fuzz/regressions/TARGET/ through them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz_targets {

using Target = void (*)(const uint8_t* data, size_t size);

void CourseFile(const uint8_t* data, size_t size);     // crs0N.csd bytes
void CourseRace(const uint8_t* data, size_t size);     // a course file through the loader, then a race on it
void ReplayGhost(const uint8_t* data, size_t size);    // a replay file raced as a ghost
void ReplayPlayer(const uint8_t* data, size_t size);   // a replay file watched as the player's replay
void Settings(const uint8_t* data, size_t size);       // sdt.dat
void Bmp(const uint8_t* data, size_t size);            // a bitmap file
void CourseText(const uint8_t* data, size_t size);     // a readable course description
void Score(const uint8_t* data, size_t size);          // a music score
void KeyScript(const uint8_t* data, size_t size);      // a headless key script
void DeviceCommand(const uint8_t* data, size_t size);  // a device command string
void WaveImage(const uint8_t* data, size_t size);      // an effect's wave image

// A target by the name of its corpus and regression folders.
struct NamedTarget {
  const char* name;
  Target run;
};


// Stops the run with a message when a promise of a parser is broken.
void Require(bool ok, const char* what);

}  // namespace fuzz_targets
