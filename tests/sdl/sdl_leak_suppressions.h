// Allocations of system libraries that are never freed and that the leak checker would blame on us.
#pragma once

namespace sdl_testing {

// SDL's video start-up connects to the session bus; the bus library keeps internal records until a
// process-wide shutdown that SDL does not call.
inline constexpr const char* kLeakSuppressions = "leak:libdbus-1.so\n";

}  // namespace sdl_testing
