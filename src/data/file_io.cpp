/*
 * Reads files whole and replaces them through a flushed temporary file. WriteFileReplacing runs
 * the full chain of checking, writing, renaming and flushing the folder, while file_set.cpp calls
 * the same steps separately to stage several files before renaming them. Failures that matter to
 * the caller come back as false with a text in *error; removals and folder flushes report nothing.
 * The only shared state is the step hook, called ahead of the disk operations.
 */
#include "data/file_io.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quirvane {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
  out->clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t chunk[8192];
  bool ok = true;
  for (;;) {
    size_t n = std::fread(chunk, 1, sizeof chunk, f);
    out->insert(out->end(), chunk, chunk + n);
    // A short read means end of file or an error, and ferror tells them apart. A file of exactly
    // 8192 bytes takes a second pass that reads 0.
    if (n < sizeof chunk) {
      ok = !std::ferror(f);  // a folder opens but fails to read
      break;
    }
  }
  std::fclose(f);
  // Drops the chunks read before the error, so a caller never sees part of a file.
  if (!ok) out->clear();
  return ok;
}

namespace {

WriteStepHook g_step_hook = nullptr;

void Step(const char* step, const std::string& path) {
  if (g_step_hook != nullptr) g_step_hook(step, path);
}

// A write past a file-size limit is an error like a full disk, not a signal that ends the game. A
// handler someone else installed is left in place.
void IgnoreFileSizeSignal() {
#ifdef SIGXFSZ
  // signal reveals the old handler only by replacing it, so a custom one is put back afterwards.
  void (*old)(int) = std::signal(SIGXFSZ, SIG_IGN);
  if (old != SIG_DFL && old != SIG_ERR && old != SIG_IGN) std::signal(SIGXFSZ, old);
#endif
}

// Asks the system to put the file's data on the disk.
bool FlushToDisk(std::FILE* f) {
#ifdef _WIN32
  return _commit(_fileno(f)) == 0;
#else
  return ::fsync(::fileno(f)) == 0;
#endif
}

std::string FolderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  // A bare name such as crs01.csd has no parent part; "." lets the current folder be opened and
  // flushed.
  return folder.empty() ? "." : folder;
}

}  // namespace

void SetWriteStepHook(WriteStepHook hook) { g_step_hook = hook; }

bool WriteFlushedFile(const std::string& temp, const uint8_t* data, size_t size, std::string* error) {
  IgnoreFileSizeSignal();
  Step("create", temp);
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    *error = "cannot create " + temp + ": " + std::strerror(errno);
    return false;
  }
  Step("write", temp);
  bool ok = std::fwrite(data, 1, size, f) == size;
  // Kept at once, since the hook and the later calls may change errno before the message is built.
  int saved = errno;
  if (ok && std::fflush(f) != 0) {
    ok = false;
    saved = errno;
  }
  Step("flush", temp);
  // The fflush above has to come first: this call covers only what the system already holds, not
  // bytes still in the stdio buffer.
  if (ok && !FlushToDisk(f)) {
    ok = false;
    saved = errno;
  }
  Step("close", temp);
  // fclose comes first in the condition so the file is closed even after a failure; testing ok
  // second keeps the earliest error as the one reported.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    *error = "cannot write " + temp + ": " + std::strerror(saved);
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

bool RenameOver(const std::string& from, const std::string& to, std::string* error) {
  Step("rename", to);
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  if (ec) {
    *error = "cannot replace " + to + ": " + ec.message();
    return false;
  }
  return true;
}

void FlushFolderOf(const std::string& path) {
  Step("flush folder", path);
#ifndef _WIN32
  // Windows commits a rename with the folder; elsewhere the folder itself is flushed.
  int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
#endif
}

bool FileCanBeReplaced(const std::string& path, std::string* error) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::symlink_status(path, ec);
  // symlink_status does not follow links, so a link counts as in the way even if it points to a
  // regular file. Absence is tested before ec, which may also be set for a missing path.
  if (st.type() == std::filesystem::file_type::not_found || std::filesystem::is_regular_file(st)) return true;
  if (ec) {
    *error = "cannot look at " + path + ": " + ec.message();
  } else {
    *error = path + (std::filesystem::is_directory(st) ? " is a folder" : " is not a regular file") +
             " in the way of the file";
  }
  return false;
}

void RemoveFileIfPresent(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) return;
  Step("remove", path);
  std::filesystem::remove(path, ec);
}

bool WriteFileReplacing(const std::string& path, const uint8_t* data, size_t size, std::string* error) {
  if (!FileCanBeReplaced(path, error)) return false;
  const std::string temp = path + ".tmp";
  // The temporary name needs the same check, because opening it for writing would follow a link
  // and truncate its target.
  if (!FileCanBeReplaced(temp, error)) return false;
  if (!WriteFlushedFile(temp, data, size, error)) return false;
  // WriteFlushedFile cleans up only after its own failures, so a complete temporary file whose
  // rename failed is removed here.
  if (!RenameOver(temp, path, error)) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return false;
  }
  FlushFolderOf(path);
  return true;
}

float GetFloatLE(const uint8_t* p) {
  // The value is assembled as an integer first, so neither alignment nor host byte order matters:
  // bytes 00 00 80 3F give 1.0.
  uint32_t bits = static_cast<uint32_t>(GetInt32LE(p));
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

void PutInt32LE(std::vector<uint8_t>& out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  // Lowest byte first: 4000 is written as A0 0F 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void PutInt16LE(std::vector<uint8_t>& out, int16_t v) {
  uint16_t u = static_cast<uint16_t>(v);
  out.push_back(static_cast<uint8_t>(u));
  out.push_back(static_cast<uint8_t>(u >> 8));
}

void PutFloatLE(std::vector<uint8_t>& out, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  PutInt32LE(out, static_cast<int32_t>(bits));
}

}  // namespace quirvane
