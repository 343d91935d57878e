// The content builder's parts: each writes its share of the game directory into dir and returns false
// (with a message in *error) when it cannot.
#pragma once

#include <string>

namespace content {

// Folder of the content sources (course descriptions and scores), fixed at build time.
std::string SourceDir();

bool BuildArt(const std::string& dir, std::string* error);      // img/*.bmp
bool BuildSounds(const std::string& dir, std::string* error);   // snd/*.wav
bool BuildMusic(const std::string& dir, std::string* error);    // snd/*.mid
bool BuildCourses(const std::string& dir, std::string* error);  // crs0N.csd
bool BuildGhosts(const std::string& dir, std::string* error);   // gst/gst*.rpl (needs the courses)

}  // namespace content
