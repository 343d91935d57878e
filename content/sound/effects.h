// The six short effects: speed-up whoosh, slow-down thud, lap chime, menu click, finish fanfare and
// start signal.
#pragma once

#include "content/sound/synth.h"

namespace content::sound {

synth::Samples RenderSpeedUp();
synth::Samples RenderSpeedDown();
synth::Samples RenderLapChime();
synth::Samples RenderMenuClick();
synth::Samples RenderGoalFanfare();
synth::Samples RenderStartSignal();

}  // namespace content::sound
