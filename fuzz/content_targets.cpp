// Fuzz targets of the content sources the build compiles: course descriptions and music scores. A
// compiled score must be a valid standard MIDI file.
#include <string>
#include <vector>

#include "content/music/score.h"
#include "data/course_file.h"
#include "fuzz/targets.h"
#include "tools/course/course_source.h"

namespace fuzz_targets {

namespace {

// Reads a variable-length quantity (at most four bytes in a MIDI file); false when it runs past end
// or is longer.
bool ReadVlq(const std::vector<uint8_t>& m, size_t& at, size_t end, uint32_t* value) {
  *value = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= end) return false;
    const uint8_t b = m[at++];
    *value = (*value << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

uint32_t Be32(const std::vector<uint8_t>& m, size_t at) {
  return static_cast<uint32_t>(m[at]) << 24 | static_cast<uint32_t>(m[at + 1]) << 16 |
         static_cast<uint32_t>(m[at + 2]) << 8 | m[at + 3];
}

// A standard MIDI file: the header chunk, then track chunks whose events (delta times, running status,
// meta and system exclusive lengths) all lie inside their chunk and end with an end-of-track.
bool IsValidMidi(const std::vector<uint8_t>& m) {
  if (m.size() < 14 || std::string(m.begin(), m.begin() + 4) != "MThd" || Be32(m, 4) != 6) return false;
  const int tracks = m[10] << 8 | m[11];
  size_t at = 14;
  for (int t = 0; t < tracks; ++t) {
    if (m.size() - at < 8 || std::string(m.begin() + at, m.begin() + at + 4) != "MTrk") return false;
    const uint32_t len = Be32(m, at + 4);
    at += 8;
    if (len > m.size() - at) return false;
    const size_t end = at + len;
    uint8_t status = 0;
    bool ended = false;
    while (at < end && !ended) {
      uint32_t delta, n;
      if (!ReadVlq(m, at, end, &delta) || at >= end) return false;
      if (m[at] & 0x80) status = m[at++];
      if (status == 0xFF) {
        if (at >= end) return false;
        const uint8_t type = m[at++];
        if (!ReadVlq(m, at, end, &n) || n > end - at) return false;
        at += n;
        ended = type == 0x2F;
      } else if (status == 0xF0 || status == 0xF7) {
        if (!ReadVlq(m, at, end, &n) || n > end - at) return false;
        at += n;
      } else if (status >= 0x80) {
        const size_t bytes = (status & 0xE0) == 0xC0 ? 1 : 2;
        if (end - at < bytes) return false;
        for (size_t i = 0; i < bytes; ++i)
          if (m[at + i] & 0x80) return false;
        at += bytes;
      } else {
        return false;  // data with no status
      }
    }
    if (!ended || at != end) return false;
  }
  return true;
}

}  // namespace

void CourseText(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  quirvane::CourseData course;
  std::vector<std::string> errors;
  if (!course_tool::CompileCourseSource(text, "fuzz.txt", &course, &errors)) {
    Require(!errors.empty(), "a failed compile says why");
    for (const std::string& e : errors) Require(e.rfind("fuzz.txt:", 0) == 0, "errors are FILE:LINE: message");
    return;
  }
  const std::vector<uint8_t> bytes = quirvane::SerializeCourseFile(course);
  const quirvane::CourseParseResult back = quirvane::ParseCourseFile(bytes);
  Require(back.Complete, "a compiled course makes a complete course file");
}

void Score(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  content::music::CompiledSong song;
  std::string error;
  if (!content::music::CompileScore(text, &song, &error)) {
    Require(error.rfind("line ", 0) == 0, "a bad score names its line");
    return;
  }
  Require(IsValidMidi(song.midi), "a compiled score is a valid MIDI file");
}

}  // namespace fuzz_targets
