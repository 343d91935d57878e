// The SDL window in this process, on a private X server: picture placement and scaling, keyboard state,
// the close request, full screen, and the frame wait's CPU use.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdio>
#include <cstring>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "app/form1.h"
#include "platform/sdl/renderer_choice.h"
#include "platform/sdl/sdl_system.h"
#include "platform/surface.h"
#include "sdl_test_support.h"

namespace {

using namespace sdl_testing;
using platform::FitPicture;
using platform::PictureFit;

TEST(VirtualKeys, SdlKeysMapToTheGamesCodes) {
  const std::pair<int32_t, int> cases[] = {
      {SDLK_z, 90},        {SDLK_a, 65},     {SDLK_f, 70},   {SDLK_r, 82},    {SDLK_c, 67},
      {SDLK_g, 71},        {SDLK_b, 66},     {SDLK_s, 83},   {SDLK_n, 78},    {SDLK_SPACE, 32},
      {SDLK_ESCAPE, 27},   {SDLK_LEFT, 37},  {SDLK_UP, 38},  {SDLK_RIGHT, 39}, {SDLK_DOWN, 40},
      {SDLK_0, 48},        {SDLK_9, 57},     {SDLK_RETURN, 13}, {SDLK_F1, 112}, {SDLK_F12, 123},
      {SDLK_LSHIFT, 16},   {SDLK_RCTRL, 17}, {SDLK_CAPSLOCK, 0}, {SDLK_AUDIOPLAY, 0},
  };
  for (auto [sdl, vk] : cases) EXPECT_EQ(platform::VirtualKeyFromSdl(sdl), vk) << SDL_GetKeyName(sdl);
}

TEST(RendererChoice, SoftwareWhereOpenGlWouldRasteriseOnTheProcessor) {
  using platform::DisplayFacts;
  using platform::RendererPlan;
  struct Case {
    const char* name;
    DisplayFacts facts;
    RendererPlan plan;
  };
  const Case cases[] = {
      {"no graphics processor", {false, "x11", false, false}, RendererPlan::Software},
      {"no graphics processor, wayland", {false, "wayland", false, false}, RendererPlan::Software},
      {"X server without direct rendering", {false, "x11", true, false}, RendererPlan::Software},
      {"X server with direct rendering", {false, "x11", true, true}, RendererPlan::Default},
      {"wayland with a render node", {false, "wayland", true, false}, RendererPlan::Default},
      {"the player named a renderer", {true, "x11", false, false}, RendererPlan::Default},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::PlanRenderer(c.facts), c.plan) << c.name;
}

TEST(PadButtons, MapToTheGamesKeys) {
  const std::pair<int, int> cases[] = {
      {SDL_CONTROLLER_BUTTON_A, 'Z'},          {SDL_CONTROLLER_BUTTON_START, 'Z'},
      {SDL_CONTROLLER_BUTTON_B, 27},           {SDL_CONTROLLER_BUTTON_BACK, 27},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, 38},     {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 40},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 37},   {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 39},
      {SDL_CONTROLLER_BUTTON_X, 0},            {SDL_CONTROLLER_BUTTON_Y, 0},
      {SDL_CONTROLLER_BUTTON_GUIDE, 0},        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0},
      {SDL_CONTROLLER_BUTTON_INVALID, 0},      {SDL_CONTROLLER_BUTTON_MAX, 0},
  };
  for (auto [button, vk] : cases) EXPECT_EQ(platform::VirtualKeyFromPadButton(button), vk) << button;
}

// True when a library whose file name contains part is mapped into this process.
bool Mapped(const std::string& part) {
  FILE* f = std::fopen("/proc/self/maps", "r");
  if (f == nullptr) return false;
  char line[4096];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, f) != nullptr) found = std::strstr(line, part.c_str()) != nullptr;
  std::fclose(f);
  return found;
}

// A window on a private X server (sound off), with helpers to feed it events and look at it.
class SdlWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    xvfb_ = std::make_unique<XvfbServer>("2600x2000x24");
    setenv("DISPLAY", xvfb_->display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    sys_ = std::make_unique<platform::SdlSystem>();
    sys_->SetCaption("Quirvane");
    x_ = std::make_unique<XClient>(xvfb_->display());
  }
  void TearDown() override {
    x_.reset();
    sys_.reset();
    xvfb_.reset();
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_AUDIODRIVER");
  }

  void Key(uint32_t type, SDL_Keycode sym, uint16_t mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    e.key.keysym.mod = mod;
    e.key.windowID = SDL_GetWindowID(sys_->SdlWindow());
    SDL_PushEvent(&e);
  }
  void WindowEvent(uint8_t what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.windowID = SDL_GetWindowID(sys_->SdlWindow());
    SDL_PushEvent(&e);
  }

  // The window's picture once it shows what check accepts (the X server works on its own time).
  Picture GrabWhen(const std::function<bool(const Picture&)>& check, int timeout_ms = 5000) {
    Picture p;
    WaitUntil(
        [&] {
          sys_->PumpEvents();
          Window w = x_->FindViewable("Quirvane");
          if (w == 0) return false;
          p = x_->Grab(w);
          return p.width > 0 && check(p);
        },
        timeout_ms);
    return p;
  }

  std::unique_ptr<XvfbServer> xvfb_;
  std::unique_ptr<platform::SdlSystem> sys_;
  std::unique_ptr<XClient> x_;
};

// A picture in which every pixel tells where it is.
platform::Surface Pattern() {
  platform::Surface s(640, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) s.data()[y * 640 + x] = platform::Rgb(x % 256, y % 256, 64 + 64 * (x / 256) + 16 * (y / 256));
  return s;
}

// True when the picture shows the pattern at r (a whole multiple) and black outside it.
bool ShowsPattern(const Picture& p, const PictureFit& r, const platform::Surface& pattern, std::string* why) {
  int scale = r.w / 640;
  const int probes[][2] = {{0, 0}, {639, 0}, {0, 479}, {639, 479}, {123, 45}, {320, 240}, {511, 300}};
  for (auto& pr : probes) {
    int sx = r.x + pr[0] * scale + scale / 2, sy = r.y + pr[1] * scale + scale / 2;
    if (p.At(sx, sy) != pattern.Pixel(pr[0], pr[1])) {
      *why = "picture pixel (" + std::to_string(pr[0]) + "," + std::to_string(pr[1]) + ") at (" + std::to_string(sx) +
             "," + std::to_string(sy) + ")";
      return false;
    }
  }
  const int bars[][2] = {{r.x - 1, r.y + r.h / 2}, {r.x + r.w, r.y + r.h / 2}, {r.x + r.w / 2, r.y - 1},
                         {r.x + r.w / 2, r.y + r.h}};
  for (auto& b : bars) {
    if (b[0] < 0 || b[1] < 0 || b[0] >= p.width || b[1] >= p.height) continue;
    if (p.At(b[0], b[1]) != 0) {
      *why = "bar at (" + std::to_string(b[0]) + "," + std::to_string(b[1]) + ") not black";
      return false;
    }
  }
  return true;
}

TEST_F(SdlWindow, FirstPictureShowsWhenTheWindowIsShownAndScalesWithTheWindow) {
  const platform::Surface pattern = Pattern();
  // Presented while still hidden: the picture must appear when the window is shown.
  sys_->Present(pattern);
  EXPECT_EQ(x_->FindViewable("Quirvane"), 0u) << "the window showed before ShowWindow";
  sys_->ShowWindow();
  std::string why;
  const PictureFit once = FitPicture(640, 480, 640, 480);
  Picture p = GrabWhen([&](const Picture& pic) { return ShowsPattern(pic, once, pattern, &why); });
  EXPECT_EQ(p.width, 640);
  EXPECT_EQ(p.height, 480);
  EXPECT_TRUE(ShowsPattern(p, once, pattern, &why)) << why;

  const std::pair<int, int> sizes[] = {{1280, 960}, {1400, 960}, {1280, 1200}, {640, 480}};
  for (auto [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    SDL_SetWindowSize(sys_->SdlWindow(), w, h);
    PictureFit r = FitPicture(w, h, 640, 480);
    ASSERT_EQ(r.filter, platform::ScaleFilter::Nearest);
    // A resize shows the last picture again without a new Present.
    p = GrabWhen([&](const Picture& pic) {
      return pic.width == w && pic.height == h && ShowsPattern(pic, r, pattern, &why);
    });
    EXPECT_EQ(p.width, w);
    EXPECT_TRUE(ShowsPattern(p, r, pattern, &why)) << why;
  }
}

TEST_F(SdlWindow, ShrunkWindowShowsTheWholePictureScaledDown) {
  platform::Surface half(640, 480, platform::Rgb(255, 0, 0));
  half.FillBox(320, 0, 639, 479, platform::Rgb(0, 0, 255));
  sys_->ShowWindow();
  sys_->Present(half);
  SDL_SetWindowSize(sys_->SdlWindow(), 320, 400);
  Picture p = GrabWhen([&](const Picture& pic) {
    return pic.width == 320 && pic.height == 400 && pic.At(80, 200) == 0xFF0000 && pic.At(240, 200) == 0x0000FF;
  });
  ASSERT_EQ(p.width, 320);
  EXPECT_EQ(p.At(80, 200), 0xFF0000u);
  EXPECT_EQ(p.At(240, 200), 0x0000FFu);
  EXPECT_EQ(p.At(160, 40), 0u) << "no bar above the picture";
  EXPECT_EQ(p.At(160, 360), 0u) << "no bar below the picture";
}

// Columns alternately black and white, one pixel wide.
platform::Surface Stripes() {
  platform::Surface s(640, 480, platform::Rgb(0, 0, 0));
  for (int x = 1; x < 640; x += 2) s.FillBox(x, 0, x, 479, platform::Rgb(255, 255, 255));
  return s;
}

// Along the middle row of the picture's area: the largest difference (in one colour channel) from the
// row that sharp scaling of the stripes gives: each output pixel samples the picture enlarged by the
// whole multiple r.prescale with nearest-pixel sampling, blending the two texels nearest its centre.
int SharpRowError(const Picture& p, const PictureFit& r) {
  const double texels = 640.0 * r.prescale;
  int worst = 0;
  for (int ox = 0; ox < r.w; ++ox) {
    double u = std::max(0.0, (ox + 0.5) * texels / r.w - 0.5);
    int t = static_cast<int>(u);
    double frac = u - t;
    auto level = [&](int texel) { return ((std::min(texel, static_cast<int>(texels) - 1) / r.prescale) % 2) * 255.0; };
    int expected = static_cast<int>(std::lround(level(t) * (1 - frac) + level(t + 1) * frac));
    int got = static_cast<int>(p.At(r.x + ox, r.y + r.h / 2) & 0xFF);
    worst = std::max(worst, std::abs(got - expected));
  }
  return worst;
}

TEST_F(SdlWindow, BetweenWholeMultiplesThePictureFillsTheWindowWithCrispPixels) {
  const platform::Surface stripes = Stripes();
  sys_->ShowWindow();
  sys_->Present(stripes);
  for (auto [w, h] : std::vector<std::pair<int, int>>{{1000, 600}, {900, 700}, {1500, 1100}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    SDL_SetWindowSize(sys_->SdlWindow(), w, h);
    const PictureFit r = FitPicture(w, h, 640, 480);
    ASSERT_EQ(r.filter, platform::ScaleFilter::Sharp);
    Picture p = GrabWhen([&](const Picture& pic) {
      return pic.width == w && pic.height == h && pic.At(r.x, r.y + r.h / 2) == 0 && pic.At(r.x - 1, r.y + 1) == 0;
    });
    ASSERT_EQ(p.width, w);
    // The picture reaches the window's edges on one axis, with black bars on the other.
    EXPECT_EQ(p.At(r.x + r.w - 1, r.y + r.h / 2) == 0xFFFFFF || p.At(r.x + r.w - 2, r.y + r.h / 2) == 0xFFFFFF, true);
    if (r.x > 0) {
      EXPECT_EQ(p.At(r.x - 1, r.y + r.h / 2), 0u);
      EXPECT_EQ(p.At(r.x + r.w, r.y + r.h / 2), 0u);
    }
    if (r.y > 0) {
      EXPECT_EQ(p.At(r.x + 1, r.y - 1), 0u);
      EXPECT_EQ(p.At(r.x + 1, r.y + r.h), 0u);
    }
    // Sharp scaling; plain smooth scaling is off by up to half the range, plain nearest-pixel sampling
    // by more still where it should blend.
    EXPECT_LE(SharpRowError(p, r), 12);
  }

  // Whole multiples as a choice: 1000 x 600 keeps the picture at its own size, exact.
  SDL_SetWindowSize(sys_->SdlWindow(), 1000, 600);
  sys_->SetFitMode(platform::FitMode::WholeMultiples);
  const PictureFit once = FitPicture(1000, 600, 640, 480, platform::FitMode::WholeMultiples);
  Picture p = GrabWhen([&](const Picture& pic) {
    return pic.width == 1000 && pic.At(once.x - 1, 300) == 0 && pic.At(once.x + 1, 300) == 0xFFFFFF;
  });
  ASSERT_EQ(p.width, 1000);
  for (int x = 0; x < 640; ++x) ASSERT_EQ(p.At(once.x + x, 300), stripes.Pixel(x, 240)) << x;
}

// Keyboard: a step delivers events and pumps, begins a frame wait, or polls a key.
struct KeyStep {
  enum Kind { Down, Up, Tap, FocusLost, Frame, Query } kind;
  SDL_Keycode sym;      // Down / Up / Tap
  int vk;               // Query
  int expected;         // Query: 0 = not pressed, 1 = pressed but not held, 2 = held
};

TEST_F(SdlWindow, AsyncKeyStateSeesHeldKeysAndTapsForTheWholeFrame) {
  using K = KeyStep;
  const std::vector<std::pair<const char*, std::vector<KeyStep>>> cases = {
      {"held key stays down", {{K::Down, SDLK_z, 0, 0}, {K::Query, 0, 90, 2}, {K::Frame, 0, 0, 0}, {K::Query, 0, 90, 2}}},
      {"released", {{K::Down, SDLK_z, 0, 0}, {K::Query, 0, 90, 2}, {K::Up, SDLK_z, 0, 0}, {K::Query, 0, 90, 1},
                    {K::Frame, 0, 0, 0}, {K::Query, 0, 90, 0}}},
      {"a tap within one pump is seen by every query of the frame",
       {{K::Tap, SDLK_s, 0, 0}, {K::Query, 0, 'S', 1}, {K::Query, 0, 'S', 1}, {K::Query, 0, 'S', 1},
        {K::Frame, 0, 0, 0}, {K::Query, 0, 'S', 0}}},
      {"tap seen by its own key only", {{K::Tap, SDLK_z, 0, 0}, {K::Query, 0, 32, 0}, {K::Query, 0, 90, 1}}},
      {"lower-case key code gives the capital's code", {{K::Down, SDLK_n, 0, 0}, {K::Query, 0, 78, 2}, {K::Query, 0, 'n', 0}}},
      {"escape and arrows",
       {{K::Down, SDLK_ESCAPE, 0, 0}, {K::Down, SDLK_LEFT, 0, 0}, {K::Down, SDLK_DOWN, 0, 0}, {K::Query, 0, 27, 2},
        {K::Query, 0, 37, 2}, {K::Query, 0, 40, 2}, {K::Query, 0, 38, 0}, {K::Query, 0, 39, 0}}},
      {"focus lost releases held keys",
       {{K::Down, SDLK_z, 0, 0}, {K::Frame, 0, 0, 0}, {K::FocusLost, 0, 0, 0}, {K::Query, 0, 90, 0}}},
      {"codes out of range", {{K::Query, 0, -1, 0}, {K::Query, 0, 256, 0}, {K::Query, 0, 100000, 0}}},
  };
  for (const auto& [name, steps] : cases) {
    SCOPED_TRACE(name);
    sys_->FrameWaitBegins();
    for (const KeyStep& s : steps) {
      switch (s.kind) {
        case K::Down: Key(SDL_KEYDOWN, s.sym); sys_->PumpEvents(); break;
        case K::Up: Key(SDL_KEYUP, s.sym); sys_->PumpEvents(); break;
        case K::Tap: Key(SDL_KEYDOWN, s.sym); Key(SDL_KEYUP, s.sym); sys_->PumpEvents(); break;
        case K::FocusLost: WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST); sys_->PumpEvents(); break;
        case K::Frame: sys_->FrameWaitBegins(); sys_->PumpEvents(); break;
        case K::Query: {
          int16_t v = sys_->GetAsyncKeyState(s.vk);
          int got = v == 0 ? 0 : (v < 0 ? 2 : 1);
          EXPECT_EQ(got, s.expected) << "key " << s.vk << " state " << v;
          break;
        }
      }
    }
    // Leave every key up and forgotten for the next case.
    for (SDL_Keycode k : {SDLK_z, SDLK_SPACE, SDLK_n, SDLK_s, SDLK_ESCAPE, SDLK_LEFT, SDLK_DOWN}) Key(SDL_KEYUP, k);
    sys_->PumpEvents();
    sys_->FrameWaitBegins();
    sys_->PumpEvents();
  }
}

// A game controller plugged in while the game runs, as SDL's virtual joystick.
class VirtualPad {
 public:
  VirtualPad() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    index_ = SDL_JoystickAttachVirtualEx(&desc);
    if (index_ >= 0) joystick_ = SDL_JoystickOpen(index_);
  }
  ~VirtualPad() { Unplug(); }
  bool ok() const { return joystick_ != nullptr; }
  void Set(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, button, down ? SDL_PRESSED : SDL_RELEASED);
  }
  void Unplug() {
    if (joystick_ != nullptr) SDL_JoystickClose(joystick_);
    if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
    joystick_ = nullptr;
    index_ = -1;
  }

 private:
  int index_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

TEST_F(SdlWindow, GameControllerButtonsReachTheKeyStateExactlyAsTheKeyboardDoes) {
  auto pump = [&] {
    for (int i = 0; i < 3; ++i) sys_->PumpEvents();
  };
  auto frame = [&] {
    sys_->FrameWaitBegins();
    pump();
  };
  // The states of vk seen by the game along one story of presses; press(true/false) presses or
  // releases the key through one source.
  auto story = [&](int vk, const std::function<void(bool)>& press) {
    std::vector<int16_t> seen;
    auto poll = [&] { seen.push_back(sys_->GetAsyncKeyState(vk)); };
    frame(); poll();
    press(true); pump(); poll(); poll();         // went down: held
    frame(); poll();                              // still held in the next frame
    press(false); pump(); poll();                 // up again: seen for the rest of this frame
    frame(); poll();                              // forgotten
    press(true); pump(); press(false); pump();    // a tap within one frame
    poll(); poll(); poll();
    frame(); poll();
    return seen;
  };
  auto keyboard = [&](SDL_Keycode sym) {
    return [&, sym](bool down) { Key(down ? SDL_KEYDOWN : SDL_KEYUP, sym); };
  };
  // Under the test's X server the window may not have the focus, where SDL keeps controller events from
  // the game.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  VirtualPad pad;
  ASSERT_TRUE(pad.ok()) << SDL_GetError();
  frame();  // the controller arrives
  auto button = [&](SDL_GameControllerButton b) { return [&, b](bool down) { pad.Set(b, down); }; };

  const std::vector<int16_t> by_z = story('Z', keyboard(SDLK_z));
  ASSERT_LT(by_z[1], 0) << "the keyboard story itself is wrong";
  EXPECT_EQ(story('Z', button(SDL_CONTROLLER_BUTTON_A)), by_z);
  EXPECT_EQ(story('Z', button(SDL_CONTROLLER_BUTTON_START)), by_z);
  EXPECT_EQ(story(27, button(SDL_CONTROLLER_BUTTON_B)), story(27, keyboard(SDLK_ESCAPE)));
  EXPECT_EQ(story(27, button(SDL_CONTROLLER_BUTTON_BACK)), by_z);
  EXPECT_EQ(story(37, button(SDL_CONTROLLER_BUTTON_DPAD_LEFT)), by_z);
  EXPECT_EQ(story(40, button(SDL_CONTROLLER_BUTTON_DPAD_DOWN)), by_z);

  // A button the game has no use for changes no key.
  pad.Set(SDL_CONTROLLER_BUTTON_X, true);
  frame();
  for (int vk = 0; vk < 256; ++vk) EXPECT_EQ(sys_->GetAsyncKeyState(vk), 0) << vk;
  pad.Set(SDL_CONTROLLER_BUTTON_X, false);

  // Pad and keyboard together: the key is held until both let go.
  pad.Set(SDL_CONTROLLER_BUTTON_A, true);
  Key(SDL_KEYDOWN, SDLK_z);
  frame();
  pad.Set(SDL_CONTROLLER_BUTTON_A, false);
  frame();
  EXPECT_LT(sys_->GetAsyncKeyState('Z'), 0) << "the keyboard still holds Z";
  Key(SDL_KEYUP, SDLK_z);
  frame();
  frame();
  EXPECT_EQ(sys_->GetAsyncKeyState('Z'), 0);

  // Unplugged while A is held: Z is let go.
  pad.Set(SDL_CONTROLLER_BUTTON_A, true);
  frame();
  ASSERT_LT(sys_->GetAsyncKeyState('Z'), 0);
  pad.Unplug();
  frame();
  frame();
  EXPECT_EQ(sys_->GetAsyncKeyState('Z'), 0);

  // Plugged in again: it plays again.
  VirtualPad again;
  ASSERT_TRUE(again.ok());
  frame();
  again.Set(SDL_CONTROLLER_BUTTON_A, true);
  frame();
  EXPECT_LT(sys_->GetAsyncKeyState('Z'), 0);
}

TEST_F(SdlWindow, CloseRequestIsReportedOnce) {
  const std::vector<std::pair<const char*, std::function<void()>>> requests = {
      {"window close", [&] { WindowEvent(SDL_WINDOWEVENT_CLOSE); }},
      {"quit", [&] {
         SDL_Event e{};
         e.type = SDL_QUIT;
         SDL_PushEvent(&e);
       }},
      {"both at once", [&] {
         WindowEvent(SDL_WINDOWEVENT_CLOSE);
         SDL_Event e{};
         e.type = SDL_QUIT;
         SDL_PushEvent(&e);
       }},
  };
  sys_->ShowWindow();
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(sys_->PumpEvents());
  for (const auto& [name, request] : requests) {
    SCOPED_TRACE(name);
    request();
    EXPECT_TRUE(sys_->PumpEvents());
    EXPECT_FALSE(sys_->PumpEvents());
  }
}

TEST_F(SdlWindow, CloseFromTheWindowSystemReachesThePump) {
  sys_->ShowWindow();
  Window w = 0;
  ASSERT_TRUE(WaitUntil([&] {
    sys_->PumpEvents();
    return (w = x_->FindViewable("Quirvane")) != 0;
  }, 5000));
  x_->RequestClose(w);
  EXPECT_TRUE(WaitUntil([&] { return sys_->PumpEvents(); }, 5000));
}

TEST_F(SdlWindow, FullScreenTogglesWithF11AndAltEnter) {
  sys_->ShowWindow();
  sys_->Present(Pattern());
  EXPECT_FALSE(sys_->Fullscreen());
  Key(SDL_KEYDOWN, SDLK_F11);
  sys_->PumpEvents();
  EXPECT_TRUE(sys_->Fullscreen());
  Key(SDL_KEYUP, SDLK_F11);
  Key(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT);
  sys_->PumpEvents();
  EXPECT_FALSE(sys_->Fullscreen());
  Key(SDL_KEYDOWN, SDLK_RETURN, KMOD_RALT);
  sys_->PumpEvents();
  EXPECT_TRUE(sys_->Fullscreen());
  // Enter alone is a key like any other.
  Key(SDL_KEYDOWN, SDLK_RETURN);
  sys_->PumpEvents();
  EXPECT_TRUE(sys_->Fullscreen());
}

// Leaving full screen (here without a window manager) gives the window back its own size and the
// picture the fit of that size, not the full-screen one.
TEST_F(SdlWindow, LeavingFullScreenRestoresTheWindowsOwnFit) {
  const platform::Surface pattern = Pattern();
  sys_->ShowWindow();
  sys_->Present(pattern);
  std::string why;
  const PictureFit own = FitPicture(640, 480, 640, 480);
  ASSERT_TRUE(ShowsPattern(GrabWhen([&](const Picture& p) { return ShowsPattern(p, own, pattern, &why); }), own,
                           pattern, &why))
      << why;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Key(SDL_KEYDOWN, SDLK_F11);
    Key(SDL_KEYUP, SDLK_F11);
    sys_->PumpEvents();
    ASSERT_TRUE(sys_->Fullscreen());
    for (int i = 0; i < 20; ++i) {
      sys_->Present(pattern);
      sys_->PumpEvents();
    }
    Key(SDL_KEYDOWN, SDLK_F11);
    Key(SDL_KEYUP, SDLK_F11);
    sys_->PumpEvents();
    ASSERT_FALSE(sys_->Fullscreen());
    sys_->Present(pattern);
    Picture p = GrabWhen([&](const Picture& pic) { return pic.width == 640 && ShowsPattern(pic, own, pattern, &why); });
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 480);
    EXPECT_TRUE(ShowsPattern(p, own, pattern, &why)) << why;
  }
}

TEST_F(SdlWindow, OnAVirtualFrameBufferTheSoftwareRendererIsChosenWithoutLoadingOpenGl) {
  EXPECT_EQ(sys_->RendererName(), "software");
  for (const char* lib : {"libGL.so", "libGLX", "libEGL", "_dri.so", "libgallium", "libLLVM"})
    EXPECT_FALSE(Mapped(lib)) << lib << " was loaded";
}

TEST_F(SdlWindow, CaptionAndDestroy) {
  sys_->SetCaption("Quirvane");
  sys_->ShowWindow();
  sys_->Present(Pattern());
  Window w = 0;
  ASSERT_TRUE(WaitUntil([&] {
    sys_->PumpEvents();
    return (w = x_->FindViewable("Quirvane")) != 0;
  }, 5000));
  sys_->DestroyWindow();
  EXPECT_TRUE(WaitUntil([&] { return x_->FindViewable("Quirvane") == 0; }, 5000));
  // Nothing of the window is used after it is gone.
  sys_->Present(Pattern());
  sys_->ShowWindow();
  sys_->SetCaption("x");
  EXPECT_FALSE(sys_->PumpEvents());
}

double ThreadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The game's own pacing step (17, 17, 16 ms) on the real window, with a picture shown every frame as the
// title does: 600 frames take 10 s to within 0.1 %, and the wait sleeps. On a busy machine the system
// may wake a sleep late, which no wait can make up for: then every late frame must be one of those (and
// the rate, which then depends on how late the system was, is only reported).
TEST_F(SdlWindow, FramesEndOnTheirDeadlinesAndTheWaitYieldsTheProcessor) {
  sys_->ShowWindow();
  const platform::Surface picture = Pattern();
  quirvane::Form1 form(*sys_);
  ASSERT_TRUE(form.PacingStep());
  const double cpu0 = ThreadCpuSeconds();
  const auto wall0 = Clock::now();
  const uint32_t tick0 = form.LastTick;
  const int64_t overslept0 = sys_->OversleptWaits();
  int late = 0;  // waits that ended a millisecond or more after their deadline
  for (int frame = 0; frame < 600; ++frame) {
    const uint32_t deadline = form.LastTick + 17 - form.FramePhase / 2;
    ASSERT_TRUE(form.PacingStep());
    late += form.LastTick != deadline;
    sys_->Present(picture);
  }
  const int64_t overslept = sys_->OversleptWaits() - overslept0;
  const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
  const double share = (ThreadCpuSeconds() - cpu0) / wall;
  const double fps = 600 / wall;
  std::printf("pacing: 600 frames in %.4f s (%.3f fps, %u ticks), %.1f %% of a core; %d waits late, %lld sleeps "
              "woken late by the system\n",
              wall, fps, form.LastTick - tick0, share * 100, late, static_cast<long long>(overslept));
  EXPECT_LE(late, overslept);
  if (overslept == 0) {
    EXPECT_NEAR(fps, 60.0, 0.06);
  }
  EXPECT_LT(share, 0.25);
}

TEST(SdlWithoutDisplay, ConstructorFailsClearly) {
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("DISPLAY", ":4031", 1);  // a display no server runs on
  EXPECT_THROW(platform::SdlSystem sys, platform::NoWindowError);
  unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
