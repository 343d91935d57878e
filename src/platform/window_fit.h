// Where the game's picture goes in a window's drawing area, and how it is scaled there. Every windowed
// backend asks this one rule, so the picture sits alike on every system.
//
// Fill (the default): the largest area of the picture's proportions (4:3) that fits, centred, with
// black bars on the other two sides. At an exact whole multiple of the picture the pixels are copied
// with nearest-pixel sampling; between whole multiples the picture is sharp-scaled: first enlarged by
// the whole multiple at or above the scale with nearest-pixel sampling, then scaled smoothly down to
// the area, so that every pixel stays a crisp square and only its edges are blended. Smaller than the
// picture, it is scaled down smoothly.
//
// WholeMultiples: the largest whole multiple of the picture that fits, centred (nearest-pixel); when not
// even one fits, as Fill.
#pragma once

namespace platform {

enum class FitMode { Fill, WholeMultiples };

enum class ScaleFilter {
  Nearest,  // exactly prescale times the picture: nearest-pixel sampling
  Sharp,    // enlarge by prescale with nearest-pixel sampling, then scale smoothly to w x h
  Smooth,   // smaller than the picture: scale smoothly to w x h
};

struct PictureFit {
  int x = 0;  // the picture's rectangle in the output, centred; w and h are 0 when there is no room
  int y = 0;
  int w = 0;
  int h = 0;
  ScaleFilter filter = ScaleFilter::Nearest;
  int prescale = 1;  // the whole multiple of the Nearest and Sharp filters (1 for Smooth)
};

// The placement of a pic_w x pic_h picture in an out_w x out_h output. Any sizes are safe; a
// non-positive one gives an empty rectangle.
PictureFit FitPicture(int out_w, int out_h, int pic_w, int pic_h, FitMode mode = FitMode::Fill);

}  // namespace platform
