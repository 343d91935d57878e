// Replay and record files, and Form1's LoadReplay / SaveReplay, which move one to or from a car slot.
#include "data/replay_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/form1.h"
#include "data/file_io.h"

namespace quirvane {

std::string ReplayPath(std::string_view NamePart, uint8_t FileKind, uint8_t GhostSet) {
  std::string path = FileKind == 0 ? "gst/gst" : "gst/hsr";
  path += NamePart;
  if (FileKind == 0) path += GhostSet == 0 ? "s" : "f";
  path += ".rpl";
  return path;
}

bool ParseReplayFile(const std::vector<uint8_t>& bytes, int32_t (&events)[kMaxEvents], int32_t* time) {
  if (bytes.size() < kReplayFileBytes) return false;
  for (int i = 0; i < kMaxEvents; ++i) events[i] = GetInt32LE(bytes.data() + 4 * i);
  *time = GetInt32LE(bytes.data() + 4 * kMaxEvents);
  return true;
}

std::vector<uint8_t> SerializeReplay(const int32_t (&events)[kMaxEvents], int32_t time) {
  std::vector<uint8_t> out;
  out.reserve(kReplayFileBytes);
  for (int i = 0; i < kMaxEvents; ++i) PutInt32LE(out, events[i]);
  PutInt32LE(out, time);
  return out;
}

void Form1::LoadReplay(uint8_t CarSlot, std::string_view NamePart, uint8_t FileKind) {
  if (CarSlot > 9) return;
  CarRecord& car = Cars[CarSlot];
  std::vector<uint8_t> bytes;
  int32_t stored = 0;
  // A missing, unreadable or short file is no run; the slot keeps its events.
  if (!ReadWholeFile(ReplayPath(NamePart, FileKind, GhostSet), &bytes) ||
      !ParseReplayFile(bytes, car.Events, &stored)) {
    car.RecordTime = kNoTime;
    return;
  }
  car.RecordTime = ValidRecordTime(stored);
}

void Form1::SaveReplay(uint8_t CarSlot, std::string_view NamePart, uint8_t FileKind) {
  if (CarSlot > 9) return;
  const CarRecord& car = Cars[CarSlot];
  const std::string path = ReplayPath(NamePart, FileKind, GhostSet);
  std::error_code ec;
  std::filesystem::create_directories("gst", ec);  // failure shows up as a failed write below
  const std::vector<uint8_t> bytes = SerializeReplay(car.Events, car.RecordTime);
  std::string error;
  if (!WriteFileReplacing(path, bytes.data(), bytes.size(), &error))
    std::fprintf(stderr, "quirvane: the run was not saved (%s); %s is unchanged\n", error.c_str(), path.c_str());
}

}  // namespace quirvane
