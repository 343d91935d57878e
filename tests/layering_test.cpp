// The game code talks to the platform only through src/platform/: no SDL or other window, audio or
// graphics system header may appear in the game's folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// True when the line is an #include of a window, audio or graphics system header.
bool ContainsForbiddenInclude(const std::string& line) {
  static const char* const kForbidden[] = {"SDL", "X11/", "windows.h", "mmsystem.h", "alsa/", "pulse/", "GL/",
                                           "emscripten"};
  size_t hash = line.find_first_not_of(" \t");
  if (hash == std::string::npos || line[hash] != '#') return false;
  size_t word = line.find_first_not_of(" \t", hash + 1);
  if (word == std::string::npos || line.compare(word, 7, "include") != 0) return false;
  size_t open = line.find_first_of("<\"", word + 7);
  if (open == std::string::npos) return false;
  for (const char* prefix : kForbidden)
    if (line.compare(open + 1, std::char_traits<char>::length(prefix), prefix) == 0) return true;
  return false;
}

TEST(Layering, TheCheckRecognisesSystemIncludes) {
  EXPECT_TRUE(ContainsForbiddenInclude("#include <SDL2/SDL.h>"));
  EXPECT_TRUE(ContainsForbiddenInclude("  #  include \"SDL_mixer.h\""));
  EXPECT_TRUE(ContainsForbiddenInclude("#include <X11/Xlib.h>"));
  EXPECT_TRUE(ContainsForbiddenInclude("#include <emscripten.h>"));
  EXPECT_TRUE(ContainsForbiddenInclude("#include <emscripten/html5.h>"));
  EXPECT_FALSE(ContainsForbiddenInclude("#include \"platform/system.h\""));
  EXPECT_FALSE(ContainsForbiddenInclude("// #include <SDL.h> is not allowed here"));
}

// Every line of the file passes the check.
void ExpectNoForbiddenInclude(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    EXPECT_FALSE(ContainsForbiddenInclude(line)) << file << ":" << number << ": " << line;
  }
}

TEST(Layering, GameFoldersIncludeNoSystemWindowOrAudioHeader) {
  namespace fs = std::filesystem;
  int files = 0;
  for (const char* folder : {"app", "data", "sound", "title", "menu", "race"}) {
    fs::path root = fs::path(QUIRVANE_SOURCE_DIR) / "src" / folder;
    ASSERT_TRUE(fs::exists(root)) << root;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      ++files;
      ExpectNoForbiddenInclude(entry.path());
    }
  }
  EXPECT_GT(files, 0);
}

// The platform layer's shared pieces (surface, bitmaps, fonts, keys, wave images, ...) serve every
// backend, so they include no backend's system either; only the backend folders below them do.
TEST(Layering, SharedPlatformFilesIncludeNoSystemWindowOrAudioHeader) {
  namespace fs = std::filesystem;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(QUIRVANE_SOURCE_DIR) / "src" / "platform")) {
    if (!entry.is_regular_file()) continue;
    ++files;
    ExpectNoForbiddenInclude(entry.path());
  }
  EXPECT_GT(files, 0);
}

}  // namespace
