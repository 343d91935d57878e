/*
 * Saves a course's record images, a pair through the marker-based set replacement and a lone one
 * by a single replacing write; saving and settling share the same path and marker helpers, so they
 * agree on names.
 */
#include "data/record_files.h"

#include <filesystem>
#include <system_error>

#include "data/file_io.h"
#include "data/file_set.h"
#include "data/replay_file.h"

namespace quirvane {

namespace {

std::vector<std::string> RecordPaths(int course_no) { return {RecordFilePath(course_no, 1), RecordFilePath(course_no, 2)}; }

}  // namespace

std::string RecordFilePath(int course_no, int n) {
  // Course 3 with n 2 gives the name "032" and so gst/hsr032.rpl; kind 1 ignores the ghost set.
  return ReplayPath("0" + std::to_string(course_no) + std::to_string(n), 1, 0);
}

std::string RecordSaveMarker(int course_no) { return "gst/hsr0" + std::to_string(course_no) + ".pair"; }

void SettleRecordFiles(int course_no) { SettleFileSet(RecordPaths(course_no), RecordSaveMarker(course_no)); }

bool SaveRecordFiles(int course_no, const std::vector<uint8_t>* best, const std::vector<uint8_t>* second,
                     std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories("gst", ec);  // a failure shows up as a failed write below
  std::vector<FileImage> files;
  if (best != nullptr) files.push_back({RecordFilePath(course_no, 1), *best});
  if (second != nullptr) files.push_back({RecordFilePath(course_no, 2), *second});
  if (files.empty()) return true;
  if (files.size() == 1) {
    // One file needs no marker: its rename alone replaces it.
    SettleRecordFiles(course_no);
    // Settled first because a leftover marker would let a later settle rename an older staged
    // image over this one.
    if (WriteFileReplacing(files[0].path, files[0].bytes.data(), files[0].bytes.size(), error)) return true;
    *error += "; " + files[0].path + " is as it was";
    return false;
  }
  // No settle here: ReplaceFileSet does its own.
  return ReplaceFileSet(files, RecordSaveMarker(course_no), error);
}

}  // namespace quirvane
