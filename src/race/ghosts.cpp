// The race set-up's ghost cars: the ghost files of the chosen set, the two record runs, or none, and in
// replay mode the course's best run in the player's car.
#include <string>

#include "app/form1.h"
#include "race/race_logic.h"

namespace quirvane {

namespace {

// "0", the course number and the file number: 012 is file 2 of course 1.
std::string RunName(uint8_t CourseNo, int n) { return "0" + std::to_string(CourseNo) + std::to_string(n); }

}  // namespace

void Form1::LoadGhosts() {
  // Every slot that is not loaded below is an empty slot: it never moves, is never ranked or drawn.
  for (int n = 1; n <= 8; ++n) {
    Cars[n].Playback = 1;
    Cars[n].RecordTime = kNoTime;
  }
  // Ghost files 1..8, or the two record files (kind 1).
  const int count = GhostMode == 1 ? 8 : (GhostMode == 2 ? 2 : 0);
  const uint8_t kind = GhostMode == 1 ? 0 : 1;
  for (int n = 1; n <= count; ++n) {
    LoadReplay(static_cast<uint8_t>(n), RunName(CourseNo, n), kind);
    Cars[n].Playback = 1;
    if (Cars[n].RecordTime < kUnrankedTime) ++Entrants;
  }
  if (ReplayMode == 1) {
    Cars[0].Playback = 1;
    LoadReplay(0, RunName(CourseNo, 1), 1);
  }
}

}  // namespace quirvane
