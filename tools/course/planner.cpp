#include "tools/course/planner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <ostream>

#include "data/file_io.h"
#include "data/replay_file.h"
#include "race/race_logic.h"

namespace course_tool {

using namespace quirvane;

CourseState CourseStateFrom(const CourseData& data) {
  CourseState c;
  c.CourseNo = 1;
  c.LapLength = data.LapLength;
  c.SegmentCount = static_cast<uint8_t>(std::min<size_t>(data.Segments.size(), 255));
  c.Segments = data.Segments;
  c.Segments.resize(c.SegmentCount);
  c.ObjectCount = static_cast<uint8_t>(std::min<size_t>(data.Objects.size(), 255));
  c.Objects = data.Objects;
  c.Objects.resize(std::max<size_t>(c.ObjectCount, 1));
  for (CourseObject& o : c.Objects) std::memset(o.Hit, 0, sizeof o.Hit);
  c.UnlockTimes[0] = 3270;
  c.UnlockTimes[1] = 4500;
  c.UnlockTimes[2] = 3780;
  c.UnlockTimes[3] = 5400;
  c.BestTimes[0] = c.BestTimes[1] = kNoTime;
  return c;
}

void FillEventList(const std::vector<int32_t>& events, int32_t (&list)[kMaxEvents]) {
  std::fill(std::begin(list), std::end(list), 0);
  const size_t n = std::min<size_t>(events.size(), kMaxEvents - 1);
  std::copy_n(events.begin(), n, list);
  list[n] = kEndOfEvents;
}

SimResult RaceSchedule(const CourseData& course, const std::vector<int32_t>& events) {
  CourseState cs = CourseStateFrom(course);
  static thread_local RaceState race;
  int32_t list[kMaxEvents];
  FillEventList(events, list);
  return SimulateSchedule(race, cs, list, static_cast<int>(std::min<size_t>(events.size() + 1, kMaxEvents)));
}

namespace {

// Races every car of the race (the idle player and the recorded car) until the recorded car finishes
// or the race is over; returns its finishing time.
int32_t RaceRecorded(const CourseData& course, const int32_t (&list)[kMaxEvents], int32_t record_time,
                     bool as_ghost, std::vector<PathPoint>* path) {
  CourseState cs = CourseStateFrom(course);
  static thread_local RaceState race;
  race = RaceState{};
  const int slot = as_ghost ? 1 : 0;
  std::copy(std::begin(list), std::end(list), race.Cars[slot].Events);
  race.Cars[slot].RecordTime = ValidRecordTime(record_time);
  BeginSimRace(race, cs, as_ghost ? 1 : 0, !as_ghost);
  NoInputHooks hooks;
  RaceContext c{race, cs, hooks};
  int16_t wipe = 640;
  const CarRecord& car = race.Cars[slot];
  while (!RaceOver(race) && car.Finished == 0) {
    RaceFrameLogic(c, wipe, as_ghost ? 2 : 1);
    // An idle player never ends the race; the ghost's race ends with the clock.
    if (as_ghost && race.RaceClock >= kClockLimit) break;
    if (path != nullptr && race.StartCounter == kStartFrames) {
      path->push_back(PathPoint{race.RaceClock, car.Lap, car.Pos, car.Height, car.Speed, car.OnGround == 1,
                                race.Pedal[slot] == 1});
    }
  }
  return car.Finished == 1 ? car.FinishTime : kNotFinished;
}

}  // namespace

int32_t RaceAsGhost(const CourseData& course, const int32_t (&list)[kMaxEvents], int32_t record_time) {
  return RaceRecorded(course, list, record_time, true, nullptr);
}

int32_t RaceAsReplay(const CourseData& course, const int32_t (&list)[kMaxEvents], int32_t record_time) {
  return RaceRecorded(course, list, record_time, false, nullptr);
}

std::vector<PathPoint> TracePath(const CourseData& course, const int32_t (&list)[kMaxEvents], int32_t record_time) {
  std::vector<PathPoint> path;
  RaceRecorded(course, list, record_time, false, &path);
  return path;
}

namespace {

// The part of the race that one frame of car 0 reads and writes, without the event list (which the
// search keeps as a tree of pedal changes instead).
struct CarState {
  float pos = 0, height = 0, speed = 0, vert = 0;
  int32_t lap_frames[3] = {};
  int32_t finish_time = 0;
  int32_t exit_timer = 0;
  int16_t event_index = 0;
  uint8_t on_ground = 0, finished = 0, lap = 0, pedal = 0, finishers = 0;
  int32_t last_change = -1000000;  // clock of the latest pedal change
  int32_t node = -1;               // latest pedal change in the tree, -1 = none yet
  std::array<uint64_t, 4> hits{};  // Hit[0] of objects 0..255
};

// A pedal that says whatever the search decides for this frame.
class DecidedPedal : public RaceHooks {
 public:
  bool down = true;
  bool AcceleratorDown(int) override { return down; }
};

class Search {
 public:
  Search(const CourseData& course, const PlanOptions& options)
      : course_(CourseStateFrom(course)), options_(options), context_{race_, course_, pedal_} {
    lowest_catch_ = 1e30;
    for (const CourseSegment& s : course_.Segments) lowest_catch_ = std::min(lowest_catch_, double(s.BaseHeight) - 30);
  }

  Plan Run();

 private:
  void Load(const CarState& s) {
    CarRecord& car = race_.Cars[0];
    car.Pos = s.pos;
    car.Height = s.height;
    car.Speed = s.speed;
    car.VertSpeed = s.vert;
    car.OnGround = s.on_ground;
    car.Finished = s.finished;
    car.Lap = s.lap;
    car.EventIndex = s.event_index;
    car.FinishTime = s.finish_time;
    std::copy(std::begin(s.lap_frames), std::end(s.lap_frames), car.LapFrames);
    race_.Pedal[0] = s.pedal;
    race_.ExitTimer = s.exit_timer;
    race_.Finishers = s.finishers;
    race_.StartCounter = start_counter_;
    race_.RaceClock = clock_;
    for (int i = 0; i < course_.ObjectCount; ++i)
      course_.Objects[i].Hit[0] = static_cast<uint8_t>((s.hits[i >> 6] >> (i & 63)) & 1);
  }
  void Store(CarState& s) const {
    const CarRecord& car = race_.Cars[0];
    s.pos = car.Pos;
    s.height = car.Height;
    s.speed = car.Speed;
    s.vert = car.VertSpeed;
    s.on_ground = car.OnGround;
    s.finished = car.Finished;
    s.lap = car.Lap;
    s.event_index = car.EventIndex;
    s.finish_time = car.FinishTime;
    std::copy(std::begin(car.LapFrames), std::end(car.LapFrames), s.lap_frames);
    s.pedal = race_.Pedal[0];
    s.exit_timer = race_.ExitTimer;
    s.finishers = race_.Finishers;
    s.hits = {};
    for (int i = 0; i < course_.ObjectCount; ++i)
      if (course_.Objects[i].Hit[0] != 0) s.hits[i >> 6] |= uint64_t{1} << (i & 63);
  }
  double Progress(const CarState& s) const { return double(s.lap) * course_.LapLength + s.pos; }
  uint64_t Key(const CarState& s) const {
    const int64_t qh = static_cast<int64_t>(std::floor(double(s.height) / options_.height_step));
    const int64_t qv = static_cast<int64_t>(std::floor(double(s.speed) / options_.speed_step));
    const int64_t qz = s.on_ground ? 0 : static_cast<int64_t>(std::floor(double(s.vert)));
    uint64_t k = uint64_t(s.pedal) | uint64_t(s.on_ground) << 1 | uint64_t(s.lap & 3) << 2;
    k |= (uint64_t(qh + (1 << 19)) & 0xFFFFF) << 4;
    k |= (uint64_t(qv) & 0xFFFF) << 24;
    k |= (uint64_t(qz + (1 << 15)) & 0xFFFF) << 40;
    return k;
  }
  // The pedal the driver's habits impose on a wish, before the frame of a state.
  bool Impose(const CarState& s, bool wish) const {
    for (const PedalRule& r : options_.rules)
      if (r.lap == s.lap && s.pos >= r.from && s.pos < r.to) return r.held;
    if (wish && options_.press_cap > 0 && s.speed >= options_.press_cap) return false;
    return wish;
  }
  bool Dead(const CarState& s) const {
    return s.on_ground == 0 && s.vert <= 0 && double(s.height) < lowest_catch_;
  }

  struct Child {
    CarState state;
    uint64_t key;
    double progress;
    int32_t parent_node;
    int32_t event;  // the pedal change made in this frame, or -1
  };
  // Better: further ahead, then fewer pedal changes, then by key (a total order, so the kept set never
  // depends on the sort's implementation).
  static bool Better(const Child& a, const Child& b) {
    if (a.progress != b.progress) return a.progress > b.progress;
    if (a.state.event_index != b.state.event_index) return a.state.event_index < b.state.event_index;
    return a.key < b.key;
  }

  CourseState course_;
  PlanOptions options_;
  RaceState race_;
  DecidedPedal pedal_;
  RaceContext context_;
  int32_t start_counter_ = 0, clock_ = 0;
  double lowest_catch_;
  struct Node {
    int32_t parent;
    int32_t event;
  };
  std::vector<Node> nodes_;
};

Plan Search::Run() {
  Plan plan;
  BeginSimRace(race_, course_, 0, false);
  int16_t wipe = 640;
  // The pre-start with the pedal held, up to the frame before the race clock runs.
  pedal_.down = true;
  while (race_.StartCounter < kStartFrames - 1) RaceFrameLogic(context_, wipe, 1);
  start_counter_ = race_.StartCounter;
  clock_ = race_.RaceClock;
  plan.frames_simulated = 0;

  std::vector<CarState> frontier(1);
  Store(frontier[0]);
  std::vector<Child> children;
  std::vector<int32_t> table;  // open addressing: index into children, -1 free
  children.reserve(2 * options_.beam + 2);
  const Child* winner = nullptr;

  while (!frontier.empty()) {
    // The clock this frame's car step sees.
    const int32_t clock = start_counter_ == kStartFrames ? clock_ + 1 : clock_;
    if (clock >= kClockLimit) break;
    children.clear();
    size_t table_size = 16;
    while (table_size < 4 * frontier.size()) table_size <<= 1;
    table.assign(table_size, -1);
    for (const CarState& s : frontier) {
      bool tried[2] = {false, false};
      for (int change = 0; change < 2; ++change) {
        bool wish = change == 0 ? s.pedal != 0 : s.pedal == 0;
        if (change == 1 && (clock - s.last_change < options_.min_gap || s.event_index >= options_.max_events))
          continue;
        const bool down = Impose(s, wish);
        if (tried[down]) continue;
        tried[down] = true;
        Load(s);
        pedal_.down = down;
        RaceFrameLogic(context_, wipe, 1);
        ++plan.frames_simulated;
        Child ch;
        Store(ch.state);
        const bool changed = (down ? 1 : 0) != s.pedal;
        ch.state.last_change = changed ? clock : s.last_change;
        ch.parent_node = s.node;
        ch.event = changed ? (down ? clock : clock + kReleaseOffset) : -1;
        if (ch.state.finished == 0 && (ch.state.exit_timer >= 0 || Dead(ch.state))) continue;  // fell off
        ch.key = Key(ch.state);
        ch.progress = Progress(ch.state);
        // Alike states: the better one stays.
        size_t h = (ch.key * 0x9E3779B97F4A7C15ull) >> 20;
        for (;; ++h) {
          int32_t& slot = table[h & (table_size - 1)];
          if (slot < 0) {
            slot = static_cast<int32_t>(children.size());
            children.push_back(ch);
            break;
          }
          if (children[slot].key == ch.key) {
            if (Better(ch, children[slot])) children[slot] = ch;
            break;
          }
        }
      }
    }
    start_counter_ = race_.StartCounter;
    clock_ = race_.RaceClock;
    if (children.empty()) break;
    // A finish ends the search: the earliest finish is the best.
    for (const Child& ch : children) {
      if (ch.state.finished != 0 && (winner == nullptr || Better(ch, *winner))) winner = &ch;
    }
    if (winner != nullptr) break;
    if (children.size() > static_cast<size_t>(options_.beam)) {
      std::nth_element(children.begin(), children.begin() + options_.beam, children.end(), Better);
      children.resize(options_.beam);
    }
    frontier.resize(children.size());
    for (size_t i = 0; i < children.size(); ++i) {
      Child& ch = children[i];
      if (ch.event >= 0) {
        nodes_.push_back(Node{ch.parent_node, ch.event});
        ch.state.node = static_cast<int32_t>(nodes_.size() - 1);
      } else {
        ch.state.node = ch.parent_node;
      }
      frontier[i] = ch.state;
    }
  }

  if (winner == nullptr) return plan;
  std::vector<int32_t> events;
  if (winner->event >= 0) events.push_back(winner->event);
  for (int32_t n = winner->parent_node; n >= 0; n = nodes_[n].parent) events.push_back(nodes_[n].event);
  std::reverse(events.begin(), events.end());
  plan.events = events;
  plan.result = RaceSchedule(CourseData{course_.LapLength, course_.Segments,
                                        std::vector<CourseObject>(course_.Objects.begin(),
                                                                  course_.Objects.begin() + course_.ObjectCount),
                                        course_.LapLength},
                             events);
  // The search raced the same steps, so the schedule raced again from the start must agree.
  plan.found = plan.result.FinishTime == winner->state.finish_time;
  return plan;
}

}  // namespace

Plan PlanRun(const CourseData& course, const PlanOptions& options) {
  Search search(course, options);
  return search.Run();
}

}  // namespace course_tool
