/*
 * Encodes the frames of a run by piping them to an ffmpeg process, then joins the finished video
 * with a sound file. Start opens the pipe and keeps the paths, the size and the conversion buffer
 * that the later calls use; WriteFrame converts and sends one picture at a time. Close has to come
 * before Mux, because only then has ffmpeg completed the intermediate file that Mux reads. The
 * destructor deletes that file, so the object must live until Mux is done. On Windows the same
 * functions exist but report failure.
 */
#include "tools/headless/video_encoder.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace headless_runner {

namespace {

// The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
// 127 can be as plain char.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The codec fields go into the shell command unquoted so that each can hold several options; they
// must stay fixed text from the table.
struct Container {
  const char* ending;
  const char* format;       // ffmpeg's name of the container
  const char* video_codec;  // options of the video stream
  const char* audio_codec;  // options of the sound stream
};

// A new row is accepted by IsVideoPath at once. Endings must be in lower case, as they are
// compared with a lowered path, and the message in Start lists them separately.
constexpr Container kContainers[] = {
    {".mp4", "mp4", "-c:v libx264 -preset ultrafast -crf 18", "-c:a aac -b:a 192k -movflags +faststart"},
    {".mkv", "matroska", "-c:v libx264 -preset ultrafast -crf 18", "-c:a flac"},
    {".webm", "webm", "-c:v libvpx -deadline realtime -cpu-used 8 -b:v 4M", "-c:a libopus -b:a 160k -ar 48000"},
};

// The path must be longer than the ending, so a bare ".mp4" is refused while "Run.MP4" matches.
// The pointer refers to the constant table and stays valid.
const Container* ContainerOf(const std::string& path) {
  const std::string lower = Lower(path);
  for (const Container& c : kContainers) {
    const std::string_view end = c.ending;
    if (lower.size() > end.size() && lower.compare(lower.size() - end.size(), end.size(), end) == 0) return &c;
  }
  return nullptr;
}

// A path as one word for the shell.
std::string Quote(const std::string& s) {
  // Between single quotes the shell takes everything literally except the quote itself, which is
  // written by closing, adding an escaped quote and reopening: it's becomes 'it'\''s'.
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

void Remove(const std::string& path) {
  // With an error code the removal does not throw over a file that is missing or locked, which the
  // destructor relies on.
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

}  // namespace

bool IsVideoPath(const std::string& path) { return ContainerOf(path) != nullptr; }

// The output needs width * height * 3 / 2 bytes: for 640 x 480 that is 307200 of luma and twice
// 76800 of chroma. White gives luma (56228 >> 8) + 16 = 235 and black gives 16.
void ToYuv420(const uint32_t* pixels, int width, int height, uint8_t* out) {
  // Studio-range BT.601, as video players expect for this size; chroma from each 2 x 2 block's mean.
  uint8_t* y_plane = out;
  uint8_t* u_plane = out + static_cast<size_t>(width) * height;
  uint8_t* v_plane = u_plane + static_cast<size_t>(width / 2) * (height / 2);
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = pixels + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      const int r = (row[x] >> 16) & 0xFF, g = (row[x] >> 8) & 0xFF, b = row[x] & 0xFF;
      y_plane[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
    }
  }
  for (int y = 0; y + 1 < height; y += 2) {
    for (int x = 0; x + 1 < width; x += 2) {
      int r = 0, g = 0, b = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const uint32_t p = pixels[static_cast<size_t>(y + dy) * width + x + dx];
          r += (p >> 16) & 0xFF;
          g += (p >> 8) & 0xFF;
          b += p & 0xFF;
        }
      // Adding 2 before dividing by 4 rounds to nearest: a sum of 1019 gives 255, not 254.
      r = (r + 2) / 4, g = (g + 2) / 4, b = (b + 2) / 4;
      const size_t at = static_cast<size_t>(y / 2) * (width / 2) + x / 2;
      // The weights of each chroma line add up to zero, so any grey lands on 128. Pure blue gives
      // U = (28688 >> 8) + 128 = 240.
      u_plane[at] = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
      v_plane[at] = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
    }
  }
}

#if defined(_WIN32)

std::string FindFfmpeg() { return {}; }
VideoEncoder::~VideoEncoder() = default;
bool VideoEncoder::Start(const std::string&, const std::string&, const std::string&, int, int, std::string* error) {
  *error = "this build has no video output";
  return false;
}
bool VideoEncoder::WriteFrame(const uint32_t*) { return false; }
bool VideoEncoder::Close(std::string*) { return false; }
bool VideoEncoder::Mux(const std::string&, std::string* error) {
  *error = "this build has no video output";
  return false;
}

#else

// The first match wins. "/a::/b" tries /a, then the current directory for the empty entry, then
// /b. The regular-file test is needed because directories usually pass the execute test too.
std::string FindFfmpeg() {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "";
  while (!dirs.empty()) {
    const size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/ffmpeg";
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// pclose waits for ffmpeg to exit, so the file is no longer being written when it is removed.
VideoEncoder::~VideoEncoder() {
  if (pipe_ != nullptr) pclose(pipe_);
  if (!video_only_.empty()) Remove(video_only_);
}

// The intermediate file is Matroska whatever the final container, already in the final video
// codec, so Mux can copy the stream. An unknown ending returns before any path is stored, which
// leaves the destructor nothing to delete.
bool VideoEncoder::Start(const std::string& ffmpeg, const std::string& out_path, const std::string& video_only_path,
                         int width, int height, std::string* error) {
  const Container* c = ContainerOf(out_path);
  if (c == nullptr) {
    *error = out_path + ": a video must end in .mp4, .webm or .mkv";
    return false;
  }
  ffmpeg_ = ffmpeg;
  out_ = out_path;
  video_only_ = video_only_path;
  width_ = width;
  height_ = height;
  yuv_.assign(static_cast<size_t>(width) * height * 3 / 2, 0);
  // The frames are handed over as 4:2:0 YUV already (what the encoders take), which saves ffmpeg the
  // conversion and the pipe two thirds of its bytes.
  const std::string command = Quote(ffmpeg) + " -hide_banner -loglevel error -nostdin -y -f rawvideo -pix_fmt yuv420p" +
                              " -color_range tv -colorspace bt470bg -s " + std::to_string(width) + "x" +
                              std::to_string(height) + " -r 60 -i - " + c->video_codec + " -f matroska " +
                              Quote(video_only_path);
  // An encoder that gives up must not take the runner with it: a failed write is reported instead.
  signal(SIGPIPE, SIG_IGN);
  // popen starts a shell, so a pipe is returned even if ffmpeg itself cannot run; that shows up
  // later as a failed write or in the status Close reads.
  pipe_ = popen(command.c_str(), "w");
  if (pipe_ == nullptr) {
    *error = "cannot start " + ffmpeg;
    return false;
  }
  return true;
}

bool VideoEncoder::WriteFrame(const uint32_t* pixels) {
  if (pipe_ == nullptr || broken_) return false;
  ToYuv420(pixels, width_, height_, yuv_.data());
  // A short write leaves part of a frame in the stream and would shift all later ones, so broken_
  // is never reset and further frames are refused.
  if (std::fwrite(yuv_.data(), 1, yuv_.size(), pipe_) != yuv_.size()) broken_ = true;
  return !broken_;
}

bool VideoEncoder::Close(std::string* error) {
  // Without an open pipe the result is false and *error is left as it was.
  if (pipe_ == nullptr) return false;
  const int status = pclose(pipe_);
  // Cleared so that the destructor does not close the pipe a second time.
  pipe_ = nullptr;
  // The exit status has meaning only after a normal exit, hence the order of the tests.
  if (broken_ || status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = "ffmpeg could not encode the video";
    return false;
  }
  return true;
}

// Takes the picture from the first input and the sound from the second, encoding only the sound.
// The container is named explicitly because the ".part" ending tells ffmpeg nothing.
bool VideoEncoder::Mux(const std::string& audio_path, std::string* error) {
  const Container* c = ContainerOf(out_);
  const std::string temporary = out_ + ".part";
  const std::string command = Quote(ffmpeg_) + " -hide_banner -loglevel error -nostdin -y -i " + Quote(video_only_) +
                              " -i " + Quote(audio_path) + " -map 0:v:0 -map 1:a:0 -c:v copy " + c->audio_codec +
                              " -f " + c->format + " " + Quote(temporary);
  const int status = std::system(command.c_str());
  std::error_code ec;
  if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    // The temporary file lies beside the output, so the rename stays within one directory, and an
    // existing output is replaced only by a complete file.
    std::filesystem::rename(temporary, out_, ec);
    if (!ec) return true;
  }
  Remove(temporary);
  *error = "ffmpeg could not write " + out_;
  return false;
}

#endif

}  // namespace headless_runner
