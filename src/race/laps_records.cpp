// Laps and the finish: the lap check at the end of the car step, and the rules the player's finish
// applies to the records and the open courses.
#include <cmath>
#include <cstdio>

#include "race/race_logic.h"
#include "race/race_math.h"

namespace quirvane {

void LapCheck(RaceContext& c, int K) {
  RaceState& r = c.Race;
  CourseState& course = c.Course;
  CarRecord& car = r.Cars[K];
  // A car below -5000 that passes the line does not complete the lap.
  if (!(D(car.Pos) >= D(course.LapLength) && car.Height > -5000.0f)) return;

  // Pos = round(Pos) mod LapLength; the remainder keeps the sign of the dividend.
  car.Pos = static_cast<float>(std::fmod(std::nearbyint(D(car.Pos)), D(course.LapLength)));
  // The count stops at 255 instead of wrapping round to a second third lap.
  if (car.Lap < 255) ++car.Lap;
  char line[48];
  std::snprintf(line, sizeof line, "lap %d %d", K, car.Lap);
  c.Hooks.Trace(line);

  if (car.Lap == 3) {
    if (K == 0) {
      if (r.ExitTimer < 0) c.Hooks.Trace("exit finish");
      r.ExitTimer = kExitFinish;
      c.Hooks.PlaySound(RaceSound::Goal);
      c.Hooks.StopEngineSound();
    }
    car.Finished = 1;
    car.FinishTime = r.RaceClock;
    if (car.Playback == 0 && car.EventIndex >= 0 && car.EventIndex < kMaxEvents) {
      car.Events[car.EventIndex] = kEndOfEvents;
    }
    ++r.Finishers;
    std::snprintf(line, sizeof line, "finish %d %d", K, static_cast<int>(car.FinishTime));
    c.Hooks.Trace(line);
    if (K == 0) c.Hooks.PlayerFinished();
  } else if (K == 0) {
    c.Hooks.PlaySound(RaceSound::Lap);
  }

  // Every object can be hit again in the next lap.
  for (CourseObject& o : course.Objects) o.Hit[K] = 0;
}

RecordRank RankRecord(int32_t (&BestTimes)[2], int32_t FinishTime) {
  if (FinishTime <= BestTimes[0]) {
    BestTimes[1] = BestTimes[0];
    BestTimes[0] = FinishTime;
    return RecordRank::Best;
  }
  if (FinishTime <= BestTimes[1]) {
    BestTimes[1] = FinishTime;
    return RecordRank::Second;
  }
  return RecordRank::None;
}

bool OpenNextCourse(SettingsState& settings, const CourseState& course, int32_t FinishTime) {
  if (course.CourseNo < 1 || course.CourseNo > 4) return false;
  if (settings.CoursesOpen != course.CourseNo) return false;
  if (FinishTime > course.UnlockTimes[course.CourseNo - 1]) return false;
  ++settings.CoursesOpen;
  return true;
}

}  // namespace quirvane
