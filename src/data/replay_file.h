// Replay and record files (gst/*.rpl): the 1000 pedal events of one car and its finishing time,
// 4004 bytes, little-endian, no header. A stored time of 1..10799 is a run; anything else, a missing
// file or a file shorter than 4004 bytes means no run (kNoTime).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/game_state.h"

namespace quirvane {

inline constexpr size_t kReplayFileBytes = 4 * kMaxEvents + 4;
inline constexpr int32_t kMaxRecordTime = 10799;  // longest run a file can hold, in frames

// Kind 0: ghost file "gst/gst" + name + "s" (ghost set 0) or "f" (otherwise) + ".rpl";
// any other kind: record file "gst/hsr" + name + ".rpl".
std::string ReplayPath(std::string_view NamePart, uint8_t FileKind, uint8_t GhostSet);

// The stored time as the game holds it: 1..10799 kept, everything else kNoTime.
inline int32_t ValidRecordTime(int32_t stored) {
  return stored >= 1 && stored <= kMaxRecordTime ? stored : kNoTime;
}

// Reads a replay file image into events and *time (the raw stored time). False, leaving both as they
// were, when the image is shorter than 4004 bytes; longer images are read from their start.
bool ParseReplayFile(const std::vector<uint8_t>& bytes, int32_t (&events)[kMaxEvents], int32_t* time);

// The 4004-byte image of a run.
std::vector<uint8_t> SerializeReplay(const int32_t (&events)[kMaxEvents], int32_t time);

}  // namespace quirvane
