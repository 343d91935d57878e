// The game's state records and variable groups. Form1 (app/form1.h) owns one of each group; the pure
// computations take the groups they need, so a test or a tool can call them without a window.
//
// Numbers follow the game's types: Byte = uint8_t, Integer = int16_t, Long = int32_t, Single = float.
// Every float field is a float; expressions are evaluated in double and rounded to float when stored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/surface.h"

namespace quirvane {

using platform::LineRecord;
using platform::Point;

inline constexpr int32_t kNoTime = 999999;        // no run / no record
inline constexpr int32_t kNotFinished = 300000;   // FinishTime of a car that has not finished
inline constexpr int32_t kMaxEvents = 1000;       // entries of CarRecord::Events
inline constexpr int32_t kReleaseOffset = 20000;  // a release at frame t is stored as t + 20000

struct CarRecord {
  float Pos = 0;        // distance along the lap
  float Height = 0;     // height; the road height while on the road; never below -25000
  float Speed = 0;      // distance units per frame, never negative
  float VertSpeed = 0;  // height change per frame, positive = rising
  uint8_t OnGround = 0;
  uint8_t Finished = 0;
  uint8_t Playback = 0;  // 1 = the pedal comes from Events
  int32_t Events[kMaxEvents] = {};
  int16_t EventIndex = 0;
  int32_t RecordTime = 0;  // 999999 = none; >= 500000 does not move; >= 10800 neither drawn nor ranked
  uint8_t Place = 0;       // 0 = first; 10 = not placed yet
  int32_t LapFrames[3] = {};
  uint8_t Lap = 0;
  int32_t FinishTime = 0;
};

struct CourseSegment {
  int32_t Start = 0;
  int32_t BaseHeight = 0;
  float Slope = 0;
  int32_t Length = 0;
};

struct CourseObject {
  int32_t Pos = 0;
  int32_t Height = 0;
  int16_t Reach = 0;
  float Effect = 0;
  uint8_t SegIndex = 0;
  uint8_t Hit[9] = {};
};

struct Particle {
  int32_t Depth = 0;  // distance ahead of the player's car; 0 with Velocity 0 = free
  int32_t Height = 0;
  float Velocity = 0;  // Depth decreases by it every frame
};

// Options and progress kept in the settings file (ReplayMode excepted).
struct SettingsState {
  uint8_t CoursesOpen = 0;
  uint8_t GhostMode = 0;
  uint8_t GhostSet = 0;
  uint8_t BgmOn = 0;
  uint8_t SeMode = 0;
  uint8_t FrameSkip = 0;
  uint8_t NightMode = 0;
  uint8_t ReplayMode = 0;
};

struct CourseState {
  uint8_t CourseNo = 0;
  int32_t LapLength = 0;
  uint8_t SegmentCount = 0;
  std::vector<CourseSegment> Segments;
  uint8_t ObjectCount = 0;
  std::vector<CourseObject> Objects;  // at least one element, even with no objects
  int16_t ColorA[3] = {};
  int16_t ColorB[3] = {};
  uint8_t CarColors[9][3] = {};
  int32_t BestTimes[2] = {};
  int32_t UnlockTimes[4] = {};
};

struct RaceState {
  CarRecord Cars[10];  // 0 = the player, 1..8 = ghosts, 9 never raced
  uint8_t Pedal[9] = {};  // element 0 is also the key latch of the title and the menu
  Particle Particles[20];
  int32_t StartCounter = 0;
  int32_t RaceClock = 0;
  int32_t ExitTimer = 0;
  uint8_t Order[9] = {};
  uint8_t Entrants = 0;
  uint8_t Finishers = 0;
  uint8_t EngineChanged = 0;  // set by the car steps when the engine sound must be chosen again
};

struct FrameState {
  uint8_t QuitFlag = 0;
  uint8_t FramePhase = 0;
  uint8_t SkipCounter = 0;
  int32_t FpsCounter[4] = {};
  uint32_t LastTick = 0;  // tick at which the previous frame wait ended
};

struct DrawBuffers {
  Point PolyPoints[10];
  int32_t PolyCounts[2] = {};
  LineRecord RoadLines[30];
  int32_t RoadLineCounts[30] = {};
  LineRecord StripeLines[49];
  int32_t StripeCounts[49] = {};
};

// One complete wave file image as read from disk, and the file it came from.
struct SoundBuffer {
  std::vector<uint8_t> Bytes;
  std::string File;
};

struct SoundBuffers {
  SoundBuffer SndSpUp, SndSpDn, SndLap, SndGoal, SndDec, SndStart;
};

}  // namespace quirvane
