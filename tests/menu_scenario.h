// Helpers for the title and menu scenario tests.
//
// - Fixture atlases: every image pixel of the four bitmaps encodes which atlas it belongs to and where
//   in it it lies, and every mask cell the screens use is white, so any pixel of a picture on screen
//   tells exactly which cell was copied there and at what offset.
// - Fixture courses, record files and settings files written into a copy of the game directory.
// - DrivenSystem: the headless backend, holding keys by the screen the game is on (title, the n-th menu
//   visit, the n-th race) and the number of frames since that screen began, so a scenario does not depend
//   on how long the other screens take.
#pragma once

// The scenarios build their options and settings with designated initializers and leave the other
// members at their defaults on purpose; GCC 12 warns about every member left out that way.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/form1.h"
#include "platform/bmp.h"
#include "platform/headless/headless_system.h"
#include "platform/surface.h"
#include "test_support.h"

namespace menu_testing {

namespace fs = std::filesystem;
using platform::Surface;

// ---------------------------------------------------------------------------------------------------
// Fixture atlases

enum AtlasTag : int { kStr = 1, kAtt = 2, kExp = 3, kCSel = 4 };

// The colour of atlas pixel (x, y): the atlas tag and both coordinates packed into 24 bits. Never white
// and never one of the menu's grey or panel colours.
constexpr uint32_t AtlasColor(int tag, int x, int y) {
  return (static_cast<uint32_t>(tag) << 20) | (static_cast<uint32_t>(x) << 10) | static_cast<uint32_t>(y);
}

struct AtlasPixel {
  int tag = 0, x = 0, y = 0;
  bool operator==(const AtlasPixel&) const = default;
};

inline AtlasPixel Decode(uint32_t color) {
  return {static_cast<int>(color >> 20), static_cast<int>((color >> 10) & 0x3FF), static_cast<int>(color & 0x3FF)};
}

inline std::ostream& operator<<(std::ostream& out, const AtlasPixel& p) {
  return out << "{atlas " << p.tag << " at " << p.x << "," << p.y << "}";
}

struct Rect {
  int x, y, w, h;
};

inline void WriteAtlas(const fs::path& path, int tag, int w, int h, const std::vector<Rect>& masks) {
  Surface s(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s.SetPixel(x, y, AtlasColor(tag, x, y));
  for (const Rect& r : masks) s.FillBox(r.x, r.y, r.x + r.w - 1, r.y + r.h - 1, 0xFFFFFF);
  fs::create_directories(path.parent_path());
  if (!platform::SaveBmp(path.string(), s)) throw std::runtime_error("cannot write " + path.string());
}

// Replaces the four bitmaps of a game directory with the fixture atlases.
inline void WriteFixtureAtlases(const fs::path& dir) {
  WriteAtlas(dir / "img/logo.bmp", kStr, 330, 190, {{0, 50, 330, 50}});
  WriteAtlas(dir / "img/att.bmp", kAtt, 740, 620,
             {{0, 310, 410, 70}, {410, 145, 60, 25}, {410, 195, 146, 25}, {560, 270, 180, 50}, {410, 270, 150, 50}});
  std::vector<Rect> exp_masks;
  for (int k = 0; k < 8; ++k) exp_masks.push_back({0, 50 * k + 25, 430, 25});
  for (int y : {430, 490, 550}) exp_masks.push_back({0, y, 430, 30});
  WriteAtlas(dir / "img/setlg.bmp", kExp, 430, 580, exp_masks);
  WriteAtlas(dir / "img/csel.bmp", kCSel, 520, 100, {{0, 50, 520, 50}});
}

// What a sprite drawn at (dx, dy) from atlas cell (px, py) shows at offset (ox, oy) inside it.
inline AtlasPixel Expected(int tag, int px, int py, int ox = 3, int oy = 3) { return {tag, px + ox, py + oy}; }

// ---------------------------------------------------------------------------------------------------
// Fixture data files

struct SegmentSpec {
  int32_t Start = 0, BaseHeight = 0;
  float Slope = 0;
  int32_t Length = 0;
};
struct ObjectSpec {
  int32_t Pos = 0, Height = 0;
  int16_t Reach = 0;
  float Effect = 0;
  uint8_t SegIndex = 0;
};

class Bytes {
 public:
  template <typename T>
  Bytes& Put(T v) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i) data_.push_back(static_cast<char>(b[i]));  // little-endian host
    return *this;
  }
  const std::string& str() const { return data_; }

 private:
  std::string data_;
};

inline void WriteCourse(const fs::path& dir, int course, int32_t lap_length, const std::vector<SegmentSpec>& segs,
                        const std::vector<ObjectSpec>& objs = {}) {
  Bytes b;
  b.Put<int32_t>(lap_length).Put<uint8_t>(static_cast<uint8_t>(segs.size()));
  for (const SegmentSpec& s : segs) b.Put(s.Start).Put(s.BaseHeight).Put(s.Slope).Put(s.Length);
  b.Put<uint8_t>(static_cast<uint8_t>(objs.size()));
  for (const ObjectSpec& o : objs) b.Put(o.Pos).Put(o.Height).Put(o.Reach).Put(o.Effect).Put(o.SegIndex);
  b.Put<int32_t>(lap_length);
  testing_support::WriteFile(dir / ("crs0" + std::to_string(course) + ".csd"), b.str());
}

// A level road at height 0, long enough for every lap: holding the pedal qualifies easily.
inline void WriteFlatCourse(const fs::path& dir, int course, int32_t lap_length) {
  WriteCourse(dir, course, lap_length, {{0, 0, 0.0f, lap_length * 4}});
}

inline fs::path RecordPath(const fs::path& dir, int course, int n) {
  return dir / ("gst/hsr0" + std::to_string(course) + std::to_string(n) + ".rpl");
}

inline void WriteRecord(const fs::path& dir, int course, int n, int32_t time) {
  Bytes b;
  for (int i = 0; i < 1000; ++i) b.Put<int32_t>(0);
  b.Put<int32_t>(time);
  testing_support::WriteFile(RecordPath(dir, course, n), b.str());
}

// The stored time of a record file; -1 when it is missing or not 4004 bytes long.
inline int32_t RecordTimeIn(const fs::path& path) {
  std::string bytes = testing_support::ReadFile(path);
  if (bytes.size() != 4004) return -1;
  int32_t t;
  std::memcpy(&t, bytes.data() + 4000, 4);
  return t;
}

struct Settings {
  uint8_t CoursesOpen = 1, GhostMode = 1, GhostSet = 0, BgmOn = 1, SeMode = 2, FrameSkip = 0, NightMode = 0;
  bool operator==(const Settings&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Settings& s) {
  return out << "{open " << int(s.CoursesOpen) << ", ghosts " << int(s.GhostMode) << "/" << int(s.GhostSet)
             << ", music " << int(s.BgmOn) << ", effects " << int(s.SeMode) << ", skip " << int(s.FrameSkip)
             << ", night " << int(s.NightMode) << "}";
}

inline Settings SettingsOf(const quirvane::SettingsState& f) {
  return {f.CoursesOpen, f.GhostMode, f.GhostSet, f.BgmOn, f.SeMode, f.FrameSkip, f.NightMode};
}

// Writes the settings file of dir through the game's own writer.
inline void WriteSettings(const fs::path& dir, const Settings& s) {
  platform::HeadlessSystem sys;
  quirvane::Form1 form(sys);
  form.CoursesOpen = s.CoursesOpen;
  form.GhostMode = s.GhostMode;
  form.GhostSet = s.GhostSet;
  form.BgmOn = s.BgmOn;
  form.SeMode = s.SeMode;
  form.FrameSkip = s.FrameSkip;
  form.NightMode = s.NightMode;
  testing_support::ScopedChdir cd(dir);
  form.SaveSettings();
}

// Reads the settings file of dir through the game's own reader (it must exist).
inline Settings ReadSettings(const fs::path& dir) {
  if (!fs::exists(dir / "sdt.dat")) throw std::runtime_error("no settings file");
  platform::HeadlessSystem sys;
  quirvane::Form1 form(sys);
  testing_support::ScopedChdir cd(dir);
  form.LoadSettings();
  return SettingsOf(form);
}

// ---------------------------------------------------------------------------------------------------
// Reading the menu screen drawn with the fixture atlases

// The course plate in list slot i (1..4): 2 = the selected plate, 1 = another plate, 0 = none.
inline int PlateAt(const Surface& s, int i) {
  AtlasPixel p = Decode(s.Pixel(35, 60 + 70 * i + 10));
  if (p == AtlasPixel{kAtt, 565, 230}) return 2;
  if (p == AtlasPixel{kAtt, 415, 230}) return 1;
  return 0;
}

// The selected course by its plate, 0 when no plate is selected.
inline int SelectedCourse(const Surface& s) {
  for (int i = 1; i <= 4; ++i)
    if (PlateAt(s, i) == 2) return i;
  return 0;
}

inline int PlateCount(const Surface& s) {
  int n = 0;
  for (int i = 1; i <= 4; ++i) n += PlateAt(s, i) != 0;
  return n;
}

// The side-view scroll, read off the heading (drawn at 40 - Scroll); -1 when the heading is not there.
inline int ScrollOf(const Surface& s) {
  AtlasPixel p = Decode(s.Pixel(300, 40));
  if (p.tag != kCSel || p.y != 20) return -1;
  return p.x - 260;
}

// The five time cells at height y as text ("99.99"); '?' for a cell that shows no glyph.
inline std::string TimeAt(const Surface& s, int y) {
  std::string out;
  for (int x : {385, 415, 442, 455, 485}) {
    AtlasPixel p = Decode(s.Pixel(x, y + 10));
    if (p.tag != kStr || p.y != 10)
      out += '?';
    else if (p.x >= 300)
      out += '.';
    else
      out += static_cast<char>('0' + p.x / 30);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------
// Driving the game by screen

enum class Phase { Title, Menu, Race };

// Where the game is: the screen, which visit of it (1 = the first), and the frames since it began. The
// title begins before frame 0; a menu visit begins at the frame of its half-second pause, so n = 1 is
// its first frame; a race begins at its set-up, so n = 1 is its first frame.
struct Moment {
  Phase phase = Phase::Title;
  int visit = 1;
  int64_t n = 0;
  int64_t frame = 0;
};

using KeyFn = std::function<std::vector<int>(const Moment&)>;

// Keys held for frames from..to (both included) of a screen visit; visit 0 means every visit.
struct Hold {
  Phase phase;
  int visit;
  int64_t from, to;
  std::vector<int> keys;
};

inline KeyFn Holds(std::vector<Hold> holds) {
  return [holds = std::move(holds)](const Moment& m) {
    std::vector<int> keys;
    for (const Hold& h : holds)
      if (h.phase == m.phase && (h.visit == 0 || h.visit == m.visit) && m.n >= h.from && m.n <= h.to)
        keys.insert(keys.end(), h.keys.begin(), h.keys.end());
    return keys;
  };
}

// Title frame 1: Z, so the menu's first visit begins 35 frames into the run.
inline Hold StartFromTitle() { return {Phase::Title, 1, 1, 1, {'Z'}}; }

// The first menu frame on which the opening wipe no longer covers anything.
inline constexpr int64_t kMenuOpen = 32;

class DrivenSystem : public platform::HeadlessSystem {
 public:
  KeyFn keys;
  // Called with every picture shown.
  std::function<void(const Moment&, const Surface&)> on_present;
  // Called right after each device command is logged.
  std::function<void(const Moment&, std::string_view)> on_mci;

  Moment now;
  int menu_visits = 0, race_visits = 0;
  std::vector<int32_t> player_finishes;  // finishing times of the player's car, race by race

  uint32_t clock_at_wait_begin = 0;  // the virtual clock when the latest frame wait began

  void FrameWaitBegins() override {
    platform::HeadlessSystem::FrameWaitBegins();
    clock_at_wait_begin = clock_;
    now.frame = Frame();
    now.n = Frame() - phase_start_;
    if (keys) HoldKeys(keys(now));
  }
  void MciSendString(std::string_view command) override {
    platform::HeadlessSystem::MciSendString(command);
    if (command == "stop BGM1 notify")
      Enter(Phase::Menu, ++menu_visits);
    else if (command.starts_with("play BGM"))
      Enter(Phase::Race, ++race_visits);
    if (on_mci) on_mci(now, command);
  }
  void Present(const Surface& back) override {
    platform::HeadlessSystem::Present(back);
    if (on_present) on_present(now, back);
  }
  void Trace(std::string_view text) override {
    platform::HeadlessSystem::Trace(text);
    if (text.starts_with("finish 0 ")) player_finishes.push_back(std::stoi(std::string(text.substr(9))));
  }

 private:
  void Enter(Phase phase, int visit) {
    now.phase = phase;
    now.visit = visit;
    now.n = 0;
    phase_start_ = Frame();
  }
  int64_t phase_start_ = 0;
};

// Pictures kept from a run, by screen visit and frame.
struct Captures {
  struct Key {
    Phase phase;
    int visit;
    int64_t n;
    auto operator<=>(const Key&) const = default;
  };
  std::vector<Key> wanted;
  std::vector<std::pair<Key, Surface>> kept;
  const Surface* Get(Phase phase, int visit, int64_t n) const {
    for (const auto& [k, s] : kept)
      if (k.phase == phase && k.visit == visit && k.n == n) return &s;
    return nullptr;
  }
};

struct Run {
  std::unique_ptr<DrivenSystem> sys = std::make_unique<DrivenSystem>();
  std::unique_ptr<quirvane::Form1> form;
  Captures captures;
  std::optional<Surface> last;
  Moment last_at;

  // Log lines of one kind ("mci", "sound", "msgbox", "unload", ...) without frame and kind.
  std::vector<std::string> Lines(const std::string& kind) const {
    std::vector<std::string> out;
    for (const std::string& line : sys->Log()) {
      std::istringstream in(line);
      std::string frame, k, rest;
      in >> frame >> k;
      if (k != kind) continue;
      std::getline(in, rest);
      if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
      out.push_back(rest);
    }
    return out;
  }
  // Frames of the log lines of a kind (and with exactly this text, when one is given).
  std::vector<int64_t> FramesOf(const std::string& kind, const std::optional<std::string>& text = {}) const {
    std::vector<int64_t> out;
    for (const std::string& line : sys->Log()) {
      std::istringstream in(line);
      std::string frame, k, rest;
      in >> frame >> k;
      std::getline(in, rest);
      if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
      if (k == kind && (!text || rest == *text)) out.push_back(std::stoll(frame));
    }
    return out;
  }
  size_t Count(const std::string& kind, const std::optional<std::string>& text = {}) const {
    return FramesOf(kind, text).size();
  }
};

struct RunOptions {
  KeyFn keys;
  std::vector<Captures::Key> captures;
  int64_t close_at_frame = 30000;  // a safety net: no scenario runs this long
  uint32_t start_clock = 0;        // the virtual clock at start-up (seeds the title's course choice)
  std::function<void(DrivenSystem&)> configure;
  // The last picture shown at a moment for which this holds is kept in Run::last.
  std::function<bool(const Moment&)> keep_last;
  // Called with every picture shown.
  std::function<void(const Moment&, const Surface&)> observe;
};

// Runs the whole game from start-up in dir until it ends.
inline std::unique_ptr<Run> Play(const fs::path& dir, RunOptions options) {
  auto run = std::make_unique<Run>();
  DrivenSystem& sys = *run->sys;
  sys.keys = std::move(options.keys);
  sys.SetCloseAtFrame(options.close_at_frame);
  sys.clock_ = options.start_clock;
  run->captures.wanted = options.captures;
  Captures* captures = &run->captures;
  Run* r = run.get();
  sys.on_present = [captures, r, keep = options.keep_last, observe = options.observe](const Moment& m,
                                                                                     const Surface& s) {
    if (observe) observe(m, s);
    if (keep && keep(m)) {
      r->last = s;
      r->last_at = m;
    }
    for (const Captures::Key& k : captures->wanted) {
      if (k.phase != m.phase || k.visit != m.visit || k.n != m.n) continue;
      for (auto& [have, pic] : captures->kept)
        if (have == k) {
          pic = s;  // the last picture shown in that frame
          return;
        }
      captures->kept.push_back({k, s});
    }
  };
  if (options.configure) options.configure(sys);
  testing_support::ScopedChdir cd(dir);
  run->form = std::make_unique<quirvane::Form1>(sys);
  run->form->Form_Load();
  sys.Finish();
  return run;
}

// A game directory with the game's sounds and font, the fixture atlases, four small flat courses, and
// no ghosts and no records unless a test writes them.
class FixtureDir : public testing_support::TempDir {
 public:
  FixtureDir() {
    for (const char* part : {"snd", "font"})
      fs::copy(fs::path(QUIRVANE_GAME_DIR) / part, path() / part, fs::copy_options::recursive);
    WriteFixtureAtlases(path());
    for (int c = 1; c <= 4; ++c) WriteFlatCourse(path(), c, 1000 + 100 * c);
    fs::create_directories(path() / "gst");
  }
};

}  // namespace menu_testing
