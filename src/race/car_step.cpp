// The car step: pedal, speed and motion before the road contact, gravity after it, then the lap check.
#include <cstdint>

#include "app/numbers.h"
#include "race/race_logic.h"
#include "race/race_math.h"

namespace quirvane {

namespace {

// Stores a pedal event at EventIndex and moves on. A full list keeps what it holds and is marked as
// overflowed; the pedal itself still works.
void WriteEvent(CarRecord& car, int32_t value) {
  if (car.EventIndex >= 0 && car.EventIndex < kMaxEvents) {
    car.Events[car.EventIndex] = value;
    ++car.EventIndex;
  } else {
    car.EventIndex = kEventsOverflowed;
  }
}

}  // namespace

void PedalAndMotion(RaceContext& c, int K) {
  RaceState& r = c.Race;
  CarRecord& car = r.Cars[K];
  int32_t event = 0;

  // 1. Release check.
  bool release;
  if (car.Playback == 0) {
    release = !c.Hooks.AcceleratorDown(K);
  } else {
    release = NextEvent(car, &event) && int64_t{event} - kReleaseOffset == r.RaceClock;
  }
  if (release) {
    if (car.Finished == 0 && r.Pedal[K] == 1 && r.StartCounter == kStartFrames) {
      WriteEvent(car, r.RaceClock + kReleaseOffset);
      if (K == 0) r.EngineChanged = 1;
    }
    r.Pedal[K] = 0;
  }

  // 2. Press check, only while the race runs and the car has not finished.
  if (r.StartCounter == kStartFrames && car.Finished == 0) {
    bool press;
    if (car.Playback == 0) {
      press = c.Hooks.AcceleratorDown(K);
    } else {
      press = (NextEvent(car, &event) && event == r.RaceClock) || r.Pedal[K] == 1;
    }
    if (press) {
      if (r.Pedal[K] == 0) {
        WriteEvent(car, r.RaceClock);
        if (K == 0) r.EngineChanged = 1;
      }
      // Speed = Speed + 0.05 - min(Speed / 500, 0.05)
      car.Speed = static_cast<float>(
          D(car.Speed) + 0.05 -
          D(MinF(static_cast<float>(D(car.Speed) / 500.0), 0.05f)));
      r.Pedal[K] = 1;
    }
  }

  // 3. Coasting: only on the road; a finished car loses 0.1 more.
  if (car.OnGround == 1 && (car.Finished == 1 || r.Pedal[K] == 0)) {
    car.Speed = MaxF(static_cast<float>(D(car.Speed) - 0.05 - 0.1 * D(car.Finished)), 0.0f);
    car.VertSpeed = 0;
  }

  // 4. Move.
  if (car.RecordTime < kStillTime) car.Pos = static_cast<float>(D(car.Pos) + D(car.Speed));

  // 5. Height, never below -25000.
  car.Height = MaxF(static_cast<float>(D(car.Height) + D(car.VertSpeed)), -25000.0f);
}

void Gravity(RaceContext& c, int K) {
  RaceState& r = c.Race;
  CarRecord& car = r.Cars[K];
  if (car.OnGround == 0) {
    car.VertSpeed = static_cast<float>(D(car.VertSpeed) - 1.0);
    if (K == 0 && car.Height < -10000.0f && r.ExitTimer < 0) {
      r.ExitTimer = kExitFall;
      c.Hooks.Trace("exit fall");
    }
  } else {
    car.VertSpeed = 0;
  }
}

void CarStep(RaceContext& c, int K) {
  PedalAndMotion(c, K);
  GroundCheck(c, K);
  ObjectCheck(c, K);
  Gravity(c, K);
  LapCheck(c, K);
}

}  // namespace quirvane
