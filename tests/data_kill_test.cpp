// Saves stopped dead: a child process finishes race after race (each a new best, so both record files
// and the settings change every time) and is killed with SIGKILL, at random moments and before each
// system call of a save. After every kill a fresh game loads the course and the settings, and must see
// the two records of one finish (the last completed one or the one being saved, never a mixture and
// never older than what it saw before) and settings of that finish or the one before.
#include <gtest/gtest.h>

#if !defined(_WIN32)  // processes killed with a signal: POSIX systems only
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "data/course_file.h"
#include "data/file_io.h"
#include "data/replay_file.h"
#include "data_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Finish k of the loop is run k: finishing time kSlowest - k, events that name k.
constexpr int32_t kSlowest = 9000;
constexpr int kLastFinish = 5000;  // times stay above every course-opening time

std::string RunImage(int k) {
  int32_t events[quirvane::kMaxEvents];
  for (int i = 0; i < quirvane::kMaxEvents; ++i) events[i] = k * 1000 + i;
  std::vector<uint8_t> bytes = quirvane::SerializeReplay(events, kSlowest - k);
  return std::string(bytes.begin(), bytes.end());
}

// The settings that finish k saves; they repeat after kSettingsPeriod finishes.
constexpr int kSettingsPeriod = 4 * 3 * 2 * 2 * 2 * 3;
void SetSettingsFor(quirvane::SettingsState& s, int k) {
  int v = k % kSettingsPeriod;
  s.FrameSkip = static_cast<uint8_t>(v % 4), v /= 4;
  s.GhostMode = static_cast<uint8_t>(v % 3), v /= 3;
  s.NightMode = static_cast<uint8_t>(v % 2), v /= 2;
  s.GhostSet = static_cast<uint8_t>(v % 2), v /= 2;
  s.BgmOn = static_cast<uint8_t>(v % 2), v /= 2;
  s.SeMode = static_cast<uint8_t>(v % 3);
}
int SettingsIndex(const quirvane::SettingsState& s) {
  return s.FrameSkip + 4 * (s.GhostMode + 3 * (s.NightMode + 2 * (s.GhostSet + 2 * (s.BgmOn + 2 * s.SeMode))));
}

// A game directory with a course and the records and settings of finish 0.
void PrepareFolder(const fs::path& dir) {
  quirvane::CourseData course;
  course.LapLength = 4000;
  course.Trailer = 4000;
  course.Segments.push_back({0, 0, 0.0f, 4000});
  std::vector<uint8_t> bytes = quirvane::SerializeCourseFile(course);
  WriteFile(dir / "crs01.csd", std::string(bytes.begin(), bytes.end()));
  WriteFile(dir / "gst/hsr011.rpl", RunImage(0));
  WriteFile(dir / "gst/hsr012.rpl", RunImage(-1));
  testing_support::ScopedChdir cd(dir);
  platform::HeadlessSystem sys;
  quirvane::Form1 form(sys);
  SetSettingsFor(form, 0);
  form.SaveSettings();
}

// The finish loop of the child: load as the game does, then finish again and again from where the
// files are. With once set, one finish and a normal exit.
[[noreturn]] void FinishLoop(const fs::path& dir, int ready_fd, bool once) {
  fs::current_path(dir);
  platform::HeadlessSystem sys;
  quirvane::Form1 form(sys);
  form.CourseNo = 1;
  form.LoadSettings();
  form.LoadCourse();
  int k = kSlowest - form.BestTimes[0];
  if (ready_fd >= 0) {
    char c = 1;
    (void)!::write(ready_fd, &c, 1);
  }
  while (k < kLastFinish) {
    ++k;
    SetSettingsFor(form, k);
    quirvane::CarRecord& me = form.Cars[0];
    for (int i = 0; i < quirvane::kMaxEvents; ++i) me.Events[i] = k * 1000 + i;
    me.EventIndex = 0;
    me.Playback = 0;
    me.FinishTime = kSlowest - k;
    form.PlayerFinished();
    if (once) break;
  }
  ::_exit(0);
}

// What was seen after the previous kill: the finish of the records and the one whose settings were
// saved last.
struct Seen {
  int records = 0;
  int settings = 0;
};

// What a fresh game sees. Returns what is wrong ("kind: detail"), empty when all is well.
std::string CheckAfterKill(const fs::path& dir, Seen* seen) {
  testing_support::ScopedChdir cd(dir);
  platform::HeadlessSystem sys;
  quirvane::Form1 form(sys);
  form.CourseNo = 1;
  form.LoadSettings();
  form.LoadCourse();
  const int k = kSlowest - form.BestTimes[0];
  std::string problem;
  if (ReadFile(dir / "gst/hsr011.rpl") != RunImage(k) || ReadFile(dir / "gst/hsr012.rpl") != RunImage(k - 1))
    problem = "records lost: the files are not the pair of one finish (best " + std::to_string(form.BestTimes[0]) +
              ", second " + std::to_string(form.BestTimes[1]) + ")";
  else if (k < seen->records)
    problem = "records lost: finish " + std::to_string(k) + " after finish " + std::to_string(seen->records) +
              " was seen";
  seen->records = std::max(seen->records, k);
  // The settings are those of a finish since the ones seen before, and not of one after the records'.
  int settings = k;
  while (settings >= seen->settings && settings % kSettingsPeriod != SettingsIndex(form)) --settings;
  if (problem.empty() && settings < seen->settings)
    problem = "settings lost: those of no finish from " + std::to_string(seen->settings) + " to " +
              std::to_string(k);
  seen->settings = std::max(seen->settings, settings);
  // Nothing but the game's files is left once the game has loaded.
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (!e.is_directory()) files.insert(fs::relative(e.path(), dir).string());
  const std::set<std::string> expected = {"crs01.csd", "sdt.dat", "gst/hsr011.rpl", "gst/hsr012.rpl"};
  if (problem.empty() && files != expected) {
    problem = "files left behind:";
    for (const std::string& f : files) problem += " " + f;
  }
  return problem;
}

// True when a save was stopped half-way: a staged image, a temporary file or the marker is there.
bool LeftoversIn(const fs::path& dir) {
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string ext = e.path().extension().string();
    if (ext == ".new" || ext == ".tmp" || ext == ".pair") return true;
  }
  return false;
}

int WaitChild(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Starts the finish loop in a child; returns its id once it has loaded and is about to save.
pid_t StartFinishLoop(const fs::path& dir, bool once) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    FinishLoop(dir, fds[1], once);
  }
  ::close(fds[1]);
  char c;
  if (pid > 0) (void)!::read(fds[0], &c, 1);
  ::close(fds[0]);
  return pid;
}

TEST(SaveKills, RandomKillsDuringFinishesNeverLoseARecord) {
  testing_support::TempDir dir;
  PrepareFolder(dir.path());
  // The kills fall anywhere in the first finish or two, however long the disk takes to flush.
  auto started = std::chrono::steady_clock::now();
  const pid_t timing = StartFinishLoop(dir.path(), true);
  ASSERT_GT(timing, 0);
  started = std::chrono::steady_clock::now();
  WaitChild(timing);
  const auto one_finish =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
  std::mt19937 rng(20261218);
  std::uniform_int_distribution<long> delay_us(0, one_finish * 3 / 2 + 100);
  constexpr int kKills = 300;
  Seen seen;
  int bad = 0, progressed = 0, interrupted = 0;
  std::map<std::string, int> kinds;
  std::string first_problem;
  for (int kill = 0; kill < kKills; ++kill) {
    const pid_t pid = StartFinishLoop(dir.path(), false);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ::kill(pid, SIGKILL);
    WaitChild(pid);
    interrupted += LeftoversIn(dir.path()) ? 1 : 0;
    const int before = seen.records;
    const std::string problem = CheckAfterKill(dir.path(), &seen);
    if (!problem.empty()) {
      ++bad;
      ++kinds[problem.substr(0, problem.find(':'))];
      if (first_problem.empty()) first_problem = "kill " + std::to_string(kill) + ": " + problem;
    }
    progressed += seen.records > before ? 1 : 0;
  }
  std::string summary;
  for (const auto& [kind, count] : kinds) summary += kind + " " + std::to_string(count) + "; ";
  EXPECT_EQ(bad, 0) << "of " << kKills << " kills: " << summary << "first: " << first_problem;
  std::printf("%d kills within %.1f ms of a finish's start (one finish: %.1f ms): %d stopped a save, %d found a "
              "newer pair\n",
              kKills, one_finish * 1.5 / 1000.0, one_finish / 1000.0, interrupted, progressed);
  // The kills really landed among the saves.
  EXPECT_GT(interrupted, kKills / 4) << "kills that left a save unfinished";
  EXPECT_GT(progressed, kKills / 8) << "kills after which a newer pair was found";
}


// A kill before each system call that changes the disk, for one finish; the step count grows until
// the finish runs to its end.
int g_stop_at = -1;
int g_step = 0;
void StopAtStep(const char*, const std::string&) {
  if (g_step++ == g_stop_at) ::raise(SIGKILL);
}

TEST(SaveKills, AKillBeforeEveryStepOfAFinishLosesNothing) {
  testing_support::TempDir dir;
  PrepareFolder(dir.path());
  Seen seen;
  int steps = 0;
  for (int stop = 0; stop < 200; ++stop) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      g_stop_at = stop;
      quirvane::SetWriteStepHook(StopAtStep);
      FinishLoop(dir.path(), -1, true);
    }
    const int status = WaitChild(pid);
    const std::string problem = CheckAfterKill(dir.path(), &seen);
    EXPECT_EQ(problem, "") << "killed before step " << stop;
    if (WIFEXITED(status)) {
      steps = stop;
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  }
  // Two staged record files, the marker, two renames, the clean-up and the settings: many steps.
  EXPECT_GT(steps, 15);
  std::printf("one finish: %d steps, a kill before each of them lost nothing\n", steps);
}


}  // namespace

#endif  // !_WIN32
