// Checks of a course for its designer: a summary, and warnings about things the game accepts but a
// designer rarely means.
#pragma once

#include <string>
#include <vector>

#include "data/course_file.h"

namespace course_tool {

// Heights the menu's side view shows (its band is 85 pixels high, 100 height units to a pixel, with
// height 0 at y 70).
inline constexpr int kSideViewLowest = -1500;
inline constexpr int kSideViewHighest = 7000;

struct CourseCheck {
  double LowestHeight = 0, HighestHeight = 0;  // over segment ends and object tips
  int SpeedUps = 0, SlowDowns = 0;             // objects by the sign of their effect
  std::vector<std::string> Warnings;
};

// Looks at a course that the game would load: distances of the lap not covered by any road (but for
// gaps that begin where a ramp ends: those are jumps), objects
// whose segment index names no segment, objects that can never be hit, heights outside the side view,
// segments without length or outside the lap, downhill segments that cannot hold a car, a lap end
// below every road at the start.
CourseCheck CheckCourse(const quirvane::CourseData& course);

// The summary and the segment and object tables, then the warnings, as the check command prints them.
std::string FormatCourseReport(const std::string& name, const quirvane::CourseData& course,
                               const CourseCheck& check);

}  // namespace course_tool
