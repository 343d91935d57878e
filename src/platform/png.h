// PNG writer for screenshots, documentation pictures and icons (8-bit RGB or RGBA, zlib-compressed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/surface.h"

namespace platform {

bool SavePng(const std::string& path, const Surface& surface);
// With an opacity per pixel (0 transparent .. 255 opaque, one byte per pixel of the surface, row by row).
bool SavePng(const std::string& path, const Surface& surface, const std::vector<uint8_t>& alpha);

}  // namespace platform
