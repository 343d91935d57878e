// The engine samples: the engine under load on the road and in the air, whose note rises through the
// file so that position p ms sounds like speed 28 x p / 10000, and the engine winding down after the
// accelerator is released.
#pragma once

#include "content/sound/synth.h"

namespace content::sound {

inline constexpr double kEngineSeconds = 15.0;  // 10 s for speeds 0 to 28, then room to run on

// Firing frequency of the engine note at a speed (distance units per frame).
double GroundEngineHz(double speed);
double AirEngineHz(double speed);

synth::Samples RenderGroundEngine();
synth::Samples RenderAirEngine();
synth::Samples RenderAccelOff();

}  // namespace content::sound
