// Integer square and n-th roots.
//
// Both roots take a start value from double-precision arithmetic on the top
// limbs of the radicand and test it. Otherwise the square root is the
// recursive one of kernels/MagSqrt.cpp, and the n-th root is the Newton
// iteration by precision doubling of kernels/MagRoot.cpp (mag::NthRoot);
// here are the signs, the flags and the start tests.
//
// Every power of the n-th root, the kernel's included, pumps the events
// and reads the caller's abort flag, so a click on Abbruch is seen after
// each power. The square root runs its start test and the recursive root as
// one interruptible run: the kernels' checkpoints pump every few
// milliseconds, and a click ends the root with the pair (0, 0).
//
// The radicand is read in normal form, so leading zero limbs change nothing,
// and every result is returned in normal form.
#include <algorithm>
#include <array>
#include <cmath>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

// The start value of the n-th root (n >= 1) of a non-negative magnitude: its
// top limb is the n-th root of the radicand's top part, to double precision.
TRegFeld RootStartValue(const mag::Mag& a, int32_t n, bool squareRoot) {
  return bigint_detail::FromMag(mag::detail::RootStartValue(a, uint32_t(n), squareRoot));
}

// The magnitude of a for the start-value builders, which have no real value
// to give for a negative radicand.
mag::Mag StartValueRadicand(const TRegFeld& a) {
  const bigint_detail::SignedMag s = bigint_detail::ToSignedMag(a);
  if (s.negative) throw FloatInvalidOpError();
  return s.magnitude;
}

// The proceed for the pumps from inside a root's long steps: it pumps, and
// stops on a click, but only once the flag has been seen clear. The roots
// do not clear the flag themselves, their first power does: a flag set
// before that counts for nothing, as it would without these pumps. The
// seen-clear state is the caller's, kept for as long as the proceed lives:
// two references fit the function object's own buffer, so a short root
// allocates nothing for it.
std::function<bool()> InsideStepProceed(bool& abortFlag, bool& seenClear) {
  seenClear = !abortFlag;
  return [&abortFlag, &seenClear] {
    if (!abortFlag) seenClear = true;
    bigint_detail::PumpEvents();
    return !(abortFlag && seenClear);
  };
}

// ---------------------------------------------------------------------------
// The start tests of the n-th root.

// The proceed of the powers: the events are pumped, and a flag found set
// ends the power.
std::function<bool()> PumpProceed(bool& abortFlag) {
  return [&abortFlag] {
    bigint_detail::PumpEvents();
    return !abortFlag;
  };
}

// The start tests compare powers x^e with the radicand a, each with the
// pumps and flag reads of BigPower, which it stands for: the flag is cleared
// first, the events are pumped after each multiplication of the result (once
// per one-bit of e), and a flag found set ends the power. A power far above
// a is decided by the logarithms and pumps once, as in the kernel. A power
// below a by more than a factor ten, as (x+1)^n is for most radicands with
// the start value x = 10^m, is decided by the logarithms as well, whose error
// stays below 10^-5, and pumps as the power would have: for a large n it is
// a dense number as long as the radicand.
//
// The start tests ask for the same comparisons twice. A memo keeps the
// answers already found in this root; asked again, it runs the pump and reads
// the flag exactly as the power would (the flag cleared first, the same
// pumps, stopping at the first click), and gives the kept answer.
constexpr double kFarBelowLog10Margin = 1.0;

struct OrderMemo {
  struct Entry {
    const mag::Mag* base;  // the start tests' own x and x + 1, alive for the memo's life
    int32_t e;
    int order;
    int pumps;
  };
  // One entry for each of the two bases: no allocation before every root.
  std::array<Entry, 2> entries;
  size_t count = 0;
};

// The three-way comparison of x^e with a: -1, 0, +1; 2 when aborted.
constexpr int kAborted = 2;

// Pumps the events this many times; false at the first flag found set.
bool PumpedTimes(int pumps, bool& abortFlag) {
  for (int i = 0; i < pumps; ++i) {
    bigint_detail::PumpEvents();
    if (abortFlag) return false;
  }
  return true;
}

// The start value for long radicands is x = 10^m, and the second test takes
// x + 1. Both powers, 10^(m e) and (10^m + 1)^e = 10^(m e) (1 + 10^-m)^e, lie
// at or just above a power of ten, so the radicand's digit count and its
// leading digits nearly always order them without the power. The answer is
// exact; undecided cases (and short radicands, whose powers cost nothing)
// are left to the power.
size_t DigitCount(const mag::Mag& a) {
  size_t digits = 9 * (a.size() - 1);
  for (mag::Limb top = a.back(); top != 0; top /= 10) ++digits;
  return digits;
}

// The order of x^e against a when x is 10^m or 10^m + 1 with m >= 9 and
// the digits decide it; nothing otherwise.
std::optional<int> OrderByDigits(const mag::Mag& x, int32_t e, const mag::Mag& a) {
  if (x.size() < 2 || a.empty()) return std::nullopt;
  size_t topDigits = 0;
  mag::Limb top = x.back();
  for (; top % 10 == 0; top /= 10) ++topDigits;
  if (top != 1) return std::nullopt;
  for (size_t i = 1; i + 1 < x.size(); ++i)
    if (x[i] != 0) return std::nullopt;
  if (x[0] > 1) return std::nullopt;
  const bool plusOne = x[0] == 1;
  const uint64_t m = 9 * uint64_t(x.size() - 1) + topDigits;
  const uint64_t powerExponent = m * uint64_t(e);  // x^e >= 10^powerExponent
  const size_t digits = DigitCount(a);
  if (digits < 18) return std::nullopt;
  const uint64_t aExponent = digits - 1;  // 10^aExponent <= a < 10^(aExponent + 1)
  // Far below the power: left to the power's own test, which pumps its way.
  if (aExponent + 8 < powerExponent) return std::nullopt;
  if (aExponent < powerExponent) return 1;
  if (!plusOne) {
    if (aExponent > powerExponent) return -1;
    // Same digit count: a is 10^aExponent or above it.
    mag::Limb topPower = 1;
    for (size_t d = aExponent % 9; d > 0; --d) topPower *= 10;
    if (a.back() != topPower) return -1;
    for (size_t i = 0; i + 1 < a.size(); ++i)
      if (a[i] != 0) return -1;
    return 0;
  }
  // (1 + 10^-m)^e <= exp(g) <= 1 + g + g^2 for g = e ln(1 + 10^-m) <= 1;
  // the factor 1.01 covers the rounding of g.
  const double g = double(e) * std::log1p(std::pow(10.0, -double(m))) * 1.01;
  if (g > 1.0) return std::nullopt;
  if (aExponent > powerExponent) return -1;  // a >= 10^(m e + 1) > 3 * 10^(m e)
  // Same digit count: the leading 18 digits u of a give a >= u 10^(aExponent - 17),
  // above the power when u >= 10^17 (1 + g + g^2).
  const double extra = 1e17 * (g + g * g);
  if (extra > 1e15) return std::nullopt;
  const uint64_t threshold = uint64_t(1e17) + uint64_t(std::ceil(extra)) + 1;
  uint64_t u = 0;
  size_t taken = 0;
  for (size_t i = a.size(); i-- > 0 && taken < 18;) {
    const size_t limbDigits = i + 1 == a.size() ? digits - 9 * (a.size() - 1) : 9;
    const size_t want = std::min<size_t>(limbDigits, 18 - taken);
    mag::Limb limb = a[i];
    for (size_t d = limbDigits; d > want; --d) limb /= 10;
    for (size_t d = 0; d < want; ++d) u *= 10;
    u += limb;
    taken += want;
  }
  if (u >= threshold) return -1;
  return std::nullopt;
}

int PowerCompare(const mag::Mag& x, int32_t e, const mag::Mag& a, bool& abortFlag, OrderMemo& memo) {
  for (size_t i = 0; i < memo.count; ++i) {
    const OrderMemo::Entry& entry = memo.entries[i];
    if (entry.e != e || *entry.base != x) continue;
    abortFlag = false;
    return PumpedTimes(entry.pumps, abortFlag) ? entry.order : kAborted;
  }
  abortFlag = false;
  int order = 0;
  int pumps = std::popcount(uint32_t(e));
  if (double(e) * mag::detail::Log10(x) < mag::detail::Log10(a) - kFarBelowLog10Margin) {
    if (!PumpedTimes(pumps, abortFlag)) return kAborted;
    order = -1;
  } else if (const std::optional<int> byDigits = OrderByDigits(x, e, a)) {
    // Not far above a (the digit counts say so), so the power would have
    // pumped once per one-bit of e.
    if (!PumpedTimes(pumps, abortFlag)) return kAborted;
    order = *byDigits;
  } else {
    using mag::detail::RootPower;
    mag::Mag power;
    switch (mag::detail::PowerForComparison(power, x, uint32_t(e), a, PumpProceed(abortFlag))) {
      case RootPower::kStopped: return kAborted;
      case RootPower::kFarAbove:
        order = 1;
        pumps = 1;
        break;
      case RootPower::kComputed: order = mag::Compare(power, a); break;
    }
  }
  if (memo.count < memo.entries.size()) memo.entries[memo.count++] = {&x, e, order, pumps};
  return order;
}

// The start value of BigRoot for a positive radicand in normal form.
mag::Mag NthRootStartValue(const mag::Mag& a, int32_t n) {
  const double lg = mag::detail::Log10(a) / double(n);
  if (lg < kLog10OfInt32Max) return bigint_detail::ToMag(ScaledValue(RoundHalfEven(std::pow(10.0, lg)), 0));
  // 10^e as its limbs, without the signed form in between.
  const uint64_t e = static_cast<uint64_t>(std::trunc(lg));
  mag::Mag x(static_cast<size_t>(e / 9) + 1, 0);
  mag::Limb top = 1;
  for (uint64_t i = 0; i < e % 9; ++i) top *= 10;
  x.back() = top;
  return x;
}

// x = the n-th root of a positive radicand a, n >= 3: the start value when
// the start tests confirm it, else the root kernel's. Returns false when a
// power was aborted.
bool NthRoot(mag::Mag& x, const mag::Mag& a, int32_t n, bool& abortFlag) {
  x = NthRootStartValue(a, n);
  const mag::Mag xPlus1 = mag::Add(x, mag::Mag{1});

  // Start tests. Every power reads the abort flag; an aborted power returns
  // with the result zero and the flag left set.
  OrderMemo memo;
  // Test 1: x^n <= a < (x+1)^n.
  const int xOrder = PowerCompare(x, n, a, abortFlag, memo);
  if (xOrder == kAborted) return false;
  if (xOrder <= 0) {
    const int nextOrder = PowerCompare(xPlus1, n, a, abortFlag, memo);
    if (nextOrder == kAborted) return false;
    if (nextOrder > 0) return true;
  }
  // Test 2, both powers afresh: x^n < a = (x+1)^n, the start value is one
  // below an exact root.
  {
    const int again = PowerCompare(x, n, a, abortFlag, memo);
    if (again == kAborted) return false;
    if (again < 0) {
      const int nextOrder = PowerCompare(xPlus1, n, a, abortFlag, memo);
      if (nextOrder == kAborted) return false;
      if (nextOrder == 0) {
        x = xPlus1;
        return true;
      }
    }
  }

  // The powers of the kernel clear no flag: the last power above ended
  // with the flag clear, and every pump since is read at once.
  return mag::NthRoot(x, a, uint32_t(n), PumpProceed(abortFlag));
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

namespace {

// The start value x = t B^(m-1) of the square root and the comparison of
// x^2 or (x+1)^2 = t^2 B^(2m-2) + 2t B^(m-1) + 1 with the radicand a, from
// the few non-zero limbs of the power: no power of the radicand's length is
// formed, and a long radicand is read only as far as it agrees.
struct SqrtStart {
  uint64_t t = 0;
  size_t m = 0;
};

// a in normal form, not zero.
SqrtStart SqrtStartOf(const TRegFeld& a) {
  // The start value's top limb comes from the radicand's top limb, or top
  // two for an even limb count: their square root in doubles, rounded (the
  // start value of those limbs alone, worked out here without its limbs).
  const size_t L = a.size();
  const uint64_t top = L % 2 == 0 ? uint64_t(a[L - 1]) * mag::kBase + uint64_t(a[L - 2]) : uint64_t(a[L - 1]);
  SqrtStart x;
  x.t = RoundHalfEven(std::sqrt(double(top)));
  x.m = (L + 1) / 2;
  return x;
}

// The pumps and flag read of a square by BigPower, which the start test's
// comparisons stand for: the flag cleared first, the events pumped after
// its one multiplication.
void PumpAsSquare(bool& abortFlag) {
  abortFlag = false;
  bigint_detail::PumpEvents();
}

// -1, 0 or +1 as a <, =, > x^2 (plusOne false) or (x+1)^2, for a in normal
// form.
int CompareWithStartSquare(const TRegFeld& a, const SqrtStart& x, bool plusOne) {
  // The power's limbs by position (t <= B, so t^2 and 2t take two limbs
  // each and their sum three), carried. At most nine of them: fixed arrays,
  // since this runs before every short root.
  struct Term {
    size_t at;
    uint64_t value;  // below B before the carry
  };
  std::array<Term, 9> limbs;
  size_t count = 0;
  auto add = [&](size_t at, uint64_t v) {
    for (size_t i = 0; i < 3; ++i, v /= mag::kBase) limbs[count++] = {at + i, v % mag::kBase};
  };
  add(2 * (x.m - 1), x.t * x.t);
  if (plusOne) {
    add(x.m - 1, 2 * x.t);
    add(0, 1);
  }
  std::sort(limbs.begin(), limbs.begin() + std::ptrdiff_t(count),
            [](const Term& l, const Term& r) { return l.at < r.at; });
  std::array<Term, 18> power;  // position, limb, ascending, carried
  size_t limbCount = 0;
  uint64_t carry = 0;
  for (size_t i = 0; i < count;) {
    const size_t at = limbs[i].at;
    uint64_t v = carry;  // at most nine limbs and a carry below nine
    for (; i < count && limbs[i].at == at; ++i) v += limbs[i].value;
    power[limbCount++] = {at, v % mag::kBase};
    carry = v / mag::kBase;
    if (carry != 0 && (i == count || limbs[i].at != at + 1)) {
      power[limbCount++] = {at + 1, carry};
      carry = 0;
    }
  }
  while (limbCount > 0 && power[limbCount - 1].value == 0) --limbCount;
  const size_t length = limbCount == 0 ? 0 : power[limbCount - 1].at + 1;
  if (a.size() != length) return a.size() < length ? -1 : 1;
  // Same length: from the top down, the power's limbs and the zeros between.
  size_t above = length;
  for (size_t j = limbCount; j-- > 0;) {
    const size_t at = power[j].at;
    const mag::Limb limb = mag::Limb(power[j].value);
    for (size_t i = at + 1; i < above; ++i)
      if (a[i] != 0) return 1;
    if (mag::Limb(a[at]) != limb) return mag::Limb(a[at]) < limb ? -1 : 1;
    above = at;
  }
  for (size_t i = 0; i < above; ++i)
    if (a[i] != 0) return 1;
  return 0;
}

// Square roots of radicands up to this many limbs keep their root and
// remainder in a pair of arrays kept per thread (at most some 16 KB each),
// so a short root allocates only its result.
constexpr size_t kSqrtKeptLimbs = 4096;

}  // namespace

void BigSqrtRem(TBigIntArray& result, const TRegFeld& radicand, bool& negative, bool& abortFlag) {
  negative = BigIsNegative(radicand);
  if (negative) return;  // the pair stays as it was
  // The root's own copy, in normal form, taken before the first pump.
  TRegFeld a = bigint_detail::OwnNormalCopy(radicand);
  auto zeroPair = [] { return TBigIntArray{BigConst[0], BigConst[0]}; };
  if (BigIsZero(a)) {
    result = zeroPair();
    return;
  }
  // The start test reads the limbs in place: a top limb of B or more (a
  // start value's 1000000000, say) is split first.
  if (a.back() >= int32_t(mag::kBase)) a = bigint_detail::FromMag(bigint_detail::ToMag(a));

  // A root of millions of limbs takes seconds, in single products and
  // passes: from the start value on, those pump every few milliseconds, and
  // a click there ends the root with the pair (0, 0), as a click seen after
  // the start test does. (The start test's first power clears the flag, so
  // only clicks seen after the flag was clear count.)
  struct Run {
    const TRegFeld& a;
    bool& abortFlag;
    TBigIntArray pair;
    bool done = false;
  } run{a, abortFlag, {}, false};
  bool seenClear = false;  // the proceed's state, set when it is made
  // One reference captured: the work fits the function object's own buffer.
  const bool ran = mag::RunInterruptible(
      [&run] {
        const TRegFeld& a = run.a;
        const SqrtStart x = SqrtStartOf(a);
        // Start test: the start value is often the root already.
        bool isRoot = false;
        PumpAsSquare(run.abortFlag);
        if (CompareWithStartSquare(a, x, false) >= 0) {
          PumpAsSquare(run.abortFlag);
          isRoot = CompareWithStartSquare(a, x, true) < 0;
        }
        run.pair.resize(2);
        if (isRoot) {
          mag::Mag square;
          for (uint64_t v = x.t * x.t; v != 0; v /= mag::kBase) square.push_back(mag::Limb(v % mag::kBase));
          run.pair[0] = ScaledValue(x.t, x.m - 1);
          run.pair[1] = bigint_detail::FromMag(
              mag::Sub(bigint_detail::ToMag(a), mag::detail::ShiftUp(square, 2 * (x.m - 1))));
          run.done = true;
          return;
        }
        if (run.abortFlag) return;
        // The root and remainder by the recursive square root, which reads
        // the radicand's limbs in place (normal form: all below B).
        // Short roots work in the thread's kept pair, unless a root started
        // from a pump inside this one's result copies holds it.
        thread_local mag::Mag keptRoot, keptRemainder;
        thread_local bool keptInUse = false;
        mag::Mag ownRoot, ownRemainder;
        const bool useKept = !keptInUse && a.size() <= kSqrtKeptLimbs;
        struct Release {
          bool active;
          ~Release() {
            if (active) keptInUse = false;
          }
        } release{useKept};
        if (useKept) keptInUse = true;
        mag::Mag& root = useKept ? keptRoot : ownRoot;
        mag::Mag& remainder = useKept ? keptRemainder : ownRemainder;
        mag::SqrtRem(root, remainder, reinterpret_cast<const mag::Limb*>(a.data()), a.size());
        run.pair[0] = bigint_detail::FromMag(root);
        run.pair[1] = bigint_detail::FromMag(remainder);
        run.done = true;
      },
      InsideStepProceed(abortFlag, seenClear));
  result = ran && run.done ? std::move(run.pair) : zeroPair();
}

void BigRoot(TRegFeld& result, const TRegFeld& a, int32_t n, bool& exponentTooSmall, bool& negative,
             bool& abortFlag) {
  exponentTooSmall = n < 3;
  negative = false;
  if (exponentTooSmall) {
    result = BigConst[0];
    return;
  }
  // The root's own copy of the radicand, taken before the first pump, and
  // before the result is written: a may be the result's own variable.
  const bigint_detail::SignedMag radicand = bigint_detail::ToSignedMag(a);
  result = BigConst[0];
  if (radicand.magnitude.empty()) return;

  // Odd roots of negative numbers are taken on the magnitude and rounded
  // toward zero; even roots of negative numbers do not exist.
  const bool negativeRadicand = radicand.negative;
  if (negativeRadicand && n % 2 == 0) {
    negative = true;
    return;
  }

  // Long roots take seconds in single products and divisions: these pump
  // every few milliseconds, and a click there ends the root with zero and
  // the flag set, as a click seen after a power does.
  mag::Mag root;
  bool found = false;
  bool seenClear = false;  // the proceed's state, set when it is made
  if (mag::RunInterruptible([&] { found = NthRoot(root, radicand.magnitude, n, abortFlag); },
                            InsideStepProceed(abortFlag, seenClear)) &&
      found) {
    TRegFeld signedRoot = bigint_detail::FromMag(root);
    if (negativeRadicand) BigNeg(signedRoot, signedRoot);
    BigNorm(result, signedRoot);
  }
}
