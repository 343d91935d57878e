// PNG writer for screenshots and documentation pictures (8-bit RGB, zlib-compressed).
#pragma once

#include <string>

#include "platform/surface.h"

namespace platform {

bool SavePng(const std::string& path, const Surface& surface);

}  // namespace platform
