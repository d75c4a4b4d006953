// Multiplication and long division of numbers: the sign and limb-shape layer
// over the magnitude kernels mag::Mul, mag::Sqr and mag::DivMod.
//
// Shapes, for non-negative operands:
//  * a multiplier b of one stored limb goes to BigMulInt and keeps its shape
//    (a zero b gives as many zero limbs as a has); every other product is in
//    normal form;
//  * a dividend below the divisor comes back unchanged as the remainder, with
//    its leading zero limbs; equal operands give (1) and (0);
//  * a divisor of one stored limb goes to BigDivModInt: the quotient keeps a's
//    limb count, and so does the remainder, with the rest in the low limbs;
//  * every other quotient and remainder is in normal form.
// With a negative operand the results are signed: the product by the signs,
// the quotient truncated toward zero and the remainder carrying the dividend's
// sign, as the small-divisor division does. A zero divisor, in whatever limb
// count it is stored, raises DivByZeroError, 0 div 0 included.
#include <utility>

#include "BigInternal.h"
#include "kernels/MagInternal.h"
#include "kernels/MagThresholds.h"

using bigint_detail::FromSignedMag;
using bigint_detail::SignedMag;
using bigint_detail::ToSignedMag;

namespace {

// The remainder of a division by a one-limb divisor, in the shape of the
// dividend: its limb count, the value in the lowest limbs. The divisor may
// exceed the limb range (a root's start value), so the remainder may need two
// limbs. A negative remainder comes in normal form, since a sign can only sit
// on the top limb.
TRegFeld SmallRemainderShape(int32_t remainder, size_t dividendLimbs) {
  const bool negative = remainder < 0;
  const int64_t magnitude = negative ? -int64_t(remainder) : int64_t(remainder);
  mag::Mag m;
  if (magnitude != 0) m.push_back(mag::Limb(magnitude % BigBase));
  if (magnitude >= BigBase) m.push_back(mag::Limb(magnitude / BigBase));
  TRegFeld r = FromSignedMag(negative, m);
  if (!negative && r.size() < dividendLimbs) r.resize(dividendLimbs, 0);
  return r;
}

// The count of significant limbs of a non-negative a whose top limb is an
// ordinary limb, so the kernels can read its limbs where they are; 0 for
// zero, a negative a or an over-long top limb (ToSignedMag's cases).
size_t PlainLimbs(const TRegFeld& a) {
  size_t top = a.size();
  while (top > 0 && a[top - 1] == 0) --top;
  if (top == 0 || a[top - 1] < 0 || a[top - 1] >= BigBase) return 0;
  return top;
}

// A long product (b null: the square of a) of plain operands, read from the
// numbers' own limbs and written into the result's: the copies to magnitudes
// and back are serial passes over both operands and the product, about a
// tenth of a product of 10^8 digits once eight threads share its transforms.
// False, with nothing done, when the operands are not plain or the product
// is short.
bool LongPlainProduct(TRegFeld& result, const TRegFeld& a, const TRegFeld* b) {
  const size_t na = PlainLimbs(a);
  const size_t nb = b != nullptr ? PlainLimbs(*b) : na;
  if (na == 0 || nb == 0 || na + nb < mag::CurrentCutoffs().parallelWords) return false;
  auto limbs = [](const TRegFeld& v) { return reinterpret_cast<const mag::Limb*>(v.data()); };
  TRegFeld r;
  r.reserve(na + nb);
  mag::detail::PrepareFresh(r.data(), (na + nb) * sizeof(int32_t));
  r.resize(na + nb);
  mag::Limb* out = reinterpret_cast<mag::Limb*>(r.data());
  if (b != nullptr)
    mag::detail::MulRaw(out, limbs(a), na, limbs(*b), nb);
  else
    mag::detail::SqrRaw(out, limbs(a), na);
  while (r.back() == 0) r.pop_back();  // the product of nonzero numbers is not zero
  result = std::move(r);
  return true;
}

}  // namespace

void BigMul(TRegFeld& result, const TRegFeld& a, const TRegFeld& b) {
  // Only the multiplier decides: a one-limb a with a longer b takes the
  // general path.
  if (b.size() == 1) {
    BigMulInt(result, a, b[0]);
    return;
  }
  if (LongPlainProduct(result, a, &b)) return;
  const SignedMag x = ToSignedMag(a);
  const SignedMag y = ToSignedMag(b);
  result = FromSignedMag(x.negative != y.negative, mag::Mul(x.magnitude, y.magnitude));
}

void BigSqr(TRegFeld& result, const TRegFeld& a) {
  if (a.size() == 1) {
    BigMulInt(result, a, a[0]);
    return;
  }
  if (LongPlainProduct(result, a, nullptr)) return;
  result = FromSignedMag(false, mag::Sqr(ToSignedMag(a).magnitude));
}

void BigDivMod(TRegFeld& quotient, const TRegFeld& a, const TRegFeld& b, TRegFeld& remainder) {
  const SignedMag x = ToSignedMag(a);
  const SignedMag y = ToSignedMag(b);
  if (y.magnitude.empty()) throw DivByZeroError();

  // q and r are built apart and moved in at the end, so that either may be the
  // variable of a or b.
  TRegFeld q;
  TRegFeld r;
  const bool bothNonNegative = !x.negative && !y.negative;
  const int order = mag::Compare(x.magnitude, y.magnitude);
  if (bothNonNegative && order < 0) {
    q = BigConst[0];
    r = a;
  } else if (bothNonNegative && order == 0) {
    q = BigConst[1];
    r = BigConst[0];
  } else if (b.size() == 1) {
    int32_t rho = 0;
    BigDivModInt(q, a, b[0], rho);
    r = SmallRemainderShape(rho, a.size());
  } else {
    mag::Mag qm;
    mag::Mag rm;
    mag::DivMod(qm, rm, x.magnitude, y.magnitude);
    q = FromSignedMag(x.negative != y.negative, qm);
    r = FromSignedMag(x.negative, rm);
  }
  quotient = std::move(q);
  remainder = std::move(r);
}

void BigDiv(TRegFeld& result, const TRegFeld& a, const TRegFeld& b) {
  TRegFeld remainder;
  BigDivMod(result, a, b, remainder);
}

void BigMod(TRegFeld& result, const TRegFeld& a, const TRegFeld& b) {
  TRegFeld quotient;
  BigDivMod(quotient, a, b, result);
}
