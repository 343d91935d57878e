// Helpers for the tests of the SDL platform: a private X server (Xvfb), a small X client that finds a
// window by its caption, grabs its picture and asks it to close the way a window manager does, child
// processes, and generated wave and MIDI data with simple measures of recorded sound.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace sdl_testing {

using Clock = std::chrono::steady_clock;

inline void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Polls until ready() or the time is up; returns ready()'s last answer.
inline bool WaitUntil(const std::function<bool()>& ready, int timeout_ms, int step_ms = 10) {
  auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    if (ready()) return true;
    if (Clock::now() >= end) return false;
    SleepMs(step_ms);
  }
}

// ---------------------------------------------------------------------------------------------------
// Child processes.

struct ChildOptions {
  std::vector<std::string> argv;
  std::vector<std::string> env;  // NAME=VALUE, added to (and overriding) this process's environment
  std::vector<std::string> unset_env;
  std::string cwd;
  std::string output_file;  // stdout and stderr; /dev/null when empty
  int pass_fd = -1;         // a descriptor the child keeps open
};

// Starts a child with fork and exec; everything it needs is prepared before the fork.
inline pid_t StartChild(const ChildOptions& o) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& u : o.unset_env) replaced = replaced || u == name;
    for (const std::string& n : o.env) replaced = replaced || n.substr(0, n.find('=')) == name;
    if (!replaced) env_strings.push_back(entry);
  }
  for (const std::string& n : o.env) env_strings.push_back(n);
  std::vector<char*> envp, argv;
  for (auto& s : env_strings) envp.push_back(const_cast<char*>(s.c_str()));
  envp.push_back(nullptr);
  for (auto& s : o.argv) argv.push_back(const_cast<char*>(s.c_str()));
  argv.push_back(nullptr);
  int out = open(o.output_file.empty() ? "/dev/null" : o.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) throw std::runtime_error("cannot open " + o.output_file);

  pid_t pid = fork();
  if (pid == 0) {
    dup2(out, 1);
    dup2(out, 2);
    int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0) dup2(null_in, 0);
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != o.pass_fd) close(fd);
    if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out);
  if (pid < 0) throw std::runtime_error("fork failed");
  return pid;
}

// Waits for the child to end; its exit status as waitpid gives it, or -1 on timeout.
inline int WaitChild(pid_t pid, int timeout_ms) {
  int status = 0;
  bool done = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout_ms, 5);
  return done ? status : -1;
}

// A child that is killed (by its own id) if the test ends before it does.
class ChildProcess {
 public:
  explicit ChildProcess(const ChildOptions& o) : pid_(StartChild(o)) {}
  ~ChildProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  pid_t pid() const { return pid_; }
  // The exit status (waitpid's), or -1 when it is still running after timeout_ms.
  int Wait(int timeout_ms) {
    int status = WaitChild(pid_, timeout_ms);
    if (status != -1) pid_ = -1;
    return status;
  }
  bool Running() const { return pid_ > 0 && kill(pid_, 0) == 0; }

 private:
  pid_t pid_;
};

// CPU seconds (user + system) a process has used so far, from /proc/PID/stat.
inline double ProcessCpuSeconds(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (f == nullptr) return -1;
  char buf[2048];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  const char* p = std::strrchr(buf, ')');
  if (p == nullptr) return -1;
  // After the command name: state is field 3; utime and stime are fields 14 and 15.
  std::vector<std::string> fields;
  for (const char* t = p + 1; *t != '\0';) {
    while (*t == ' ') ++t;
    const char* start = t;
    while (*t != ' ' && *t != '\0') ++t;
    if (t > start) fields.emplace_back(start, t);
  }
  if (fields.size() < 13) return -1;
  double ticks = std::stod(fields[11]) + std::stod(fields[12]);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// ---------------------------------------------------------------------------------------------------
// A private X server on a free display number (Xvfb picks it and reports it).

class XvfbServer {
 public:
  explicit XvfbServer(const std::string& screen = "1024x768x24") {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    ChildOptions o;
    o.argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    o.pass_fd = fds[1];
    o.unset_env = {"LD_PRELOAD"};
    pid_ = StartChild(o);
    close(fds[1]);
    std::string number;
    auto end = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < end) {
      pollfd pfd{fds[0], POLLIN, 0};
      if (poll(&pfd, 1, 100) <= 0) continue;
      char c;
      ssize_t got = read(fds[0], &c, 1);
      if (got <= 0 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) {
      Stop();
      throw std::runtime_error("Xvfb did not start");
    }
    display_ = ":" + number;
  }
  ~XvfbServer() { Stop(); }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  const std::string& display() const { return display_; }

 private:
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      if (WaitChild(pid_, 5000) == -1) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
      pid_ = -1;
    }
  }
  pid_t pid_ = -1;
  std::string display_;
};

// ---------------------------------------------------------------------------------------------------
// An X client: libX11 is loaded at run time (it is the library SDL itself uses), so the tests need no
// link option of their own.

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
  uint32_t At(int x, int y) const {
    return (x < 0 || y < 0 || x >= width || y >= height) ? 0xFFFFFFFFu : pixels[static_cast<size_t>(y) * width + x];
  }
};

class XClient {
 public:
  explicit XClient(const std::string& display) {
    lib_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (lib_ == nullptr) throw std::runtime_error("cannot load libX11");
    Load(open_display_, "XOpenDisplay");
    Load(close_display_, "XCloseDisplay");
    Load(default_root_, "XDefaultRootWindow");
    Load(query_tree_, "XQueryTree");
    Load(get_property_, "XGetWindowProperty");
    Load(free_, "XFree");
    Load(intern_atom_, "XInternAtom");
    Load(get_attributes_, "XGetWindowAttributes");
    Load(get_image_, "XGetImage");
    Load(send_event_, "XSendEvent");
    Load(sync_, "XSync");
    Load(set_error_handler_, "XSetErrorHandler");
    // A window that goes away between two calls is not an error for a test that polls.
    set_error_handler_([](Display*, XErrorEvent*) { return 0; });
    dpy_ = open_display_(display.c_str());
    if (dpy_ == nullptr) throw std::runtime_error("cannot connect to " + display);
  }
  ~XClient() {
    if (dpy_ != nullptr) close_display_(dpy_);
    // libX11 stays loaded: it may still be referenced by atexit handlers.
  }
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  // The caption of a window (_NET_WM_NAME, else WM_NAME).
  std::string Caption(Window w) {
    for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
      Atom type;
      int format;
      unsigned long count, after;
      unsigned char* data = nullptr;
      if (get_property_(dpy_, w, intern_atom_(dpy_, name, False), 0, 1024, False, AnyPropertyType, &type, &format,
                        &count, &after, &data) == Success &&
          data != nullptr) {
        std::string text(reinterpret_cast<char*>(data), count);
        free_(data);
        if (format == 8 && !text.empty()) return text;
      }
    }
    return "";
  }

  // A top-level window with this caption that is on screen (mapped); 0 when there is none.
  Window FindViewable(const std::string& caption) {
    Window root = default_root_(dpy_), parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (query_tree_(dpy_, root, &root, &parent, &children, &count) != 0) {
      for (unsigned i = 0; i < count && found == 0; ++i) {
        XWindowAttributes a;
        if (get_attributes_(dpy_, children[i], &a) != 0 && a.map_state == IsViewable &&
            Caption(children[i]) == caption)
          found = children[i];
      }
      if (children != nullptr) free_(children);
    }
    return found;
  }

  // The window's picture; empty when it cannot be read.
  Picture Grab(Window w) {
    Picture p;
    XWindowAttributes a;
    if (get_attributes_(dpy_, w, &a) == 0 || a.map_state != IsViewable) return p;
    XImage* image = get_image_(dpy_, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                               AllPlanes, ZPixmap);
    if (image == nullptr) return p;
    p.width = a.width;
    p.height = a.height;
    p.pixels.resize(static_cast<size_t>(p.width) * p.height);
    if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
        image->green_mask == 0xFF00 && image->blue_mask == 0xFF) {
      // The usual 24-bit true-colour layout: the words are the pixels.
      for (int y = 0; y < p.height; ++y) {
        const char* row = image->data + static_cast<ptrdiff_t>(y) * image->bytes_per_line;
        uint32_t* out = &p.pixels[static_cast<size_t>(y) * p.width];
        std::memcpy(out, row, static_cast<size_t>(p.width) * 4);
        for (int x = 0; x < p.width; ++x) out[x] &= 0xFFFFFF;
      }
      XDestroyImage(image);
      return p;
    }
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        unsigned long v = XGetPixel(image, x, y);
        uint32_t r = static_cast<uint32_t>((v & image->red_mask) * 255 / image->red_mask);
        uint32_t g = static_cast<uint32_t>((v & image->green_mask) * 255 / image->green_mask);
        uint32_t b = static_cast<uint32_t>((v & image->blue_mask) * 255 / image->blue_mask);
        p.pixels[static_cast<size_t>(y) * p.width + x] = (r << 16) | (g << 8) | b;
      }
    XDestroyImage(image);
    return p;
  }

  // What a window manager sends when the user clicks the close button.
  void RequestClose(Window w) {
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = intern_atom_(dpy_, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(intern_atom_(dpy_, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    send_event_(dpy_, w, False, NoEventMask, &ev);
    sync_(dpy_, False);
  }

 private:
  template <typename F>
  void Load(F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(lib_, name));
    if (f == nullptr) throw std::runtime_error(std::string("libX11 lacks ") + name);
  }

  void* lib_ = nullptr;
  Display* dpy_ = nullptr;
  Display* (*open_display_)(const char*) = nullptr;
  int (*close_display_)(Display*) = nullptr;
  Window (*default_root_)(Display*) = nullptr;
  Status (*query_tree_)(Display*, Window, Window*, Window*, Window**, unsigned*) = nullptr;
  int (*get_property_)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*,
                       unsigned char**) = nullptr;
  int (*free_)(void*) = nullptr;
  Atom (*intern_atom_)(Display*, const char*, Bool) = nullptr;
  Status (*get_attributes_)(Display*, Window, XWindowAttributes*) = nullptr;
  XImage* (*get_image_)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
  Status (*send_event_)(Display*, Window, Bool, long, XEvent*) = nullptr;
  int (*sync_)(Display*, Bool) = nullptr;
  XErrorHandler (*set_error_handler_)(XErrorHandler) = nullptr;
};

// ---------------------------------------------------------------------------------------------------
// Sound data and measures.

// A tone of freq Hz for ms milliseconds (freq 0 = silence).
struct ToneSegment {
  double freq = 0;
  int ms = 0;
};

// A 16-bit PCM RIFF/WAVE image of the segments played one after another, with short fades so that no
// segment starts or ends with a click.
inline std::vector<uint8_t> MakeWave(const std::vector<ToneSegment>& segments, int rate = 22050, int channels = 1,
                                     double amplitude = 12000) {
  std::vector<int16_t> samples;
  double phase = 0;
  for (const ToneSegment& s : segments) {
    int n = s.ms * rate / 1000;
    int fade = std::min(n / 2, rate / 200);
    for (int i = 0; i < n; ++i) {
      double env = 1.0;
      if (i < fade) env = static_cast<double>(i) / fade;
      if (n - 1 - i < fade) env = static_cast<double>(n - 1 - i) / fade;
      double v = s.freq > 0 ? amplitude * env * std::sin(phase) : 0.0;
      phase += 2 * M_PI * s.freq / rate;
      for (int c = 0; c < channels; ++c) samples.push_back(static_cast<int16_t>(std::lround(v)));
    }
  }
  auto put32 = [](std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto put16 = [](std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> b;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  put32(b, 36 + data_bytes);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(b, 16);
  put16(b, 1);
  put16(b, static_cast<uint16_t>(channels));
  put32(b, static_cast<uint32_t>(rate));
  put32(b, static_cast<uint32_t>(rate * channels * 2));
  put16(b, static_cast<uint16_t>(channels * 2));
  put16(b, 16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put32(b, data_bytes);
  for (int16_t s : samples) put16(b, static_cast<uint16_t>(s));
  return b;
}

// A one-track standard MIDI file: a piano playing a rising run of notes, 250 ms each, for about ms.
inline std::vector<uint8_t> MakeMidi(int ms = 3000, int program = 0) {
  std::vector<uint8_t> track;
  auto delta = [&](uint32_t v) {
    uint8_t tmp[5];
    int n = 0;
    do {
      tmp[n++] = static_cast<uint8_t>(v & 0x7F);
      v >>= 7;
    } while (v != 0);
    while (n > 0) {
      --n;
      track.push_back(static_cast<uint8_t>(tmp[n] | (n > 0 ? 0x80 : 0)));
    }
  };
  // 480 ticks per quarter at 120 beats per minute: a 250 ms note is 240 ticks.
  delta(0);
  track.insert(track.end(), {0xC0, static_cast<uint8_t>(program)});
  int notes = ms / 250;
  for (int i = 0; i < notes; ++i) {
    uint8_t key = static_cast<uint8_t>(60 + (i * 2) % 24);
    delta(0);
    track.insert(track.end(), {0x90, key, 100});
    delta(240);
    track.insert(track.end(), {0x80, key, 0});
  }
  delta(0);
  track.insert(track.end(), {0xFF, 0x2F, 0x00});
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  uint32_t len = static_cast<uint32_t>(track.size());
  for (int i = 3; i >= 0; --i) file.push_back(static_cast<uint8_t>(len >> (8 * i)));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path.string());
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// The output of SDL's file-writing audio driver: 16-bit interleaved samples, appended in real time.
class DiskAudio {
 public:
  explicit DiskAudio(std::filesystem::path file) : file_(std::move(file)) {}
  // Bytes written so far.
  uint64_t Size() const {
    struct stat st;
    return stat(file_.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  }
  // The samples written from byte offset from on (whole frames of channels samples).
  std::vector<int16_t> Since(uint64_t from, int channels) const {
    std::vector<int16_t> out;
    FILE* f = std::fopen(file_.c_str(), "rb");
    if (f == nullptr) return out;
    std::fseek(f, static_cast<long>(from), SEEK_SET);
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + got);
    std::fclose(f);
    size_t frame = static_cast<size_t>(channels) * 2;
    bytes.resize(bytes.size() / frame * frame);
    out.resize(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
  }
  // Records ms milliseconds of output (as written by the driver) from now on.
  std::vector<int16_t> Record(int ms, int channels) const {
    uint64_t from = Size();
    SleepMs(ms);
    return Since(from, channels);
  }

 private:
  std::filesystem::path file_;
};

// The first channel of interleaved samples.
inline std::vector<double> FirstChannel(const std::vector<int16_t>& interleaved, int channels) {
  std::vector<double> out;
  for (size_t i = 0; i + static_cast<size_t>(channels) <= interleaved.size(); i += static_cast<size_t>(channels))
    out.push_back(interleaved[i]);
  return out;
}

inline int PeakAbs(const std::vector<int16_t>& samples) {
  int peak = 0;
  for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

inline double Rms(const std::vector<double>& x) {
  double sum = 0;
  for (double v : x) sum += v * v;
  return x.empty() ? 0 : std::sqrt(sum / static_cast<double>(x.size()));
}

// The amplitude of the freq component of x (a pure tone of amplitude a gives about a), by the Goertzel
// filter.
inline double ToneAmplitude(const std::vector<double>& x, double rate, double freq) {
  if (x.empty()) return 0;
  double w = 2 * M_PI * freq / rate, coeff = 2 * std::cos(w), s1 = 0, s2 = 0;
  for (double v : x) {
    double s = v + coeff * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return 2 * std::sqrt(std::max(0.0, power)) / static_cast<double>(x.size());
}

// The part of x that starts skip_ms after its first sample above threshold, len_ms long (shorter at
// the end); empty when nothing is above threshold.
inline std::vector<double> AfterOnset(const std::vector<double>& x, double rate, int skip_ms, int len_ms,
                                      double threshold = 200) {
  size_t i = 0;
  while (i < x.size() && std::abs(x[i]) < threshold) ++i;
  if (i == x.size()) return {};
  size_t start = i + static_cast<size_t>(skip_ms * rate / 1000);
  size_t end = std::min(x.size(), start + static_cast<size_t>(len_ms * rate / 1000));
  if (start >= end) return {};
  return std::vector<double>(x.begin() + static_cast<std::ptrdiff_t>(start), x.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace sdl_testing
