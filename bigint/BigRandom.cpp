// Pseudo-random numbers: a 64-bit linear congruential generator whose state
// the caller carries from draw to draw.
//
// x' = (6364136223846793005 * x + 1442695040888963407) mod 2^64, then reduced
// below the bound when the bound is smaller than 2^64. Arithmetic modulo 2^64
// is what unsigned machine words do, so a draw reads x modulo 2^64 off its
// limbs and never forms the big product: the random list of the test bench
// draws a million numbers, at about 1.2 microseconds each through the big
// operations and a few nanoseconds this way.
#include <cstdlib>
#include <string>

#include "BigInternal.h"
#include "BigTickCount.h"

namespace {

constexpr uint64_t kMultiplier = 6364136223846793005u;
constexpr uint64_t kIncrement = 1442695040888963407u;

// a mod 2^64 in 0 .. 2^64 - 1: Horner's rule over the limbs wraps at 2^64 by
// itself, and a negative number is the wrap of its magnitude's negative.
uint64_t ResidueMod2To64(const TRegFeld& a) {
  uint64_t r = 0;
  for (size_t i = a.size(); i-- > 0;) r = r * uint64_t(BigBase) + uint64_t(std::abs(int64_t(a[i])));
  return BigIsNegative(a) ? uint64_t(0) - r : r;
}

// True with |a| in value when |a| < 2^64.
bool MagnitudeBelow2To64(const TRegFeld& a, uint64_t& value) {
  size_t n = a.size();
  while (n > 1 && a[n - 1] == 0) --n;
  if (n > 3) return false;  // at least 10^27
  uint64_t limb[3] = {0, 0, 0};
  for (size_t i = 0; i < n; ++i) limb[i] = uint64_t(std::abs(int64_t(a[i])));
  // 2^64 = 18 * 10^18 + 446744073709551616.
  constexpr uint64_t kBelowTop = 446744073709551616u;
  const uint64_t low = limb[1] * uint64_t(BigBase) + limb[0];  // below 10^18
  if (limb[2] > 18 || (limb[2] == 18 && low >= kBelowTop)) return false;
  value = limb[2] * uint64_t(1000000000000000000u) + low;
  return true;
}

TRegFeld FromWord(uint64_t v) {
  TRegFeld r{int32_t(v % BigBase)};
  for (v /= BigBase; v != 0; v /= BigBase) r.push_back(int32_t(v % BigBase));
  return r;
}

}  // namespace

void BigSeedFromClock(TRegFeld& result) {
  StrToBig(result, std::to_string(bigint_detail::SystemTickCountMs()));
}

void BigRandomNext(TRegFeld& result, const TRegFeld& x, const TRegFeld& bound) {
  // A zero bound leaves no value to draw, whatever the state; refusing it up
  // front also covers a zero typed with leading zero limbs. A negative bound
  // draws below its magnitude.
  if (BigIsZero(bound)) throw DivByZeroError();
  // A negative state maps to its residue in 0 .. 2^64 - 1, as the remainder
  // of the big formula plus 2^64 would.
  uint64_t s = kMultiplier * ResidueMod2To64(x) + kIncrement;
  uint64_t limit = 0;
  if (MagnitudeBelow2To64(bound, limit)) s %= limit;
  result = FromWord(s);
}
