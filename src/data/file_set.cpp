#include "data/file_set.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "data/file_io.h"

namespace quirvane {

namespace {

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec));
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

void RemoveStaged(const std::vector<FileImage>& files) {
  for (const FileImage& f : files) RemoveFileIfPresent(StagedPath(f.path));
}

}  // namespace

std::string StagedPath(const std::string& path) { return path + ".new"; }

void SettleFileSet(const std::vector<std::string>& paths, const std::string& marker) {
  bool changed = false;
  if (IsRegularFile(marker)) {
    // Every staged image was complete and flushed before the marker was written: finish the renames.
    bool finished = true;
    for (const std::string& path : paths) {
      const std::string staged = StagedPath(path);
      if (!IsRegularFile(staged)) continue;  // renamed already
      std::string error;
      if (!FileCanBeReplaced(path, &error) || !RenameOver(staged, path, &error)) {
        std::fprintf(stderr, "quirvane: an interrupted save cannot be finished yet (%s); %s is kept for the next try\n",
                     error.c_str(), staged.c_str());
        finished = false;
      }
      changed = true;
    }
    if (changed) FlushFolderOf(marker);
    if (!finished) return;
    RemoveFileIfPresent(marker);
    changed = true;
  } else {
    // No marker: the save was stopped before its images were all complete. Drop them.
    for (const std::string& path : paths) {
      if (!IsRegularFile(StagedPath(path))) continue;
      RemoveFileIfPresent(StagedPath(path));
      changed = true;
    }
  }
  for (const std::string& path : paths) {
    if (!IsRegularFile(path + ".tmp")) continue;
    RemoveFileIfPresent(path + ".tmp");
    changed = true;
  }
  if (IsRegularFile(marker + ".tmp")) {
    RemoveFileIfPresent(marker + ".tmp");
    changed = true;
  }
  if (changed) FlushFolderOf(marker);
}

bool ReplaceFileSet(const std::vector<FileImage>& files, const std::string& marker, std::string* error) {
  std::vector<std::string> paths;
  for (const FileImage& f : files) paths.push_back(f.path);
  SettleFileSet(paths, marker);
  if (Exists(marker)) {
    std::string why;
    *error = FileCanBeReplaced(marker, &why) ? "an earlier save could not be finished (" + marker + " remains)" : why;
    *error += "; every file is as it was";
    return false;
  }
  // Everything in the way is found before anything is written.
  for (const std::string& path : paths) {
    if (!FileCanBeReplaced(path, error) || !FileCanBeReplaced(StagedPath(path), error)) {
      *error += "; every file is as it was";
      return false;
    }
  }

  for (const FileImage& f : files) {
    if (!WriteFlushedFile(StagedPath(f.path), f.bytes.data(), f.bytes.size(), error)) {
      RemoveStaged(files);
      *error += "; every file is as it was";
      return false;
    }
  }
  FlushFolderOf(marker);  // the staged names are on the disk before the marker says they are complete
  std::string list;
  for (const std::string& path : paths) list += path + "\n";
  if (!WriteFileReplacing(marker, reinterpret_cast<const uint8_t*>(list.data()), list.size(), error)) {
    RemoveStaged(files);
    *error += "; every file is as it was";
    return false;
  }
  // From here on the new contents are kept: a kill now is finished by the next SettleFileSet.
  for (const FileImage& f : files) {
    if (!RenameOver(StagedPath(f.path), f.path, error)) {
      *error += "; the save is finished at the next start";
      return false;
    }
  }
  FlushFolderOf(marker);
  RemoveFileIfPresent(marker);
  FlushFolderOf(marker);
  return true;
}

}  // namespace quirvane
