// The ghost runs that come with the game: for every course two sets of eight recorded runs, made by
// driving the course through the race logic. Set "f" (ghost set 1) runs from the planner's best down
// to a little slower than the course's qualifying time; set "s" (ghost set 0) is a field a beginner can
// beat, every run slower than the qualifying time, some with a mistake.
//
// The other runs are the planner's too, driven with a handicap: a top speed of the driver's own, holding
// the pedal through one of the places where the best run lifts (which costs a jump or a speed-up, or
// drops the car to a lower road), or lifting for a while on a straight, always with a few frames
// between pedal changes. The planner makes the best of the handicap, and each run's time is the one
// the race code gives its events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/course_file.h"

namespace content {

struct GhostRun {
  std::vector<int32_t> events;  // recorded form, without the end mark
  int32_t time = 0;             // finishing time in frames, as the race produces it
  bool mistake = false;         // missed a speed-up or hit a slow-down that the best run did not
  std::string how;              // how it was driven, for the build's report
};

struct GhostSets {
  GhostRun fast[8];  // set "f", fastest first
  GhostRun slow[8];  // set "s", fastest first
  int32_t best = 0;  // the planner's best time
};

// Makes both sets for a course with the given qualifying time. False (with a reason) when the course
// has no run that finishes, or not enough different runs for both sets.
bool MakeGhostSets(const quirvane::CourseData& course, int32_t qualifying, GhostSets* sets, std::string* error);

}  // namespace content
