/*
 * Lets a kept promise pass silently; a broken one is printed before aborting.
 */
#include <cstdio>
#include <cstdlib>

#include "fuzz/targets.h"

namespace fuzz_targets {

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz target: broken promise: %s\n", what);
  std::abort();
}

}  // namespace fuzz_targets
