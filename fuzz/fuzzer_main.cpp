// One libFuzzer executable per target: QUIRVANE_FUZZ_TARGET names the function of targets.h.
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#include "fuzz/targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Targets that go through files work in a private folder of their own.
  std::error_code ec;
  const auto dir = std::filesystem::temp_directory_path() / ("quirvane-fuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir, ec);
  std::filesystem::current_path(dir, ec);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_targets::QUIRVANE_FUZZ_TARGET(data, size);
  return 0;
}
