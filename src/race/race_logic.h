// The race's logic: the frame steps that advance the clock and the cars, the car step (pedal, speed,
// motion, road contact, objects, gravity, laps), the particles and the standings. The race loop, the
// tools and the tests all call these same functions; whatever only a window has (the keyboard, sound,
// the player's finish with its files) reaches them through RaceHooks.
//
// Arithmetic: every float stored is rounded to float at the store, the expression before it runs in
// double, min and max are MinF/MaxF (float arguments, float result), roundings to integers go to the
// nearest with halves to even. A recorded run replays only because these rules hold on every build.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/game_state.h"

namespace quirvane {

inline constexpr int32_t kStartFrames = 120;     // pre-start frames; the race runs when StartCounter is 120
inline constexpr int32_t kClockLimit = 5999;     // RaceClock never passes it
inline constexpr int32_t kStillTime = 500000;    // a car whose RecordTime is this or more does not move
inline constexpr int32_t kUnrankedTime = 10800;  // ... this or more: neither drawn nor ranked
inline constexpr int32_t kExitEsc = 32;          // ExitTimer values of the four ways a race ends
inline constexpr int32_t kExitClock = 180;
inline constexpr int32_t kExitFall = 180;
inline constexpr int32_t kExitFinish = 300;
// EventIndex of a car whose list was full when it had another pedal change to record. The list is
// then kept as it was (its first kMaxEvents entries), but it no longer describes the run.
inline constexpr int16_t kEventsOverflowed = kMaxEvents + 1;
// Written behind the last event of a keyboard car when it finishes: a release at frame 10800, which
// no race reaches, so a replay never reads the older entries behind the run as its own events (the
// list is not cleared between races, and the course loader leaves a record's events in car 0). As a
// first event it also stands for a pedal held from the start to the finish.
inline constexpr int32_t kEndOfEvents = kReleaseOffset + kUnrankedTime;

enum class RaceSound : uint8_t { Start, SpeedUp, SlowDown, Lap, Goal };

// What the race logic asks of its surroundings. The window answers with the keyboard, the sound
// devices and the record files; a simulation answers with a schedule and ignores the rest.
class RaceHooks {
 public:
  virtual ~RaceHooks() = default;
  // Z or Space is down, for keyboard car K (Playback 0). Asked afresh for each check of each car.
  virtual bool AcceleratorDown(int K) = 0;
  // Esc is down; asked once per frame.
  virtual bool EscapeDown() { return false; }
  virtual void PlaySound(RaceSound) {}
  // The player's finish silences the engine ("stop Engine", "stop Engine_Air", "stop Accel_Off").
  virtual void StopEngineSound() {}
  // The player's pedal or ground state changed this frame: choose the engine sample again.
  virtual void UpdateEngineSound() {}
  // Car 0 has just finished (Finished, FinishTime and Finishers are set): the next course may open,
  // the run may become a record, the settings are saved.
  virtual void PlayerFinished() {}
  // A game event for the log: "lap CAR LAP", "finish CAR TIME", "exit CAUSE", "record N TIME".
  virtual void Trace(std::string_view) {}
};

// The state one race works on, and its hooks.
struct RaceContext {
  RaceState& Race;
  CourseState& Course;
  RaceHooks& Hooks;
};

// ---- the race frame ----

// Set-up steps for the cars and counters: every car 0..8 at the start line with Pedal = 1 - Playback,
// Place and Order 8 - i, FinishTime 300000; particles cleared; StartCounter 0, RaceClock 0,
// ExitTimer -1. Events are not cleared.
void ResetRaceCars(RaceState& race);

// One frame of race logic, in the race loop's order: clear EngineChanged, clock step, exit timer, Esc,
// the car steps of cars 0 .. cars - 1, the engine sound, the particles, the standings. WipeWidth is the
// race loop's wipe width (opened in the pre-start, closed in the last 32 frames of the ending).
// A simulation of the player's car alone passes cars = 1.
void RaceFrameLogic(RaceContext& c, int16_t& WipeWidth, int cars = 9);

// The clock step: the pre-start count (with the held-pedal rule for recordings that begin with a
// release) or the race clock, the start sound, the clock limit, car 0's lap frames.
void ClockStep(RaceContext& c, int16_t& WipeWidth, int cars = 9);
// The ending: ExitTimer counts down and the wipe closes in its last 32 frames.
void ExitTimerStep(RaceState& race, int16_t& WipeWidth);
// Esc abandons the race (32 frames) unless it is already ending.
void EscapeStep(RaceContext& c);

// True when the race is over: the race loop hands over at the top of the next frame.
inline bool RaceOver(const RaceState& race) { return race.ExitTimer == 0; }

// ---- the car step ----

// The whole car step for car K (0..8): PedalAndMotion, GroundCheck, ObjectCheck, Gravity, LapCheck.
void CarStep(RaceContext& c, int K);
// Release check, press check, coasting, move, height.
void PedalAndMotion(RaceContext& c, int K);
// Which road the car is on, lands on or leaves; sets OnGround.
void GroundCheck(RaceContext& c, int K);
// Objects on the car's next travel at its height change its speed (particles and sound for car 0).
void ObjectCheck(RaceContext& c, int K);
// Gravity in the air; the player's fall below -10000 ends the race.
void Gravity(RaceContext& c, int K);
// Completed laps, the finish after the third.
void LapCheck(RaceContext& c, int K);

// Hit particles fly on (once per frame while the race runs).
void MoveParticles(RaceState& race);
// Places of the cars 0 .. Entrants - 1 and the Order table.
void UpdateStandings(RaceState& race, const CourseState& course);

// ---- events ----

// The car's next event, or false when its list holds no more (index 1000 and beyond).
inline bool NextEvent(const CarRecord& car, int32_t* value) {
  if (car.EventIndex < 0 || car.EventIndex >= kMaxEvents) return false;
  *value = car.Events[car.EventIndex];
  return true;
}
// True when the car had more pedal changes in this race than its list can hold.
inline bool EventsOverflowed(const CarRecord& car) { return car.EventIndex > kMaxEvents; }
// Number of events the car has written or replayed in this race.
inline int EventCount(const CarRecord& car) {
  return car.EventIndex > kMaxEvents ? kMaxEvents : car.EventIndex;
}

// ---- the player's finish ----

enum class RecordRank : uint8_t { None, Best, Second };

// Where a finishing time ranks against the course's two records (ties count for the new run), with
// BestTimes moved accordingly: Best shifts the old best to second place.
RecordRank RankRecord(int32_t (&BestTimes)[2], int32_t FinishTime);

// Opens the next course when the current one is the last open one and was finished within its
// qualifying time. True when it opened.
bool OpenNextCourse(SettingsState& settings, const CourseState& course, int32_t FinishTime);

}  // namespace quirvane
