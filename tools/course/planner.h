// The planner: finds a fast pedal schedule for a course by racing it, frame by frame, through the
// game's own race logic (race_sim.h), keeping a beam of the most advanced distinct car states.
//
// Every frame each kept state is raced one frame on with the pedal held and with it released. States
// alike in ground contact, height and speed (to a speed step) are merged, keeping the one furthest
// along (a car further along at the same speed can do everything the other can, sooner); the pedal is
// no part of a state, as the next frame may set it either way. A car that falls where no road can
// catch it is dropped, and so is one that has just taken off and falls off whether it holds the pedal
// in the air or not (its flight is raced on to see). Of the rest, `beam` states go on (see Pass). The
// first state to finish gives the run; moving its events a few frames either way, or dropping pairs of
// them, is tried afterwards. The schedule is raced once more from the start with SimulateSchedule, and
// that result is the one reported, so a plan's time is always what the game itself produces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/game_state.h"
#include "data/course_file.h"
#include "race/race_sim.h"

namespace course_tool {

// The course variables a race reads, as the loader fills them from a course file.
quirvane::CourseState CourseStateFrom(const quirvane::CourseData& data);

// A stretch of one lap over which the pedal is decided beforehand (a driver's habit or mistake).
struct PedalRule {
  int lap = 0;          // 0, 1 or 2
  int32_t from = 0;     // lap distance where the rule begins
  int32_t to = 0;       // ... and where it ends
  bool held = false;    // true: the pedal is held over the stretch; false: it is released
};

struct PlanOptions {
  int beam = 256;              // states kept per frame
  float speed_step = 0.05f;    // speeds in one bucket of this size count as alike
  int height_step = 8;         // heights in one bucket of this size count as alike
  // The search runs once for each pass and keeps the best run. A pass says how the beam is cut down to
  // `beam` states (band width 0 keeps simply the states furthest along; otherwise at most band_cap
  // states of every band of speeds that wide on every road are taken before any more) and on which
  // frames the pedal may change (multiples of change_every). Different passes miss different runs.
  struct Pass {
    float band_width = 0;
    int band_cap = 0;
    int change_every = 1;
  };
  std::vector<Pass> passes = {{0.25f, 8, 1}, {0.25f, 8, 3}, {0, 0, 3}};
  int min_gap = 1;             // frames from one pedal change to the next
  bool check_flights = true;   // race every take-off on to its landing, and drop cars that fall off
  int refine_passes = 3;       // rounds of moving events afterwards (unconstrained runs only)
  int refine_shift = 3;        // ... by up to this many frames, in growing steps
  float press_cap = 0;         // above 0: the pedal is never pressed at or above this speed
  // Above 0: a take-off is kept only when a car this much slower or faster, or taking off up to three
  // quarters of a frame earlier or later on the ramp, would fly the same way (land on the same road,
  // through the same objects): no run hangs on a knife edge at a jump.
  float margin = 0;
  int max_events = 900;        // pedal changes allowed in one run
  std::vector<PedalRule> rules;
};

struct Plan {
  bool found = false;            // some state finished within the race's clock
  std::vector<int32_t> events;   // the pedal changes in recorded form (press t, release t + 20000)
  quirvane::SimResult result;    // the schedule raced again from the start
  int64_t frames_simulated = 0;  // car frames the search raced
  // The runs the other passes found (their events), slower or no faster than this one.
  std::vector<std::vector<int32_t>> others;
};

// Searches for the fastest run the options allow. Deterministic: the same course and options give the
// same plan.
Plan PlanRun(const quirvane::CourseData& course, const PlanOptions& options = {});

// The schedule as ScheduledPedal and a replay file hold it: the events, then the end mark (a release
// at a frame no race reaches), then zeros up to kMaxEvents.
void FillEventList(const std::vector<int32_t>& events, int32_t (&list)[quirvane::kMaxEvents]);

// Races the schedule (events without the end mark) from the start on the course: the game's result.
quirvane::SimResult RaceSchedule(const quirvane::CourseData& course, const std::vector<int32_t>& events);

// Races a recorded list (as a replay file holds it) as ghost car 1 beside an idle player and returns
// the ghost's finishing time (300000 when it does not finish before the race's clock runs out).
int32_t RaceAsGhost(const quirvane::CourseData& course, const int32_t (&list)[quirvane::kMaxEvents],
                    int32_t record_time);

// Races a recorded list as car 0 in replay mode (Playback 1) and returns its finishing time.
int32_t RaceAsReplay(const quirvane::CourseData& course, const int32_t (&list)[quirvane::kMaxEvents],
                     int32_t record_time);

// The car's path over a run, one sample per race frame from the first running frame on.
struct PathPoint {
  int32_t clock = 0;
  uint8_t lap = 0;
  float pos = 0, height = 0, speed = 0;
  bool on_ground = false, pedal = false;
};
std::vector<PathPoint> TracePath(const quirvane::CourseData& course, const int32_t (&list)[quirvane::kMaxEvents],
                                 int32_t record_time);

// solve FILE.csd [--out RUN.rpl] [--beam N]: plans a run and prints its time, lap times and events.
int SolveCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace course_tool
