/*
 * Turns the arguments of two subcommands into calls of the compiler, parser and checker, and their
 * results into text and an exit status. Compiling goes from source to CourseData to bytes to a
 * file; checking starts from a file's bytes and ends in a printed report.
 */
#include "tools/course/course_commands.h"

#include "data/course_file.h"
#include "data/file_io.h"
#include "tools/course/course_check.h"
#include "tools/course/course_source.h"

namespace course_tool {

int CompileCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) {
    err << "usage: quirvane-course compile SOURCE OUT.csd\n";
    return 2;
  }
  quirvane::CourseData course;
  std::vector<std::string> errors;
  // Compile errors end the command before the output path is touched, so a file already there
  // keeps its contents.
  if (!CompileCourseSourceFile(args[0], &course, &errors)) {
    for (const std::string& e : errors) err << e << "\n";
    err << args[1] << " not written\n";
    return 1;
  }
  const std::vector<uint8_t> bytes = quirvane::SerializeCourseFile(course);
  std::string error;
  if (!quirvane::WriteFileReplacing(args[1], bytes.data(), bytes.size(), &error)) {
    err << "quirvane-course: " << error << "\n";
    return 1;
  }
  // Warnings are worked out after the file is written and leave the status at 0.
  const CourseCheck check = CheckCourse(course);
  for (const std::string& w : check.Warnings) err << args[0] << ": warning: " << w << "\n";
  out << args[1] << ": " << bytes.size() << " bytes, lap length " << course.LapLength << ", "
      << course.Segments.size() << " segments, " << course.Objects.size() << " objects\n";
  return 0;
}

int CheckCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1) {
    err << "usage: quirvane-course check FILE.csd\n";
    return 2;
  }
  std::vector<uint8_t> bytes;
  if (!quirvane::ReadWholeFile(args[0], &bytes)) {
    err << args[0] << ": cannot read the file\n";
    return 1;
  }
  const quirvane::CourseParseResult parsed = quirvane::ParseCourseFile(bytes);
  if (parsed.Complete) {
    out << FormatCourseReport(args[0], parsed.Data, CheckCourse(parsed.Data));
    // Serializing the parsed course again gives the length it occupies: a file of 120 bytes whose
    // course takes 100 gets a note of 20. The comparison keeps the unsigned subtraction from
    // wrapping.
    const size_t used = quirvane::SerializeCourseFile(parsed.Data).size();
    if (bytes.size() > used)
      out << "note: " << bytes.size() - used << " bytes after the trailer (ignored by the game)\n";
  }
  if (parsed.Error != quirvane::CourseFileError::None) {
    err << args[0] << ": invalid course file: " << quirvane::DescribeCourseFileError(parsed, bytes.size())
        << " (the game would refuse it)\n";
    return 1;
  }
  return 0;
}

}  // namespace course_tool
