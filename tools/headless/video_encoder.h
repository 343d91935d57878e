// Encoding the run's frames with the ffmpeg program: raw 640 x 480 frames are piped to it while the
// run goes on (video only, into a temporary file), and afterwards the video and the sound track are
// put together into the output file. Builds for Windows have no video output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace headless_runner {

// The ffmpeg program on PATH; empty when there is none (or this build cannot run it).
std::string FindFfmpeg();

// True for the endings the encoder knows: .mp4, .webm, .mkv (any case).
bool IsVideoPath(const std::string& path);

// A picture of 0x00RRGGBB words (even width and height) as planar 4:2:0 YUV (studio-range BT.601):
// width x height luma bytes, then the two quarter-size chroma planes, U before V.
void ToYuv420(const uint32_t* pixels, int width, int height, uint8_t* out);

class VideoEncoder {
 public:
  ~VideoEncoder();
  // Starts ffmpeg encoding raw frames into video_only_path; false with the reason.
  bool Start(const std::string& ffmpeg, const std::string& out_path, const std::string& video_only_path,
             int width, int height, std::string* error);
  // One frame of width x height pixels, 0x00RRGGBB words; false once the encoder has gone away.
  bool WriteFrame(const uint32_t* pixels);
  // Ends the video stream; false when ffmpeg failed.
  bool Close(std::string* error);
  // Puts video and sound together into the output (through a temporary name); false with the reason.
  bool Mux(const std::string& audio_path, std::string* error);

 private:
  std::string ffmpeg_, out_, video_only_;
  std::FILE* pipe_ = nullptr;
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> yuv_;
  bool broken_ = false;
};

}  // namespace headless_runner
