// Conversion between base 10^9 and base 2^32, one word at a time (quadratic).
#include "BigMag.h"

namespace mag {

namespace {

// x = x * m + add, with m <= 2^32 and add < 2^32.
void MulAddInPlace(Mag& x, uint64_t m, uint64_t add) {
  uint64_t carry = add;
  for (Limb& limb : x) {
    // (10^9 - 1) * 2^32 + carry < 2^63.
    uint64_t t = uint64_t(limb) * m + carry;
    limb = Limb(t % kBase);
    carry = t / kBase;
  }
  while (carry != 0) {
    x.push_back(Limb(carry % kBase));
    carry /= kBase;
  }
}

}  // namespace

std::vector<uint32_t> ToBinaryWords(const Mag& a) {
  std::vector<uint32_t> words;
  Mag x = a;
  while (!x.empty()) {
    Mag q;
    words.push_back(uint32_t(DivModSmall(q, x, uint64_t(1) << 32)));
    x = std::move(q);
  }
  return words;
}

Mag FromBinaryWords(const std::vector<uint32_t>& words) {
  Mag x;
  for (size_t i = words.size(); i-- > 0;) MulAddInPlace(x, uint64_t(1) << 32, words[i]);
  Trim(x);
  return x;
}

}  // namespace mag
