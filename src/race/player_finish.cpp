// The player's finish as the window handles it: the next course, the record files with car slot 1 as
// the buffer that moves the old best run to second place, and the settings file. Both record files are
// written as one set, and the settings after them, so a kill at any moment keeps every record.
#include <cstdio>
#include <string>
#include <vector>

#include "app/form1.h"
#include "data/file_io.h"
#include "data/record_files.h"
#include "data/replay_file.h"
#include "race/race_logic.h"

namespace quirvane {

namespace {

int32_t StoredTime(const std::vector<uint8_t>& image) { return GetInt32LE(image.data() + 4 * kMaxEvents); }

// The run in record file 2 when it holds one: read whole, so a damaged record file 1 never costs the
// second its place.
bool ReadSecondRecord(int course_no, std::vector<uint8_t>* image) {
  int32_t events[kMaxEvents];
  int32_t stored = 0;
  if (!ReadWholeFile(RecordFilePath(course_no, 2), image) || !ParseReplayFile(*image, events, &stored) ||
      ValidRecordTime(stored) == kNoTime)
    return false;
  *image = SerializeReplay(events, stored);
  return true;
}

}  // namespace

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
      std::vector<uint8_t> first, second;
      bool changed = true;
      switch (RankRecord(BestTimes, player.FinishTime)) {
        case RecordRank::Best: {
          LoadReplay(1, "0" + std::to_string(CourseNo) + "1", 1);  // car 1 races on with the old best run
          first = SerializeReplay(player.Events, player.RecordTime);
          second = SerializeReplay(Cars[1].Events, Cars[1].RecordTime);
          std::vector<uint8_t> kept;
          if (Cars[1].RecordTime == kNoTime && ReadSecondRecord(CourseNo, &kept)) {
            // No old best to move down, but a second run: the pair becomes the better two of it and
            // this run instead of this run and no run.
            if (StoredTime(kept) < player.FinishTime) {
              second = std::move(first);
              first = std::move(kept);
            } else {
              second = std::move(kept);
            }
            BestTimes[0] = StoredTime(first);
            BestTimes[1] = StoredTime(second);
          }
          break;
        }
        case RecordRank::Second:
          second = SerializeReplay(player.Events, player.RecordTime);
          break;
        case RecordRank::None:
          changed = false;
          break;
      }
      if (changed) {
        std::string error;
        if (!SaveRecordFiles(CourseNo, first.empty() ? nullptr : &first, &second, &error))
          std::fprintf(stderr, "quirvane: the new record was not saved (%s)\n", error.c_str());
        char line[48];
        std::snprintf(line, sizeof line, "record 2 %d", static_cast<int>(StoredTime(second)));
        Sys.Trace(line);
        if (!first.empty()) {
          std::snprintf(line, sizeof line, "record 1 %d", static_cast<int>(StoredTime(first)));
          Sys.Trace(line);
        }
      }
    }
  }
  SaveSettings();
}

}  // namespace quirvane
