// Long division of magnitudes: Knuth's algorithm D in base 10^9, the rung
// below the Newton division of MagDivNewton.cpp.
//
// The divisor v is first scaled by f = 10^9 div (top limb + 1) so that its top
// limb is at least 10^9 / 2 (a decimal base cannot shift bits, so the scaling
// is a multiplication; the dividend is scaled by the same f and the remainder
// divided by it at the end). With a normalised divisor, the quotient digit
// guessed from the top two limbs of the running remainder and the top limb of
// the divisor is at most two too large; the test against the second divisor
// limb removes almost every overshoot, and the rare one left is fixed by adding
// the divisor back once.
#include <cassert>

#include "MagInternal.h"

namespace mag::detail {

void DivModKnuth(Mag& q, Mag& r, const Mag& a, const Mag& b) {
  assert(!b.empty());
  if (Compare(a, b) < 0) {
    Mag rem = a;
    q.clear();
    r = std::move(rem);
    return;
  }
  if (b.size() == 1) {
    Mag quotient;
    uint64_t rem = DivModSmall(quotient, a, b[0]);
    q = std::move(quotient);
    r = rem ? Mag{Limb(rem)} : Mag{};
    return;
  }

  const uint32_t f = kBase / (b.back() + 1);
  Mag u = MulSmall(a, f);
  Mag v = MulSmall(b, f);
  const size_t n = v.size();
  const size_t m = a.size() - n;
  u.resize(a.size() + 1, 0);
  Mag quotient(m + 1, 0);
  const uint64_t vTop = v[n - 1];
  const uint64_t vNext = v[n - 2];

  for (size_t j = m + 1; j-- > 0;) {
    const uint64_t num = uint64_t(u[j + n]) * kBase + u[j + n - 1];
    uint64_t qHat = num / vTop;
    uint64_t rHat = num % vTop;
    if (qHat >= kBase) {
      qHat = kBase - 1;
      rHat = num - qHat * vTop;
    }
    while (rHat < kBase && qHat * vNext > rHat * kBase + u[j + n - 2]) {
      --qHat;
      rHat += vTop;
    }

    // u[j .. j+n] -= qHat * v
    uint64_t carry = 0;
    int64_t borrow = 0;
    for (size_t i = 0; i < n; ++i) {
      uint64_t p = qHat * v[i] + carry;
      carry = p / kBase;
      int64_t t = int64_t(u[i + j]) - int64_t(p % kBase) - borrow;
      borrow = t < 0;
      u[i + j] = Limb(borrow ? t + kBase : t);
    }
    int64_t top = int64_t(u[j + n]) - int64_t(carry) - borrow;
    if (top < 0) {
      // qHat was one too large: add the divisor back; the carry out of the
      // window cancels the negative top limb.
      --qHat;
      Limb c = 0;
      for (size_t i = 0; i < n; ++i) {
        Limb s = u[i + j] + v[i] + c;
        c = s >= kBase;
        u[i + j] = c ? s - kBase : s;
      }
      top += c;
      assert(top == 0);
    }
    u[j + n] = Limb(top);
    quotient[j] = Limb(qHat);
  }

  u.resize(n);
  Trim(u);
  Mag rem;
  [[maybe_unused]] uint64_t rest = DivModSmall(rem, u, f);
  assert(rest == 0);
  Trim(quotient);
  q = std::move(quotient);
  r = std::move(rem);
}

}  // namespace mag::detail
