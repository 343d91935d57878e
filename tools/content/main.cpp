// quirvane-content OUTDIR: writes the game directory (courses, pictures, sounds, music, ghosts).
// quirvane-content --icon FILE: writes the game's icon as a Windows icon file.
// quirvane-content --icons DIR APP_ID: writes it for a desktop's icon theme.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "content/content.h"
#include "content/icon/desktop_icons.h"
#include "content/icon/game_icon.h"

// Exit codes: 0 for success or requested help, 1 when something could not be built or created, 2
// for a wrong number of arguments.
int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--icon") == 0) {
    std::string error;
    if (content::BuildIcon(argv[2], &error)) return 0;
    std::fprintf(stderr, "quirvane-content: icon: %s\n", error.c_str());
    return 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "--icons") == 0) {
    std::string error;
    if (content::BuildDesktopIcons(argv[2], argv[3], &error)) return 0;
    std::fprintf(stderr, "quirvane-content: icons: %s\n", error.c_str());
    return 1;
  }
  // The count is tested first, so argv[1] is read only when it exists.
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(stderr, "usage: quirvane-content OUTDIR\n"
                         "       quirvane-content --icon FILE\n"
                         "       quirvane-content --icons DIR APP_ID\n"
                         "Writes the game directory: crs01.csd..crs04.csd, img/, snd/, gst/;\n"
                         "or the game's icon as a Windows icon file (.ico), or as DIR/SIZExSIZE/apps/APP_ID.png.\n");
    // With two arguments this point is reached only through --help, which is no error.
    return argc == 2 ? 0 : 2;
  }
  const std::string dir = argv[1];
  // The error code overload reports a failure here instead of throwing. A directory that already
  // exists is not a failure.
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "quirvane-content: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  // The builders share one signature, so a new kind of content needs just one more row in the
  // table.
  struct Step {
    const char* name;
    bool (*build)(const std::string&, std::string*);
  };
  const Step steps[] = {
      {"courses", content::BuildCourses}, {"art", content::BuildArt},       {"sounds", content::BuildSounds},
      {"music", content::BuildMusic},     {"ghosts", content::BuildGhosts},
  };
  // Runs the steps in table order and stops at the first failure; what earlier steps wrote stays
  // in the directory.
  for (const Step& step : steps) {
    std::string error;
    if (!step.build(dir, &error)) {
      std::fprintf(stderr, "quirvane-content: %s: %s\n", step.name, error.c_str());
      return 1;
    }
  }
  return 0;
}
