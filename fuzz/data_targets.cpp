// Fuzz targets of the game's data files: course files (alone and through the loader with a race on
// them), replay files raced as a ghost and watched as a replay, the settings file.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/form1.h"
#include "data/course_file.h"
#include "data/file_io.h"
#include "data/replay_file.h"
#include "data/settings_file.h"
#include "fuzz/targets.h"
#include "platform/headless/headless_system.h"
#include "race/race_logic.h"
#include "race/race_sim.h"

namespace fuzz_targets {

namespace {

using namespace quirvane;

constexpr int kMaxFrames = 4000;  // enough for starts, jumps, falls and laps; keeps every run short

void WriteBytes(const char* path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path, "wb");
  Require(f != nullptr, "the scratch file can be written");
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// One main window for the whole run: making one per input would cost more than the input.
Form1& Window() {
  static platform::HeadlessSystem sys;
  static Form1 form(sys);
  return form;
}

// The standings hold every entrant once, however the cars move.
void RequireStandings(const RaceState& race) {
  bool seen[9] = {};
  for (int p = 0; p < race.Entrants; ++p) {
    Require(race.Order[p] < race.Entrants && !seen[race.Order[p]], "the standings are a permutation of the entrants");
    seen[race.Order[p]] = true;
  }
}

// Runs the race already set up until it is over or kMaxFrames have passed.
void RunRace(RaceState& race, CourseState& course, RaceHooks& hooks) {
  RaceContext c{race, course, hooks};
  int16_t wipe = 640;
  for (int frame = 0; frame < kMaxFrames && !RaceOver(race); ++frame) {
    RaceFrameLogic(c, wipe);
    RequireStandings(race);
  }
}

// A small course with what makes races interesting: a ramp into the air, a gap to fall through, a
// second level above the first, objects that speed up and slow down.
CourseState& FixedCourse() {
  static CourseState course = [] {
    CourseState c;
    c.LapLength = 3000;
    c.Segments = {{0, 0, 0.0f, 800}, {800, 0, 0.25f, 300}, {1300, 0, 0.0f, 900}, {1500, 200, 0.0f, 600},
                  {2200, 0, -0.125f, 800}};
    c.SegmentCount = static_cast<uint8_t>(c.Segments.size());
    c.Objects.resize(3);
    c.Objects[0] = {400, 0, 40, 2.0f, 0, {}};
    c.Objects[1] = {1700, 200, 30, -1.5f, 3, {}};
    c.Objects[2] = {2600, -60, 50, 3.0f, 4, {}};
    c.ObjectCount = 3;
    return c;
  }();
  return course;
}

// Pedal events taken from the input's first bytes, for a driven car.
std::vector<int32_t> PedalFrom(const uint8_t* data, size_t size) {
  std::vector<int32_t> events;
  int32_t t = 0;
  bool down = true;
  for (size_t i = 0; i < size && i < 64; ++i) {
    t += data[i];
    events.push_back(down ? t : t + kReleaseOffset);
    down = !down;
  }
  return events;
}

void RaceReplay(const uint8_t* data, size_t size, bool as_player) {
  static RaceState race;
  int32_t stored = 0;
  CarRecord& car = race.Cars[as_player ? 0 : 1];
  std::vector<uint8_t> bytes(data, data + size);
  if (!ParseReplayFile(bytes, car.Events, &stored)) return;  // no run
  car.RecordTime = ValidRecordTime(stored);
  CourseState& course = FixedCourse();
  BeginSimRace(race, course, as_player ? 0 : 1, as_player);
  NoInputHooks none;
  RunRace(race, course, none);
}

}  // namespace

void CourseFile(const uint8_t* data, size_t size) {
  const CourseParseResult r = ParseCourseFile(data, size);
  Require(r.Complete || r.Error == CourseFileError::TooShort, "only a short file is incomplete");
  Require(r.Error != CourseFileError::None || r.Complete, "a valid file is complete");
  if (r.Error == CourseFileError::TooShort) Require(r.NeededBytes > size, "a short file needs more bytes than it has");
  const std::string why = DescribeCourseFileError(r, size);
  Require(why.empty() == (r.Error == CourseFileError::None), "every error is described");
  if (r.Complete) {
    // Written back, the file reads as the same data.
    const std::vector<uint8_t> again = SerializeCourseFile(r.Data);
    Require(again.size() == r.NeededBytes && std::equal(again.begin(), again.end(), data),
            "a complete file serializes back to its bytes");
  }
}

void CourseRace(const uint8_t* data, size_t size) {
  Form1& form = Window();
  WriteBytes("crs01.csd", data, size);
  form.QuitFlag = 0;
  form.CourseNo = 1;
  form.LoadCourse();
  Require(form.Objects.size() >= 1, "the objects array always has an element");
  if (form.QuitFlag != 0) return;  // the game quits on an invalid course: no race
  Require(form.LapLength >= 1 && form.LapLength <= kMaxLapLength && form.SegmentCount >= 1,
          "a course that loads has a lap and segments");
  static RaceState race;
  CourseState course = form;
  const std::vector<int32_t> events = PedalFrom(data, size);
  BeginSimRace(race, course, 0, false);
  ScheduledPedal pedal(race, events.data(), static_cast<int>(events.size()));
  RunRace(race, course, pedal);
}

void ReplayGhost(const uint8_t* data, size_t size) { RaceReplay(data, size, false); }
void ReplayPlayer(const uint8_t* data, size_t size) { RaceReplay(data, size, true); }

void Settings(const uint8_t* data, size_t size) {
  Form1& form = Window();
  WriteBytes("sdt.dat", data, size);
  // The start-up values, which records missing from a short file keep.
  form.CoursesOpen = 1, form.GhostMode = 1, form.GhostSet = 0, form.BgmOn = 1, form.SeMode = 2;
  form.FrameSkip = 0, form.NightMode = 0;
  form.LoadSettings();
  Require(form.CoursesOpen >= 1 && form.CoursesOpen <= 5 && form.GhostMode <= 2 && form.GhostSet <= 1 &&
              form.BgmOn <= 1 && form.SeMode <= 2 && form.FrameSkip <= 3 && form.NightMode <= 1,
          "every setting is inside its range");
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (uint8_t digits = 0; digits <= 4; ++digits) (void)UnscrambleSetting(text, digits);
}

}  // namespace fuzz_targets
