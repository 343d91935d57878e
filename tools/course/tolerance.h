// How forgiving a run is to a human's timing: every pedal change moved by a few frames at random (the
// jitter measure), the worst that moving one change by one frame can cost (the cliff), and a search for
// the route whose tries qualify most often under jitter (the robust route). Every figure comes from
// racing the changed schedule from the start with the game's race code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/course_file.h"
#include "race/race_sim.h"

namespace course_tool {

// The schedule (recorded form, no end mark) with event i moved by shifts[i] frames. The pedal is
// released over the union of the moved lifts (a release up to the next press; a first press means
// released from the start, a last release released to the end): a lift whose press comes at or before
// its release vanishes, and lifts that touch become one. No event comes before frame 0.
std::vector<int32_t> ShiftedSchedule(const std::vector<int32_t>& events, const std::vector<int32_t>& shifts);

// Reads the pedal changes of a line "events: -R +P ..." (as `quirvane-course solve` prints it) from a
// text: presses +FRAME and releases -FRAME in turn, frames ascending. False with a reason otherwise.
bool ParseEventsLine(const std::string& text, std::vector<int32_t>* events, std::string* error);

struct JitterStats {
  int trials = 0;
  int qualified = 0;         // tries that finish at or under the qualifying time
  int finished = 0;          // tries that finish at all
  int32_t median = 0;        // median finishing time (300000 for a try that does not finish)
  int32_t worst = 0;         // slowest finishing time
  bool own_qualifies = false;  // the run itself, unmoved, qualifies (set by the robust search)
  double Share() const { return trials > 0 ? double(qualified) / trials : 0; }
};

// Races the run `trials` times, each with every pedal change moved by its own random whole offset in
// -k..k. The offsets depend only on the seed, the try and the event's place in the list, so the same
// seed gives the same tries on every machine (and with any number of threads racing them).
JitterStats MeasureJitter(const quirvane::CourseData& course, const std::vector<int32_t>& events, int32_t qualifying,
                          int k, int trials, uint64_t seed, int threads = 1);

struct Cliff {
  int32_t time = 0;      // the run's own finishing time
  int32_t loss = 0;      // the largest time lost by moving one change by one frame (0: none costs time)
  int event = -1;        // which change, -1 when the run has none
  int shift = 0;         // -1 earlier, +1 later
  int32_t moved_time = 0;  // the finishing time with that change moved
};

// Moves every pedal change of the run one frame earlier and one later, one at a time.
Cliff WorstCliff(const quirvane::CourseData& course, const std::vector<int32_t>& events);

struct RobustOptions {
  int32_t qualifying = 0;
  int jitter = 6;        // K of the jitter the route is chosen for
  int trials = 60;       // tries per measurement during the search
  uint64_t seed = 1;
  int rounds = 4;        // rounds of moving the events of each improved start
  int climbed = 4;       // how many of the best starts are improved
  int centre_reach = 40; // frames either way a change is tried when it is centred
  int threads = 1;       // threads racing the tries of one measurement
  // Top speeds (below the best run's) of the planner's extra starting runs.
  std::vector<double> top_speeds_below = {0.5, 1, 2, 3, 5};
  // Least frames between pedal changes of the planner's extra starting runs (fewer, longer lifts).
  std::vector<int> min_gaps = {8, 16, 30};
  // Speed margins of the planner's extra starting runs that fly every jump the same way a little
  // slower or faster.
  std::vector<float> margins = {0.1f, 0.2f, 0.3f, 0.5f};
};

struct RobustRoute {
  bool found = false;
  std::vector<int32_t> events;
  quirvane::SimResult result;
  JitterStats stats;     // measured with the search's own tries
  std::string from;      // the planner's run it was made from
};

// Starts from the planner's runs (its best, the runs of its other searches, runs with a top speed of
// their own, runs with a least gap between pedal changes and runs with a take-off margin), moves each
// pedal change to the middle of the frames over which that run still qualifies, then moves changes
// and whole lifts by 1 to 32 frames while that raises the share of qualifying tries under jitter (or
// as many, with more tries finishing at all, or as many of those, with a lower median). Of every run
// measured on the way, the one chosen qualifies itself and has the largest share, by the same order.
// Deterministic.
RobustRoute FindRobustRoute(const quirvane::CourseData& course, const RobustOptions& options);

}  // namespace course_tool
