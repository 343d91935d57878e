// Drawing surface: a caller-owned 32-bit pixel buffer (0x00RRGGBB) with the drawing state and the
// operations the game draws with. Every public call clips to the surface, so no coordinate can crash it;
// the inner span and copy loops assume clipped input.
//
// Pixel rules (pixel (x, y) is the unit square whose centre is (x + 0.5, y + 0.5)):
// - FillBox: every pixel with x in [min(x1,x2), max(x1,x2)] and y likewise; both corners included.
// - Box: the four edges in the given colour (one pixel wide, corners included); the inside filled with
//   fill_color when fill_solid, left unchanged otherwise.
// - Line: from the first point towards the second; the second point is not drawn. One pixel wide: step
//   i along the longer axis puts its pixel at the nearest position across (a tie goes away from the first
//   point), so a line between two given points always has the same pixels however far it is clipped.
//   With draw_width w > 1 a round-ended thick line: every pixel whose centre lies within w/2 of the
//   segment; for even w the segment runs through the top-left corners of its end pixels, so a level line
//   is exactly w rows thick. draw_width < 1 is no pen: lines and outlines are not drawn at all.
// - Polygon / PolyPolygon: the interior is filled with fill_color when fill_solid, by the even-odd rule
//   over all polygons of the call together; a pixel is inside when its centre (x+0.5, y+0.5) is inside;
//   a centre exactly on an edge belongs to the polygon on its right/below (top-left rule), so adjacent
//   polygons cover every pixel exactly once. Then each outline is drawn with the pen (fore_color,
//   draw_width) as lines, closing edge included. A negative count ends the list of polygons.
// - PolyPolyline: each run of counts[i] points drawn as connected lines with the pen; end points follow
//   the Line rule (the last point of each run is not drawn). A negative count ends the call.
// - Circle / Pie: angles in degrees, counter-clockwise from +x as seen on screen (90 = up). A pixel's
//   distance d is that of its centre from the centre pixel's centre. With a pen of width w the outline
//   is the ring r - w/2 < d <= r + w/2 in the given colour, and fill_color (when fill_solid) covers
//   d <= r - w/2; so with w = 1 outline and fill make up the disc d <= r + 0.5. Without a pen the fill
//   covers d <= r + 0.5. A pie keeps the pixels whose direction from the centre lies in the
//   counter-clockwise sweep from from_deg to to_deg (both bounding rays included; equal angles sweep the
//   whole circle) and adds the two radii, from the centre to round(r * direction), both ends drawn, with
//   the pen. A sweep from 269.99 to 270 is thus a vertical sliver below the centre. A negative radius
//   draws nothing.
// - Text: top-left of the text's line cell at (x, y) (the baseline lies the font's ascent below y),
//   font_size points at 96 dpi (pixel size round(font_size * 4 / 3)), letters in fore_color blended over
//   the pixels by their coverage, background left as it was. Afterwards current_x is x plus the text's
//   advance and current_y is y. A missing font draws nothing.
// - BitBltOr / BitBltAnd: combine a w x h rectangle of src at (sx, sy) into (dx, dy) by OR / AND of the
//   pixel values. Source and destination rectangles are clipped alike.
//
// Coordinates anywhere in the int range are safe, and boxes, thin lines, polygons and circles follow
// these rules exactly for all of them (in integer arithmetic); thick lines and the sides of a pie's
// sweep are decided in double precision.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Point {
  int32_t X = 0;
  int32_t Y = 0;
};

// Two points as four values, so that an array of them reads as a point array with two points per line.
struct LineRecord {
  int32_t X1 = 0;
  int32_t Y1 = 0;
  int32_t X2 = 0;
  int32_t Y2 = 0;
};

// 0x00RRGGBB from three components; a component above 255 counts as 255, below 0 as 0.
constexpr uint32_t Rgb(int r, int g, int b) {
  auto clamp = [](int c) { return static_cast<uint32_t>(c < 0 ? 0 : (c > 255 ? 255 : c)); };
  return (clamp(r) << 16) | (clamp(g) << 8) | clamp(b);
}

class Surface {
 public:
  Surface() = default;
  Surface(int width, int height, uint32_t color = 0xFFFFFF) { Resize(width, height, color); }

  // Discards the picture and makes a width x height surface filled with color (each side limited to
  // 0..65536; a zero side makes an empty surface). Drawing state is kept.
  void Resize(int width, int height, uint32_t color = 0xFFFFFF);

  int width() const { return width_; }
  int height() const { return height_; }
  uint32_t* data() { return pixels_.data(); }
  const uint32_t* data() const { return pixels_.data(); }
  // The pixel at (x, y); 0 outside the surface.
  uint32_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, uint32_t color);

  // Drawing state, kept between calls until changed.
  uint32_t fore_color = 0;     // pen of polygons and polylines, colour of text
  int draw_width = 1;          // pen width in pixels; below 1 no pen
  uint32_t fill_color = 0;     // brush of polygons, bordered boxes, circles and pies
  bool fill_solid = false;     // false = shapes are outlined only
  int font_size = 9;           // points
  int current_x = 0;           // text position
  int current_y = 0;

  void FillBox(int x1, int y1, int x2, int y2, uint32_t color);
  void Box(int x1, int y1, int x2, int y2, uint32_t color);
  void Line(int x1, int y1, int x2, int y2, uint32_t color);
  void Circle(int cx, int cy, int r, uint32_t color);
  void Pie(int cx, int cy, int r, uint32_t color, double from_deg, double to_deg);
  void Polygon(const Point* points, int count);
  void PolyPolygon(const Point* points, const int32_t* counts, int polygons);
  void PolyPolyline(const Point* points, const int32_t* counts, int lines);
  void PolyPolyline(const LineRecord* lines, const int32_t* counts, int count);
  void Text(int x, int y, std::string_view utf8);

  void BitBltOr(int dx, int dy, int w, int h, const Surface& src, int sx, int sy);
  void BitBltAnd(int dx, int dy, int w, int h, const Surface& src, int sx, int sy);

  // Copies src into the top-left corner (the rest keeps its pixels); used when a bitmap is loaded.
  void Paste(const Surface& src);

 private:
  void FillSpan(int64_t y, int64_t x0, int64_t x1, uint32_t color);  // clipped input
  void FillRect(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t color);
  void Segment(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t color, int width, bool include_end);
  void ThinLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t color, bool include_end);
  void ThickLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t color, int width);
  void DrawRound(int cx, int cy, int r, uint32_t color, const void* sweep);
  template <typename PointAt>
  void Polylines(PointAt point_at, const int32_t* counts, int runs);
  template <int kOp>
  void Combine(int dx, int dy, int w, int h, const Surface& src, int sx, int sy);

  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
};

}  // namespace platform
