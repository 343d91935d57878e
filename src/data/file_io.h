// Whole-file reading and safe replacing writes for the game's data files. Files are read in one piece
// and checked before use; a file is written to a temporary file beside it, flushed to the disk, renamed
// over the old one and the folder flushed, so a crash, a power loss or a full disk never leaves a
// half-written or empty file behind. The system calls that differ between platforms live here only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quirvane {

// Reads the whole file into *out. False when it cannot be opened or read (missing, a folder, no
// permission); *out is then empty.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out);

// Writes size bytes to path + ".tmp" in the same folder, flushes it, renames it over path and flushes the
// folder. On failure (no space, a size limit, no permission, a folder or other non-file at path) the old
// file at path is untouched, the temporary file is removed and *error says why.
bool WriteFileReplacing(const std::string& path, const uint8_t* data, size_t size, std::string* error);

// Writes size bytes to temp (created or truncated) and flushes them to the disk; removes it on failure.
bool WriteFlushedFile(const std::string& temp, const uint8_t* data, size_t size, std::string* error);

// Renames from over to (both in one folder); *error says why it failed.
bool RenameOver(const std::string& from, const std::string& to, std::string* error);

// Flushes the folder holding path, so that renames and removals in it survive a power loss. Where the
// system has no such call it does nothing.
void FlushFolderOf(const std::string& path);

// True when path is absent or a regular file, so that a file can be renamed over it; otherwise *error
// says what is in the way.
bool FileCanBeReplaced(const std::string& path, std::string* error);

// Removes path if it is a regular file (no error when it is absent).
void RemoveFileIfPresent(const std::string& path);

// The steps of a write, for the tests that stop a save at each of them: called before every system call
// that changes the disk. Null (the default) in the game.
using WriteStepHook = void (*)(const char* step, const std::string& path);
void SetWriteStepHook(WriteStepHook hook);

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
