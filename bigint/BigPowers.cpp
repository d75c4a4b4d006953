// Powers, the modular power, the factorial, the binomial coefficient and the
// greatest common divisor.
//
// The long loops (powers, factorial, binomial coefficient) run the event pump
// after every step and then read the caller's abort flag; a set flag makes
// them return their partial result at once:
//   BigPower      resets the flag; pumps after each multiplication of the
//                 result, once per one-bit of n (and every few milliseconds
//                 while a step on long numbers runs, dropping the step when
//                 stopped); a stop leaves a raised to the one-bits of n
//                 handled so far (the lowest ones).
//   BigPowerOf2   the same loop, but does not reset the flag, so a flag that
//                 is already set stops it after its first step.
//   BigFactorial  resets the flag; pumps after each factor i (beyond the first
//                 few thousand factors: after each block of factors, and
//                 every few milliseconds while a block is multiplied and
//                 joined to the result); a stop leaves i! for the last factor
//                 i multiplied in.
//   BigNCr        resets the flag; pumps after each step i of its loop (in
//                 blocks beyond the first few thousand, like the factorial);
//                 a stop leaves nCr(n, i) for the last step i completed.
// The operations never set the flag themselves. The powers compute on
// magnitudes and give the sign at the end, so every result, partial or not, is
// in normal form.
#include <algorithm>
#include <utility>
#include <vector>

#include "BigInternal.h"

using bigint_detail::FromMag;
using bigint_detail::FromSignedMag;
using bigint_detail::PumpEvents;
using bigint_detail::SignedMag;
using bigint_detail::ToSignedMag;

namespace {

// Binary exponentiation from the lowest bit of n. Returns x^e for the part e
// of n handled when the loop ended: all of n, unless the flag stopped it. The
// first step always completes, so e is odd exactly when n is.
//
// A step (the squarings up to the next one-bit of n and the product with
// the result) of numbers of millions of limbs takes seconds, so it also
// pumps from inside its products every few milliseconds; a click seen there
// drops the step half done, and the result is that of the steps before. A
// flag already set when a step begins (BigPowerOf2 does not reset it) does
// not stop that step from inside: the first step always completes.
mag::Mag PowerLoop(mag::Mag x, int32_t n, bool& abortFlag) {
  mag::Mag r{1};
  bool rIsOne = true;
  while (n > 0) {
    const bool setBefore = abortFlag;
    const auto proceed = [&abortFlag, setBefore] {
      PumpEvents();
      return setBefore || !abortFlag;
    };
    mag::Mag next;
    const bool ran = mag::RunInterruptible(
        [&] {
          while (n % 2 == 0) {
            n /= 2;
            x = mag::Sqr(x);
          }
          next = rIsOne ? x : mag::Mul(r, x);
        },
        proceed);
    if (!ran) break;  // stopped inside the step: x and n are half done, r is whole
    r = std::move(next);
    rIsOne = false;
    --n;
    PumpEvents();
    if (abortFlag) break;
  }
  return r;
}

}  // namespace

void BigPower(TRegFeld& result, TRegFeld a, int32_t n, bool& abortFlag) {
  abortFlag = false;
  SignedMag base = ToSignedMag(a);
  const bool negative = base.negative && n > 0 && n % 2 == 1;
  result = FromSignedMag(negative, PowerLoop(std::move(base.magnitude), n, abortFlag));
}

void BigPowerOf2(TRegFeld& result, int32_t n, bool& abortFlag) {
  result = FromMag(PowerLoop(mag::Mag{2}, n, abortFlag));
}

void BigPowerMod(TRegFeld& result, const TRegFeld& a, int32_t n, const TRegFeld& m) {
  const SignedMag base = ToSignedMag(a);
  const SignedMag modulus = ToSignedMag(m);
  if (modulus.magnitude.empty()) throw DivByZeroError();

  // Remainders follow the truncating division: |a|^n mod |m|, negative when
  // a^n is; a^0 = 1 for every n <= 0, reduced too.
  const bool negative = base.negative && n > 0 && n % 2 == 1;
  const uint64_t e = n > 0 ? uint64_t(n) : 0;
  result = FromSignedMag(negative, mag::PowMod(base.magnitude, e, modulus.magnitude));
}

namespace {

// Up to this factor the factorial and the binomial coefficient take their
// factors one at a time, with one pump per factor (the product is short, so
// a step costs next to nothing). Beyond it the factors come in blocks as long
// as the factors handled so far, each block a balanced product tree, so the
// product that joins a block to the running result has two halves of about
// equal length. The pump runs after each block and, while a block is built
// and joined, every few milliseconds from inside the products (the join of a
// block with a result of tens of millions of limbs takes seconds). A stop
// inside a block drops the block and the half-built join, so the result is
// always complete for the last factor multiplied in.
constexpr int64_t kOneFactorAtATime = 2048;

// Pumps and tells whether to go on (the flag is still clear).
bool PumpAndProceed(const bool& abortFlag) {
  PumpEvents();
  return !abortFlag;
}

}  // namespace

void BigFactorial(TRegFeld& result, int32_t n, bool& abortFlag) {
  abortFlag = false;
  mag::Mag r{1};
  // A 64-bit counter, so that n = 2^31 - 1 ends the loop.
  int64_t i = 2;
  for (; i <= n && i <= kOneFactorAtATime; ++i) {
    r = mag::MulSmall(r, uint32_t(i));
    PumpEvents();
    if (abortFlag) {
      result = FromMag(r);
      return;
    }
  }
  // r = (i - 1)!
  const auto proceed = [&abortFlag] { return PumpAndProceed(abortFlag); };
  while (i <= n) {
    const int64_t last = std::min<int64_t>(n, 2 * (i - 1));
    mag::Mag joined;
    bool complete = false;
    const bool ran = mag::RunInterruptible(
        [&] {
          mag::Mag block;
          if (!mag::RangeProduct(block, uint64_t(i), uint64_t(last), proceed)) return;
          joined = mag::Mul(r, block);
          complete = true;
        },
        proceed);
    if (!ran || !complete) break;
    r = std::move(joined);
    i = last + 1;
    PumpEvents();
    if (abortFlag) break;
  }
  result = FromMag(r);
}

void BigNCr(TRegFeld& result, int32_t n, int32_t k, bool& abortFlag) {
  abortFlag = false;
  if (k < 0 || k > n) {
    result = BigConst[0];
    return;
  }
  // Symmetry: nCr(n, k) = nCr(n, n - k), so the loop runs at most n / 2 steps.
  if (2 * int64_t(k) > n) k = n - k;

  // Step i turns r = nCr(n, i - 1) into nCr(n, i): r * (n + 1 - i) equals
  // nCr(n, i) * i, so the division is exact and r stays a binomial
  // coefficient instead of growing toward n!. n < 2^31, so the factor and
  // the divisor fit the one-word kernels.
  mag::Mag r;
  if (k == 0) {
    result = FromMag(mag::Mag{1});
    return;
  }
  r = mag::MulSmall(mag::Mag{1}, uint32_t(n));
  int64_t i = 2;
  for (; i <= k && i <= kOneFactorAtATime; ++i) {
    mag::Mag product = mag::MulSmall(r, uint32_t(n + 1 - i));
    mag::DivModSmall(r, product, uint64_t(i));
    PumpEvents();
    if (abortFlag) {
      result = FromMag(r);
      return;
    }
  }
  // Blocks of steps: with r = nCr(n, i - 1), the steps i .. last multiply by
  // (n + 1 - last) ... (n + 1 - i) and divide by i ... last, and the quotient
  // nCr(n, last) is again exact, so one division serves the whole block.
  const auto proceed = [&abortFlag] { return PumpAndProceed(abortFlag); };
  while (i <= k) {
    const int64_t last = std::min<int64_t>(k, 2 * (i - 1));
    mag::Mag quotient;
    bool complete = false;
    const bool ran = mag::RunInterruptible(
        [&] {
          mag::Mag numerator, denominator;
          if (!mag::RangeProduct(numerator, uint64_t(n + 1 - last), uint64_t(n + 1 - i), proceed) ||
              !mag::RangeProduct(denominator, uint64_t(i), uint64_t(last), proceed))
            return;
          mag::Mag remainder;
          mag::DivMod(quotient, remainder, mag::Mul(r, numerator), denominator);
          complete = true;
        },
        proceed);
    if (!ran || !complete) break;
    r = std::move(quotient);
    i = last + 1;
    PumpEvents();
    if (abortFlag) break;
  }
  result = FromMag(r);
}

void BigGcd(TRegFeld& result, const TRegFeld& a, const TRegFeld& b) {
  // Euclid's algorithm on the absolute values. The final a is returned as the
  // division left it, so a remainder of a one-limb division keeps its limbs.
  //
  // Long numbers go through the fast form of the same steps (Lehmer's steps,
  // and half-gcd reductions for the longest), which reaches the same pairs of
  // remainders. It takes over only after two plain steps,
  // when both numbers are remainders of divisions by several limbs and so in
  // normal form, and hands back below kLehmerLimbs with the pair in normal
  // form as well: the divisions after it, and the shape of the result, are
  // then those of the plain loop.
  constexpr size_t kLehmerLimbs = 16;
  TRegFeld x;
  TRegFeld y;
  BigAbs(x, a);
  BigAbs(y, b);
  for (int steps = 0; !BigIsZero(y); ++steps) {
    if (steps >= 2 && y.size() >= kLehmerLimbs && x.back() != 0 && y.back() != 0) {
      mag::Mag mx = bigint_detail::ToMag(x), my = bigint_detail::ToMag(y);
      mag::GcdReduce(mx, my, kLehmerLimbs);
      x = FromMag(mx);
      y = FromMag(my);
      if (BigIsZero(y)) break;
    }
    TRegFeld t;
    BigMod(t, x, y);
    x = std::move(y);
    y = std::move(t);
  }
  result = std::move(x);
}
