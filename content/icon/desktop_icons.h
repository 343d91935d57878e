// The game's icon for a Linux desktop's icon theme: the same picture as the Windows icon, as PNG files
// in the usual sizes.
#pragma once

#include <string>

namespace content {

inline constexpr int kDesktopIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// Writes DIR/SIZExSIZE/apps/APP_ID.png for every size (transparent where the icon is).
bool BuildDesktopIcons(const std::string& dir, const std::string& app_id, std::string* error);

}  // namespace content
