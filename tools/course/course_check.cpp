/*
 * Examines a course for places where a car would fall, find no road or never meet an object, and
 * prints the findings as text. A segment is treated as a straight line that starts at BaseHeight
 * and climbs by Slope for each unit of distance. CheckCourse goes over the segments one by one,
 * then over the road as a whole, then the lap crossing, then the objects, and gathers warnings
 * without stopping or changing the course. Segments without a finite slope are reported once and
 * left out of the later road checks. FormatCourseReport lists the course and appends the result,
 * so both must come from the same course.
 */
#include "tools/course/course_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

namespace course_tool {

using quirvane::CourseData;
using quirvane::CourseObject;
using quirvane::CourseSegment;

namespace {

// Text beyond 299 characters is cut. The arguments go through C varargs, so each must match its
// format letter exactly; that is why callers cast to long long and double.
std::string Format(const char* fmt, auto... args) {
  char buf[300];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

// Start height plus climb: base 100, slope 0.5 and length 200 give 200.
double EndHeight(const CourseSegment& s) { return double(s.Slope) * s.Length + s.BaseHeight; }

// A height as printed: the nearest whole number, never "-0".
double Whole(double h) { return std::nearbyint(h) + 0.0; }

// Widened before adding, so a large start plus a length cannot overflow an int.
int64_t End(const CourseSegment& s) { return int64_t(s.Start) + s.Length; }

// Both ends count, so two segments that touch both cover the shared point. A segment without
// length covers nothing.
bool Covers(const CourseSegment& s, int64_t p) { return s.Length > 0 && s.Start <= p && p <= End(s); }

// Does not check that p lies on the segment; callers ask Covers first.
double RoadAt(const CourseSegment& s, int64_t p) { return double(p - s.Start) * s.Slope + s.BaseHeight; }

}  // namespace

CourseCheck CheckCourse(const CourseData& c) {
  CourseCheck r;
  auto& warn = r.Warnings;
  const int64_t lap = c.LapLength;
  bool first_height = true;
  // The first height replaces both limits, so the starting values in the result never mix into the
  // range.
  auto see = [&](double h) {
    r.LowestHeight = first_height ? h : std::min(r.LowestHeight, h);
    r.HighestHeight = first_height ? h : std::max(r.HighestHeight, h);
    first_height = false;
  };
  auto outside_view = [](double h) { return h < kSideViewLowest || h > kSideViewHighest; };

  for (size_t i = 0; i < c.Segments.size(); ++i) {
    const CourseSegment& s = c.Segments[i];
    // Skipped before its heights are used, since a NaN would make the comparisons below
    // meaningless.
    if (!std::isfinite(s.Slope)) {
      warn.push_back(Format("segment %zu has no usable slope (%g)", i, double(s.Slope)));
      continue;
    }
    see(s.BaseHeight);
    see(EndHeight(s));
    if (s.Length <= 0)
      warn.push_back(Format("segment %zu has no length (%d)", i, s.Length));
    else if (s.Start >= lap || End(s) < 0)
      warn.push_back(Format("segment %zu (%d..%lld) lies outside the lap 0..%lld and is never reached", i, s.Start,
                            (long long)End(s), (long long)lap));
    // Driving down a slope the road falls away under the car after every move, so the car is in the air
    // at once; a falling car is caught only while it is no more than 30 below the segment's start.
    if (s.Length > 0 && double(s.BaseHeight) - EndHeight(s) > 30)
      warn.push_back(Format("segment %zu descends by %.0f: cars fly off it, and it catches a falling car only down "
                            "to 30 below its start height; use drops between level segments",
                            i, Whole(double(s.BaseHeight) - EndHeight(s))));
    // The road is straight, so if both ends are in view everything between them is too.
    if (outside_view(s.BaseHeight) || outside_view(EndHeight(s)))
      warn.push_back(Format("segment %zu (heights %d..%.0f) leaves the menu's side view (%d..%d)", i, s.BaseHeight,
                            Whole(EndHeight(s)), kSideViewLowest, kSideViewHighest));
  }

  // Distances of the lap that no road covers (segment ends that touch count as covered). A gap that
  // begins where a ramp ends is a jump, meant to be flown over, and is not reported.
  std::vector<std::pair<int64_t, int64_t>> spans;
  // Clipped to the lap. A segment wholly outside turns inside out: with a lap of 1000, 1200..1300
  // becomes 1200..1000, and the sweep skips it.
  for (const CourseSegment& s : c.Segments)
    if (s.Length > 0 && std::isfinite(s.Slope)) spans.emplace_back(std::max<int64_t>(s.Start, 0), std::min(End(s), lap));
  std::sort(spans.begin(), spans.end());
  auto ramp_ends_at = [&](int64_t p) {
    for (const CourseSegment& s : c.Segments)
      if (s.Length > 0 && s.Slope > 0 && std::isfinite(s.Slope) && End(s) == p) return true;
    return false;
  };
  // Everything from 0 to covered is already dealt with. For spans 0..100, 50..80 and 150..200 it
  // goes to 100, stays there, and then 100..150 is reported unless a ramp ends at 100. The sweep
  // relies on the spans being sorted by start.
  int64_t covered = 0;
  for (const auto& [from, to] : spans) {
    if (from > to) continue;
    if (from > covered && !ramp_ends_at(covered))
      warn.push_back(Format("no road from %lld to %lld", (long long)covered, (long long)from));
    // The maximum matters: a short span inside a longer one must not pull the mark back.
    covered = std::max(covered, to);
  }
  // No ramp exception here: a gap that runs up to the lap end is reported even after a ramp.
  if (covered < lap) warn.push_back(Format("no road from %lld to %lld", (long long)covered, (long long)lap));

  // The lap wraps the distance but not the height: a car at the lap end must find a road at the start
  // no higher than itself (a road more than 30 above a falling car cannot catch it).
  for (size_t i = 0; i < c.Segments.size(); ++i) {
    const CourseSegment& s = c.Segments[i];
    if (!Covers(s, lap) || !std::isfinite(s.Slope)) continue;
    const double h = RoadAt(s, lap);
    // Stays empty when no road covers distance 0, and then this check says nothing. Otherwise the
    // lowest road decides: for a lap ending at height 100, a lowest start of 130 passes and 131 is
    // reported.
    std::optional<double> lowest;
    for (const CourseSegment& t : c.Segments)
      if (Covers(t, 0) && std::isfinite(t.Slope)) lowest = std::min(lowest.value_or(RoadAt(t, 0)), RoadAt(t, 0));
    if (lowest && *lowest > h + 30)
      warn.push_back(Format("segment %zu ends the lap at height %.0f, below every road at distance 0 (lowest %.0f): "
                            "a car crossing the line there falls",
                            i, Whole(h), Whole(*lowest)));
  }

  for (size_t i = 0; i < c.Objects.size(); ++i) {
    const CourseObject& o = c.Objects[i];
    if (o.Effect > 0) ++r.SpeedUps;
    if (o.Effect < 0) ++r.SlowDowns;
    if (o.Reach > 0) {
      see(double(o.Height) - o.Reach);
      see(double(o.Height) + o.Reach);
    } else {
      see(o.Height);
    }
    if (o.SegIndex >= c.Segments.size())
      warn.push_back(Format("object %zu names segment %d, but the course has %zu segment%s", i, o.SegIndex,
                            c.Segments.size(), c.Segments.size() == 1 ? "" : "s"));
    // Only the first reason that applies is given, so an object without reach gets no remark about
    // its position.
    if (o.Reach <= 0)
      warn.push_back(Format("object %zu can never be hit: its reach is %d", i, o.Reach));
    else if (o.Pos < 0)
      warn.push_back(Format("object %zu can never be hit: it lies before the start line (pos %d)", i, o.Pos));
    else if (o.Pos > lap)
      warn.push_back(Format("object %zu lies past the lap end (pos %d of %lld): only a car crossing the line can "
                            "reach it",
                            i, o.Pos, (long long)lap));
    if (!std::isfinite(o.Effect))
      warn.push_back(Format("object %zu has no usable effect (%g)", i, double(o.Effect)));
    else if (o.Effect == 0)
      warn.push_back(Format("object %zu has effect 0: a hit changes nothing and the menu does not show it", i));
    // A negative reach counts as 0, as in the height range above: height 50 with reach 20 spans
    // 30..70, with reach -5 just 50.
    const double lo = double(o.Height) - std::max<int>(o.Reach, 0), hi = double(o.Height) + std::max<int>(o.Reach, 0);
    if (outside_view(lo) || outside_view(hi))
      warn.push_back(Format("object %zu (heights %.0f..%.0f) leaves the menu's side view (%d..%d)", i, lo, hi,
                            kSideViewLowest, kSideViewHighest));
  }
  return r;
}

std::string FormatCourseReport(const std::string& name, const CourseData& c, const CourseCheck& check) {
  std::string out;
  out += Format("%s: lap length %d, %zu segments, %zu objects (%d speed-up, %d slow-down), heights %.0f..%.0f\n",
                name.c_str(), c.LapLength, c.Segments.size(), c.Objects.size(), check.SpeedUps, check.SlowDowns,
                Whole(check.LowestHeight), Whole(check.HighestHeight));
  out += "segments:\n";
  for (size_t i = 0; i < c.Segments.size(); ++i) {
    const CourseSegment& s = c.Segments[i];
    out += Format("  %3zu  %6d..%-6lld height %6d..%-6.0f slope %g\n", i, s.Start, (long long)End(s), s.BaseHeight,
                  Whole(EndHeight(s)), double(s.Slope));
  }
  out += "objects:\n";
  for (size_t i = 0; i < c.Objects.size(); ++i) {
    const CourseObject& o = c.Objects[i];
    out += Format("  %3zu  pos %6d height %6d reach %5d effect %+g seg %d\n", i, o.Pos, o.Height, o.Reach,
                  double(o.Effect), o.SegIndex);
  }
  if (check.Warnings.empty()) {
    out += "no warnings\n";
  } else {
    for (const std::string& w : check.Warnings) out += "warning: " + w + "\n";
  }
  return out;
}

}  // namespace course_tool
