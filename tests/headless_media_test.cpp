// The headless runner's sound and video outputs, run as a player would run them: --audio writes the
// run's sound track, --video a file that ffprobe reads as 60 fps with one frame per game frame and a
// sound track as long, --render-music one piece; a machine without ffmpeg gets a clear message, an
// error code and no file at all.
#include <gtest/gtest.h>

#if !defined(_WIN32)  // the video output and these shell command lines are POSIX only
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "sound_support.h"
#include "test_support.h"
#include "tools/headless/music_synth.h"
#include "tools/headless/video_encoder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::GameDirCopy;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string kRunner = std::string(QUIRVANE_BINARY_DIR) + "/quirvane-headless";

// Runs a shell command line; its exit code, with stdout and stderr in *output.
int Shell(const std::string& command, std::string* output = nullptr) {
  TempDir out;
  const int status = std::system((command + " >" + (out.path() / "out").string() + " 2>&1").c_str());
  if (output != nullptr) *output = ReadFile(out.path() / "out");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The frame count of a run from its log ("FRAME end" is the last line).
int64_t FramesOfLog(const fs::path& log) {
  std::istringstream in(ReadFile(log));
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  return std::stoll(last) + 1;
}

// A short race: course 1, the pedal down, the window closed at frame 150.
std::string ShortRun(const GameDirCopy& dir) {
  WriteFile(dir.path() / "keys.txt", "0 Z\n");
  return kRunner + " --dir " + dir.str() + " --race 1 --keys " + (dir.path() / "keys.txt").string() +
         " --frames 150 --log " + (dir.path() / "log.txt").string();
}

TEST(HeadlessAudio, WritesTheRunsSoundTrackOnTheFrameClock) {
  GameDirCopy dir;
  const fs::path wav = dir.path() / "run.wav";
  std::string output;
  if (!offline_audio::HaveMusicSynth()) {
    // A build without the synthesiser library says so and writes nothing.
    EXPECT_EQ(Shell(ShortRun(dir) + " --audio " + wav.string(), &output), 1);
    EXPECT_NE(output.find("no audio renderer"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(wav));
    return;
  }
  ASSERT_EQ(Shell(ShortRun(dir) + " --audio " + wav.string(), &output), 0) << output;
  const std::string bytes = ReadFile(wav);
  sound_support::Wave w;
  std::string error;
  ASSERT_TRUE(sound_support::ParseWave(bytes, &w, &error)) << error;
  EXPECT_EQ(w.rate, 44100);
  EXPECT_EQ(w.channels, 2);
  EXPECT_EQ(w.samples.size(), static_cast<size_t>(FramesOfLog(dir.path() / "log.txt")) * 735);
  // The music and the engine start with the race: the second half of the run is not silent.
  EXPECT_GT(sound_support::RmsOf(w, w.Seconds() / 2, w.Seconds() / 4), 0.003);
  EXPECT_FALSE(fs::exists(wav.string() + ".part"));
}

TEST(HeadlessVideo, IsSixtyFramesASecondWithOneFramePerGameFrameAndTheSoundTrack) {
  if (!offline_audio::HaveMusicSynth()) GTEST_SKIP() << "this build has no audio renderer";
  if (Shell("command -v ffprobe") != 0) GTEST_SKIP() << "ffprobe is not installed";
  GameDirCopy dir;
  const fs::path video = dir.path() / "run.mp4";
  std::string output;
  ASSERT_EQ(Shell(ShortRun(dir) + " --video " + video.string(), &output), 0) << output;
  const int64_t frames = FramesOfLog(dir.path() / "log.txt");
  std::string probe;
  ASSERT_EQ(Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=r_frame_rate,nb_read_frames,width,height "
                  "-of default=noprint_wrappers=1 " + video.string(), &probe), 0) << probe;
  EXPECT_NE(probe.find("r_frame_rate=60/1"), std::string::npos) << probe;
  EXPECT_NE(probe.find("width=640"), std::string::npos) << probe;
  EXPECT_NE(probe.find("height=480"), std::string::npos) << probe;
  EXPECT_NE(probe.find("nb_read_frames=" + std::to_string(frames) + "\n"), std::string::npos)
      << probe << "expected " << frames << " frames";
  std::string audio;
  ASSERT_EQ(Shell("ffprobe -v error -select_streams a:0 -show_entries stream=codec_type,sample_rate,duration "
                  "-of default=noprint_wrappers=1 " + video.string(), &audio), 0) << audio;
  EXPECT_NE(audio.find("codec_type=audio"), std::string::npos) << audio;
  const size_t at = audio.find("duration=");
  ASSERT_NE(at, std::string::npos) << audio;
  EXPECT_NEAR(std::stod(audio.substr(at + 9)), static_cast<double>(frames) / 60.0, 0.05) << audio;
  // Only the video is left behind: no part files.
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
}

TEST(HeadlessVideo, WithoutFfmpegSaysSoAndWritesNothing) {
  if (!offline_audio::HaveMusicSynth()) GTEST_SKIP() << "this build has no audio renderer";
  GameDirCopy dir;
  TempDir out, empty_path;
  std::string output;
  const std::string command = "PATH=" + empty_path.str() + " " + kRunner + " --dir " + dir.str() +
                              " --race 1 --frames 30 --log " + (out.path() / "log.txt").string() + " --video " +
                              (out.path() / "run.mp4").string() + " --audio " + (out.path() / "run.wav").string();
  EXPECT_EQ(Shell(command, &output), 1);
  EXPECT_NE(output.find("ffmpeg"), std::string::npos) << output;
  EXPECT_NE(output.find("nothing was written"), std::string::npos) << output;
  EXPECT_TRUE(fs::is_empty(out.path())) << "files were written";
}

// The frames go to the encoder as studio-range BT.601 4:2:0: known colours, and chroma from the mean
// of each 2 x 2 block.
TEST(HeadlessVideo, FramesBecomeStudioRangeYuv) {
  struct ColourCase {
    uint32_t rgb;
    int y, u, v;
  };
  const ColourCase cases[] = {{0x000000, 16, 128, 128}, {0xFFFFFF, 235, 128, 128}, {0xFF0000, 82, 90, 240},
                              {0x00FF00, 144, 54, 34},  {0x0000FF, 41, 240, 110}};
  for (const ColourCase& c : cases) {
    const std::vector<uint32_t> picture(4 * 2, c.rgb);
    std::vector<uint8_t> yuv(4 * 2 * 3 / 2);
    headless_runner::ToYuv420(picture.data(), 4, 2, yuv.data());
    for (int i = 0; i < 8; ++i) EXPECT_EQ(yuv[i], c.y) << std::hex << c.rgb;
    EXPECT_EQ(yuv[8], c.u) << std::hex << c.rgb;
    EXPECT_EQ(yuv[10], c.v) << std::hex << c.rgb;
  }
  // Left block black, right block white: each chroma sample belongs to its own block only.
  const std::vector<uint32_t> halves = {0, 0, 0xFFFFFF, 0xFFFFFF, 0, 0, 0xFFFFFF, 0xFFFFFF};
  std::vector<uint8_t> yuv(12);
  headless_runner::ToYuv420(halves.data(), 4, 2, yuv.data());
  EXPECT_EQ(yuv[0], 16);
  EXPECT_EQ(yuv[3], 235);
  EXPECT_EQ(yuv[8], 128);
  EXPECT_EQ(yuv[9], 128);
}

TEST(HeadlessMedia, BadOptionsAreUsageErrors) {
  const char* cases[] = {
      "--dir . --audio run.mp3", "--dir . --audio",          "--dir . --video run.avi",
      "--dir . --video",         "--dir . --watch",          "--render-music only.mid",
      "--render-music in.mid out.mp3",
  };
  for (const char* args : cases) {
    std::string output;
    EXPECT_EQ(Shell(kRunner + " " + args, &output), 2) << args << "\n" << output;
  }
}

// A one-second MIDI file: a C major chord on a piano.
std::string TinyMidi() {
  const unsigned char track[] = {0x00, 0xC0, 0x00,                                      // program 1
                                 0x00, 0x90, 60,   100, 0x00, 0x90, 64, 100, 0x00, 0x90, 67, 100,  // notes on
                                 0x83, 0x60, 0x80, 60,  0,    0x00, 0x80, 64, 0,    0x00, 0x80, 67, 0,  // off at 480
                                 0x00, 0xFF, 0x2F, 0x00};
  std::string midi = std::string("MThd\0\0\0\6\0\0\0\1\1\xE0", 14);  // format 0, one track, 480 ticks a quarter
  midi += "MTrk";
  const uint32_t size = sizeof track;
  midi += static_cast<char>(size >> 24);
  midi += static_cast<char>(size >> 16);
  midi += static_cast<char>(size >> 8);
  midi += static_cast<char>(size);
  midi.append(reinterpret_cast<const char*>(track), sizeof track);
  return midi;
}

TEST(HeadlessMedia, RendersOneMusicPieceWithoutAGameDirectory) {
  if (!offline_audio::HaveMusicSynth()) GTEST_SKIP() << "this build has no audio renderer";
  TempDir dir;
  WriteFile(dir.path() / "tiny.mid", TinyMidi());
  std::string output;
  ASSERT_EQ(Shell(kRunner + " --render-music " + (dir.path() / "tiny.mid").string() + " " +
                      (dir.path() / "tiny.wav").string(), &output), 0)
      << output;
  sound_support::Wave w;
  std::string error;
  ASSERT_TRUE(sound_support::ParseWave(ReadFile(dir.path() / "tiny.wav"), &w, &error)) << error;
  EXPECT_EQ(w.rate, 44100);
  EXPECT_EQ(w.channels, 2);
  // Half a second of the chord (120 beats a minute); the synthesiser's player reports the end of the
  // piece a few seconds after its last event (in the game too), and the render stops there.
  EXPECT_GT(w.Seconds(), 0.45);
  EXPECT_LT(w.Seconds(), 5.0);
  EXPECT_GT(sound_support::RmsOf(w, 0.05, 0.3), 0.01) << "the chord is silent";

  EXPECT_EQ(Shell(kRunner + " --render-music " + (dir.path() / "missing.mid").string() + " " +
                      (dir.path() / "x.wav").string(), &output), 1);
  EXPECT_NE(output.find("missing.mid"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(dir.path() / "x.wav"));
}

}  // namespace

#endif  // !_WIN32
