// The engine samples: the engine under load on the road and in the air, whose note rises through the
// file so that position p ms sounds like speed 28 x p / 10000, and the engine winding down after the
// accelerator is released.
#pragma once

#include "content/sound/synth.h"

namespace content::sound {

// 10 s for speeds 0 to 28, then the revs settle and hold for longer than any race can keep the pedal
// down (the clock stops at 99.98 s, the race ends 3 s later, the menu stops the engine within a second).
inline constexpr double kEngineSeconds = 120.0;
// The load samples used to be this long; their levels are matched over this much, so that the sound of
// the first seconds stays exactly what it was.
inline constexpr double kEngineLevelSeconds = 15.0;

// Firing frequency of the engine note at a speed (distance units per frame).
double GroundEngineHz(double speed);
double AirEngineHz(double speed);

synth::Samples RenderGroundEngine();
synth::Samples RenderAirEngine();
synth::Samples RenderAccelOff();

}  // namespace content::sound
