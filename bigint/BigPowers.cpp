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
//                 every few milliseconds while a value is computed); a stop
//                 leaves i! for the last factor i multiplied in.
//   BigNCr        resets the flag; pumps after each step i of its loop (in
//                 blocks beyond the first few thousand, like the factorial);
//                 a stop leaves nCr(n, i) for the last step i completed.
//                 Both compute the values after their steps from the prime
//                 factorisation instead of one factor at a time (see
//                 RunSteps): the pumps and the partial results are those of
//                 the steps.
// The operations never set the flag themselves. The powers compute on
// magnitudes and give the sign at the end, so every result, partial or not, is
// in normal form.
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "BigInternal.h"
#include "kernels/MagInternal.h"
#include "kernels/MagThresholds.h"

using bigint_detail::FromMag;
using bigint_detail::FromSignedMag;
using bigint_detail::HasEventPump;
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
          // With n = 1 left, x is not needed after this step. Else the
          // copy of r = x runs with checkpoints: for a base of millions of
          // limbs it is a pass like a product's. x is the power's own, so a
          // pump during the copy changes nothing under it.
          next = !rIsOne ? mag::Mul(r, x) : n == 1 ? std::move(x) : mag::detail::CopyLimbs(x.data(), x.size());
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

void BigPower(TRegFeld& result, const TRegFeld& a, int32_t n, bool& abortFlag) {
  abortFlag = false;
  // The power's own copy of a, taken before the first pump.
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

// The steps of the factorial and of the binomial coefficient. Up to this
// step they are single factors (step i multiplies by i, or turns nCr(n, i - 1)
// into nCr(n, i)); beyond it they are blocks as long as the steps before
// them, ending at 4096, 8192, ... and at the last step. The event pump runs
// after each step, and a stop leaves the value after the last step pumped.
constexpr int64_t kOneFactorAtATime = 2048;

// The value after a step is not built step by step: each one the loop needs is
// computed whole from the prime factorisation. Values up to this many limbs
// take at most a millisecond or two that way, so their steps do only the
// pump, and the value is computed when a stop asks for it (or at the end).
constexpr double kComputedOnDemandLimbs = 8192;
// Longer values are computed in their step, so that a stop late in a long run
// still leaves one of them, but only those at most 1/16 of the final length
// and each at least 4 times the one before: together they cost a few percent
// of the whole. The steps in between are merged into the next one kept.
// None is kept beyond 2^24 limbs (1.5 * 10^8 digits, more than the window can
// show in reasonable time), where its products would leave the transform's
// length and take long stretches without a pump.
constexpr double kKeptShare = 16;
constexpr double kKeptGrowth = 4;
constexpr double kKeptMaxLimbs = double(1 << 24);

// Pumps and tells whether to go on (the flag is still clear).
bool PumpAndProceed(const bool& abortFlag) {
  PumpEvents();
  return !abortFlag;
}

// Runs the steps up to `last`, where value(i, proceed, r) computes the value
// after step i (false when proceed stopped it) and limbs(i) estimates its
// length. Returns the value after the last step, or after a stop the value
// after the last step pumped.
template <class Value, class Limbs>
mag::Mag RunSteps(int64_t last, const Value& value, const Limbs& limbs, bool& abortFlag) {
  const std::function<bool()> proceed = [&abortFlag] { return PumpAndProceed(abortFlag); };
  // The short steps come by the thousand: without a pump, their pump calls
  // are left out.
  const bool pumping = HasEventPump();
  const double finalLimbs = limbs(last);
  int64_t pumped = 1;  // the last step pumped after; "step 1" is the start value
  mag::Mag kept;
  int64_t keptStep = 0;
  double keptLimbs = 0;
  // Called once, on the way out.
  const auto partial = [&] {
    if (pumped == keptStep) return std::move(kept);
    mag::Mag r;
    value(pumped, nullptr, r);
    return r;
  };
  if (last < 2) return partial();  // no step at all: 0!, 1! and nCr(n, 1)
  // Steps as they were: single ones up to kOneFactorAtATime, then blocks
  // (i - 1, 2 (i - 1)] for i - 1 = 2048, 4096, ...; a 64-bit counter, so that
  // last = 2^31 - 1 ends the loop.
  int64_t first = std::min<int64_t>(2, last);
  if (!pumping && !abortFlag) {
    // Nothing can set the flag between steps without a pump, and the single
    // steps before the last do nothing else: they are passed over at once.
    first = std::min<int64_t>(last, kOneFactorAtATime);
    pumped = std::max<int64_t>(1, first - 1);
  }
  for (int64_t step = first; step <= last;
       step = step < kOneFactorAtATime ? step + 1 : std::min(last, 2 * step)) {
    if (step == last) {
      mag::Mag r;
      if (!value(step, proceed, r)) return partial();
      PumpEvents();
      return r;
    }
    // The single steps are all short (nCr(2^31 - 1, 2048) has 1500 limbs).
    const double length = step <= kOneFactorAtATime ? 0 : limbs(step);
    if (length > kComputedOnDemandLimbs) {
      if (length > std::min(finalLimbs / kKeptShare, kKeptMaxLimbs) || length < kKeptGrowth * keptLimbs)
        continue;
      mag::Mag r;
      if (!value(step, proceed, r)) return partial();
      kept = std::move(r);
      keptStep = step;
      keptLimbs = length;
    }
    pumped = step;
    if (pumping) PumpEvents();
    if (abortFlag) return partial();
  }
  return partial();  // not reached: the loop ends at its last step
}

// Limbs of a number of about e^x.
double LimbsOfExp(double x) { return x / std::log(double(mag::kBase)) + 1; }

}  // namespace

void BigFactorial(TRegFeld& result, int32_t n, bool& abortFlag) {
  abortFlag = false;
  result = FromMag(RunSteps(
      n < 1 ? 1 : n,
      [](int64_t i, const std::function<bool()>& proceed, mag::Mag& r) {
        return mag::FactorialByPrimes(r, uint32_t(i), proceed);
      },
      [](int64_t i) { return LimbsOfExp(std::lgamma(double(i) + 1)); }, abortFlag));
}

void BigNCr(TRegFeld& result, int32_t n, int32_t k, bool& abortFlag) {
  abortFlag = false;
  if (k < 0 || k > n) {
    result = BigConst[0];
    return;
  }
  // Symmetry: nCr(n, k) = nCr(n, n - k), so at most n / 2 steps. Step i turns
  // nCr(n, i - 1) into nCr(n, i); the steps start from nCr(n, 1) = n.
  if (2 * int64_t(k) > n) k = n - k;
  if (k == 0) {
    result = FromMag(mag::Mag{1});
    return;
  }
  const double lgN = std::lgamma(double(n) + 1);
  result = FromMag(RunSteps(
      k,
      [n](int64_t i, const std::function<bool()>& proceed, mag::Mag& r) {
        return mag::BinomialByPrimes(r, uint32_t(n), uint32_t(i), proceed);
      },
      [n, lgN](int64_t i) {
        return LimbsOfExp(lgN - std::lgamma(double(i) + 1) - std::lgamma(double(n - i) + 1));
      },
      abortFlag));
}

namespace {

// Euclid's last steps once both numbers are below 10^18, in machine words,
// with the limb counts the plain loop would store: a remainder of a division
// by a one-limb stored divisor keeps the dividend's limb count, every other
// remainder is in normal form. x and y are results of earlier divisions
// (limbs in range, perhaps leading zero limbs). False, and nothing changed,
// while either number is longer.
bool FinishSmallGcd(TRegFeld& x, const TRegFeld& y) {
  auto value = [](const TRegFeld& v, uint64_t& out) {
    size_t n = v.size();
    while (n > 0 && v[n - 1] == 0) --n;
    if (n > 2) return false;
    out = n == 0 ? 0 : n == 1 ? uint64_t(v[0]) : uint64_t(v[1]) * BigBase + uint64_t(v[0]);
    return true;
  };
  uint64_t vx = 0, vy = 0;
  if (!value(y, vy) || !value(x, vx)) return false;
  size_t sx = x.size(), sy = y.size();
  while (vy != 0) {
    uint64_t t;
    size_t st;
    if (vx < vy) {
      t = vx;
      st = sx;
    } else if (vx == vy) {
      t = 0;
      st = 1;
    } else {
      t = vx % vy;
      st = sy == 1 ? sx : t >= uint64_t(BigBase) ? 2 : 1;
    }
    vx = vy;
    sx = sy;
    vy = t;
    sy = st;
  }
  x.assign(sx, 0);
  x[0] = int32_t(vx % BigBase);
  if (vx >= uint64_t(BigBase)) x[1] = int32_t(vx / BigBase);
  return true;
}

}  // namespace

void BigGcd(TRegFeld& result, const TRegFeld& a, const TRegFeld& b) {
  // Euclid's algorithm on the absolute values. The final a is returned as the
  // division left it, so a remainder of a one-limb division keeps its limbs.
  //
  // Long numbers go through the fast form of the same steps (Lehmer's steps,
  // and half-gcd reductions for the longest), which reaches the same pairs of
  // remainders. It takes over only after two plain steps, when both numbers
  // are remainders of divisions by several limbs and so in normal form, and
  // hands back below Cutoffs::fastGcd limbs with the pair in normal form as
  // well: the divisions after it, and the shape of the result, are then those
  // of the plain loop. The last steps, on numbers below 10^18, run in machine
  // words and keep the same shape.
  const size_t fastGcd = mag::CurrentCutoffs().fastGcd;
  TRegFeld x;
  TRegFeld y;
  BigAbs(x, a);
  BigAbs(y, b);
  for (int steps = 0; !BigIsZero(y); ++steps) {
    if (steps >= 2) {
      if (FinishSmallGcd(x, y)) break;
      if (y.size() >= fastGcd && x.back() != 0 && y.back() != 0) {
        mag::Mag mx = bigint_detail::ToMag(x), my = bigint_detail::ToMag(y);
        mag::GcdReduce(mx, my, fastGcd);
        x = FromMag(mx);
        y = FromMag(my);
        continue;
      }
    }
    TRegFeld t;
    BigMod(t, x, y);
    x = std::move(y);
    y = std::move(t);
  }
  result = std::move(x);
}
