// The two record files of a course, gst/hsr0N1.rpl (best) and gst/hsr0N2.rpl (second best), saved as
// one set (data/file_set.h) so that a new best never leaves the old best in both files or loses the
// old second: a kill or a failing disk at any moment leaves the old pair or the new pair.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quirvane {

// Record file n (1 = best, 2 = second best) of the course, and the marker of an unfinished save.
std::string RecordFilePath(int course_no, int n);
std::string RecordSaveMarker(int course_no);

// Finishes or rolls back a save of the course's records that a kill interrupted, before they are read.
void SettleRecordFiles(int course_no);

// Writes the given images (null: that file stays as it is) as one, creating gst/ when missing. False
// with *error when nothing could be saved (every file is then as it was).
bool SaveRecordFiles(int course_no, const std::vector<uint8_t>* best, const std::vector<uint8_t>* second,
                     std::string* error);

}  // namespace quirvane
