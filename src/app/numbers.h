// The game's numeric helpers: single-precision min/max, rounding to integers, saturating 16-bit
// conversion and the number patterns the displays format with.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace quirvane {

// MinF returns a when a <= b, otherwise b; MaxF returns a when a >= b, otherwise b. Arguments are
// rounded to float when passed, the result is a float.
inline float MinF(float a, float b) { return a <= b ? a : b; }
inline float MaxF(float a, float b) { return a >= b ? a : b; }

// Nearest integer, halves to even (the default rounding mode).
inline double RoundHalfEven(double v) { return std::nearbyint(v); }

// Rounded to the nearest integer (halves to even) and saturated to 32 bits; NaN gives 0.
inline int32_t RoundToInt32(double v) {
  if (!(v == v)) return 0;
  double r = std::nearbyint(v);
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

// Rounded like RoundToInt32, then saturated to -32768..32767 instead of failing.
inline int16_t RoundToInt16(double v) {
  int32_t r = RoundToInt32(v);
  if (r > 32767) return 32767;
  if (r < -32768) return -32768;
  return static_cast<int16_t>(r);
}

// Saturating 16-bit conversion of an integer.
inline int16_t SaturateInt16(int64_t v) {
  return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// Patterns "0##" and "00#": the value (0 or more) rounded to a whole number, at least three digits.
void FormatWhole3(double value, std::string& out);
// Pattern "0#.#0": the value (0 or more) rounded to two decimals, at least two integer digits.
void FormatSeconds(double value, std::string& out);
// The digit of character k (0-based) of text; a non-digit or a position past the end counts as 0.
int DigitAt(const std::string& text, size_t k);

}  // namespace quirvane
