// The longest transform the division and the radix conversion plan for.
//
// Both build their own transform products (cyclic ones, factors kept in
// transformed form) next to the plain products of the ladder, and each has a
// second way for the lengths the transform cannot take: a full product
// folded for a cycle, pieces for a product of words. Those lengths begin
// beyond 100 million limbs, too long for a test; a test lowers the ceiling
// to reach the second way at a few thousand limbs.
#include <atomic>

#include "MagInternal.h"

namespace mag::detail {

namespace {
std::atomic<size_t> lowered{0};
}  // namespace

size_t TransformCeiling() {
  const size_t limit = lowered.load(std::memory_order_relaxed);
  const size_t longest = NttMaxLength();
  return limit != 0 && limit < longest ? limit : longest;
}

size_t SetTransformCeiling(size_t length) {
  // The pieces of the binary products are half the ceiling and must still
  // take the transform (MagRadix.cpp): no ceiling below a few of its
  // shortest lengths.
  constexpr size_t kLowest = 1024;
  if (length != 0 && length < kLowest) length = kLowest;
  return lowered.exchange(length, std::memory_order_relaxed);
}

}  // namespace mag::detail
