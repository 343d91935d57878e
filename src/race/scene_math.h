// Small arithmetic shared by the race picture: rounding of projected coordinates and colour parts.
#pragma once

#include <cstdint>

#include "app/numbers.h"
#include "platform/surface.h"

namespace quirvane {

// A projected coordinate: nearest integer, halves to even, saturated to 32 bits.
inline int32_t Px(double v) { return RoundToInt32(v); }

// A colour from three computed parts, each rounded (halves to even); parts above 255 count as 255.
inline uint32_t RgbRound(double r, double g, double b) {
  return platform::Rgb(RoundToInt32(r), RoundToInt32(g), RoundToInt32(b));
}

// The colour of the player's speed s: blue-violet at rest, turning red as the speed rises.
inline uint32_t SpeedColor(float s) {
  return RgbRound(10.0 * s + 60, 5.0 * s, MaxF(static_cast<float>(180 - 10.0 * s), 0));
}

}  // namespace quirvane
