// The game code talks to the platform only through src/platform/: no SDL or other window or audio
// system header may appear in the game's folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace {

TEST(Layering, GameFoldersIncludeNoSystemWindowOrAudioHeader) {
  namespace fs = std::filesystem;
  const std::regex forbidden(R"(#\s*include\s*[<"](SDL|X11/|windows\.h|mmsystem\.h|alsa/|pulse/|GL/))");
  int files = 0;
  for (const char* folder : {"app", "data", "sound", "title", "menu", "race"}) {
    fs::path root = fs::path(QUIRVANE_SOURCE_DIR) / "src" / folder;
    if (!fs::exists(root)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      ++files;
      std::ifstream in(entry.path());
      std::string line;
      int number = 0;
      while (std::getline(in, line)) {
        ++number;
        EXPECT_FALSE(std::regex_search(line, forbidden)) << entry.path() << ":" << number << ": " << line;
      }
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
