// The heap measure the memory-growth tests rely on must see the game's allocations on every system
// (a measure that stays flat would let any leak pass).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "heap_count.h"

TEST(HeapCount, SeesAnAllocationAndItsRelease) {
  const size_t before = testing_support::HeapInUse();
  auto block = std::make_unique<std::string>(1 << 20, 'x');
  const size_t during = testing_support::HeapInUse();
  EXPECT_GE(during, before + (1u << 20));
  block.reset();
  EXPECT_LT(testing_support::HeapInUse(), during - (1u << 19));
}
