// Leak-checker suppressions for this test program (read by LeakSanitizer when it is linked in).
#include "sdl_leak_suppressions.h"

extern "C" const char* __lsan_default_suppressions() { return sdl_testing::kLeakSuppressions; }
