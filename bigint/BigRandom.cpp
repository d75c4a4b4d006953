// Pseudo-random numbers: a 64-bit linear congruential generator whose state
// the caller carries from draw to draw.
//
// x' = (6364136223846793005 * x + 1442695040888963407) mod 2^64, then reduced
// below the bound when the bound is smaller than 2^64. The constants are kept
// as decimal text and converted on every call; a draw is a handful of limb
// operations, so caching them would buy nothing measurable.
#include <string>

#include "BigInternal.h"
#include "BigTickCount.h"

namespace {

const char* const kMultiplierText = "6364136223846793005";
const char* const kIncrementText = "1442695040888963407";
const char* const kModulusText = "18446744073709551616";  // 2^64

}  // namespace

void BigSeedFromClock(TRegFeld& result) {
  StrToBig(result, std::to_string(bigint_detail::SystemTickCountMs()));
}

void BigRandomNext(TRegFeld& result, const TRegFeld& x, const TRegFeld& bound) {
  // A zero bound leaves no value to draw, whatever the state; refusing it up
  // front also covers a zero typed with leading zero limbs. A negative bound
  // draws below its magnitude.
  if (BigIsZero(bound)) throw DivByZeroError();
  TRegFeld limit;
  BigAbs(limit, bound);

  TRegFeld multiplier, increment, modulus;
  StrToBig(multiplier, kMultiplierText);
  StrToBig(increment, kIncrementText);
  StrToBig(modulus, kModulusText);

  TRegFeld s;
  BigMul(s, multiplier, x);
  BigAdd(s, s, increment);
  BigMod(s, s, modulus);
  // The remainder carries the dividend's sign; a negative state still maps to
  // its residue in 0 .. 2^64 - 1.
  if (BigIsNegative(s)) BigAdd(s, s, modulus);

  if (BigLess(limit, modulus)) BigMod(s, s, limit);
  BigNorm(result, s);
}
