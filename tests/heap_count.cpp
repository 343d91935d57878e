/*
 * Reports how many heap bytes the program holds at the moment. With AddressSanitizer the figure
 * comes from the sanitizer's own allocator. Otherwise the replaced new and delete operators keep a
 * running total, storing each block's size in front of it so that delete knows what to subtract;
 * direct malloc calls are not counted.
 */
#include "heap_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)

extern "C" size_t __sanitizer_get_current_allocated_bytes();

namespace testing_support {
size_t HeapInUse() { return __sanitizer_get_current_allocated_bytes(); }
}  // namespace testing_support

#else

namespace {

constexpr size_t kHeader = 16;  // keeps the block aligned for any fundamental type
std::atomic<size_t> g_in_use{0};

// A request for 24 bytes takes 40 and adds 40 to the total. The caller gets the address 16 bytes
// in.
void* CountedNew(size_t size) noexcept {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) return nullptr;
  *static_cast<size_t*>(block) = size + kHeader;
  g_in_use.fetch_add(size + kHeader, std::memory_order_relaxed);
  return static_cast<char*>(block) + kHeader;
}

// Steps back over the header, because free needs the exact address malloc returned.
void CountedDelete(void* p) noexcept {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - kHeader;
  g_in_use.fetch_sub(*static_cast<size_t*>(block), std::memory_order_relaxed);
  std::free(block);
}

// As the standard requires, calls the new-handler and tries again until memory is found or no
// handler is set.
void* CountedNewOrThrow(size_t size) {
  for (;;) {
    if (void* p = CountedNew(size)) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

namespace testing_support {
size_t HeapInUse() { return g_in_use.load(std::memory_order_relaxed); }
}  // namespace testing_support

// The replaceable allocation functions of the program (the aligned ones keep their own pair).
void* operator new(size_t size) { return CountedNewOrThrow(size); }
void* operator new[](size_t size) { return CountedNewOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return CountedNew(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return CountedNew(size); }
void operator delete(void* p) noexcept { CountedDelete(p); }
void operator delete[](void* p) noexcept { CountedDelete(p); }
void operator delete(void* p, size_t) noexcept { CountedDelete(p); }
void operator delete[](void* p, size_t) noexcept { CountedDelete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedDelete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedDelete(p); }

#endif
