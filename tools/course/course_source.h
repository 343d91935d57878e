// The readable course description (docs/course-format.md) and its compiler into course data.
#pragma once

#include <string>
#include <vector>

#include "data/course_file.h"

namespace course_tool {

// Compiles the text of a course description. file_name is used only in messages. On success fills
// *out (trailer = lap length) and returns true; otherwise returns false with one "FILE:LINE: message"
// per problem in *errors and leaves *out alone.
bool CompileCourseSource(const std::string& text, const std::string& file_name, quirvane::CourseData* out,
                         std::vector<std::string>* errors);

// Reads and compiles a course description file; a file that cannot be read is one error.
bool CompileCourseSourceFile(const std::string& path, quirvane::CourseData* out, std::vector<std::string>* errors);

}  // namespace course_tool
