// Conversion between base 10^9 and base 2^32 words.
//
// Short numbers go one word (or limb) at a time, in quadratic time. Long ones
// go by halves: with k a power of two,
//     a = hi B^k + lo,
// both halves converted and joined by one product with the power B^k in the
// other base: a binary product (the transform on words) towards words, a
// decimal product towards limbs. The powers B^(2^j) are squares of each
// other, so a conversion costs about one product per level, M(n) log n in
// all. Towards words the halves are joined from the bottom up, level by
// level, and the power of a level is transformed once for all its products;
// towards limbs the split is recursive.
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

// Limbs a[0 .. n) to words, one limb at a time (for short runs).
Words LimbsToWords(const Limb* a, size_t n) {
  Words w;
  for (size_t i = n; i-- > 0;) MulAddWords(w, kBase, a[i]);
  TrimWords(w);
  return w;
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
  using detail::Words;
  if (a.size() < thresholds::kRadixSplit) return detail::LimbsToWords(a.data(), a.size());
  // From the bottom up: chunks of kChunk limbs one word at a time, then
  // neighbours joined, hi B^k + lo, level by level with k doubling. All the
  // products of a level share the factor B^k, so it is transformed once for
  // them (and dropped with its level).
  constexpr size_t kChunk = 32;
  std::vector<Words> parts;
  for (size_t at = 0; at < a.size(); at += kChunk)
    parts.push_back(detail::LimbsToWords(a.data() + at, std::min(kChunk, a.size() - at)));
  Mag chunkPower(kChunk + 1, 0);
  chunkPower[kChunk] = 1;
  Words power = detail::LimbsToWords(chunkPower.data(), chunkPower.size());  // B^kChunk
  while (parts.size() > 1) {
    const size_t pairs = parts.size() / 2;
    detail::BinaryTransform shared;
    const bool prepared = pairs >= 2 && power.size() >= thresholds::kBinaryNtt &&
                          2 * power.size() <= detail::NttMaxLength();
    if (prepared) shared.Prepare(power, 2 * power.size());
    std::vector<Words> next;
    next.reserve(pairs + 1);
    for (size_t i = 0; i < pairs; ++i) {
      const Words& lo = parts[2 * i];
      const Words& hi = parts[2 * i + 1];
      Words r;
      if (prepared && hi.size() >= thresholds::kBinaryNtt) {
        r.assign(hi.size() + power.size(), 0);
        shared.Multiply(r.data(), hi.data(), hi.size());
        detail::TrimWords(r);
      } else {
        r = detail::MulWords(hi, power);
      }
      // r + lo, lo below B^k and so no longer than the power.
      if (r.size() < lo.size()) r.resize(lo.size(), 0);
      uint64_t carry = 0;
      for (size_t k = 0; k < r.size() && (k < lo.size() || carry != 0); ++k) {
        const uint64_t t = uint64_t(r[k]) + (k < lo.size() ? lo[k] : 0) + carry;
        r[k] = uint32_t(t);
        carry = t >> 32;
      }
      if (carry != 0) r.push_back(uint32_t(carry));
      detail::TrimWords(r);
      next.push_back(std::move(r));
    }
    if (parts.size() % 2 == 1) next.push_back(std::move(parts.back()));
    parts = std::move(next);
    if (parts.size() > 1) power = detail::MulWords(power, power);
  }
  return std::move(parts.front());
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
