// The binary course file crs0N.csd: parsing from the bytes of the whole file and writing it back.
//
// Layout, little-endian, no alignment, 10 + 16 N + 15 M bytes for N segments and M objects:
//   0        LapLength (int32)
//   4        N (uint8)
//   5        N segments of 16 bytes: Start, BaseHeight (int32), Slope (float), Length (int32)
//   5+16N    M (uint8)
//   6+16N    M objects of 15 bytes: Pos, Height (int32), Reach (int16), Effect (float), SegIndex (uint8)
//   6+16N+15M trailer (int32), equal to LapLength
// Bytes after the trailer are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/game_state.h"

namespace quirvane {

inline constexpr int32_t kMaxLapLength = 32767;  // lap distances become 16-bit screen values

// The contents of one course file.
struct CourseData {
  int32_t LapLength = 0;
  std::vector<CourseSegment> Segments;
  std::vector<CourseObject> Objects;  // Hit flags all 0
  int32_t Trailer = 0;
};

enum class CourseFileError {
  None,
  TooShort,          // the file ends before the counts it declares (or before its trailer)
  NoSegments,        // SegmentCount is 0
  TrailerMismatch,   // the trailer differs from LapLength
  LapLengthOutOfRange,  // LapLength outside 1..32767
};

struct CourseParseResult {
  CourseFileError Error = CourseFileError::None;
  // True when every field was read (all errors but TooShort); Data then holds the whole file.
  bool Complete = false;
  CourseData Data;
  size_t NeededBytes = 0;  // length the declared counts require (as far as they could be read)
};

// Reads a course file from its bytes. Checks, in order: length against the declared counts, a segment
// count of 0, the trailer, the lap length range; the first that fails is reported.
CourseParseResult ParseCourseFile(const uint8_t* bytes, size_t size);
inline CourseParseResult ParseCourseFile(const std::vector<uint8_t>& bytes) {
  return ParseCourseFile(bytes.data(), bytes.size());
}

// One line describing the error for a person (empty for None), e.g. "the trailer 4001 differs from the
// lap length 4000".
std::string DescribeCourseFileError(const CourseParseResult& result, size_t file_size);

// The bytes of a course file holding data; the trailer written is data.Trailer. Counts above 255 are
// the caller's error: only the first 255 segments and objects are written.
std::vector<uint8_t> SerializeCourseFile(const CourseData& data);

// "crs" + the course number as at least two digits + ".csd".
std::string CourseFileName(int course_no);

}  // namespace quirvane
