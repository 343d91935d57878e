#include "app/numbers.h"

#include <cstdio>

namespace quirvane {

void FormatWhole3(double value, std::string& out) {
  char buffer[32];
  double r = RoundHalfEven(value < 0 ? 0 : value);
  std::snprintf(buffer, sizeof buffer, "%03.0f", r);
  out.assign(buffer);
}

void FormatSeconds(double value, std::string& out) {
  char buffer[40];
  // Round at the second decimal first, so the printed digits are exactly the rounded hundredths.
  double hundredths = RoundHalfEven((value < 0 ? 0 : value) * 100.0);
  double whole = std::floor(hundredths / 100.0);
  int cents = static_cast<int>(hundredths - whole * 100.0);
  std::snprintf(buffer, sizeof buffer, "%02.0f.%02d", whole, cents);
  out.assign(buffer);
}

int DigitAt(const std::string& text, size_t k) {
  if (k >= text.size()) return 0;
  char c = text[k];
  return (c >= '0' && c <= '9') ? c - '0' : 0;
}

}  // namespace quirvane
