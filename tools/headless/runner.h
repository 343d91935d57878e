// quirvane-headless: runs the real game, from start-up on, on the headless backend.
#pragma once

namespace headless_runner {

// The whole tool: parses the arguments, runs the game, writes the log and the shots. Returns the exit
// code: 0 when the game ended normally, 1 when it could not start or a file could not be written,
// 2 for a usage error (a bad option or a bad key script line).
int Run(int argc, char** argv);

}  // namespace headless_runner
