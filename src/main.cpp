// The game executable: the main window on the SDL platform. An installed game first prepares the
// player's own game directory (userdir/game_dir_setup.h) and plays there; run from the build tree it
// plays in the working directory.
#include <SDL.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/form1.h"
#include "platform/sdl/sdl_system.h"
#include "userdir/game_dir_setup.h"

#ifndef QUIRVANE_VERSION
#define QUIRVANE_VERSION "0"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: quirvane [--dir DIR] [--whole-multiples]\n"
    "  --dir DIR          play in DIR (created and filled with the game's files when missing)\n"
    "  --whole-multiples  enlarge the picture by whole multiples only\n"
    "Without --dir the installed game plays in $XDG_DATA_HOME/quirvane (~/.local/share/quirvane).\n"
    "Keys: Z or Space accelerator and start, Esc abandon or quit, F11 or Alt+Enter full screen.\n";

// A failure before the window opens: on the terminal, and in a message box for a game started from
// the applications menu.
int Fail(const std::string& message) {
  std::fprintf(stderr, "quirvane: %s\n", message.c_str());
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Quirvane", message.c_str(), nullptr);
  return 1;
}

std::string ExecutablePath() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

// Makes the game directory the working directory; false with a message.
bool EnterGameDir(const userdir::LaunchOptions& options, std::string* error) {
  const std::string data = userdir::InstalledDataDir(ExecutablePath());
  std::string dir = options.dir;
  if (dir.empty() && !data.empty()) {
    dir = userdir::DefaultUserDir(std::getenv, error);
    if (dir.empty()) return false;
  }
  if (dir.empty()) return true;  // the build tree: play where started
  if (!data.empty() && !userdir::PrepareGameDir(data, dir, nullptr, error)) return false;
  if (chdir(dir.c_str()) != 0) {
    *error = "cannot enter the game directory " + dir + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  userdir::LaunchOptions options;
  std::string error;
  if (!userdir::ParseLaunchOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "quirvane: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::puts("quirvane " QUIRVANE_VERSION);
    return 0;
  }
  if (!EnterGameDir(options, &error)) return Fail(error);
  try {
    platform::SdlSystem sys;
    if (options.whole_multiples) sys.SetFitMode(platform::FitMode::WholeMultiples);
    quirvane::Form1 form(sys);
    form.Form_Load();
    return form.StartupFailed ? 1 : 0;
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
