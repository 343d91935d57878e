// The race frame's logic, from the clock step to the standings, and the reset of the cars at set-up.
#include "app/numbers.h"
#include "race/race_logic.h"

namespace quirvane {

void ResetRaceCars(RaceState& race) {
  for (int i = 0; i <= 8; ++i) {
    CarRecord& car = race.Cars[i];
    car.Pos = 0;
    car.Height = 0;
    car.Speed = 0;
    car.VertSpeed = 0;
    car.Finished = 0;
    car.EventIndex = 0;
    car.Lap = 0;
    car.OnGround = 0;
    race.Pedal[i] = static_cast<uint8_t>(1 - car.Playback);
    car.FinishTime = kNotFinished;
    car.Place = static_cast<uint8_t>(8 - i);
    race.Order[i] = static_cast<uint8_t>(8 - i);
  }
  for (Particle& p : race.Particles) p = Particle{};
  race.StartCounter = 0;
  race.RaceClock = 0;
  race.ExitTimer = -1;
}

void ClockStep(RaceContext& c, int16_t& WipeWidth, int cars) {
  RaceState& r = c.Race;
  if (r.StartCounter == kStartFrames) {
    if (r.RaceClock == 0) c.Hooks.PlaySound(RaceSound::Start);
    r.RaceClock = static_cast<int32_t>(MinF(static_cast<float>(r.RaceClock + 1), kClockLimit));
    if (r.RaceClock == kClockLimit && r.ExitTimer < 0) {
      r.ExitTimer = kExitClock;
      c.Hooks.Trace("exit clock");
    }
    CarRecord& player = r.Cars[0];
    if (player.Lap < 3) ++player.LapFrames[player.Lap];
  } else {
    ++r.StartCounter;
    // A recording that begins with a release was made with the pedal held through the start. A release
    // in the very first running frame (t = 0, stored as 20000) was too: the pedal can only be 1 then if
    // it was never let go in the pre-start.
    for (int i = 0; i < cars; ++i) {
      const CarRecord& car = r.Cars[i];
      if (car.Playback == 1 && car.Events[0] >= kReleaseOffset) r.Pedal[i] = 1;
    }
    WipeWidth = static_cast<int16_t>(MaxF(static_cast<float>(WipeWidth - 20), 0.0f));
  }
}

void ExitTimerStep(RaceState& race, int16_t& WipeWidth) {
  if (race.ExitTimer > 0) {
    --race.ExitTimer;
    if (race.ExitTimer * 20 <= 640) WipeWidth = static_cast<int16_t>(640 - 20 * race.ExitTimer);
  }
}

void EscapeStep(RaceContext& c) {
  const bool down = c.Hooks.EscapeDown();
  if (down && c.Race.ExitTimer < 0) {
    c.Race.ExitTimer = kExitEsc;
    c.Hooks.Trace("exit esc");
  }
}

void RaceFrameLogic(RaceContext& c, int16_t& WipeWidth, int cars) {
  RaceState& r = c.Race;
  if (cars > 9) cars = 9;
  r.EngineChanged = 0;
  ClockStep(c, WipeWidth, cars);
  ExitTimerStep(r, WipeWidth);
  EscapeStep(c);
  for (int K = 0; K < cars; ++K) CarStep(c, K);
  if (r.EngineChanged != 0) c.Hooks.UpdateEngineSound();
  if (r.StartCounter == kStartFrames) MoveParticles(r);
  UpdateStandings(r, c.Course);
}

}  // namespace quirvane
