// The game executable in a real window on a private X server: the waiting screen appears, a close
// request from the window system ends the game with exit code 0, the idle game leaves the processor
// mostly free, and without a display it fails with a message.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../test_support.h"
#include "platform/bmp.h"
#include "platform/surface.h"
#include "sdl_leak_suppressions.h"
#include "sdl_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace sdl_testing;
using testing_support::GameDirCopy;
using testing_support::TempDir;

const std::string kGame = std::string(QUIRVANE_BINARY_DIR) + "/quirvane";

// The leak checker's settings for a child game: this process's, plus the system libraries'
// suppressions written to a file in dir.
std::string LeakCheckerEnv(const fs::path& dir) {
  WriteBytes(dir / "lsan.supp",
             std::vector<uint8_t>(kLeakSuppressions, kLeakSuppressions + std::strlen(kLeakSuppressions)));
  const char* lsan = std::getenv("LSAN_OPTIONS");
  std::string options = (lsan != nullptr && *lsan != '\0') ? std::string(lsan) + ":" : "";
  return "LSAN_OPTIONS=" + options + "suppressions=" + (dir / "lsan.supp").string();
}

// What a picture has in common with the waiting screen: the grey fill, dark text inside the box where
// "Wait a Moment..." is written, nothing dark elsewhere.
struct WaitingScreenCheck {
  int grey = 0, dark_in_text_box = 0, dark_elsewhere = 0, text_colour = 0;
  explicit WaitingScreenCheck(const Picture& p) {
    if (p.width != 640 || p.height != 480) return;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        uint32_t c = p.At(x, y);
        if (c == 0xC8C8C8) {
          ++grey;
          continue;
        }
        int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 255), b = static_cast<int>(c & 255);
        bool dark = r < 150 && g < 150 && b < 150;
        bool in_box = x >= 205 && x < 560 && y >= 195 && y < 250;
        if (dark) ++(in_box ? dark_in_text_box : dark_elsewhere);
        if (c == 0x3C3C3C) ++text_colour;
      }
  }
  bool Matches() const {
    return grey >= 640 * 480 * 9 / 10 && dark_in_text_box >= 150 && dark_elsewhere == 0 && text_colour >= 20;
  }
  std::string Describe() const {
    return "grey " + std::to_string(grey) + ", dark in the text box " + std::to_string(dark_in_text_box) +
           ", dark elsewhere " + std::to_string(dark_elsewhere) + ", text colour " + std::to_string(text_colour);
  }
};

class GameInWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    xvfb_ = std::make_unique<XvfbServer>();
    x_ = std::make_unique<XClient>(xvfb_->display());
  }

  // Starts the game in the copy of the game directory with these extra environment settings.
  std::unique_ptr<ChildProcess> StartGame(std::vector<std::string> env) {
    env.push_back(LeakCheckerEnv(scratch_.path()));
    env.push_back("DISPLAY=" + xvfb_->display());
    env.push_back("SDL_VIDEODRIVER=x11");
    ChildOptions o;
    o.argv = {kGame};
    o.env = env;
    o.unset_env = {"SDL_RENDER_DRIVER", "WAYLAND_DISPLAY"};
    o.cwd = game_.str();
    o.output_file = (scratch_.path() / "game.out").string();
    return std::make_unique<ChildProcess>(o);
  }
  std::string GameOutput() const { return testing_support::ReadFile(scratch_.path() / "game.out"); }

  Window WaitForWindow(ChildProcess& game, int timeout_ms = 60000) {
    Window w = 0;
    WaitUntil([&] { return (w = x_->FindViewable("Quirvane")) != 0 || !game.Running(); }, timeout_ms, 2);
    return w;
  }

  // Asks the window to close as a window manager does, and returns the game's exit status.
  int CloseAndWait(ChildProcess& game, Window w) {
    x_->RequestClose(w);
    return game.Wait(60000);
  }

  std::vector<std::string> DiskAudio() const {
    return {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (scratch_.path() / "audio.raw").string()};
  }

  std::unique_ptr<XvfbServer> xvfb_;
  std::unique_ptr<XClient> x_;
  GameDirCopy game_;
  TempDir scratch_;
};

struct AudioCase {
  const char* name;
  bool disk;  // false: an audio driver that does not exist (the game runs silent)
};

TEST_F(GameInWindow, ShowsTheWaitingScreenAndEndsWithExitCodeZeroWhenClosed) {
  const AudioCase cases[] = {{"sound through the disk driver", true}, {"no audio device", false}};
  for (const AudioCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto game = StartGame(c.disk ? DiskAudio() : std::vector<std::string>{"SDL_AUDIODRIVER=no-such-driver"});
    Window w = WaitForWindow(*game);
    ASSERT_NE(w, 0u) << "no window captioned Quirvane appeared\n" << GameOutput();

    // The waiting screen is up while the sounds load; with sound that takes a while, without sound it
    // may already have given way to the title, so only its presence with sound is required.
    Picture last;
    bool seen = WaitUntil(
        [&] {
          last = x_->Grab(w);
          return WaitingScreenCheck(last).Matches();
        },
        c.disk ? 30000 : 3000, 1);
    if (c.disk) {
      EXPECT_TRUE(seen) << "the waiting screen was not seen; last picture: " << WaitingScreenCheck(last).Describe();
      if (!seen && last.width > 0) {
        platform::Surface s(last.width, last.height);
        std::copy(last.pixels.begin(), last.pixels.end(), s.data());
        platform::SaveBmp(std::string(QUIRVANE_BINARY_DIR) + "/game_window_last.bmp", s);
      }
    }
    // The game runs on (title) until the window is closed.
    SleepMs(500);
    EXPECT_TRUE(game->Running()) << GameOutput();
    Picture running = x_->Grab(w);
    EXPECT_EQ(running.width, 640);
    EXPECT_EQ(running.height, 480);

    int status = CloseAndWait(*game, w);
    ASSERT_NE(status, -1) << "the game did not end after the close request";
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << GameOutput();
    EXPECT_EQ(WEXITSTATUS(status), 0) << GameOutput();
    EXPECT_TRUE(fs::exists(game_.path() / "sdt.dat")) << "the settings were not written";
    EXPECT_EQ(x_->FindViewable("Quirvane"), 0u);
  }
}

TEST_F(GameInWindow, IdleGameLeavesTheProcessorMostlyFree) {
  auto game = StartGame(DiskAudio());
  Window w = WaitForWindow(*game);
  ASSERT_NE(w, 0u) << GameOutput();
  SleepMs(2000);  // past the loading, into the title's frame loop
  const double seconds = 5;
  double cpu0 = ProcessCpuSeconds(game->pid());
  auto t0 = Clock::now();
  SleepMs(static_cast<int>(seconds * 1000));
  double cpu1 = ProcessCpuSeconds(game->pid());
  double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  ASSERT_GE(cpu0, 0);
  ASSERT_GE(cpu1, cpu0);
  double share = (cpu1 - cpu0) / wall;
  std::printf("idle game: %.1f %% of one core over %.1f s\n", share * 100, wall);
  RecordProperty("idle_cpu_percent", std::to_string(share * 100));
  // A frame wait that spins uses a whole core; this one sleeps between events. The bound leaves room
  // for the title's drawing, slower in a build with the address checker.
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(share, 0.75);
#else
  EXPECT_LT(share, 0.5);
#endif
  int status = CloseAndWait(*game, w);
  ASSERT_NE(status, -1);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << GameOutput();
}

TEST_F(GameInWindow, MissingBitmapShowsAMessageBoxAndEndsWithExitCodeOne) {
  fs::remove(game_.path() / "img" / "att.bmp");
  auto game = StartGame({"SDL_AUDIODRIVER=dummy"});
  // The message box is a window of its own, captioned like the game; it waits for the player.
  Window box = WaitForWindow(*game);
  ASSERT_NE(box, 0u) << "no message box appeared\n" << GameOutput();
  SleepMs(300);
  EXPECT_TRUE(game->Running()) << "the message box did not wait";
  EXPECT_NE(GameOutput().find("img/att.bmp"), std::string::npos) << GameOutput();
  int status = CloseAndWait(*game, box);
  ASSERT_NE(status, -1) << "closing the message box did not end the game";
  ASSERT_TRUE(WIFEXITED(status)) << GameOutput();
  EXPECT_EQ(WEXITSTATUS(status), 1) << GameOutput();
  EXPECT_FALSE(fs::exists(game_.path() / "sdt.dat")) << "settings written after a failed start";
}

TEST(GameWithoutWindow, CommandLine) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int exit_code;
    const char* output;
  };
  const Case cases[] = {
      {"no display", {}, {"DISPLAY=:4031", "SDL_VIDEODRIVER=x11"}, 1, "cannot open the window"},
      {"help", {"--help"}, {}, 0, "Usage: quirvane"},
      {"version", {"--version"}, {}, 0, "quirvane "},
      {"unknown option", {"--fast"}, {}, 2, "unknown option --fast"},
      {"--dir without a directory", {"--dir"}, {}, 2, "--dir needs a directory"},
      // From the build tree (no installed data beside the executable) --dir only enters the directory.
      {"--dir that does not exist", {"--dir", "/nonexistent/quirvane"}, {}, 1,
       "cannot enter the game directory /nonexistent/quirvane"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDirCopy dir;
    TempDir scratch;
    ChildOptions o;
    o.argv = {kGame};
    o.argv.insert(o.argv.end(), c.args.begin(), c.args.end());
    o.env = c.env;
    o.env.push_back(LeakCheckerEnv(scratch.path()));
    o.unset_env = {"WAYLAND_DISPLAY"};
    o.cwd = dir.str();
    o.output_file = (scratch.path() / "out").string();
    ChildProcess game(o);
    int status = game.Wait(30000);
    std::string out = testing_support::ReadFile(scratch.path() / "out");
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << out;
    EXPECT_NE(out.find(c.output), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir.path() / "sdt.dat")) << "settings written without a game";
  }
}

}  // namespace
