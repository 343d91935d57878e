// Numbers of the resources built into the Windows executable (quirvane.rc).
#pragma once

namespace platform {

inline constexpr int kGameIconResource = 1;

}  // namespace platform
