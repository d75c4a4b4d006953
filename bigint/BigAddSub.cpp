// Addition and subtraction.
//
// Non-negative operands are added and subtracted limb by limb as stored, with
// the shorter one padded with zero limbs, so the result keeps the limb count
// of the longer operand (plus a final carry): (5, 0) + (3) is (8, 0) and
// 1000000000 - 1 is (999999999, 0). A negative difference, and every result
// with a negative operand, is the signed value in normal form.
#include <algorithm>
#include <utility>

#include "BigInternal.h"

namespace {

using bigint_detail::FromSignedMag;
using bigint_detail::IsPlainNonNegative;
using bigint_detail::SignedMag;
using bigint_detail::ToSignedMag;

int32_t LimbOrZero(const TRegFeld& a, size_t i) { return i < a.size() ? a[i] : 0; }

// a + b for plain non-negative operands. Limbs below 10^9 and a carry of 0 or
// 1 keep every sum below 2 * 10^9 < 2^31.
TRegFeld AddAsStored(const TRegFeld& a, const TRegFeld& b) {
  const size_t n = std::max(a.size(), b.size());
  TRegFeld r(n);
  int32_t carry = 0;
  for (size_t i = 0; i < n; ++i) {
    const int32_t s = LimbOrZero(a, i) + LimbOrZero(b, i) + carry;
    carry = s >= BigBase;
    r[i] = carry ? s - BigBase : s;
  }
  if (carry) r.push_back(1);
  return r;
}

// a - b for plain non-negative operands with a >= b: no borrow is left after
// the top limb.
TRegFeld SubAsStored(const TRegFeld& a, const TRegFeld& b) {
  const size_t n = std::max(a.size(), b.size());
  TRegFeld r(n);
  int32_t borrow = 0;
  for (size_t i = 0; i < n; ++i) {
    const int32_t d = LimbOrZero(a, i) - LimbOrZero(b, i) - borrow;
    borrow = d < 0;
    r[i] = borrow ? d + BigBase : d;
  }
  return r;
}

// The signed sum of x and (negateY ? -y : y), in normal form.
TRegFeld SignedSum(const TRegFeld& x, const TRegFeld& y, bool negateY) {
  const SignedMag sx = ToSignedMag(x);
  SignedMag sy = ToSignedMag(y);
  if (negateY && !sy.magnitude.empty()) sy.negative = !sy.negative;
  if (sx.negative == sy.negative) {
    return FromSignedMag(sx.negative, mag::Add(sx.magnitude, sy.magnitude));
  }
  const int order = mag::Compare(sx.magnitude, sy.magnitude);
  if (order == 0) return TRegFeld{0};
  return order > 0 ? FromSignedMag(sx.negative, mag::Sub(sx.magnitude, sy.magnitude))
                   : FromSignedMag(sy.negative, mag::Sub(sy.magnitude, sx.magnitude));
}

}  // namespace

void BigAdd(TRegFeld& result, const TRegFeld& a, const TRegFeld& b) {
  if (IsPlainNonNegative(a) && IsPlainNonNegative(b)) {
    result = AddAsStored(a, b);
  } else {
    result = SignedSum(a, b, false);
  }
}

void BigSub(TRegFeld& result, const TRegFeld& a, const TRegFeld& b) {
  if (IsPlainNonNegative(a) && IsPlainNonNegative(b) && !BigLess(a, b)) {
    result = SubAsStored(a, b);
  } else {
    // Also a < b for non-negative operands: -(b - a) in normal form.
    result = SignedSum(a, b, true);
  }
}

void BigInc(TRegFeld& result, const TRegFeld& a) { BigAdd(result, a, BigConst[1]); }
void BigDec(TRegFeld& result, const TRegFeld& a) { BigSub(result, a, BigConst[1]); }
