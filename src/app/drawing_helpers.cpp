// The transparent copy and the text helper every screen draws with.
#include "app/form1.h"

namespace quirvane {

void Form1::BlitMasked(Surface& dest, int dx, int dy, int w, int h, const Surface& src, int mx, int my, int ix,
                       int iy) {
  dest.BitBltOr(dx, dy, w, h, src, mx, my);
  dest.BitBltAnd(dx, dy, w, h, src, ix, iy);
}

void Form1::DrawText(Surface& surface, std::string_view text, int16_t x, int16_t y, uint32_t color,
                     uint8_t size) {
  surface.current_x = x;
  surface.current_y = y;
  surface.font_size = size;
  surface.fore_color = color;
  surface.Text(x, y, text);
}

}  // namespace quirvane
