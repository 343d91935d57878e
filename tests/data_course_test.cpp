// The course loader: course files read whole and checked, colours, record times through car slot 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "data/course_file.h"
#include "data_support.h"

namespace {

using data_testing::Bytes;
using data_testing::FormInTempDir;
using data_testing::ReplayBytes;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Checks the course loader by writing byte-exact course files into a temporary directory, setting
// CourseNo on the form and calling LoadCourse. Results are read back from the form's fields, the
// recorded message boxes and stderr. CourseNo, and NightMode where colours matter, must be set
// before LoadCourse, because they choose the file and the colours. ValidCourse and WithTrailer
// supply the bytes, which some tests cut, extend or alter to get failing files. Further tests
// cover replay files as the source of record times, the parse and serialize functions without a
// form, and one run of the whole game.
const char kInvalidCourse[] = "コースデータが不正です。";

// Two segments, two objects, lap 3000, trailer 3000.
std::string ValidCourse() {
  // The parts add up to 72 bytes: lap 4, segment count 1, segments 2 x 16, object count 1, objects
  // 2 x 15 and trailer 4. Other tests cut this string at fixed places, such as 68 to drop the
  // trailer, and expect 72 in a message, so a changed field or count here shifts those numbers
  // too.
  return Bytes()
      .I32(3000)
      .U8(2)
      .Segment(0, 0, 0.0f, 1500)
      .Segment(1500, -250, 0.125f, 1500)
      .U8(2)
      .Object(700, 20, 40, 3.5f, 0)
      .Object(2100, -100, -5, -2.25f, 1)
      .I32(3000)
      .data;
}

// The expected lap and counts are filled in for invalid files too, because the state after a
// failure is also checked: zeros when the file ended early, the values read when a complete file
// failed a later check.
struct CourseFileCase {
  const char* name;
  bool write;  // false: no course file at all
  std::string bytes;
  bool valid;
  int32_t lap;  // expected LapLength afterwards
  int segments, objects;
  // The default lets rows for valid files leave the reason out; their stderr must be empty anyway.
  const char* reason = "";  // what stderr says besides the file name, for an invalid file
};

// gtest picks this overload up when it prints a parameter, so a failure shows the case name
// instead of a dump of the struct's bytes.
void PrintTo(const CourseFileCase& c, std::ostream* os) { *os << c.name; }

class CourseFileTable : public testing::TestWithParam<CourseFileCase> {};

// One body serves good and bad files. The fields are compared first for both, then the branch on
// valid decides whether silence or exactly one report is expected.
TEST_P(CourseFileTable, LoadsOrReportsOnceAndQuits) {
  const CourseFileCase& c = GetParam();
  FormInTempDir t;
  // The name has to match CourseNo 1 below. With write false the directory holds no course file,
  // which gives the missing file case.
  if (c.write) WriteFile(t.dir.path() / "crs01.csd", c.bytes);
  t.form.CourseNo = 1;
  // The capture starts just before the load and ends just after it, so err holds what LoadCourse
  // printed and nothing from the setup.
  testing::internal::CaptureStderr();
  t.form.LoadCourse();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(t.form.LapLength, c.lap);
  EXPECT_EQ(t.form.SegmentCount, c.segments);
  // Unlike the objects array, the segments array has no spare element: with no segments its size
  // must be 0.
  EXPECT_EQ(t.form.Segments.size(), static_cast<size_t>(c.segments));
  EXPECT_EQ(t.form.ObjectCount, c.objects);
  // The objects array always has an element, even with no objects.
  EXPECT_EQ(t.form.Objects.size(), static_cast<size_t>(std::max(c.objects, 1)));
  if (c.valid) {
    EXPECT_EQ(t.form.QuitFlag, 0);
    EXPECT_TRUE(t.MessageBoxes().empty());
    EXPECT_EQ(err, "");
  } else {
    EXPECT_EQ(t.form.QuitFlag, 1);
    EXPECT_EQ(err, std::string("quirvane: invalid course file crs01.csd: ") + c.reason + "\n");
    // This must stop the test on a mismatch, since the next line indexes the first message.
    ASSERT_EQ(t.MessageBoxes().size(), 1u);
    EXPECT_EQ(t.MessageBoxes()[0], kInvalidCourse);
  }
}

// Builds the smallest useful course: one level segment as long as the lap and no objects, 4 + 1 +
// 16 + 1 + 4 = 26 bytes. Passing a trailer that differs from the lap yields a file that is
// complete but invalid.
std::string WithTrailer(int32_t lap, int32_t trailer) {
  return Bytes().I32(lap).U8(1).Segment(0, 0, 0, lap).U8(0).I32(trailer).data;
}

// The byte counts in the messages depend on how far the counts could be read. Three declared
// segments need 5 + 3 x 16 + 1 = 54 bytes, with no objects counted yet because the object count
// lies beyond the data. One segment and two objects need 5 + 16 + 1 + 2 x 15 + 4 = 56, although
// the file holds 41. An empty file needs 5, the lap and the segment count.
INSTANTIATE_TEST_SUITE_P(
    Files, CourseFileTable,
    testing::Values(
        CourseFileCase{"TwoSegmentsTwoObjects", true, ValidCourse(), true, 3000, 2, 2},
        CourseFileCase{"NoObjects", true, WithTrailer(1200, 1200), true, 1200, 1, 0},
        CourseFileCase{"BytesAfterTheTrailerIgnored", true, ValidCourse() + "junk after the end", true, 3000, 2, 2},
        CourseFileCase{"LapLengthOne", true, WithTrailer(1, 1), true, 1, 1, 0},
        CourseFileCase{"LapLength32767", true, WithTrailer(32767, 32767), true, 32767, 1, 0},
        // The trailer check: the data read stay in place.
        CourseFileCase{"TrailerMismatch", true, WithTrailer(3000, 3001), false, 3000, 1, 0, "the trailer 3001 differs from the lap length 3000"},
        CourseFileCase{"TrailerMismatchWithObjects", true, ValidCourse().substr(0, 68) + Bytes().I32(2999).data, false,
                       3000, 2, 2, "the trailer 2999 differs from the lap length 3000"},
        // Files that cannot be read completely leave an empty course.
        CourseFileCase{"TrailerCutShort", true, ValidCourse().substr(0, ValidCourse().size() - 1), false, 0, 0, 0, "the file is too short: 71 bytes, its counts need at least 72"},
        CourseFileCase{"FewerSegmentsThanDeclared", true,
                       Bytes().I32(3000).U8(3).Segment(0, 0, 0, 3000).U8(0).I32(3000).data, false, 0, 0, 0, "the file is too short: 26 bytes, its counts need at least 54"},
        CourseFileCase{"FewerObjectsThanDeclared", true,
                       Bytes().I32(3000).U8(1).Segment(0, 0, 0, 3000).U8(2).Object(5, 5, 5, 1, 0).I32(3000).data,
                       false, 0, 0, 0, "the file is too short: 41 bytes, its counts need at least 56"},
        CourseFileCase{"EmptyFile", true, "", false, 0, 0, 0, "the file is too short: 0 bytes, its counts need at least 5"},
        CourseFileCase{"MissingFile", false, "", false, 0, 0, 0, "the file is missing"},
        // Complete files that fail a check keep what they hold.
        CourseFileCase{"NoSegments", true, Bytes().I32(3000).U8(0).U8(1).Object(5, 5, 5, 1, 0).I32(3000).data, false,
                       3000, 0, 1, "the course has no segments"},
        CourseFileCase{"LapLengthZero", true, WithTrailer(0, 0), false, 0, 1, 0, "the lap length 0 is outside 1..32767"},
        CourseFileCase{"LapLengthNegative", true, WithTrailer(-40, -40), false, -40, 1, 0, "the lap length -40 is outside 1..32767"},
        CourseFileCase{"LapLength32768", true, WithTrailer(32768, 32768), false, 32768, 1, 0, "the lap length 32768 is outside 1..32767"}),
    [](const testing::TestParamInfo<CourseFileCase>& info) { return std::string(info.param.name); });

// The second segment and second object are checked, so a wrong record size shows up as shifted
// values, not just a wrong field order.
TEST(CourseLoader, ReadsEveryFieldAtItsOffset) {
  FormInTempDir t;
  WriteFile(t.dir.path() / "crs03.csd", ValidCourse());
  t.form.CourseNo = 3;
  t.form.LoadCourse();
  ASSERT_EQ(t.form.SegmentCount, 2);
  const quirvane::CourseSegment& s = t.form.Segments[1];
  EXPECT_EQ(s.Start, 1500);
  EXPECT_EQ(s.BaseHeight, -250);
  // Exact float comparison works here because 0.125, -2.25 and 3.5 have exact binary forms.
  EXPECT_EQ(s.Slope, 0.125f);
  EXPECT_EQ(s.Length, 1500);
  ASSERT_EQ(t.form.ObjectCount, 2);
  const quirvane::CourseObject& o = t.form.Objects[1];
  EXPECT_EQ(o.Pos, 2100);
  EXPECT_EQ(o.Height, -100);
  EXPECT_EQ(o.Reach, -5);
  EXPECT_EQ(o.Effect, -2.25f);
  EXPECT_EQ(o.SegIndex, 1);
  EXPECT_EQ(t.form.Objects[0].Effect, 3.5f);
  EXPECT_EQ(t.form.Objects[0].Reach, 40);
}

// A race changes the loaded arrays, so a reload has to rebuild them completely instead of
// appending to them or keeping old values.
TEST(CourseLoader, LoadingTwiceGivesTheSameArraysWithHitFlagsCleared) {
  FormInTempDir t;
  WriteFile(t.dir.path() / "crs01.csd", ValidCourse());
  t.form.CourseNo = 1;
  t.form.LoadCourse();
  // These copies are taken before the arrays are spoiled below, so they hold the first load's
  // result.
  const std::vector<quirvane::CourseSegment> segments = t.form.Segments;
  const std::vector<quirvane::CourseObject> objects = t.form.Objects;
  for (auto& o : t.form.Objects) std::memset(o.Hit, 1, sizeof o.Hit);  // a race marked every hit
  // Spoils a segment too: the lap is 3000 and this segment's real length 1500, so the 1 would
  // survive if the loader skipped a course it already had.
  t.form.Segments[0].Length = 1;
  t.form.LoadCourse();
  ASSERT_EQ(t.form.Segments.size(), segments.size());
  ASSERT_EQ(t.form.Objects.size(), objects.size());
  for (size_t i = 0; i < segments.size(); ++i)
    EXPECT_EQ(std::memcmp(&t.form.Segments[i], &segments[i], sizeof segments[i]), 0) << "segment " << i;
  for (size_t i = 0; i < objects.size(); ++i) {
    const quirvane::CourseObject& o = t.form.Objects[i];
    EXPECT_EQ(o.Pos, objects[i].Pos);
    EXPECT_EQ(o.Height, objects[i].Height);
    EXPECT_EQ(o.Reach, objects[i].Reach);
    EXPECT_EQ(o.Effect, objects[i].Effect);
    EXPECT_EQ(o.SegIndex, objects[i].SegIndex);
    for (int car = 0; car < 9; ++car) EXPECT_EQ(o.Hit[car], 0) << "object " << i << " car " << car;
  }
}

// The order matters: the two-object course goes first so that stale objects could remain. The one
// element left must be zeroed, not the old object at 700 with effect 3.5.
TEST(CourseLoader, AfterACourseWithObjectsOneWithoutLeavesOneZeroElement) {
  FormInTempDir t;
  WriteFile(t.dir.path() / "crs01.csd", ValidCourse());
  WriteFile(t.dir.path() / "crs02.csd", WithTrailer(900, 900));
  t.form.CourseNo = 1;
  t.form.LoadCourse();
  t.form.CourseNo = 2;
  t.form.LoadCourse();
  EXPECT_EQ(t.form.ObjectCount, 0);
  ASSERT_EQ(t.form.Objects.size(), 1u);
  EXPECT_EQ(t.form.Objects[0].Pos, 0);
  EXPECT_EQ(t.form.Objects[0].Effect, 0.0f);
  EXPECT_EQ(t.form.QuitFlag, 0);
}

// The file stays bad, so both loads fail; the quit flag stays set and the message count must not
// grow with the second.
TEST(CourseLoader, ASecondLoadOfABadFileAddsNoSecondMessage) {
  FormInTempDir t;
  WriteFile(t.dir.path() / "crs01.csd", WithTrailer(3000, 1));
  t.form.CourseNo = 1;
  t.form.LoadCourse();
  t.form.LoadCourse();
  EXPECT_EQ(t.MessageBoxes().size(), 1u);
  EXPECT_EQ(t.form.QuitFlag, 1);
}

// The components are the expected ColorA and ColorB after the load, for one pair of course number
// and night setting.
struct ColourCase {
  int course;
  int night;
  int16_t a[3], b[3];
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << "course " << c.course << " night " << c.night; }

class CourseColours : public testing::TestWithParam<ColourCase> {};

// The file bytes are the same in every case, so a difference in colour can come only from the
// course number and NightMode.
TEST_P(CourseColours, DayAndNight) {
  const ColourCase& c = GetParam();
  FormInTempDir t;
  WriteFile(t.dir.path() / quirvane::CourseFileName(c.course), ValidCourse());
  t.form.CourseNo = static_cast<uint8_t>(c.course);
  t.form.NightMode = static_cast<uint8_t>(c.night);
  t.form.LoadCourse();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(t.form.ColorA[i], c.a[i]) << "ColorA component " << i;
    EXPECT_EQ(t.form.ColorB[i], c.b[i]) << "ColorB component " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Courses, CourseColours,
                         testing::Values(ColourCase{1, 0, {150, 170, 250}, {70, 220, 120}},
                                         ColourCase{2, 0, {100, 120, 220}, {60, 220, 80}},
                                         ColourCase{3, 0, {150, 160, 250}, {80, 80, 230}},
                                         ColourCase{4, 0, {230, 140, 150}, {100, 200, 140}},
                                         ColourCase{1, 1, {0, 0, 50}, {0, 20, 0}},
                                         ColourCase{2, 1, {0, 0, 20}, {0, 20, 0}},
                                         ColourCase{3, 1, {0, 0, 50}, {0, 0, 30}},
                                         ColourCase{4, 1, {30, 0, 0}, {0, 0, 0}}));

// Course 2 is loaded first to put known colours in place. Course 7 has no colours of its own, so
// 100 and 80 from course 2 must remain, and the number alone is no error.
TEST(CourseLoader, CourseNumberOutsideOneToFourKeepsTheColours) {
  FormInTempDir t;
  WriteFile(t.dir.path() / "crs02.csd", ValidCourse());
  WriteFile(t.dir.path() / "crs07.csd", ValidCourse());
  t.form.CourseNo = 2;
  t.form.LoadCourse();
  t.form.CourseNo = 7;
  t.form.LoadCourse();
  EXPECT_EQ(t.form.ColorA[0], 100);
  EXPECT_EQ(t.form.ColorB[2], 80);
  EXPECT_EQ(t.form.LapLength, 3000);  // crs07.csd was read
  EXPECT_EQ(t.form.QuitFlag, 0);
}

TEST(CourseLoader, CarColoursAreTheSameForEveryCourse) {
  const uint8_t expected[9][3] = {{0, 0, 0},       {200, 60, 80},   {60, 80, 200},
                                  {60, 140, 80},   {220, 120, 80},  {140, 120, 220},
                                  {100, 180, 140}, {180, 180, 120}, {160, 80, 80}};
  for (int course = 1; course <= 4; ++course) {
    FormInTempDir t;
    WriteFile(t.dir.path() / quirvane::CourseFileName(course), ValidCourse());
    t.form.CourseNo = static_cast<uint8_t>(course);
    // Odd courses run at night and even ones by day, so the car colours are shown not to depend on
    // NightMode either.
    t.form.NightMode = course % 2;
    t.form.LoadCourse();
    for (int car = 0; car < 9; ++car)
      for (int i = 0; i < 3; ++i) EXPECT_EQ(t.form.CarColors[car][i], expected[car][i]) << course << "/" << car;
  }
}

TEST(CourseLoader, NoRecordFilesGiveNoBestTimes) {
  FormInTempDir t;
  WriteFile(t.dir.path() / "crs01.csd", ValidCourse());
  t.form.CourseNo = 1;
  // A marker in car slot 0: with no replay to read, the loader must leave the events there alone.
  t.form.Cars[0].Events[5] = 77;
  t.form.LoadCourse();
  EXPECT_EQ(t.form.BestTimes[0], 999999);
  EXPECT_EQ(t.form.BestTimes[1], 999999);
  EXPECT_EQ(t.form.Cars[0].RecordTime, 0);
  EXPECT_EQ(t.form.Cars[0].Events[5], 77);
}

// Both replays pass through car slot 0, the second over the first. The times are copied out to
// BestTimes and RecordTime ends at 0, but the events stay behind.
TEST(CourseLoader, TwoRecordFilesLeaveTheSecondOnesEventsInCarZero) {
  FormInTempDir t;
  WriteFile(t.dir.path() / "crs02.csd", ValidCourse());
  // The digits give the course, 02, then the record, 1 or 2. The events are a start plus a step
  // per index, so the last one from the second file is 500 + 7 x 999 = 7493.
  WriteFile(t.dir.path() / "gst/hsr021.rpl", ReplayBytes(10, 3, 2900));
  WriteFile(t.dir.path() / "gst/hsr022.rpl", ReplayBytes(500, 7, 3100));
  t.form.CourseNo = 2;
  t.form.LoadCourse();
  EXPECT_EQ(t.form.BestTimes[0], 2900);
  EXPECT_EQ(t.form.BestTimes[1], 3100);
  EXPECT_EQ(t.form.Cars[0].RecordTime, 0);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(t.form.Cars[0].Events[i], 500 + 7 * i) << "event " << i;
}

// A missing second file leaves its time at 999999 and does not disturb what the first one put in
// slot 0: event 999 is still 1999.
TEST(CourseLoader, OnlyTheSecondRecordMissingGivesTheFirstsEventsAndOneTime) {
  FormInTempDir t;
  WriteFile(t.dir.path() / "crs04.csd", ValidCourse());
  WriteFile(t.dir.path() / "gst/hsr041.rpl", ReplayBytes(1, 2, 10799));
  t.form.CourseNo = 4;
  t.form.LoadCourse();
  EXPECT_EQ(t.form.BestTimes[0], 10799);
  EXPECT_EQ(t.form.BestTimes[1], 999999);
  EXPECT_EQ(t.form.Cars[0].Events[999], 1 + 2 * 999);
  EXPECT_EQ(t.form.Cars[0].RecordTime, 0);
}

// Ties the writer to the hand-built bytes, so a layout change made in just one of them fails here.
TEST(CourseFile, SerializeGivesTheLayoutTheLoaderReads) {
  quirvane::CourseData d;
  d.LapLength = 3000;
  d.Trailer = 3000;
  d.Segments = {{0, 0, 0.0f, 1500}, {1500, -250, 0.125f, 1500}};
  quirvane::CourseObject a, b;
  a.Pos = 700, a.Height = 20, a.Reach = 40, a.Effect = 3.5f, a.SegIndex = 0;
  b.Pos = 2100, b.Height = -100, b.Reach = -5, b.Effect = -2.25f, b.SegIndex = 1;
  d.Objects = {a, b};
  const std::vector<uint8_t> bytes = quirvane::SerializeCourseFile(d);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), ValidCourse());
}

TEST(CourseFile, ErrorsAreDescribedWithTheirNumbers) {
  const std::string bad = WithTrailer(3000, 3001);
  auto r = quirvane::ParseCourseFile(reinterpret_cast<const uint8_t*>(bad.data()), bad.size());
  EXPECT_EQ(r.Error, quirvane::CourseFileError::TrailerMismatch);
  EXPECT_EQ(quirvane::DescribeCourseFileError(r, bad.size()), "the trailer 3001 differs from the lap length 3000");
  // Thirty bytes end inside the second segment, which occupies bytes 21 to 36.
  const std::string cut = ValidCourse().substr(0, 30);
  r = quirvane::ParseCourseFile(reinterpret_cast<const uint8_t*>(cut.data()), cut.size());
  EXPECT_EQ(r.Error, quirvane::CourseFileError::TooShort);
  EXPECT_EQ(r.NeededBytes, 38u);  // 6 + 2 x 16: the object count is not reached
  EXPECT_FALSE(r.Complete);
}

// The whole game on a course file whose trailer is wrong: one message, then the game ends.
TEST(CourseLoader, GameWithABadCourseShowsTheMessageOnceAndEnds) {
  testing_support::GameDirCopy dir;
  std::string course = ReadFile(dir.path() / "crs01.csd");
  // Ten bytes is the size of a course with both counts 0: 4 + 1 + 1 + 4. It also keeps the index
  // below in range.
  ASSERT_GE(course.size(), 10u);
  // Flipping a bit by XOR always changes the byte, whatever its value, so the trailer can no
  // longer equal the lap length.
  course[course.size() - 1] ^= 0x40;
  WriteFile(dir.path() / "crs01.csd", course);
  auto run = testing_support::RunGame(dir.path(), "", 2000);
  const std::vector<std::string> boxes = run->Lines("msgbox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], kInvalidCourse);
  EXPECT_EQ(run->form->QuitFlag, 1);
  EXPECT_TRUE(run->form->Unloaded);
  EXPECT_LT(run->sys.Frame(), 10);  // it did not wait for the close request at frame 2000
}

}  // namespace
