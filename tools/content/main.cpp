// quirvane-content OUTDIR: writes the game directory (courses, pictures, sounds, music, ghosts).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "content/content.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(stderr, "usage: quirvane-content OUTDIR\n"
                         "Writes the game directory: crs01.csd..crs04.csd, img/, snd/, gst/.\n");
    return argc == 2 ? 0 : 2;
  }
  const std::string dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "quirvane-content: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  struct Step {
    const char* name;
    bool (*build)(const std::string&, std::string*);
  };
  const Step steps[] = {
      {"courses", content::BuildCourses}, {"art", content::BuildArt},       {"sounds", content::BuildSounds},
      {"music", content::BuildMusic},     {"ghosts", content::BuildGhosts},
  };
  for (const Step& step : steps) {
    std::string error;
    if (!step.build(dir, &error)) {
      std::fprintf(stderr, "quirvane-content: %s: %s\n", step.name, error.c_str());
      return 1;
    }
  }
  return 0;
}
