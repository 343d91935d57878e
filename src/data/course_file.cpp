/*
 * Converts a course between its file bytes and the segment and object lists, and words the reason
 * when a file is refused. Parsing proves the size in stages, reading each count only once the size
 * is known to reach it, so the field reads that follow need no bounds checks. Content checks run
 * last, on data already filled in. The writer emits the fields in the order the parser reads them,
 * so a change to one side must be made to the other.
 */
#include "data/course_file.h"

#include <algorithm>
#include <cstdio>

#include "data/file_io.h"

namespace quirvane {

namespace {
constexpr size_t kSegmentBytes = 16;
constexpr size_t kObjectBytes = 15;
}  // namespace

CourseParseResult ParseCourseFile(const uint8_t* bytes, size_t size) {
  CourseParseResult result;
  CourseData& d = result.Data;
  result.NeededBytes = 5;
  if (size < 5) {
    result.Error = CourseFileError::TooShort;
    return result;
  }
  d.LapLength = GetInt32LE(bytes);
  const size_t n = bytes[4];
  // The 6 covers the lap length, the segment count and the object count byte; with 2 segments that
  // is 38 bytes, which puts the object count at index 37.
  result.NeededBytes = 6 + kSegmentBytes * n;
  if (size < result.NeededBytes) {
    result.Error = CourseFileError::TooShort;
    return result;
  }
  const size_t m = bytes[5 + kSegmentBytes * n];
  // With 2 segments and 3 objects this is 10 + 32 + 45 = 87 bytes, trailer included.
  result.NeededBytes = 10 + kSegmentBytes * n + kObjectBytes * m;
  if (size < result.NeededBytes) {
    result.Error = CourseFileError::TooShort;
    return result;
  }
  d.Segments.resize(n);
  const uint8_t* p = bytes + 5;
  for (CourseSegment& s : d.Segments) {
    s.Start = GetInt32LE(p);
    s.BaseHeight = GetInt32LE(p + 4);
    s.Slope = GetFloatLE(p + 8);
    s.Length = GetInt32LE(p + 12);
    p += kSegmentBytes;
  }
  ++p;  // object count
  d.Objects.resize(m);
  for (CourseObject& o : d.Objects) {
    o.Pos = GetInt32LE(p);
    o.Height = GetInt32LE(p + 4);
    o.Reach = GetInt16LE(p + 8);
    o.Effect = GetFloatLE(p + 10);
    o.SegIndex = p[14];
    p += kObjectBytes;
  }
  d.Trailer = GetInt32LE(p);
  // Set before the content checks, because LoadCourse keeps the data of a complete file even when
  // one of them fails.
  result.Complete = true;
  if (n == 0)
    result.Error = CourseFileError::NoSegments;
  else if (d.Trailer != d.LapLength)
    result.Error = CourseFileError::TrailerMismatch;
  else if (d.LapLength < 1 || d.LapLength > kMaxLapLength)
    result.Error = CourseFileError::LapLengthOutOfRange;
  return result;
}

std::string DescribeCourseFileError(const CourseParseResult& r, size_t file_size) {
  char buf[200];
  switch (r.Error) {
    case CourseFileError::None:
      return {};
    case CourseFileError::TooShort:
      std::snprintf(buf, sizeof buf, "the file is too short: %zu bytes, its counts need at least %zu", file_size,
                    r.NeededBytes);
      return buf;
    case CourseFileError::NoSegments:
      return "the course has no segments";
    case CourseFileError::TrailerMismatch:
      std::snprintf(buf, sizeof buf, "the trailer %d differs from the lap length %d", r.Data.Trailer,
                    r.Data.LapLength);
      return buf;
    case CourseFileError::LapLengthOutOfRange:
      std::snprintf(buf, sizeof buf, "the lap length %d is outside 1..%d", r.Data.LapLength, kMaxLapLength);
      return buf;
  }
  return "unknown error";
}

std::vector<uint8_t> SerializeCourseFile(const CourseData& d) {
  // Each count is stored in one byte; without the limit, 300 segments would be written with a
  // count of 44 and the parser would misplace everything after them.
  const size_t n = std::min<size_t>(d.Segments.size(), 255);
  const size_t m = std::min<size_t>(d.Objects.size(), 255);
  std::vector<uint8_t> out;
  out.reserve(10 + kSegmentBytes * n + kObjectBytes * m);
  PutInt32LE(out, d.LapLength);
  out.push_back(static_cast<uint8_t>(n));
  for (size_t i = 0; i < n; ++i) {
    const CourseSegment& s = d.Segments[i];
    PutInt32LE(out, s.Start);
    PutInt32LE(out, s.BaseHeight);
    PutFloatLE(out, s.Slope);
    PutInt32LE(out, s.Length);
  }
  out.push_back(static_cast<uint8_t>(m));
  for (size_t i = 0; i < m; ++i) {
    const CourseObject& o = d.Objects[i];
    PutInt32LE(out, o.Pos);
    PutInt32LE(out, o.Height);
    PutInt16LE(out, o.Reach);
    PutFloatLE(out, o.Effect);
    out.push_back(o.SegIndex);
  }
  // Written as given, not taken from LapLength: a caller that changes the lap length must set
  // both, or the file parses as TrailerMismatch.
  PutInt32LE(out, d.Trailer);
  return out;
}

std::string CourseFileName(int course_no) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "crs%02d.csd", course_no);
  return buf;
}

}  // namespace quirvane
