// The content builder's sound part: synthesises every wave file of snd/ and matches their levels.
#include <filesystem>

#include "content/content.h"
#include "content/sound/effects.h"
#include "content/sound/engine.h"
#include "content/sound/synth.h"

namespace content {

namespace {

// Levels as fractions of full scale. The effects are matched to one loudness; the engine runs all
// race long under the music, so it sits lower; peaks never exceed -1 dBFS.
constexpr double kEffectLevel = 0.25;  // short-term RMS, about -12 dBFS
constexpr double kEngineLevel = 0.14;  // about -17 dBFS
constexpr double kPeakLimit = 0.89;

}  // namespace

bool BuildSounds(const std::string& dir, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(fs::path(dir) / "snd", ec);
  if (ec) {
    *error = "cannot create " + (fs::path(dir) / "snd").string() + ": " + ec.message();
    return false;
  }
  struct Item {
    const char* file;
    synth::Samples (*render)();
    double level;
    double level_seconds = 0;  // match over the first seconds only (0 = the whole sound)
  };
  const Item items[] = {
      {"engine.wav", sound::RenderGroundEngine, kEngineLevel, sound::kEngineLevelSeconds},
      {"engine_air.wav", sound::RenderAirEngine, kEngineLevel, sound::kEngineLevelSeconds},
      {"acoff.wav", sound::RenderAccelOff, kEngineLevel},
      {"spup.wav", sound::RenderSpeedUp, kEffectLevel},
      {"spdn.wav", sound::RenderSpeedDown, kEffectLevel},
      {"lap.wav", sound::RenderLapChime, kEffectLevel},
      {"dec.wav", sound::RenderMenuClick, kEffectLevel * 0.8},  // a click sounds louder than its RMS
      {"goal.wav", sound::RenderGoalFanfare, kEffectLevel},
      {"start.wav", sound::RenderStartSignal, kEffectLevel},
  };
  for (const Item& item : items) {
    synth::Samples samples = item.render();
    if (item.level_seconds > 0) {
      synth::MatchLevelOver(samples, item.level_seconds, item.level, kPeakLimit);
    } else {
      synth::MatchLevel(samples, item.level, kPeakLimit);
    }
    if (!synth::WriteWave((fs::path(dir) / "snd" / item.file).string(), samples, error)) return false;
  }
  return true;
}

}  // namespace content
