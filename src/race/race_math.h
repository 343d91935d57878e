// Promotion to double for the race's expressions: D(x) is x as a double, so that every expression of a
// float, an integer or a byte runs in double and is rounded only where it is stored.
#pragma once

namespace quirvane {

inline constexpr double D(double v) { return v; }

}  // namespace quirvane
