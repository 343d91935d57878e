// Course part of the content builder: compiles content/courses/crs01.txt .. crs04.txt into
// crs01.csd .. crs04.csd.
#include <cstdio>
#include <string>
#include <vector>

#include "content/content.h"
#include "data/course_file.h"
#include "data/file_io.h"
#include "tools/course/course_source.h"

namespace content {

// Stops at the first course that fails, leaving the files already written in place. The target
// directory must exist unless the write helper creates it.
bool BuildCourses(const std::string& dir, std::string* error) {
  for (int n = 1; n <= 4; ++n) {
    char stem[16];
    // Two digits with a leading zero, so n = 3 gives crs03.
    std::snprintf(stem, sizeof stem, "crs%02d", n);
    const std::string source = SourceDir() + "/courses/" + stem + ".txt";
    quirvane::CourseData course;
    std::vector<std::string> errors;
    if (!course_tool::CompileCourseSourceFile(source, &course, &errors)) {
      *error = "";
      // Joins all the compiler's messages, one per line, with no newline before the first.
      for (const std::string& e : errors) *error += (error->empty() ? "" : "\n") + e;
      return false;
    }
    const std::vector<uint8_t> bytes = quirvane::SerializeCourseFile(course);
    if (!quirvane::WriteFileReplacing(dir + "/" + quirvane::CourseFileName(n), bytes.data(), bytes.size(), error))
      return false;
  }
  return true;
}

}  // namespace content
