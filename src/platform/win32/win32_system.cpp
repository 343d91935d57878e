#include "platform/win32/win32_system.h"


#include <cstdio>
#include <stdexcept>

#include "platform/surface.h"
#include "platform/win32/win32_text.h"

namespace platform {

namespace {

const wchar_t kWindowClass[] = L"QuirvaneWindow";
constexpr int kClientWidth = 640;
constexpr int kClientHeight = 480;
constexpr DWORD kWindowedStyle = WS_OVERLAPPEDWINDOW;

// Real pixels on a high-resolution display instead of the system's blurred enlargement: the picture is
// scaled by the fitting rule. The per-monitor call exists from Windows 10 on; older systems have the
// process-wide one.
void BecomeDpiAware() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto set_context =
      user32 != nullptr
          ? reinterpret_cast<SetContext>(reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
          : nullptr;
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
  if (set_context != nullptr && set_context(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4)))) return;
  SetProcessDPIAware();
}

// The outer size of a window of this style whose client area is 640 x 480.
SIZE OuterSize(DWORD style) {
  RECT r{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&r, style, FALSE, 0);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

}  // namespace

Win32System::Win32System(HINSTANCE instance, int icon) : instance_(instance) {
  BecomeDpiAware();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &Win32System::WindowProc;
  wc.hInstance = instance_;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  if (icon != 0) {
    wc.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(icon));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(icon), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  }
  if (wc.hIcon == nullptr) wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  wc.lpszClassName = kWindowClass;
  if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw std::runtime_error("cannot register the window class");

  SIZE outer = OuterSize(kWindowedStyle);
  window_ = CreateWindowExW(0, kWindowClass, caption_.c_str(), kWindowedStyle, CW_USEDEFAULT, CW_USEDEFAULT, outer.cx,
                            outer.cy, nullptr, nullptr, instance_, this);
  if (window_ == nullptr) throw std::runtime_error("cannot open the window");
  // The frame's size may differ from what the style promises (themes, DPI): measure and correct.
  RECT client, outer_now;
  GetClientRect(window_, &client);
  GetWindowRect(window_, &outer_now);
  int w = (outer_now.right - outer_now.left) - client.right + kClientWidth;
  int h = (outer_now.bottom - outer_now.top) - client.bottom + kClientHeight;
  SetWindowPos(window_, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Win32System::~Win32System() {
  sound_.StopEffect();
  DestroyWindow();
  UnregisterClassW(kWindowClass, instance_);
}

uint32_t Win32System::TimeGetTime() { return timeGetTime(); }
void Win32System::TimeBeginPeriod(uint32_t ms) { timeBeginPeriod(ms); }
void Win32System::TimeEndPeriod(uint32_t ms) { timeEndPeriod(ms); }

bool Win32System::PumpEvents() {
  keys_.BeforePump();
  // Sleeps until a message arrives or the frame wait's time is up (to the millisecond, with the 1 ms
  // timer period), so the frame wait does not keep a core busy and still ends on time.
  const int32_t remaining = static_cast<int32_t>(wait_ends_at_ - timeGetTime());
  const DWORD timeout = remaining > 0 ? static_cast<DWORD>(remaining < 100 ? remaining : 100) : 0;
  MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      close_requested_ = true;
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  bool close = close_requested_;
  close_requested_ = false;
  return close;
}

LRESULT CALLBACK Win32System::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Win32System*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->window_ = window;
  }
  auto* self = reinterpret_cast<Win32System*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // After DestroyWindow the object no longer answers for the window.
  if (self == nullptr || self->window_ != window) return DefWindowProcW(window, message, wparam, lparam);
  return self->Handle(message, wparam, lparam);
}

LRESULT Win32System::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      // The game decides: it finishes its frame, unloads and destroys the window itself.
      close_requested_ = true;
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window_, &ps);
      RECT client;
      GetClientRect(window_, &client);
      picture_.Paint(dc, client.right, client.bottom);
      EndPaint(window_, &ps);
      return 0;
    }
    case WM_SIZE:
      InvalidateRect(window_, nullptr, FALSE);
      return 0;
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      if (!fullscreen_)
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_KILLFOCUS:
      // The key-up of a key held while the focus goes elsewhere never arrives.
      keys_.ReleaseAll();
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      const bool repeat = (lparam & (1 << 30)) != 0;
      const bool alt = (lparam & (1 << 29)) != 0;
      if (wparam == VK_F11 || (wparam == VK_RETURN && alt)) {
        if (!repeat) ToggleFullscreen();
        return 0;
      }
      if (wparam < 256 && !repeat) keys_.Down(static_cast<int>(wparam));
      // Alt+F4 and the other system keys keep their usual meaning; F10 alone opens no menu.
      if (message == WM_SYSKEYDOWN && wparam != VK_F10) break;
      return 0;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (wparam < 256) keys_.Up(static_cast<int>(wparam));
      if (message == WM_SYSKEYUP && wparam != VK_F10) break;
      return 0;
    case WM_SYSCHAR:
      if (wparam == VK_RETURN) return 0;  // Alt+Enter: no beep
      break;
    case WM_MENUCHAR:
      return MAKELRESULT(0, MNC_CLOSE);  // Alt with a letter: no beep
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

void Win32System::ToggleFullscreen() {
  if (window_ == nullptr) return;
  if (!fullscreen_) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    windowed_placement_.length = sizeof(windowed_placement_);
    GetWindowPlacement(window_, &windowed_placement_);
    windowed_style_ = GetWindowLongPtrW(window_, GWL_STYLE);
    SetWindowLongPtrW(window_, GWL_STYLE, (windowed_style_ & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
    const RECT& m = monitor.rcMonitor;
    SetWindowPos(window_, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    fullscreen_ = true;
  } else {
    SetWindowLongPtrW(window_, GWL_STYLE, windowed_style_);
    SetWindowPlacement(window_, &windowed_placement_);
    SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    fullscreen_ = false;
  }
  InvalidateRect(window_, nullptr, FALSE);
}

void Win32System::SetCaption(std::string_view caption) {
  caption_ = Widen(caption);
  if (window_ != nullptr) SetWindowTextW(window_, caption_.c_str());
}

void Win32System::ShowWindow() {
  if (window_ == nullptr) return;
  ::ShowWindow(window_, SW_SHOWNORMAL);
  SetForegroundWindow(window_);
  UpdateWindow(window_);
}

void Win32System::Present(const Surface& back) { picture_.Show(window_, back); }

void Win32System::DestroyWindow() {
  if (window_ == nullptr) return;
  HWND w = window_;
  window_ = nullptr;
  ::DestroyWindow(w);
}

void Win32System::MessageBox(std::string_view utf8) {
  std::string text(utf8);
  std::fprintf(stderr, "%s: %s\n", Narrow(caption_).c_str(), text.c_str());
  std::fflush(stderr);
  HWND owner = window_ != nullptr && IsWindowVisible(window_) ? window_ : nullptr;
  MessageBoxW(owner, Widen(utf8).c_str(), caption_.c_str(), MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
}

void Win32System::PlaySoundMemory(const uint8_t* bytes, size_t size, std::string_view) {
  sound_.PlayMemory(bytes, size);
}

}  // namespace platform
