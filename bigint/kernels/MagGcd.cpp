// Euclid's algorithm on long magnitudes: Lehmer's steps for the short end,
// the half-gcd of MagHalfGcd.cpp for long numbers.
//
// Lehmer's steps. The quotients of many consecutive steps are found from the
// leading limbs alone, in 64-bit arithmetic, and their combined effect is
// applied to the long numbers at once,
//     (x, y) <- (A x + B y, C x + D y),
// one pass over the limbs instead of one division per step. The leading parts
// x^ and y^ are x and y cut at the same power of ten, at a decimal digit
// rather than at a limb, so that x^ has about 60 to 63 bits whatever the top
// limb of x (a cut at a limb would leave anything from 33 to 60). A quotient
// is taken only when the leading parts bound it from both sides (the
// quotients of (x^ + A) / (y^ + C) and (x^ + B) / (y^ + D) agree), so every
// step taken is exactly one of Euclid's steps on x and y. The cofactors are
// kept below 2^31 so that a cofactor times a limb fits 64 bits with room for
// the sum; each pass then removes about one limb.
//
// The reduction as a whole. While the numbers are long, each round takes
// (x, y) to a pair about half as long by one half-gcd reduction, whose
// cost is a few products of that length; the rounds halve the length, so the
// whole gcd costs a small multiple of the half-gcd of the full length, about
// M(n) log n. The half-gcd ends on a pair of Euclid's subtraction path (the
// path that subtracts the smaller number from the larger one at a time),
// which may lie inside a quotient: with the smaller number s and the larger
// one l there, l = r(j-1) - t r(j) and s = r(j) for a remainder r(j) of
// Euclid's sequence and some 0 <= t < q(j), so l mod s = r(j+1) and one
// division brings the round back onto the remainder sequence.
#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "MagInternal.h"
#include "MagThresholds.h"
#include "MagWide.h"

namespace mag {

namespace detail {

namespace {

constexpr int64_t kCofactorLimit = int64_t(1) << 31;

}  // namespace

bool FindLehmerCofactors(const Mag& x, const Mag& y, size_t keepAbove, LehmerCofactors& f) {
  const size_t n = x.size();
  if (n < 2 || y.size() + 1 < n) return false;
  // The leading parts: x and y cut at the same weight W = 10^e, x^ = x div W
  // at least 9 * 10^17 and below 9 * 10^18 (59.6 to 63 bits) once x has three
  // limbs; all of x and y when x has two.
  auto limb = [](const Mag& v, size_t i) { return i < v.size() ? uint64_t(v[i]) : 0; };
  size_t e = 0;
  int64_t xh, yh;
  if (n == 2) {
    xh = int64_t(limb(x, 1) * kBase + limb(x, 0));
    yh = int64_t(limb(y, 1) * kBase + limb(y, 0));
  } else {
    using Wide = U128;
    const Wide x3 = (Wide(limb(x, n - 1)) * kBase + limb(x, n - 2)) * kBase + limb(x, n - 3);
    const Wide y3 = (Wide(limb(y, n - 1)) * kBase + limb(y, n - 2)) * kBase + limb(y, n - 3);
    // The top limb has `digits` digits, x3 below 10^(18 + digits): dropping
    // digits - 1 of them leaves x^ below 10^19, below 9 * 10^18 when the
    // leading digit is at most 8; else one digit more.
    uint64_t power = 1;
    size_t digits = 1;
    while (power * 10 <= x[n - 1]) {
      power *= 10;
      ++digits;
    }
    size_t j = digits - 1;
    if (x[n - 1] / power == 9) ++j;
    Wide divisor = 1;
    for (size_t i = 0; i < j; ++i) divisor *= 10;
    xh = int64_t(x3 / divisor);
    yh = int64_t(y3 / divisor);
    e = 9 * (n - 3) + j;
  }
  // With x = W (x^ + u), y = W (y^ + v), 0 <= u, v < 1, a remainder computed
  // as T = C x^ + D y^ is really W (T + C u + D v); C and D have opposite
  // signs, so it exceeds W (T - max(|C|, |D|)). Keeping that bound at least
  // B^keepAbove / W (at least 1 when W is larger) keeps every remainder at
  // least B^keepAbove. keepAbove < n, so the quotient is at most 10^18.
  int64_t least = 0;
  if (keepAbove != kNoFloor) {
    assert(keepAbove < n);
    least = 1;
    for (size_t i = e; i < 9 * keepAbove; ++i) least *= 10;
  }
  LehmerSearch m;
  while (yh + m.c > 0 && yh + m.d > 0 && xh + m.a >= 0 && xh + m.b >= 0) {
    // One division per step: the quotient of (x^ + A) / (y^ + C), and the
    // other quotient checked by its remainder.
    int64_t r1, nc, nd;
    if (xh + m.a < yh + m.c) break;
    const int64_t q = LehmerSearch::Quotient(xh + m.a, yh + m.c, r1);
    const I128 r2 = I128(xh + m.b) - I128(q) * I128(yh + m.d);
    if (r2 < 0 || r2 >= I128(yh + m.d)) break;
    if (!m.Next(q, kCofactorLimit, nc, nd)) break;
    const int64_t t = xh - q * yh;
    if (keepAbove != kNoFloor && t - std::max(std::llabs(nc), std::llabs(nd)) < least) break;
    m.Take(nc, nd);
    xh = yh;
    yh = t;
  }
  return m.Result(f);
}

void ApplyLehmerCofactors(Mag& x, Mag& y, const LehmerCofactors& f) {
  // Both new numbers in one pass, in place: limb i of each is written after
  // limb i of both old ones is read. A term a x_i + b y_i has cofactors of
  // opposite signs, so its size is below 2^31 * 10^9; with the carry (below
  // 2^32 in size) it stays below the bias 2^32 * 10^9 < 2^63, a multiple of
  // the base, and the biased sum is divided as an unsigned number.
  //
  // Each limb waits for the carry of the one below, a multiplication and a
  // shift away, so the low and the high half of the limbs run side by side
  // (four carry chains instead of two); the high half starts without the low
  // half's carry, which is added in afterwards and mostly stops after a limb
  // or two (it runs on through a run of zero or of 999999999 limbs).
  constexpr uint64_t kBiasLimbs = uint64_t(1) << 32;
  constexpr uint64_t kBias = kBiasLimbs * kBase;
  const size_t n = x.size();
  assert(y.size() <= n);
  y.resize(n, 0);
  Limb* px = x.data();
  Limb* py = y.data();
  auto step = [&f, px, py](size_t i, int64_t& cx, int64_t& cy) {
    const int64_t xi = px[i], yi = py[i];
    const uint64_t tx = uint64_t(f.a * xi + f.b * yi + cx) + kBias;
    const uint64_t ty = uint64_t(f.c * xi + f.d * yi + cy) + kBias;
    const uint64_t qx = tx / kBase, qy = ty / kBase;
    px[i] = Limb(tx - qx * kBase);
    py[i] = Limb(ty - qy * kBase);
    cx = int64_t(qx) - int64_t(kBiasLimbs);
    cy = int64_t(qy) - int64_t(kBiasLimbs);
  };
  const size_t h = n / 2;
  int64_t cxLow = 0, cyLow = 0, cxHigh = 0, cyHigh = 0;
  for (size_t i = 0; i < h; ++i) {
    step(i, cxLow, cyLow);
    step(h + i, cxHigh, cyHigh);
  }
  if (n % 2 != 0) step(n - 1, cxHigh, cyHigh);
  // The low half's carry into limb h and up (a signed carry, floor division).
  auto carryUp = [n, h](Limb* v, int64_t c) {
    for (size_t i = h; i < n && c != 0; ++i) {
      const int64_t t = int64_t(v[i]) + c;
      c = t >= 0 ? t / int64_t(kBase) : -((-t + int64_t(kBase) - 1) / int64_t(kBase));
      v[i] = Limb(t - c * int64_t(kBase));
    }
    return c;
  };
  cxHigh += carryUp(px, cxLow);
  cyHigh += carryUp(py, cyLow);
  // Both results are non-negative and below x.
  assert(cxHigh == 0 && cyHigh == 0);
  Trim(x);
  Trim(y);
}

namespace {

// Euclid's steps on x >= y, both below 10^18, while y has at least stopBelow
// limbs.
void FinishInWords(Mag& x, Mag& y, size_t stopBelow) {
  auto value = [](const Mag& v) {
    return v.empty() ? 0 : v.size() == 1 ? uint64_t(v[0]) : uint64_t(v[1]) * kBase + v[0];
  };
  // stopBelow is 1 or 2 here (y has at most two limbs and at least stopBelow).
  const uint64_t floor = stopBelow <= 1 ? 1 : kBase;
  uint64_t vx = value(x), vy = value(y);
  while (vy >= floor) {
    const uint64_t t = vx % vy;
    vx = vy;
    vy = t;
  }
  auto store = [](Mag& v, uint64_t value) {
    v.clear();
    if (value >= kBase) {
      v.push_back(Limb(value % kBase));
      v.push_back(Limb(value / kBase));
    } else if (value != 0) {
      v.push_back(Limb(value));
    }
  };
  store(x, vx);
  store(y, vy);
}

}  // namespace

void GcdReduceWith(Mag& x, Mag& y, size_t stopBelow, const GcdCutoffs& cutoffs) {
  assert(Compare(x, y) >= 0);
  while (y.size() >= stopBelow && !y.empty()) {
    if (y.size() >= cutoffs.binaryGcdFrom && y.size() < cutoffs.binaryGcdBelow &&
        x.size() <= y.size() + 1 && GcdReduceBinary(x, y, stopBelow)) {
      continue;
    } else if (y.size() >= cutoffs.halfGcd) {
      // Half of x's length in one half-gcd reduction, when y reaches that far;
      // otherwise the quotient is at least B^(n/2) and one division is the
      // better step. Either way the round ends with one division.
      const size_t s = x.size() / 2 + 1;
      if (y.size() > s) HalfGcdReduce(x, y, s, cutoffs);
    } else if (x.size() <= 2) {
      // Both below 10^18: the remaining steps in machine words.
      FinishInWords(x, y, stopBelow);
      return;
    } else {
      LehmerCofactors f;
      if (FindLehmerCofactors(x, y, kNoFloor, f)) {
        ApplyLehmerCofactors(x, y, f);
        continue;
      }
    }
    // One of Euclid's steps in full (from a pair of the subtraction path
    // after a half-gcd, or where the quotient is too large to simulate).
    Mag q, r;
    DivMod(q, r, x, y);
    x = std::move(y);
    y = std::move(r);
  }
}

}  // namespace detail

void GcdReduce(Mag& x, Mag& y, size_t stopBelow) {
  const Cutoffs& c = CurrentCutoffs();
  detail::GcdReduceWith(x, y, stopBelow,
                        {c.halfGcd, c.halfGcdBase, c.binaryGcdFrom, c.binaryGcdBelow});
}

}  // namespace mag
