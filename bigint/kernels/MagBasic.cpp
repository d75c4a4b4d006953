// Linear-time magnitude kernels: trimming, comparison, addition, subtraction
// and the products and quotients by one machine word.
#include <cassert>

#include "MagInternal.h"
#include "MagWide.h"

namespace mag {

void Trim(Mag& a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}

int Compare(const Mag& a, const Mag& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

Mag Add(const Mag& a, const Mag& b) {
  const Mag& longer = a.size() >= b.size() ? a : b;
  const Mag& shorter = a.size() >= b.size() ? b : a;
  Mag r(longer.size() + 1);
  Limb carry = 0;
  for (size_t i = 0; i < longer.size(); ++i) {
    // Two limbs below 10^9 and a carry of 0 or 1 stay below 2^31.
    Limb s = longer[i] + (i < shorter.size() ? shorter[i] : 0) + carry;
    carry = s >= kBase;
    r[i] = carry ? s - kBase : s;
  }
  r[longer.size()] = carry;
  Trim(r);
  detail::Checkpoint(a.size() + r.size());  // a long pass: a point to stop at
  return r;
}

Mag Sub(const Mag& a, const Mag& b) {
  assert(Compare(a, b) >= 0);
  Mag r(a.size());
  int64_t borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int64_t d = int64_t(a[i]) - (i < b.size() ? b[i] : 0) - borrow;
    borrow = d < 0;
    r[i] = Limb(borrow ? d + kBase : d);
  }
  Trim(r);
  detail::Checkpoint(a.size() + r.size());  // a long pass: a point to stop at
  return r;
}

Mag MulSmall(const Mag& a, uint32_t m) {
  if (m == 0 || a.empty()) return {};
  Mag r(a.size());
  uint64_t carry = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // (10^9 - 1) * (2^32 - 1) + carry < 2^63: no overflow.
    uint64_t t = uint64_t(a[i]) * m + carry;
    r[i] = Limb(t % kBase);
    carry = t / kBase;
  }
  while (carry != 0) {
    r.push_back(Limb(carry % kBase));
    carry /= kBase;
  }
  detail::Checkpoint(2 * a.size());
  return r;
}

uint64_t DivModSmall(Mag& q, const Mag& a, uint64_t d) {
  assert(d >= 1 && d <= (uint64_t(1) << 32));
  Mag quotient(a.size());
  uint64_t rem = 0;
  // t / d from a product with inv = (2^64 - 1) div d instead of a division
  // on the chain from limb to limb: t inv / 2^64 lies within one below t / d
  // (t < 2^64), which one comparison of the remainder puts right.
  const uint64_t inv = ~uint64_t(0) / d;
  for (size_t i = a.size(); i-- > 0;) {
    // rem < d <= 2^32, so rem * 10^9 + limb < 2^63.
    const uint64_t t = rem * kBase + a[i];
    uint64_t q = uint64_t((U128(t) * inv) >> 64);
    rem = t - q * d;
    if (rem >= d) {
      ++q;
      rem -= d;
    }
    quotient[i] = Limb(q);
  }
  Trim(quotient);
  q = std::move(quotient);
  return rem;
}

}  // namespace mag
