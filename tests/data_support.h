// Helpers for the data-file tests: a main window working in a fresh temporary folder, and byte
// builders that lay out course and replay files field by field.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace data_testing {

// A main window on the headless backend whose working directory is an empty temporary folder.
struct FormInTempDir {
  testing_support::TempDir dir;
  testing_support::ScopedChdir cd{dir.path()};
  platform::HeadlessSystem sys;
  quirvane::Form1 form{sys};

  std::vector<std::string> MessageBoxes() const {
    std::vector<std::string> out;
    for (const std::string& line : sys.Log()) {
      size_t at = line.find(" msgbox");
      if (at != std::string::npos) out.push_back(at + 8 <= line.size() ? line.substr(at + 8) : "");
    }
    return out;
  }
};

// Little-endian bytes appended one field at a time.
struct Bytes {
  std::string data;
  Bytes& I32(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
    return *this;
  }
  Bytes& I16(int16_t v) {
    uint16_t u = static_cast<uint16_t>(v);
    data.push_back(static_cast<char>(u & 0xFF));
    data.push_back(static_cast<char>(u >> 8));
    return *this;
  }
  Bytes& F32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return I32(static_cast<int32_t>(u));
  }
  Bytes& U8(uint8_t v) {
    data.push_back(static_cast<char>(v));
    return *this;
  }
  Bytes& Segment(int32_t start, int32_t base, float slope, int32_t length) {
    return I32(start).I32(base).F32(slope).I32(length);
  }
  Bytes& Object(int32_t pos, int32_t height, int16_t reach, float effect, uint8_t seg) {
    return I32(pos).I32(height).I16(reach).F32(effect).U8(seg);
  }
};

// A replay file image: events[i] = first + i * step, then the time.
inline std::string ReplayBytes(int32_t first, int32_t step, int32_t time) {
  Bytes b;
  for (int i = 0; i < 1000; ++i) b.I32(first + i * step);
  b.I32(time);
  return b.data;
}

}  // namespace data_testing
