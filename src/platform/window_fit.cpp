#include "platform/window_fit.h"

#include <algorithm>
#include <cstdint>

namespace platform {

namespace {

// The largest area of the picture's proportions that fits (rounded down), centred.
PictureFit Proportional(int out_w, int out_h, int pic_w, int pic_h) {
  PictureFit f;
  const int64_t ow = out_w, oh = out_h, pw = pic_w, ph = pic_h;
  if (ow * ph <= oh * pw) {
    f.w = out_w;
    f.h = static_cast<int>(ow * ph / pw);
  } else {
    f.h = out_h;
    f.w = static_cast<int>(oh * pw / ph);
  }
  return f;
}

}  // namespace

PictureFit FitPicture(int out_w, int out_h, int pic_w, int pic_h, FitMode mode) {
  PictureFit f;
  if (out_w <= 0 || out_h <= 0 || pic_w <= 0 || pic_h <= 0) return f;
  const int whole = std::min(out_w / pic_w, out_h / pic_h);
  if (mode == FitMode::WholeMultiples && whole >= 1) {
    f.w = pic_w * whole;
    f.h = pic_h * whole;
    f.prescale = whole;
  } else {
    f = Proportional(out_w, out_h, pic_w, pic_h);
    if (f.w == 0 || f.h == 0) {
      f.w = f.h = 0;
    } else if (f.w < pic_w || f.h < pic_h) {
      f.filter = ScaleFilter::Smooth;
    } else if (static_cast<int64_t>(whole) * pic_w == f.w && static_cast<int64_t>(whole) * pic_h == f.h) {
      f.prescale = whole;
    } else {
      f.filter = ScaleFilter::Sharp;
      // The whole multiple at or above the scale, so the smooth step only ever shrinks.
      f.prescale = std::max(f.w / pic_w + (f.w % pic_w != 0), f.h / pic_h + (f.h % pic_h != 0));
    }
  }
  f.x = (out_w - f.w) / 2;
  f.y = (out_h - f.h) / 2;
  return f;
}

}  // namespace platform
