// Races of the whole game for the race tests: a game directory with a fixture course, the settings
// the race reads, one race from start-up, and what the log tells of each car.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/form1.h"
#include "platform/headless/headless_system.h"
#include "race_support.h"
#include "test_support.h"

namespace race_testing {

// A copy of the game directory with the given course as course 1 and no ghost, record or settings
// file.
class RaceGameDir : public testing_support::GameDirCopy {
 public:
  explicit RaceGameDir(const CourseState& course) {
    std::filesystem::remove_all(path() / "gst");
    std::filesystem::remove(path() / "sdt.dat");
    testing_support::WriteFile(path() / "crs01.csd", CourseFileBytes(course));
  }
  // The settings file the race reads at start-up.
  void Settings(uint8_t ghost_mode, uint8_t frame_skip, uint8_t se_mode = 2) const {
    testing_support::ScopedChdir cd(path());
    platform::HeadlessSystem sys;
    quirvane::Form1 form(sys);
    form.CoursesOpen = 1;
    form.GhostMode = ghost_mode;
    form.GhostSet = 0;
    form.BgmOn = 1;
    form.SeMode = se_mode;
    form.FrameSkip = frame_skip;
    form.NightMode = 0;
    form.SaveSettings();
  }
};

// One race on course `course_no` from start-up, in replay mode when asked.
inline std::unique_ptr<testing_support::GameRun> RunRace(const std::filesystem::path& dir, const std::string& keys,
                                                         bool replay = false, int course_no = 1) {
  auto run = std::make_unique<testing_support::GameRun>();
  std::vector<platform::KeyTimelineEntry> timeline;
  std::string error;
  if (!platform::ParseKeyScript(keys, &timeline, &error)) throw std::runtime_error(error);
  run->sys.SetKeyTimeline(std::move(timeline));
  run->sys.SetCloseAtFrame(12000);
  testing_support::ScopedChdir cd(dir);
  run->form = std::make_unique<quirvane::Form1>(run->sys);
  run->form->DirectRaceCourse = static_cast<uint8_t>(course_no);
  run->form->ReplayMode = replay ? 1 : 0;
  run->form->Form_Load();
  run->sys.Finish();
  return run;
}

// A key script from the race clock: Z held from the first pre-start frame when held_at_start, the
// pre-start lines (frames below 119), then the schedule's events (the clock is 0 in game frame 119).
inline std::string KeysFor(const std::vector<int32_t>& schedule, bool held_at_start, const std::string& pre_start = "") {
  std::ostringstream out;
  out << "0 " << (held_at_start ? "Z" : "-") << "\n" << pre_start;
  for (int32_t e : schedule) {
    const bool release = e >= kReleaseOffset;
    out << (e - (release ? kReleaseOffset : 0)) + 119 << (release ? " -" : " Z") << "\n";
  }
  return out.str();
}

// The race as the log tells it, for one car.
struct Outcome {
  std::vector<std::string> laps;  // "FRAME lap CAR N" lines
  std::string finish;              // "FRAME finish CAR TIME"
  int32_t time = -1;
  int64_t frame = -1;
};

inline Outcome OutcomeOf(const testing_support::GameRun& run, int car) {
  Outcome out;
  const std::string lap = " lap " + std::to_string(car) + " ";
  const std::string fin = " finish " + std::to_string(car) + " ";
  for (const std::string& line : run.sys.Log()) {
    if (line.find(lap) != std::string::npos) out.laps.push_back(line);
    const size_t at = line.find(fin);
    if (at != std::string::npos && out.frame < 0) {
      out.finish = line;
      out.frame = std::stoll(line);
      out.time = std::stoi(line.substr(at + fin.size()));
    }
  }
  return out;
}

inline std::string Laps(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l.substr(0, l.find(' ')) + ";";
  return out;
}

}  // namespace race_testing
