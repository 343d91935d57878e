// Every input kept in fuzz/regressions/TARGET/ (each once made a fuzz target crash or break a check)
// runs clean through its target; a target aborts on a broken check, so a failure ends the suite loudly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/targets.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const fuzz_targets::NamedTarget kSuiteTargets[] = {
    {"course_file", fuzz_targets::CourseFile}, {"course_race", fuzz_targets::CourseRace},
    {"replay_ghost", fuzz_targets::ReplayGhost}, {"replay_player", fuzz_targets::ReplayPlayer},
    {"settings", fuzz_targets::Settings},      {"bmp", fuzz_targets::Bmp},
    {"course_text", fuzz_targets::CourseText}, {"score", fuzz_targets::Score},
    {"key_script", fuzz_targets::KeyScript},   {"wave_image", fuzz_targets::WaveImage},
    {"device_command", fuzz_targets::DeviceCommand},
};

TEST(FuzzRegressions, EveryKeptInputRunsClean) {
  testing_support::TempDir scratch;
  testing_support::ScopedChdir cd(scratch.path());
  int inputs = 0;
  for (const fuzz_targets::NamedTarget& t : kSuiteTargets) {
    const fs::path dir = fs::path(QUIRVANE_SOURCE_DIR) / "fuzz" / "regressions" / t.name;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string bytes = testing_support::ReadFile(entry.path());
      SCOPED_TRACE(entry.path().string());
      t.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      ++inputs;
    }
  }
  EXPECT_GT(inputs, 0);
}

}  // namespace
