/*
 * Rasterises shapes and text into sample grids and paints them onto a pixel canvas. Figures and
 * stamped letters build up a Shape at kSub samples per pixel, which can be grown, moved or
 * combined before Canvas reduces it to coverage per pixel and colours it row by row through Paint.
 * Text comes from the platform font renderer at kSub times its size, so one rendered pixel becomes
 * one sample. The chosen font and the baseline cache are process-wide and unguarded, so text calls
 * must not run on several threads at once.
 */
#include "content/art/raster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "platform/font.h"

namespace content::art {

// Each channel is interpolated and rounded on its own, and t outside 0..1 is clamped. Halfway from
// 0x000000 to 0xFFFFFF gives 127.5 per channel, which rounds up to 0x808080.
uint32_t Mix(uint32_t from, uint32_t to, double t) {
  t = std::clamp(t, 0.0, 1.0);
  uint32_t out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const double a = static_cast<double>((from >> shift) & 0xFF);
    const double b = static_cast<double>((to >> shift) & 0xFF);
    const long c = std::lround(a + (b - a) * t);
    out |= static_cast<uint32_t>(std::clamp(c, 0L, 255L)) << shift;
  }
  return out;
}

// ---- Shape ----

Shape::Shape(int w, int h) : w_(w), h_(h), sw_(w * kSub), sh_(h * kSub), s_(static_cast<size_t>(sw_) * sh_, 0) {}

bool Shape::Empty() const {
  return std::all_of(s_.begin(), s_.end(), [](uint8_t v) { return v == 0; });
}

// Averages the pixel's 16 samples with rounding. With 8 of them at 255 the sum is 2040, and (2040
// + 8) / 16 = 128, so a half-covered pixel just reaches Fill's default threshold.
int Shape::Coverage(int x, int y) const {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0;
  int sum = 0;
  for (int j = 0; j < kSub; ++j) {
    const uint8_t* row = &s_[static_cast<size_t>(y * kSub + j) * sw_ + x * kSub];
    for (int i = 0; i < kSub; ++i) sum += row[i];
  }
  return (sum + kSub * kSub / 2) / (kSub * kSub);
}

namespace {

double SampleCentre(int i) { return (i + 0.5) / kSub; }

// Visits every sample whose centre lies in the pixel box, with its centre coordinates.
template <typename Inside>
void FillWhere(std::vector<uint8_t>& s, int sw, int sh, double x0, double y0, double x1, double y1, Inside inside) {
  // The index box is clipped to the grid and may run slightly wide; the inside test makes the
  // exact decision. Samples are only ever set, which is what makes every figure a union.
  const int i0 = std::max(0, static_cast<int>(std::floor(x0 * kSub)));
  const int j0 = std::max(0, static_cast<int>(std::floor(y0 * kSub)));
  const int i1 = std::min(sw, static_cast<int>(std::ceil(x1 * kSub)) + 1);
  const int j1 = std::min(sh, static_cast<int>(std::ceil(y1 * kSub)) + 1);
  for (int j = j0; j < j1; ++j)
    for (int i = i0; i < i1; ++i)
      if (inside(SampleCentre(i), SampleCentre(j))) s[static_cast<size_t>(j) * sw + i] = 255;
}

}  // namespace

void Shape::AddRect(double x0, double y0, double x1, double y1, double radius) {
  // Capping the radius at half the shorter side keeps the clamp ranges below in order: a 10 x 6
  // rectangle asked for radius 8 gets 3.
  const double r = std::min({radius, (x1 - x0) / 2, (y1 - y0) / 2});
  FillWhere(s_, sw_, sh_, x0, y0, x1, y1, [&](double px, double py) {
    // Right and bottom edges are excluded, so rectangles that share an edge do not both claim the
    // samples on it.
    if (px < x0 || px >= x1 || py < y0 || py >= y1) return false;
    if (r <= 0) return true;
    // The nearest point of the rectangle inset by r; only in the corners do both coordinates
    // differ from it, so only corners are rounded.
    const double cx = std::clamp(px, x0 + r, x1 - r);
    const double cy = std::clamp(py, y0 + r, y1 - r);
    return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r;
  });
}

void Shape::AddDisc(double cx, double cy, double r) { AddEllipse(cx, cy, r, r); }

void Shape::AddEllipse(double cx, double cy, double rx, double ry) {
  FillWhere(s_, sw_, sh_, cx - rx, cy - ry, cx + rx, cy + ry, [&](double px, double py) {
    const double u = (px - cx) / rx, v = (py - cy) / ry;
    return u * u + v * v <= 1.0;
  });
}

void Shape::AddPolygon(const std::vector<double>& xy) {
  const size_t n = xy.size() / 2;
  if (n < 3) return;
  std::vector<double> xs;
  for (int j = 0; j < sh_; ++j) {
    const double py = SampleCentre(j);
    xs.clear();
    for (size_t k = 0; k < n; ++k) {
      const double ax = xy[2 * k], ay = xy[2 * k + 1];
      const double bx = xy[2 * ((k + 1) % n)], by = xy[2 * ((k + 1) % n) + 1];
      // The half-open test counts a vertex shared by a rising or falling pair of edges once, which
      // keeps the crossings paired. Horizontal edges never pass it, so by - ay is not zero here.
      if ((ay <= py && py < by) || (by <= py && py < ay)) xs.push_back(ax + (py - ay) * (bx - ax) / (by - ay));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t k = 0; k + 1 < xs.size(); k += 2) {
      // Finds the first sample whose centre is at or right of the crossing: x = 1.0 gives
      // ceil(3.5) = 4, centred at 1.125. The same rounding at the right end makes the span
      // half-open.
      const int i0 = std::max(0, static_cast<int>(std::ceil(xs[k] * kSub - 0.5)));
      const int i1 = std::min(sw_, static_cast<int>(std::ceil(xs[k + 1] * kSub - 0.5)));
      for (int i = i0; i < i1; ++i) s_[static_cast<size_t>(j) * sw_ + i] = 255;
    }
  }
}

// Samples are paired by index, so both shapes must have the same dimensions for the figures to
// line up.
void Shape::Add(const Shape& other) {
  for (size_t k = 0; k < s_.size() && k < other.s_.size(); ++k) s_[k] = std::max(s_[k], other.s_[k]);
}

void Shape::Remove(const Shape& other) {
  // Scales by what the other shape leaves free, so soft letter edges stay soft: 255 less a sample
  // of 128 leaves 127.
  for (size_t k = 0; k < s_.size() && k < other.s_.size(); ++k)
    s_[k] = static_cast<uint8_t>(s_[k] * (255 - other.s_[k]) / 255);
}

namespace {

// One-dimensional squared distance transform (lower envelope of parabolas) of f into d.
void DistanceLine(const double* f, int n, double* d, int* v, double* z) {
  // Position where the parabolas rooted at q and p meet. With f zero at both 0 and 2 this is 4 / 4
  // = 1, halfway between them.
  auto cross = [&](int q, int p) {
    return ((f[q] + static_cast<double>(q) * q) - (f[p] + static_cast<double>(p) * p)) / (2.0 * q - 2.0 * p);
  };
  // v[0..k] holds the roots of the parabolas on the envelope and z[k]..z[k + 1] the stretch where
  // v[k] is lowest, so z needs n + 1 entries. A new parabola that starts at or before the last
  // one's stretch hides it, and the last one is dropped.
  int k = 0;
  v[0] = 0;
  z[0] = -std::numeric_limits<double>::infinity();
  z[1] = std::numeric_limits<double>::infinity();
  for (int q = 1; q < n; ++q) {
    double s = cross(q, v[k]);
    while (s <= z[k]) {  // z[0] is minus infinity, so k stays at 0 or above
      --k;
      s = cross(q, v[k]);
    }
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = std::numeric_limits<double>::infinity();
  }
  k = 0;
  for (int q = 0; q < n; ++q) {
    while (z[k + 1] < q) ++k;
    const double dq = static_cast<double>(q - v[k]);
    d[q] = dq * dq + f[v[k]];
  }
}

}  // namespace

// Runs the distance transform down the columns and then along the rows, which together give the
// squared distance in samples to the nearest sample of at least 128.
Shape Shape::Grown(double r) const {
  Shape out(w_, h_);
  const double far = 1e18;
  const int n = std::max(sw_, sh_);
  std::vector<double> grid(static_cast<size_t>(sw_) * sh_);
  for (size_t k = 0; k < s_.size(); ++k) grid[k] = s_[k] >= 128 ? 0.0 : far;
  // The work buffers serve both passes, hence the length of the longer side.
  std::vector<double> f(n), d(n), z(n + 1);
  std::vector<int> v(n);
  for (int i = 0; i < sw_; ++i) {
    for (int j = 0; j < sh_; ++j) f[j] = grid[static_cast<size_t>(j) * sw_ + i];
    DistanceLine(f.data(), sh_, d.data(), v.data(), z.data());
    for (int j = 0; j < sh_; ++j) grid[static_cast<size_t>(j) * sw_ + i] = d[j];
  }
  for (int j = 0; j < sh_; ++j) {
    double* row = &grid[static_cast<size_t>(j) * sw_];
    std::copy(row, row + sw_, f.begin());
    DistanceLine(f.data(), sw_, d.data(), v.data(), z.data());
    std::copy(d.begin(), d.begin() + sw_, row);
  }
  const double limit = (r * kSub) * (r * kSub);
  // For r = 1.5 the limit is 6 * 6 = 36. Samples beyond it keep their old value, so faint ones
  // below 128 survive without having grown.
  for (size_t k = 0; k < s_.size(); ++k) out.s_[k] = grid[k] <= limit ? 255 : s_[k];
  return out;
}

Shape Shape::Moved(int dx, int dy) const {
  Shape out(w_, h_);
  const int di = dx * kSub, dj = dy * kSub;
  for (int j = 0; j < sh_; ++j) {
    const int tj = j + dj;
    if (tj < 0 || tj >= sh_) continue;
    for (int i = 0; i < sw_; ++i) {
      const int ti = i + di;
      if (ti >= 0 && ti < sw_) out.s_[static_cast<size_t>(tj) * sw_ + ti] = s_[static_cast<size_t>(j) * sw_ + i];
    }
  }
  return out;
}

// Any nonzero sample counts, however faint. Samples 4 to 7 give 1.0 to 2.0, and an empty shape
// returns false with the outputs untouched.
bool Shape::Bounds(double* x0, double* y0, double* x1, double* y1) const {
  int i0 = sw_, j0 = sh_, i1 = -1, j1 = -1;
  for (int j = 0; j < sh_; ++j)
    for (int i = 0; i < sw_; ++i)
      if (s_[static_cast<size_t>(j) * sw_ + i]) {
        i0 = std::min(i0, i);
        i1 = std::max(i1, i);
        j0 = std::min(j0, j);
        j1 = std::max(j1, j);
      }
  if (i1 < 0) return false;
  *x0 = static_cast<double>(i0) / kSub;
  *y0 = static_cast<double>(j0) / kSub;
  *x1 = static_cast<double>(i1 + 1) / kSub;
  *y1 = static_cast<double>(j1 + 1) / kSub;
  return true;
}

// ---- text ----

namespace {

std::string g_regular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
std::string g_bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const std::string* g_current = nullptr;

void UseFace(Face face) {
  const std::string* want = face == Face::kBold ? &g_bold : &g_regular;
  // Compares addresses, not text, so the font layer is called only when the face changes.
  if (g_current != want) {
    platform::SetFontPath(*want);
    g_current = want;
  }
}

struct RawInk {
  std::vector<std::tuple<int, int, uint8_t>> samples;
};

// Callback for platform::RenderText; context must point to a RawInk.
void Collect(void* context, int x, int y, uint8_t alpha) {
  if (alpha) static_cast<RawInk*>(context)->samples.emplace_back(x, y, alpha);
}

// Sample row of the baseline for text rendered at (0, 0): one below the lowest row of "H".
bool BaselineOf(Face face, int px, int* baseline, int* cap_top) {
  static std::map<std::pair<int, int>, std::pair<int, int>> cache;
  const auto key = std::make_pair(static_cast<int>(face), px);
  auto it = cache.find(key);
  if (it == cache.end()) {
    UseFace(face);
    RawInk ink;
    // A failure returns before anything is cached, so the next call tries again.
    if (!platform::RenderText("H", 0, 0, px, Collect, &ink) || ink.samples.empty()) return false;
    int lowest = std::numeric_limits<int>::min(), highest = std::numeric_limits<int>::max();
    for (const auto& [x, y, a] : ink.samples) {
      // Faint anti-aliased rows are ignored so that they cannot push the baseline or cap line
      // outwards.
      if (a < 128) continue;
      lowest = std::max(lowest, y);
      highest = std::min(highest, y);
    }
    it = cache.emplace(key, std::make_pair(lowest + 1, highest)).first;
  }
  *baseline = it->second.first;
  *cap_top = it->second.second;
  return true;
}

}  // namespace

void SetFontFiles(const std::string& regular, const std::string& bold) {
  g_regular = regular;
  g_bold = bold;
  // The strings keep their addresses when their contents change, so without this reset UseFace
  // would go on using the old file.
  g_current = nullptr;
}

// Returns 0 when the font cannot be rendered.
double CapHeight(const TextLook& look) {
  const int px = static_cast<int>(std::lround(look.em * kSub));
  int baseline = 0, cap_top = 0;
  if (!BaselineOf(look.face, px, &baseline, &cap_top)) return 0;
  return static_cast<double>(baseline - cap_top) / kSub;
}

bool SetText(std::string_view utf8, const TextLook& look, TextInk* out) {
  const int px = static_cast<int>(std::lround(look.em * kSub));
  int baseline = 0, cap_top = 0;
  if (!BaselineOf(look.face, px, &baseline, &cap_top)) return false;
  UseFace(look.face);
  RawInk raw;
  if (!platform::RenderText(utf8, 0, 0, px, Collect, &raw)) return false;
  *out = TextInk{};
  // Text without ink, such as a lone space, succeeds with an empty grid and zero width.
  if (raw.samples.empty()) return true;
  // Native ink box, relative to the pen start (x 0) and the baseline.
  int nx0 = std::numeric_limits<int>::max(), ny0 = nx0, nx1 = std::numeric_limits<int>::min(), ny1 = nx1;
  for (const auto& [x, y, a] : raw.samples) {
    nx0 = std::min(nx0, x);
    nx1 = std::max(nx1, x);
    ny0 = std::min(ny0, y - baseline);
    ny1 = std::max(ny1, y - baseline);
  }
  const int nw = nx1 - nx0 + 1, nh = ny1 - ny0 + 1;
  std::vector<uint8_t> native(static_cast<size_t>(nw) * nh, 0);
  for (const auto& [x, y, a] : raw.samples)
    native[static_cast<size_t>(y - baseline - ny0) * nw + (x - nx0)] = a;

  // Output box: the native box condensed, then slanted by its height above the baseline.
  const double c = look.condense, sl = look.slant;
  // Rows above the baseline have negative yn, so a positive slant moves them right: with slant
  // 0.25, yn = -20 shifts by 5 samples.
  auto out_x = [&](double xn, double yn) { return xn * c + sl * (-yn); };
  const double xs[4] = {out_x(nx0, ny0), out_x(nx1 + 1, ny0), out_x(nx0, ny1 + 1), out_x(nx1 + 1, ny1 + 1)};
  const int ox0 = static_cast<int>(std::floor(*std::min_element(xs, xs + 4))) - 1;
  const int ox1 = static_cast<int>(std::ceil(*std::max_element(xs, xs + 4))) + 1;
  out->sw = ox1 - ox0 + 1;
  out->sh = nh;
  out->origin_x = -ox0;
  out->baseline = -ny0;
  out->a.assign(static_cast<size_t>(out->sw) * out->sh, 0);
  int ix0 = out->sw, ix1 = -1;
  for (int j = 0; j < nh; ++j) {
    const double yn = ny0 + j + 0.5;
    for (int i = 0; i < out->sw; ++i) {
      const double xo = ox0 + i + 0.5;
      // Works backwards from each output sample to its source column, so that widening leaves no
      // gaps. This divides by condense, which must therefore not be zero.
      const int xn = static_cast<int>(std::floor((xo - sl * (-yn)) / c));
      if (xn < nx0 || xn > nx1) continue;
      const uint8_t a = native[static_cast<size_t>(j) * nw + (xn - nx0)];
      if (!a) continue;
      out->a[static_cast<size_t>(j) * out->sw + i] = a;
      ix0 = std::min(ix0, i);
      ix1 = std::max(ix1, i);
    }
  }
  out->left = static_cast<double>(ix0 - out->origin_x) / kSub;
  out->right = static_cast<double>(ix1 + 1 - out->origin_x) / kSub;
  out->top = static_cast<double>(out->baseline) / kSub;
  out->bottom = static_cast<double>(out->sh - out->baseline) / kSub;
  return true;
}

// The position snaps to whole samples: x = 10.3 lands on column 41. Ink outside the area is
// dropped while the rest is still stamped, and overlapping ink keeps the larger value instead of
// adding up.
bool StampText(Shape& shape, const TextInk& ink, double x, double baseline) {
  const int oi = static_cast<int>(std::lround(x * kSub)) - ink.origin_x;
  const int oj = static_cast<int>(std::lround(baseline * kSub)) - ink.baseline;
  bool inside = true;
  for (int j = 0; j < ink.sh; ++j)
    for (int i = 0; i < ink.sw; ++i) {
      const uint8_t a = ink.a[static_cast<size_t>(j) * ink.sw + i];
      if (!a) continue;
      const int ti = oi + i, tj = oj + j;
      if (ti < 0 || tj < 0 || ti >= shape.SampleWidth() || tj >= shape.SampleHeight()) {
        inside = false;
        continue;
      }
      shape.At(ti, tj) = std::max(shape.At(ti, tj), a);
    }
  return inside;
}

// ---- painting ----

Paint Paint::Gloss(uint32_t top, uint32_t bottom, double y0, double y1) {
  // The two middle stops share a row to form the step. Over rows 0 to 10, row 4 is 0.9 of the way
  // from the first colour to the second, while row 5 is 0.1 of the way from the third to the
  // fourth.
  Paint p;
  p.stops = 4;
  const double mid = (y0 + y1) / 2.0;
  p.color[0] = top;
  p.color[1] = Mix(top, bottom, 0.4);
  p.color[2] = Mix(top, bottom, 0.72);
  p.color[3] = bottom;
  p.at[0] = y0;
  p.at[1] = mid;
  p.at[2] = mid;
  p.at[3] = y1;
  return p;
}

uint32_t Paint::At(int y) const {
  const double v = y + 0.5;
  if (stops == 1 || v <= at[0]) return color[0];
  // Stops must be in ascending order. Of two stops on one row the second is never the first to
  // pass the test, so the division is never by zero.
  for (int k = 1; k < stops; ++k)
    if (v < at[k]) return Mix(color[k - 1], color[k], (v - at[k - 1]) / (at[k] - at[k - 1]));
  return color[stops - 1];
}

Canvas::Canvas(int w, int h, bool has_backdrop, uint32_t backdrop)
    : w_(w), h_(h), has_backdrop_(has_backdrop), backdrop_(backdrop),
      color_(static_cast<size_t>(w) * h, 0xFFFFFF), opaque_(static_cast<size_t>(w) * h, 0) {}

// Replaces whatever lies underneath without mixing, so it needs no backdrop.
void Canvas::Fill(const Shape& shape, const Paint& paint, int min_coverage) {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x)
      if (shape.Coverage(x, y) >= min_coverage) {
        color_[Index(x, y)] = paint.At(y);
        opaque_[Index(x, y)] = 1;
      }
}

// Each call mixes over the previous result, so blending the same edge twice makes it denser: white
// at coverage 128 over black gives 128, then 192.
void Canvas::Blend(const Shape& shape, const Paint& paint) {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      const int cov = shape.Coverage(x, y);
      if (cov == 0) continue;
      const size_t k = Index(x, y);
      uint32_t under;
      if (opaque_[k]) {
        under = color_[k];
      } else if (has_backdrop_) {
        under = backdrop_;
      } else if (cov == 255) {
        // At full coverage the colour underneath has no effect, so the paint itself stands in for
        // it.
        under = paint.At(y);
      } else {
        Fail("an anti-aliased edge at (" + std::to_string(x) + ", " + std::to_string(y) +
             ") lies over the transparent part");
        // Only this pixel is left transparent; the rest of the shape is still drawn.
        continue;
      }
      color_[k] = Mix(under, paint.At(y), cov / 255.0);
      opaque_[k] = 1;
    }
}

void Canvas::Fail(const std::string& message) {
  // Keeps the first message, since one bad edge can report many pixels.
  if (error_.empty()) error_ = message;
}

}  // namespace content::art
