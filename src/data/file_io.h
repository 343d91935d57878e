// Whole-file reading and safe replacing writes for the game's data files. Files are read in one piece
// and checked before use; a file is written to a temporary file beside it and renamed over the old one,
// so a crash or a full disk never leaves a half-written file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quirvane {

// Reads the whole file into *out. False when it cannot be opened or read (missing, a folder, no
// permission); *out is then empty.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out);

// Writes size bytes to path + ".tmp" in the same folder, then renames that over path. On failure the
// old file at path is untouched, the temporary file is removed and *error says why.
bool WriteFileReplacing(const std::string& path, const uint8_t* data, size_t size, std::string* error);

// Little-endian field access for the binary formats (no alignment between fields).
inline int32_t GetInt32LE(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
inline int16_t GetInt16LE(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}
float GetFloatLE(const uint8_t* p);
void PutInt32LE(std::vector<uint8_t>& out, int32_t v);
void PutInt16LE(std::vector<uint8_t>& out, int16_t v);
void PutFloatLE(std::vector<uint8_t>& out, float v);

}  // namespace quirvane
