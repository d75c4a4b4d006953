// The n-th root of a magnitude (n >= 3): Newton's iteration on big integers
// by precision doubling, long roots by a Newton step on the correction alone
// (below), until the root r is known exactly: bracketed by powers,
// r^n <= a < (r+1)^n, or, for long roots, pinned by the error bound of the
// last step, which knows one limb more than the root. Each level's step
// divides by the top limbs of n y^(n-1); on long roots that division becomes
// a product with a reciprocal carried up from the level below by one Newton
// step, whose error the step measures itself (the error analysis is with
// the code, "The levels' quotient through a reciprocal").
//
// Why the iteration ends: for any x >= 1 one Newton step
//     x' = ((n-1)*x + a div x^(n-1)) div n
// gives x' >= floor(a^(1/n)) (the arithmetic-geometric mean inequality, and the
// floors do not spoil it), and from above every further step decreases x
// strictly until x = floor(a^(1/n)). A start value below the root is therefore
// corrected by the first step, and the bracket test stops the descent.
//
// Every power calls the caller's proceed after each multiplication of the
// result (once per one-bit of the exponent), and the cut powers' last
// product once more; a power whose size the logarithms already decide calls
// it once. A no ends the root there.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

#include "MagInternal.h"
#include "MagThresholds.h"
#include "MagWide.h"

namespace mag {

namespace detail {

namespace {

// Rounded to the nearest integer, halves to even.
uint64_t RoundHalfEven(double v) { return static_cast<uint64_t>(std::nearbyint(v)); }

// value * B^shift; value may exceed a limb (a start value can round up to
// exactly 10^9, the n-th root's up to 2^31 - 1).
Mag ScaledValue(uint64_t value, size_t shift) {
  if (value == 0) return {};
  Mag m(shift, 0);
  for (; value != 0; value /= kBase) m.push_back(Limb(value % kBase));
  return m;
}

}  // namespace

Mag RootStartValue(const Mag& a, uint32_t n, bool squareRoot) {
  if (a.empty()) return {};
  const size_t L = a.size();
  const size_t degree = n;
  const size_t m = (L + degree - 1) / degree;
  const size_t k = L - degree * (m - 1);
  const double exponent = 1.0 / n;
  double root;
  if (k <= 2) {
    const uint64_t t = (k == 1) ? uint64_t(a[L - 1]) : uint64_t(a[L - 1]) * kBase + a[L - 2];
    root = squareRoot ? std::sqrt(double(t)) : std::pow(double(t), exponent);
  } else {
    const double top = (double(a[L - 1]) * 1e9 + double(a[L - 2])) * 1e9 + double(a[L - 3]);
    root = std::pow(top, exponent) * std::pow(1e9, double(k - 3) / n);
  }
  return ScaledValue(RoundHalfEven(root), m - 1);
}

double Log10(const Mag& m) {
  if (m.empty()) return -HUGE_VAL;
  const size_t h = m.size() - 1;
  if (h < 2) {
    // Up to 18 digits: the value itself, rounded once to double.
    uint64_t v = m[0];
    if (h == 1) v += uint64_t(m[1]) * kBase;
    return std::log10(double(v));
  }
  // The top three limbs as t in [10^18, 10^27), the rest as a power of ten.
  // The limbs below change t by less than one part in 10^18.
  const uint64_t top2 = uint64_t(m[h]) * kBase + m[h - 1];
  const double t = double(top2) * 1e9 + double(m[h - 2]);
  return std::log10(t) + 9.0 * double(h - 2);
}

namespace {

// A power's comparison is decided without it when the logarithms show x^e
// above a by more than this many decimal orders: far beyond the error of
// the double logarithms.
constexpr double kFarAboveLog10Margin = 9.0;

}  // namespace

RootPower PowerForComparison(Mag& power, const Mag& x, uint32_t e, const Mag& a,
                             const std::function<bool()>& proceed) {
  // Such a power arises for a root of 1 ((1+1)^n = 2^n for a huge n) or after
  // Newton's first step has overshot from a start value far below the root,
  // and computing it could take hours or exhaust memory for nothing.
  const double powerLog10 = double(e) * Log10(x);  // x >= 1, so no floating error
  if (powerLog10 > Log10(a) + kFarAboveLog10Margin)
    return proceed() ? RootPower::kFarAbove : RootPower::kStopped;
  // The powers come from the kernel that multiplies numbers with long zero
  // runs piece by piece: the start values and the precision doubling make
  // such numbers.
  bool goOn = true;
  power = SparsePower(x, e, [&] { return goOn = proceed(); });
  return goOn ? RootPower::kComputed : RootPower::kStopped;
}

}  // namespace detail

namespace {

using detail::DropLow;
using detail::PowerForComparison;
using detail::RootPower;
using detail::ShiftUp;
using Proceed = std::function<bool()>;

// x^e without the comparison's shortcut, for the last checks.
bool PowerOf(Mag& power, const Mag& x, uint32_t e, const Proceed& proceed) {
  bool goOn = true;
  power = detail::SparsePower(x, e, [&] { return goOn = proceed(); });
  return goOn;
}

// The answer to "x^e > a", or nothing when proceed said no.
enum class Above { No, Yes, Stopped };

Above PowerAbove(const Mag& x, uint32_t e, const Mag& a, const Proceed& proceed) {
  Mag power;
  switch (PowerForComparison(power, x, e, a, proceed)) {
    case RootPower::kStopped: return Above::Stopped;
    case RootPower::kFarAbove: return Above::Yes;
    case RootPower::kComputed: break;
  }
  return Compare(power, a) > 0 ? Above::Yes : Above::No;
}

const Mag kOne{1};

// The levels' small steps in place: at a few limbs, the allocation of a
// fresh result costs more than the arithmetic.

// x += v for v < B.
void AddSmallInPlace(Mag& x, Limb v) {
  for (size_t i = 0; v != 0; ++i) {
    if (i == x.size()) {
      x.push_back(v);
      return;
    }
    const Limb sum = x[i] + v;
    v = sum >= kBase ? 1 : 0;
    x[i] = sum >= kBase ? sum - kBase : sum;
  }
}

// x -= b[0 .. nb) for x >= b, then trimmed.
void SubInPlace(Mag& x, const Limb* b, size_t nb) {
  Limb borrow = 0;
  for (size_t i = 0; i < x.size() && (i < nb || borrow != 0); ++i) {
    const Limb sub = (i < nb ? b[i] : 0) + borrow;
    borrow = x[i] < sub ? 1 : 0;
    x[i] = borrow != 0 ? x[i] + kBase - sub : x[i] - sub;
  }
  Trim(x);
}

// x div B^k in place.
void DropLowInPlace(Mag& x, size_t k) {
  x.erase(x.begin(), x.begin() + std::ptrdiff_t(std::min(k, x.size())));
  detail::Checkpoint(2 * x.size());
}

Mag MagOf(uint64_t v) {
  Mag m;
  for (; v != 0; v /= kBase) m.push_back(Limb(v % kBase));
  return m;
}

// Newton's iteration from the start value x until x^n <= a < (x+1)^n.
// Returns false when proceed said no.
bool NewtonLoop(Mag& x, const Mag& a, uint32_t n, const Proceed& proceed) {
  for (;;) {
    const Mag weighted = MulSmall(x, n - 1);
    Mag power, quotient, remainder;
    switch (PowerForComparison(power, x, n - 1, a, proceed)) {
      case RootPower::kStopped: return false;
      case RootPower::kFarAbove: break;  // x^(n-1) > a: the quotient is zero
      case RootPower::kComputed: DivMod(quotient, remainder, a, power); break;
    }
    DivModSmall(x, Add(quotient, weighted), n);

    const Above xAboveNow = PowerAbove(x, n, a, proceed);
    if (xAboveNow == Above::Stopped) return false;
    if (xAboveNow == Above::Yes) continue;
    const Above nextAbove = PowerAbove(Add(x, kOne), n, a, proceed);
    if (nextAbove == Above::Stopped) return false;
    if (nextAbove == Above::Yes) return true;
  }
}

// Newton's steps from x >= floor(a^(1/n)) down to the root: every step from
// above stays at or above the root and decreases until x^n <= a, which then
// makes x the root. With q = a div x^(n-1), x^n <= a holds exactly when
// x <= q, so one power and one division serve both the test and the step.
// A step that lands a unit or two above the root is finished by comparing
// powers (each cheaper than a division) and stepping down by one.
// Returns false when proceed said no.
bool NewtonFromAbove(Mag& x, const Mag& a, uint32_t n, const Proceed& proceed) {
  constexpr int kStepsDown = 3;
  for (;;) {
    Mag power, quotient, remainder;
    switch (PowerForComparison(power, x, n - 1, a, proceed)) {
      case RootPower::kStopped: return false;
      case RootPower::kFarAbove: break;
      case RootPower::kComputed: DivMod(quotient, remainder, a, power); break;
    }
    if (Compare(quotient, x) >= 0) return true;
    DivModSmall(x, Add(quotient, MulSmall(x, n - 1)), n);
    for (int step = 0; step < kStepsDown; ++step) {
      switch (PowerAbove(x, n, a, proceed)) {
        case Above::Stopped: return false;
        case Above::No: return true;
        case Above::Yes: x = Sub(x, kOne); break;  // x^n > a: x - 1 is still >= the root
      }
    }
  }
}

// Radicands of up to this many limbs (below B^4 < 2^120) are rooted in
// machine arithmetic: a memory allocation or a long division of a few limbs
// costs more than the whole of that root.
constexpr size_t kMachineRadicandLimbs = 4;

// x^n <= a for a < 2^120 in 128-bit arithmetic. Before each product the
// partial power p is tested against a div x (p x <= a exactly when
// p <= a div x), so no product exceeds a and none overflows.
bool PowerAtMost(uint64_t x, uint32_t n, U128 a) {
  if (x <= 1) return U128(x) <= a;
  const U128 limit = a / U128(x);  // p x <= a exactly when p <= a div x
  U128 p = 1;
  for (uint32_t i = 0; i < n; ++i) {
    if (p > limit) return false;
    p *= U128(x);
  }
  return true;
}

// floor(a^(1/n)) for 1 <= a < B^4, n >= 3. The double root of a is within
// a relative 10^-14 of the real one, and the root is below 10^12, so the
// estimate is off by a unit at most; the exact powers move it to the root.
// proceed is called after each power, as the long roots' powers do.
bool MachineRoot(Mag& x, const Mag& a, uint32_t n, const Proceed& proceed) {
  U128 value = 0;
  double approx = 0.0;
  for (size_t i = a.size(); i-- > 0;) {
    value = value * U128(kBase) + U128(a[i]);
    approx = approx * 1e9 + double(a[i]);
  }
  uint64_t r = uint64_t(std::pow(approx, 1.0 / double(n)));
  if (r == 0) r = 1;  // a >= 1
  for (;;) {
    const bool atMost = PowerAtMost(r, n, value);
    if (!proceed()) return false;
    if (atMost) break;
    --r;
  }
  for (;;) {
    const bool nextAtMost = PowerAtMost(r + 1, n, value);
    if (!proceed()) return false;
    if (!nextAtMost) break;
    ++r;
  }
  x = MagOf(r);
  return true;
}

// Roots of up to this many limbs come from the start value and the plain
// iteration; longer ones by doubling their precision.
constexpr size_t kDirectRootLimbs = 2;

// floor(a^(1/n)) for a >= 1, n >= 3, by precision doubling: the root r of a
// with its low n k limbs dropped gives x = (r + 1) B^k above the root by
// less than B^k; with 2k below the root's length, one Newton step from there
// is within a few units, the next lands on the root, and a last power
// confirms it. Each level costs a few products of its length, so the whole
// costs about as much as the last level. Returns false when proceed said no.
bool RootByDoubling(Mag& x, const Mag& a, uint32_t n, const Proceed& proceed) {
  const size_t degree = n;
  if (a.size() <= kMachineRadicandLimbs) return MachineRoot(x, a, n, proceed);
  const size_t rootLimbs = (a.size() + degree - 1) / degree;
  if (rootLimbs <= kDirectRootLimbs) {
    // The whole root to double precision, and just above it, not the power
    // of ten of the signed layer's start test: from below, the first step
    // overshoots by up to a factor (1 + 1/x)^n / n and the descent takes up
    // to about n^2 steps. The double root is within a relative 10^-13 (the
    // logarithm's error times ln 10), so the start lies above the root by a
    // relative 10^-11 at most, and the first step lands on the root or a
    // unit above it.
    const double root = std::pow(10.0, detail::Log10(a) / double(n));
    const double start = std::floor(root * (1.0 + 1e-11)) + 1.0;
    x = MagOf(start < 1e19 ? uint64_t(start) : uint64_t(1e19));
    return NewtonLoop(x, a, n, proceed);
  }
  const size_t k = (rootLimbs - 1) / 2;
  Mag r;
  if (!RootByDoubling(r, DropLow(a, degree * k), n, proceed)) return false;
  x = ShiftUp(Add(r, kOne), k);
  return NewtonFromAbove(x, a, n, proceed);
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
  Mag top;
  size_t shift = 0;
  uint64_t cuts = 0;
};

CutPower CutTo(CutPower v, size_t keep) {
  if (v.top.size() > keep) {
    const size_t drop = v.top.size() - keep;
    DropLowInPlace(v.top, drop);
    v.shift += drop;
    ++v.cuts;
  }
  return v;
}

// x^e on the top keep limbs, calling proceed after each multiplication of
// the result as the other powers do. Returns false when proceed said no.
bool CutPowerOf(CutPower& power, const Mag& x, uint32_t e, size_t keep, const Proceed& proceed) {
  // The base is x itself, uncopied, until its first square or cut.
  CutPower base;
  const bool cutAtOnce = x.size() > keep;
  if (cutAtOnce) base = CutTo({x, 0, 0}, keep);
  const Mag* baseTop = cutAtOnce ? &base.top : &x;
  bool rIsOne = true;
  while (e > 0) {
    while (e % 2 == 0) {
      e /= 2;
      base = CutTo({Sqr(*baseTop), 2 * base.shift, 2 * base.cuts}, keep);
      baseTop = &base.top;
    }
    --e;
    if (!rIsOne) {
      power = CutTo({Mul(power.top, *baseTop), power.shift + base.shift, power.cuts + base.cuts}, keep);
    } else if (e == 0 && baseTop == &base.top) {
      power = std::move(base);  // the last use of the base
    } else {
      power = {*baseTop, base.shift, base.cuts};
    }
    rIsOne = false;
    if (!proceed()) return false;
  }
  return true;
}

// low <= x^e <= high for a power taken on the top keep limbs.
struct PowerBounds {
  Mag low, high;
};

PowerBounds BoundsOf(const CutPower& r, size_t keep) {
  PowerBounds bounds;
  bounds.low = ShiftUp(r.top, r.shift);
  if (r.cuts == 0) {
    bounds.high = bounds.low;
  } else {
    const Mag topLimbPlusOne = Add(DropLow(r.top, keep - 1), kOne);
    const Mag slack = Mul(topLimbPlusOne, MagOf(2 * r.cuts));
    bounds.high = ShiftUp(Add(r.top, slack), r.shift);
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
// Where the quotient comes from a carried reciprocal instead of the division
// (further below), it lies within kReciprocalQuotientError + 1 more units of
// D' div V', and the level widens its margin by as much: N is known within
// (5 + E) / B for E that many units, x = floor(N + (6 + E) / B) is r, or r + 1
// when rho lies within (11 + 2 E) / B below an integer, still far below the
// 1 - 4.5 (n-1) / B the short step and the sure test leave.

// Roots of fewer limbs are left to the plain doubling: the step needs k >= 1.
constexpr size_t kCorrectionRootLimbs = 5;

// Below the top level, where the result need only lie within one unit, the
// step takes k = (R - 2) div 2, and so serves roots of four limbs too: with
// 2k <= R - 2, N lies above rho by less than 4.5 (n-1) / B, so
// x = floor(N + 6 / B) is r or r + 1 as long as 4.5 (n-1) / B + 11 / B < 1,
// which this bound on the degree keeps below 1/2.
constexpr size_t kShortStepRootLimbs = 4;
constexpr uint32_t kShortStepMaxDegree = 100000000;

// The top level knows B N within a few units (see above), one limb below the
// root: when that limb lies this far from a multiple of B, floor(N) is the
// root and needs no check. The margin dwarfs the error (a few units, some
// 10^3 at most when the quotient comes through a carried reciprocal), and
// only about one radicand in 10^4 falls inside it, exact powers and their
// closest neighbours among them.
constexpr Limb kSureMargin = 1 << 16;

// ---------------------------------------------------------------------------
// The lowest levels in double-double arithmetic.
//
// Below the top level a root need only be known within one unit, and a root
// of up to three limbs (below 10^27, 90 bits) comes out of a pair of doubles
// hi + lo (106 bits) far more cheaply than from two more levels of big
// numbers. The radicand's limbs, at most kFloatingRadicandLimbs of them so
// that it stays below 10^297 and in the double range, are summed by Horner's
// rule; the double root then takes two Newton steps,
//     x' = x + (A - x^n) / (n x^(n-1)),
// with the power and the difference in double-double and the correction in
// double. The double root is within a relative 10^-13 (the exponent 1/n's
// rounding times ln A <= 684), the first step squares that to below
// (n-1)/2 10^-26 as long as that stays below the second step's reach, and
// the second leaves only the rounding: each double-double operation errs by
// a relative 2^-104 at most, about 2 log2(n) + 1 of them in the power and
// one per limb in A, so x is within a relative 10^-29 of the real root for
// every n this path takes, and within 10^-2 of it in units. floor(x) is then
// the root or a unit beside it: it is a unit above only when the real root
// lies within 10^-2 below the next integer, so z + 2 stays above the real
// root by less than 3, as the correction step needs.

constexpr size_t kFloatingRootLimbs = 3;
constexpr size_t kFloatingRadicandLimbs = 33;

struct DoubleDouble {
  double hi = 0.0, lo = 0.0;
};

DoubleDouble TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

DoubleDouble FastTwoSum(double a, double b) {  // |a| >= |b|
  const double s = a + b;
  return {s, b - (s - a)};
}

DoubleDouble Plus(DoubleDouble a, DoubleDouble b) {
  const DoubleDouble s = TwoSum(a.hi, b.hi);
  const DoubleDouble t = TwoSum(a.lo, b.lo);
  DoubleDouble r = FastTwoSum(s.hi, s.lo + t.hi);
  return FastTwoSum(r.hi, r.lo + t.lo);
}

DoubleDouble Times(DoubleDouble a, DoubleDouble b) {
  const double p = a.hi * b.hi;
  const double e = std::fma(a.hi, b.hi, -p);
  return FastTwoSum(p, e + (a.hi * b.lo + a.lo * b.hi));
}

// Plus(a, {b, 0}) and Times(a, {b, 0}) without the zero's terms: the same
// roundings, bit for bit (the dropped terms add exact zeros), in half the
// operations; the Horner sum of the radicand is made of these.
DoubleDouble PlusDouble(DoubleDouble a, double b) {
  const DoubleDouble s = TwoSum(a.hi, b);
  return FastTwoSum(s.hi, s.lo + a.lo);
}

DoubleDouble TimesDouble(DoubleDouble a, double b) {
  const double p = a.hi * b;
  const double e = std::fma(a.hi, b, -p);
  return FastTwoSum(p, e + a.lo * b);
}

DoubleDouble PowerOfPair(DoubleDouble x, uint32_t e) {
  DoubleDouble r{1.0, 0.0};
  for (;;) {
    if (e % 2 != 0) r = Times(r, x);
    e /= 2;
    if (e == 0) return r;
    x = Times(x, x);
  }
}

// x = out[0 .. return) within one unit of floor(A^(1/n)) for A = ap[0 .. an),
// 1 <= A, its root of at most kFloatingRootLimbs limbs and
// an <= kFloatingRadicandLimbs (see above); out has room for
// kFloatingRootLimbs + 1 limbs.
size_t FloatingRootInto(Limb* out, const Limb* ap, size_t an, uint32_t n) {
  DoubleDouble a;
  for (size_t i = an; i-- > 0;) a = PlusDouble(TimesDouble(a, 1e9), double(ap[i]));
  DoubleDouble r{n == 3 ? std::cbrt(a.hi) : std::pow(a.hi, 1.0 / double(n)), 0.0};
  for (int step = 0; step < 2; ++step) {
    const DoubleDouble p = PowerOfPair(r, n - 1);
    const DoubleDouble difference = Plus(a, Times(p, {-r.hi, -r.lo}));
    r = PlusDouble(r, difference.hi / (double(n) * p.hi));
  }
  // floor(r.hi + r.lo): r.hi is an integer above 2^53, and |r.lo| is at most
  // half a unit of r.hi's last place.
  const double whole = std::floor(r.hi);
  U128 z(whole);
  if (whole == r.hi) {
    const double below = std::floor(r.lo);
    if (below < 0) {
      z -= U128(uint64_t(-below));
    } else {
      z += U128(uint64_t(below));
    }
  }
  size_t xn = 0;
  for (; z != 0; z /= U128(kBase)) out[xn++] = Limb(uint64_t(z % U128(kBase)));
  return xn;
}

// The same as a Mag; proceed is called once, as a power would.
bool FloatingRoot(Mag& x, const Limb* ap, size_t an, uint32_t n, const Proceed& proceed) {
  Limb limbs[kFloatingRootLimbs + 1];
  x.assign(limbs, limbs + FloatingRootInto(limbs, ap, an, n));
  return proceed();
}

// q = u div v for v >= 1, as DivMod gives it. Where that is the long
// division, its remainder goes to a buffer kept for the thread: at the
// levels' few limbs an allocation costs as much as the division.
void QuotientOf(Mag& q, const Mag& u, const Mag& v) {
  const size_t n = v.size();
  if (n < 2 || u.size() < n || !detail::LongDivisionFor(n, u.size() - n + 1)) {
    Mag remainder;
    DivMod(q, remainder, u, v);
    return;
  }
  thread_local Mag remainder;
  remainder.resize(n);
  q.assign(u.size() - n + 1, 0);
  detail::DivRows(q.data(), remainder.data(), u.data(), u.size(), v.data(), n);
  Trim(q);
}

// ---------------------------------------------------------------------------
// The levels' quotient through a reciprocal carried up the levels.
//
// A level's quotient D' div V' (V' the top mv = k + 2 limbs of V = n y^(n-1))
// is a division of 2 mv limbs by mv, the largest part of a level's work. The
// level above divides by nearly the same number: its y is within a few units
// of x0 = y B^k of this level, so its V is this V times B^((n-1)k) to a
// relative 3 (n-1) B^(k-len y) or so. A reciprocal of V' therefore serves the
// level above as the start of one Newton step, and the quotient becomes a
// product.
//
// Let P = B^(2 mv) / V' (real) and J = P (1 - eps) the reciprocal in hand.
// The step from a start J0 with V' J0 = B^(2 mv) (1 - eta), eta = e / B^(2 mv)
// for the exact e = B^(2 mv) - V' J0 of either sign, is
//     J1 = J0 + J0 eta + g,
// where g, |g| < 2, is what the floor and the dropped low limbs of e take
// (the dropped part is below J0 B^(u - 2 mv) <= 2 B^(mv + 1 + u - 2 mv), at
// most 2 / B for u = mv - 2 limbs dropped). Then
//     V' J1 = B^(2 mv) (1 - eta^2) + V' g,
// so |eps1| <= eta^2 + 2 B^-mv: the error of the step is known exactly from
// e, which the step forms anyway. A fresh reciprocal floor(P) has eps below
// 1 / P <= B^-mv.
//
// The quotient: with D'_t = D' div B^(mv - 1),
//     C = D'_t J div B^(mv + 1)
// differs from D' / V' by at most (D' / V') |eps| + |eps| + 2: the dropped
// limbs of D' are worth below B^(mv - 1) (1 + |eps|) / V' <= 1 + |eps|, and
// the floor one more. The level takes C only when that bound, evaluated from
// the logarithms of D', V' and e with a margin for their rounding, is at
// most kReciprocalQuotientError; otherwise it divides. So C is within
// kReciprocalQuotientError + 1 of D' div V', and the level's margin grows by
// as much (see ApproximateRoot).

// A reciprocal J of V = n y^(n-1) of a level: J B^-scale approximates 1 / V
// in the coordinates of the level above, for which V times B^((n-1)k) is
// nearly its own V.
struct CarriedReciprocal {
  Mag j;
  size_t scale = 0;
  bool valid = false;
};

constexpr Limb kReciprocalQuotientError = 1024;

// log10 of the bound above on |C - D' / V'|, or HUGE_VAL when it cannot be
// evaluated; etaLog10 is log10 |eta| (-HUGE_VAL for eta = 0).
double QuotientErrorLog10(double quotientLog10, double etaLog10, size_t mv) {
  // |eps| <= eta^2 + 2 B^-mv, in the logarithms.
  const double termEta = 2.0 * etaLog10;
  const double termFloor = std::log10(2.0) - 9.0 * double(mv);
  const double top = std::max(termEta, termFloor);
  if (top > 0.0) return HUGE_VAL;
  const double epsLog10 = top + std::log10(1.0 + std::pow(10.0, std::min(termEta, termFloor) - top));
  const double scaled = quotientLog10 + epsLog10;
  if (scaled > 300.0) return HUGE_VAL;
  // (D'/V') eps + eps + 2, with a relative margin of 10^-6 for the rounding
  // of the logarithms (each errs by far less).
  return std::log10(std::pow(10.0, scaled) * (1.0 + 1e-6) + std::pow(10.0, epsLog10) + 2.0);
}

// One Newton step for the reciprocal of v (mv limbs) at scale B^(2 mv) from
// j0 B^h, h <= mv, both as given: j1 = j0 B^h + (j0 B^h) eta + g as above.
// etaLog10 gets log10 |eta|.
Mag ReciprocalStep(const Mag& v, const Mag& j0, size_t h, double& etaLog10) {
  const size_t mv = v.size();
  // e B^-h = B^(2 mv - h) - v j0.
  const size_t top = 2 * mv - h;
  Mag product = Mul(v, j0);
  Mag target = ShiftUp(kOne, top);
  const bool positive = Compare(product, target) <= 0;
  Mag e = positive ? Sub(target, product) : Sub(product, target);
  etaLog10 = detail::Log10(e) - 9.0 * double(top);
  // J0 e / B^(2 mv) = j0 (e B^-h) / B^(2 mv - 2 h); e B^-h loses its low
  // limbs below B^(u - h), u = mv - 2 (at least none).
  const size_t drop = mv >= 2 + h ? mv - 2 - h : 0;
  DropLowInPlace(e, drop);
  Mag correction = Mul(j0, e);
  DropLowInPlace(correction, 2 * mv - 2 * h - drop);
  Mag j1 = ShiftUp(j0, h);
  if (positive) return Add(j1, correction);
  return Compare(j1, correction) > 0 ? Sub(j1, correction) : Mag{};
}

// The sign of q B^e - A for q = qp[0 .. qn) and A = ap[0 .. an), both
// without leading zero limbs.
int CompareShifted(const Limb* qp, size_t qn, size_t e, const Limb* ap, size_t an) {
  const size_t xn = qn == 0 ? 0 : qn + e;
  if (xn != an) return xn < an ? -1 : 1;
  for (size_t i = an; i-- > 0;) {
    const Limb xl = i >= e ? qp[i - e] : 0;
    if (xl != ap[i]) return xl < ap[i] ? -1 : 1;
  }
  return 0;
}

int CompareShifted(const Mag& q, size_t e, const Limb* ap, size_t an) {
  return CompareShifted(q.data(), q.size(), e, ap, an);
}

// The limbs (q B^e) div B^t takes before the difference below shrinks it.
size_t HighLimbs(size_t qn, size_t e, size_t t) {
  if (e >= t) return qn == 0 ? 0 : qn + e - t;
  return qn > t - e ? qn - (t - e) : 0;
}

// r = (q B^e - A) div B^t for q B^e > A, q = qp[0 .. qn), A = ap[0 .. an),
// from the limbs at and above t alone and a borrow when the low part of A
// exceeds that of q B^e: the difference of the full numbers, as long as the
// radicand for a large degree, is never formed. r has room for
// HighLimbs(qn, e, t) limbs; returns the length of r, trimmed.
size_t HighOfDifferenceInto(Limb* r, const Limb* qp, size_t qn, size_t e, const Limb* ap, size_t an,
                            size_t t) {
  const auto xLimb = [&](size_t i) -> Limb { return i >= e && i - e < qn ? qp[i - e] : 0; };
  const auto aLimb = [&](size_t i) -> Limb { return i < an ? ap[i] : 0; };
  bool borrow = false;
  for (size_t i = t; i-- > 0;) {
    const Limb xl = xLimb(i), al = aLimb(i);
    if (xl != al) {
      borrow = xl < al;
      break;
    }
  }
  // q B^e lies close above A, so their top limbs agree far down: those
  // above the highest limb that differs cancel, and there q B^e's is the
  // larger. The rest in one pass, the borrow from below included.
  size_t rn = HighLimbs(qn, e, t);
  while (rn > 0 && xLimb(t + rn - 1) == aLimb(t + rn - 1)) --rn;
  // By stretches: q B^e has zero limbs below e, A none from an on.
  int64_t b = borrow ? 1 : 0;
  size_t i = 0;
  const auto step = [&](Limb x, Limb a) {
    const int64_t d = int64_t(x) - int64_t(a) - b;
    b = d < 0 ? 1 : 0;
    r[i++] = Limb(d < 0 ? d + int64_t(kBase) : d);
  };
  const size_t xFrom = e > t ? std::min(rn, e - t) : 0;
  const size_t aTo = an > t ? std::min(rn, an - t) : 0;
  while (i < std::min(xFrom, aTo)) step(0, ap[t + i]);
  while (i < xFrom) step(0, 0);
  while (i < aTo) step(qp[t + i - e], ap[t + i]);
  while (i < rn) step(qp[t + i - e], 0);
  while (rn > 0 && r[rn - 1] == 0) --rn;
  return rn;
}

Mag HighOfDifference(const Mag& q, size_t e, const Limb* ap, size_t an, size_t t) {
  Mag r(HighLimbs(q.size(), e, t));
  r.resize(HighOfDifferenceInto(r.data(), q.data(), q.size(), e, ap, an, t));
  return r;
}

// ---------------------------------------------------------------------------
// Short cube roots on raw limbs.
//
// The levels of ApproximateRoot below for n = 3, on one block of scratch
// taken at the top instead of vectors per level: at tens of limbs a level's
// allocations, copies and trims cost as much as its arithmetic. Each level
// forms the same numbers as there (the powers cut to the same limbs, the
// same top limbs of 3 y^2, the same quotient by rows), so its result is the
// same and the bounds there hold as they stand. The reciprocal is never
// carried here: these divisors are far shorter than where it pays. A level
// that ApproximateRoot takes exactly goes to the same exact doubling.

// Bump allocation from the scratch block; each level takes its own limbs
// after those of the levels above, and the level below reuses the rest.
struct LeanScratch {
  Limb* next = nullptr;
  Limb* end = nullptr;
  Limb* Take(size_t n) {
    assert(size_t(end - next) >= n);
    Limb* p = next;
    next += n;
    return p;
  }
};

// Enough scratch for the levels of a root of rootLimbs limbs: the top level
// takes about 7 times the root's length, the levels below it their roots
// (their work reuses the top level's space), together at most 8.6 times the
// root's length at every length up to 400 limbs (random and hard
// radicands); about twice that is kept.
size_t LeanScratchLimbs(size_t rootLimbs) { return 16 * rootLimbs + 512; }

size_t Trimmed(const Limb* p, size_t n) {
  while (n > 0 && p[n - 1] == 0) --n;
  return n;
}

int CompareRaw(const Limb* a, size_t an, const Limb* b, size_t bn) {
  if (an != bn) return an < bn ? -1 : 1;
  for (size_t i = an; i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// out = y B^k; returns its length.
size_t ShiftedInto(Limb* out, const Limb* y, size_t yn, size_t k) {
  std::fill(out, out + k, Limb(0));
  std::copy(y, y + yn, out + k);
  return yn + k;
}

// x = out[0 .. xn) within one unit of floor(A^(1/3)) for A = ap[0 .. an)
// >= 1 (its top limb above zero), as ApproximateRoot gives it for n = 3,
// with sure as there. out has room for the root's length and two limbs
// more. Returns false when proceed said no.
bool LeanCubeLevel(Limb* out, size_t& xn, const Limb* ap, size_t an, LeanScratch scratch,
                   const Proceed& proceed, bool* sure) {
  if (sure != nullptr) *sure = false;
  const auto exactly = [&] {
    Mag x;
    if (!RootByDoubling(x, Mag(ap, ap + an), 3, proceed)) return false;
    std::copy(x.begin(), x.end(), out);
    xn = x.size();
    return true;
  };
  const size_t rootLimbs = (an + 2) / 3;
  if (sure == nullptr && rootLimbs <= kFloatingRootLimbs && an <= kFloatingRadicandLimbs) {
    xn = FloatingRootInto(out, ap, an, 3);
    return proceed();
  }
  const bool shortStep = sure == nullptr && rootLimbs >= kShortStepRootLimbs;
  if (rootLimbs < kCorrectionRootLimbs && !shortStep) return exactly();
  const size_t k = shortStep ? (rootLimbs - 2) / 2 : (rootLimbs - 3) / 2;
  // The level below roots A div B^(3k), of rootLimbs - k limbs.
  Limb* const y = scratch.Take(rootLimbs - k + 2);
  size_t yn = 0;
  if (!LeanCubeLevel(y, yn, ap + 3 * k, an - 3 * k, scratch, proceed, nullptr)) return false;
  // x0 = y B^k with y = z + 2.
  for (size_t i = 0, carry = 2; carry != 0; ++i) {
    if (i == yn) {
      y[yn++] = Limb(carry);
      break;
    }
    const Limb sum = y[i] + Limb(carry);
    carry = sum >= kBase ? 1 : 0;
    y[i] = carry != 0 ? sum - kBase : sum;
  }
  // y^2 and y^3 on the top R + 4 limbs, each cut rounding down.
  const size_t keep = rootLimbs + 4;
  Limb* const square = scratch.Take(2 * yn);
  std::fill(square, square + 2 * yn, Limb(0));
  detail::SqrRaw(square, y, yn);
  const size_t squareLimbs = Trimmed(square, 2 * yn);
  const size_t pShift = squareLimbs > keep ? squareLimbs - keep : 0;
  const Limb* const p = square + pShift;
  const size_t pn = squareLimbs - pShift;
  uint64_t cuts = pShift > 0 ? 1 : 0;
  detail::Checkpoint(4 * yn);
  if (!proceed()) return false;
  Limb* const cube = scratch.Take(pn + yn);
  std::fill(cube, cube + pn + yn, Limb(0));
  detail::MulRaw(cube, p, pn, y, yn);
  const size_t cubeLimbs = Trimmed(cube, pn + yn);
  const size_t qDrop = cubeLimbs > keep ? cubeLimbs - keep : 0;
  if (qDrop > 0) ++cuts;
  const Limb* const q = cube + qDrop;
  const size_t qn = cubeLimbs - qDrop;
  detail::Checkpoint(2 * (pn + yn));
  if (!proceed()) return false;
  // x0^3 = q B^e against the radicand.
  const size_t e = pShift + qDrop + 3 * k;
  if (CompareShifted(q, qn, e, ap, an) <= 0) {
    if (cuts == 0) return exactly();
    xn = ShiftedInto(out, y, yn, k);
    return true;
  }
  // V' = the top k + 2 limbs of V = 3 y^2 = 3 p B^pShift, V = V' B^s + ...
  Limb* const v = scratch.Take(std::max(pn, k + 2) + 2);
  size_t vn = 0;
  size_t s = 0;
  const size_t d = pn > k + 2 ? pn - (k + 2) : 0;
  const uint64_t m = d > 0 ? uint64_t(3) * p[d - 1] : 0;
  // With m = 3 times the limb below the top ones, the carry into them is
  // m div B unless m mod B lies within 3 of B (see ApproximateRoot).
  const bool plainCarry = d > 0 && m % kBase + 3 <= kBase;
  const size_t from = plainCarry ? d : 0;
  uint64_t carry = plainCarry ? m / kBase : 0;
  for (size_t i = from; i < pn; ++i) {
    // 3 p[i] = hi B + lo with hi <= 2, and the carry in is at most 2.
    const uint64_t t = uint64_t(3) * p[i];
    const uint64_t hi = uint64_t(t >= kBase) + uint64_t(t >= 2 * uint64_t(kBase));
    const uint64_t sum = t - hi * kBase + carry;
    const bool over = sum >= kBase;
    v[vn++] = Limb(over ? sum - kBase : sum);
    carry = hi + (over ? 1 : 0);
  }
  if (carry != 0) v[vn++] = Limb(carry);
  if (plainCarry) {
    s = pShift + d;
    if (vn > k + 2) {
      std::copy(v + 1, v + vn, v);
      --vn;
      ++s;
    }
  } else {
    const size_t vLimbs = vn + pShift;
    s = vLimbs > k + 2 ? vLimbs - (k + 2) : 0;
    if (s >= pShift) {
      const size_t drop = std::min(s - pShift, vn);
      std::copy(v + drop, v + vn, v);
      vn -= drop;
    } else {
      const size_t up = pShift - s;
      std::copy_backward(v, v + vn, v + vn + up);
      std::fill(v, v + up, Limb(0));
      vn += up;
    }
  }
  // D' = (x0^3 - A) div B^(2k + s - 1).
  const size_t t = 2 * k + s - 1;
  Limb* const dTop = scratch.Take(HighLimbs(qn, e, t));
  const size_t dn = HighOfDifferenceInto(dTop, q, qn, e, ap, an, t);
  const size_t mv = vn;
  // C = D' div V', with room for the margin's carry.
  size_t cn = 0;
  Limb* c = nullptr;
  if (dn >= mv && mv >= 2 && detail::LongDivisionFor(mv, dn - mv + 1)) {
    c = scratch.Take(dn - mv + 2);
    Limb* const remainder = scratch.Take(mv);
    detail::DivRows(c, remainder, dTop, dn, v, mv);
    cn = Trimmed(c, dn - mv + 1);
  } else if (dn >= mv) {
    Mag quotient;
    QuotientOf(quotient, Mag(dTop, dTop + dn), Mag(v, v + mv));
    c = scratch.Take(quotient.size() + 1);
    std::copy(quotient.begin(), quotient.end(), c);
    cn = quotient.size();
  } else {
    c = scratch.Take(1);
  }
  if (sure != nullptr) {
    // B N = y B^(k+1) - C within a few units, as in ApproximateRoot.
    Limb* const scaledN = scratch.Take(yn + k + 1);
    const size_t nn = ShiftedInto(scaledN, y, yn, k + 1);
    if (CompareRaw(c, cn, scaledN, nn) < 0) {
      detail::SubFrom(scaledN, nn, c, cn);
      const Limb low = scaledN[0];
      if (low >= kSureMargin && low < kBase - kSureMargin) {
        xn = Trimmed(scaledN + 1, nn - 1);
        std::copy(scaledN + 1, scaledN + 1 + xn, out);
        *sure = true;
        return true;
      }
    }
  }
  // c = (C + B - 7) div B.
  {
    Limb add = kBase - 7;
    for (size_t i = 0; add != 0; ++i) {
      if (i == cn) {
        c[cn++] = add;
        break;
      }
      const Limb sum = c[i] + add;
      add = sum >= kBase ? 1 : 0;
      c[i] = add != 0 ? sum - kBase : sum;
    }
  }
  const Limb* const correction = c + 1;
  const size_t correctionLimbs = cn - 1;
  // c >= x0 = y B^k: the step would not land above zero.
  if (CompareShifted(y, yn, k, correction, correctionLimbs) <= 0) return exactly();
  xn = ShiftedInto(out, y, yn, k);
  detail::SubFrom(out, xn, correction, correctionLimbs);
  xn = Trimmed(out, xn);
  return true;
}

// The cube root's levels for roots of up to Cutoffs::rootLean limbs, into x.
bool LeanCubeRoot(Mag& x, const Limb* ap, size_t an, const Proceed& proceed, bool* sure) {
  const size_t rootLimbs = (an + 2) / 3;
  const size_t limbs = LeanScratchLimbs(rootLimbs);
  constexpr size_t kStackLimbs = 2048;
  Limb stack[kStackLimbs];
  std::unique_ptr<Limb[]> heap;
  Limb* block = stack;
  if (limbs > kStackLimbs) {
    heap.reset(new Limb[limbs]);
    block = heap.get();
  }
  LeanScratch scratch{block, block + limbs};
  Limb* const out = scratch.Take(rootLimbs + 2);
  size_t xn = 0;
  if (!LeanCubeLevel(out, xn, ap, an, scratch, proceed, sure)) return false;
  x.assign(out, out + xn);
  return true;
}

// x within one unit of floor(a'^(1/n)) for a' = a div B^from >= 1, n >= 3
// (see above); the levels read their radicands in place. A level whose start
// lies unexpectedly below the root is taken exactly. With sure given (the
// top level), *sure tells whether x is the root itself by the margin above.
// Returns false when proceed said no.
bool ApproximateRoot(Mag& x, const Mag& a, size_t from, uint32_t n, const Proceed& proceed,
                     bool* sure = nullptr, CarriedReciprocal* carried = nullptr,
                     size_t levelsAbove = 0) {
  if (sure != nullptr) *sure = false;
  if (carried != nullptr) carried->valid = false;
  const size_t degree = n;
  const Limb* const ap = a.data() + from;
  const size_t an = a.size() - from;
  const auto exactly = [&] { return RootByDoubling(x, from == 0 ? a : DropLow(a, from), n, proceed); };
  const size_t rootLimbs = (an + degree - 1) / degree;
  if (n == 3 && rootLimbs <= CurrentCutoffs().rootLean) return LeanCubeRoot(x, ap, an, proceed, sure);
  if (sure == nullptr && rootLimbs <= kFloatingRootLimbs && an <= kFloatingRadicandLimbs)
    return FloatingRoot(x, ap, an, n, proceed);
  const bool shortStep =
      sure == nullptr && rootLimbs >= kShortStepRootLimbs && n <= kShortStepMaxDegree;
  if (rootLimbs < kCorrectionRootLimbs && !shortStep) return exactly();
  const size_t k = shortStep ? (rootLimbs - 2) / 2 : (rootLimbs - 3) / 2;
  Mag z;
  CarriedReciprocal below;
  if (!ApproximateRoot(z, a, from + degree * k, n, proceed, nullptr, &below, levelsAbove + 1))
    return false;
  Mag y = std::move(z);
  AddSmallInPlace(y, 2);  // x0 = y B^k
  // y^(n-1) and y^n on the top R + 4 limbs.
  const size_t keep = rootLimbs + 4;
  CutPower p;
  if (!CutPowerOf(p, y, n - 1, keep, proceed)) return false;
  const CutPower q = CutTo({Mul(p.top, y), p.shift, p.cuts}, keep);
  if (!proceed()) return false;
  // x0^n = q.top B^e against the radicand.
  const size_t e = q.shift + degree * k;
  if (CompareShifted(q.top, e, ap, an) <= 0) {
    // Exact powers: x0 is not above the root after all. Cut ones: x0 lies
    // above it by less than the cuts' error, so x0 is the estimate.
    if (q.cuts == 0) return exactly();
    x = ShiftUp(y, k);
    return true;
  }
  // V = n y^(n-1) and its top k + 2 limbs V'; y^(n-1) itself is not needed
  // any more.
  Mag vTop = std::move(p.top);
  size_t s = 0;
  // Only the top limbs of n y^(n-1) are formed when the carry into them is
  // plain from the limb below: with m = n times that limb, the limbs under it
  // add less than n to m, so the carry is m div B unless m mod B lies
  // within n of B (about one case in 10^9 / n), which takes the whole product.
  const size_t d = vTop.size() > k + 2 ? vTop.size() - (k + 2) : 0;
  const uint64_t m = d > 0 ? uint64_t(n) * vTop[d - 1] : 0;
  if (d > 0 && m % kBase + n <= kBase) {
    DropLowInPlace(vTop, d);
    detail::MulAddInPlace(vTop, n, m / kBase);
    s = p.shift + d;
    if (vTop.size() > k + 2) {
      DropLowInPlace(vTop, 1);
      ++s;
    }
  } else {
    detail::MulAddInPlace(vTop, n, 0);
    const size_t vLimbs = vTop.size() + p.shift;
    s = vLimbs > k + 2 ? vLimbs - (k + 2) : 0;
    if (s >= p.shift) {
      DropLowInPlace(vTop, s - p.shift);
    } else {
      vTop = ShiftUp(vTop, p.shift - s);
    }
  }
  const Mag dTop = HighOfDifference(q.top, e, ap, an, (degree - 1) * k + s - 1);
  Mag scaledC;
  const size_t mv = vTop.size();
  // The error of the quotient beyond that of D' div V', in units.
  Limb quotientError = 0;
  bool divided = true;
  // A fresh reciprocal costs a division and a product where the division
  // alone would do; it pays only when at least two levels above carry it on.
  const bool fresh = !below.valid && levelsAbove >= 2;
  if (s > 0 && mv >= CurrentCutoffs().rootReciprocal && !dTop.empty() && (below.valid || fresh)) {
    Mag j;
    double etaLog10 = -HUGE_VAL;
    bool have = false;
    if (below.valid && below.scale <= 2 * mv + s && 2 * mv + s - below.scale <= mv) {
      j = ReciprocalStep(vTop, below.j, 2 * mv + s - below.scale, etaLog10);
      have = !j.empty();
    } else if (fresh) {
      QuotientOf(j, ShiftUp(kOne, 2 * mv), vTop);
      have = true;
    }
    const double quotientLog10 = detail::Log10(dTop) - detail::Log10(vTop);
    if (have && QuotientErrorLog10(quotientLog10, etaLog10, mv) <=
                    std::log10(double(kReciprocalQuotientError))) {
      Mag dShort = DropLow(dTop, mv - 1);
      scaledC = Mul(dShort, j);
      DropLowInPlace(scaledC, mv + 1);
      quotientError = kReciprocalQuotientError + 1;
      divided = false;
      if (carried != nullptr) {
        carried->j = std::move(j);
        carried->scale = 2 * mv + s + (degree - 1) * k;
        carried->valid = true;
      }
    }
  }
  if (divided) QuotientOf(scaledC, dTop, vTop);
  if (sure != nullptr) {
    // B N within a few units, and below it B rho by far less than a unit.
    Mag scaledN = ShiftUp(y, k + 1);
    if (Compare(scaledC, scaledN) < 0) {
      SubInPlace(scaledN, scaledC.data(), scaledC.size());
      const Limb low = scaledN.empty() ? 0 : scaledN[0];
      if (low >= kSureMargin && low < kBase - kSureMargin) {
        DropLowInPlace(scaledN, 1);
        x = std::move(scaledN);
        *sure = true;
        return true;
      }
    }
  }
  Mag& c = scaledC;
  AddSmallInPlace(c, kBase - 7 - quotientError);
  DropLowInPlace(c, 1);
  // c >= x0 = y B^k: the step would not land above zero.
  if (CompareShifted(y, k, c.data(), c.size()) <= 0) return exactly();
  x = ShiftUp(y, k);
  SubInPlace(x, c.data(), c.size());
  return true;
}

// floor(a^(1/n)) for a >= 1, n >= 3. When the limb below the estimate
// decides (nearly always), the estimate is the root. Otherwise the estimate
// x is checked by p = x^(n-1) and x^n = p x: x^n <= a < x^n + n p means x
// is the root, since (x+1)^n - x^n >= n x^(n-1). Both are first taken on the top R + 4 limbs
// (R the root's length), which decides unless a lies within a relative
// 6 n B^-(R+3) of x^n, far below the gap n / x to (x+1)^n: exact powers and
// their closest neighbours, which the exact powers check. x moves by one
// when a check says so; an estimate that needs more than a few moves (never
// seen) is handed to the plain doubling. Returns false when proceed said no.
bool LongRoot(Mag& root, const Mag& a, uint32_t n, const Proceed& proceed) {
  Mag x;
  bool sure = false;
  if (!ApproximateRoot(x, a, 0, n, proceed, &sure)) return false;
  if (sure) {
    root = std::move(x);
    return true;
  }
  constexpr int kMoves = 4;
  bool nextAbove = false;  // (x+1)^n > a is known
  const size_t keep = x.size() + 4;
  for (int move = 0; move <= kMoves; ++move) {
    CutPower p;
    if (!CutPowerOf(p, x, n - 1, keep, proceed)) return false;
    const CutPower power = CutTo({Mul(p.top, x), p.shift, p.cuts}, keep);
    if (!proceed()) return false;
    const PowerBounds bounds = BoundsOf(power, keep);
    if (Compare(bounds.low, a) > 0) {
      x = Sub(x, kOne);
      nextAbove = true;
      continue;
    }
    if (Compare(bounds.high, a) > 0) break;  // undecided
    // x^n <= a; low + n p_low <= x^n + n x^(n-1) <= (x+1)^n.
    const Mag nextLow = Add(bounds.low, ShiftUp(MulSmall(p.top, n), p.shift));
    if (nextAbove || Compare(nextLow, a) > 0) {
      root = std::move(x);
      return true;
    }
    x = Add(x, kOne);
  }
  for (int move = 0; move <= kMoves; ++move) {
    Mag p;
    if (!PowerOf(p, x, n - 1, proceed)) return false;
    const Mag power = Mul(p, x);
    if (!proceed()) return false;
    if (Compare(power, a) > 0) {
      x = Sub(x, kOne);
      nextAbove = true;
      continue;
    }
    if (nextAbove || Compare(Sub(a, power), MulSmall(p, n)) < 0) {
      root = std::move(x);
      return true;
    }
    x = Add(x, kOne);
  }
  return RootByDoubling(root, a, n, proceed);
}

bool RootWork(Mag& root, const Mag& a, uint32_t n, const Proceed& proceed) {
  if (a.empty()) {
    root.clear();
    return true;
  }
  const size_t rootLimbs = (a.size() + size_t(n) - 1) / size_t(n);
  if (rootLimbs < kCorrectionRootLimbs) return RootByDoubling(root, a, n, proceed);
  return LongRoot(root, a, n, proceed);
}

}  // namespace

bool NthRoot(Mag& root, const Mag& a, uint32_t n, const std::function<bool()>& proceed) {
  assert(n >= 3);
  if (!proceed) return RootWork(root, a, n, [] { return true; });
  bool done = false;
  return RunInterruptible([&] { done = RootWork(root, a, n, proceed); }, proceed) && done;
}

}  // namespace mag
