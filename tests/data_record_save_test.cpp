// The record files saved as a pair at the player's finish: what an interrupted save leaves is finished
// or undone by the next load, a folder in the way or a file-size limit costs no record and does not stop
// the game, and a damaged best file does not cost the second record its place.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "data/file_set.h"
#include "data/record_files.h"
#include "data_support.h"

namespace {

namespace fs = std::filesystem;
using data_testing::FormInTempDir;
using data_testing::ReplayBytes;
using testing_support::ReadFile;
using testing_support::WriteFile;

// A run whose events and time name it.
std::string RunOf(int32_t time) { return ReplayBytes(time * 10, 1, time); }

std::set<std::string> FilesIn(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (!e.is_directory()) out.insert(fs::relative(e.path(), dir).generic_string());
  return out;
}

// The player finishes course 1 with this time and these events (those of RunOf(time)).
void Finish(quirvane::Form1& form, int32_t time) {
  if (!fs::exists("crs01.csd"))
    WriteFile(fs::current_path() / "crs01.csd", data_testing::Bytes().I32(4000).U8(1).Segment(0, 0, 0, 4000).U8(0).I32(4000).data);
  form.CourseNo = 1;
  form.LoadCourse();
  quirvane::CarRecord& me = form.Cars[0];
  for (int i = 0; i < quirvane::kMaxEvents; ++i) me.Events[i] = time * 10 + i;
  me.Playback = 0;
  me.EventIndex = 0;
  me.FinishTime = time;
  form.PlayerFinished();
}

struct SettleCase {
  const char* name;
  bool marker;
  bool staged_best, staged_second;
  bool leftover_tmp;
  int32_t best, second;  // what the loader sees afterwards
};

void PrintTo(const SettleCase& c, std::ostream* os) { *os << c.name; }

class InterruptedSave : public testing::TestWithParam<SettleCase> {};

// On disk: old records 3000 and 3500; staged new ones 2000 (best) and 3000 (the old best moved down).
TEST_P(InterruptedSave, IsFinishedWithItsMarkerAndUndoneWithout) {
  const SettleCase& c = GetParam();
  FormInTempDir t;
  const fs::path gst = t.dir.path() / "gst";
  WriteFile(gst / "hsr011.rpl", c.marker && !c.staged_best ? RunOf(2000) : RunOf(3000));
  WriteFile(gst / "hsr012.rpl", c.marker && !c.staged_second ? RunOf(3000) : RunOf(3500));
  if (c.staged_best) WriteFile(gst / "hsr011.rpl.new", RunOf(2000));
  if (c.staged_second) WriteFile(gst / "hsr012.rpl.new", RunOf(3000));
  if (c.marker) WriteFile(gst / "hsr01.pair", "gst/hsr011.rpl\ngst/hsr012.rpl\n");
  if (c.leftover_tmp) {
    WriteFile(gst / "hsr012.rpl.tmp", RunOf(1).substr(0, 100));
    WriteFile(gst / "hsr01.pair.tmp", "gst/");
  }
  t.form.CourseNo = 1;
  t.form.LoadCourse();
  EXPECT_EQ(t.form.BestTimes[0], c.best);
  EXPECT_EQ(t.form.BestTimes[1], c.second);
  EXPECT_EQ(ReadFile(gst / "hsr011.rpl"), RunOf(c.best));
  EXPECT_EQ(ReadFile(gst / "hsr012.rpl"), RunOf(c.second));
  EXPECT_EQ(FilesIn(t.dir.path()), (std::set<std::string>{"gst/hsr011.rpl", "gst/hsr012.rpl"}));
}

INSTANTIATE_TEST_SUITE_P(
    States, InterruptedSave,
    testing::Values(SettleCase{"NothingPending", false, false, false, false, 3000, 3500},
                    SettleCase{"OneImageStagedNoMarker", false, false, true, false, 3000, 3500},
                    SettleCase{"BothStagedNoMarker", false, true, true, false, 3000, 3500},
                    SettleCase{"BothStagedWithMarker", true, true, true, false, 2000, 3000},
                    SettleCase{"SecondRenamedAlready", true, true, false, false, 2000, 3000},
                    SettleCase{"BothRenamedMarkerLeft", true, false, false, false, 2000, 3000},
                    SettleCase{"TemporaryFilesOfAKilledWrite", false, false, false, true, 3000, 3500}),
    [](const testing::TestParamInfo<SettleCase>& info) { return std::string(info.param.name); });

TEST(RecordSave, AStagedImageIsNeverReadAsARecord) {
  FormInTempDir t;
  WriteFile(t.dir.path() / "gst/hsr011.rpl.new", RunOf(1234));
  WriteFile(t.dir.path() / "gst/hsr012.rpl.tmp", RunOf(1500));
  t.form.CourseNo = 1;
  t.form.LoadCourse();
  EXPECT_EQ(t.form.BestTimes[0], 999999);
  EXPECT_EQ(t.form.BestTimes[1], 999999);
  EXPECT_TRUE(FilesIn(t.dir.path()).empty());
}

struct FinishCase {
  const char* name;
  std::string best_file, second_file;  // before ("" = no file)
  int32_t time;
  std::string best_after, second_after;
  int32_t best_time, second_time;  // what the next load sees
};

void PrintTo(const FinishCase& c, std::ostream* os) { *os << c.name; }

class FinishSaves : public testing::TestWithParam<FinishCase> {};

TEST_P(FinishSaves, WriteTheRecordsAndLeaveNothingElse) {
  const FinishCase& c = GetParam();
  FormInTempDir t;
  if (!c.best_file.empty()) WriteFile(t.dir.path() / "gst/hsr011.rpl", c.best_file);
  if (!c.second_file.empty()) WriteFile(t.dir.path() / "gst/hsr012.rpl", c.second_file);
  testing::internal::CaptureStderr();
  Finish(t.form, c.time);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ReadFile(t.dir.path() / "gst/hsr011.rpl"), c.best_after);
  EXPECT_EQ(ReadFile(t.dir.path() / "gst/hsr012.rpl"), c.second_after);
  EXPECT_EQ(FilesIn(t.dir.path()),
            (std::set<std::string>{"crs01.csd", "gst/hsr011.rpl", "gst/hsr012.rpl", "sdt.dat"}));
  t.form.LoadCourse();
  EXPECT_EQ(t.form.BestTimes[0], c.best_time);
  EXPECT_EQ(t.form.BestTimes[1], c.second_time);
}

const std::string kDamaged = RunOf(2500).substr(0, 100);

INSTANTIATE_TEST_SUITE_P(
    Finishes, FinishSaves,
    testing::Values(
        // The first run: record 2 holds car 1's slot as it was, with no run.
        FinishCase{"FirstRun", "", "", 3000, RunOf(3000), ReplayBytes(0, 0, 999999), 3000, 999999},
        FinishCase{"NewBest", RunOf(3000), RunOf(3500), 2000, RunOf(2000), RunOf(3000), 2000, 3000},
        FinishCase{"NewSecond", RunOf(3000), RunOf(3500), 3200, RunOf(3000), RunOf(3200), 3000, 3200},
        FinishCase{"SlowerThanBoth", RunOf(3000), RunOf(3500), 4000, RunOf(3000), RunOf(3500), 3000, 3500},
        // Record 1 damaged (cut short, or a time that is no run) while record 2 holds a run: that run
        // keeps a place instead of being replaced by no run.
        FinishCase{"DamagedBestFasterRun", kDamaged, RunOf(3500), 3000, RunOf(3000), RunOf(3500), 3000, 3500},
        FinishCase{"DamagedBestSlowerRun", kDamaged, RunOf(3500), 4000, RunOf(3500), RunOf(4000), 3500, 4000},
        FinishCase{"BestOfNoTime", ReplayBytes(7, 7, 0), RunOf(3500), 3000, RunOf(3000), RunOf(3500), 3000, 3500}),
    [](const testing::TestParamInfo<FinishCase>& info) { return std::string(info.param.name); });

TEST(RecordSave, AFolderInThePlaceOfTheBestLosesNoRecord) {
  FormInTempDir t;
  fs::create_directories(t.dir.path() / "gst/hsr011.rpl");
  WriteFile(t.dir.path() / "gst/hsr012.rpl", RunOf(3500));
  testing::internal::CaptureStderr();
  Finish(t.form, 3000);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("the new record was not saved"), std::string::npos) << err;
  EXPECT_NE(err.find("gst/hsr011.rpl is a folder"), std::string::npos) << err;
  EXPECT_TRUE(fs::is_directory(t.dir.path() / "gst/hsr011.rpl"));
  EXPECT_EQ(ReadFile(t.dir.path() / "gst/hsr012.rpl"), RunOf(3500));
  EXPECT_EQ(FilesIn(t.dir.path()), (std::set<std::string>{"crs01.csd", "gst/hsr012.rpl", "sdt.dat"}));
  // The game went on to save the settings, and the next race still has the second record.
  t.form.LoadCourse();
  EXPECT_EQ(t.form.BestTimes[1], 3500);
}

TEST(RecordSave, AFolderInThePlaceOfTheSecondLosesNoRecord) {
  FormInTempDir t;
  WriteFile(t.dir.path() / "gst/hsr011.rpl", RunOf(3000));
  fs::create_directories(t.dir.path() / "gst/hsr012.rpl.new");
  testing::internal::CaptureStderr();
  Finish(t.form, 2000);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("gst/hsr012.rpl.new is a folder"), std::string::npos) << err;
  EXPECT_EQ(ReadFile(t.dir.path() / "gst/hsr011.rpl"), RunOf(3000));
  EXPECT_FALSE(fs::exists(t.dir.path() / "gst/hsr012.rpl"));
}

#if !defined(_WIN32)
// A file-size limit below a record's 4004 bytes: with the signal at its default, a process that does
// not ignore it dies at the first write. The game reports the failure and goes on: the settings
// (14 bytes) are saved and the old records stay.
TEST(RecordSave, AFileSizeLimitIsAWriteErrorNotTheEndOfTheGame) {
  for (rlim_t limit : {rlim_t{100}, rlim_t{4000}}) {
    FormInTempDir t;
    WriteFile(t.dir.path() / "gst/hsr011.rpl", RunOf(3000));
    WriteFile(t.dir.path() / "gst/hsr012.rpl", RunOf(3500));
    const fs::path err_path = t.dir.path() / "stderr.txt";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::FILE* err = std::freopen(err_path.c_str(), "w", stderr);
      ::signal(SIGXFSZ, SIG_DFL);
      struct rlimit small = {limit, limit};
      ::setrlimit(RLIMIT_FSIZE, &small);
      Finish(t.form, 2000);
      t.form.FrameSkip = 3;
      t.form.SaveSettings();
      std::fflush(err);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "limit " << limit << ": killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string err = ReadFile(err_path);
    EXPECT_NE(err.find("the new record was not saved (cannot write gst/hsr01"), std::string::npos) << err;
    EXPECT_NE(err.find("File too large"), std::string::npos) << err;
    EXPECT_EQ(ReadFile(t.dir.path() / "gst/hsr011.rpl"), RunOf(3000));
    EXPECT_EQ(ReadFile(t.dir.path() / "gst/hsr012.rpl"), RunOf(3500));
    fs::remove(err_path);
    EXPECT_EQ(FilesIn(t.dir.path()),
              (std::set<std::string>{"crs01.csd", "gst/hsr011.rpl", "gst/hsr012.rpl", "sdt.dat"}));
    t.form.LoadSettings();
    EXPECT_EQ(t.form.FrameSkip, 3) << "limit " << limit;
  }
}
#endif

}  // namespace
