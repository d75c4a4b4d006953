// Random signed operands for the property checks of the additive operations:
// many lengths, both signs, zero, and non-negative numbers with leading zero
// limbs (a negative number cannot have them: its sign sits on the top limb).
#pragma once

#include <random>
#include <string>

#include "TestSupport.h"

namespace testsupport {

inline std::string RandomOperandText(std::mt19937_64& rng, size_t maxLimbs) {
  const int kind = int(rng() % 16);
  if (kind == 0) return "0";
  if (kind == 1) return std::string(9 * (1 + rng() % 3) + rng() % 9, '0');  // zero with leading zero limbs
  const size_t limbs = 1 + rng() % maxLimbs;
  std::string digits = RandomDigits(rng, 1 + rng() % (9 * limbs));
  if (kind < 6) return std::string(9 * (1 + rng() % 2) + rng() % 9, '0') + digits;
  if (kind < 11) return "-" + digits;
  return digits;
}

inline TRegFeld RandomOperand(std::mt19937_64& rng, size_t maxLimbs) {
  return Num(RandomOperandText(rng, maxLimbs));
}

// Limb count of the normal form of a non-negative value.
inline size_t NormalLimbs(const TRegFeld& a) {
  TRegFeld n;
  BigNorm(n, a);
  return n.size();
}

// The highest non-zero limb is non-negative.
inline bool IsNonNegative(const TRegFeld& a) { return !BigIsNegative(a); }

}  // namespace testsupport
