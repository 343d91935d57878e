// The standings of the cars in the race: finished cars keep their places, the others are ordered by
// progress (completed laps and distance). Only cars 0 .. Entrants - 1 take part, and Order's first
// Entrants places always hold each of them once; places Entrants .. 8 hold the other car slots, in the
// descending order the set-up gives them, so that Order always names every slot once and the scene,
// which walks all nine places, never draws a car twice.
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

  // 1. Provisional placing. Finished cars stay in the order of their places and hold the first
  //    places (a car that overtook another in the frame it crossed the line moves up to its finishing
  //    place); the first unfinished car goes right behind them; every further one is unplaced for now.
  int finishers = 0;
  unsigned ranked = 0;  // bit i: car i has its finishing place
  for (;;) {
    int next = -1;
    for (int i = 0; i < entrants; ++i) {
      if (race.Cars[i].Finished != 1 || (ranked & (1u << i)) != 0) continue;
      if (next < 0 || race.Cars[i].Place < race.Cars[next].Place) next = i;
    }
    if (next < 0) break;
    ranked |= 1u << next;
    race.Cars[next].Place = static_cast<uint8_t>(finishers);
    race.Order[finishers] = static_cast<uint8_t>(next);
    ++finishers;
  }
  // Cars placed in this frame behind the finished ones, in Order(finishers .. finishers + placed - 1).
  int placed = 0;
  bool first_unfinished = true;
  for (int i = 0; i < entrants; ++i) {
    CarRecord& car = race.Cars[i];
    if (car.Finished == 1) continue;
    if (first_unfinished) {
      first_unfinished = false;
      car.Place = PlaceAt(finishers, entrants);
      race.Order[finishers] = static_cast<uint8_t>(i);
      // The player (and a ghost that is not ranked) stays there; a ranked ghost is inserted below.
      if (i == 0 || car.RecordTime >= kUnrankedTime) placed = 1;
    } else {
      car.Place = 10;
    }
  }

  // 2. Insertion of the ghosts by progress among the cars placed so far; a ghost level with a placed
  //    car goes in front of it. The walk covers only the places filled in this frame, so finished or
  //    unranked cars before car i leave no stale entry in it.
  for (int i = 1; i < entrants; ++i) {
    CarRecord& car = race.Cars[i];
    if (car.Finished == 1 || car.RecordTime >= kUnrankedTime) continue;
    const int last = static_cast<int>(MinF(finishers + placed - 1, entrants - 2));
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
    race.Order[j] = static_cast<uint8_t>(i);
    ++placed;
  }

  // 3. The cars that were not placed (empty ghost slots among the entrants) take the places left at
  //    the end, so that no entry of an earlier frame stays behind and Order(0 .. Entrants - 1) holds
  //    every entrant exactly once. They keep Place 10.
  int next = finishers + placed;
  for (int i = 0; i < entrants && next < entrants; ++i)
    if (race.Cars[i].Finished != 1 && race.Cars[i].Place == 10) race.Order[next++] = static_cast<uint8_t>(i);

  // 4. The slots outside the standings (empty ones, or ghosts behind a gap in the loaded files) fill the
  //    remaining places from slot 8 down.
  for (int k = entrants; k <= 8; ++k) race.Order[k] = static_cast<uint8_t>(8 - (k - entrants));
}

}  // namespace quirvane
