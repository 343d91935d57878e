/*
 * Keeps a copy of the latest picture and draws it, fitted and framed in black, to a window's
 * device context. Show refreshes the copy and paints at once; Paint can repeat the drawing from
 * that copy without the surface. FitPicture chooses the rectangle and the filter, and the sharp
 * filter goes through an enlarged bitmap that Prescaled keeps between paints.
 */
#include "platform/win32/win32_picture.h"

#include <algorithm>

#include "platform/surface.h"

namespace platform {

Win32Picture::~Win32Picture() {
  // A bitmap cannot be deleted while selected into a device context, so the original one goes back
  // in first.
  if (prescaled_dc_ != nullptr) {
    SelectObject(prescaled_dc_, prescaled_old_);
    DeleteDC(prescaled_dc_);
  }
  if (prescaled_bitmap_ != nullptr) DeleteObject(prescaled_bitmap_);
}

void Win32Picture::Show(HWND window, const Surface& back) {
  if (back.width() <= 0 || back.height() <= 0) return;
  if (back.width() != width_ || back.height() != height_) {
    width_ = back.width();
    height_ = back.height();
    // The enlarged bitmap has the old picture's size, so it must be rebuilt even if the multiple
    // stays the same.
    prescaled_multiple_ = 0;
    info_ = {};
    info_.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info_.bmiHeader.biWidth = width_;
    info_.bmiHeader.biHeight = -height_;  // top-down rows, as the surface keeps them
    info_.bmiHeader.biPlanes = 1;
    info_.bmiHeader.biBitCount = 32;
    info_.bmiHeader.biCompression = BI_RGB;
  }
  const uint32_t* src = back.data();
  pixels_.assign(src, src + static_cast<size_t>(width_) * static_cast<size_t>(height_));
  if (window == nullptr) return;
  RECT client;
  GetClientRect(window, &client);
  if (HDC dc = GetDC(window)) {
    Paint(dc, client.right - client.left, client.bottom - client.top);
    ReleaseDC(window, dc);
  }
}

// Fills only the bars around the picture, so its own area never flashes black. A 1440 x 1080
// picture at x = 240 in 1920 x 1080 gets bars at 0..240 and 1680..1920; the empty top and bottom
// ones are skipped.
void Win32Picture::Blacken(HDC dc, int out_w, int out_h, const PictureFit& f) {
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  RECT bars[4] = {{0, 0, out_w, f.y},
                  {0, f.y + f.h, out_w, out_h},
                  {0, f.y, f.x, f.y + f.h},
                  {f.x + f.w, f.y, out_w, f.y + f.h}};
  for (const RECT& r : bars)
    if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, black);
}

HDC Win32Picture::Prescaled(HDC like, int multiple) {
  if (prescaled_dc_ != nullptr && prescaled_multiple_ == multiple) return prescaled_dc_;
  if (prescaled_dc_ == nullptr) {
    prescaled_dc_ = CreateCompatibleDC(like);
    if (prescaled_dc_ == nullptr) return nullptr;
    prescaled_old_ = GetCurrentObject(prescaled_dc_, OBJ_BITMAP);
  }
  SelectObject(prescaled_dc_, prescaled_old_);
  if (prescaled_bitmap_ != nullptr) DeleteObject(prescaled_bitmap_);
  // Made compatible with the target, since a new memory context holds a monochrome bitmap and
  // would yield another.
  prescaled_bitmap_ = CreateCompatibleBitmap(like, width_ * multiple, height_ * multiple);
  // Stays 0 if creation fails, so the next call tries again instead of returning a context without
  // the enlarged bitmap.
  prescaled_multiple_ = 0;
  if (prescaled_bitmap_ == nullptr) return nullptr;
  SelectObject(prescaled_dc_, prescaled_bitmap_);
  SetStretchBltMode(prescaled_dc_, COLORONCOLOR);
  prescaled_multiple_ = multiple;
  return prescaled_dc_;
}

void Win32Picture::Paint(HDC dc, int out_w, int out_h) {
  if (Empty()) {
    PictureFit none;
    Blacken(dc, out_w, out_h, none);
    return;
  }
  PictureFit f = FitPicture(out_w, out_h, width_, height_, fit_mode_);
  Blacken(dc, out_w, out_h, f);
  if (f.w <= 0 || f.h <= 0) return;
  // At prescale 2, a 640 x 480 picture becomes 1280 x 960 and is then stretched to the final size.
  // Without the bitmap, the single smooth stretch below takes over.
  if (f.filter == ScaleFilter::Sharp) {
    // Whole pixels first, then the last fraction of the scale smoothly: crisp squares, soft seams.
    if (HDC big = Prescaled(dc, f.prescale)) {
      StretchDIBits(big, 0, 0, width_ * f.prescale, height_ * f.prescale, 0, 0, width_, height_, pixels_.data(),
                    &info_, DIB_RGB_COLORS, SRCCOPY);
      SetStretchBltMode(dc, HALFTONE);
      // HALFTONE requires the brush origin to be set again after the mode, or its brush pattern
      // may be misaligned.
      SetBrushOrgEx(dc, 0, 0, nullptr);
      StretchBlt(dc, f.x, f.y, f.w, f.h, big, 0, 0, width_ * f.prescale, height_ * f.prescale, SRCCOPY);
      return;
    }
  }
  if (f.filter == ScaleFilter::Nearest) {
    SetStretchBltMode(dc, COLORONCOLOR);
  } else {
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
  }
  StretchDIBits(dc, f.x, f.y, f.w, f.h, 0, 0, width_, height_, pixels_.data(), &info_, DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace platform
