// Race timings: a full three-lap race with eight ghosts, as logic only and as the whole game on the
// headless backend (drawing included), and the solo run a course planner repeats thousands of times.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/form1.h"
#include "app/game_state.h"
#include "platform/headless/headless_system.h"
#include "race/race_logic.h"
#include "race/race_sim.h"

namespace {

using namespace quirvane;
namespace fs = std::filesystem;

CourseSegment Seg(int32_t start, int32_t base, float slope, int32_t length) {
  CourseSegment s;
  s.Start = start;
  s.BaseHeight = base;
  s.Slope = slope;
  s.Length = length;
  return s;
}

CourseObject Obj(int32_t pos, int32_t height, int16_t reach, float effect, uint8_t seg) {
  CourseObject o;
  o.Pos = pos;
  o.Height = height;
  o.Reach = reach;
  o.Effect = effect;
  o.SegIndex = seg;
  return o;
}

// A course of the size the shipped ones have: a lap of 9000 (about 25 s at speed), 40 segments with
// ramps, raised levels and gaps, 30 objects.
CourseState BenchCourse() {
  CourseState c;
  c.CourseNo = 1;
  c.LapLength = 9000;
  for (int k = 0; k < 20; ++k) {
    const int32_t x = k * 450;
    c.Segments.push_back(Seg(x - 10, 0, 0.0f, k % 5 == 4 ? 380 : 460));  // the road, a gap every fifth
    c.Segments.push_back(k % 2 == 0 ? Seg(x + 300, 0, 0.4f, 100) : Seg(x + 150, 200, 0.0f, 200));
  }
  c.Segments.push_back(Seg(8990, 0, 0.0f, 100));
  for (int k = 0; k < 30; ++k) {
    c.Objects.push_back(Obj(150 + k * 290, (k % 3) * 40, 30, k % 2 == 0 ? 1.5f : -2.0f, static_cast<uint8_t>(k)));
  }
  c.SegmentCount = static_cast<uint8_t>(c.Segments.size());
  c.ObjectCount = static_cast<uint8_t>(c.Objects.size());
  c.UnlockTimes[0] = 3270;
  c.BestTimes[0] = c.BestTimes[1] = kNoTime;
  return c;
}

// A pedal schedule: held through the start, then a release of a few frames now and then.
std::vector<int32_t> Schedule(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<int32_t> events;
  for (int32_t t = 40 + static_cast<int32_t>(rng() % 60); t < 1600; t += 60 + static_cast<int32_t>(rng() % 140)) {
    events.push_back(t + kReleaseOffset);
    events.push_back(t + 2 + static_cast<int32_t>(rng() % 12));
  }
  return events;
}

// Eight recorded runs on the course, made by driving it with eight schedules.
struct Ghosts {
  CarRecord cars[8];
  int32_t times[8];
};

Ghosts RecordGhosts(CourseState& course) {
  Ghosts g;
  RaceState race;
  for (int n = 0; n < 8; ++n) {
    const std::vector<int32_t> schedule = Schedule(100 + n);
    const SimResult r = SimulateSchedule(race, course, schedule.data(), static_cast<int>(schedule.size()));
    g.cars[n] = race.Cars[0];
    g.times[n] = r.FinishTime < kNotFinished ? r.FinishTime : 5000;
  }
  return g;
}

// The race logic of a whole race: the player on the keyboard (a schedule) and eight ghosts, every
// frame from set-up until the race is over (the 300 frames after the player's finish included).
void BM_RaceLogicEightGhosts(benchmark::State& state) {
  CourseState course = BenchCourse();
  const Ghosts ghosts = RecordGhosts(course);
  const std::vector<int32_t> player = Schedule(7);
  RaceState race;
  int64_t frames = 0;
  for (auto _ : state) {
    for (int n = 1; n <= 8; ++n) {
      std::memcpy(race.Cars[n].Events, ghosts.cars[n - 1].Events, sizeof race.Cars[n].Events);
      race.Cars[n].RecordTime = ghosts.times[n - 1];
    }
    BeginSimRace(race, course, 8, false);
    ScheduledPedal pedal(race, player.data(), static_cast<int>(player.size()));
    RaceContext c{race, course, pedal};
    int16_t wipe = 640;
    while (!RaceOver(race)) {
      RaceFrameLogic(c, wipe, 9);
      ++frames;
    }
    benchmark::DoNotOptimize(race.Cars[0].FinishTime);
  }
  state.counters["frames/race"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
  state.counters["finishers"] = race.Finishers;
}
BENCHMARK(BM_RaceLogicEightGhosts)->Unit(benchmark::kMillisecond);

// The solo run of a planner: car 0 alone with a schedule until it finishes.
void BM_SoloScheduleRun(benchmark::State& state) {
  CourseState course = BenchCourse();
  const std::vector<int32_t> player = Schedule(7);
  RaceState race;
  int32_t finish = 0;
  for (auto _ : state) {
    finish = SimulateSchedule(race, course, player.data(), static_cast<int>(player.size())).FinishTime;
    benchmark::DoNotOptimize(finish);
  }
  state.counters["finish"] = finish;
  state.counters["runs/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoloScheduleRun)->Unit(benchmark::kMicrosecond);

// ---- the whole game ----

void PutLE(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string CourseFile(const CourseState& c) {
  std::string out;
  PutLE(out, static_cast<uint32_t>(c.LapLength), 4);
  PutLE(out, c.SegmentCount, 1);
  for (const CourseSegment& s : c.Segments) {
    uint32_t slope;
    std::memcpy(&slope, &s.Slope, 4);
    PutLE(out, static_cast<uint32_t>(s.Start), 4);
    PutLE(out, static_cast<uint32_t>(s.BaseHeight), 4);
    PutLE(out, slope, 4);
    PutLE(out, static_cast<uint32_t>(s.Length), 4);
  }
  PutLE(out, c.ObjectCount, 1);
  for (int i = 0; i < c.ObjectCount; ++i) {
    const CourseObject& o = c.Objects[i];
    uint32_t effect;
    std::memcpy(&effect, &o.Effect, 4);
    PutLE(out, static_cast<uint32_t>(o.Pos), 4);
    PutLE(out, static_cast<uint32_t>(o.Height), 4);
    PutLE(out, static_cast<uint16_t>(o.Reach), 2);
    PutLE(out, effect, 4);
    PutLE(out, o.SegIndex, 1);
  }
  PutLE(out, static_cast<uint32_t>(c.LapLength), 4);
  return out;
}

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The generated game directory next to this executable (the build directory's game/).
fs::path GameDir() { return fs::read_symlink("/proc/self/exe").parent_path() / "game"; }

// One race of the whole game on the headless backend (start-up, set-up, every frame drawn, the closing
// wipe), with the course as course 1 and the eight ghosts as its ghost files.
void BM_HeadlessRaceEightGhosts(benchmark::State& state) {
  if (!fs::exists(GameDir() / "img")) {
    state.SkipWithError("no generated game directory beside the benchmark");
    return;
  }
  const fs::path dir = fs::temp_directory_path() / ("quirvane-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::copy(GameDir(), dir, fs::copy_options::recursive);
  fs::remove_all(dir / "gst");
  fs::remove(dir / "sdt.dat");
  CourseState course = BenchCourse();
  Write(dir / "crs01.csd", CourseFile(course));
  const Ghosts ghosts = RecordGhosts(course);
  for (int n = 0; n < 8; ++n) {
    std::string bytes;
    for (int32_t e : ghosts.cars[n].Events) PutLE(bytes, static_cast<uint32_t>(e), 4);
    PutLE(bytes, static_cast<uint32_t>(ghosts.times[n]), 4);
    Write(dir / ("gst/gst01" + std::to_string(n + 1) + "s.rpl"), bytes);
  }
  // The player holds the accelerator; the race ends 300 frames after the finish.
  std::vector<platform::KeyTimelineEntry> keys(1);
  keys[0].Frame = 0;
  keys[0].Keys = {'Z'};
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  int64_t frames = 0;
  for (auto _ : state) {
    fs::remove_all(dir / "gst/hsr011.rpl");
    fs::remove_all(dir / "gst/hsr012.rpl");
    platform::HeadlessSystem sys;
    sys.SetKeyTimeline(keys);
    sys.SetCloseAtFrame(20000);
    auto form = std::make_unique<Form1>(sys);  // large: not on the stack
    form->DirectRaceCourse = 1;
    form->Form_Load();
    sys.Finish();
    frames += sys.Frame();
  }
  fs::current_path(old);
  fs::remove_all(dir);
  state.counters["frames/race"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HeadlessRaceEightGhosts)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
