// quirvane-course solve: plans a run on a course file and prints it; optionally writes it as a replay.
#include <cstdlib>
#include <ostream>

#include "data/file_io.h"
#include "data/replay_file.h"
#include "tools/course/planner.h"
#include "tools/course/tolerance.h"

namespace course_tool {

using namespace quirvane;

namespace {

// Assigns *out only after the whole file has parsed, so a false return leaves the caller's course
// as it was. The reason has already gone to err by then, and SolveCommand only has to return 1.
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

// The clock runs at 60 frames a second, so 3270 frames print as "54.50 s". A try that never
// finishes counts as 300000 frames and shows as "5000.00 s" in the jitter line.
std::string Seconds(int32_t frames) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f s", frames / 60.0);
  return buf;
}

// The game's qualifying time for a shipped course file (crs01.csd .. crs04.csd), 0 for any other.
int32_t QualifyingForName(const std::string& path) {
  static const int32_t kTimes[4] = {3270, 4500, 3780, 5400};
  // Both kinds of slash end the folder part, and a path without one is taken whole.
  const size_t slash = path.find_last_of("/\\");
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  // The match is on the exact name, and n counts from 1 while the table counts from 0: crs02.csd
  // gives kTimes[1], 4500 frames.
  for (int n = 1; n <= 4; ++n)
    if (name == CourseFileName(n)) return kTimes[n - 1];
  // With 0 the check in SolveCommand refuses --jitter and --robust unless --qualify supplies a
  // time.
  return 0;
}

// An event is a plain frame for a press and frame + kReleaseOffset for a release; the offset comes
// off again here and becomes the sign. The result has the form ParseEventsLine reads, so a printed
// run can be fed back with --run.
std::string EventText(const std::vector<int32_t>& events) {
  std::string s;
  for (int32_t e : events) s += e >= kReleaseOffset ? " -" + std::to_string(e - kReleaseOffset) : " +" + std::to_string(e);
  return s;
}

// A run to measure: a recorded run (.rpl), or a text with a line "events: -R +P ..." as this command
// prints it.
bool ReadRun(const std::string& path, std::vector<int32_t>* events, std::ostream& err) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes)) {
    err << path << ": cannot read the file\n";
    return false;
  }
  // The replay form is tried first, and only a file that fails as a replay is read as text. The
  // error message therefore comes from the text reader, whichever kind of file was meant.
  int32_t list[kMaxEvents];
  int32_t time = 0;
  events->clear();
  if (ParseReplayFile(bytes, list, &time)) {
    // The end mark is not copied, because the schedules handled here carry none. The index limit
    // also ends the loop when the list is full and has no mark.
    for (int i = 0; i < kMaxEvents && list[i] != kEndOfEvents; ++i) events->push_back(list[i]);
    return true;
  }
  std::string error;
  if (!ParseEventsLine(std::string(bytes.begin(), bytes.end()), events, &error)) {
    err << path << ": not a recorded run: " << error << "\n";
    return false;
  }
  return true;
}

}  // namespace

// Takes the schedule from one of three sources (a given run, the robust search or the planner),
// races it once more, and reports on that one result. Returns 0 on success, 1 when a file or a run
// fails, and 2 with the usage text for bad arguments.
int SolveCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string course_path, out_path;
  PlanOptions options;
  bool custom_passes = false;
  std::string run_path;
  // For jitter and robust, -1 means not asked for, since 0 is a valid amount: it races the run
  // unmoved.
  int jitter = -1, trials = 30, robust = -1, threads = 1;
  uint64_t seed = 1;
  int32_t qualifying = -1;
  for (size_t i = 0; i < args.size(); ++i) {
    // Each option checks that its values are there. One that comes last without its value matches
    // no branch, and as it starts with '-' it is not taken for the course either, so it ends in
    // the usage text.
    if (args[i] == "--out" && i + 1 < args.size()) {
      out_path = args[++i];
    } else if (args[i] == "--beam" && i + 1 < args.size()) {
      options.beam = std::atoi(args[++i].c_str());
    } else if (args[i] == "--speed-step" && i + 1 < args.size()) {
      options.speed_step = static_cast<float>(std::atof(args[++i].c_str()));
    } else if (args[i] == "--pass" && i + 3 < args.size()) {
      // Only the first --pass drops the default passes; the later ones add to the list in the
      // order given.
      if (!custom_passes) options.passes.clear();
      custom_passes = true;
      options.passes.push_back({static_cast<float>(std::atof(args[i + 1].c_str())), std::atoi(args[i + 2].c_str()),
                                std::max(1, std::atoi(args[i + 3].c_str()))});
      // Steps over the three values, and the loop's own ++i then reaches the next option.
      i += 3;
    } else if (args[i] == "--refine" && i + 2 < args.size()) {
      options.refine_passes = std::atoi(args[i + 1].c_str());
      options.refine_shift = std::atoi(args[i + 2].c_str());
      i += 2;
    } else if (args[i] == "--top" && i + 1 < args.size()) {
      options.press_cap = static_cast<float>(std::atof(args[++i].c_str()));
    } else if (args[i] == "--margin" && i + 1 < args.size()) {
      options.margin = static_cast<float>(std::atof(args[++i].c_str()));
    } else if (args[i] == "--no-flights") {
      options.check_flights = false;
    } else if (args[i] == "--gap" && i + 1 < args.size()) {
      options.min_gap = std::atoi(args[++i].c_str());
    } else if (args[i] == "--jitter" && i + 1 < args.size()) {
      jitter = std::atoi(args[++i].c_str());
    } else if (args[i] == "--trials" && i + 1 < args.size()) {
      trials = std::atoi(args[++i].c_str());
    } else if (args[i] == "--seed" && i + 1 < args.size()) {
      seed = std::strtoull(args[++i].c_str(), nullptr, 10);
    } else if (args[i] == "--robust" && i + 1 < args.size()) {
      robust = std::atoi(args[++i].c_str());
    } else if (args[i] == "--qualify" && i + 1 < args.size()) {
      qualifying = std::atoi(args[++i].c_str());
    } else if (args[i] == "--run" && i + 1 < args.size()) {
      run_path = args[++i];
    } else if (args[i] == "--threads" && i + 1 < args.size()) {
      threads = std::atoi(args[++i].c_str());
    } else if (course_path.empty() && !args[i].empty() && args[i][0] != '-') {
      course_path = args[i];
    } else {
      // An unknown option or a second file name lands here. Emptying the path makes the check
      // below print the usage, even if a course had been accepted before.
      course_path.clear();
      break;
    }
  }
  // A time given with --qualify wins over the one known for the file name.
  if (qualifying < 0 && !course_path.empty()) qualifying = QualifyingForName(course_path);
  const bool measured = jitter >= 0 || robust >= 0;
  // Written as !(step > 0) so that a step of "nan" is refused along with zero and negative ones. A
  // measurement needs a qualifying time, and --run excludes --robust because each of them supplies
  // the schedule.
  if (course_path.empty() || options.beam < 1 || !(options.speed_step > 0) || options.min_gap < 1 ||
      trials < 1 || threads < 1 || (measured && qualifying <= 0) || (!run_path.empty() && robust >= 0)) {
    err << "usage: quirvane-course solve FILE.csd [--out RUN.rpl] [--run RUN.rpl] [--jitter K] [--robust K]\n"
           "  search options: --beam N (states kept, 256)  --pass BAND CAP EVERY (repeatable: replaces the\n"
           "  default passes)  --speed-step S (0.05)  --gap FRAMES (between pedal changes, 1)  --top SPEED\n"
           "  (never press at or above it)  --refine PASSES SHIFT (3 3)  --no-flights  --margin SPEED (keep\n"
           "  only take-offs that fly the same way this much slower or faster)\n"
           "  timing: --run RUN.rpl (measure that run instead of planning one)  --jitter K (race it with every\n"
           "  pedal change moved by -K..K frames)  --trials N (30)  --seed S (1)  --robust K (choose the route\n"
           "  that qualifies most often under jitter K)  --qualify FRAMES (known for crs01..crs04.csd)\n"
           "  --threads N (1)\n";
    return 2;
  }
  CourseData course;
  if (!ReadCourse(course_path, &course, err)) return 1;
  std::vector<int32_t> events;
  std::string how;
  if (!run_path.empty()) {
    if (!ReadRun(run_path, &events, err)) return 1;
  } else if (robust >= 0) {
    RobustOptions ro;
    ro.qualifying = qualifying;
    ro.jitter = robust;
    ro.trials = trials;
    ro.seed = seed;
    ro.threads = threads;
    const RobustRoute route = FindRobustRoute(course, ro);
    if (!route.found) {
      err << course_path << ": no run found that finishes within the race's clock\n";
      return 1;
    }
    events = route.events;
    how = "robust route for jitter " + std::to_string(robust) + ", made from " + route.from;
    // With --robust alone the report uses the same jitter, tries and seed as the search, so it
    // shows the figures the route was chosen by.
    if (jitter < 0) jitter = robust;
  } else {
    const Plan plan = PlanRun(course, options);
    if (!plan.found) {
      err << course_path << ": no run found that finishes within the race's clock\n";
      return 1;
    }
    events = plan.events;
  }
  // Schedules from every source are raced here, since a run read with --run may not finish on this
  // course. The times printed and the time saved in the replay both come from this result.
  const SimResult r = RaceSchedule(course, events);
  if (r.FinishTime == kNotFinished) {
    err << course_path << ": the run does not finish within the race's clock\n";
    return 1;
  }
  if (!how.empty()) out << how << "\n";
  out << course_path << ": finish " << r.FinishTime << " frames (" << Seconds(r.FinishTime) << "), laps "
      << r.LapFrames[0] << " " << r.LapFrames[1] << " " << r.LapFrames[2] << ", " << events.size()
      << " events\n";
  out << "events:" << EventText(events) << "\n";
  // Where each pedal change falls on the course: lap, distance into it, speed and ground or air.
  {
    int32_t list[kMaxEvents];
    FillEventList(events, list);
    const std::vector<PathPoint> path = TracePath(course, list, r.FinishTime);
    out << "where:";
    for (int32_t e : events) {
      // The remainder takes the release offset off and leaves a press as it is.
      const int32_t frame = e % kReleaseOffset;
      // The first path point on that frame is printed. A change with no point at its frame gets no
      // entry.
      for (const PathPoint& p : path) {
        if (p.clock != frame) continue;
        char buf[96];
        std::snprintf(buf, sizeof buf, " %c%d lap %d at %.0f %.1f %s;", e >= kReleaseOffset ? '-' : '+', frame,
                      p.lap + 1, double(p.pos), double(p.speed), p.on_ground ? "road" : "air");
        out << buf;
        break;
      }
    }
    out << "\n";
  }
  // A run that no longer finishes has a loss measured against the 300000 mark, which is no real
  // time, so moved_time is tested before the loss is printed.
  const Cliff cliff = WorstCliff(course, events);
  if (cliff.moved_time == kNotFinished)
    out << "worst cliff: the run no longer finishes (falls or runs out of time)";
  else
    out << "worst cliff: " << cliff.loss << " frames (" << Seconds(cliff.loss) << ")";
  // Without any events the index is -1, so this test also guards events[cliff.event] below.
  if (cliff.event >= 0 && cliff.loss > 0)
    out << ", moving event" << EventText({events[cliff.event]}) << " one frame "
        << (cliff.shift < 0 ? "earlier" : "later") << " finishes "
        << (cliff.moved_time == kNotFinished ? std::string("never") : "at " + std::to_string(cliff.moved_time));
  out << "\n";
  if (jitter >= 0) {
    // The argument check has already made sure that qualifying is above 0 here.
    const JitterStats s = MeasureJitter(course, events, qualifying, jitter, trials, seed, threads);
    char share[32];
    std::snprintf(share, sizeof share, "%.1f %%", 100.0 * s.Share());
    out << "jitter " << jitter << ", " << s.trials << " tries, seed " << seed << ": " << s.qualified << " of "
        << s.trials << " qualify (" << share << ", qualifying time " << qualifying << "), median " << s.median
        << " (" << Seconds(s.median) << "), worst " << s.worst << " (" << Seconds(s.worst) << ")\n";
  }
  if (!out_path.empty()) {
    // Writing comes last, so a failure here still leaves the full report on out, but the command
    // returns 1.
    int32_t list[kMaxEvents];
    FillEventList(events, list);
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
