// Form1::LoadCourse: colours, car colours, the course file and the course's two record times.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/form1.h"
#include "data/course_file.h"
#include "data/file_io.h"
#include "data/record_files.h"

namespace quirvane {

namespace {

// Day colours of courses 1..4: ColorA, then ColorB (red, green, blue).
constexpr int16_t kCourseColors[4][2][3] = {
    {{150, 170, 250}, {70, 220, 120}},
    {{100, 120, 220}, {60, 220, 80}},
    {{150, 160, 250}, {80, 80, 230}},
    {{230, 140, 150}, {100, 200, 140}},
};

// Car 0 is the player, 1..8 the ghosts; the same on every course.
constexpr uint8_t kCarColors[9][3] = {
    {0, 0, 0},      {200, 60, 80},  {60, 80, 200},   {60, 140, 80}, {220, 120, 80},
    {140, 120, 220}, {100, 180, 140}, {180, 180, 120}, {160, 80, 80},
};

constexpr char kInvalidCourseMessage[] = "コースデータが不正です。";

}  // namespace

void Form1::LoadCourse() {
  if (CourseNo >= 1 && CourseNo <= 4) {
    std::copy_n(kCourseColors[CourseNo - 1][0], 3, ColorA);
    std::copy_n(kCourseColors[CourseNo - 1][1], 3, ColorB);
  }
  if (NightMode == 1) {
    for (int i = 0; i < 3; ++i) {
      ColorA[i] = static_cast<int16_t>(std::max(ColorA[i] - 200, 0));
      ColorB[i] = static_cast<int16_t>(std::max(ColorB[i] - 200, 0));
    }
  }
  for (int car = 0; car < 9; ++car) std::copy_n(kCarColors[car], 3, CarColors[car]);

  // The file is read whole and checked before use. A file that could be read completely stays in
  // place even when a check fails; a missing or truncated one leaves an empty course. Either way the
  // game says so and quits, so it never races on a course it cannot trust.
  const std::string path = CourseFileName(CourseNo);
  std::vector<uint8_t> bytes;
  CourseParseResult parsed;
  std::string reason;
  if (ReadWholeFile(path, &bytes)) {
    parsed = ParseCourseFile(bytes);
    reason = DescribeCourseFileError(parsed, bytes.size());
  } else {
    parsed.Error = CourseFileError::TooShort;  // nothing to read: treated like an empty file
    std::error_code ec;
    reason = std::filesystem::exists(path, ec) ? "the file cannot be read" : "the file is missing";
  }
  CourseData& data = parsed.Data;
  if (!parsed.Complete) data = CourseData{};
  LapLength = data.LapLength;
  SegmentCount = static_cast<uint8_t>(data.Segments.size());
  Segments = std::move(data.Segments);
  ObjectCount = static_cast<uint8_t>(data.Objects.size());
  Objects = std::move(data.Objects);
  if (Objects.empty()) Objects.resize(1);  // never read with ObjectCount 0, but always there

  if (parsed.Error != CourseFileError::None && QuitFlag == 0) {
    // Shown once: a second load while the game is already quitting adds no second box. The box keeps
    // its fixed text; which file and why go to stderr.
    std::fprintf(stderr, "quirvane: invalid course file %s: %s\n", path.c_str(), reason.c_str());
    Sys.MessageBox(kInvalidCourseMessage);
    QuitFlag = 1;
  }

  // A save of the records that a kill interrupted is finished or undone before they are read. The
  // record files go through car slot 0, which is left holding the last record's events.
  SettleRecordFiles(CourseNo);
  for (int n = 1; n <= 2; ++n) {
    const std::string name = "0" + std::to_string(CourseNo) + std::to_string(n);
    LoadReplay(0, name, 1);
    BestTimes[n - 1] = Cars[0].RecordTime;
  }
  Cars[0].RecordTime = 0;
}

}  // namespace quirvane
