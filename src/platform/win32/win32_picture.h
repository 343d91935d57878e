// The back buffer in a window's client area: the surface's 0x00RRGGBB pixels are a 32-bit top-down
// device-independent bitmap as they are, placed by the shared fitting rule with black bars around it.
#pragma once

#include "platform/win32/win32_api.h"

#include <cstdint>
#include <vector>

#include "platform/window_fit.h"

namespace platform {

class Surface;

class Win32Picture {
 public:
  Win32Picture() = default;
  ~Win32Picture();
  Win32Picture(const Win32Picture&) = delete;
  Win32Picture& operator=(const Win32Picture&) = delete;

  // Keeps a copy of the surface (so that a repaint can show it again) and draws it into the window.
  void Show(HWND window, const Surface& back);
  // Draws the kept picture into dc, which covers a client area of out_w x out_h.
  void Paint(HDC dc, int out_w, int out_h);
  bool Empty() const { return width_ == 0; }

  void SetFitMode(FitMode mode) { fit_mode_ = mode; }

 private:
  void Blacken(HDC dc, int out_w, int out_h, const PictureFit& f);
  // A memory bitmap of the picture enlarged by a whole multiple (for the sharp filter).
  HDC Prescaled(HDC like, int multiple);

  std::vector<uint32_t> pixels_;
  int width_ = 0;
  int height_ = 0;
  BITMAPINFO info_{};
  FitMode fit_mode_ = FitMode::Fill;
  HDC prescaled_dc_ = nullptr;
  HBITMAP prescaled_bitmap_ = nullptr;
  HGDIOBJ prescaled_old_ = nullptr;
  int prescaled_multiple_ = 0;
};

}  // namespace platform
