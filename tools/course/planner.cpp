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
  uint8_t road = 255;              // segment the car last stood on, 255 = none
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
  Search(const CourseData& course, const PlanOptions& options, PlanOptions::Pass rule)
      : course_(CourseStateFrom(course)), options_(options), rule_(rule), context_{race_, course_, pedal_} {
    lowest_catch_ = 1e30;
    for (const CourseSegment& s : course_.Segments) lowest_catch_ = std::min(lowest_catch_, double(s.BaseHeight) - 30);
    boost_ = 0;
    for (int i = 0; i < course_.ObjectCount; ++i) boost_ += std::max(0.0, double(course_.Objects[i].Effect));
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
    // The pedal is no part of a car's state: the next frame may set it either way.
    uint64_t k = uint64_t(s.on_ground) << 1 | uint64_t(s.lap & 3) << 2;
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
  // True when a car that has just taken off lands on a road again (or finishes, or flies on until the
  // race's clock runs out) with the pedal held or with it released for the whole flight; false when it
  // falls off either way. Raced through the race logic frame by frame, like the search itself.
  bool Lands(const CarState& s, int32_t clock_after, int16_t& wipe, int64_t* frames) {
    for (bool down : {true, false}) {
      Load(s);
      race_.StartCounter = kStartFrames;
      race_.RaceClock = clock_after;
      pedal_.down = down;
      for (int n = 0; n < 1000; ++n) {
        RaceFrameLogic(context_, wipe, 1);
        ++*frames;
        const CarRecord& car = race_.Cars[0];
        if (car.OnGround != 0 || car.Finished != 0) return true;
        if (race_.ExitTimer >= 0) {
          if (!(car.Height < -10000.0f)) return true;  // the clock ran out in the air
          break;
        }
        CarState now;
        now.pos = car.Pos;
        now.height = car.Height;
        now.speed = car.Speed;
        now.vert = car.VertSpeed;
        if (Doomed(now)) break;
      }
    }
    return false;
  }

  // What a car's next flight comes to, with the pedal held: the road it lands on (255 when it falls,
  // or flies on until the clock runs out) and the objects hit on the way.
  struct Outcome {
    uint8_t road = 255;
    std::array<uint64_t, 4> hits{};
    bool operator==(const Outcome&) const = default;
  };
  Outcome Fly(const CarState& s, int32_t clock_after, int16_t& wipe, int64_t* frames) {
    Load(s);
    race_.StartCounter = kStartFrames;
    race_.RaceClock = clock_after;
    pedal_.down = true;
    Outcome o;
    bool flown = s.on_ground == 0;
    for (int n = 0; n < 1000; ++n) {
      RaceFrameLogic(context_, wipe, 1);
      ++*frames;
      CarState now;
      Store(now);
      if (now.finished != 0 || (now.on_ground == 0 && !flown)) flown = true;
      if (flown && (now.on_ground != 0 || now.finished != 0)) {
        o.road = RoadUnder(now, 255);
        o.hits = now.hits;
        return o;
      }
      if (race_.ExitTimer >= 0 || Doomed(now)) break;
    }
    o.hits = {};
    return o;
  }
  // True when a car about to take off (on the road, the frame before) flies the same way when it is
  // margin slower or faster, and when it is a quarter, half or three quarters of a frame's travel
  // further back or on (so that it takes off from another point of the ramp's last stretch, as a car a
  // moment early or late does).
  bool Steady(const CarState& s, int32_t clock, int16_t& wipe, int64_t* frames) {
    const Outcome base = Fly(s, clock, wipe, frames);
    const double v = double(s.speed);
    const CourseSegment* seg = s.road < course_.SegmentCount ? &course_.Segments[s.road] : nullptr;
    const double shifts[8][2] = {{-options_.margin, 0}, {options_.margin, 0}, {0, -0.75 * v}, {0, -0.5 * v},
                                 {0, -0.25 * v},        {0, 0.25 * v},       {0, 0.5 * v},   {0, 0.75 * v}};
    for (const auto& d : shifts) {
      CarState other = s;
      other.speed = static_cast<float>(double(s.speed) + d[0]);
      if (d[1] != 0) {
        const double pos = double(s.pos) + d[1];
        if (seg == nullptr || pos < seg->Start || pos > double(seg->Start) + seg->Length) continue;
        other.pos = static_cast<float>(pos);
        other.height = static_cast<float>((pos - seg->Start) * double(seg->Slope) + seg->BaseHeight);
      }
      if (!(Fly(other, clock, wipe, frames) == base)) return false;
    }
    return true;
  }

  // True when a car in the air can no longer reach any road: for every segment, even flying on at its
  // speed plus all the pedal and the speed-up objects could add, it falls more than 30 below the
  // segment's start height before it gets there. (A falling car is caught only above that.) A bound,
  // not a prediction: a car it keeps may still fall.
  bool Doomed(const CarState& s) const {
    if (s.on_ground != 0 || s.vert > 0) return false;  // a rising car is looked at once it falls
    if (double(s.height) < lowest_catch_) return true;
    const double v = double(s.speed) + boost_;
    const double b = 2.0 * double(s.vert) + 1.0;
    for (const CourseSegment& seg : course_.Segments) {
      const double end = double(seg.Start) + seg.Length;
      if (end < double(s.pos)) continue;  // behind the car for the rest of this lap
      // Frames n for which the height after n frames, h + n vert - n (n - 1) / 2, is still at least the
      // segment's base - 30.
      const double disc = b * b + 8.0 * (double(s.height) - (double(seg.BaseHeight) - 30.0));
      if (disc < 0) continue;
      const double n = std::floor((b + std::sqrt(disc)) / 2.0) + 1.0;
      if (n < 1) continue;
      const double reach = double(s.pos) + n * v + 0.025 * n * (n + 1.0);
      if (reach >= double(seg.Start) || reach >= double(course_.LapLength)) return false;
    }
    return true;
  }

  struct Child {
    CarState state;
    uint64_t key;
    double progress;
    int32_t parent_node;
    int32_t event;  // the pedal change made in this frame, or -1
    int32_t band = 0, rank = 0;  // speed band, and place among the cars of that band on that road
  };
  // Better: further ahead, then fewer pedal changes, then by key (a total order, so the kept set never
  // depends on the sort's implementation).
  static bool Better(const Child& a, const Child& b) {
    if (a.progress != b.progress) return a.progress > b.progress;
    if (a.state.event_index != b.state.event_index) return a.state.event_index < b.state.event_index;
    return a.key < b.key;
  }

  // Keeps options_.beam states, the furthest along first, but at most `band_cap` of them from each band
  // of alike speed on each road (the road the car last stood on) before any other: many cars further
  // along at nearly the same speed, all bound for the same fate, must not crowd out slower ones that
  // have held back for a jump ahead. Only when there is room are the rest taken, again by progress.
  void Cut(std::vector<Child>& children) {
    if (!(rule_.band_width > 0)) {
      std::nth_element(children.begin(), children.begin() + options_.beam, children.end(), Better);
      children.resize(options_.beam);
      return;
    }
    const double width = rule_.band_width;
    for (Child& ch : children) ch.band = static_cast<int32_t>(std::floor(double(ch.state.speed) / width));
    std::sort(children.begin(), children.end(), [](const Child& a, const Child& b) {
      if (a.state.road != b.state.road) return a.state.road < b.state.road;
      if (a.band != b.band) return a.band < b.band;
      return Better(a, b);
    });
    for (size_t i = 0, rank = 0; i < children.size(); ++i) {
      const bool same = i > 0 && children[i].state.road == children[i - 1].state.road &&
                        children[i].band == children[i - 1].band;
      rank = same ? rank + 1 : 0;
      children[i].rank = static_cast<int32_t>(rank);
    }
    const int32_t cap = rule_.band_cap;
    std::nth_element(children.begin(), children.begin() + options_.beam, children.end(),
                     [cap](const Child& a, const Child& b) {
                       const bool qa = a.rank < cap, qb = b.rank < cap;
                       if (qa != qb) return qa;
                       return Better(a, b);
                     });
    children.resize(options_.beam);
  }
  // The first segment, in file order, whose road the car stands on (only to tell routes apart).
  uint8_t RoadUnder(const CarState& s, uint8_t previous) const {
    if (s.on_ground == 0) return previous;
    auto under = [&](int i) {
      const CourseSegment& seg = course_.Segments[i];
      if (double(s.pos) < seg.Start || double(s.pos) - double(s.speed) > double(seg.Start) + seg.Length) return false;
      const double road = (double(s.pos) - seg.Start) * double(seg.Slope) + seg.BaseHeight;
      return std::fabs(road - double(s.height)) < 0.5;
    };
    if (previous < course_.SegmentCount && under(previous)) return previous;
    for (int i = 0; i < course_.SegmentCount; ++i)
      if (under(i)) return static_cast<uint8_t>(i);
    return previous;
  }

  CourseState course_;
  PlanOptions options_;
  PlanOptions::Pass rule_;
  RaceState race_;
  DecidedPedal pedal_;
  RaceContext context_;
  int32_t start_counter_ = 0, clock_ = 0;
  double lowest_catch_;
  double boost_;  // all the speed the objects of one lap can add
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
    int32_t after_start = start_counter_, after_clock = clock_;
    for (const CarState& s : frontier) {
      bool tried[2] = {false, false};
      for (int change = 0; change < 2; ++change) {
        bool wish = change == 0 ? s.pedal != 0 : s.pedal == 0;
        if (change == 1 && (clock % rule_.change_every != 0 || clock - s.last_change < options_.min_gap ||
                            s.event_index >= options_.max_events))
          continue;
        const bool down = Impose(s, wish);
        if (tried[down]) continue;
        tried[down] = true;
        Load(s);
        pedal_.down = down;
        RaceFrameLogic(context_, wipe, 1);
        ++plan.frames_simulated;
        after_start = race_.StartCounter;
        after_clock = race_.RaceClock;
        Child ch;
        Store(ch.state);
        const bool changed = (down ? 1 : 0) != s.pedal;
        ch.state.last_change = changed ? clock : s.last_change;
        ch.parent_node = s.node;
        ch.state.road = RoadUnder(ch.state, s.road);
        ch.event = changed ? (down ? clock : clock + kReleaseOffset) : -1;
        if (ch.state.finished == 0 && (ch.state.exit_timer >= 0 || Doomed(ch.state))) continue;  // falls off
        // A car that has just taken off and will not land either way is dropped at once, before it
        // crowds out the cars behind it for the length of its flight.
        if (options_.check_flights && ch.state.on_ground == 0 && s.on_ground != 0 && ch.state.finished == 0 &&
            (!Lands(ch.state, after_clock, wipe, &plan.frames_simulated) ||
             (options_.margin > 0 && !Steady(s, clock_, wipe, &plan.frames_simulated))))
          continue;
        ch.key = Key(ch.state);
        ch.progress = Progress(ch.state);
        // Alike states: the one furthest along stays.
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
    start_counter_ = after_start;
    clock_ = after_clock;
    if (children.empty()) break;
    // A finish ends the search: the earliest finish is the best.
    for (const Child& ch : children) {
      if (ch.state.finished != 0 && (winner == nullptr || Better(ch, *winner))) winner = &ch;
    }
    if (winner != nullptr) break;
    if (children.size() > static_cast<size_t>(options_.beam)) {
      Cut(children);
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

namespace {

int32_t EventFrame(int32_t e) { return e >= kReleaseOffset ? e - kReleaseOffset : e; }

// Tries every event a few frames earlier and later, and every pair of neighbouring events dropped,
// keeping each change that makes the run finish sooner (or as soon with fewer events), until none does.
void Refine(const CourseData& course, const PlanOptions& options, Plan* plan) {
  auto score = [&](const std::vector<int32_t>& events) {
    const SimResult r = RaceSchedule(course, events);
    return std::pair<int32_t, SimResult>(r.FinishTime, r);
  };
  auto valid = [&](const std::vector<int32_t>& events) {
    for (size_t i = 0; i < events.size(); ++i) {
      if (EventFrame(events[i]) < 0) return false;
      if (i > 0 && EventFrame(events[i]) - EventFrame(events[i - 1]) < options.min_gap) return false;
    }
    return true;
  };
  bool improved = true;
  for (int pass = 0; improved && pass < options.refine_passes; ++pass) {
    improved = false;
    // Single events, then neighbouring pairs together (a lift moved as a whole), by steps growing up
    // to refine_shift frames either way.
    for (int width = 1; width <= 2; ++width) {
      for (size_t i = 0; i + width <= plan->events.size(); ++i) {
        for (int step = 1; step <= options.refine_shift; step = step < 3 ? step + 1 : step * 3 / 2) {
          for (int d : {-step, step}) {
            std::vector<int32_t> trial = plan->events;
            for (int k = 0; k < width; ++k) trial[i + k] += d;
            if (!valid(trial)) continue;
            auto [time, result] = score(trial);
            if (time < plan->result.FinishTime) {
              plan->events = trial;
              plan->result = result;
              improved = true;
            }
          }
        }
      }
    }
    for (size_t i = 0; i + 1 < plan->events.size();) {
      std::vector<int32_t> trial = plan->events;
      trial.erase(trial.begin() + i, trial.begin() + i + 2);
      if (valid(trial)) {
        auto [time, result] = score(trial);
        if (time <= plan->result.FinishTime) {
          improved = improved || time < plan->result.FinishTime;
          plan->events = trial;
          plan->result = result;
          continue;  // the next pair now begins at i
        }
      }
      ++i;
    }
  }
}

}  // namespace

Plan PlanRun(const CourseData& course, const PlanOptions& options) {
  Plan plan;
  std::vector<PlanOptions::Pass> passes = options.passes;
  if (passes.empty()) passes.push_back({});
  for (const PlanOptions::Pass& rule : passes) {
    Search search(course, options, rule);
    Plan p = search.Run();
    p.frames_simulated += plan.frames_simulated;
    const bool better = p.found && (!plan.found || p.result.FinishTime < plan.result.FinishTime ||
                                    (p.result.FinishTime == plan.result.FinishTime && p.events.size() < plan.events.size()));
    if (better) {
      if (plan.found) p.others.push_back(plan.events);
      p.others.insert(p.others.end(), plan.others.begin(), plan.others.end());
      plan = p;
    } else {
      plan.frames_simulated = p.frames_simulated;
      if (p.found) plan.others.push_back(p.events);
    }
  }
  if (plan.found && options.refine_passes > 0 && options.rules.empty() && options.press_cap <= 0 &&
      options.margin <= 0)
    Refine(course, options, &plan);
  return plan;
}

}  // namespace course_tool
