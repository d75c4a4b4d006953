// Products and quotients by one machine integer, and the limb shifts.
//
// A non-negative operand with a non-negative factor or a positive divisor is
// computed limb by limb as stored: the product keeps the operand's limb count
// plus the limbs of a final carry, the quotient keeps it exactly (leading zero
// limbs included). Every other case is the signed result in normal form; the
// quotient is truncated toward zero and the remainder carries the dividend's
// sign, so -7 div 2 is -3 with remainder -1.
#include <cstdlib>
#include <utility>

#include "BigInternal.h"

namespace {

using bigint_detail::FromSignedMag;
using bigint_detail::IsPlainNonNegative;
using bigint_detail::SignedMag;
using bigint_detail::ToSignedMag;

uint32_t Magnitude(int32_t v) { return v < 0 ? uint32_t(0) - uint32_t(v) : uint32_t(v); }

// a * m for a plain non-negative a and 0 <= m <= 2^31 - 1. The carry never
// exceeds m, so a limb below 10^9 times m, plus the carry, stays below 2^62.
// Once m exceeds BigBase the carry can too, and the final carry then takes
// two limbs.
TRegFeld MulAsStored(const TRegFeld& a, int32_t m) {
  TRegFeld r(a.size());
  uint64_t carry = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const uint64_t t = uint64_t(a[i]) * uint64_t(m) + carry;
    r[i] = int32_t(t % BigBase);
    carry = t / BigBase;
  }
  while (carry > 0) {
    r.push_back(int32_t(carry % BigBase));
    carry /= BigBase;
  }
  return r;
}

// a div d for a plain non-negative a and 1 <= d <= 2^31 - 1, every quotient
// limb in its place. The running remainder stays below d, so remainder *
// 10^9 + limb < 2^31 * 10^9 < 2^63 and each quotient limb is below 10^9.
TRegFeld DivAsStored(const TRegFeld& a, int32_t d, int32_t& remainder) {
  TRegFeld q(a.size());
  int64_t rem = 0;
  for (size_t i = a.size(); i-- > 0;) {
    const int64_t t = rem * BigBase + a[i];
    q[i] = int32_t(t / d);
    rem = t % d;
  }
  remainder = int32_t(rem);
  return q;
}

}  // namespace

void BigMulInt(TRegFeld& result, const TRegFeld& a, int32_t m) {
  if (m >= 0 && IsPlainNonNegative(a)) {
    result = MulAsStored(a, m);
    return;
  }
  const SignedMag s = ToSignedMag(a);
  result = FromSignedMag(s.negative != (m < 0), mag::MulSmall(s.magnitude, Magnitude(m)));
}

void BigTimes2(TRegFeld& result, const TRegFeld& a) { BigMulInt(result, a, 2); }

void BigDiv2(TRegFeld& result, const TRegFeld& a) {
  TRegFeld q;
  BigDivInt(q, a, 2);
  BigNorm(result, q);
}

int32_t BigLowBit(const TRegFeld& a) { return BigIsOdd(a) ? 1 : 0; }

void BigDivModInt(TRegFeld& quotient, const TRegFeld& a, int32_t d, int32_t& remainder) {
  if (d == 0) throw DivByZeroError();
  if (d > 0 && IsPlainNonNegative(a)) {
    quotient = DivAsStored(a, d, remainder);
    return;
  }
  const SignedMag s = ToSignedMag(a);
  mag::Mag q;
  // The remainder is below |d| <= 2^31, so its negation fits as well.
  const uint64_t rem = mag::DivModSmall(q, s.magnitude, Magnitude(d));
  remainder = s.negative ? -int32_t(rem) : int32_t(rem);
  quotient = FromSignedMag(s.negative != (d < 0), q);
}

void BigDivInt(TRegFeld& result, const TRegFeld& a, int32_t d) {
  int32_t remainder = 0;
  BigDivModInt(result, a, d, remainder);
}

void BigShiftLeft(TRegFeld& result, const TRegFeld& a) { BigMulInt(result, a, BigBase); }
void BigShiftRight(TRegFeld& result, const TRegFeld& a) { BigDivInt(result, a, BigBase); }
