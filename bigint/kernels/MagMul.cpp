// Multiplication of magnitudes: the schoolbook product.
#include "BigMag.h"

namespace mag {

Mag Mul(const Mag& a, const Mag& b) {
  if (a.empty() || b.empty()) return {};
  if (b.size() == 1) return MulSmall(a, b[0]);
  if (a.size() == 1) return MulSmall(b, a[0]);
  Mag r(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); ++i) {
    uint64_t carry = 0;
    const uint64_t ai = a[i];
    for (size_t j = 0; j < b.size(); ++j) {
      // (10^9-1)^2 + (10^9-1) + (10^9-1) = 10^18 - 1: fits, carry < 10^9.
      uint64_t t = ai * b[j] + r[i + j] + carry;
      r[i + j] = Limb(t % kBase);
      carry = t / kBase;
    }
    r[i + b.size()] = Limb(carry);
  }
  Trim(r);
  return r;
}

Mag Sqr(const Mag& a) { return Mul(a, a); }

}  // namespace mag
