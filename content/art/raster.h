// The small rasteriser the artwork is drawn with: shapes are kept at eight samples per pixel in each
// direction and turned into pixel coverage only when they are painted, so edges and letters come out
// anti-aliased, outlines are true offsets of the shape, and everything is plain integer and double
// arithmetic (the same sources give the same bytes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace content::art {

inline constexpr int kSub = 4;  // samples per pixel along each axis

// 0xRRGGBB helpers.
constexpr uint32_t Rgb(int r, int g, int b) {
  return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}
uint32_t Mix(uint32_t from, uint32_t to, double t);  // t = 0 gives from, 1 gives to

// A region of a w x h pixel area, as a sample grid of coverage 0..255 per sample.
class Shape {
 public:
  Shape() = default;
  Shape(int w, int h);

  int width() const { return w_; }
  int height() const { return h_; }
  bool Empty() const;

  // Coverage of pixel (x, y), 0..255 (0 outside the area).
  int Coverage(int x, int y) const;

  // Adds (union) a figure, coordinates in pixels with (0, 0) the top-left corner of the area.
  void AddRect(double x0, double y0, double x1, double y1, double radius = 0);
  void AddDisc(double cx, double cy, double r);
  void AddEllipse(double cx, double cy, double rx, double ry);
  void AddPolygon(const std::vector<double>& xy);  // x0, y0, x1, y1, ...; even-odd
  void Add(const Shape& other);                     // union
  void Remove(const Shape& other);                  // difference

  // The set of samples within r pixels of the shape (a round offset), always including the shape.
  Shape Grown(double r) const;
  // The shape moved by whole pixels; what leaves the area is lost.
  Shape Moved(int dx, int dy) const;

  // Bounding box of the covered samples in pixels (x0, y0 inclusive, x1, y1 exclusive, fractional).
  bool Bounds(double* x0, double* y0, double* x1, double* y1) const;

  uint8_t& At(int sx, int sy) { return s_[static_cast<size_t>(sy) * sw_ + sx]; }
  uint8_t At(int sx, int sy) const { return s_[static_cast<size_t>(sy) * sw_ + sx]; }
  int SampleWidth() const { return sw_; }
  int SampleHeight() const { return sh_; }

 private:
  int w_ = 0, h_ = 0, sw_ = 0, sh_ = 0;
  std::vector<uint8_t> s_;
};

// Text set with the game's typeface at kSub times the size, then condensed and slanted as asked.
enum class Face { kRegular, kBold };

struct TextLook {
  Face face = Face::kBold;
  double em = 16;         // pixel size of the em
  double condense = 1.0;  // horizontal scale
  double slant = 0.0;     // horizontal shift per pixel of height above the baseline
};

// The letters of one text, as a sample grid with the pen origin known.
struct TextInk {
  int sw = 0, sh = 0;          // samples
  std::vector<uint8_t> a;      // coverage per sample
  int origin_x = 0;            // sample column of the pen's start
  int baseline = 0;            // sample row of the baseline
  double left = 0, right = 0;  // ink extent in pixels relative to the pen start
  double top = 0;              // ink extent above the baseline, pixels (positive up)
  double bottom = 0;           // ink extent below the baseline, pixels (positive down)
  double Width() const { return right - left; }
};

// Where the typeface files are; the builder points the font layer at them while it draws.
void SetFontFiles(const std::string& regular, const std::string& bold);
// Sets text; false when no font could be loaded.
bool SetText(std::string_view utf8, const TextLook& look, TextInk* ink);
// Cap height of the look (the height of "H" above the baseline), in pixels.
double CapHeight(const TextLook& look);
// Adds the ink to the shape with its pen start at (x, baseline) in pixels. Returns false when some ink
// falls outside the shape's area.
bool StampText(Shape& shape, const TextInk& ink, double x, double baseline);

// Colour by row: flat, a ramp from top to bottom over rows y0..y1, or up to four stops (two stops on
// the same row make a hard step).
struct Paint {
  int stops = 1;
  uint32_t color[4] = {0, 0, 0, 0};
  double at[4] = {0, 0, 0, 0};

  Paint() = default;
  Paint(uint32_t top, uint32_t bottom, double y0, double y1) : stops(2), color{top, bottom}, at{y0, y1} {}
  static Paint Flat(uint32_t c) {
    Paint p;
    p.color[0] = c;
    return p;
  }
  // A ramp with a glint: lighter above the middle, a step down at the middle, darker below.
  static Paint Gloss(uint32_t top, uint32_t bottom, double y0, double y1);
  uint32_t At(int y) const;
};

// A cell's picture while it is drawn: colour plus opacity per pixel. Anti-aliased edges blend into
// what is already opaque underneath, or into the backdrop the picture is seen on; a picture seen over
// the race scene has no such backdrop, and an anti-aliased edge over its transparent part is a fault
// (it would show as a light fringe), recorded in error().
class Canvas {
 public:
  Canvas(int w, int h, bool has_backdrop, uint32_t backdrop);

  int width() const { return w_; }
  int height() const { return h_; }
  bool Opaque(int x, int y) const { return opaque_[Index(x, y)] != 0; }
  uint32_t Color(int x, int y) const { return color_[Index(x, y)]; }

  // Hard-edged fill: every pixel covered at least min_coverage (1..255) becomes opaque paint.
  void Fill(const Shape& shape, const Paint& paint, int min_coverage = 128);
  // Anti-aliased fill: every covered pixel blends from what lies under it towards the paint.
  void Blend(const Shape& shape, const Paint& paint);

  void Fail(const std::string& message);
  const std::string& error() const { return error_; }

 private:
  size_t Index(int x, int y) const { return static_cast<size_t>(y) * w_ + x; }
  int w_, h_;
  bool has_backdrop_;
  uint32_t backdrop_;
  std::vector<uint32_t> color_;
  std::vector<uint8_t> opaque_;
  std::string error_;
};

}  // namespace content::art
