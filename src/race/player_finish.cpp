// The player's finish as the window handles it: the next course, the record files with car slot 1 as
// the buffer that moves the old best run to second place, and the settings file.
#include <cstdio>
#include <string>

#include "app/form1.h"
#include "race/race_logic.h"

namespace quirvane {

void Form1::PlayerFinished() {
  CarRecord& player = Cars[0];
  OpenNextCourse(*this, *this, player.FinishTime);

  // Records only for a run the player drove (a replay of the best run never changes them).
  if (player.Playback == 0) {
    if (EventsOverflowed(player)) {
      std::fprintf(stderr,
                   "quirvane: this run changed the pedal more than %d times; it cannot be replayed and "
                   "is not kept as a record.\n",
                   static_cast<int>(kMaxEvents));
    } else {
      player.RecordTime = player.FinishTime;
      const std::string best = "0" + std::to_string(CourseNo) + "1";
      const std::string second = "0" + std::to_string(CourseNo) + "2";
      char line[48];
      switch (RankRecord(BestTimes, player.FinishTime)) {
        case RecordRank::Best:
          LoadReplay(1, best, 1);
          SaveReplay(1, second, 1);
          std::snprintf(line, sizeof line, "record 2 %d", static_cast<int>(Cars[1].RecordTime));
          Sys.Trace(line);
          SaveReplay(0, best, 1);
          std::snprintf(line, sizeof line, "record 1 %d", static_cast<int>(player.RecordTime));
          Sys.Trace(line);
          break;
        case RecordRank::Second:
          SaveReplay(0, second, 1);
          std::snprintf(line, sizeof line, "record 2 %d", static_cast<int>(player.RecordTime));
          Sys.Trace(line);
          break;
        case RecordRank::None:
          break;
      }
    }
  }
  SaveSettings();
}

}  // namespace quirvane
