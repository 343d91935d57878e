// The game executable: the main window on the SDL platform. It takes no options; the game directory is
// the working directory.
#include <cstdio>
#include <cstring>
#include <exception>

#include "app/form1.h"
#include "platform/sdl/sdl_system.h"

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::puts("Usage: quirvane (run it in the game directory; the game takes no options)");
    return 0;
  }
  try {
    platform::SdlSystem sys;
    quirvane::Form1 form(sys);
    form.Form_Load();
    return form.StartupFailed ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quirvane: %s\n", e.what());
    return 1;
  }
}
