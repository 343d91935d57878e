#include "content/ghosts/ghost_runs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "race/race_logic.h"
#include "race/race_sim.h"
#include "tools/course/planner.h"

namespace content {

using namespace quirvane;
using course_tool::PathPoint;

namespace {

constexpr int32_t kLastFrame = kClockLimit - 1;  // a run must finish before the race's clock runs out
constexpr int kHandicapBeam = 96;                 // the planner's beam for runs with a handicap
constexpr int32_t kStagger = 12;                  // frames between the starts of a set's ghosts

// The pedal of a schedule (recorded form) at race frame t; every schedule here holds it through the
// start unless its first event is a press.
bool HeldAt(const std::vector<int32_t>& events, int32_t t) {
  bool held = events.empty() || events.front() >= kReleaseOffset;
  for (int32_t e : events) {
    const bool release = e >= kReleaseOffset;
    if ((release ? e - kReleaseOffset : e) > t) break;
    held = !release;
  }
  return held;
}

int32_t LastFrame(const std::vector<int32_t>& events) {
  return events.empty() ? 0 : events.back() % kReleaseOffset;
}

// The schedule driven `late` frames later (the car waits at the line), with the pedal lifted for
// `lift` frames from frame `lift_from` of the original schedule on. The physics does not depend on the
// clock, so waiting at the start only moves the whole run later.
std::vector<int32_t> Reshaped(const std::vector<int32_t>& events, int32_t late, int32_t lift_from, int32_t lift) {
  std::vector<int32_t> out;
  bool held = late == 0 ? HeldAt(events, -1) : false;
  const int32_t end = std::max(LastFrame(events), lift_from + lift) + 1;
  for (int32_t t = 0; t <= end + late; ++t) {
    const int32_t own = t - late;
    bool want = own >= 0 && HeldAt(events, own);
    if (own >= lift_from && own < lift_from + lift) want = false;
    if (want != held) out.push_back(want ? t : t + kReleaseOffset);
    held = want;
  }
  return out;
}

// Hits of speed-up and slow-down objects over a whole run.
struct Hits {
  int speed_ups = 0, slow_downs = 0;
};

// Races the schedule as the game does and counts the car's object hits. Returns the finishing time
// (300000 when it does not finish).
int32_t Race(CourseState& course, RaceState& race, const std::vector<int32_t>& events, Hits* hits) {
  int32_t list[kMaxEvents];
  course_tool::FillEventList(events, list);
  BeginSimRace(race, course, 0, false);
  ScheduledPedal pedal(race, list, static_cast<int>(std::min<size_t>(events.size() + 1, kMaxEvents)));
  RaceContext c{race, course, pedal};
  int16_t wipe = 640;
  std::vector<uint8_t> was(course.ObjectCount, 0);
  while (race.ExitTimer < 0) {
    RaceFrameLogic(c, wipe, 1);
    for (int i = 0; i < course.ObjectCount; ++i) {
      const uint8_t now = course.Objects[i].Hit[0];
      if (now != 0 && was[i] == 0) {
        if (course.Objects[i].Effect > 0) ++hits->speed_ups;
        if (course.Objects[i].Effect < 0) ++hits->slow_downs;
      }
      was[i] = now;
    }
  }
  const CarRecord& car = race.Cars[0];
  return car.Finished == 1 ? car.FinishTime : kNotFinished;
}

// A run the ghosts are made from.
struct Base {
  std::vector<int32_t> events;
  int32_t time = 0;
  bool mistake = false;
  int32_t home = 0;  // frame from which the run stays on the road to the finish
  std::string how;
};

std::string Format(const char* fmt, auto... args) {
  char buf[200];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

}  // namespace

bool MakeGhostSets(const CourseData& data, int32_t qualifying, GhostSets* sets, std::string* error) {
  const course_tool::Plan best = course_tool::PlanRun(data);
  if (!best.found) {
    *error = "the planner finds no run that finishes";
    return false;
  }
  sets->best = best.result.FinishTime;
  CourseState course = course_tool::CourseStateFrom(data);
  RaceState race;

  Hits best_hits;
  Race(course, race, best.events, &best_hits);
  std::vector<Base> bases;
  auto add_base = [&](const std::vector<int32_t>& events, const std::string& how) {
    Hits hits;
    const int32_t time = Race(course, race, events, &hits);
    if (time > kLastFrame) return;
    Base b{events, time, hits.speed_ups < best_hits.speed_ups || hits.slow_downs > best_hits.slow_downs, 0, how};
    int32_t list[kMaxEvents];
    course_tool::FillEventList(events, list);
    const std::vector<PathPoint> path = course_tool::TracePath(data, list, time);
    for (size_t i = path.size(); i-- > 0 && path[i].on_ground && path[i].lap >= 2;) b.home = path[i].clock;
    if (b.home == 0) b.home = time;  // no road run-in: nothing to ease off on
    bases.push_back(b);
  };
  add_base(best.events, "the planner's best");
  for (const auto& other : best.others) add_base(other, "another of the planner's runs");

  // Runs with a mistake: the planner again, made to hold the pedal through one of the best run's lifts
  // from the second lap on (from well before it, so that it cannot lift earlier instead). What it does
  // then is its best with that mistake: a jump too far, a lower road, a missed speed-up.
  int32_t list[kMaxEvents];
  course_tool::FillEventList(best.events, list);
  const std::vector<PathPoint> path = course_tool::TracePath(data, list, best.result.FinishTime);
  struct Lift {
    int lap;
    double from, to;
  };
  std::vector<Lift> lifts;
  for (size_t i = 0; i < path.size(); ++i) {
    const PathPoint& p = path[i];
    if (p.pedal || !p.on_ground || p.lap < 1 || p.lap > 2) continue;
    if (!lifts.empty() && lifts.back().lap == p.lap && p.pos - lifts.back().to < 500)
      lifts.back().to = p.pos;
    else
      lifts.push_back(Lift{p.lap, p.pos, p.pos});
  }
  auto planned = [&](const std::vector<course_tool::PedalRule>& rules, float top_speed, const std::string& how) {
    course_tool::PlanOptions options;
    options.beam = kHandicapBeam;
    options.passes = {{0, 0, 1}};
    options.min_gap = 2;
    options.rules = rules;
    options.press_cap = top_speed;
    const course_tool::Plan run = course_tool::PlanRun(data, options);
    if (!run.found) return false;
    add_base(run.events, how);
    return bases.back().mistake;
  };
  // Until two have been found, or six tried (on the hard courses most such mistakes are a fall): hold
  // on through a lift, or lift early and too long.
  int found = 0, tried = 0;
  for (size_t i = 0; i < lifts.size() && found < 2 && tried < 6; ++i) {
    const Lift& l = lifts[i];
    const int32_t from = static_cast<int32_t>(l.from), to = static_cast<int32_t>(l.to);
    ++tried;
    if (planned({{l.lap, from - 1500, to + 300, true}}, 0, Format("held on in lap %d at %d", l.lap + 1, from))) {
      ++found;
      continue;
    }
    ++tried;
    if (planned({{l.lap, from - 400, to + 150, false}}, 0, Format("lifted too long in lap %d at %d", l.lap + 1, from)))
      ++found;
  }
  // Slower drivers: a top speed of their own, below the best run's.
  double top = 0;
  for (const PathPoint& p : path) top = std::max(top, double(p.speed));
  for (double below : {1.5, 3.5, 6.0, 9.0})
    planned({}, static_cast<float>(top - below), Format("top speed %.1f", top - below));

  // A ghost: a base run started a little late and eased off on its last run-in to the line, so that
  // it finishes at (or just after) its target time. The base is the slowest that is fast enough.
  auto ghost = [&](double target, int32_t stagger, bool want_mistake, GhostRun* out) {
    // The slowest base of the kind asked for (with or without a mistake) that is fast enough, so that
    // the wait at the start stays short; any kind when there is none.
    const Base* slowest = nullptr;
    const Base* kind = nullptr;
    for (const Base& b : bases) {
      if (b.time + stagger > target) continue;
      if (slowest == nullptr || b.time > slowest->time) slowest = &b;
      if (b.mistake == want_mistake && (kind == nullptr || b.time > kind->time)) kind = &b;
    }
    if (slowest == nullptr) return false;
    const Base* base = kind != nullptr ? kind : slowest;
    auto make = [&](int32_t late, int32_t lift) {
      GhostRun g;
      g.events = Reshaped(base->events, late, base->home + 4, lift);
      Hits hits;
      g.time = Race(course, race, g.events, &hits);
      // Nothing after the finish: the end mark follows the last event the run uses.
      while (!g.events.empty() && g.events.back() % kReleaseOffset > g.time) g.events.pop_back();
      g.mistake = hits.speed_ups < best_hits.speed_ups || hits.slow_downs > best_hits.slow_downs;
      g.how = base->how + Format(", %d frames late, eased off %d frames at the end", late, lift);
      return g;
    };
    // The shortest easing off that brings the finish to the target (a long one stops the car short of
    // the line for a while); when even the longest that still finishes in time is not enough, a later
    // start makes up the rest.
    auto eased = [&](int32_t late) {
      int32_t lo = 0, hi = 4000;
      while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        const GhostRun m = make(late, mid);
        if (m.time <= kLastFrame && m.time < target) {
          lo = mid + 1;
        } else {
          hi = mid;
        }
      }
      GhostRun g = make(late, lo);
      if (g.time > kLastFrame) g = make(late, lo > 0 ? lo - 1 : 0);
      return g;
    };
    GhostRun g = eased(stagger);
    if (g.time <= kLastFrame && g.time < target - 1) g = eased(stagger + static_cast<int32_t>(target) - g.time);
    if (g.time > kLastFrame || g.events.size() >= kMaxEvents) return false;
    *out = g;
    return true;
  };

  // Set "f": the best run, then seven from just behind it to a little slower than the qualifying time.
  sets->fast[0] = GhostRun{best.events, best.result.FinishTime, false, "the planner's best"};
  for (int k = 1; k < 8; ++k) {
    const double target = sets->best + (qualifying * 1.015 - sets->best) * k / 7.0;
    if (!ghost(target, kStagger * k, false, &sets->fast[k])) {
      *error = Format("no ghost %d of set f near %.0f frames", k + 1, target);
      return false;
    }
  }
  // Set "s": all slower than the qualifying time, spread out, every other one from a run with a mistake.
  const double s_first = qualifying * 1.03;
  const double s_last = std::min(qualifying * 1.18, double(kLastFrame) - 10);
  for (int k = 0; k < 8; ++k) {
    const double target = s_first + (s_last - s_first) * k / 7.0;
    if (!ghost(target, kStagger * (k + 1), k % 2 == 0, &sets->slow[k])) {
      *error = Format("no ghost %d of set s near %.0f frames", k + 1, target);
      return false;
    }
  }
  return true;
}

}  // namespace content
