/*
 * Races a schedule of pedal presses and releases many times with its frames moved, to measure how
 * much timing error it bears and to search for one that bears more. ShiftedSchedule turns moved
 * frames back into a proper schedule, and TimeOf races the result from the start. The jitter
 * measure draws its offsets from a hash of seed, try and event, and StatsOf sums up the times.
 * FindRobustRoute gathers starting runs from the planner, centres and ranks them, then climbs from
 * the best ones, comparing candidates by that same measure.
 */
#include "tools/course/tolerance.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <thread>

#include "race/race_logic.h"
#include "tools/course/planner.h"

namespace course_tool {

using namespace quirvane;

namespace {

// Both marks lie far outside any 32-bit frame, so they sort and merge correctly among real frames
// and can still be told apart from them afterwards.
constexpr int64_t kOpen = std::numeric_limits<int64_t>::min() / 4;   // a lift from before the start
constexpr int64_t kNever = std::numeric_limits<int64_t>::max() / 4;  // ... or to after the finish

// Spreads every input bit over the whole result, with arithmetic that wraps at 64 bits. Inputs
// that differ by one give unrelated values, which lets Offset use plain counters.
uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The offset of event `index` in try `trial`: a whole number in -k..k.
int32_t Offset(uint64_t seed, int trial, size_t index, int k) {
  // The try fills the upper 32 bits and the event index the lower ones, so no two pairs share a
  // key.
  const uint64_t h = Mix(Mix(seed) ^ Mix(uint64_t(trial) << 32 | uint64_t(index)));
  // For k = 6 the remainder by 13 is 0..12, which becomes -6..6; k = 0 gives 0. A negative k would
  // break the modulus, and MeasureJitter raises it to 0 first.
  return static_cast<int32_t>(h % uint64_t(2 * k + 1)) - k;
}

// Finishing exactly on the qualifying time counts. An unfinished run has the time 300000 and so
// fails any limit below that.
bool Qualifies(int32_t time, int32_t qualifying) { return time <= qualifying; }

int32_t TimeOf(const CourseData& course, const std::vector<int32_t>& events) {
  return RaceSchedule(course, events).FinishTime;
}

// The finishing times of the tries, raced on up to `threads` threads (each try is independent, so the
// times do not depend on how many).
std::vector<int32_t> JitterTimes(const CourseData& course, const std::vector<int32_t>& events, int k, int trials,
                                 uint64_t seed, int threads) {
  std::vector<int32_t> times(std::max(trials, 0));
  // Thread n races tries n, n + step, n + 2 * step and so on; with 3 threads the first takes 0, 3,
  // 6. No two threads write the same element of times, so no lock is needed, and shifts is local
  // to each call.
  auto work = [&](int first, int step) {
    std::vector<int32_t> shifts(events.size());
    for (int t = first; t < trials; t += step) {
      for (size_t i = 0; i < events.size(); ++i) shifts[i] = Offset(seed, t, i, k);
      times[t] = TimeOf(course, ShiftedSchedule(events, shifts));
    }
  };
  // More threads than tries would have nothing to do. The inner max keeps the upper bound at 1
  // when there are no tries, as clamp needs its bounds in order.
  threads = std::clamp(threads, 1, std::max(trials, 1));
  std::vector<std::thread> pool;
  for (int n = 1; n < threads; ++n) pool.emplace_back(work, n, threads);
  work(0, threads);
  // The calling thread has raced its own share by now. The others hold references to this
  // function's locals and must end before it returns.
  for (std::thread& t : pool) t.join();
  return times;
}

// Takes the times by value because it sorts them. Without tries all figures stay 0.
JitterStats StatsOf(std::vector<int32_t> times, int32_t qualifying) {
  JitterStats s;
  s.trials = static_cast<int>(times.size());
  if (times.empty()) return s;
  for (int32_t t : times) {
    s.qualified += Qualifies(t, qualifying);
    s.finished += t != kNotFinished;
  }
  std::sort(times.begin(), times.end());
  // The lower of the two middle values for an even count: of 30 tries, index 14, the 15th fastest.
  // The median is thus always the time of an actual try.
  s.median = times[(times.size() - 1) / 2];
  s.worst = times.back();
  return s;
}

}  // namespace

bool ParseEventsLine(const std::string& text, std::vector<int32_t>* events, std::string* error) {
  events->clear();
  // Takes the line at the very start of the text, or else the last line that begins with
  // "events:", so other output around it does no harm.
  size_t at = text.compare(0, 7, "events:") == 0 ? 0 : text.rfind("\nevents:");
  if (at == std::string::npos) {
    *error = "no line \"events: ...\"";
    return false;
  }
  // A match from rfind starts at the line break; stepping over it makes at + 7 the end of
  // "events:" in both cases.
  if (text[at] == '\n') ++at;
  const size_t end = text.find('\n', at);
  std::istringstream line(text.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7));
  std::string word;
  while (line >> word) {
    char* stop = nullptr;
    const long frame = std::strtol(word.c_str() + 1, &stop, 10);
    const bool release = word[0] == '-';
    // Refuses a word without a sign, without digits or with anything after them, a frame not later
    // than the one before, and two presses or two releases in a row. On failure the events read so
    // far stay in the list.
    if ((word[0] != '+' && !release) || stop == word.c_str() + 1 || *stop != 0 || frame < 0 ||
        frame >= kReleaseOffset || (!events->empty() && frame <= events->back() % kReleaseOffset) ||
        (!events->empty() && release == (events->back() >= kReleaseOffset))) {
      *error = "bad event '" + word + "' (presses +FRAME and releases -FRAME in turn, in order)";
      return false;
    }
    events->push_back(static_cast<int32_t>(release ? frame + kReleaseOffset : frame));
  }
  // A line with no events after the colon is accepted and gives an empty list, which stands for
  // the pedal held all the way.
  return true;
}

// Rebuilds the schedule as released intervals, merges them and writes the changes out again.
// Releases at 100 and 115 with presses at 110 and 130, shifted by 0, -3, +4 and 0, give the lifts
// 100..114 and 112..130, which merge into one: release 100, press 130. The result can thus have
// fewer events than the input, and callers that track an index compare the sizes.
std::vector<int32_t> ShiftedSchedule(const std::vector<int32_t>& events, const std::vector<int32_t>& shifts) {
  struct Lift {
    int64_t from, to;  // released over from .. to - 1
  };
  std::vector<Lift> lifts;
  int64_t open = kOpen;
  bool released = !events.empty() && events.front() < kReleaseOffset;  // a first press: released at the start
  for (size_t i = 0; i < events.size(); ++i) {
    const bool release = events[i] >= kReleaseOffset;
    // The sum is made in 64 bits so that a large shift cannot overflow, and an event without a
    // shift stays where it is.
    const int64_t frame =
        std::max<int64_t>(0, int64_t(release ? events[i] - kReleaseOffset : events[i]) + (i < shifts.size() ? shifts[i] : 0));
    if (release) {
      if (!released) open = frame;
      released = true;
    } else {
      if (released) lifts.push_back({open, frame});
      released = false;
      open = kOpen;
    }
  }
  if (released) lifts.push_back({open, kNever});
  // Large shifts can carry one lift past another, and the merge below only looks at the last lift
  // it kept, so the starts must ascend.
  std::stable_sort(lifts.begin(), lifts.end(), [](const Lift& a, const Lift& b) { return a.from < b.from; });
  std::vector<Lift> merged;
  for (const Lift& l : lifts) {
    // A release moved to 106 with its press at 104 leaves nothing released.
    if (l.to <= l.from) continue;
    // Touching counts as overlap. A lift that ends at 120 and one that starts there would
    // otherwise put a press and a release on the same frame.
    if (!merged.empty() && l.from <= merged.back().to)
      merged.back().to = std::max(merged.back().to, l.to);
    else
      merged.push_back(l);
  }
  std::vector<int32_t> out;
  for (const Lift& l : merged) {
    // An open start had no release in the schedule and an open end had no press, so neither gets
    // an event.
    if (l.from != kOpen) out.push_back(static_cast<int32_t>(l.from) + kReleaseOffset);
    if (l.to != kNever) out.push_back(static_cast<int32_t>(l.to));
  }
  // Never pressed at all: released from the first frame (an empty list would be the pedal held).
  if (!merged.empty() && merged.front().from == kOpen && merged.front().to == kNever) out = {kReleaseOffset};
  return out;
}

JitterStats MeasureJitter(const CourseData& course, const std::vector<int32_t>& events, int32_t qualifying, int k,
                          int trials, uint64_t seed, int threads) {
  return StatsOf(JitterTimes(course, events, std::max(k, 0), trials, seed, threads), qualifying);
}

Cliff WorstCliff(const CourseData& course, const std::vector<int32_t>& events) {
  Cliff c;
  c.time = TimeOf(course, events);
  std::vector<int32_t> shifts(events.size(), 0);
  for (size_t i = 0; i < events.size(); ++i) {
    // Each event is tried alone, one frame earlier and then later; its shift goes back to 0 before
    // the next try.
    for (int d : {-1, 1}) {
      shifts[i] = d;
      const int32_t t = TimeOf(course, ShiftedSchedule(events, shifts));
      shifts[i] = 0;
      // The first try is recorded whatever it costs, so event is set for any run with events.
      // After that only a larger loss replaces it, and ties keep the earlier find. Gains count as
      // 0: for a run of 3200, tries of 3190 and 3215 give losses of 0 and then 15.
      if (c.event < 0 || t - c.time > c.loss) {
        c.loss = std::max(0, t - c.time);
        c.event = static_cast<int>(i);
        c.shift = d;
        c.moved_time = t;
      }
    }
  }
  return c;
}

namespace {

// The frames of the run (recorded form) over which one change can move and the run still qualify,
// searched up to `reach` frames either way; the change goes to the middle of them.
std::vector<int32_t> Centred(const CourseData& course, std::vector<int32_t> events, int32_t qualifying, int reach) {
  // The run passed in must qualify as it stands, since a shift of 0 is taken as good without a
  // test. Each event is centred against the events already moved before it.
  for (size_t i = 0; i < events.size(); ++i) {
    std::vector<int32_t> shifts(events.size(), 0);
    int lo = 0, hi = 0;
    for (int d = -1; d >= -reach; --d) {
      shifts[i] = d;
      const std::vector<int32_t> moved = ShiftedSchedule(events, shifts);
      // The search ends at the first shift that fails, so lo..hi has no gaps. A changed size means
      // that a lift vanished or merged, and index i would then name another change.
      if (moved.size() != events.size() || !Qualifies(TimeOf(course, moved), qualifying)) break;
      lo = d;
    }
    for (int d = 1; d <= reach; ++d) {
      shifts[i] = d;
      const std::vector<int32_t> moved = ShiftedSchedule(events, shifts);
      if (moved.size() != events.size() || !Qualifies(TimeOf(course, moved), qualifying)) break;
      hi = d;
    }
    // With lo = -4 and hi = 11 the change moves by 3. The middle lies within the tested range, so
    // the moved run still qualifies and keeps its number of events.
    shifts[i] = (lo + hi) / 2;
    if (shifts[i] != 0) events = ShiftedSchedule(events, shifts);
  }
  return events;
}

struct Scored {
  std::vector<int32_t> events;
  JitterStats stats;
  std::string from;
};

// More qualifying tries, then more tries that finish, then a lower median.
bool MoreTolerant(const JitterStats& a, const JitterStats& b) {
  if (a.qualified != b.qualified) return a.qualified > b.qualified;
  if (a.finished != b.finished) return a.finished > b.finished;
  return a.median < b.median;
}

// The order routes are chosen by: one that qualifies itself first, then the more tolerant.
bool Better(const JitterStats& a, const JitterStats& b) {
  if (a.own_qualifies != b.own_qualifies) return a.own_qualifies;
  if (a.qualified != b.qualified) return a.qualified > b.qualified;
  if (a.finished != b.finished) return a.finished > b.finished;
  return a.median < b.median;
}

}  // namespace

RobustRoute FindRobustRoute(const CourseData& course, const RobustOptions& options) {
  RobustRoute route;
  const int threads = std::max(1, options.threads);
  // Every candidate meets the same seed, and so the same offsets at the same event indexes.
  // Differences between two routes then come from the routes and not from luckier tries.
  auto measure = [&](const std::vector<int32_t>& events) {
    JitterStats s = MeasureJitter(course, events, options.qualifying, options.jitter, options.trials, options.seed, threads);
    s.own_qualifies = Qualifies(TimeOf(course, events), options.qualifying);
    return s;
  };

  // The starting runs: the planner's, and the planner's with a top speed of its own.
  const Plan best = PlanRun(course);
  if (!best.found) return route;
  std::vector<Scored> starts;
  starts.push_back({best.events, {}, "the planner's best"});
  for (const auto& other : best.others) starts.push_back({other, {}, "another of the planner's searches"});
  int32_t list[kMaxEvents];
  FillEventList(best.events, list);
  double top = 0;
  for (const PathPoint& p : TracePath(course, list, best.result.FinishTime)) top = std::max(top, double(p.speed));
  // The caps are counted down from the highest speed of the best run: a top of 20 gives 19.5, 19,
  // 18, 17 and 15 with the default list.
  for (double below : options.top_speeds_below) {
    PlanOptions capped;
    capped.beam = 128;
    capped.passes = {{0.25f, 8, 1}};
    capped.press_cap = static_cast<float>(top - below);
    const Plan p = PlanRun(course, capped);
    char how[64];
    std::snprintf(how, sizeof how, "the planner with a top speed of %.1f", top - below);
    // A search that finds no finishing run just adds no start.
    if (p.found) starts.push_back({p.events, {}, how});
  }
  for (int gap : options.min_gaps) {
    PlanOptions spaced;
    spaced.beam = 128;
    spaced.passes = {{0.25f, 8, 1}};
    spaced.min_gap = gap;
    const Plan p = PlanRun(course, spaced);
    char how[64];
    std::snprintf(how, sizeof how, "the planner with %d frames or more between pedal changes", gap);
    if (p.found) starts.push_back({p.events, {}, how});
  }
  for (float margin : options.margins) {
    PlanOptions steady;
    steady.beam = 128;
    steady.margin = margin;
    const Plan p = PlanRun(course, steady);
    char how[80];
    std::snprintf(how, sizeof how, "the planner flying every jump the same way %.1f slower or faster", margin);
    if (p.found) starts.push_back({p.events, {}, how});
  }
  for (Scored& s : starts) {
    // Centring must come before measuring, so that the stats describe the moved events. A start
    // that does not qualify is left as it is, because Centred relies on that.
    if (Qualifies(TimeOf(course, s.events), options.qualifying))
      s.events = Centred(course, s.events, options.qualifying, options.centre_reach);
    s.stats = measure(s.events);
  }
  // The stable sort leaves equal starts in the order they were added, with the planner's best
  // ahead of the others.
  std::stable_sort(starts.begin(), starts.end(), [](const Scored& a, const Scored& b) { return Better(a.stats, b.stats); });

  // The most promising starts are improved by moving single changes and whole lifts.
  Scored winner = starts.front();
  const size_t improved = std::min<size_t>(starts.size(), static_cast<size_t>(std::max(1, options.climbed)));
  for (size_t n = 0; n < improved; ++n) {
    Scored cur = starts[n];
    for (int round = 0; round < options.rounds; ++round) {
      bool moved = false;
      // Width 1 moves one change. Width 2 moves two neighbours by the same amount, which shifts a
      // whole lift, or a whole stretch of held pedal, without changing its length.
      for (int width = 1; width <= 2; ++width) {
        for (size_t i = 0; i + width <= cur.events.size(); ++i) {
          for (int step : {1, 2, 4, 8, 16, 32}) {
            for (int d : {-step, step}) {
              std::vector<int32_t> shifts(cur.events.size(), 0);
              for (int w = 0; w < width; ++w) shifts[i + w] = d;
              std::vector<int32_t> trial = ShiftedSchedule(cur.events, shifts);
              // A trial that lost events is skipped, so i and the loop bound keep their meaning
              // after a move is accepted.
              if (trial.size() != cur.events.size()) continue;
              const JitterStats s = measure(trial);
              // The climb follows the share of tries; the route chosen must also qualify itself.
              if (Better(s, winner.stats)) winner = Scored{trial, s, cur.from};
              if (MoreTolerant(s, cur.stats)) {
                // The winner has to be updated before this line, because the trial is moved from
                // here. Later steps start from the new events.
                cur.events = std::move(trial);
                cur.stats = s;
                moved = true;
              }
            }
          }
        }
      }
      // After a round without a gain the next one would repeat exactly the same trials.
      if (!moved) break;
    }
    if (Better(cur.stats, winner.stats)) winner = cur;
  }
  route.found = true;
  route.events = winner.events;
  route.stats = winner.stats;
  route.from = winner.from;
  route.result = RaceSchedule(course, winner.events);
  return route;
}

}  // namespace course_tool
