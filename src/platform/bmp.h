// BMP files: read 1/4/8/24/32-bit uncompressed, bottom-up and top-down; write 24-bit bottom-up.
#pragma once

#include <string>

#include "platform/surface.h"

namespace platform {

// Reads the file into out (resized to the bitmap's size). On failure returns false, leaves out as it
// was and describes the fault in *error when error is not null.
bool LoadBmp(const std::string& path, Surface& out, std::string* error = nullptr);
// Writes the surface as a 24-bit BMP; false when the file cannot be written.
bool SaveBmp(const std::string& path, const Surface& surface);

}  // namespace platform
