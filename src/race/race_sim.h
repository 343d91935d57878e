// Races without a window, for the tools, the tests and the benchmarks. They run the very functions the
// race loop runs (race_logic.h); only the keyboard is replaced by a pedal schedule and the sounds, the
// log and the player's finish with its files are left out.
//
// A planner typically does:
//
//   RaceState race;                       // one per search thread; reused from run to run
//   BeginSimRace(race, course, 0, false); // car 0 driven by the schedule, no ghosts
//   ScheduledPedal pedal(race, events, count);
//   RaceContext c{race, course, pedal};
//   int16_t wipe = 640;
//   while (!RaceOver(race) && race.Cars[0].Finished == 0) RaceFrameLogic(c, wipe, 1);
//
// or SimulateSchedule below. A search that branches copies the RaceState (or just Cars[0], Pedal[0],
// StartCounter, RaceClock, ExitTimer and the Particles) and the objects' Hit[0] flags.
#pragma once

#include <cstdint>

#include "app/game_state.h"
#include "race/race_logic.h"

namespace quirvane {

// The accelerator of a keyboard car following a list of pedal events in the recorded form (a press at
// race frame t is t, a release at t is t + 20000, ascending in t): held through the pre-start when the
// first event is a release, and from frame t on as the last event at or before t says. A keyboard car
// driven by it records exactly these events, provided presses and releases alternate and no two fall
// on the same frame. An empty list is a pedal never pressed; {kEndOfEvents} is one held all race (and
// is also what such a run's recording begins with). To go on from a copied mid-race state, give the
// remaining events: the pedal starts as held when the first of them is a release.
class ScheduledPedal : public RaceHooks {
 public:
  ScheduledPedal(const RaceState& race, const int32_t* events, int count);
  bool AcceleratorDown(int K) override;

 private:
  const RaceState& race_;
  const int32_t* events_;
  int count_;
  int next_ = 0;
  bool held_;
};

// Hooks that ignore everything and never press: for races in which every car replays its events.
class NoInputHooks : public RaceHooks {
 public:
  bool AcceleratorDown(int) override { return false; }
};

// The race set-up without files, on a course already in place: every object's Hit flags cleared,
// LapFrames 0, Finishers 0; cars 1 .. ghosts replay the events and RecordTime the caller put into
// them (Playback 1; each valid recording counts in Entrants), cars ghosts + 1 .. 8 are empty slots;
// car 0 replays its events when player_replays (its RecordTime as the caller set it), otherwise it is
// driven by the hooks with RecordTime 0. Then the cars and counters are reset as at a race start.
void BeginSimRace(RaceState& race, CourseState& course, int ghosts, bool player_replays);

struct SimResult {
  int32_t FinishTime = kNotFinished;  // RaceClock at the third lap; 300000 when not finished
  int32_t LapFrames[3] = {};          // frames of each lap (as the head-up display counts them)
  int Events = 0;                     // events the run recorded
  bool Overflowed = false;            // more pedal changes than the list holds
  bool Fell = false;                  // below -10000: the race ends 180 frames later
  int32_t Frames = 0;                 // race frames simulated, pre-start included
};

// Races car 0 alone with the schedule from set-up until it finishes or the race is over (clock limit,
// fall). race is scratch space, events and RecordTime of car 0 are its recording afterwards.
SimResult SimulateSchedule(RaceState& race, CourseState& course, const int32_t* events, int count);

}  // namespace quirvane
