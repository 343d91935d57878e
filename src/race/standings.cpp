// The standings of the cars in the race: finished cars keep their places, the others are ordered by
// progress (completed laps and distance). Only cars 0 .. Entrants - 1 take part.
#include <cstdint>

#include "app/numbers.h"
#include "race/race_logic.h"
#include "race/race_math.h"

namespace quirvane {

namespace {

double Progress(const CarRecord& car, const CourseState& course) {
  return D(car.Lap) * D(course.LapLength) + D(car.Pos);
}

// min(v, Entrants - 1) as a place.
uint8_t PlaceAt(int v, int entrants) { return static_cast<uint8_t>(MinF(v, entrants - 1)); }

}  // namespace

void UpdateStandings(RaceState& race, const CourseState& course) {
  const int entrants = race.Entrants < 1 ? 1 : (race.Entrants > 9 ? 9 : race.Entrants);
  const int finishers = race.Finishers;

  // 1. Provisional placing: finished cars stay, the first unfinished car goes right behind them, every
  //    further unfinished car is unplaced for now.
  bool first_unfinished = true;
  for (int i = 0; i < entrants; ++i) {
    CarRecord& car = race.Cars[i];
    if (car.Finished == 1) {
      if (car.Place < 9) race.Order[car.Place] = static_cast<uint8_t>(i);
    } else if (first_unfinished) {
      first_unfinished = false;
      car.Place = PlaceAt(finishers, entrants);
      if (finishers < 9) race.Order[finishers] = static_cast<uint8_t>(i);
    } else {
      car.Place = 10;
    }
  }

  // 2. Insertion of the ghosts by progress; a ghost level with a placed car goes in front of it.
  for (int i = 1; i < entrants; ++i) {
    CarRecord& car = race.Cars[i];
    if (car.Finished == 1 || car.RecordTime >= kUnrankedTime) continue;
    const int last = static_cast<int>(MinF(finishers + i - 1, entrants - 2));
    const double progress = Progress(car, course);
    int j = finishers;
    for (; j <= last; ++j) {
      const int other = race.Order[j];
      if (other == i || Progress(race.Cars[other], course) > progress) continue;
      for (int k = last; k >= j; --k) {
        race.Cars[race.Order[k]].Place = PlaceAt(k + 1, entrants);
        race.Order[k + 1] = race.Order[k];
      }
      break;
    }
    car.Place = PlaceAt(j, entrants);
    if (j < 9) race.Order[j] = static_cast<uint8_t>(i);
  }
}

}  // namespace quirvane
