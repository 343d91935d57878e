// The game's icon, drawn by code at any size: the road running to the horizon under a sky, inside a
// rounded frame, with transparent corners; and the Windows icon file holding it at several sizes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/surface.h"

namespace content {

// The icon at size x size pixels (0x00RRGGBB) and its opacity mask (true = opaque), row by row.
struct IconImage {
  platform::Surface picture;
  std::vector<bool> opaque;
};
IconImage DrawGameIcon(int size);

// An .ico file of the images: each a 32-bit bitmap with its AND mask (sizes 1..256).
std::vector<uint8_t> IconFileBytes(const std::vector<IconImage>& images);

// Writes quirvane.ico (16, 24, 32, 48, 64 and 256 pixels) to path.
bool BuildIcon(const std::string& path, std::string* error);

}  // namespace content
