// Races without a window: the schedule-driven pedal and the set-up for simulated races.
#include "race/race_sim.h"

namespace quirvane {

namespace {

bool IsRelease(int32_t event) { return event >= kReleaseOffset; }
// Maps both kinds of event to one clock: a press stored as 130 and a release stored as 20130 both
// fall on frame 130.
int32_t EventFrame(int32_t event) { return IsRelease(event) ? event - kReleaseOffset : event; }

}  // namespace

ScheduledPedal::ScheduledPedal(const RaceState& race, const int32_t* events, int count)
    : race_(race), events_(events), count_(count), held_(count > 0 && IsRelease(events[0])) {}

bool ScheduledPedal::AcceleratorDown(int) {
  if (race_.StartCounter < kStartFrames) return held_;
  // Frame 0 events apply in the last pre-start frame, when StartCounter reaches 120 and RaceClock
  // is still 0. next_ never goes back, so each race needs its own ScheduledPedal.
  while (next_ < count_ && EventFrame(events_[next_]) <= race_.RaceClock) {
    held_ = !IsRelease(events_[next_]);
    ++next_;
  }
  return held_;
}

void BeginSimRace(RaceState& race, CourseState& course, int ghosts, bool player_replays) {
  for (CourseObject& o : course.Objects) {
    for (uint8_t& hit : o.Hit) hit = 0;
  }
  CarRecord& player = race.Cars[0];
  for (int32_t& frames : player.LapFrames) frames = 0;
  race.Entrants = 1;
  race.Finishers = 0;
  player.Playback = player_replays ? 1 : 0;
  // A leftover time of kStillTime or more would keep the car from moving.
  if (!player_replays) player.RecordTime = 0;
  for (int n = 1; n <= 8; ++n) {
    CarRecord& car = race.Cars[n];
    car.Playback = 1;
    if (n <= ghosts) {
      // A ghost at kUnrankedTime or above keeps its slot but adds no entrant.
      if (car.RecordTime < kUnrankedTime) ++race.Entrants;
    } else {
      car.RecordTime = kNoTime;
    }
  }
  // Must follow the Playback assignments, because the reset derives Pedal from them.
  ResetRaceCars(race);
}

SimResult SimulateSchedule(RaceState& race, CourseState& course, const int32_t* events, int count) {
  BeginSimRace(race, course, 0, false);
  ScheduledPedal pedal(race, events, count);
  RaceContext c{race, course, pedal};
  int16_t wipe = 640;
  SimResult result;
  // Every way a solo race ends sets ExitTimer: the finish, the fall, the clock limit.
  while (race.ExitTimer < 0) {
    RaceFrameLogic(c, wipe, 1);
    ++result.Frames;
  }
  const CarRecord& player = race.Cars[0];
  result.FinishTime = player.FinishTime;
  for (int i = 0; i < 3; ++i) result.LapFrames[i] = player.LapFrames[i];
  result.Events = EventCount(player);
  result.Overflowed = EventsOverflowed(player);
  // A fall and the clock limit both set ExitTimer to 180, so the height tells them apart.
  result.Fell = player.Finished == 0 && player.Height < -10000.0f;
  return result;
}

}  // namespace quirvane
