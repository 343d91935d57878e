/*
 * Adds sound and video files to a headless run, and renders single MIDI pieces without one.
 * ParseMediaOption fills the options. A MediaSession is started before the run, so that sounds are
 * recorded and each frame goes to the encoder as it is shown, and finished after it. Only then is
 * the sound track rendered from the recorded events and, for a video, joined to the pictures.
 */
#include "tools/headless/media_output.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/sound_mix.h"
#include "tools/headless/music_synth.h"
#include "tools/headless/pcm_wave.h"
#include "tools/headless/video_encoder.h"

namespace headless_runner {

const char* const kMediaHelp =
    "  --audio OUT.wav     write what the game plays during the run, rendered offline at 44.1 kHz\n"
    "                      16-bit stereo on the frame clock (frame f at f x 1000/60 ms)\n"
    "  --video OUT.mp4     write the run's frames at 60 fps with that sound track (.mp4, .webm or\n"
    "                      .mkv by the ending); needs the ffmpeg program\n"
    "  --render-music IN.mid OUT.wav\n"
    "                      render one MIDI piece exactly as the game plays it (same synthesiser, sound\n"
    "                      font and gain), then end; needs no --dir\n";

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Needs at least one character before the ending, so ".wav" alone is refused, while "A.WAV"
// passes. The cast matters because tolower is undefined for negative char values.
bool EndsWithWav(const std::string& path) {
  if (path.size() < 5) return false;
  std::string end = path.substr(path.size() - 4);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".wav";
}

// Uses the overload that reports through ec instead of throwing, and falls back to the path as
// given.
std::string Absolute(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  return ec ? path : p.string();
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

// Returns true when the argument is one of these options, even if its value is wrong, so the
// caller has to look at *bad as well. False means that the argument belongs to someone else.
bool ParseMediaOption(const std::string& arg, const std::function<const char*()>& next, MediaOptions* o, bool* bad,
                      std::string* error) {
  *bad = false;
  auto fail = [&](const std::string& why) {
    *bad = true;
    *error = why;
    return true;
  };
  if (arg == "--audio") {
    const char* v = next();
    if (v == nullptr || !EndsWithWav(v)) return fail("--audio needs a file ending in .wav");
    o->audio_path = v;
    return true;
  }
  if (arg == "--video") {
    const char* v = next();
    if (v == nullptr || !IsVideoPath(v)) return fail("--video needs a file ending in .mp4, .webm or .mkv");
    o->video_path = v;
    return true;
  }
  if (arg == "--render-music") {
    const char* in = next();
    // The second value is asked for only if the first was there.
    const char* out = in != nullptr ? next() : nullptr;
    if (in == nullptr || out == nullptr || !EndsWithWav(out)) return fail("--render-music needs IN.mid OUT.wav");
    o->music_in = in;
    o->music_out = out;
    return true;
  }
  return false;
}

int RenderMusicCommand(const MediaOptions& o) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<float> pcm;
  std::string error;
  if (!offline_audio::RenderPiece(o.music_in, &pcm, &error)) {
    std::fprintf(stderr, "quirvane-headless: %s\n", error.c_str());
    return 1;
  }
  if (!offline_audio::WriteWaveFile(o.music_out, offline_audio::ToSixteenBit(pcm), platform::kMixRate,
                                    platform::kMixChannels, &error)) {
    std::fprintf(stderr, "quirvane-headless: %s\n", error.c_str());
    return 1;
  }
  double peak = 0;
  // The peak is taken from the float samples, before they are cut to 16 bits.
  for (float v : pcm) peak = std::max(peak, static_cast<double>(std::fabs(v)));
  // Left and right samples alternate, so two floats make one moment of sound.
  const double seconds = static_cast<double>(pcm.size() / 2) / platform::kMixRate;
  // A peak of 0.5 prints as -6.02 dBFS. Silence has no logarithm and prints as -999.
  std::printf("%s: %.2f s, peak %.2f dBFS, rendered in %.2f s\n", o.music_out.c_str(), seconds,
              peak > 0 ? 20 * std::log10(peak) : -999.0, Seconds(start));
  return 0;
}

struct MediaSession::Impl {
  MediaOptions options;
  VideoEncoder video;
  bool video_on = false;
  std::string video_only, audio_for_video;
  std::vector<uint32_t> black = std::vector<uint32_t>(static_cast<size_t>(kWidth) * kHeight, 0);
};

MediaSession::MediaSession(MediaOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
}

// Removes the sound file made only for the video, also after a failed run. When --audio was given
// the two paths are equal and the user's file stays. A file that was never written is no error, as
// ec takes the result.
MediaSession::~MediaSession() {
  std::error_code ec;
  if (!impl_->audio_for_video.empty() && impl_->audio_for_video != impl_->options.audio_path)
    fs::remove(impl_->audio_for_video, ec);
}

bool MediaSession::Start(RecordingSystem* sys, std::string* error) {
  MediaOptions& o = impl_->options;
  if (o.audio_path.empty() && o.video_path.empty()) return true;
  // Checked before the run, so that a long run does not end without its output.
  if (!offline_audio::HaveMusicSynth()) {
    *error = std::string(o.video_path.empty() ? "--audio" : "--video") +
             ": this build has no audio renderer (it was built without libfluidsynth)";
    return false;
  }
  std::string ffmpeg;
  if (!o.video_path.empty()) {
    ffmpeg = FindFfmpeg();
    if (ffmpeg.empty()) {
      *error = "--video needs the ffmpeg program, which was not found on PATH (Debian package ffmpeg); "
               "nothing was written";
      return false;
    }
  }
  // The path is made absolute before it is copied to audio_for_video below. If the two differed in
  // form, the destructor would take the user's sound file for a temporary one and delete it. It
  // also keeps the target fixed if the working directory changes during the run.
  if (!o.audio_path.empty()) o.audio_path = Absolute(o.audio_path);
  // Needed for a video without --audio too, since the sound track is built from this record.
  sys->RecordSound(true);
  if (!o.video_path.empty()) {
    o.video_path = Absolute(o.video_path);
    impl_->video_only = o.video_path + ".video.part";
    impl_->audio_for_video = o.audio_path.empty() ? o.video_path + ".audio.part.wav" : o.audio_path;
    if (!impl_->video.Start(ffmpeg, o.video_path, impl_->video_only, kWidth, kHeight, error)) return false;
    impl_->video_on = true;
    // The sink keeps this bare pointer, so the session must outlive the run, until Finish takes
    // the sink away.
    Impl* impl = impl_.get();
    sys->SetFrameSink([impl](const platform::Surface* picture) {
      // A missing picture or one of another size is replaced by a black one and not skipped.
      // Dropping it would shorten the video and put all later pictures ahead of the sound.
      const bool fits = picture != nullptr && picture->width() == kWidth && picture->height() == kHeight;
      impl->video.WriteFrame(fits ? picture->data() : impl->black.data());
    });
  }
  return true;
}

bool MediaSession::Finish(RecordingSystem* sys, const std::string& game_dir, std::string* error) {
  MediaOptions& o = impl_->options;
  if (o.audio_path.empty() && o.video_path.empty()) return true;
  bool ok = true;
  if (impl_->video_on) {
    // The last frame has to be flushed while the sink is still set, and the encoder closed only
    // after that.
    sys->FlushLastFrame();
    sys->SetFrameSink(nullptr);
    ok = impl_->video.Close(error);
  }
  if (!ok) return false;

  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> warnings;
  // The frame count sets the length, so sound and pictures cover the same time. Warnings are
  // printed but do not fail the run.
  const std::vector<float> mix = offline_audio::RenderRun(sys->SoundEvents(), sys->FrameCount(), game_dir, &warnings);
  for (const std::string& w : warnings) std::fprintf(stderr, "quirvane-headless: %s\n", w.c_str());
  const std::string wave_path = impl_->video_on ? impl_->audio_for_video : o.audio_path;
  if (!offline_audio::WriteWaveFile(wave_path, offline_audio::ToSixteenBit(mix), platform::kMixRate,
                                    platform::kMixChannels, error))
    return false;
  const double render_seconds = Seconds(start);
  const double run_seconds = static_cast<double>(sys->FrameCount()) / 60.0;
  if (std::getenv("QUIRVANE_MEDIA_TIMES") != nullptr)
    std::fprintf(stderr, "quirvane-headless: sound track of %.2f s rendered in %.2f s\n", run_seconds,
                 render_seconds);
  // Comes last because it needs both the closed picture file and the finished wave file.
  if (impl_->video_on && !impl_->video.Mux(wave_path, error)) return false;
  return true;
}

}  // namespace headless_runner
