// The headless runner's sound and video outputs:
//   --audio OUT.wav             the run's sound track, rendered offline (44.1 kHz 16-bit stereo)
//   --video OUT.mp4|.webm|.mkv  the run's frames at 60 fps with that sound track, encoded by ffmpeg
//   --render-music IN.mid OUT.wav   one MIDI piece, as the game plays it, without running the game
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tools/headless/recording_system.h"

namespace headless_runner {

struct MediaOptions {
  std::string audio_path;
  std::string video_path;
  std::string music_in, music_out;
};

// The help lines of the options above.
extern const char* const kMediaHelp;

// Handles one of the options above: true when `arg` is one (then *error is set when its values are
// wrong), false for any other option. next() gives the following argument, or null at the end.
bool ParseMediaOption(const std::string& arg, const std::function<const char*()>& next, MediaOptions* options,
                      bool* bad, std::string* error);

// --render-music: renders the piece and writes it; prints the reason and returns 1 on failure.
int RenderMusicCommand(const MediaOptions& options);

// The outputs of one run of the game.
class MediaSession {
 public:
  explicit MediaSession(MediaOptions options);
  ~MediaSession();
  MediaSession(const MediaSession&) = delete;
  MediaSession& operator=(const MediaSession&) = delete;

  // Before the run (and before anything is written): checks that this build and this machine can make
  // what was asked for, makes the paths absolute and starts the video encoder. False with the reason.
  bool Start(RecordingSystem* sys, std::string* error);
  // After the run: renders the sound track and writes the files. False with the reason; nothing half
  // written is left behind.
  bool Finish(RecordingSystem* sys, const std::string& game_dir, std::string* error);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace headless_runner
