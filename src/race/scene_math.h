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

// The backdrop paints each floor row's side ground only where the next nearer row does not paint
// over it afterwards, and the background only where the farthest row's side ground does not: the
// picture is the same pixel for pixel, the fill volume about a quarter. Only with a solid fill and a
// one-pixel pen (always so in a race); tests turn it off to compare with the plain painting.
inline bool BackdropSkipsCoveredGround = true;

// The colour of the player's speed s: blue-violet at rest, turning red as the speed rises.
inline uint32_t SpeedColor(float s) {
  return RgbRound(10.0 * s + 60, 5.0 * s, MaxF(static_cast<float>(180 - 10.0 * s), 0));
}

}  // namespace quirvane
