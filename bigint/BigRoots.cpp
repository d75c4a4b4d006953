// Integer square and n-th roots.
//
// Both roots take a start value from double-precision arithmetic on the top
// limbs of the radicand and test it. Otherwise the square root is the
// recursive one of kernels/MagSqrt.cpp, and the n-th root runs Newton's
// iteration on big integers (by precision doubling, long roots by a Newton
// step on the correction alone, below) until the root r is bracketed
// exactly: r^n <= a < (r+1)^n.
//
// Why the n-th root's iteration ends: for any x >= 1 one Newton step
//     x' = ((n-1)*x + a div x^(n-1)) div n
// gives x' >= floor(a^(1/n)) (the arithmetic-geometric mean inequality, and the
// floors do not spoil it), and from above every further step decreases x
// strictly until x = floor(a^(1/n)). A start value below the root is therefore
// corrected by the first step, and the bracket test stops the descent.
//
// Every power of the n-th root is computed with the caller's abort flag, so
// the event pump runs and a click on Abbruch is seen after each power. The
// square root runs its start test and the recursive root as one
// interruptible run: the kernels' checkpoints pump every few milliseconds,
// and a click ends the root with the pair (0, 0).
//
// The radicand is read in normal form, so leading zero limbs change nothing,
// and every result is returned in normal form.
#include <cmath>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "BigInternal.h"
#include "kernels/MagInternal.h"

namespace {

// log10(2^31 - 1): below it, 10^lg rounded fits into a signed 32-bit value and
// the n-th root takes it as its start value; at or above it, the start value is
// the power of ten 10^floor(lg), whose exponent passes 2^31 - 1 for radicands
// of n 2^31 digits and more.
constexpr double kLog10OfInt32Max = 9.331929865381182;

// value * B^shift in normal form. value may exceed a limb (a start value can
// round up to exactly 10^9, the n-th root's up to 2^31 - 1).
TRegFeld ScaledValue(uint64_t value, size_t shift) {
  if (value == 0) return BigConst[0];
  mag::Mag m(shift, 0);
  for (; value != 0; value /= mag::kBase) m.push_back(mag::Limb(value % mag::kBase));
  return bigint_detail::FromMag(m);
}

// Rounded to the nearest integer, halves to even.
uint64_t RoundHalfEven(double v) { return static_cast<uint64_t>(std::nearbyint(v)); }

// The start value of the n-th root (n >= 1) of a non-negative magnitude.
//
// It has m = ceil(L / n) limbs, only the top one non-zero. The top part t of
// a is taken so that its lowest limb has weight B^(n*(m-1)); then
// a^(1/n) ~ t^(1/n) * B^(m-1) and t^(1/n) < B, so the top limb is t^(1/n)
// rounded. t has k = L - n*(m-1) limbs, 1 <= k <= n; up to two limbs it is
// read exactly as a 64-bit integer, beyond that from its top three limbs and
// the remaining weight B^(k-3), which keeps every double far from overflow.
// For n = 2 and squareRoot set, t^(1/2) is the double square root.
TRegFeld RootStartValue(const mag::Mag& a, int32_t n, bool squareRoot) {
  if (a.empty()) return BigConst[0];
  const size_t L = a.size();
  const size_t degree = static_cast<size_t>(n);
  const size_t m = (L + degree - 1) / degree;
  const size_t k = L - degree * (m - 1);
  const double exponent = 1.0 / n;
  double root;
  if (k <= 2) {
    const uint64_t t = (k == 1) ? uint64_t(a[L - 1]) : uint64_t(a[L - 1]) * mag::kBase + a[L - 2];
    root = squareRoot ? std::sqrt(double(t)) : std::pow(double(t), exponent);
  } else {
    const double top = (double(a[L - 1]) * 1e9 + double(a[L - 2])) * 1e9 + double(a[L - 3]);
    root = std::pow(top, exponent) * std::pow(1e9, double(k - 3) / n);
  }
  return ScaledValue(RoundHalfEven(root), m - 1);
}

// The magnitude of a for the start-value builders, which have no real value
// to give for a negative radicand.
mag::Mag StartValueRadicand(const TRegFeld& a) {
  const bigint_detail::SignedMag s = bigint_detail::ToSignedMag(a);
  if (s.negative) throw FloatInvalidOpError();
  return s.magnitude;
}

// x^e for e >= 1 with the pumps and flag reads of BigPower, which it stands
// for: the flag is cleared first, the events are pumped after each
// multiplication of the result (once per one-bit of e), and a flag found set
// ends the loop with the partial power. The powers come from the kernel that
// multiplies numbers with long zero runs piece by piece: the start values and
// the precision doubling make such numbers.
mag::Mag PowerWithPumps(const mag::Mag& x, int32_t e, bool& abortFlag) {
  abortFlag = false;
  return mag::detail::SparsePower(x, uint32_t(e), [&abortFlag] {
    bigint_detail::PumpEvents();
    return !abortFlag;
  });
}

void PowerWithPumps(TRegFeld& result, const TRegFeld& x, int32_t e, bool& abortFlag) {
  result = bigint_detail::FromMag(PowerWithPumps(bigint_detail::ToMag(x), e, abortFlag));
}

// ---------------------------------------------------------------------------
// Powers of the n-th root.

enum class PowerOutcome { Computed, FarAbove, Aborted };

constexpr double kFarAboveLog10Margin = 9.0;

// power = x^e with the abort flag, for a comparison with the radicand a.
//
// When the logarithms show that x^e exceeds a by more than a factor 10^9, the
// comparison is decided and the power is not computed: such a power arises
// for a root of 1 ((1+1)^n = 2^n for a huge n) or after Newton's first step
// has overshot from a start value far below the root, and computing it could
// take hours or exhaust memory for nothing. The margin of nine decimal orders
// dwarfs the error of the double logarithms. The events are pumped and the
// flag is read all the same, as the power would have done.
//
// The start tests ask for the same powers twice. A memo keeps the powers
// already computed in this root; asked again, it runs the pump and reads the
// flag exactly as the power would (the flag cleared first, one pump per
// one-bit of e, stopping at the first click), and gives the kept value.
struct PowerMemo {
  struct Entry {
    TRegFeld base;
    int32_t e;
    PowerOutcome outcome;
    TRegFeld power;
  };
  std::vector<Entry> entries;
};

PowerOutcome PowerForComparison(TRegFeld& power, const TRegFeld& x, int32_t e, const TRegFeld& a,
                                bool& abortFlag, PowerMemo* memo = nullptr) {
  if (memo != nullptr) {
    for (const PowerMemo::Entry& entry : memo->entries) {
      if (entry.e != e || entry.base != x) continue;
      abortFlag = false;
      const int pumps = entry.outcome == PowerOutcome::FarAbove ? 1 : std::popcount(uint32_t(e));
      for (int i = 0; i < pumps; ++i) {
        bigint_detail::PumpEvents();
        if (abortFlag) return PowerOutcome::Aborted;
      }
      power = entry.power;
      return entry.outcome;
    }
  }
  PowerOutcome outcome;
  const double powerLog10 = double(e) * BigLog10(x);  // x >= 1, so no floating error
  if (powerLog10 > BigLog10(a) + kFarAboveLog10Margin) {
    abortFlag = false;
    bigint_detail::PumpEvents();
    outcome = abortFlag ? PowerOutcome::Aborted : PowerOutcome::FarAbove;
  } else {
    PowerWithPumps(power, x, e, abortFlag);
    outcome = abortFlag ? PowerOutcome::Aborted : PowerOutcome::Computed;
  }
  if (memo != nullptr && outcome != PowerOutcome::Aborted)
    memo->entries.push_back({x, e, outcome, outcome == PowerOutcome::Computed ? power : TRegFeld{}});
  return outcome;
}

// The answer to "x^e > a", or nothing when the power was aborted.
enum class Above { No, Yes, Aborted };

Above PowerAbove(const TRegFeld& x, int32_t e, const TRegFeld& a, bool& abortFlag,
                 PowerMemo* memo = nullptr) {
  TRegFeld power;
  switch (PowerForComparison(power, x, e, a, abortFlag, memo)) {
    case PowerOutcome::Aborted: return Above::Aborted;
    case PowerOutcome::FarAbove: return Above::Yes;
    case PowerOutcome::Computed: break;
  }
  return BigGreater(power, a) ? Above::Yes : Above::No;
}

// The three-way comparison of x^e with a: -1, 0, +1; 2 when aborted.
constexpr int kAborted = 2;

int PowerCompare(const TRegFeld& x, int32_t e, const TRegFeld& a, bool& abortFlag,
                 PowerMemo* memo = nullptr) {
  TRegFeld power;
  switch (PowerForComparison(power, x, e, a, abortFlag, memo)) {
    case PowerOutcome::Aborted: return kAborted;
    case PowerOutcome::FarAbove: return 1;
    case PowerOutcome::Computed: break;
  }
  if (BigGreater(power, a)) return 1;
  return BigLess(power, a) ? -1 : 0;
}

// The start value of BigRoot for a positive radicand in normal form.
TRegFeld NthRootStartValue(const TRegFeld& a, int32_t n) {
  const double lg = BigLog10Root(a, n);
  TRegFeld x;
  if (lg < kLog10OfInt32Max) {
    x = ScaledValue(RoundHalfEven(std::pow(10.0, lg)), 0);
  } else {
    x = bigint_detail::PowerOfTen(static_cast<uint64_t>(std::trunc(lg)));
  }
  return x;
}

// Newton's iteration from the start value x until x^n <= a < (x+1)^n.
// Returns false when a power was aborted.
bool NewtonLoop(TRegFeld& x, const TRegFeld& a, int32_t n, bool& abortFlag) {
  for (;;) {
    TRegFeld weighted, power, quotient, xPlus1;
    BigMulInt(weighted, x, n - 1);
    switch (PowerForComparison(power, x, n - 1, a, abortFlag)) {
      case PowerOutcome::Aborted: return false;
      case PowerOutcome::FarAbove: quotient = BigConst[0]; break;  // x^(n-1) > a
      case PowerOutcome::Computed: BigDiv(quotient, a, power); break;
    }
    BigAdd(quotient, quotient, weighted);
    BigDivInt(x, quotient, n);
    BigNorm(x, x);

    const Above xAboveNow = PowerAbove(x, n, a, abortFlag);
    if (xAboveNow == Above::Aborted) return false;
    if (xAboveNow == Above::Yes) continue;
    BigInc(xPlus1, x);
    const Above nextAbove = PowerAbove(xPlus1, n, a, abortFlag);
    if (nextAbove == Above::Aborted) return false;
    if (nextAbove == Above::Yes) return true;
  }
}

// Newton's steps from x >= floor(a^(1/n)) down to the root: every step from
// above stays at or above the root and decreases until x^n <= a, which then
// makes x the root. With q = a div x^(n-1), x^n <= a holds exactly when
// x <= q, so one power and one division serve both the test and the step.
// A step that lands a unit or two above the root is finished by comparing
// powers (each cheaper than a division) and stepping down by one.
// Returns false when a power was aborted.
bool NewtonFromAbove(TRegFeld& x, const TRegFeld& a, int32_t n, bool& abortFlag) {
  constexpr int kStepsDown = 3;
  for (;;) {
    TRegFeld power, quotient, weighted;
    switch (PowerForComparison(power, x, n - 1, a, abortFlag)) {
      case PowerOutcome::Aborted: return false;
      case PowerOutcome::FarAbove: quotient = BigConst[0]; break;
      case PowerOutcome::Computed: BigDiv(quotient, a, power); break;
    }
    if (!BigLess(quotient, x)) return true;
    BigMulInt(weighted, x, n - 1);
    BigAdd(quotient, quotient, weighted);
    BigDivInt(x, quotient, n);
    BigNorm(x, x);
    for (int step = 0; step < kStepsDown; ++step) {
      switch (PowerAbove(x, n, a, abortFlag)) {
        case Above::Aborted: return false;
        case Above::No: return true;
        case Above::Yes: BigDec(x, x); break;  // x^n > a: x - 1 is still >= the root
      }
    }
  }
}

// Roots of up to this many limbs come from the start value and the plain
// iteration; longer ones by doubling their precision.
constexpr size_t kDirectRootLimbs = 2;

// floor(a^(1/n)) for a >= 1 in normal form, n >= 3, by precision doubling:
// the root r of a with its low n k limbs dropped gives x = (r + 1) B^k above
// the root by less than B^k; with 2k below the root's length, one Newton step
// from there is within a few units, the next lands on the root, and a last
// power confirms it. Each level costs a few products of its length, so the
// whole costs about as much as the last level. Returns false when aborted.
bool RootByDoubling(TRegFeld& x, const TRegFeld& a, int32_t n, bool& abortFlag) {
  const size_t degree = static_cast<size_t>(n);
  const size_t rootLimbs = (a.size() + degree - 1) / degree;
  if (rootLimbs <= kDirectRootLimbs) {
    // The top limb of the root to double precision, not the power of ten of
    // BigRoot's start test: from a start up to ten times too small, the first
    // step overshoots by about 10^(n-1) / n and the descent takes about
    // n^2 steps.
    x = RootStartValue(bigint_detail::ToMag(a), n, false);
    return NewtonLoop(x, a, n, abortFlag);
  }
  const size_t k = (rootLimbs - 1) / 2;
  const TRegFeld top(a.begin() + std::ptrdiff_t(degree * k), a.end());
  TRegFeld r;
  if (!RootByDoubling(r, top, n, abortFlag)) return false;
  BigInc(r, r);
  mag::Mag shifted(k, 0);
  const mag::Mag rm = bigint_detail::ToMag(r);
  shifted.insert(shifted.end(), rm.begin(), rm.end());
  x = bigint_detail::FromMag(shifted);
  return NewtonFromAbove(x, a, n, abortFlag);
}

// ---------------------------------------------------------------------------
// Powers on the top limbs only.
//
// Binary powering with every product cut to its top `keep` limbs (keep >= 2),
// rounding down: the result low = top B^shift is below x^e, and each cut
// loses a factor below 1 + u, u = B^(1-keep) (the kept part is at least
// B^(keep-1)). Counting the cuts behind each value (a product adds those of
// its factors and one of its own, a square doubles them) gives
//     x^e <= low (1 + u)^cuts <= low (1 + 2 cuts u)   for cuts u <= 1,
// and low 2 cuts u <= 2 cuts (top limb of low + 1) B^shift. With keep a few
// limbs beyond the root's length this decides most comparisons with the
// radicand at the cost of products of that length, where the exact power
// of a root of R limbs has products up to n R / 2 limbs long.

struct CutPower {
  mag::Mag top;
  size_t shift = 0;
  uint64_t cuts = 0;
};

CutPower CutTo(CutPower v, size_t keep) {
  if (v.top.size() > keep) {
    const size_t drop = v.top.size() - keep;
    v.top = mag::detail::DropLow(v.top, drop);
    v.shift += drop;
    ++v.cuts;
  }
  return v;
}

// x^e on the top keep limbs, with the pumps and flag reads of the other
// powers (flag cleared first, one pump per one-bit of e). Returns false when
// the flag was found set.
bool CutPowerOf(CutPower& power, const mag::Mag& x, int32_t e, size_t keep, bool& abortFlag) {
  abortFlag = false;
  CutPower base = CutTo({x, 0, 0}, keep);
  bool rIsOne = true;
  while (e > 0) {
    while (e % 2 == 0) {
      e /= 2;
      base = CutTo({mag::Sqr(base.top), 2 * base.shift, 2 * base.cuts}, keep);
    }
    power = rIsOne ? base
                   : CutTo({mag::Mul(power.top, base.top), power.shift + base.shift,
                            power.cuts + base.cuts},
                           keep);
    rIsOne = false;
    --e;
    bigint_detail::PumpEvents();
    if (abortFlag) return false;
  }
  return true;
}

mag::Mag MagOf(uint64_t v) {
  mag::Mag m;
  for (; v != 0; v /= mag::kBase) m.push_back(mag::Limb(v % mag::kBase));
  return m;
}

// low <= x^e <= high for a power taken on the top keep limbs.
struct PowerBounds {
  mag::Mag low, high;
};

PowerBounds BoundsOf(const CutPower& r, size_t keep) {
  PowerBounds bounds;
  bounds.low = mag::detail::ShiftUp(r.top, r.shift);
  if (r.cuts == 0) {
    bounds.high = bounds.low;
  } else {
    const mag::Mag topLimbPlusOne = mag::Add(mag::detail::DropLow(r.top, keep - 1), mag::Mag{1});
    const mag::Mag slack = mag::Mul(topLimbPlusOne, MagOf(2 * r.cuts));
    bounds.high = mag::detail::ShiftUp(mag::Add(r.top, slack), r.shift);
  }
  return bounds;
}

// ---------------------------------------------------------------------------
// Long n-th roots by a Newton step on the correction alone.
//
// Let R be the number of limbs of the root of a, rho = a^(1/n) the real root,
// r = floor(rho). With k = (R - 3) div 2, the top part t = a div B^(nk) has a
// root of R - k limbs; an estimate z of it within one unit gives y = z + 2,
// so x0 = y B^k lies above rho by e0 < 3 B^k (y^n >= t + 1 > a B^(-nk)).
// Newton's step from above,
//     N = x0 - D / (n x0^(n-1)),    D = x0^n - a > 0,
// lands above rho by at most (n-1) e0^2 / (2 x0) < 4.5 (n-1) B^(2k-R+1),
// below 4.5 (n-1) / B^2 for 2k <= R - 3: floor(N) is r unless rho lies
// within that of the next integer. Here x0^n = y^n B^(nk) and x0^(n-1) =
// y^(n-1) B^((n-1)k) come from powers of y, a root of half the length, and
// the correction c = D / (n x0^(n-1)) < 3 B^k needs only k + 2 limbs of its
// divisor: with V = n y^(n-1), its top k + 2 limbs V' (V = V' B^s + ...) and
// D' = D div B^((n-1)k + s - 1), D' div V' is B c within 4 units (V' >= B^(k+1),
// B c < 3 B^(k+1)) and the floor. So N is known within 5 / B, and
//     x = floor(N + 6 / B) = x0 - (D' div V' + B - 7) div B
// is r, or r + 1 when rho lies within 11 / B below an integer; for an exact
// power, where N lies just above r, it is r. The powers of y are taken on
// their top R + 4 limbs (below): their relative error of at most (6n + 2)
// B^-(R+3) moves c by less than 6 B^-(R+3) x0 < 6 B^-3 and the divisor V by even
// less, far inside the spare 1 / B of the margin. Each level costs a power
// of y on R + 4 limbs, a product by y and one division of k + 2 limbs: a
// little more than the level below, which is half as long, so the whole
// costs about twice the top level. The last level is checked below.

// Roots of fewer limbs are left to the plain doubling: the step needs k >= 1.
constexpr size_t kCorrectionRootLimbs = 5;

// The magnitude of the exact n-th root by the plain doubling above.
bool PlainRoot(mag::Mag& root, const mag::Mag& a, int32_t n, bool& abortFlag) {
  TRegFeld x;
  if (!RootByDoubling(x, bigint_detail::FromMag(a), n, abortFlag)) return false;
  root = bigint_detail::ToMag(x);
  return true;
}

// The events are pumped and the flag read as after a power (the flag
// cleared first, as the powers do).
bool PumpedOn(bool& abortFlag) {
  abortFlag = false;
  bigint_detail::PumpEvents();
  return !abortFlag;
}

// The proceed for the pumps from inside a root's long steps: it pumps, and
// stops on a click, but only once the flag has been seen clear. The roots
// do not clear the flag themselves, their first power does: a flag set
// before that counts for nothing, as it would without these pumps.
std::function<bool()> InsideStepProceed(bool& abortFlag) {
  auto seenClear = std::make_shared<bool>(!abortFlag);
  return [&abortFlag, seenClear] {
    if (!abortFlag) *seenClear = true;
    bigint_detail::PumpEvents();
    return !(abortFlag && *seenClear);
  };
}

// x within one unit of floor(a^(1/n)) for a >= 1, n >= 3 (see above). A
// level whose start lies unexpectedly below the root is taken exactly.
// Returns false when a power was aborted.
bool ApproximateRoot(mag::Mag& x, const mag::Mag& a, int32_t n, bool& abortFlag) {
  const size_t degree = size_t(n);
  const size_t rootLimbs = (a.size() + degree - 1) / degree;
  if (rootLimbs < kCorrectionRootLimbs) return PlainRoot(x, a, n, abortFlag);
  const size_t k = (rootLimbs - 3) / 2;
  mag::Mag z;
  if (!ApproximateRoot(z, mag::detail::DropLow(a, degree * k), n, abortFlag)) return false;
  const mag::Mag y = mag::Add(z, mag::Mag{2});
  const mag::Mag x0 = mag::detail::ShiftUp(y, k);
  // y^(n-1) and y^n on the top R + 4 limbs.
  const size_t keep = rootLimbs + 4;
  CutPower p;
  if (!CutPowerOf(p, y, n - 1, keep, abortFlag)) return false;
  const CutPower q = CutTo({mag::Mul(p.top, y), p.shift, p.cuts}, keep);
  if (!PumpedOn(abortFlag)) return false;
  const mag::Mag yPower = mag::detail::ShiftUp(p.top, p.shift);
  const mag::Mag x0n = mag::detail::ShiftUp(q.top, q.shift + degree * k);
  if (mag::Compare(x0n, a) <= 0) {
    // Exact powers: x0 is not above the root after all. Cut ones: x0 lies
    // above it by less than the cuts' error, so x0 is the estimate.
    if (q.cuts == 0) return PlainRoot(x, a, n, abortFlag);
    x = x0;
    return true;
  }
  const mag::Mag d = mag::Sub(x0n, a);
  const mag::Mag v = mag::MulSmall(yPower, uint32_t(n));
  const size_t s = v.size() > k + 2 ? v.size() - (k + 2) : 0;
  mag::Mag scaledC, ignored;
  mag::DivMod(scaledC, ignored, mag::detail::DropLow(d, (degree - 1) * k + s - 1),
              mag::detail::DropLow(v, s));
  const mag::Mag c = mag::detail::DropLow(mag::Add(scaledC, mag::Mag{mag::kBase - 7}), 1);
  if (mag::Compare(c, x0) >= 0) return PlainRoot(x, a, n, abortFlag);
  x = mag::Sub(x0, c);
  return true;
}

// floor(a^(1/n)) for a >= 1, n >= 3. The estimate x is checked by p =
// x^(n-1) and x^n = p x: x^n <= a < x^n + n p means x is the root, since
// (x+1)^n - x^n >= n x^(n-1). Both are first taken on the top R + 4 limbs
// (R the root's length), which decides unless a lies within a relative
// 6 n B^-(R+3) of x^n, far below the gap n / x to (x+1)^n: exact powers and
// their closest neighbours, which the exact powers check. x moves by one
// when a check says so; an estimate that needs more than a few moves (never
// seen) is handed to the plain doubling. Returns false when a power was
// aborted.
bool LongRoot(mag::Mag& root, const mag::Mag& a, int32_t n, bool& abortFlag) {
  mag::Mag x;
  if (!ApproximateRoot(x, a, n, abortFlag)) return false;
  constexpr int kMoves = 4;
  bool nextAbove = false;  // (x+1)^n > a is known
  const size_t keep = x.size() + 4;
  for (int move = 0; move <= kMoves; ++move) {
    CutPower p;
    if (!CutPowerOf(p, x, n - 1, keep, abortFlag)) return false;
    const CutPower power = CutTo({mag::Mul(p.top, x), p.shift, p.cuts}, keep);
    if (!PumpedOn(abortFlag)) return false;
    const PowerBounds bounds = BoundsOf(power, keep);
    if (mag::Compare(bounds.low, a) > 0) {
      x = mag::Sub(x, mag::Mag{1});
      nextAbove = true;
      continue;
    }
    if (mag::Compare(bounds.high, a) > 0) break;  // undecided
    // x^n <= a; low + n p_low <= x^n + n x^(n-1) <= (x+1)^n.
    const mag::Mag nextLow =
        mag::Add(bounds.low, mag::detail::ShiftUp(mag::MulSmall(p.top, uint32_t(n)), p.shift));
    if (nextAbove || mag::Compare(nextLow, a) > 0) {
      root = std::move(x);
      return true;
    }
    x = mag::Add(x, mag::Mag{1});
  }
  for (int move = 0; move <= kMoves; ++move) {
    const mag::Mag p = PowerWithPumps(x, n - 1, abortFlag);
    if (abortFlag) return false;
    const mag::Mag power = mag::Mul(p, x);
    if (!PumpedOn(abortFlag)) return false;
    if (mag::Compare(power, a) > 0) {
      x = mag::Sub(x, mag::Mag{1});
      nextAbove = true;
      continue;
    }
    if (nextAbove || mag::Compare(mag::Sub(a, power), mag::MulSmall(p, uint32_t(n))) < 0) {
      root = std::move(x);
      return true;
    }
    x = mag::Add(x, mag::Mag{1});
  }
  return PlainRoot(root, a, n, abortFlag);
}

// x = the n-th root of a positive radicand a in normal form, n >= 3.
// Returns false when a power was aborted.
bool NthRoot(TRegFeld& x, const TRegFeld& a, int32_t n, bool& abortFlag) {
  x = NthRootStartValue(a, n);
  TRegFeld xPlus1;
  BigInc(xPlus1, x);

  // Start tests. Every power reads the abort flag; an aborted power returns
  // with the result zero and the flag left set.
  bool found = false;
  PowerMemo memo;
  // Test 1: x^n <= a < (x+1)^n.
  const Above xAbove = PowerAbove(x, n, a, abortFlag, &memo);
  if (xAbove == Above::Aborted) return false;
  if (xAbove == Above::No) {
    const Above nextAbove = PowerAbove(xPlus1, n, a, abortFlag, &memo);
    if (nextAbove == Above::Aborted) return false;
    found = nextAbove == Above::Yes;
  }
  // Test 2, both powers afresh: x^n < a = (x+1)^n, the start value is one
  // below an exact root.
  if (!found) {
    const int xOrder = PowerCompare(x, n, a, abortFlag, &memo);
    if (xOrder == kAborted) return false;
    if (xOrder < 0) {
      const int nextOrder = PowerCompare(xPlus1, n, a, abortFlag, &memo);
      if (nextOrder == kAborted) return false;
      if (nextOrder == 0) {
        x = xPlus1;
        found = true;
      }
    }
  }

  if (!found) {
    const mag::Mag radicand = bigint_detail::ToMag(a);
    const size_t rootLimbs = (radicand.size() + size_t(n) - 1) / size_t(n);
    if (rootLimbs < kCorrectionRootLimbs) {
      if (!RootByDoubling(x, a, n, abortFlag)) return false;
    } else {
      mag::Mag root;
      if (!LongRoot(root, radicand, n, abortFlag)) return false;
      x = bigint_detail::FromMag(root);
    }
  }

  return true;
}

}  // namespace

// ---------------------------------------------------------------------------

void BigSqrtApprox(TRegFeld& result, const TRegFeld& a) {
  result = RootStartValue(StartValueRadicand(a), 2, true);
}

void BigRootApprox(TRegFeld& result, const TRegFeld& a, int32_t n) {
  // No real number is the n-th root for n < 1.
  if (n < 1) throw FloatInvalidOpError();
  result = RootStartValue(StartValueRadicand(a), n, false);
}

void BigSqrtRem(TBigIntArray& result, TRegFeld a, bool& negative, bool& abortFlag) {
  negative = BigIsNegative(a);
  if (negative) return;  // the pair stays as it was
  BigNorm(a, a);
  const TBigIntArray zeroPair{BigConst[0], BigConst[0]};
  if (BigIsZero(a)) {
    result = zeroPair;
    return;
  }

  // A root of millions of limbs takes seconds, in single products and
  // passes: from the start value on, those pump every few milliseconds, and
  // a click there ends the root with the pair (0, 0), as a click seen after
  // the start test does. (The start test's first power clears the flag, so
  // only clicks seen after the flag was clear count.)
  bool done = false;
  TBigIntArray pair;
  TRegFeld x, xPlus1, square;
  const bool ran = mag::RunInterruptible(
      [&] {
        BigSqrtApprox(x, a);
        // Start test: the start value is often the root already.
        bool isRoot = false;
        PowerWithPumps(square, x, 2, abortFlag);
        if (!BigGreater(square, a)) {
          BigInc(xPlus1, x);
          PowerWithPumps(square, xPlus1, 2, abortFlag);
          isRoot = BigGreater(square, a);
        }
        if (isRoot) {
          TRegFeld root, remainder;
          BigNorm(root, x);
          BigSqr(square, root);
          BigSub(remainder, a, square);
          BigNorm(remainder, remainder);
          pair = TBigIntArray{root, remainder};
          done = true;
          return;
        }
        if (abortFlag) return;
        // The root and remainder by the recursive square root.
        mag::Mag root, remainder;
        mag::SqrtRem(root, remainder, bigint_detail::ToMag(a));
        pair = TBigIntArray{bigint_detail::FromMag(root), bigint_detail::FromMag(remainder)};
        done = true;
      },
      InsideStepProceed(abortFlag));
  result = ran && done ? std::move(pair) : zeroPair;
}

void BigRoot(TRegFeld& result, TRegFeld a, int32_t n, bool& exponentTooSmall, bool& negative,
             bool& abortFlag) {
  exponentTooSmall = n < 3;
  negative = false;
  result = BigConst[0];
  if (exponentTooSmall) return;
  BigNorm(a, a);
  if (BigIsZero(a)) return;

  // Odd roots of negative numbers are taken on the magnitude and rounded
  // toward zero; even roots of negative numbers do not exist.
  bool negativeRadicand = false;
  if (BigIsNegative(a)) {
    if (n % 2 == 0) {
      negative = true;
      return;
    }
    BigNeg(a, a);
    negativeRadicand = true;
  }

  // Long roots take seconds in single products and divisions: these pump
  // every few milliseconds, and a click there ends the root with zero and
  // the flag set, as a click seen after a power does.
  TRegFeld root;
  bool found = false;
  if (mag::RunInterruptible([&] { found = NthRoot(root, a, n, abortFlag); },
                            InsideStepProceed(abortFlag)) &&
      found) {
    if (negativeRadicand) BigNeg(root, root);
    BigNorm(result, root);
  }
}
