/*
 * Turns the command line into one run of the game and an exit code. Arguments are parsed and
 * checked first, then the backend, the media session, the key script, the close frame and the shot
 * requests are set up, all before the form is created. The run happens inside Form_Load with the
 * game directory as the working directory; afterwards the tool returns to where it started,
 * finishes the media and writes the requested pictures. Failures after the run clear one flag and
 * let the remaining output go on, while earlier ones return at once.
 */
#include "tools/headless/runner.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/form1.h"
#include "platform/bmp.h"
#include "platform/headless/headless_system.h"
#include "platform/png.h"
#include "tools/headless/media_output.h"
#include "tools/headless/recording_system.h"

namespace headless_runner {

namespace {

// Run inserts the media options in front of the "  --help" line, so that line must keep its two
// leading spaces and stay the first match; without it the insert would throw.
constexpr const char* kHelp =
    "usage: quirvane-headless --dir GAMEDIR [options]\n"
    "Runs the game from start-up on without a screen: virtual clock, scripted keys, no sleeping.\n"
    "\n"
    "  --dir GAMEDIR       the working directory the game runs in (required)\n"
    "  --keys SCRIPT       key timeline: each line 'FRAME KEY...' or 'FRAME -' holds exactly those keys\n"
    "                      from frame FRAME on, until the next line; '#' starts a comment line.\n"
    "                      Keys: Z SPACE ESC LEFT UP RIGHT DOWN F R C G B S N, and CLOSE, which asks\n"
    "                      the window to close during that frame's wait\n"
    "  --frames N          at frame N ask the window to close, if the game has not ended\n"
    "  --log FILE          one line per event: 'FRAME mci COMMAND', 'FRAME sound FILE',\n"
    "                      'FRAME msgbox TEXT', 'FRAME lap CAR LAP', 'FRAME finish CAR TIME',\n"
    "                      'FRAME record N TIME', 'FRAME exit CAUSE', 'FRAME unload', 'FRAME end'\n"
    "  --shot FRAME:PATH   write the picture on screen at that frame to PATH (.bmp or .png);\n"
    "                      repeatable\n"
    "  --race N            skip the title and the menu: run one race on course N (1..4) with the\n"
    "                      settings in the game directory, then end\n"
    "  --watch             with --race: watch the course's best record instead of driving\n"
    "  --help              this text\n"
    "\n"
    "Frame f is the f-th call of the frame wait since start-up, counting from 0.\n"
    "Exit code: 0 when the game ended normally, 1 when it could not start or a file could not be\n"
    "written, 2 for a usage error.\n";

// A picture to save after the run. The path is made absolute before the working directory changes.
struct Shot {
  int64_t frame;
  std::string path;
};

// Returns the exit code so that callers can report and leave in one statement.
int Usage(const std::string& message) {
  std::fprintf(stderr, "quirvane-headless: %s\n(see quirvane-headless --help)\n", message.c_str());
  return 2;
}

// Accepts a whole decimal number of zero or more and leaves *value alone on failure. "12x" fails
// because parsing stops at the x, "-5" because it is negative, and a null text, which a missing
// argument gives, fails as well. A number too large for long long is clamped to its maximum by
// strtoll and accepted.
bool ParseCount(const char* text, int64_t* value) {
  if (!text || !*text) return false;
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  if (*end != '\0' || v < 0) return false;
  *value = v;
  return true;
}

// Only the text is lowered, so the suffix must be passed in lower case: "A.PNG" matches ".png".
bool EndsWith(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
  return true;
}

}  // namespace

// Checks that involve two options wait until the loop is over, so --watch may come before --race.
// A repeated --dir, --keys or --log keeps its last value, while each --shot adds an entry.
int Run(int argc, char** argv) {
  std::string dir, keys_path, log_path;
  int64_t close_frame = -1, race = 0;
  bool watch = false;
  std::vector<Shot> shots;
  MediaOptions media_options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Steps i past the argument it hands out, so the loop does not read that argument as an
    // option. It gives null at the end of the line, and must be called at most once for each value
    // wanted.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    bool media_bad = false;
    std::string media_error;
    // The return value tells whether the option was a media one, media_bad whether its use was
    // wrong; an option not taken here falls through to the tests below.
    if (ParseMediaOption(arg, value, &media_options, &media_bad, &media_error)) {
      if (media_bad) return Usage(media_error);
    } else if (arg == "--help" || arg == "-h") {
      std::string help = kHelp;
      help.insert(help.find("  --help"), kMediaHelp);
      std::fputs(help.c_str(), stdout);
      return 0;
    } else if (arg == "--dir") {
      const char* v = value();
      if (!v) return Usage("--dir needs a folder");
      dir = v;
    } else if (arg == "--keys") {
      const char* v = value();
      if (!v) return Usage("--keys needs a file");
      keys_path = v;
    } else if (arg == "--log") {
      const char* v = value();
      if (!v) return Usage("--log needs a file");
      log_path = v;
    } else if (arg == "--frames") {
      if (!ParseCount(value(), &close_frame)) return Usage("--frames needs a frame number");
    } else if (arg == "--race") {
      // Zero is refused here, so race == 0 later on can only mean that --race was not given.
      if (!ParseCount(value(), &race) || race < 1 || race > 4) return Usage("--race needs a course 1..4");
    } else if (arg == "--watch") {
      watch = true;
    } else if (arg == "--shot") {
      const char* v = value();
      std::string spec = v ? v : "";
      // Only the first colon separates, so the path may hold more of them. "120:out/a.png" gives
      // frame 120 and path "out/a.png"; a missing argument becomes an empty text and fails for
      // want of a colon.
      size_t colon = spec.find(':');
      Shot shot;
      if (colon == std::string::npos || !ParseCount(spec.substr(0, colon).c_str(), &shot.frame) ||
          colon + 1 >= spec.size())
        return Usage("--shot needs FRAME:PATH");
      shot.path = spec.substr(colon + 1);
      if (!EndsWith(shot.path, ".bmp") && !EndsWith(shot.path, ".png"))
        return Usage("--shot path must end in .bmp or .png: " + shot.path);
      shots.push_back(shot);
    } else {
      return Usage("unknown option " + arg);
    }
  }
  // Rendering music needs no game directory, hence its place before the --dir check.
  if (!media_options.music_in.empty()) return RenderMusicCommand(media_options);
  if (dir.empty()) return Usage("--dir GAMEDIR is required");
  if (watch && race == 0) return Usage("--watch needs --race N");

  RecordingSystem sys;
  sys.SetKeepLog(false);  // the log is streamed to --log as it is made, never held
  // Declared after sys and therefore destroyed before it on every return below.
  MediaSession media(media_options);
  if (std::string error; !media.Start(&sys, &error)) {
    std::fprintf(stderr, "quirvane-headless: %s\n", error.c_str());
    return 1;
  }
  if (!keys_path.empty()) {
    // Opened before the change of directory, so a relative script path counts from where the tool
    // was started.
    std::ifstream in(keys_path, std::ios::binary);
    if (!in) return Usage("cannot read the key script " + keys_path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<platform::KeyTimelineEntry> timeline;
    std::string error;
    if (!platform::ParseKeyScript(text, &timeline, &error)) return Usage(keys_path + ": " + error);
    sys.SetKeyTimeline(std::move(timeline));
  }
  // Still -1 when --frames was not given, a value ParseCount cannot produce.
  sys.SetCloseAtFrame(close_frame);
  for (const Shot& shot : shots) sys.RequestShot(shot.frame);

  // Paths given relative to where the tool was started stay valid after the change of directory.
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path start = fs::current_path();
  if (!log_path.empty()) log_path = fs::absolute(log_path, ec).string();
  for (Shot& shot : shots) shot.path = fs::absolute(shot.path, ec).string();

  std::FILE* log = nullptr;
  if (!log_path.empty()) {
    // Binary mode keeps the line ends as plain "\n" on every platform.
    log = std::fopen(log_path.c_str(), "wb");
    if (!log) {
      std::fprintf(stderr, "quirvane-headless: cannot write the log %s\n", log_path.c_str());
      return 1;
    }
    // The sink holds a copy of the pointer, so the file has to stay open for as long as the form
    // can cause log lines.
    sys.SetLogSink([log](const std::string& line) { std::fprintf(log, "%s\n", line.c_str()); });
  }
  fs::current_path(dir, ec);
  if (ec) {
    std::fprintf(stderr, "quirvane-headless: cannot enter %s: %s\n", dir.c_str(), ec.message().c_str());
    if (log) std::fclose(log);
    return 1;
  }

  bool ok = true;
  {
    // The inner block destroys the form before the log is closed and the media are finished; the
    // result is copied to ok while the form still exists.
    quirvane::Form1 form(sys);
    // The value is 0 without --race and 1 to 4 with it, so the narrowing loses nothing.
    form.DirectRaceCourse = static_cast<uint8_t>(race);
    form.ReplayMode = watch ? 1 : 0;
    form.Form_Load();
    sys.Finish();
    ok = !form.StartupFailed;
  }
  if (log) std::fclose(log);
  // Must come before dir is made absolute below. Started in /home/u with --dir game, the result is
  // /home/u/game; from inside the game directory it would be /home/u/game/game.
  fs::current_path(start, ec);
  if (std::string error; !media.Finish(&sys, fs::absolute(dir, ec).string(), &error)) {
    std::fprintf(stderr, "quirvane-headless: %s\n", error.c_str());
    ok = false;
  }

  // Each shot is handled by itself: one that fails makes the exit code 1 but does not keep the
  // others from being written.
  for (const Shot& shot : shots) {
    // Null when the run has no picture for that frame, for example because it ended earlier.
    const platform::Surface* picture = sys.Shot(shot.frame);
    if (!picture) {
      std::fprintf(stderr, "quirvane-headless: frame %lld was not shown; no shot written to %s\n",
                   static_cast<long long>(shot.frame), shot.path.c_str());
      ok = false;
      continue;
    }
    bool written = EndsWith(shot.path, ".png") ? platform::SavePng(shot.path, *picture)
                                               : platform::SaveBmp(shot.path, *picture);
    if (!written) {
      std::fprintf(stderr, "quirvane-headless: cannot write %s\n", shot.path.c_str());
      ok = false;
    }
  }
  return ok ? 0 : 1;
}

}  // namespace headless_runner
