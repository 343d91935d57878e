// Several files replaced as one: either every file keeps its old contents or every file has its new
// ones, whatever moment the process is killed at or the power fails.
//
// The new images are written beside their files (path + ".new") and flushed; then a marker file is
// written; then the images are renamed over their files and the marker removed. A load that finds the
// marker finishes the renames (every image was complete before the marker existed); one that finds no
// marker removes the images (they may be incomplete). Temporary files of single writes (path + ".tmp")
// left by a kill are removed on the same occasion; nothing reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quirvane {

struct FileImage {
  std::string path;
  std::vector<uint8_t> bytes;
};

// Replaces every file of the set with its image, as one. Any replacement interrupted before is
// settled first. On failure *error says why; when the failure comes before the marker, every file is
// as it was and nothing is left behind; after it (a rename refused), the replacement is finished by
// the next SettleFileSet.
bool ReplaceFileSet(const std::vector<FileImage>& files, const std::string& marker, std::string* error);

// Finishes or rolls back an interrupted ReplaceFileSet of these paths with this marker, and removes
// leftover temporary files. A problem that stops it (a folder in the way) is reported on stderr and
// the staged images are kept for the next attempt.
void SettleFileSet(const std::vector<std::string>& paths, const std::string& marker);

// The name under which the new image of path waits for its rename.
std::string StagedPath(const std::string& path);

}  // namespace quirvane
