// The bytes of heap in use by the test program, the same way on every system: the address sanitizer's
// own count in a sanitized build, elsewhere a count kept by the program's operator new and delete
// (heap_count.cpp), each allocation counted with a 16-byte block header as a C library's heap has.
#pragma once

#include <cstddef>

namespace testing_support {

size_t HeapInUse();

}  // namespace testing_support
