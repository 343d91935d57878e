// Road contact and objects: which segment carries the car after it moved, and which objects it passes
// through at the right height.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/numbers.h"
#include "race/race_logic.h"
#include "race/race_math.h"

namespace quirvane {

void GroundCheck(RaceContext& c, int K) {
  RaceState& r = c.Race;
  const CourseState& course = c.Course;
  CarRecord& car = r.Cars[K];
  uint8_t ground = 0;

  // The car's values as doubles; none of them changes until the segment is found.
  const double pos = car.Pos;
  const double travel_start = pos - D(car.Speed);
  const double previous_height = D(car.Height) - D(car.VertSpeed);
  const int count = std::min<int>(course.SegmentCount, static_cast<int>(course.Segments.size()));
  for (int i = 0; i < count; ++i) {
    const CourseSegment& s = course.Segments[i];
    const double end = D(s.Start) + D(s.Length);
    // A candidate when this frame's travel touches the segment.
    if (!(pos >= D(s.Start) && travel_start <= end)) continue;
    const float road = static_cast<float>((pos - D(s.Start)) * D(s.Slope) + D(s.BaseHeight));
    // Not on it when the car was more than 30 below its base a frame ago, or is above the surface.
    if (previous_height < D(s.BaseHeight) - 30.0 || road < car.Height) continue;
    const bool leaving = pos + D(car.Speed) > end;
    car.Height = road;
    ground = 1;
    car.VertSpeed = 0;
    if (leaving && s.Slope != 0.0f) {
      // The end of a slope throws the car off with the slope's rise rate.
      ground = 0;
      car.VertSpeed = static_cast<float>(D(car.Speed) * D(s.Slope));
    }
    break;
  }

  if (K == 0 && ground != car.OnGround) r.EngineChanged = 1;
  car.OnGround = ground;
}

void ObjectCheck(RaceContext& c, int K) {
  RaceState& r = c.Race;
  CourseState& course = c.Course;
  CarRecord& car = r.Cars[K];

  const double pos = car.Pos;  // the position does not change here; the speed may, at each hit
  double travel_end = pos + D(car.Speed);
  const int count = std::min<int>(course.ObjectCount, static_cast<int>(course.Objects.size()));
  for (int i = 0; i < count; ++i) {
    CourseObject& o = course.Objects[i];
    // On the car's travel of the next frame, not yet hit in this lap, hittable, and the car moving.
    if (!(pos <= D(o.Pos) && D(o.Pos) <= travel_end)) continue;
    if (o.Hit[K] != 0 || o.Reach <= 0 || !(car.Speed > 0.0f)) continue;
    // The car's height when it reaches the object, on its current vertical course.
    const double at = D(car.Height) +
                      D(car.VertSpeed) * (D(o.Pos) - D(car.Pos)) / D(car.Speed);
    if (!(std::fabs(D(o.Height) - at) <= D(o.Reach))) continue;

    const float e = o.Effect;
    if (e < 0.0f) {
      if (K == 0) {
        // Slow-down particles start behind and at the car, from its values before the change.
        const int n = static_cast<int>(MinF(static_cast<float>(-std::floor(D(e))), 19.0f));
        for (int j = 0; j <= n; ++j) {
          Particle& p = r.Particles[j];
          p.Depth = RoundToInt32(D(-j) * D(car.Speed) / 10.0);
          p.Height = RoundToInt32(D(j) * D(car.VertSpeed) * 5.0 + D(car.Height));
          p.Velocity = static_cast<float>(-D(car.Speed) / 10.0);
        }
        c.Hooks.PlaySound(RaceSound::SlowDown);
      }
      // A rising car keeps its climbing angle.
      if (car.VertSpeed > 0.0f) {
        car.VertSpeed = static_cast<float>(
            D(car.VertSpeed) / D(car.Speed) *
            D(MaxF(static_cast<float>(D(car.Speed) + D(MinF(e, 0.0f))), 0.0f)));
      }
    }
    car.Speed = MaxF(static_cast<float>(D(car.Speed) + D(e)), 0.0f);
    o.Hit[K] = 1;
    if (e > 0.0f && K == 0) {
      // Speed-up particles start ahead of the car, spread over five times the new speed.
      const int n = static_cast<int>(MinF(static_cast<float>(std::floor(D(car.Speed))), 19.0f));
      for (int j = 0; j <= n; ++j) {
        Particle& p = r.Particles[j];
        p.Depth = RoundToInt32(D(j) * D(car.Speed) * 5.0);
        p.Height = RoundToInt32(D(j) * D(car.VertSpeed) * 5.0 + D(car.Height));
        p.Velocity = static_cast<float>(D(car.Speed) * 2.0);
      }
      c.Hooks.PlaySound(RaceSound::SpeedUp);
    }
    if (K == 0 && r.Pedal[0] == 1) r.EngineChanged = 1;
    travel_end = pos + D(car.Speed);
  }
}

namespace {

// A free slot has Depth 0 and Velocity 0; its height is left as it was.
void FreeParticle(Particle& p) {
  p.Depth = 0;
  p.Velocity = 0;
}

}  // namespace

void MoveParticles(RaceState& race) {
  for (Particle& p : race.Particles) {
    // A particle without velocity stays as it is under every rule (free slots among them).
    if (p.Velocity == 0.0f) continue;
    if (p.Depth < 1000 && race.RaceClock < 120) {
      p.Depth = RoundToInt32(D(p.Depth) - D(p.Velocity));
      if (p.Depth >= 1000) FreeParticle(p);
    } else if (p.Velocity > 0.0f && p.Depth > 1) {
      p.Depth = RoundToInt32(D(p.Depth) - D(p.Velocity));
      if (p.Depth < 0) FreeParticle(p);
    } else if (p.Velocity < 0.0f) {
      p.Depth = RoundToInt32(D(p.Depth) - D(p.Velocity));
      p.Velocity = MinF(static_cast<float>(D(p.Velocity) + 0.05), 0.0f);
      if (p.Depth >= 1000) FreeParticle(p);
    }
  }
}

}  // namespace quirvane
