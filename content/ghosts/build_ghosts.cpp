// Ghost part of the content builder: drives the compiled courses crs01.csd .. crs04.csd and writes the
// two ghost sets of each, gst/gst0N1s.rpl .. gst0N8s.rpl and gst/gst0N1f.rpl .. gst0N8f.rpl.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "content/content.h"
#include "content/ghosts/ghost_runs.h"
#include "data/course_file.h"
#include "data/file_io.h"
#include "data/replay_file.h"
#include "tools/course/planner.h"

namespace content {

namespace {

using namespace quirvane;

constexpr int32_t kQualifying[4] = {3270, 4500, 3780, 5400};

struct CourseJob {
  int course_no = 0;
  CourseData data;
  GhostSets sets;
  bool ok = false;
  std::string error;
};

void MakeSets(CourseJob* job) {
  job->ok = MakeGhostSets(job->data, kQualifying[job->course_no - 1], &job->sets, &job->error);
  if (!job->ok) return;
  // Every file must finish at its recorded time when the game races it, as a ghost and as a replay.
  for (int set = 0; set < 2 && job->ok; ++set) {
    for (int n = 0; n < 8; ++n) {
      const GhostRun& run = set == 0 ? job->sets.slow[n] : job->sets.fast[n];
      int32_t list[kMaxEvents];
      course_tool::FillEventList(run.events, list);
      if (course_tool::RaceAsGhost(job->data, list, run.time) != run.time ||
          course_tool::RaceAsReplay(job->data, list, run.time) != run.time) {
        char message[96];
        std::snprintf(message, sizeof message, "ghost %d of set %s does not finish at its time %d", n + 1,
                      set == 0 ? "s" : "f", run.time);
        job->ok = false;
        job->error = message;
        return;
      }
    }
  }
}

}  // namespace

bool BuildGhosts(const std::string& dir, std::string* error) {
  std::vector<CourseJob> jobs(4);
  for (int n = 1; n <= 4; ++n) {
    CourseJob& job = jobs[n - 1];
    job.course_no = n;
    std::vector<uint8_t> bytes;
    const std::string path = dir + "/" + CourseFileName(n);
    if (!ReadWholeFile(path, &bytes)) {
      *error = path + ": cannot read the course (the courses are built first)";
      return false;
    }
    const CourseParseResult parsed = ParseCourseFile(bytes);
    if (parsed.Error != CourseFileError::None) {
      *error = path + ": " + DescribeCourseFileError(parsed, bytes.size());
      return false;
    }
    job.data = parsed.Data;
  }
  // The courses are independent: two threads take them in turn, the longest first. Each course's
  // runs are the same whichever thread makes them.
  const int order[4] = {3, 1, 2, 0};
  std::atomic<int> next{0};
  auto work = [&] {
    for (int k = next++; k < 4; k = next++) MakeSets(&jobs[order[k]]);
  };
  std::thread other(work);
  work();
  other.join();

  std::error_code ec;
  std::filesystem::create_directories(dir + "/gst", ec);
  for (const CourseJob& job : jobs) {
    if (!job.ok) {
      *error = CourseFileName(job.course_no) + ": " + job.error;
      return false;
    }
    for (int set = 0; set < 2; ++set) {
      for (int n = 0; n < 8; ++n) {
        const GhostRun& run = set == 0 ? job.sets.slow[n] : job.sets.fast[n];
        int32_t list[kMaxEvents];
        course_tool::FillEventList(run.events, list);
        const std::vector<uint8_t> bytes = SerializeReplay(list, run.time);
        char name[8];
        std::snprintf(name, sizeof name, "0%d%d", job.course_no, n + 1);
        const std::string path = dir + "/" + ReplayPath(name, 0, static_cast<uint8_t>(set == 0 ? 0 : 1));
        if (!WriteFileReplacing(path, bytes.data(), bytes.size(), error)) return false;
      }
    }
    std::printf("ghosts %s: best %d; set f %d..%d; set s %d..%d\n", CourseFileName(job.course_no).c_str(),
                job.sets.best, job.sets.fast[0].time, job.sets.fast[7].time, job.sets.slow[0].time,
                job.sets.slow[7].time);
  }
  return true;
}

}  // namespace content
