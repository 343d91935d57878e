// quirvane-course solve: plans a run on a course file and prints it; optionally writes it as a replay.
#include <cstdlib>
#include <ostream>

#include "data/file_io.h"
#include "data/replay_file.h"
#include "tools/course/planner.h"

namespace course_tool {

using namespace quirvane;

namespace {

bool ReadCourse(const std::string& path, CourseData* out, std::ostream& err) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes)) {
    err << path << ": cannot read the file\n";
    return false;
  }
  const CourseParseResult parsed = ParseCourseFile(bytes);
  if (parsed.Error != CourseFileError::None) {
    err << path << ": invalid course file: " << DescribeCourseFileError(parsed, bytes.size()) << "\n";
    return false;
  }
  *out = parsed.Data;
  return true;
}

std::string Seconds(int32_t frames) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f s", frames / 60.0);
  return buf;
}

}  // namespace

int SolveCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string course_path, out_path;
  PlanOptions options;
  bool custom_passes = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--out" && i + 1 < args.size()) {
      out_path = args[++i];
    } else if (args[i] == "--beam" && i + 1 < args.size()) {
      options.beam = std::atoi(args[++i].c_str());
    } else if (args[i] == "--speed-step" && i + 1 < args.size()) {
      options.speed_step = static_cast<float>(std::atof(args[++i].c_str()));
    } else if (args[i] == "--pass" && i + 3 < args.size()) {
      if (!custom_passes) options.passes.clear();
      custom_passes = true;
      options.passes.push_back({static_cast<float>(std::atof(args[i + 1].c_str())), std::atoi(args[i + 2].c_str()),
                                std::max(1, std::atoi(args[i + 3].c_str()))});
      i += 3;
    } else if (args[i] == "--refine" && i + 2 < args.size()) {
      options.refine_passes = std::atoi(args[i + 1].c_str());
      options.refine_shift = std::atoi(args[i + 2].c_str());
      i += 2;
    } else if (args[i] == "--top" && i + 1 < args.size()) {
      options.press_cap = static_cast<float>(std::atof(args[++i].c_str()));
    } else if (args[i] == "--no-flights") {
      options.check_flights = false;
    } else if (args[i] == "--gap" && i + 1 < args.size()) {
      options.min_gap = std::atoi(args[++i].c_str());
    } else if (course_path.empty() && !args[i].empty() && args[i][0] != '-') {
      course_path = args[i];
    } else {
      course_path.clear();
      break;
    }
  }
  if (course_path.empty() || options.beam < 1 || !(options.speed_step > 0) || options.min_gap < 1) {
    err << "usage: quirvane-course solve FILE.csd [--out RUN.rpl]\n"
           "  search options: --beam N (states kept, 256)  --pass BAND CAP EVERY (repeatable: replaces the\n"
           "  default passes)  --speed-step S (0.05)  --gap FRAMES (between pedal changes, 1)  --top SPEED\n"
           "  (never press at or above it)  --refine PASSES SHIFT (3 3)  --no-flights\n";
    return 2;
  }
  CourseData course;
  if (!ReadCourse(course_path, &course, err)) return 1;
  const Plan plan = PlanRun(course, options);
  if (!plan.found) {
    err << course_path << ": no run found that finishes within the race's clock\n";
    return 1;
  }
  const SimResult& r = plan.result;
  out << course_path << ": finish " << r.FinishTime << " frames (" << Seconds(r.FinishTime) << "), laps "
      << r.LapFrames[0] << " " << r.LapFrames[1] << " " << r.LapFrames[2] << ", " << plan.events.size()
      << " events\n";
  out << "events:";
  for (int32_t e : plan.events) {
    if (e >= kReleaseOffset)
      out << " -" << e - kReleaseOffset;
    else
      out << " +" << e;
  }
  out << "\n";
  if (!out_path.empty()) {
    int32_t list[kMaxEvents];
    FillEventList(plan.events, list);
    const std::vector<uint8_t> bytes = SerializeReplay(list, r.FinishTime);
    std::string error;
    if (!WriteFileReplacing(out_path, bytes.data(), bytes.size(), &error)) {
      err << "quirvane-course: " << error << "\n";
      return 1;
    }
  }
  return 0;
}

}  // namespace course_tool
