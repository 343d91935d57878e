// Replay and record files: the 4004-byte layout, the no-run rules, paths, and safe replacing writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#if defined(_WIN32)
#include <share.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "data/replay_file.h"
#include "data_support.h"

namespace {

namespace fs = std::filesystem;
using data_testing::Bytes;
using data_testing::FormInTempDir;
using data_testing::ReplayBytes;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Fills all 1000 events with first, first + step, first + 2 * step and so on. ReplayBytes(first,
// step, time) gives the same series, so a slot filled here can be checked against a file image
// byte for byte.
void FillEvents(quirvane::CarRecord& car, int32_t first, int32_t step) {
  for (int i = 0; i < 1000; ++i) car.Events[i] = first + i * step;
}

// The run is saved from slot 3 and loaded into slot 5, so the values compared at the end must have
// passed through the file.
TEST(Replay, SaveAndLoadGiveBackTheSameEventsAndTime) {
  FormInTempDir t;
  quirvane::CarRecord& car = t.form.Cars[3];
  // Values beyond 16 bits and negative ones, so a narrowed or sign-mangled field shows.
  FillEvents(car, -70000, 20011);
  car.RecordTime = 4321;
  t.form.SaveReplay(3, "031", 1);
  const std::string file = ReadFile(t.dir.path() / "gst/hsr031.rpl");
  // 1000 events of 4 bytes and a 4-byte time make 4004 bytes.
  ASSERT_EQ(file.size(), 4004u);
  EXPECT_EQ(file, ReplayBytes(-70000, 20011, 4321));

  // Slot 5 is set to zeros first, so an event the load skips shows as 0.
  FillEvents(t.form.Cars[5], 0, 0);
  t.form.LoadReplay(5, "031", 1);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(t.form.Cars[5].Events[i], -70000 + i * 20011) << "event " << i;
  EXPECT_EQ(t.form.Cars[5].RecordTime, 4321);
  EXPECT_FALSE(fs::exists(t.dir.path() / "gst/hsr031.rpl.tmp"));
}

// The playback fields get values that differ from zero before the load, so a loader that resets or
// overwrites the whole slot fails here.
TEST(Replay, LoadingChangesNothingButEventsAndTime) {
  FormInTempDir t;
  WriteFile(t.dir.path() / "gst/hsr011.rpl", ReplayBytes(1, 1, 2000));
  quirvane::CarRecord& car = t.form.Cars[2];
  car.Playback = 1;
  car.EventIndex = 17;
  car.Pos = 12.5f;
  car.FinishTime = 300000;
  t.form.LoadReplay(2, "011", 1);
  EXPECT_EQ(car.Playback, 1);
  EXPECT_EQ(car.EventIndex, 17);
  EXPECT_EQ(car.Pos, 12.5f);
  EXPECT_EQ(car.FinishTime, 300000);
  EXPECT_EQ(t.form.Cars[1].RecordTime, 0);  // other slots untouched
}

struct StoredTimeCase {
  int32_t stored;
  int32_t loaded;
};

// Found by GoogleTest through argument-dependent lookup; without it a failing case would be
// printed as raw bytes.
void PrintTo(const StoredTimeCase& c, std::ostream* os) { *os << "stored " << c.stored; }

class StoredTimes : public testing::TestWithParam<StoredTimeCase> {};

// Whatever the stored time, a complete file fills the events.
TEST_P(StoredTimes, BecomeTheRunOrNoRunAndFillTheEvents) {
  FormInTempDir t;
  // Kind 0 picks its file by GhostSet, and the s file belongs to GhostSet 0. The test therefore
  // relies on a fresh form having 0 there; with 1 the load would look for gst011f.rpl and find no
  // run.
  WriteFile(t.dir.path() / "gst/gst011s.rpl", ReplayBytes(100, 5, GetParam().stored));
  FillEvents(t.form.Cars[1], 0, 0);
  t.form.LoadReplay(1, "011", 0);
  EXPECT_EQ(t.form.Cars[1].RecordTime, GetParam().loaded);
  EXPECT_EQ(t.form.Cars[1].Events[0], 100);
  EXPECT_EQ(t.form.Cars[1].Events[999], 100 + 5 * 999);
}

// Both edges of the accepted range are covered: 1 and 10799 come back unchanged, while 0, 10800
// and -1 become 999999, the value for no run. A stored 999999 lies outside the range too and so
// stays the same.
INSTANTIATE_TEST_SUITE_P(Times, StoredTimes,
                         testing::Values(StoredTimeCase{1, 1}, StoredTimeCase{3270, 3270},
                                         StoredTimeCase{10799, 10799}, StoredTimeCase{0, 999999},
                                         StoredTimeCase{10800, 999999}, StoredTimeCase{999999, 999999},
                                         StoredTimeCase{-1, 999999}));

// The write flag separates a missing file from an empty one, since both have empty bytes.
struct NoRunCase {
  const char* name;
  bool write;
  std::string bytes;
};

void PrintTo(const NoRunCase& c, std::ostream* os) { *os << c.name; }

class NoRunFiles : public testing::TestWithParam<NoRunCase> {};

// A missing or short file is no run and leaves the slot's events as they were.
TEST_P(NoRunFiles, KeepTheEvents) {
  FormInTempDir t;
  if (GetParam().write) WriteFile(t.dir.path() / "gst/hsr022.rpl", GetParam().bytes);
  FillEvents(t.form.Cars[4], 9, 9);
  // A plausible old time, so the load has to set 999999 itself rather than leave the slot alone.
  t.form.Cars[4].RecordTime = 1234;
  t.form.LoadReplay(4, "022", 1);
  EXPECT_EQ(t.form.Cars[4].RecordTime, 999999);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(t.form.Cars[4].Events[i], 9 + 9 * i) << "event " << i;
}

// At 4003 bytes every event is complete and just the last byte of the time is missing; at 4000 the
// whole time is. A loader that read events straight into the slot before checking the length would
// leave 1, 2, 3 there instead of 9, 18, 27.
INSTANTIATE_TEST_SUITE_P(Files, NoRunFiles,
                         testing::Values(NoRunCase{"Missing", false, ""}, NoRunCase{"Empty", true, ""},
                                         NoRunCase{"OneByteShort", true, ReplayBytes(1, 1, 500).substr(0, 4003)},
                                         NoRunCase{"EventsOnly", true, ReplayBytes(1, 1, 500).substr(0, 4000)}),
                         [](const testing::TestParamInfo<NoRunCase>& info) { return std::string(info.param.name); });

TEST(Replay, ALongerFileIsReadFromItsStart) {
  FormInTempDir t;
  // The file is 4012 bytes long. Its last number, 8888, is below 10800 and would pass as a valid
  // time, so a reader that took the time from the end would give 8888 instead of 2500.
  WriteFile(t.dir.path() / "gst/hsr011.rpl", ReplayBytes(3, 4, 2500) + Bytes().I32(7777).I32(8888).data);
  t.form.LoadReplay(0, "011", 1);
  EXPECT_EQ(t.form.Cars[0].RecordTime, 2500);
  EXPECT_EQ(t.form.Cars[0].Events[999], 3 + 4 * 999);
}

// On POSIX systems a folder can be opened for reading and fails only at the read, so a successful
// open does not prove there is a record.
TEST(Replay, AFolderWhereTheFileShouldBeIsNoRun) {
  FormInTempDir t;
  fs::create_directories(t.dir.path() / "gst/hsr011.rpl");
  FillEvents(t.form.Cars[0], 2, 2);
  t.form.LoadReplay(0, "011", 1);
  EXPECT_EQ(t.form.Cars[0].RecordTime, 999999);
  EXPECT_EQ(t.form.Cars[0].Events[10], 22);
}

struct PathCase {
  uint8_t ghost_set;
  const char* name;
  uint8_t kind;
  const char* path;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.path; }

class ReplayPaths : public testing::TestWithParam<PathCase> {};

TEST_P(ReplayPaths, FollowKindNameAndGhostSet) {
  const PathCase& c = GetParam();
  EXPECT_EQ(quirvane::ReplayPath(c.name, c.kind, c.ghost_set), c.path);
  // And the game reads and writes exactly there.
  FormInTempDir t;
  t.form.GhostSet = c.ghost_set;
  FillEvents(t.form.Cars[0], 1, 1);
  t.form.Cars[0].RecordTime = 600;
  t.form.SaveReplay(0, c.name, c.kind);
  EXPECT_EQ(ReadFile(t.dir.path() / c.path), ReplayBytes(1, 1, 600));
  // Counting the regular files catches a temporary file left behind or a second copy under another
  // name.
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(t.dir.path()))
    files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

// GhostSet matters for kind 0 alone: 1 gives the f suffix and 0 the s suffix. Kinds 1 and 2 share
// the hsr prefix without a suffix, even when GhostSet is 1.
INSTANTIATE_TEST_SUITE_P(Paths, ReplayPaths,
                         testing::Values(PathCase{1, "024", 0, "gst/gst024f.rpl"},
                                         PathCase{0, "024", 0, "gst/gst024s.rpl"},
                                         PathCase{0, "013", 0, "gst/gst013s.rpl"},
                                         PathCase{1, "012", 1, "gst/hsr012.rpl"},
                                         PathCase{0, "041", 2, "gst/hsr041.rpl"}));

TEST(Replay, SavingCreatesTheGhostFolderAndReplacesTheOldFile) {
  FormInTempDir t;
  // The folder must be absent at the start, or the first save would not show that it creates it.
  ASSERT_FALSE(fs::exists(t.dir.path() / "gst"));
  FillEvents(t.form.Cars[0], 5, 1);
  t.form.Cars[0].RecordTime = 999999;  // a slot without a run is stored as it is
  t.form.SaveReplay(0, "012", 1);
  EXPECT_EQ(ReadFile(t.dir.path() / "gst/hsr012.rpl"), ReplayBytes(5, 1, 999999));
  // Only the time changes, so the second image differs from the first just in its last four bytes.
  t.form.Cars[0].RecordTime = 3000;
  t.form.SaveReplay(0, "012", 1);
  EXPECT_EQ(ReadFile(t.dir.path() / "gst/hsr012.rpl"), ReplayBytes(5, 1, 3000));
}

// A write that fails leaves the old file as it was, leaves no temporary file, says so on stderr, and
// the game goes on (the next load still reads the old run).
void ExpectFailedSaveKeepsTheOldFile(FormInTempDir& t) {
  // The caller must already have stored a run of time 2222 in this file and set up whatever makes
  // the write fail.
  const std::string old = ReadFile(t.dir.path() / "gst/hsr011.rpl");
  FillEvents(t.form.Cars[0], 40000, 1);
  t.form.Cars[0].RecordTime = 1111;
  testing::internal::CaptureStderr();
  t.form.SaveReplay(0, "011", 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("gst/hsr011.rpl"), std::string::npos) << err;
  EXPECT_EQ(ReadFile(t.dir.path() / "gst/hsr011.rpl"), old);
  EXPECT_FALSE(fs::exists(t.dir.path() / "gst/hsr011.rpl.tmp"));
  // Loaded into slot 1 because slot 0 still holds the unsaved run of 1111, which could hide a load
  // that did nothing.
  t.form.LoadReplay(1, "011", 1);
  EXPECT_EQ(t.form.Cars[1].RecordTime, 2222);
}

#if !defined(_WIN32)
TEST(ReplayWriteFailure, ReadOnlyFolderKeepsTheOldFile) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "running as root, where a read-only folder does not stop writes; the full-disk case below "
                    "covers the same path";
  FormInTempDir t;
  WriteFile(t.dir.path() / "gst/hsr011.rpl", ReplayBytes(7, 7, 2222));
  // Read and execute still allow the old record to be opened, but without write permission no
  // entry can be created or renamed in the folder.
  fs::permissions(t.dir.path() / "gst", fs::perms::owner_read | fs::perms::owner_exec);
  ExpectFailedSaveKeepsTheOldFile(t);
  // Deleting entries needs write permission as well, so it is given back before the temporary
  // directory goes away.
  fs::permissions(t.dir.path() / "gst", fs::perms::owner_all);
}

// A disk that fills up during the write: the file size limit stops the write after 1000 bytes (also
// for root).
TEST(ReplayWriteFailure, FullDiskKeepsTheOldFile) {
  FormInTempDir t;
  // Written before the limit is lowered, since its 4004 bytes would not fit under 1000.
  WriteFile(t.dir.path() / "gst/hsr011.rpl", ReplayBytes(7, 7, 2222));
  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit small = old_limit;
  // Just the soft limit goes down; the hard limit stays, so an unprivileged process can raise the
  // soft one again afterwards.
  small.rlim_cur = 1000;
  // Set before the limit, because the default action of SIGXFSZ ends the process. When ignored,
  // the oversized write fails with an error instead. Signal handling and limit both apply to the
  // whole process, so both are put back for the tests that follow.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  ExpectFailedSaveKeepsTheOldFile(t);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);
}
#else
// Windows: the record is open in another program that lets others read it but not replace it (as a
// virus scanner or a backup program may hold it); the new file cannot be put in its place.
TEST(ReplayWriteFailure, RecordHeldOpenElsewhereKeepsTheOldFile) {
  FormInTempDir t;
  WriteFile(t.dir.path() / "gst/hsr011.rpl", ReplayBytes(7, 7, 2222));
  std::FILE* held = _wfsopen((t.dir.path() / "gst/hsr011.rpl").wstring().c_str(), L"rb", _SH_DENYWR);
  ASSERT_NE(held, nullptr);
  // The handle has to stay open across this call; closing it earlier would let the replacement
  // succeed.
  ExpectFailedSaveKeepsTheOldFile(t);
  std::fclose(held);
}
#endif

// With a plain file named gst, the folder can neither be created nor entered, so saving and
// loading both fail. Slot 0 holds the valid time 100 beforehand, so the final 999999 must come
// from the load.
TEST(ReplayWriteFailure, GhostFolderThatIsAFileIsLeftAlone) {
  FormInTempDir t;
  WriteFile(t.dir.path() / "gst", "not a folder");
  FillEvents(t.form.Cars[0], 1, 1);
  t.form.Cars[0].RecordTime = 100;
  testing::internal::CaptureStderr();
  t.form.SaveReplay(0, "011", 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("not saved"), std::string::npos) << err;
  EXPECT_EQ(ReadFile(t.dir.path() / "gst"), "not a folder");
  t.form.LoadReplay(0, "011", 1);
  EXPECT_EQ(t.form.Cars[0].RecordTime, 999999);
}

}  // namespace
