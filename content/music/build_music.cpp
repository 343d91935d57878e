// The content builder's music part: compiles the two scores into snd/bgm1.mid and snd/bgm2.mid.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "content/content.h"
#include "content/music/score.h"

namespace content {

namespace {

// A race lasts at most 100 s of clock plus its ending, so each piece must run at least this long.
constexpr double kShortestPiece = 105.0;

}  // namespace

bool BuildMusic(const std::string& dir, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(fs::path(dir) / "snd", ec);
  if (ec) {
    *error = "cannot create " + (fs::path(dir) / "snd").string() + ": " + ec.message();
    return false;
  }
  for (const char* name : {"bgm1", "bgm2"}) {
    const fs::path source = fs::path(SourceDir()) / "music" / (std::string(name) + ".score");
    std::ifstream in(source, std::ios::binary);
    if (!in) {
      *error = "cannot read " + source.string();
      return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    music::CompiledSong song;
    std::string why;
    if (!music::CompileScore(text, &song, &why)) {
      // "line N: reason" becomes "FILE:N: reason", the form editors and build logs jump to.
      if (why.rfind("line ", 0) == 0 && why.find(':') != std::string::npos)
        why = why.substr(5, why.find(':') - 5) + why.substr(why.find(':'));
      *error = source.string() + ":" + why;
      return false;
    }
    if (song.seconds < kShortestPiece) {
      *error = source.string() + ": the piece lasts " + std::to_string(song.seconds) + " s, less than a race";
      return false;
    }
    const fs::path target = fs::path(dir) / "snd" / (std::string(name) + ".mid");
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(song.midi.data()), static_cast<std::streamsize>(song.midi.size()));
    out.close();
    if (!out) {
      *error = "cannot write " + target.string();
      return false;
    }
  }
  return true;
}

}  // namespace content
