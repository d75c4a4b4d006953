// Sign, parity and order of numbers.
//
// Leading zero limbs never change an answer here: every test looks past them
// to the highest non-zero limb. The order is the numeric one for every sign.
#include <cstdlib>
#include <utility>

#include "BigInternal.h"

namespace {

using bigint_detail::SignedMag;
using bigint_detail::ToSignedMag;

// The count of limbs up to and including the highest non-zero one (1 for
// zero); 0 only for an array without limbs.
size_t SignificantLimbs(const TRegFeld& a) {
  size_t top = a.size();
  while (top > 1 && a[top - 1] == 0) --top;
  return top;
}

int32_t TopLimb(const TRegFeld& a) {
  const size_t top = SignificantLimbs(a);
  return top == 0 ? 0 : a[top - 1];
}

bool TopInRange(int32_t top) { return top > -BigBase && top < BigBase; }

// -1, 0 or +1 as a <, =, > b by value.
int CompareValues(const TRegFeld& a, const TRegFeld& b) {
  const size_t na = SignificantLimbs(a), nb = SignificantLimbs(b);
  const int32_t ta = na == 0 ? 0 : a[na - 1], tb = nb == 0 ? 0 : b[nb - 1];
  if (na == 0 || nb == 0 || !TopInRange(ta) || !TopInRange(tb)) {
    // A top limb beyond the limb range says nothing about the size by its
    // position alone; compare the values.
    const SignedMag sa = ToSignedMag(a), sb = ToSignedMag(b);
    if (sa.negative != sb.negative) return sa.negative ? -1 : 1;
    const int c = mag::Compare(sa.magnitude, sb.magnitude);
    return sa.negative ? -c : c;
  }
  const int signA = (ta > 0) - (ta < 0), signB = (tb > 0) - (tb < 0);
  if (signA != signB) return signA < signB ? -1 : 1;
  if (signA == 0) return 0;
  // Same sign: compare the magnitudes, then turn the answer for negatives.
  int magnitudeOrder = 0;
  if (na != nb) {
    magnitudeOrder = na < nb ? -1 : 1;
  } else {
    const int64_t ma = std::llabs(int64_t(ta)), mb = std::llabs(int64_t(tb));
    if (ma != mb) {
      magnitudeOrder = ma < mb ? -1 : 1;
    } else {
      for (size_t i = na - 1; i-- > 0;) {
        if (a[i] != b[i]) {
          magnitudeOrder = a[i] < b[i] ? -1 : 1;
          break;
        }
      }
    }
  }
  return signA > 0 ? magnitudeOrder : -magnitudeOrder;
}

// The normal form of a with the sign of its top limb set by negate/abs.
void WithTopSign(TRegFeld& result, const TRegFeld& a, bool negate, bool absolute) {
  const size_t top = SignificantLimbs(a);
  if (top == 0 || !TopInRange(a[top - 1])) {
    SignedMag s = ToSignedMag(a);
    const bool negative = absolute ? false : (negate ? !s.negative : s.negative);
    result = bigint_detail::FromSignedMag(negative, s.magnitude);
    return;
  }
  TRegFeld r(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(top));
  if (absolute) {
    r.back() = std::abs(r.back());
  } else if (negate) {
    r.back() = -r.back();
  }
  result = std::move(r);
}

}  // namespace

namespace bigint_detail {

bool IsPlainNonNegative(const TRegFeld& a) {
  if (a.empty()) return false;
  const int32_t top = TopLimb(a);
  return top >= 0 && top < BigBase;
}

}  // namespace bigint_detail

// BigBase is even, so limb 0 alone decides the parity; for a one-limb
// negative number the lowest bit of its two's complement does the same.
bool BigIsEven(const TRegFeld& a) { return a.empty() || (a[0] & 1) == 0; }
bool BigIsOdd(const TRegFeld& a) { return !a.empty() && (a[0] & 1) == 1; }

bool BigIsPositive(const TRegFeld& a) { return TopLimb(a) > 0; }
bool BigIsNegative(const TRegFeld& a) { return TopLimb(a) < 0; }
bool BigIsZero(const TRegFeld& a) { return TopLimb(a) == 0; }

bool BigLess(const TRegFeld& a, const TRegFeld& b) { return CompareValues(a, b) < 0; }
bool BigGreater(const TRegFeld& a, const TRegFeld& b) { return CompareValues(a, b) > 0; }
bool BigEqual(const TRegFeld& a, const TRegFeld& b) { return CompareValues(a, b) == 0; }

void BigAbs(TRegFeld& result, const TRegFeld& a) { WithTopSign(result, a, false, true); }
void BigNeg(TRegFeld& result, const TRegFeld& a) { WithTopSign(result, a, true, false); }
