// The drawing surface. Every public call clips its shape to the surface here; the span, line and copy
// loops below that are marked "clipped input" never test bounds again.
#include "platform/surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/font.h"
#include "platform/unit_direction.h"

namespace platform {
namespace {

constexpr int kMaxSide = 1 << 16;
// Radii above this count as this (a circle that large is a straight line across any surface).
constexpr int64_t kMaxRadius = int64_t{1} << 30;
// Edges held on the stack by a polygon call; a larger call uses a buffer kept by the thread.
constexpr int kStackEdges = 64;

// Spans at least this long are filled with the processor's string store, which writes whole cache
// lines without reading them first; shorter ones with vector stores, which start faster.
#if defined(__x86_64__) && defined(__GNUC__)
constexpr int64_t kStringFillPixels = 256;
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define QUIRVANE_AVX2_FILL 1
// 256-bit stores where the processor has them (checked once): half as many stores in flight per span.
__attribute__((target("avx2"))) void FillPixelsAvx2(uint32_t* p, int64_t n, uint32_t c) {  // n >= 8
  const __m256i v = _mm256_set1_epi32(static_cast<int>(c));
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), v);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i + 8), v);
  }
  if (i + 8 <= n) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), v);
    i += 8;
  }
  if (i < n) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + n - 8), v);
}
const bool kHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// n pixels from p set to c.
inline void FillPixels(uint32_t* p, int64_t n, uint32_t c) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__)
  if (n >= kStringFillPixels) {
    asm volatile("rep stosl" : "+D"(p), "+c"(n) : "a"(c) : "memory");
    return;
  }
#endif
#if defined(QUIRVANE_AVX2_FILL)
  if (n >= 16 && kHasAvx2) {
    FillPixelsAvx2(p, n, c);
    return;
  }
#endif
#if defined(__SSE2__)
  if (n >= 4) {
    // Eight pixels a step, then one or two stores for the rest, the last one overlapping.
    const __m128i v = _mm_set1_epi32(static_cast<int>(c));
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 4), v);
    }
    if (i + 4 <= n) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
      i += 4;
    }
    if (i < n) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + n - 4), v);
    return;
  }
#endif
  if (n >= 4) {  // without vector stores (other processors, WebAssembly): plain stores
    for (int64_t i = 0; i < n; ++i) p[i] = c;
    return;
  }
  if (n >= 2) {  // two or three: two pairs, overlapping for three
    const uint64_t pair = (uint64_t{c} << 32) | c;
    std::memcpy(p, &pair, sizeof pair);
    std::memcpy(p + n - 2, &pair, sizeof pair);
  } else if (n == 1) {
    *p = c;
  }
}

enum class CombineOp { Or, And, Copy };

// d[i] = d[i] op s[i] for n pixels of two rows that do not overlap.
template <CombineOp kOp>
inline void CombineRow(uint32_t* d, const uint32_t* s, int64_t n) {
  if constexpr (kOp == CombineOp::Copy) {
    std::memcpy(d, s, static_cast<size_t>(n) * sizeof(uint32_t));
    return;
  }
  int64_t i = 0;
#if defined(__SSE2__)
  if (n >= 4) {
    auto step = [&](int64_t k) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
      const __m128i r = kOp == CombineOp::Or ? _mm_or_si128(a, b) : _mm_and_si128(a, b);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), r);
    };
    for (; i + 4 <= n; i += 4) step(i);
    // The last four again: OR and AND give the same pixel when applied twice.
    if (i < n) step(n - 4);
    return;
  }
#endif
  for (; i < n; ++i) d[i] = kOp == CombineOp::Or ? (d[i] | s[i]) : (d[i] & s[i]);
}

template <CombineOp kOp>
inline uint32_t CombinePixel(uint32_t d, uint32_t s) {
  return kOp == CombineOp::Or ? (d | s) : kOp == CombineOp::And ? (d & s) : s;
}

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}

// floor((a * b + c) / d) and its remainder, for d > 0, |a|, |b| < 2^35 and |c|, d < 2^40, the
// quotient clamped to +-2^40 (every caller limits it to a smaller range anyway). The product may not fit
// in 64 bits: the quotient is estimated in double precision, within a unit or two, and then corrected
// with the remainder, which is small and so comes out exact from wrapping 64-bit arithmetic.
int64_t FloorMulDiv(int64_t a, int64_t b, int64_t c, int64_t d, int64_t* remainder = nullptr) {
  constexpr int64_t kLimit = int64_t{1} << 40;
  const double estimate =
      std::floor((static_cast<double>(a) * static_cast<double>(b) + static_cast<double>(c)) / static_cast<double>(d));
  if (remainder) *remainder = 0;
  if (estimate > static_cast<double>(kLimit)) return kLimit;
  if (estimate < -static_cast<double>(kLimit)) return -kLimit;
  int64_t q = static_cast<int64_t>(estimate);
  int64_t r = static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b) + static_cast<uint64_t>(c) -
                                   static_cast<uint64_t>(q) * static_cast<uint64_t>(d));
  while (r < 0) {
    --q;
    r += d;
  }
  while (r >= d) {
    ++q;
    r -= d;
  }
  if (remainder) *remainder = r;
  return q;
}

// ceil(a * b / d) under the same conditions.
int64_t CeilMulDiv(int64_t a, int64_t b, int64_t d) { return -FloorMulDiv(-a, b, 0, d); }

// Largest k >= 0 with 4 k^2 <= t (t >= 0, t < 2^62).
int64_t HalfIsqrt(int64_t t) {
  auto k = static_cast<int64_t>(std::sqrt(static_cast<double>(t)) * 0.5);
  while (4 * (k + 1) * (k + 1) <= t) ++k;
  while (k > 0 && 4 * k * k > t) --k;
  return k;
}

// HalfIsqrt for a t no larger than at the previous call, with q = 4 k^2 kept alongside: k only falls,
// a step at a time while that is quick, from a fresh square root otherwise.
inline void HalfIsqrtDown(int64_t t, int64_t* k, int64_t* q) {
  for (int i = 0; i < 8; ++i) {
    if (*q <= t) return;
    *q -= 8 * *k - 4;
    --*k;
  }
  if (*q <= t) return;
  *k = HalfIsqrt(t);
  *q = 4 * *k * *k;
}

// A double clamped into [lo, hi] and converted; NaN gives lo.
int64_t ClampToInt(double v, int64_t lo, int64_t hi) {
  if (!(v > static_cast<double>(lo))) return lo;
  if (v >= static_cast<double>(hi)) return hi;
  return static_cast<int64_t>(v);
}

// One non-horizontal polygon edge, oriented downwards, active on rows [y_begin, y_end). x is the first
// pixel of the current row whose centre lies at or right of the edge's crossing with the row's centre
// line; it steps exactly with an integer remainder.
struct Edge {
  int64_t y_begin, y_end;
  int64_t x;
  int64_t q, s, d, r;  // x advances by q per row plus one when the remainder r runs below 0
};

// Builds the edge from a to b into *out; false when it crosses no row centre of the surface.
bool MakeEdge(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t height, Edge* out) {
  if (ay == by) return false;
  if (ay > by) {
    std::swap(ax, bx);
    std::swap(ay, by);
  }
  // Row y is crossed when its centre y + 0.5 lies in [ay, by).
  Edge e{};
  e.y_begin = std::max<int64_t>(ay, 0);
  e.y_end = std::min<int64_t>(by, height);
  if (e.y_begin >= e.y_end) return false;
  // Crossing at row y: ax + ((2(y - ay) + 1) dx - dy) / (2 dy) + 0.5; its ceiling minus 0.5 is
  // ax + ceil(n / d) with n = (2(y - ay) + 1) dx - dy, d = 2 dy. n grows by 2 dx per row.
  const int64_t dx = bx - ax, dy = by - ay;
  e.d = 2 * dy;
  // ceil(n / d) = -floor(-n / d), and the remainder of that floor is ceil(n / d) d - n.
  const int64_t c = -FloorMulDiv(-(2 * (e.y_begin - ay) + 1), dx, dy, e.d, &e.r);
  e.x = ax + c;
  e.q = FloorDiv(2 * dx, e.d);
  e.s = 2 * dx - e.q * e.d;  // in [0, d)
  *out = e;
  return true;
}

void Advance(Edge& e) {
  e.x += e.q;
  e.r -= e.s;
  if (e.r < 0) {
    e.x += 1;
    e.r += e.d;
  }
}

// Limits the steps [*i_lo, *i_hi] of a thin line (see Surface::ThinLine) to those whose pixels lie on
// a surface major_len long along the line's major axis and minor_len across it; may leave it empty.
void ClipSteps(int64_t major0, int64_t minor0, int64_t major_sign, int64_t minor_sign, int64_t major_len,
               int64_t minor_len, int64_t n, int64_t a, int64_t* i_lo_out, int64_t* i_hi_out) {
  int64_t& i_lo = *i_lo_out;
  int64_t& i_hi = *i_hi_out;
  if (major_sign > 0) {
    i_lo = std::max(i_lo, -major0);
    i_hi = std::min(i_hi, major_len - 1 - major0);
  } else {
    i_lo = std::max(i_lo, major0 - (major_len - 1));
    i_hi = std::min(i_hi, major0);
  }
  if (i_lo > i_hi) return;
  // The minor offsets f that stay on the surface, then the steps that have them (f never decreases).
  int64_t f_lo = minor_sign > 0 ? -minor0 : minor0 - (minor_len - 1);
  const int64_t f_hi = minor_sign > 0 ? minor_len - 1 - minor0 : minor0;
  f_lo = std::max<int64_t>(f_lo, 0);
  if (f_hi < f_lo || (a == 0 && f_lo > 0)) {
    i_lo = i_hi + 1;
    return;
  }
  if (a == 0) return;
  if (f_lo > 0) i_lo = std::max(i_lo, CeilMulDiv(2 * f_lo - 1, n, 2 * a));
  i_hi = std::min(i_hi, CeilMulDiv(2 * f_hi + 1, n, 2 * a) - 1);
}

// Fills the even-odd interior of edges already limited to the surface's rows, from row y_first up to
// (not including) y_end, in color; clipped input in y, spans clipped to [0, width) here. Edges join an
// active list (copies, kept in order of x) on their first row and leave it after their last; between two
// such events a row costs one step per active edge and its spans, and rows between vertical edges only
// repeat the spans of the first. The list is re-sorted when edges cross: a row's pixels depend only on
// its crossings as a set, so any order of equal crossings gives the same spans.
void FillEdges(uint32_t* pixels, int64_t width, Edge* edges, int64_t count, int64_t y_first, int64_t y_end,
               uint32_t color) {
  if (count <= 16) {
    for (int64_t i = 1; i < count; ++i) {
      const Edge e = edges[i];
      int64_t j = i;
      for (; j > 0 && edges[j - 1].y_begin > e.y_begin; --j) edges[j] = edges[j - 1];
      edges[j] = e;
    }
  } else {
    std::sort(edges, edges + count, [](const Edge& a, const Edge& b) { return a.y_begin < b.y_begin; });
  }
  thread_local std::vector<Edge> big_active;
  Edge stack_active[kStackEdges];
  Edge* act = stack_active;
  if (count > kStackEdges) {
    if (big_active.size() < static_cast<size_t>(count)) big_active.resize(static_cast<size_t>(count));
    act = big_active.data();
  }
  auto sort_by_x = [&](int64_t n) {
    for (int64_t i = 1; i < n; ++i) {
      if (act[i - 1].x <= act[i].x) continue;
      const Edge e = act[i];
      int64_t j = i;
      for (; j > 0 && act[j - 1].x > e.x; --j) act[j] = act[j - 1];
      act[j] = e;
    }
  };
  auto spans = [&](uint32_t* row, int64_t n) {
    // Even-odd: pixels from each odd crossing up to (not including) the next.
    for (int64_t i = 0; i + 1 < n; i += 2) {
      const int64_t x0 = std::max<int64_t>(act[i].x, 0);
      const int64_t x1 = std::min<int64_t>(act[i + 1].x, width) - 1;
      if (x0 <= x1) FillPixels(row + x0, x1 - x0 + 1, color);
    }
  };
  int64_t n = 0, next = 0, y = y_first;
  while (y < y_end) {
    // Edges past their last row leave; edges starting on this row join.
    int64_t kept = 0;
    for (int64_t i = 0; i < n; ++i)
      if (act[i].y_end > y) act[kept++] = act[i];
    n = kept;
    while (next < count && edges[next].y_begin <= y) act[n++] = edges[next++];
    if (n == 0) {
      if (next >= count) break;
      y = edges[next].y_begin;
      continue;
    }
    // The rows up to the next start or end share this list.
    int64_t stop = next < count ? edges[next].y_begin : y_end;
    bool vertical = true;
    for (int64_t i = 0; i < n; ++i) {
      stop = std::min(stop, act[i].y_end);
      vertical = vertical && act[i].q == 0 && act[i].s == 0;
    }
    uint32_t* row = pixels + y * width;
    sort_by_x(n);
    if (vertical) {  // the same spans on every row
      for (; y < stop; ++y, row += width) spans(row, n);
      continue;
    }
    if (n == 2) {
      // One span per row, both edges stepped in locals.
      Edge& a = act[0];
      Edge& b = act[1];
      int64_t ax = a.x, ar = a.r, bx = b.x, br = b.r;
      const int64_t aq = a.q, as = a.s, ad = a.d, bq = b.q, bs = b.s, bd = b.d;
      for (; y < stop; ++y, row += width) {
        const int64_t x0 = std::max<int64_t>(std::min(ax, bx), 0);
        const int64_t x1 = std::min<int64_t>(std::max(ax, bx), width) - 1;
        if (x0 <= x1) FillPixels(row + x0, x1 - x0 + 1, color);
        ax += aq;
        ar -= as;
        if (ar < 0) ax += 1, ar += ad;
        bx += bq;
        br -= bs;
        if (br < 0) bx += 1, br += bd;
      }
      a.x = ax, a.r = ar, b.x = bx, b.r = br;
      continue;
    }
    for (;;) {
      spans(row, n);
      // Step every edge, noting whether two have crossed.
      Advance(act[0]);
      bool in_order = true;
      for (int64_t i = 1; i < n; ++i) {
        Advance(act[i]);
        in_order = in_order && act[i - 1].x <= act[i].x;
      }
      if (++y >= stop) break;
      row += width;
      if (!in_order) sort_by_x(n);
    }
  }
}

// The counter-clockwise sweep of `degrees` from direction u1 to u2 (y up), both bounding rays included.
// With s(u, v) = u x v: v lies in a sweep of at most half a turn when s(u1, v) >= 0 and s(u2, v) <= 0,
// and in a larger one unless s(u2, v) > 0 and s(u1, v) < 0.
struct Sweep {
  double u1x, u1y, u2x, u2y, degrees;
};

// s(u, v) for v = (vx, vy); for fixed vy it never decreases or never increases as vx grows.
inline double Side(double ux, double uy, double vx, double vy) { return ux * vy - uy * vx; }

// The part of [a, b] (a <= b) where pred holds; empty when lo > hi. pred holds on a prefix of [a, b]
// when order > 0, on a suffix when order < 0, everywhere or nowhere when order is 0. guess estimates
// the boundary (the last x of a prefix, the one before a suffix); it is corrected by testing its
// neighbours, so the answer never depends on it.
template <typename Pred>
void TrueRange(int64_t a, int64_t b, double guess, int order, Pred pred, int64_t* lo, int64_t* hi) {
  if (order == 0) {
    const bool all = pred(a);
    *lo = all ? a : 1;
    *hi = all ? b : 0;
    return;
  }
  int64_t t = ClampToInt(std::floor(guess), a - 1, b);  // the last x outside a suffix, inside a prefix
  if (order > 0) {
    if (t >= a && !pred(t)) {
      do --t;
      while (t >= a && !pred(t));
    } else {
      while (t < b && pred(t + 1)) ++t;
    }
    *lo = a;
    *hi = t;
  } else {
    if (t >= a && pred(t)) {
      do --t;
      while (t >= a && pred(t));
    } else {
      while (t < b && !pred(t + 1)) ++t;
    }
    *lo = t + 1;
    *hi = b;
  }
}

struct TextContext {
  Surface* surface;
  uint32_t color;
};

// Text coverage: the letter colour blended over the pixel by alpha, rounded per channel.
void BlendGlyphPixel(void* context, int x, int y, uint8_t alpha) {
  auto* t = static_cast<TextContext*>(context);
  if (x < 0 || y < 0 || x >= t->surface->width() || y >= t->surface->height() || alpha == 0) return;
  uint32_t& p = t->surface->data()[static_cast<size_t>(y) * t->surface->width() + x];
  const uint32_t a = alpha, ia = 255 - alpha;
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t f = (t->color >> shift) & 0xFF, b = (p >> shift) & 0xFF;
    out |= ((f * a + b * ia + 127) / 255) << shift;
  }
  p = out;
}

}  // namespace

void Surface::Resize(int width, int height, uint32_t color) {
  width = std::clamp(width, 0, kMaxSide);
  height = std::clamp(height, 0, kMaxSide);
  if (width == 0 || height == 0) width = height = 0;
  width_ = width;
  height_ = height;
  pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), color);
}

uint32_t Surface::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

void Surface::SetPixel(int x, int y, uint32_t color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * width_ + x] = color;
}

// Clipped input: 0 <= y < height, 0 <= x0 <= x1 < width.
void Surface::FillSpan(int64_t y, int64_t x0, int64_t x1, uint32_t color) {
  FillPixels(pixels_.data() + static_cast<size_t>(y) * width_ + x0, x1 - x0 + 1, color);
}

void Surface::FillRect(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t color) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::max<int64_t>(x1, 0);
  y1 = std::max<int64_t>(y1, 0);
  x2 = std::min<int64_t>(x2, width_ - 1);
  y2 = std::min<int64_t>(y2, height_ - 1);
  if (x1 > x2 || y1 > y2) return;
  if (x1 == 0 && x2 == width_ - 1) {  // whole rows lie end to end: one span
    FillPixels(pixels_.data() + static_cast<size_t>(y1) * width_, (y2 - y1 + 1) * width_, color);
    return;
  }
  for (int64_t y = y1; y <= y2; ++y) FillSpan(y, x1, x2, color);
}

void Surface::FillBox(int x1, int y1, int x2, int y2, uint32_t color) { FillRect(x1, y1, x2, y2, color); }

void Surface::Box(int x1, int y1, int x2, int y2, uint32_t color) {
  const int64_t xa = std::min(x1, x2), xb = std::max(x1, x2);
  const int64_t ya = std::min(y1, y2), yb = std::max(y1, y2);
  if (fill_solid && xb - xa >= 2 && yb - ya >= 2) FillRect(xa + 1, ya + 1, xb - 1, yb - 1, fill_color);
  FillRect(xa, ya, xb, ya, color);
  FillRect(xa, yb, xb, yb, color);
  FillRect(xa, ya, xa, yb, color);
  FillRect(xb, ya, xb, yb, color);
}

void Surface::Line(int x1, int y1, int x2, int y2, uint32_t color) {
  Segment(x1, y1, x2, y2, color, draw_width, false);
}

void Surface::Segment(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t color, int width,
                      bool include_end) {
  if (width < 1 || width_ == 0) return;
  if (width == 1) {
    ThinLine(x1, y1, x2, y2, color, include_end);
  } else {
    ThickLine(x1, y1, x2, y2, color, width);
  }
}

// Step i = 0 .. n - 1 (n with include_end) along the major axis puts its pixel at minor offset
// f(i) = floor((2 i a + n) / (2 n)), a the minor extent: the nearest pixel, halves away from the start.
void Surface::ThinLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t color, bool include_end) {
  const int64_t dx = x2 - x1, dy = y2 - y1;
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const bool x_major = adx >= ady;
  const int64_t n = x_major ? adx : ady;
  const int64_t a = x_major ? ady : adx;
  if (n == 0) {
    if (include_end && x1 >= 0 && y1 >= 0 && x1 < width_ && y1 < height_) SetPixel(int(x1), int(y1), color);
    return;
  }
  const int64_t major0 = x_major ? x1 : y1, minor0 = x_major ? y1 : x1;
  const int64_t major_sign = (x_major ? dx : dy) < 0 ? -1 : 1;
  const int64_t minor_sign = (x_major ? dy : dx) < 0 ? -1 : 1;
  const int64_t major_len = x_major ? width_ : height_, minor_len = x_major ? height_ : width_;

  int64_t i_lo = 0, i_hi = include_end ? n : n - 1;
  // Every pixel lies in the box of the two points: a box off the surface draws nothing, and one on it
  // needs no clipping.
  if (std::max(x1, x2) < 0 || std::min(x1, x2) >= width_ || std::max(y1, y2) < 0 || std::min(y1, y2) >= height_)
    return;
  const bool inside = std::min(x1, x2) >= 0 && std::max(x1, x2) < width_ && std::min(y1, y2) >= 0 &&
                      std::max(y1, y2) < height_;
  if (!inside) ClipSteps(major0, minor0, major_sign, minor_sign, major_len, minor_len, n, a, &i_lo, &i_hi);
  if (i_lo > i_hi) return;

  // Clipped input from here: every step in [i_lo, i_hi] lands on the surface.
  if (a == 0 && x_major) {  // level: one span
    const int64_t xa = major0 + major_sign * i_lo, xb = major0 + major_sign * i_hi;
    FillSpan(minor0, std::min(xa, xb), std::max(xa, xb), color);
    return;
  }
  const int64_t two_n = 2 * n, two_a = 2 * a;
  int64_t rem = n, f = 0;  // step 0: offset 0, remainder n
  if (i_lo > 0) f = FloorMulDiv(2 * i_lo, a, n, two_n, &rem);
  const int64_t x = x_major ? major0 + major_sign * i_lo : minor0 + minor_sign * f;
  const int64_t y = x_major ? minor0 + minor_sign * f : major0 + major_sign * i_lo;
  const int64_t major_step = x_major ? major_sign : major_sign * width_;
  const int64_t minor_step = x_major ? minor_sign * width_ : minor_sign;
  uint32_t* p = pixels_.data() + y * width_ + x;
  int64_t steps = i_hi - i_lo + 1;
  if (a == 0) {  // vertical
    for (; steps > 0; --steps, p += major_step) *p = color;
    return;
  }
  for (;;) {
    *p = color;
    if (--steps == 0) break;
    p += major_step;
    rem += two_a;
    if (rem >= two_n) {
      rem -= two_n;
      p += minor_step;
    }
  }
}

// Every pixel whose centre lies within width / 2 of the segment. For even widths the segment runs through
// the top-left corners of its end pixels, so a horizontal line covers exactly `width` rows.
void Surface::ThickLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t color, int width) {
  const double off = (width % 2 == 0) ? -0.5 : 0.0;
  const double ax = static_cast<double>(x1) + off, ay = static_cast<double>(y1) + off;
  const double bx = static_cast<double>(x2) + off, by = static_cast<double>(y2) + off;
  const double radius = width * 0.5, r2 = radius * radius;
  const int64_t y_first = ClampToInt(std::floor(std::min(ay, by) - radius), 0, height_);
  const int64_t y_last = ClampToInt(std::ceil(std::max(ay, by) + radius), -1, height_ - 1);
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy, len = std::sqrt(len2);
  const double inf = std::numeric_limits<double>::infinity();
  for (int64_t y = y_first; y <= y_last; ++y) {
    const double yc = static_cast<double>(y);
    double lo = inf, hi = -inf;
    const double ea = yc - ay, eb = yc - by;
    if (ea * ea <= r2) {
      const double h = std::sqrt(r2 - ea * ea);
      lo = std::min(lo, ax - h);
      hi = std::max(hi, ax + h);
    }
    if (eb * eb <= r2) {
      const double h = std::sqrt(r2 - eb * eb);
      lo = std::min(lo, bx - h);
      hi = std::max(hi, bx + h);
    }
    if (len2 > 0.0) {
      // The band: projection onto the segment within [0, len2] and distance from its line <= radius.
      double band_lo = -inf, band_hi = inf;
      bool empty = false;
      if (dx != 0.0) {
        const double p = ax + (0.0 - ea * dy) / dx, q = ax + (len2 - ea * dy) / dx;
        band_lo = std::min(p, q);
        band_hi = std::max(p, q);
      } else if (!(ea * dy >= 0.0 && ea * dy <= len2)) {
        empty = true;
      }
      if (dy != 0.0) {
        const double p = ax + (ea * dx - radius * len) / dy, q = ax + (ea * dx + radius * len) / dy;
        band_lo = std::max(band_lo, std::min(p, q));
        band_hi = std::min(band_hi, std::max(p, q));
      } else if (!(std::fabs(ea * dx) <= radius * len)) {
        empty = true;
      }
      if (!empty && band_lo <= band_hi) {
        lo = std::min(lo, band_lo);
        hi = std::max(hi, band_hi);
      }
    }
    if (!(lo <= hi)) continue;
    const int64_t xs = ClampToInt(std::ceil(lo), 0, width_);
    const int64_t xe = ClampToInt(std::floor(hi), -1, width_ - 1);
    if (xs <= xe) FillSpan(y, xs, xe, color);
  }
}

// The ring and disc of a circle or pie, row by row. With a pen of width w the outline is the ring
// r - w/2 < d <= r + w/2 and the fill the disc d <= r - w/2; without a pen the fill is d <= r + 1/2.
// Distances are compared squared and doubled, so every test is exact in integers.
void Surface::DrawRound(int cx, int cy, int r, uint32_t color, const void* sweep_ptr) {
  if (r < 0 || width_ == 0) return;
  const auto* sweep = static_cast<const Sweep*>(sweep_ptr);
  const int64_t radius = std::min<int64_t>(r, kMaxRadius);
  const int64_t pen = draw_width >= 1 ? std::min(draw_width, 1 << 20) : 0;
  const bool fill = fill_solid;
  const int64_t outer = pen > 0 ? 2 * radius + pen : 2 * radius + 1;      // outline (or fill) limit
  const int64_t inner = pen > 0 ? 2 * radius - pen : 2 * radius + 1;      // fill limit
  const int64_t outer2 = outer * outer, inner2 = inner >= 0 ? inner * inner : -1;
  const int64_t reach = outer / 2 + 1;
  const int64_t y_first = std::max<int64_t>(int64_t{cy} - reach, 0);
  const int64_t y_last = std::min<int64_t>(int64_t{cy} + reach, height_ - 1);
  if (y_first > y_last || int64_t{cx} + reach < 0 || int64_t{cx} - reach >= width_) return;
  if (pen > 0 && !fill && inner2 >= 0) {
    // A ring around the whole surface leaves it untouched.
    const int64_t fx = std::max<int64_t>(std::llabs(int64_t{cx}), std::llabs(int64_t{cx} - (width_ - 1)));
    const int64_t fy = std::max<int64_t>(std::llabs(int64_t{cy}), std::llabs(int64_t{cy} - (height_ - 1)));
    if (fx <= kMaxRadius && fy <= kMaxRadius && 4 * (fx * fx + fy * fy) <= inner2) return;
  }
  const uint32_t fill_c = fill_color;
  const bool whole = !sweep || sweep->degrees >= 360.0;
  const double slope1 = whole ? 0.0 : sweep->u1x / sweep->u1y, slope2 = whole ? 0.0 : sweep->u2x / sweep->u2y;
  // s(u, v) falls along a row when uy > 0 and rises when uy < 0: s(u1, v) >= 0 then holds on a prefix
  // or a suffix of it, s(u2, v) <= 0 on the other one.
  const int order1 = whole || sweep->u1y == 0.0 ? 0 : (sweep->u1y > 0.0 ? 1 : -1);
  const int order2 = whole || sweep->u2y == 0.0 ? 0 : (sweep->u2y > 0.0 ? -1 : 1);
  const int64_t right = width_ - 1;

  // The pixels of row y inside the sweep, within [x0, x1] (on the surface): up to two runs.
  int64_t runs[2][2];
  int run_count = 0;
  auto find_runs = [&](int64_t y, int64_t x0, int64_t x1) {
    run_count = 0;
    // Each side test is monotone along the row, so each holds on one run; a side changes sign where
    // vx = ux vy / uy. That guess only starts the search, which ends on the exact answer.
    const double vy = static_cast<double>(int64_t{cy} - y);
    const double g1 = cx + vy * slope1, g2 = cx + vy * slope2;
    int64_t a0, a1, b0, b1;
    TrueRange(x0, x1, g1, order1, [&](int64_t x) { return Side(sweep->u1x, sweep->u1y, double(x - cx), vy) >= 0.0; },
              &a0, &a1);
    TrueRange(x0, x1, g2, order2, [&](int64_t x) { return Side(sweep->u2x, sweep->u2y, double(x - cx), vy) <= 0.0; },
              &b0, &b1);
    auto add = [&](int64_t lo, int64_t hi) {
      if (lo <= hi) runs[run_count][0] = lo, runs[run_count][1] = hi, ++run_count;
    };
    if (sweep->degrees <= 180.0) {
      add(std::max(a0, b0), std::min(a1, b1));
    } else if (a0 <= a1 && b0 <= b1 && a0 <= b1 + 1 && b0 <= a1 + 1) {
      add(std::min(a0, b0), std::max(a1, b1));  // the two runs touch: one
    } else {
      add(a0, a1);
      add(b0, b1);
    }
  };

  // Rows at the same distance above and below the centre share their spans (and, for a whole circle,
  // their pixels): each distance is worked out once, for the one or two of its rows on the surface.
  // Moving away from the centre row, both half widths only shrink.
  const int64_t c = cy;
  const int64_t dy_lo = c < y_first ? y_first - c : (c > y_last ? c - y_last : 0);
  const int64_t dy_hi = std::max(c - y_first, y_last - c);
  if (4 * dy_lo * dy_lo > outer2) return;
  int64_t k_out = HalfIsqrt(outer2 - 4 * dy_lo * dy_lo), q_out = 4 * k_out * k_out;
  int64_t k_in = -1, q_in = 0;
  if (inner2 >= 4 * dy_lo * dy_lo) k_in = HalfIsqrt(inner2 - 4 * dy_lo * dy_lo), q_in = 4 * k_in * k_in;
  uint32_t* const pixels = pixels_.data();
  for (int64_t dy = dy_lo; dy <= dy_hi; ++dy) {
    const int64_t dy4 = 4 * dy * dy;
    if (dy4 > outer2) break;
    HalfIsqrtDown(outer2 - dy4, &k_out, &q_out);
    if (k_in >= 0) {
      if (inner2 >= dy4) {
        HalfIsqrtDown(inner2 - dy4, &k_in, &q_in);
      } else {
        k_in = -1;
      }
    }
    const int64_t ya = c - dy, yb = c + dy;
    uint32_t* const row_a = ya >= y_first ? pixels + ya * width_ : nullptr;
    uint32_t* const row_b = dy != 0 && yb <= y_last ? pixels + yb * width_ : nullptr;
    if (whole) {
      auto put = [&](int64_t a, int64_t b, uint32_t span_color) {
        a = std::max<int64_t>(a, 0);
        b = std::min(b, right);
        if (a > b) return;
        if (row_a) FillPixels(row_a + a, b - a + 1, span_color);
        if (row_b) FillPixels(row_b + a, b - a + 1, span_color);
      };
      if (pen == 0) {
        if (fill) put(cx - k_out, cx + k_out, fill_c);
      } else if (k_in >= 0) {
        if (fill) put(cx - k_in, cx + k_in, fill_c);
        put(cx - k_out, cx - k_in - 1, color);
        put(cx + k_in + 1, cx + k_out, color);
      } else {
        put(cx - k_out, cx + k_out, color);
      }
      continue;
    }
    // Up to three spans, clipped to the surface: the fill inside, the outline left and right; each is
    // painted where it meets the sweep's runs on the row.
    int64_t lo[3], hi[3];
    uint32_t col[3];
    int count = 0;
    auto add = [&](int64_t a, int64_t b, uint32_t span_color) {
      a = std::max<int64_t>(a, 0);
      b = std::min(b, right);
      if (a <= b) lo[count] = a, hi[count] = b, col[count] = span_color, ++count;
    };
    if (pen == 0) {
      if (fill) add(cx - k_out, cx + k_out, fill_c);
    } else if (k_in >= 0) {
      if (fill) add(cx - k_in, cx + k_in, fill_c);
      add(cx - k_out, cx - k_in - 1, color);
      add(cx + k_in + 1, cx + k_out, color);
    } else {
      add(cx - k_out, cx + k_out, color);
    }
    if (count == 0) continue;
    for (uint32_t* row : {row_a, row_b}) {
      if (!row) continue;
      find_runs(row == row_a ? ya : yb, std::max<int64_t>(cx - k_out, 0), std::min(cx + k_out, right));
      for (int j = 0; j < run_count; ++j)
        for (int k = 0; k < count; ++k) {
          const int64_t a = std::max(lo[k], runs[j][0]), b = std::min(hi[k], runs[j][1]);
          if (a <= b) FillPixels(row + a, b - a + 1, col[k]);
        }
    }
  }
}

void Surface::Circle(int cx, int cy, int r, uint32_t color) { DrawRound(cx, cy, r, color, nullptr); }

void Surface::Pie(int cx, int cy, int r, uint32_t color, double from_deg, double to_deg) {
  if (r < 0 || width_ == 0 || !std::isfinite(from_deg) || !std::isfinite(to_deg)) return;
  Sweep sweep{};
  UnitDirection(from_deg, &sweep.u1x, &sweep.u1y);
  UnitDirection(to_deg, &sweep.u2x, &sweep.u2y);
  double degrees = std::fmod(to_deg - from_deg, 360.0);
  if (degrees <= 0.0) degrees += 360.0;
  sweep.degrees = degrees;
  DrawRound(cx, cy, r, color, &sweep);
  if (draw_width < 1) return;
  const double radius = static_cast<double>(std::min<int64_t>(r, kMaxRadius));
  const int64_t e1x = cx + static_cast<int64_t>(std::nearbyint(radius * sweep.u1x));
  const int64_t e1y = cy - static_cast<int64_t>(std::nearbyint(radius * sweep.u1y));
  const int64_t e2x = cx + static_cast<int64_t>(std::nearbyint(radius * sweep.u2x));
  const int64_t e2y = cy - static_cast<int64_t>(std::nearbyint(radius * sweep.u2y));
  Segment(cx, cy, e1x, e1y, color, draw_width, true);
  Segment(cx, cy, e2x, e2y, color, draw_width, true);
}

void Surface::Polygon(const Point* points, int count) { PolyPolygon(points, &count, 1); }

void Surface::PolyPolygon(const Point* points, const int32_t* counts, int polygons) {
  if (!points || !counts || polygons <= 0 || width_ == 0) return;
  // Only whole polygons take part; a negative count ends the list.
  int64_t total = 0;
  int used = 0;
  for (; used < polygons; ++used) {
    if (counts[used] < 0) break;
    total += counts[used];
  }
  if (total == 0) return;

  if (fill_solid) {
    thread_local std::vector<Edge> big_edges;
    Edge stack_edges[kStackEdges];
    Edge* edges = stack_edges;
    if (total > kStackEdges) {
      if (big_edges.size() < static_cast<size_t>(total)) big_edges.resize(static_cast<size_t>(total));
      edges = big_edges.data();
    }
    int64_t edge_count = 0, y_first = height_, y_end = 0;
    const Point* poly = points;
    for (int k = 0; k < used; ++k) {
      const int32_t c = counts[k];
      for (int32_t i = 0; i < c && c >= 2; ++i) {
        const Point& a = poly[i];
        const Point& b = poly[i + 1 < c ? i + 1 : 0];
        if (MakeEdge(a.X, a.Y, b.X, b.Y, height_, &edges[edge_count])) {
          y_first = std::min(y_first, edges[edge_count].y_begin);
          y_end = std::max(y_end, edges[edge_count].y_end);
          ++edge_count;
        }
      }
      poly += c;
    }
    if (edge_count >= 2) FillEdges(pixels_.data(), width_, edges, edge_count, y_first, y_end, fill_color);
  }

  if (draw_width >= 1) {
    const Point* poly = points;
    for (int k = 0; k < used; ++k) {
      const int32_t c = counts[k];
      for (int32_t i = 0; i < c && c >= 2; ++i) {
        const Point& a = poly[i];
        const Point& b = poly[i + 1 < c ? i + 1 : 0];
        Segment(a.X, a.Y, b.X, b.Y, fore_color, draw_width, false);
      }
      poly += c;
    }
  }
}

template <typename PointAt>
void Surface::Polylines(PointAt point_at, const int32_t* counts, int runs) {
  if (!counts || runs <= 0 || width_ == 0 || draw_width < 1) return;
  int64_t index = 0;
  for (int k = 0; k < runs; ++k) {
    const int32_t c = counts[k];
    if (c < 0) return;
    for (int32_t i = 0; i + 1 < c; ++i) {
      const Point a = point_at(index + i), b = point_at(index + i + 1);
      Segment(a.X, a.Y, b.X, b.Y, fore_color, draw_width, false);
    }
    index += c;
  }
}

void Surface::PolyPolyline(const Point* points, const int32_t* counts, int lines) {
  if (!points) return;
  Polylines([points](int64_t i) { return points[i]; }, counts, lines);
}

void Surface::PolyPolyline(const LineRecord* lines, const int32_t* counts, int count) {
  if (!lines) return;
  Polylines(
      [lines](int64_t i) {
        const LineRecord& l = lines[i / 2];
        return (i % 2 == 0) ? Point{l.X1, l.Y1} : Point{l.X2, l.Y2};
      },
      counts, count);
}

void Surface::Text(int x, int y, std::string_view utf8) {
  const int pixel_size = static_cast<int>(std::nearbyint(font_size * 96.0 / 72.0));
  TextContext context{this, fore_color};
  int advance = 0;
  RenderText(utf8, x, y, pixel_size, BlendGlyphPixel, &context, &advance);
  const int64_t end = int64_t{x} + advance;
  current_x = static_cast<int>(std::clamp<int64_t>(end, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
  current_y = y;
}

// Clips the rectangle of src at (sx, sy) and its destination at (dx, dy) alike, then combines row by row.
// When src is this surface the rows and columns run in the order that reads every source pixel before
// it is overwritten.
template <int kOpIndex>
void Surface::Combine(int dx, int dy, int w, int h, const Surface& src, int sx, int sy) {
  constexpr CombineOp kOp = static_cast<CombineOp>(kOpIndex);
  int64_t DX = dx, DY = dy, SX = sx, SY = sy, W = w, H = h;
  if (W <= 0 || H <= 0) return;
  const int64_t kx = std::max<int64_t>({0, -DX, -SX});
  DX += kx;
  SX += kx;
  W -= kx;
  const int64_t ky = std::max<int64_t>({0, -DY, -SY});
  DY += ky;
  SY += ky;
  H -= ky;
  W = std::min<int64_t>({W, width_ - DX, src.width_ - SX});
  H = std::min<int64_t>({H, height_ - DY, src.height_ - SY});
  if (W <= 0 || H <= 0) return;
  // Clipped input from here.
  const bool same = &src == this;
  const bool rows_up = same && DY > SY;
  const bool cols_left = same && DY == SY && DX > SX;
  uint32_t* const dest = pixels_.data() + DY * width_ + DX;
  const uint32_t* const source = src.pixels_.data() + SY * src.width_ + SX;
  if (!same || DY != SY) {  // different rows never overlap
    for (int64_t j = 0; j < H; ++j) {
      const int64_t row = rows_up ? H - 1 - j : j;
      CombineRow<kOp>(dest + row * width_, source + row * src.width_, W);
    }
    return;
  }
  for (int64_t j = 0; j < H; ++j) {
    uint32_t* d = dest + j * width_;
    const uint32_t* s = source + j * src.width_;
    if (cols_left) {
      for (int64_t i = W - 1; i >= 0; --i) d[i] = CombinePixel<kOp>(d[i], s[i]);
    } else {
      for (int64_t i = 0; i < W; ++i) d[i] = CombinePixel<kOp>(d[i], s[i]);
    }
  }
}

void Surface::BitBltOr(int dx, int dy, int w, int h, const Surface& src, int sx, int sy) {
  Combine<static_cast<int>(CombineOp::Or)>(dx, dy, w, h, src, sx, sy);
}

void Surface::BitBltAnd(int dx, int dy, int w, int h, const Surface& src, int sx, int sy) {
  Combine<static_cast<int>(CombineOp::And)>(dx, dy, w, h, src, sx, sy);
}

void Surface::Paste(const Surface& src) {
  if (&src == this) return;
  Combine<static_cast<int>(CombineOp::Copy)>(0, 0, src.width_, src.height_, src, 0, 0);
}

}  // namespace platform
