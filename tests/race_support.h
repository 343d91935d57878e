// Helpers for the race logic tests: small courses built in memory, hooks that record what the race
// asked for, and a course file writer for races of the whole game.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/game_state.h"
#include "race/race_logic.h"
#include "race/race_sim.h"

namespace race_testing {

using namespace quirvane;

inline CourseSegment Seg(int32_t start, int32_t base, float slope, int32_t length) {
  CourseSegment s;
  s.Start = start;
  s.BaseHeight = base;
  s.Slope = slope;
  s.Length = length;
  return s;
}

inline CourseObject Obj(int32_t pos, int32_t height, int16_t reach, float effect) {
  CourseObject o;
  o.Pos = pos;
  o.Height = height;
  o.Reach = reach;
  o.Effect = effect;
  return o;
}

// A course as the loader leaves it (the object array has at least one element).
inline CourseState MakeCourse(int32_t lap_length, std::vector<CourseSegment> segments,
                              std::vector<CourseObject> objects = {}) {
  CourseState c;
  c.CourseNo = 1;
  c.LapLength = lap_length;
  c.SegmentCount = static_cast<uint8_t>(segments.size());
  c.Segments = std::move(segments);
  c.ObjectCount = static_cast<uint8_t>(objects.size());
  c.Objects = std::move(objects);
  if (c.Objects.empty()) c.Objects.resize(1);
  c.UnlockTimes[0] = 3270;
  c.UnlockTimes[1] = 4500;
  c.UnlockTimes[2] = 3780;
  c.UnlockTimes[3] = 5400;
  c.BestTimes[0] = c.BestTimes[1] = kNoTime;
  return c;
}

// Records every request of the race logic; the accelerator and Esc are whatever the test sets.
class RecordingHooks : public RaceHooks {
 public:
  bool held = false;
  bool esc = false;
  std::vector<RaceSound> sounds;
  std::vector<std::string> traces;
  int engine_updates = 0;
  int engine_stops = 0;
  int player_finishes = 0;
  int accelerator_reads = 0;

  bool AcceleratorDown(int) override {
    ++accelerator_reads;
    return held;
  }
  bool EscapeDown() override { return esc; }
  void PlaySound(RaceSound s) override { sounds.push_back(s); }
  void StopEngineSound() override { ++engine_stops; }
  void UpdateEngineSound() override { ++engine_updates; }
  void PlayerFinished() override { ++player_finishes; }
  void Trace(std::string_view t) override { traces.emplace_back(t); }

  int Count(RaceSound s) const {
    int n = 0;
    for (RaceSound x : sounds) n += x == s;
    return n;
  }
};

// A race in memory: the state groups, recording hooks and the race loop's wipe width.
struct TestRace {
  RaceState race;
  CourseState course;
  RecordingHooks hooks;
  int16_t wipe = 640;
  RaceContext c{race, course, hooks};

  explicit TestRace(CourseState cs) : course(std::move(cs)) {}

  // Set-up with car 0 on the keyboard and the given ghost slots, then the pre-start but for its last
  // frame, with the keys as the hooks say: the next frame is the first with the race running (the
  // clock still 0).
  void StartRunning(int ghosts = 0, int cars = 9) {
    BeginSimRace(race, course, ghosts, false);
    for (int f = 0; f < kStartFrames - 1; ++f) Frame(cars);
  }
  void Frame(int cars = 9) { RaceFrameLogic(c, wipe, cars); }
  void Frames(int n, int cars = 9) {
    for (int i = 0; i < n; ++i) Frame(cars);
  }
  CarRecord& car(int k = 0) { return race.Cars[k]; }
};

inline void PutLE(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The bytes of a course file: 10 + 16 N + 15 M bytes, the trailer equal to the lap length.
inline std::string CourseFileBytes(const CourseState& c) {
  std::string out;
  PutLE(out, static_cast<uint32_t>(c.LapLength), 4);
  PutLE(out, static_cast<uint32_t>(c.Segments.size()), 1);
  for (const CourseSegment& s : c.Segments) {
    uint32_t slope;
    std::memcpy(&slope, &s.Slope, 4);
    PutLE(out, static_cast<uint32_t>(s.Start), 4);
    PutLE(out, static_cast<uint32_t>(s.BaseHeight), 4);
    PutLE(out, slope, 4);
    PutLE(out, static_cast<uint32_t>(s.Length), 4);
  }
  PutLE(out, c.ObjectCount, 1);
  for (int i = 0; i < c.ObjectCount; ++i) {
    const CourseObject& o = c.Objects[i];
    uint32_t effect;
    std::memcpy(&effect, &o.Effect, 4);
    PutLE(out, static_cast<uint32_t>(o.Pos), 4);
    PutLE(out, static_cast<uint32_t>(o.Height), 4);
    PutLE(out, static_cast<uint16_t>(o.Reach), 2);
    PutLE(out, effect, 4);
    PutLE(out, o.SegIndex, 1);
  }
  PutLE(out, static_cast<uint32_t>(c.LapLength), 4);
  return out;
}

// The 4004 bytes of a replay or record file.
inline std::string ReplayFileBytes(const std::vector<int32_t>& events, int32_t time) {
  std::string out;
  for (int i = 0; i < kMaxEvents; ++i) {
    PutLE(out, static_cast<uint32_t>(i < static_cast<int>(events.size()) ? events[i] : 0), 4);
  }
  PutLE(out, static_cast<uint32_t>(time), 4);
  return out;
}

inline int32_t GetLE32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return static_cast<int32_t>(v);
}

}  // namespace race_testing
