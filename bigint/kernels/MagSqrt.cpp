// Integer square root with remainder by the recursive ("Karatsuba") method:
// split m into
//     m = a3 B^3l + a2 B^2l + a1 B^l + a0      (a0, a1, a2 below B^l),
// take (s', r') = SqrtRem(a3 B^l + a2), divide r' B^l + a1 by 2 s' to get
// (q, u), and set s = s' B^l + q, r = u B^l + a0 - q^2; when r < 0, the root
// is one smaller: r += 2 s - 1, s -= 1. The cost is a few products of a
// quarter of the length per level, about that of one full product in all.
//
// One correction is enough, and q <= B^l, as long as s' >= B^l / 2. With
// binary words that is bought by shifting the radicand until its top word
// is at least a quarter of the base; a decimal number would have to be
// multiplied by some c^2 and its root and remainder divided back, three
// passes with carry chains. Taking l = floor((n - 1) / 4) for n limbs leaves
// the top part at least 2l + 1 limbs, so s' >= B^l whatever the top limb:
// no scaling at all, for a top part at most three limbs longer than half.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "MagInternal.h"
#include "MagThresholds.h"
#include "MagWide.h"

namespace mag {

namespace {

using detail::ShiftUp;

// floor(sqrt(t)) for t below 2^64: a double estimate, then exact steps.
uint64_t IsqrtU64(uint64_t t) {
  uint64_t s = uint64_t(std::sqrt(double(t)));
  while (s > 0 && U128(s) * s > t) --s;
  while (U128(s + 1) * (s + 1) <= t) ++s;
  return s;
}

// Signed digits in base B carried into limbs from the lowest up: the limbs
// of the value mod B^n for n digits, and the carry out of the top, which is
// -1 (or less) when the value is negative. Each digit is split at the base
// on its own first (a double estimate of its quotient, put right), so that
// the chain from digit to digit only passes a carry of -1, 0 or 1.
int64_t CarryDigits(Mag& limbs, const int64_t* digits, size_t n, int64_t* quotients) {
  constexpr int64_t ib = int64_t(kBase);
  limbs.resize(n);
  for (size_t i = 0; i < n; ++i) {
    int64_t q = int64_t(double(digits[i]) * 1e-9);
    int64_t d = digits[i] - q * ib;
    q = d < 0 ? q - 1 : d >= ib ? q + 1 : q;
    d = d < 0 ? d + ib : d >= ib ? d - ib : d;
    limbs[i] = Limb(d);
    quotients[i] = q;
  }
  // Digit i is now limbs[i] + B quotients[i], |quotients[i]| far below B.
  int64_t carry = 0;
  for (size_t i = 1; i < n; ++i) {
    const int64_t v = int64_t(limbs[i]) + quotients[i - 1] + carry;
    carry = v < 0 ? -1 : v >= ib ? 1 : 0;
    limbs[i] = Limb(v - carry * ib);
  }
  return quotients[n - 1] + carry;
}

// The root's digits, each within (-2^24, B + 2^24), carried into limbs: a
// digit passes at most one on, so a single pass does, without the split of
// CarryDigits. Returns the carry out of the top (0 or 1).
int64_t CarryRootDigits(Mag& limbs, const int64_t* digits, size_t n) {
  constexpr int64_t ib = int64_t(kBase);
  limbs.resize(n);
  int64_t carry = 0;
  for (size_t i = 0; i < n; ++i) {
    const int64_t v = digits[i] + carry;
    carry = v < 0 ? -1 : v >= ib ? 1 : 0;
    limbs[i] = Limb(v - carry * ib);
  }
  return carry;
}

// Rows taken off the remainder in one pass, from w = 9 on (below, their
// windows change too much from digit to digit).
constexpr size_t kSqrtRowsPerPass = 4;

// The root digit by digit, for short radicands of any top limb: with S the
// root of the top so far and Rem the remainder, the next digit d solves
// (S B + d)^2 B^2k = S^2 B^(2k+2) + Rem, d = Rem' / (S B + sqrt((S B)^2 + Rem'))
// for Rem' = Rem / B^2k, taken in doubles from the top four digits of S and
// of Rem. Rem is kept in signed 64-bit digits, and the rows 2 d s_i go off
// it four at a time, in one pass with its carry step; the digits of the
// rows still waiting are taken off the window in registers (the top
// digits of S under it no longer change). The estimate lies within about
// 2h / B of the true value, so a digit is at most one off; the remainder
// then comes out a little negative, or a little above 2 S B, and the next
// digit is a little below zero or a little above B - 1, which the next rows
// take as they come. The last digit's error is put right once the digits
// are carried into limbs.
void SchoolbookSqrtRem(Mag& s, Mag& r, const Limb* a, size_t n) {
  const size_t h = (n + 1) / 2;
  const size_t top = 2 * h;  // a read with a zero top limb when n is odd
  // The arrays are kept from call to call (this runs without checkpoints,
  // so no other root can start on this thread while it runs).
  thread_local std::vector<int64_t> work;
  const size_t length = top + 2;
  // The root behind three zeros: the rows' passes read that far below.
  work.assign(2 * length + 3 + h, 0);
  int64_t* rem = work.data();
  int64_t* quotients = rem + length;  // for CarryDigits
  int64_t* root = quotients + length + 3;
  for (size_t i = 0; i < n; ++i) rem[i] = a[i];
  constexpr double b = double(kBase);
  constexpr int64_t ib = int64_t(kBase);
  {
    const uint64_t t = uint64_t(rem[top - 1]) * kBase + uint64_t(rem[top - 2]);
    const uint64_t d = IsqrtU64(t);
    root[h - 1] = int64_t(d);
    rem[top - 1] = 0;
    rem[top - 2] = int64_t(t - d * d);
  }
  // B^2 / (2U) B^i once U is fixed: T's digits times these, summed, are the
  // quotient in fewer dependent steps than T and a product.
  double scale0 = 0, scale1 = 0;
  size_t waiting = 0;  // rows k + 1 .. k + waiting not yet taken off below the window
  // Their digits, the newest first (zero past waiting), and what row k + s
  // takes off the window's digits for a digit of one: from the top digits
  // of S, which no longer change. rowTop[s] is its share of the top digit
  // below the fold, rowJoined[s] of the three joined, rowLow[s] and
  // rowBelow[s] of the two below.
  uint64_t pend[3] = {0, 0, 0};
  uint64_t rowTop[3] = {}, rowJoined[3] = {}, rowLow[3] = {}, rowBelow[3] = {};
  for (size_t k = h - 1; k-- > 0;) {
    // rem's digits above h + k + 1 are zero here, and Rem ~ T B^(h+k-2);
    // rem[h + k + 1] holds every row there, the digits below lack the
    // waiting rows.
    const size_t w = h - k;  // S has w - 1 digits
    if (w == 9) {
      for (size_t s = 1; s <= 3; ++s) {
        rowTop[s - 1] = uint64_t(2 * root[h - s]);
        rowJoined[s - 1] = rowTop[s - 1] * kBase + uint64_t(2 * root[h - s - 1]);
        rowLow[s - 1] = uint64_t(2 * root[h - s - 2]);
        rowBelow[s - 1] = uint64_t(2 * root[h - s - 3]);
      }
    }
    auto rows = [&](const uint64_t* share) {
      // The older rows first: they are known a digit ahead.
      return (pend[2] * share[2] + pend[1] * share[1]) + pend[0] * share[0];
    };
    // d = T B^e1 / (U + sqrt(U^2 + T B^e2)) with S ~ U B^g, U the top four
    // digits of S (or all of them), g = digits - 4 or 0: e1 = w - 3 - g,
    // e2 = w - 4 - 2g. From w = 9 on, T B^e2 lies below U^2's last bit, and
    // U no longer changes: d = T B^2 / (2U) by a kept reciprocal.
    double quotient;
    if (w >= 9) {
      // The top three digits joined in integers first: they can cancel, and
      // their sum is then exact (it lies within 2^63, while the waiting
      // rows' products may wrap on the way).
      const uint64_t joined = (uint64_t(rem[h + k + 1]) * kBase + uint64_t(rem[h + k])) * kBase +
                              uint64_t(rem[h + k - 1]) - rows(rowJoined);
      // Below, the waiting rows' products are whole, not split at the base:
      // the next digit down can add units to the estimate (when S's top
      // limb is small), so it is read too. Further down they add below 10^-8.
      const int64_t low = rem[h + k - 2] - int64_t(rows(rowLow));
      const int64_t below = rem[h + k - 3] - int64_t(rows(rowBelow));
      quotient = double(int64_t(joined)) * scale1 + (double(low) + double(below) * 1e-9) * scale0;
    } else {
      auto digit = [&](size_t i) { return double(rem[i]); };
      const double t = ((digit(h + k + 1) * b + digit(h + k)) * b + digit(h + k - 1)) * b +
                       digit(h + k - 2);
      double u = 0;
      for (size_t i = 0; i < std::min<size_t>(4, w - 1); ++i) u = u * b + double(root[h - 1 - i]);
      double numerator, inner;
      switch (w) {
        case 2: numerator = t / b, inner = t / (b * b); break;
        case 3: numerator = t, inner = t / b; break;
        case 4: numerator = t * b, inner = t; break;
        case 5: numerator = t * b * b, inner = t * b; break;
        case 6: numerator = t * b * b, inner = t; break;
        case 7: numerator = t * b * b, inner = t / b; break;
        default: numerator = t * b * b, inner = t / (b * b); break;
      }
      quotient = numerator / (u + std::sqrt(u * u + inner));
      if (w == 8) {
        scale0 = b * b / (2 * u);
        scale1 = scale0 * b;
      }
    }
    // The floor by truncation of a positive sum: one step fewer than a
    // truncation and its test below zero. (The offset's rounding, below
    // 2^-22, is far inside the estimate's slack.)
    constexpr double kDigitSlack = double(int64_t(1) << 24);
    if (!(quotient > -kDigitSlack && quotient < double(kBase) + kDigitSlack))
      ReportFault("Wurzelziffer außerhalb ihres Bereichs");
    const int64_t d = int64_t(quotient + 2 * kDigitSlack) - 2 * (int64_t(1) << 24);
    root[k] = d;
    // The top digit folded into the one below, which takes the waiting rows
    // there (this digit's row ends below it). The sum lies within 2^63.
    rem[h + k] = int64_t(uint64_t(rem[h + k + 1]) * kBase + uint64_t(rem[h + k]) - rows(rowTop));
    rem[h + k + 1] = 0;
    const int64_t sq = d * d;
    const int64_t sqHigh = int64_t(double(sq) * 1e-9);
    rem[2 * k] -= sq - sqHigh * ib;
    rem[2 * k + 1] -= sqHigh;
    ++waiting;
    if (w < 9) {
      // One short row (at most eight digits), here rather than by a call:
      // the rows' pass for one row, step by step.
      const size_t end = h + k;
      int64_t carry = 0;
      for (size_t p = 2 * k; p < end; ++p) {
        const int64_t value = rem[p] - (p > 2 * k ? 2 * d * root[p - k] : 0);
        const int64_t q = int64_t(double(value) * 1e-9);
        rem[p] = value - q * ib + carry;
        carry = q;
      }
      rem[end] += carry;
      waiting = 0;
    } else if (waiting == kSqrtRowsPerPass || k == 0) {
      // (Taking the pass's top block off first, for the next window, came
      // out 5 % slower: the call costs more than the wait.)
      detail::SqrtRows(rem, root, k, waiting, h + k);
      waiting = 0;
      pend[0] = pend[1] = pend[2] = 0;
    } else {
      pend[2] = pend[1];
      pend[1] = pend[0];
      pend[0] = uint64_t(d);
    }
  }
  // A last digit one too large can carry the root up to B^h itself.
  const int64_t rootCarry = CarryRootDigits(s, root, h);
  assert(rootCarry == 0 || rootCarry == 1);
  if (rootCarry != 0) s.push_back(Limb(rootCarry));
  Trim(s);
  const int64_t carry = CarryDigits(r, rem, h + 1, quotients);
  if (carry < 0) {
    // r holds Rem + B^(h+1) with Rem < 0: the root is one smaller, and
    // Rem + 2 S - 1 the remainder.
    if (carry != -1) ReportFault("Wurzelrest außerhalb seines Bereichs");
    Trim(r);
    r = Add(r, Add(s, s));
    const Mag wrap = ShiftUp(Mag{1}, h + 1);
    if (Compare(r, wrap) <= 0) ReportFault("Wurzelrest außerhalb seines Bereichs");
    r = Sub(Sub(r, Mag{1}), wrap);
    s = Sub(s, Mag{1});
  } else {
    if (carry > 0) r.push_back(Limb(carry));
    Trim(r);
    // Rem > 2 S: the root is one larger. Mostly the top limbs rule it out
    // (r < (r_top + 1) B^(m-1) <= 2 S for m limbs of S), without forming 2 S.
    const bool belowTwice = r.empty() || r.size() < s.size() ||
                            (r.size() == s.size() && uint64_t(r.back()) + 1 <= 2 * uint64_t(s.back()));
    if (!belowTwice) {
      Mag twice = Add(s, s);
      if (Compare(r, twice) > 0) {
        r = Sub(r, Add(twice, Mag{1}));
        s = Add(s, Mag{1});
        if (Compare(r, Add(s, s)) > 0) ReportFault("Wurzelrest außerhalb seines Bereichs");
      }
    }
  }
}

// The recursion's sum and difference without a carry chain from limb to
// limb, so that the compiler can take several limbs at once: each limb
// takes its own carry or borrow and the one from the limb below, which
// depends on those two limbs alone. Both hold limbs below 2^30, so the
// signed 32-bit steps do not overflow.

// 2a: a limb's carry goes one limb up and stops there (2 (B - 1) - B + 1 is
// below B).
Mag Twice(const Mag& a) {
  const size_t n = a.size();
  if (n == 0) return {};
  Mag r(n + 1);
  const int32_t* x = reinterpret_cast<const int32_t*>(a.data());
  int32_t* d = reinterpret_cast<int32_t*>(r.data());
  constexpr int32_t base = int32_t(kBase), half = int32_t(kBase / 2);
  d[0] = 2 * x[0] - (x[0] >= half ? base : 0);
  for (size_t i = 1; i < n; ++i) d[i] = 2 * x[i] - (x[i] >= half ? base : 0) + (x[i - 1] >= half ? 1 : 0);
  d[n] = x[n - 1] >= half ? 1 : 0;
  Trim(r);
  detail::Checkpoint(a.size() + r.size());  // a long pass: a point to stop at
  return r;
}

// x - y for x >= y: a limb at -1 is left only where the limb was zero and
// the one below borrowed (rare for random limbs, every limb of a zero run);
// a second step passes those borrows on.
Mag Difference(const Mag& x, const Mag& y) {
  const size_t n = x.size(), m = y.size();
  if (m == 0) return x;
  Mag r(n);
  const int32_t* a = reinterpret_cast<const int32_t*>(x.data());
  const int32_t* b = reinterpret_cast<const int32_t*>(y.data());
  int32_t* d = reinterpret_cast<int32_t*>(r.data());
  constexpr int32_t base = int32_t(kBase);
  int32_t low = 0;  // negative when some limb is -1
  d[0] = a[0] - b[0] + (a[0] < b[0] ? base : 0);
  for (size_t i = 1; i < m; ++i) {
    const int32_t diff = a[i] - b[i];
    const int32_t v = diff + (diff < 0 ? base : 0) - (a[i - 1] < b[i - 1] ? 1 : 0);
    low |= v;
    d[i] = v;
  }
  for (size_t i = m; i < n; ++i) {
    const int32_t v = a[i] - (i == m && a[m - 1] < b[m - 1] ? 1 : 0);
    low |= v;
    d[i] = v;
  }
  if (low < 0) {
    for (size_t i = 0; i + 1 < n; ++i) {
      if (d[i] < 0) {
        d[i] += base;
        d[i + 1] -= 1;
      }
    }
  }
  Trim(r);
  detail::Checkpoint(x.size() + r.size());  // a long pass: a point to stop at
  return r;
}

// high B^l + low for low below B^l, given as its limbs (fewer than l when
// its top limbs are zero): one copy instead of a shifted copy and a sum.
Mag Joined(const Mag& high, const Limb* low, size_t lowLimbs, size_t l) {
  Mag r;
  r.reserve(l + high.size());
  r.assign(low, low + lowLimbs);
  r.resize(l, 0);
  r.insert(r.end(), high.begin(), high.end());
  Trim(r);
  detail::Checkpoint(2 * r.size());
  return r;
}

// s = floor(sqrt(m)), r = m - s^2, for the n limbs at m, the top one not
// zero, of any top limb (see above). The parts of m are read in place: the
// top part keeps m's top limb, and the lower ones go into the sums as they are.
void SqrtRemRecursive(Mag& s, Mag& r, const Limb* m, size_t n) {
  const size_t l = (n - 1) / 4;
  if (n <= 2 * CurrentCutoffs().sqrtSchoolbook || l == 0) {
    SchoolbookSqrtRem(s, r, m, n);
    return;
  }
  Mag sTop, rTop;
  SqrtRemRecursive(sTop, rTop, m + 2 * l, n - 2 * l);
  Mag q, u;
  DivMod(q, u, Joined(rTop, m + l, l, l), Twice(sTop));
  // q <= B^l: the root's low part, or B^l itself, which carries into sTop.
  s = q.size() <= l ? Joined(sTop, q.data(), q.size(), l) : Add(ShiftUp(sTop, l), q);
  r = Joined(u, m, l, l);
  const Mag y = Sqr(q);
  if (Compare(r, y) >= 0) {
    r = Difference(r, y);
  } else {
    // r + 2s - 1 with s the root before the correction.
    r = Sub(Sub(Add(r, Add(s, s)), Mag{1}), y);
    s = Sub(s, Mag{1});
  }
}

}  // namespace

void SqrtRem(Mag& s, Mag& r, const Mag& a) {
  if (a.empty()) {
    s.clear();
    r.clear();
    return;
  }
  SqrtRemRecursive(s, r, a.data(), a.size());
}

void SqrtRem(Mag& s, Mag& r, const Limb* a, size_t n) {
  while (n > 0 && a[n - 1] == 0) --n;
  if (n == 0) {
    s.clear();
    r.clear();
    return;
  }
  SqrtRemRecursive(s, r, a, n);
}

}  // namespace mag
