// Conversion between base 10^9 and base 2^32 words.
//
// Short numbers go one word (or limb) at a time, in quadratic time. Long ones
// are split at a power-of-two count k of limbs (or words) below their length,
//     a = hi B^k + lo,
// both halves converted recursively and joined by one product with the power
// B^k in the other base: a binary product (the transform on words) towards
// words, a decimal product towards limbs. The powers B^(2^j) are squares of
// each other, computed once per conversion, so a conversion costs about one
// product per level, M(n) log n in all.
#include <algorithm>
#include <cassert>

#include "MagInternal.h"
#include "MagThresholds.h"

namespace mag::detail {

namespace {

using Words = std::vector<uint32_t>;

void TrimWords(Words& w) {
  while (!w.empty() && w.back() == 0) w.pop_back();
}

// x = x * m + add on limbs, with m <= 2^32 and add < 2^32.
void MulAddInPlace(Mag& x, uint64_t m, uint64_t add) {
  uint64_t carry = add;
  for (Limb& limb : x) {
    // (10^9 - 1) * 2^32 + carry < 2^63.
    const uint64_t t = uint64_t(limb) * m + carry;
    limb = Limb(t % kBase);
    carry = t / kBase;
  }
  while (carry != 0) {
    x.push_back(Limb(carry % kBase));
    carry /= kBase;
  }
}

// w = w * m + add on words, with m, add < 2^32.
void MulAddWords(Words& w, uint64_t m, uint64_t add) {
  uint64_t carry = add;
  for (uint32_t& word : w) {
    // (2^32 - 1)^2 + (2^32 - 1) < 2^64.
    const uint64_t t = uint64_t(word) * m + carry;
    word = uint32_t(t);
    carry = t >> 32;
  }
  if (carry != 0) w.push_back(uint32_t(carry));
}

// The binary product ladder: rows below a few dozen words, the transform above.
Words MulWords(const Words& a, const Words& b) {
  if (a.empty() || b.empty()) return {};
  const Words& longer = a.size() >= b.size() ? a : b;
  const Words& shorter = a.size() >= b.size() ? b : a;
  Words r(a.size() + b.size(), 0);
  if (shorter.size() < thresholds::kBinaryNtt) {
    for (size_t i = 0; i < shorter.size(); ++i) {
      uint64_t carry = 0;
      const uint64_t si = shorter[i];
      for (size_t j = 0; j < longer.size(); ++j) {
        const uint64_t t = si * longer[j] + r[i + j] + carry;  // below 2^64
        r[i + j] = uint32_t(t);
        carry = t >> 32;
      }
      r[i + longer.size()] = uint32_t(carry);
    }
  } else if (a.size() + b.size() <= NttMaxLength()) {
    MulNttBinary(r.data(), longer.data(), longer.size(), shorter.data(), shorter.size());
  } else {
    // Beyond one transform: pieces of the longer operand.
    const size_t piece = NttMaxLength() / 2;
    assert(shorter.size() <= piece);
    for (size_t at = 0; at < longer.size(); at += piece) {
      Words part(longer.begin() + std::ptrdiff_t(at),
                 longer.begin() + std::ptrdiff_t(std::min(longer.size(), at + piece)));
      Words p = MulWords(part, shorter);
      uint64_t carry = 0;
      for (size_t k = 0; k < p.size() || carry != 0; ++k) {
        const uint64_t t = uint64_t(r[at + k]) + (k < p.size() ? p[k] : 0) + carry;
        r[at + k] = uint32_t(t);
        carry = t >> 32;
      }
    }
  }
  TrimWords(r);
  return r;
}

size_t PowerOfTwoBelow(size_t n) {
  size_t k = 1;
  while (2 * k < n) k *= 2;
  return k;
}

// Limbs a[0 .. n) to words; powers[j] holds B^(2^j) in words.
Words LimbsToWords(const Limb* a, size_t n, const std::vector<Words>& powers) {
  while (n > 0 && a[n - 1] == 0) --n;
  if (n < thresholds::kRadixSplit) {
    Words w;
    for (size_t i = n; i-- > 0;) MulAddWords(w, kBase, a[i]);
    return w;
  }
  const size_t k = PowerOfTwoBelow(n);
  size_t j = 0;
  while ((size_t(1) << j) < k) ++j;
  Words hi = MulWords(LimbsToWords(a + k, n - k, powers), powers[j]);
  Words lo = LimbsToWords(a, k, powers);
  // hi + lo: lo is below B^k, which is below 2^32 to its word count.
  Words r = std::move(hi);
  if (r.size() < lo.size()) r.resize(lo.size(), 0);
  uint64_t carry = 0;
  for (size_t i = 0; i < r.size() && (i < lo.size() || carry != 0); ++i) {
    const uint64_t t = uint64_t(r[i]) + (i < lo.size() ? lo[i] : 0) + carry;
    r[i] = uint32_t(t);
    carry = t >> 32;
  }
  if (carry != 0) r.push_back(uint32_t(carry));
  TrimWords(r);
  return r;
}

// Words w[0 .. n) to limbs; powers[j] holds 2^(32 * 2^j) in limbs.
Mag WordsToLimbs(const uint32_t* w, size_t n, const std::vector<Mag>& powers) {
  while (n > 0 && w[n - 1] == 0) --n;
  if (n < thresholds::kRadixSplit) {
    Mag x;
    for (size_t i = n; i-- > 0;) MulAddInPlace(x, uint64_t(1) << 32, w[i]);
    Trim(x);
    return x;
  }
  const size_t k = PowerOfTwoBelow(n);
  size_t j = 0;
  while ((size_t(1) << j) < k) ++j;
  return Add(Mul(WordsToLimbs(w + k, n - k, powers), powers[j]), WordsToLimbs(w, k, powers));
}

}  // namespace

std::vector<uint32_t> ToBinaryWordsSimple(const Mag& a) {
  std::vector<uint32_t> words;
  Mag x = a;
  while (!x.empty()) {
    Mag q;
    words.push_back(uint32_t(DivModSmall(q, x, uint64_t(1) << 32)));
    x = std::move(q);
  }
  return words;
}

Mag FromBinaryWordsSimple(const std::vector<uint32_t>& words) {
  Mag x;
  for (size_t i = words.size(); i-- > 0;) MulAddInPlace(x, uint64_t(1) << 32, words[i]);
  Trim(x);
  return x;
}

}  // namespace mag::detail

namespace mag {

std::vector<uint32_t> ToBinaryWords(const Mag& a) {
  std::vector<detail::Words> powers;
  if (a.size() >= thresholds::kRadixSplit) {
    powers.push_back({kBase});
    for (size_t k = 1; 2 * k < a.size(); k *= 2)
      powers.push_back(detail::MulWords(powers.back(), powers.back()));
  }
  return detail::LimbsToWords(a.data(), a.size(), powers);
}

Mag FromBinaryWords(const std::vector<uint32_t>& words) {
  std::vector<Mag> powers;
  if (words.size() >= thresholds::kRadixSplit) {
    powers.push_back(Mag{294967296, 4});  // 2^32 = 4294967296
    for (size_t k = 1; 2 * k < words.size(); k *= 2) powers.push_back(Sqr(powers.back()));
  }
  return detail::WordsToLimbs(words.data(), words.size(), powers);
}

}  // namespace mag
