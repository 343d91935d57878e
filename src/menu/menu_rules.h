// The menu's option rules as plain functions: course stepping with wrap-around, the ghost option
// cycle, and the record check after a course change.
#pragma once

#include <algorithm>
#include <cstdint>

#include "app/game_state.h"

namespace quirvane {

// A course has a record when its best time is below three minutes (10800 frames); no record is 999999.
inline bool HasRecord(int32_t best_time) { return best_time < 10800; }

// Courses that can be chosen: the open ones, at most four (five open means all four are done), and at
// least one, so the stepping below never divides by zero.
inline int SelectableCourses(uint8_t courses_open) { return std::clamp<int>(courses_open, 1, 4); }

// Down: the next course, from the last back to 1.
inline uint8_t NextCourse(uint8_t course_no, uint8_t courses_open) {
  const int n = SelectableCourses(courses_open);
  return static_cast<uint8_t>(course_no % n + 1);
}

// Up: the previous course, from 1 round to the last; stays 1 with one course.
inline uint8_t PreviousCourse(uint8_t course_no, uint8_t courses_open) {
  const int n = SelectableCourses(courses_open);
  return static_cast<uint8_t>((course_no + std::max(n - 2, 0)) % n + 1);
}

// Key C: off -> ghost set "s" -> ghost set "f" -> the records (only with a record) -> off.
inline void StepGhostOption(uint8_t& ghost_mode, uint8_t& ghost_set, bool has_record) {
  if (ghost_mode == 0) {
    ghost_mode = 1;
    ghost_set = 0;
  } else if (ghost_mode == 1 && ghost_set == 0) {
    ghost_set = 1;
  } else if (ghost_mode == 1) {
    ghost_mode = has_record ? 2 : 0;
  } else if (ghost_mode == 2) {
    ghost_mode = 0;
  }
}

// After a course change: without a record there is nothing to replay or race against.
inline void ApplyRecordCheck(SettingsState& s, int32_t best_time) {
  if (best_time > 10800) {
    if (s.ReplayMode == 1) s.ReplayMode = 0;
    if (s.GhostMode == 2) s.GhostMode = 0;
  }
}

}  // namespace quirvane
