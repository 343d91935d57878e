// The side view of a whole course for its designer: road segments, objects coloured by effect, the
// start and finish lines, and optionally the path a recorded run takes over it, lap by lap.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "data/course_file.h"
#include "platform/surface.h"
#include "tools/course/planner.h"

namespace course_tool {

struct PlotScale {
  int distance_per_pixel = 10;  // across, as in the menu's side view
  int height_per_pixel = 10;    // up; chosen so that the course's heights fill the picture
  int left = 0, top = 0;        // picture position of distance 0 and of the highest height shown
  int highest = 0;              // height at the top edge of the plot area
};

// Draws the course (and the path, when given) into *picture, sized to fit, distance_per_pixel distance
// units to a pixel across. path as TracePath gives it.
PlotScale PlotCourse(const quirvane::CourseData& course, const std::vector<PathPoint>* path,
                     platform::Surface* picture, int distance_per_pixel = 10);

// plot FILE.csd OUT.png [--run RUN.rpl] [--across UNITS]
int PlotCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace course_tool
