// Euclid's algorithm in Lehmer's way: the quotients of many consecutive
// steps are found from the leading limbs alone, in 64-bit arithmetic, and
// their combined effect is applied to the long numbers at once,
//     (x, y) <- (A x + B y, C x + D y),
// one pass over the limbs instead of one division per step. A quotient is
// taken only when the leading limbs bound it from both sides (the quotients of
// (x^ + A) / (y^ + C) and (x^ + B) / (y^ + D) agree), so the pair reached is
// exactly one that Euclid's algorithm passes through. The cofactors are kept
// below 2^31 so that a cofactor times a limb fits 64 bits with room for the
// sum; each pass then removes about one limb.
#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "MagInternal.h"

namespace mag {

namespace {

constexpr int64_t kCofactorLimit = int64_t(1) << 31;

// a x + b y for cofactors of opposite signs (or one zero) whose result is
// known to be non-negative.
Mag Combine(const Mag& x, const Mag& y, int64_t a, int64_t b) {
  const size_t n = std::max(x.size(), y.size());
  Mag r(n);
  int64_t carry = 0;
  for (size_t i = 0; i < n; ++i) {
    // |a x_i + b y_i| < 2^31 * 10^9 * 2, the carry far smaller: fits int64.
    int64_t t = carry;
    if (i < x.size()) t += a * int64_t(x[i]);
    if (i < y.size()) t += b * int64_t(y[i]);
    int64_t q = t / int64_t(kBase), rem = t % int64_t(kBase);
    if (rem < 0) {
      rem += kBase;
      --q;
    }
    r[i] = Limb(rem);
    carry = q;
  }
  assert(carry == 0);
  Trim(r);
  return r;
}

}  // namespace

void GcdReduce(Mag& x, Mag& y, size_t stopBelow) {
  assert(Compare(x, y) >= 0);
  while (y.size() >= stopBelow && !y.empty()) {
    const size_t n = x.size();
    bool progress = false;
    if (y.size() + 1 >= n && n >= 2) {
      // The leading two limbs of x, and of y at the same weight.
      int64_t xh = int64_t(x[n - 1]) * kBase + x[n - 2];
      int64_t yh = (y.size() == n ? int64_t(y[n - 1]) * kBase : 0) + y[n - 2];
      int64_t a = 1, b = 0, c = 0, d = 1;
      while (yh + c > 0 && yh + d > 0 && xh + a >= 0 && xh + b >= 0) {
        const int64_t q = (xh + a) / (yh + c);
        if (q != (xh + b) / (yh + d)) break;
        const int64_t nc = a - q * c, nd = b - q * d;
        if (std::llabs(nc) >= kCofactorLimit || std::llabs(nd) >= kCofactorLimit) break;
        a = c;
        c = nc;
        b = d;
        d = nd;
        const int64_t t = xh - q * yh;
        xh = yh;
        yh = t;
      }
      if (b != 0) {
        Mag nx = Combine(x, y, a, b);
        y = Combine(x, y, c, d);
        x = std::move(nx);
        progress = true;
      }
    }
    if (!progress) {
      // One of Euclid's steps in full: the quotient is too large to simulate.
      Mag q, r;
      DivMod(q, r, x, y);
      x = std::move(y);
      y = std::move(r);
    }
  }
}

}  // namespace mag
