// Helpers for tests that run the game: a private copy of the generated game directory, and an
// in-process run of the game on the headless backend.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/form1.h"
#include "platform/headless/headless_system.h"

namespace testing_support {

namespace fs = std::filesystem;

// A fresh temporary folder, removed when the object goes away.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("quirvane-test-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto& entry : fs::recursive_directory_iterator(path_, ec))
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  fs::path path_;
};

// A copy of the generated game directory in a temporary folder (tests never write into the build's).
class GameDirCopy : public TempDir {
 public:
  GameDirCopy() {
    fs::copy(QUIRVANE_GAME_DIR, path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
};

// Runs code with the working directory set to dir, and restores it afterwards.
class ScopedChdir {
 public:
  explicit ScopedChdir(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~ScopedChdir() {
    std::error_code ec;
    fs::current_path(old_, ec);
  }

 private:
  fs::path old_;
};

inline std::string ReadFile(const fs::path& path) {
  // In one read: the tests are built without optimisation, where a character-wise copy of a file of
  // megabytes costs seconds.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff size = in.tellg();
  if (size <= 0) return std::string(std::istreambuf_iterator<char>(in.seekg(0)), std::istreambuf_iterator<char>());
  std::string bytes(static_cast<size_t>(size), '\0');
  in.seekg(0);
  in.read(bytes.data(), size);
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One headless run of the whole game, in-process.
struct GameRun {
  platform::HeadlessSystem sys;
  std::unique_ptr<quirvane::Form1> form;

  // Log lines with the given kind ("mci", "sound", "msgbox", "lap", ...), in order, without the frame.
  std::vector<std::string> Lines(const std::string& kind) const {
    std::vector<std::string> out;
    for (const std::string& line : sys.Log()) {
      std::istringstream in(line);
      std::string frame, k;
      in >> frame >> k;
      if (k == kind) {
        std::string rest;
        std::getline(in, rest);
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        out.push_back(rest);
      }
    }
    return out;
  }
  // Frame number of the first log line that begins with kind and text (after the frame), or -1.
  int64_t FrameOf(const std::string& kind_and_text) const {
    for (const std::string& line : sys.Log()) {
      size_t space = line.find(' ');
      if (line.compare(space + 1, kind_and_text.size(), kind_and_text) == 0) return std::stoll(line);
    }
    return -1;
  }
};

// Runs the game from start-up in dir with the key script (see ParseKeyScript) until it ends or until
// close_at_frame. race_course > 0 runs one race on that course instead of title and menu. Shots are
// kept for the frames listed.
inline std::unique_ptr<GameRun> RunGame(const fs::path& dir, const std::string& key_script,
                                        int64_t close_at_frame = 200000, int race_course = 0,
                                        const std::vector<int64_t>& shots = {}) {
  auto run = std::make_unique<GameRun>();
  std::vector<platform::KeyTimelineEntry> timeline;
  std::string error;
  if (!platform::ParseKeyScript(key_script, &timeline, &error)) throw std::runtime_error(error);
  run->sys.SetKeyTimeline(std::move(timeline));
  run->sys.SetCloseAtFrame(close_at_frame);
  for (int64_t f : shots) run->sys.RequestShot(f);
  ScopedChdir cd(dir);
  run->form = std::make_unique<quirvane::Form1>(run->sys);
  run->form->DirectRaceCourse = static_cast<uint8_t>(race_course);
  run->form->Form_Load();
  run->sys.Finish();
  return run;
}

}  // namespace testing_support
