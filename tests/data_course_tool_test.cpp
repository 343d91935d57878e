// The course tool: the text description compiled into a course file, the designer's checks, and the
// courses the content builder ships.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "content/content.h"
#include "data/course_file.h"
#include "data_support.h"
#include "tools/course/course_check.h"
#include "tools/course/course_commands.h"
#include "tools/course/course_source.h"

namespace {

namespace fs = std::filesystem;
using data_testing::FormInTempDir;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Exercises the course tool in three stages: compiling text into course data, checking that data
// for design problems, and building the shipped courses. Command tests pass files through a
// temporary directory and judge exit status, stdout and stderr, while others call the compiler and
// checker functions directly on strings and CourseData. Two tables hold the expected messages, one
// for bad source lines and one for designer warnings. LoadCourse is run on compiled and shipped
// files, so the tool and the game must agree on the format.
const char kSource[] = R"(# A course with every kind of line.
lap 3600

segment name=flat start=0 length=1000          # level, height 0
segment name=ramp start=1000 end=1400 rise=200  # 0 up to 200: slope 0.5
	segment   start=1500   length=800   height=300   slope=-0.125
segment name=low start=1400 end=3600 height=-50

object pos=500  height=20  reach=40 effect=3                # under it: flat
object pos=1200 height=120 reach=30 effect=-2.5 seg=ramp
object pos=2000 height=-40 reach=25 effect=1.5 seg=3
object pos=1900 height=250 reach=0  effect=-1                # nearest road: segment 2
)";

// Gives every command private streams and then overwrites out and err, so a second call with the
// same strings does not see the first call's text. The return value is the command's exit status.
int RunCommand(int (*command)(const std::vector<std::string>&, std::ostream&, std::ostream&),
        const std::vector<std::string>& args, std::string* out, std::string* err) {
  std::ostringstream o, e;
  int status = command(args, o, e);
  *out = o.str();
  *err = e.str();
  return status;
}

// Covers the whole path from text to file to loaded form. The output is named crs02.csd so that
// CourseNo 2 finds it.
TEST(CourseCompiler, CompiledSourceLoadsAsTheCourseItDescribes) {
  FormInTempDir t;
  WriteFile(t.dir.path() / "course.txt", kSource);
  std::string out, err;
  ASSERT_EQ(RunCommand(course_tool::CompileCommand, {"course.txt", "crs02.csd"}, &out, &err), 0) << err;
  t.form.CourseNo = 2;
  t.form.LoadCourse();
  ASSERT_EQ(t.form.QuitFlag, 0);
  EXPECT_EQ(t.form.LapLength, 3600);
  ASSERT_EQ(t.form.SegmentCount, 4);
  struct Seg {
    int32_t start, base;
    float slope;
    int32_t length;
  };
  // The ramp gets length 1400 - 1000 = 400 and slope 200 / 400 = 0.5, and the last segment gets
  // 3600 - 1400 = 2200. The rows keep source order even though the third starts at 1500 and the
  // fourth at 1400, because objects refer to segments by index.
  const Seg segs[4] = {{0, 0, 0.0f, 1000}, {1000, 0, 0.5f, 400}, {1500, 300, -0.125f, 800}, {1400, -50, 0.0f, 2200}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t.form.Segments[i].Start, segs[i].start) << i;
    EXPECT_EQ(t.form.Segments[i].BaseHeight, segs[i].base) << i;
    EXPECT_EQ(t.form.Segments[i].Slope, segs[i].slope) << i;
    EXPECT_EQ(t.form.Segments[i].Length, segs[i].length) << i;
  }
  ASSERT_EQ(t.form.ObjectCount, 4);
  struct Obj {
    int32_t pos, height;
    int16_t reach;
    float effect;
    uint8_t seg;
  };
  // The last column shows the ways a segment is chosen: by position, by name, by index, and by
  // height. At 1900 both segment 2, at 300 - 0.125 x 400 = 250, and segment 3, at -50, lie under
  // the object; its height of 250 matches segment 2.
  const Obj objs[4] = {{500, 20, 40, 3.0f, 0}, {1200, 120, 30, -2.5f, 1}, {2000, -40, 25, 1.5f, 3}, {1900, 250, 0, -1.0f, 2}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t.form.Objects[i].Pos, objs[i].pos) << i;
    EXPECT_EQ(t.form.Objects[i].Height, objs[i].height) << i;
    EXPECT_EQ(t.form.Objects[i].Reach, objs[i].reach) << i;
    EXPECT_EQ(t.form.Objects[i].Effect, objs[i].effect) << i;
    EXPECT_EQ(t.form.Objects[i].SegIndex, objs[i].seg) << i;
  }
  EXPECT_NE(out.find("crs02.csd"), std::string::npos);
  // The compiler passes the designer's warnings on: object 3 can never be hit.
  EXPECT_NE(err.find("object 3 can never be hit"), std::string::npos) << err;
}

// Names can be resolved only once all lines are read. The unnamed segment still takes index 0, so
// b becomes 1, and the trailer is filled in from the lap.
TEST(CourseCompiler, AnObjectMayNameASegmentDefinedLater) {
  quirvane::CourseData d;
  std::vector<std::string> errors;
  ASSERT_TRUE(course_tool::CompileCourseSource(
      "lap 100\nobject pos=50 height=0 reach=5 effect=1 seg=b\nsegment start=0 length=10\nsegment name=b start=10 "
      "end=100\n",
      "x.txt", &d, &errors));
  EXPECT_EQ(d.Objects[0].SegIndex, 1);
  EXPECT_EQ(d.Trailer, 100);
}

// One faulty description and the start of the message it must give. The match is on the beginning,
// so a row need not repeat the full wording.
struct BadSourceCase {
  const char* name;
  std::string source;
  std::string message;  // expected start of the first message, "FILE:LINE: ..."
};

void PrintTo(const BadSourceCase& c, std::ostream* os) { *os << c.name; }

class BadSource : public testing::TestWithParam<BadSourceCase> {};

// A bad line is reported with its line number, and nothing is written (an old output file stays).
TEST_P(BadSource, ReportsTheLineAndWritesNothing) {
  FormInTempDir t;
  WriteFile(t.dir.path() / "bad.txt", GetParam().source);
  WriteFile(t.dir.path() / "old.csd", "old contents");
  std::string out, err;
  // The output does not exist yet, so a failed compile must not create it.
  EXPECT_EQ(RunCommand(course_tool::CompileCommand, {"bad.txt", "new.csd"}, &out, &err), 1);
  // Searching backwards from position 0 can match only at the start, so this is a starts-with test
  // on stderr.
  EXPECT_EQ(err.rfind(GetParam().message, 0), 0u) << err;
  EXPECT_FALSE(fs::exists(t.dir.path() / "new.csd"));
  // Now the output exists. Its old contents must survive, and the check below makes sure no
  // temporary file stays beside it.
  EXPECT_EQ(RunCommand(course_tool::CompileCommand, {"bad.txt", "old.csd"}, &out, &err), 1);
  EXPECT_EQ(ReadFile(t.dir.path() / "old.csd"), "old contents");
  EXPECT_FALSE(fs::exists(t.dir.path() / "old.csd.tmp"));
}

const std::string kGood = "lap 1000\nsegment start=0 length=1000\n";

INSTANTIATE_TEST_SUITE_P(
    Lines, BadSource,
    testing::Values(
        BadSourceCase{"UnknownStatement", kGood + "# fine\n\nsegmnet start=0 length=5\n", "bad.txt:5: unknown statement"},
        BadSourceCase{"UnknownField", kGood + "segment start=0 length=5 hieght=3\n", "bad.txt:3: unknown field 'hieght'"},
        BadSourceCase{"NotANumber", kGood + "object pos=12x height=0 reach=1 effect=1\n", "bad.txt:3: pos=12x"},
        BadSourceCase{"EffectNotANumber", kGood + "object pos=12 height=0 reach=1 effect=fast\n", "bad.txt:3: effect=fast"},
        BadSourceCase{"ReachTooLarge", kGood + "object pos=12 height=0 reach=40000 effect=1\n", "bad.txt:3: reach=40000"},
        BadSourceCase{"MissingField", kGood + "object pos=12 height=0 effect=1\n", "bad.txt:3: missing field 'reach'"},
        BadSourceCase{"NoEquals", kGood + "segment start 0 length=5\n", "bad.txt:3: expected FIELD=VALUE"},
        BadSourceCase{"FieldTwice", kGood + "segment start=0 start=5 length=5\n", "bad.txt:3: field 'start' given twice"},
        BadSourceCase{"LengthAndEnd", kGood + "segment start=0 length=5 end=5\n", "bad.txt:3: give exactly one"},
        BadSourceCase{"EndBeforeStart", kGood + "segment start=50 end=20\n", "bad.txt:3: end=20"},
        BadSourceCase{"ZeroLength", kGood + "segment start=50 length=0\n", "bad.txt:3: length=0"},
        BadSourceCase{"LapTooLong", "# big\nlap 32768\nsegment start=0 length=5\n", "bad.txt:2: lap length"},
        BadSourceCase{"SecondLap", kGood + "lap 900\n", "bad.txt:3: a second 'lap' line"},
        BadSourceCase{"NoLap", "segment start=0 length=5\n", "bad.txt: no 'lap LENGTH' line"},
        BadSourceCase{"NoSegments", "lap 1000\n", "bad.txt: no segments"},
        BadSourceCase{"UnknownSegmentName", kGood + "object pos=5 height=0 reach=1 effect=1 seg=ramp\n",
                      "bad.txt:3: seg=ramp"},
        BadSourceCase{"SegmentIndexTooLarge", kGood + "object pos=5 height=0 reach=1 effect=1 seg=1\n",
                      "bad.txt:3: seg=1"},
        BadSourceCase{"NoRoadUnderObject", kGood + "\nobject pos=5000 height=0 reach=1 effect=1\n",
                      "bad.txt:4: no segment lies under pos=5000"},
        BadSourceCase{"DuplicateName", "lap 9\nsegment name=a start=0 length=5\nsegment name=a start=5 length=4\n",
                      "bad.txt:3: a second segment named 'a'"}),
    [](const testing::TestParamInfo<BadSourceCase>& info) { return std::string(info.param.name); });

TEST(CourseCompiler, TooManySegmentsIsAnError) {
  std::string source = "lap 30000\n";
  for (int i = 0; i < 256; ++i) source += "segment start=" + std::to_string(i * 100) + " length=100\n";
  quirvane::CourseData d;
  std::vector<std::string> errors;
  EXPECT_FALSE(course_tool::CompileCourseSource(source, "many.txt", &d, &errors));
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0], "many.txt:257: more than 255 segments");
}

TEST(CourseCompiler, EveryBadLineIsReported) {
  quirvane::CourseData d;
  std::vector<std::string> errors;
  EXPECT_FALSE(course_tool::CompileCourseSource("lap 100\nsegment start=0\nsegment start=0 length=100\nfoo\n",
                                                "a.txt", &d, &errors));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].rfind("a.txt:2:", 0), 0u);
  EXPECT_EQ(errors[1].rfind("a.txt:4:", 0), 0u);
}

// A course for the checks: one level road over the whole lap and one good object.
quirvane::CourseData CleanCourse() {
  quirvane::CourseData d;
  d.LapLength = 2000;
  d.Trailer = 2000;
  d.Segments = {{0, 0, 0.0f, 2000}};
  quirvane::CourseObject o;
  o.Pos = 1000, o.Height = 20, o.Reach = 40, o.Effect = 2.0f, o.SegIndex = 0;
  d.Objects = {o};
  return d;
}

// One change to the base course and the full text of the warning it causes. The change is a plain
// function pointer, so the lambdas in the table must not capture anything.
struct CheckCase {
  const char* name;
  void (*change)(quirvane::CourseData&);
  std::string warning;  // expected among the warnings
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CourseChecks : public testing::TestWithParam<CheckCase> {};

TEST_P(CourseChecks, WarnTheDesigner) {
  quirvane::CourseData d = CleanCourse();
  // Proves the base raises nothing, so the warning found later is due to the change.
  EXPECT_TRUE(course_tool::CheckCourse(d).Warnings.empty());
  GetParam().change(d);
  const auto warnings = course_tool::CheckCourse(d).Warnings;
  // A change must trip one check and no other, so each case has to stay sound in all other
  // respects. On failure the first and last warnings are shown.
  ASSERT_EQ(warnings.size(), 1u) << (warnings.empty() ? "none" : warnings[0] + " / " + warnings.back());
  EXPECT_EQ(warnings[0], GetParam().warning);
}

// Numbers in the texts follow from the changes. An object at height 6980 with reach 40 spans 6940
// to 7020 and passes the upper limit of 7000. A road shortened to 1900 leaves 1900 to 2000 open,
// and one that begins at 50 leaves 0 to 50 open.
INSTANTIATE_TEST_SUITE_P(
    Problems, CourseChecks,
    testing::Values(
        CheckCase{"GapInTheRoad",
                  [](quirvane::CourseData& d) {
                    // The segments cover 0 to 800 and 1100 to 1100 + 900 = 2000, so the hole lies
                    // in the middle and the lap's end stays covered.
                    d.Segments = {{0, 0, 0.0f, 800}, {1100, 0, 0.0f, 900}};
                  },
                  "no road from 800 to 1100"},
        CheckCase{"RoadEndsBeforeTheLap", [](quirvane::CourseData& d) { d.Segments[0].Length = 1900; },
                  "no road from 1900 to 2000"},
        CheckCase{"RoadStartsLate", [](quirvane::CourseData& d) { d.Segments = {{50, 0, 0.0f, 1950}}; },
                  "no road from 0 to 50"},
        CheckCase{"SegmentIndexNamesNoSegment", [](quirvane::CourseData& d) { d.Objects[0].SegIndex = 1; },
                  "object 0 names segment 1, but the course has 1 segment"},
        CheckCase{"ReachZero", [](quirvane::CourseData& d) { d.Objects[0].Reach = 0; },
                  "object 0 can never be hit: its reach is 0"},
        CheckCase{"BeforeTheStart", [](quirvane::CourseData& d) { d.Objects[0].Pos = -10; },
                  "object 0 can never be hit: it lies before the start line (pos -10)"},
        CheckCase{"EffectZero", [](quirvane::CourseData& d) { d.Objects[0].Effect = 0; },
                  "object 0 has effect 0: a hit changes nothing and the menu does not show it"},
        CheckCase{"ObjectAboveTheSideView", [](quirvane::CourseData& d) { d.Objects[0].Height = 6980; },
                  "object 0 (heights 6940..7020) leaves the menu's side view (-1500..7000)"},
        CheckCase{"RoadBelowTheSideView",
                  [](quirvane::CourseData& d) {
                    // The level road is kept under the whole lap, so the low segment opens no gap
                    // and does not end the lap.
                    d.Segments = {{0, 0, 0.0f, 2000}, {500, -1600, 0.0f, 1000}};
                  },
                  "segment 1 (heights -1600..-1600) leaves the menu's side view (-1500..7000)"},
        CheckCase{"LongDownhill",
                  [](quirvane::CourseData& d) {
                    // The slope drops 0.5 x 1000 = 500, from height 500 to 0. Ending at 0, level
                    // with the road at the start, avoids the warning about a low lap end.
                    d.Segments = {{0, 0, 0.0f, 1000}, {1000, 500, -0.5f, 1000}};
                  },
                  "segment 1 descends by 500: cars fly off it, and it catches a falling car only down to 30 "
                  "below its start height; use drops between level segments"},
        CheckCase{"ShortDownhillIsFine",
                  [](quirvane::CourseData& d) {
                    // Drops 0.015 x 2000 = 30, from height 30 to 0, which is within the 30 that
                    // still catches a falling car, so the slope must raise no warning.
                    d.Segments = {{0, 30, -0.015f, 2000}};
                    // The test needs exactly one warning, so this supplies a known one from the
                    // object; a warning about the slope would make two.
                    d.Objects[0].Pos = -1;
                  },
                  "object 0 can never be hit: it lies before the start line (pos -1)"},
        CheckCase{"LapEndBelowTheStart",
                  [](quirvane::CourseData& d) {
                    // The road has no gap, but a car leaves the lap at -100 and the only road at
                    // distance 0 is at height 0, above it.
                    d.Segments = {{0, 0, 0.0f, 1000}, {1000, -100, 0.0f, 1000}};
                  },
                  "segment 1 ends the lap at height -100, below every road at distance 0 (lowest 0): a car "
                  "crossing the line there falls"}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST(CourseCheckCommand, InvalidFileFailsWithTheReason) {
  FormInTempDir t;
  quirvane::CourseData d = CleanCourse();
  // The serializer writes the trailer as given, which makes it possible to produce a complete file
  // that fails the check.
  d.Trailer = 1999;
  const auto bytes = quirvane::SerializeCourseFile(d);
  WriteFile(t.dir.path() / "bad.csd", std::string(bytes.begin(), bytes.end()));
  std::string out, err;
  EXPECT_EQ(RunCommand(course_tool::CheckCommand, {"bad.csd"}, &out, &err), 1);
  EXPECT_NE(err.find("the trailer 1999 differs from the lap length 2000"), std::string::npos) << err;
  EXPECT_EQ(RunCommand(course_tool::CheckCommand, {"missing.csd"}, &out, &err), 1);
  // Status 2 marks a call without the needed argument, apart from 1 for a file that is missing or
  // invalid.
  EXPECT_EQ(RunCommand(course_tool::CheckCommand, {}, &out, &err), 2);
}

TEST(CourseCheckCommand, ValidFilePrintsTheSummary) {
  FormInTempDir t;
  const auto bytes = quirvane::SerializeCourseFile(CleanCourse());
  // The two extra bytes do not make the file invalid: the command still returns 0 but mentions
  // them.
  WriteFile(t.dir.path() / "ok.csd", std::string(bytes.begin(), bytes.end()) + "xy");
  std::string out, err;
  EXPECT_EQ(RunCommand(course_tool::CheckCommand, {"ok.csd"}, &out, &err), 0) << err;
  // The range -20..60 is the object's height 20 less and plus its reach 40. Its effect of 2 counts
  // as a speed-up.
  EXPECT_NE(out.find("ok.csd: lap length 2000, 1 segments, 1 objects (1 speed-up, 0 slow-down), heights -20..60"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("no warnings"), std::string::npos);
  EXPECT_NE(out.find("2 bytes after the trailer"), std::string::npos);
}

// The shipped courses: built the same every time, loaded by the game without complaint, and free of
// designer warnings.
TEST(ShippedCourses, BuildDeterministicallyAndLoadCleanly) {
  testing_support::TempDir a, b;
  std::string error;
  // Two separate builds are compared byte for byte, so output that varies from run to run is
  // caught.
  ASSERT_TRUE(content::BuildCourses(a.str(), &error)) << error;
  ASSERT_TRUE(content::BuildCourses(b.str(), &error)) << error;
  for (int n = 1; n <= 4; ++n) {
    const std::string name = quirvane::CourseFileName(n);
    const std::string bytes = ReadFile(a.path() / name);
    ASSERT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(bytes, ReadFile(b.path() / name)) << name;
    // The copy in the game directory must equal a fresh build, so a change to the course content
    // has to be followed by updating those files.
    EXPECT_EQ(bytes, ReadFile(fs::path(QUIRVANE_GAME_DIR) / name)) << name << " in the game directory";

    FormInTempDir t;
    WriteFile(t.dir.path() / name, bytes);
    t.form.CourseNo = static_cast<uint8_t>(n);
    t.form.LoadCourse();
    EXPECT_EQ(t.form.QuitFlag, 0) << name;
    EXPECT_GE(t.form.LapLength, 2000) << name;
    // The checker takes CourseData, so it is put together from the loaded form. Objects are copied
    // up to ObjectCount, not to the array's end, because a course without objects still has one
    // spare element. The lap stands in for the trailer, as a course that loaded without quitting
    // has the two equal.
    quirvane::CourseData d{t.form.LapLength, t.form.Segments,
                           std::vector<quirvane::CourseObject>(t.form.Objects.begin(),
                                                               t.form.Objects.begin() + t.form.ObjectCount),
                           t.form.LapLength};
    const course_tool::CourseCheck check = course_tool::CheckCourse(d);
    // The message is streamed only when the expectation fails, so the first warning is not indexed
    // while the list is empty.
    EXPECT_TRUE(check.Warnings.empty()) << name << ": " << check.Warnings[0];
    EXPECT_GE(check.LowestHeight, course_tool::kSideViewLowest);
    EXPECT_LE(check.HighestHeight, course_tool::kSideViewHighest);
    // Shipped courses need at least two objects of each kind, which the check counts by their
    // effect.
    EXPECT_GE(check.SpeedUps, 2) << name;
    EXPECT_GE(check.SlowDowns, 2) << name;
  }
}

}  // namespace
