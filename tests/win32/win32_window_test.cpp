// The Win32 window as the game uses it (needs a display; under wine, an X server): the client area,
// the picture in it by the fitting rule, keys from key messages and the latch of a tap, keys let go
// when the focus goes, the close request, full screen, and a frame wait that sleeps.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "platform/surface.h"
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_system.h"

namespace {

using platform::Surface;
using platform::Win32System;

class Win32Window : public testing::Test {
 protected:
  void SetUp() override {
    sys.ShowWindow();
    Pump(5);
  }
  // Lets the window handle what is queued (a few pumps, each at most a millisecond's wait).
  void Pump(int n = 3) {
    for (int i = 0; i < n; ++i) closed = sys.PumpEvents() || closed;
  }
  SIZE Client() const {
    RECT r;
    GetClientRect(sys.Window(), &r);
    return SIZE{r.right, r.bottom};
  }
  // The colour on screen at a client pixel, 0x00RRGGBB.
  uint32_t ScreenPixel(int x, int y) const {
    HDC dc = GetDC(sys.Window());
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(sys.Window(), dc);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  }
  void Key(UINT message, WPARAM vk) { PostMessageW(sys.Window(), message, vk, message == WM_KEYUP ? 0xC0000001 : 1); }
  void Resize(int w, int h) {
    RECT r{0, 0, w, h};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(sys.Window(), GWL_STYLE)), FALSE, 0);
    SetWindowPos(sys.Window(), nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    const SIZE c = Client();
    ASSERT_EQ(c.cx, w) << "the screen is too small for the test";
    ASSERT_EQ(c.cy, h);
  }

  Win32System sys{GetModuleHandleW(nullptr)};
  bool closed = false;
};

// Four quadrants of different colours, so a shifted or mirrored picture shows.
Surface Quadrants() {
  Surface s(640, 480, 0);
  s.FillBox(0, 0, 319, 239, 0xFF0000);
  s.FillBox(320, 0, 639, 239, 0x00FF00);
  s.FillBox(0, 240, 319, 479, 0x0000FF);
  s.FillBox(320, 240, 639, 479, 0xFFFF00);
  s.SetPixel(0, 0, 0xFFFFFF);
  return s;
}

TEST_F(Win32Window, ClientAreaIs640By480AndShowsThePicturePixelForPixel) {
  const SIZE c = Client();
  EXPECT_EQ(c.cx, 640);
  EXPECT_EQ(c.cy, 480);
  const Surface pic = Quadrants();
  sys.Present(pic);
  EXPECT_EQ(ScreenPixel(0, 0), 0xFFFFFFu) << "top-down: the first row is at the top";
  EXPECT_EQ(ScreenPixel(1, 0), 0xFF0000u);
  EXPECT_EQ(ScreenPixel(639, 0), 0x00FF00u);
  EXPECT_EQ(ScreenPixel(0, 479), 0x0000FFu);
  EXPECT_EQ(ScreenPixel(639, 479), 0xFFFF00u);
}

TEST_F(Win32Window, ResizedWindowShowsThePictureByTheFittingRuleWithBlackBars) {
  const Surface pic = Quadrants();
  sys.Present(pic);
  Resize(1280, 960);  // a whole multiple: each pixel a 2 x 2 square
  if (HasFatalFailure()) return;
  EXPECT_EQ(ScreenPixel(0, 0), 0xFFFFFFu);
  EXPECT_EQ(ScreenPixel(1, 1), 0xFFFFFFu);
  EXPECT_EQ(ScreenPixel(2, 0), 0xFF0000u);
  EXPECT_EQ(ScreenPixel(1279, 959), 0xFFFF00u);
  Resize(1000, 480);  // wider than 4:3: bars left and right, repainted from the kept picture
  if (HasFatalFailure()) return;
  EXPECT_EQ(ScreenPixel(10, 240), 0u) << "left bar";
  EXPECT_EQ(ScreenPixel(990, 240), 0u) << "right bar";
  EXPECT_EQ(ScreenPixel(180 + 1, 10), 0xFF0000u) << "the picture starts at x = 180";
  EXPECT_EQ(ScreenPixel(819, 470), 0xFFFF00u);
}

TEST_F(Win32Window, KeysAreHeldFromDownToUpAndATapIsSeenForTheWholeFrame) {
  sys.FrameWaitBegins();
  Key(WM_KEYDOWN, 'Z');
  Pump();
  EXPECT_NE(sys.GetAsyncKeyState('Z'), 0);
  EXPECT_LT(sys.GetAsyncKeyState('Z'), 0) << "held: the top bit";
  EXPECT_EQ(sys.GetAsyncKeyState(' '), 0);
  Key(WM_KEYUP, 'Z');
  Pump();
  EXPECT_EQ(sys.GetAsyncKeyState('Z'), 1) << "released, but it went down in this frame";
  sys.FrameWaitBegins();
  Pump();
  EXPECT_EQ(sys.GetAsyncKeyState('Z'), 0) << "the next frame";

  // Down and up within one frame: every poll of that frame sees it, the next frame does not.
  sys.FrameWaitBegins();
  Key(WM_KEYDOWN, VK_SPACE);
  Key(WM_KEYUP, VK_SPACE);
  Pump();
  EXPECT_EQ(sys.GetAsyncKeyState(VK_SPACE), 1);
  EXPECT_EQ(sys.GetAsyncKeyState(VK_SPACE), 1) << "a second poll in the same frame";
  sys.FrameWaitBegins();
  Pump();
  EXPECT_EQ(sys.GetAsyncKeyState(VK_SPACE), 0);
  EXPECT_EQ(sys.GetAsyncKeyState(-1), 0);
  EXPECT_EQ(sys.GetAsyncKeyState(100000), 0);
}

TEST_F(Win32Window, LosingTheFocusLetsGoOfEveryKey) {
  sys.FrameWaitBegins();
  Key(WM_KEYDOWN, 'Z');
  Key(WM_KEYDOWN, VK_ESCAPE);
  Pump();
  ASSERT_LT(sys.GetAsyncKeyState('Z'), 0);
  SendMessageW(sys.Window(), WM_KILLFOCUS, 0, 0);
  sys.FrameWaitBegins();
  Pump();
  EXPECT_EQ(sys.GetAsyncKeyState('Z'), 0);
  EXPECT_EQ(sys.GetAsyncKeyState(VK_ESCAPE), 0);
}

TEST_F(Win32Window, CloseRequestIsReportedOnceAndTheWindowStays) {
  Pump();
  ASSERT_FALSE(closed);
  PostMessageW(sys.Window(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(sys.PumpEvents() || sys.PumpEvents());
  EXPECT_FALSE(sys.PumpEvents()) << "reported once";
  EXPECT_TRUE(IsWindow(sys.Window())) << "the game unloads and destroys the window itself";
  HWND w = sys.Window();
  sys.DestroyWindow();
  EXPECT_FALSE(IsWindow(w));
  sys.DestroyWindow();  // a second time does nothing
}

TEST_F(Win32Window, F11AndAltEnterToggleFullScreen) {
  ASSERT_FALSE(sys.Fullscreen());
  Key(WM_KEYDOWN, VK_F11);
  Pump();
  EXPECT_TRUE(sys.Fullscreen());
  EXPECT_GT(Client().cx, 640);
  EXPECT_EQ(sys.GetAsyncKeyState(VK_F11), 0) << "the toggle is not a game key";
  PostMessageW(sys.Window(), WM_SYSKEYDOWN, VK_RETURN, 1 | (1 << 29));
  Pump();
  EXPECT_FALSE(sys.Fullscreen());
  const SIZE c = Client();
  EXPECT_EQ(c.cx, 640);
  EXPECT_EQ(c.cy, 480);
}

TEST_F(Win32Window, FrameWaitSleepsAndEndsOnTime) {
  // A 17 ms frame wait, as the game's loop runs it: pump until the tick has moved on.
  FILETIME created, exited, kernel0, user0, kernel1, user1;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel0, &user0);
  const auto start = std::chrono::steady_clock::now();
  for (int frame = 0; frame < 30; ++frame) {
    sys.FrameWaitBegins();
    const uint32_t begin = sys.TimeGetTime();
    sys.FrameWaitEndsAt(begin + 17);
    while (sys.TimeGetTime() - begin < 17) sys.PumpEvents();
  }
  const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel1, &user1);
  auto ms = [](const FILETIME& a, const FILETIME& b) {
    auto v = [](const FILETIME& f) { return (static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    return static_cast<double>(v(b) - v(a)) / 10000.0;
  };
  const double cpu = ms(kernel0, kernel1) + ms(user0, user1);
  EXPECT_GE(wall, 30 * 17.0 - 1);
  EXPECT_LT(wall, 30 * 17.0 * 1.15) << "the waits end on time";
  EXPECT_LT(cpu, wall * 0.25) << "the waits sleep: " << cpu << " ms of processor time in " << wall << " ms";
}

}  // namespace
