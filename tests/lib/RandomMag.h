// Random magnitudes for the kernel tests and the benchmarks, with the limb
// patterns that expose carry and borrow faults. Free of GMP, so the memory
// benchmark, which does not link it, can take it too.
#pragma once

#include <cstdint>
#include <random>

#include "kernels/BigMag.h"

namespace testsupport {

// Pattern (taken modulo 4): 0 random limbs, 1 all nines (the largest carries),
// 2 nines mixed with zeros and ones, 3 zeros and ones (the rare quotient
// digits of the long division). The top limb is never zero.
inline mag::Mag RandomMag(std::mt19937_64& rng, size_t limbs, int pattern) {
  mag::Mag a(limbs);
  for (auto& limb : a) {
    switch (pattern % 4) {
      case 0: limb = mag::Limb(rng() % mag::kBase); break;
      case 1: limb = mag::kBase - 1; break;
      case 2: limb = (rng() & 1) ? mag::kBase - 1 : mag::Limb(rng() % 2); break;
      default: limb = mag::Limb(rng() % 2); break;
    }
  }
  if (!a.empty() && a.back() == 0) a.back() = 1;
  return a;
}

// Random limbs from a generator of their own, for benchmarks that want the
// same operand in every run.
inline mag::Mag RandomMag(size_t limbs, uint64_t seed) {
  std::mt19937_64 rng(seed);
  return RandomMag(rng, limbs, 0);
}

}  // namespace testsupport
