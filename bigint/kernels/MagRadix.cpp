// Conversion between base 10^9 and base 2^32 words.
//
// Short numbers go one word (or limb) at a time, in quadratic time. Long ones
// go by halves: with k the chunk length times a power of two and B the base
// converted from,
//     a = hi B^k + lo,
// both halves converted and joined by one product with the power B^k in the
// other base: a binary product towards words, a decimal product towards
// limbs. The powers of successive levels are squares of each other, so a
// conversion costs about one product per level, M(n) log n in all.
//
// Both ways go from the bottom up, level by level: chunks of a fixed length
// first, then neighbours joined. The parts of a level sit at a fixed stride
// in one buffer, with zeros above a part's value. All the products of a
// level share one factor, so it is transformed once for them, and its square
// (the factor of the next level) is taken with that transform too. The
// chunk lengths are chosen so that a part and the factor together just fill
// a transform of a power-of-two length at every level. The factors depend on
// the level alone, so they are kept between calls (up to a bound on their
// size): a later conversion of a number of a size seen before squares none.
//
// Towards words, B^k = 5^(9k) 2^(9k) makes the product hi 5^(9k), shifted by
// 9k bits: the factor has 30 % fewer words than B^k.
//
// With threads, the chunks and the joins of a level whose products are too
// short to spread over the threads themselves go to the threads in ranges:
// they write disjoint parts of the next level, so the result is the same
// whoever takes them. Longer products take the threads inside each one.
#include <algorithm>
#include <bit>
#include <cassert>
#include <memory>
#include <mutex>

#include "MagInternal.h"
#include "MagThresholds.h"
#include "MagWide.h"

namespace mag::detail {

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

namespace {

using Words = std::vector<uint32_t>;

void TrimWords(Words& w) {
  while (!w.empty() && w.back() == 0) w.pop_back();
}


// Scratch space of the short products and conversions, kept by the caller
// over many calls.
struct Scratch {
  std::vector<uint64_t> q;
};

// r[0 .. na + nb) = a b on 64-bit digits (two words each), a quarter of the
// steps of words, for the short products of the lower levels. Column by
// column, so the sum of a column stays in registers: 128 bits and a count of
// its overflows, fewer than 2^64 as a column has fewer than 2^64 products.
void MulColumns(uint32_t* r, const uint32_t* a, size_t na, const uint32_t* b, size_t nb,
             Scratch& scratch) {
  const size_t qa = (na + 1) / 2, qb = (nb + 1) / 2;
  scratch.q.assign(qa + qb, 0);
  uint64_t* x = scratch.q.data();
  uint64_t* y = x + qa;
  for (size_t i = 0; i < na; ++i) x[i / 2] |= uint64_t(a[i]) << (32 * (i % 2));
  for (size_t i = 0; i < nb; ++i) y[i / 2] |= uint64_t(b[i]) << (32 * (i % 2));
  U128 sum = 0;
  for (size_t k = 0; k < qa + qb; ++k) {
    uint64_t overflows = 0;
    const size_t first = k >= qb ? k - qb + 1 : 0, last = std::min(k + 1, qa);
    for (size_t i = first; i < last; ++i) {
      const U128 p = U128(x[i]) * y[k - i];
      sum += p;
      overflows += sum < p;
    }
    // The product fits in na + nb words; the digits above are zero.
    if (2 * k < na + nb) r[2 * k] = uint32_t(sum);
    if (2 * k + 1 < na + nb) r[2 * k + 1] = uint32_t(uint64_t(sum) >> 32);
    sum = (sum >> 64) | (U128(overflows) << 64);
  }
}

// r[0 .. na + nb) = a b: columns for short factors, the transform above, and
// pieces of the longer factor beyond one transform. A piece and a shorter
// factor that still exceed the transform make a product whose longer factor
// is now the shorter one here, cut again: pieces of half the transform
// against pieces of half the transform fit, so every product of any length
// comes out right.
void MulWordsInto(uint32_t* r, const uint32_t* a, size_t na, const uint32_t* b, size_t nb,
                  Scratch& scratch) {
  if (na < nb) {
    std::swap(a, b);
    std::swap(na, nb);
  }
  const size_t ceiling = TransformCeiling();
  if (nb < CurrentCutoffs().binaryNtt) {
    MulColumns(r, a, na, b, nb, scratch);
  } else if (na + nb <= ceiling) {
    MulNttBinary(r, a, na, b, nb);
  } else {
    const size_t piece = ceiling / 2;
    std::fill(r, r + na + nb, 0u);
    Words p;
    for (size_t at = 0; at < na; at += piece) {
      const size_t len = std::min(na - at, piece);
      p.assign(len + nb, 0);
      MulWordsInto(p.data(), a + at, len, b, nb, scratch);
      uint64_t carry = 0;
      for (size_t k = 0; k < p.size() || carry != 0; ++k) {
        const uint64_t t = uint64_t(r[at + k]) + (k < p.size() ? p[k] : 0) + carry;
        r[at + k] = uint32_t(t);
        carry = t >> 32;
      }
    }
  }
}

// out[0 .. outWords) = the limbs a[0 .. n) in words, zero above (the value
// must fit). Two limbs at a time into 64-bit digits, x = x 10^18 + (next two).
void LimbsToWordsInto(uint32_t* out, size_t outWords, const Limb* a, size_t n,
                      Scratch& scratch) {
  constexpr uint64_t kBase2 = uint64_t(kBase) * kBase;
  scratch.q.resize(n / 2 + 2);
  uint64_t* x = scratch.q.data();
  size_t len = 0, i = n;
  if (i % 2 == 1) {
    --i;
    x[0] = a[i];
    len = x[0] != 0 ? 1 : 0;
  }
  for (; i > 0; i -= 2) {
    uint64_t carry = uint64_t(a[i - 1]) * kBase + a[i - 2];
    for (size_t k = 0; k < len; ++k) {
      // x[k] 10^18 + carry < 2^64 10^18, so the carry stays at most 10^18.
      const U128 t = U128(x[k]) * kBase2 + carry;
      x[k] = uint64_t(t);
      carry = uint64_t(t >> 64);
    }
    if (carry != 0) x[len++] = carry;
  }
  for (size_t k = 0; k < outWords; ++k)
    out[k] = k / 2 < len ? uint32_t(x[k / 2] >> (32 * (k % 2))) : 0u;
}

Words LimbsToWords(const Limb* a, size_t n) {
  Scratch scratch;
  Words w(n + 1);  // a limb takes less than a word
  LimbsToWordsInto(w.data(), w.size(), a, n, scratch);
  TrimWords(w);
  return w;
}

size_t BitLength(const Words& w) {
  return w.empty() ? 0 : 32 * w.size() - size_t(std::countl_zero(w.back()));
}

// out[0 .. outWords) += p[0 .. np) * 2^shift; the sum must fit.
void AddShifted(uint32_t* out, size_t outWords, const uint32_t* p, size_t np, size_t shift) {
  while (np > 0 && p[np - 1] == 0) --np;
  if (np == 0) return;
  out += shift / 32;
  outWords -= shift / 32;
  const unsigned bits = unsigned(shift % 32);
  uint64_t carry = 0;
  size_t k = 0;
  for (; k < np; ++k) {
    uint32_t v = p[k] << bits;
    if (bits != 0 && k > 0) v |= p[k - 1] >> (32 - bits);
    const uint64_t t = uint64_t(out[k]) + v + carry;
    out[k] = uint32_t(t);
    carry = t >> 32;
  }
  if (bits != 0) carry += p[np - 1] >> (32 - bits);
  for (; carry != 0; ++k) {
    assert(k < outWords);
    const uint64_t t = uint64_t(out[k]) + carry;
    out[k] = uint32_t(t);
    carry = t >> 32;
  }
  (void)outWords;
}

// out[p stride .. (p + 1) stride) = the words w[p c .. (p + 1) c) in limbs
// for p < kParts, zero above each value (which must fit): x = x 2^32 + (next
// word) for all the parts side by side, so that their chains of carries,
// a division each, overlap.
template <size_t kParts>
void WordsToLimbsSideBySide(Limb* out, size_t stride, const uint32_t* w, size_t c) {
  size_t len = 0;  // limbs in use in every part
  for (size_t i = c; i-- > 0;) {
    uint64_t carry[kParts];
    for (size_t p = 0; p < kParts; ++p) carry[p] = w[p * c + i];
    for (size_t k = 0; k < len; ++k) {
      for (size_t p = 0; p < kParts; ++p) {
        // The carry stays below 2^32 + 5, so t < 10^9 2^32 + 2^33 < 2^63.
        const uint64_t t = (uint64_t(out[p * stride + k]) << 32) + carry[p];
        out[p * stride + k] = Limb(t % kBase);
        carry[p] = t / kBase;
      }
    }
    for (;;) {
      bool any = false;
      for (size_t p = 0; p < kParts; ++p) any = any || carry[p] != 0;
      if (!any) break;
      for (size_t p = 0; p < kParts; ++p) {
        out[p * stride + len] = Limb(carry[p] % kBase);
        carry[p] /= kBase;
      }
      ++len;
    }
  }
  for (size_t p = 0; p < kParts; ++p) std::fill(out + p * stride + len, out + (p + 1) * stride, 0u);
}

// The factors of the levels of one conversion (5^(9k) in words, 2^(32k) in
// limbs), each the square of the one before, kept between calls while their
// sum stays within Cutoffs::keptRadixPowerWords: later conversions of numbers up to
// that size square none. Several threads may convert at once.
class KeptPowers {
 public:
  using Power = std::shared_ptr<const std::vector<uint32_t>>;
  // The power of level j, or null when it is not kept.
  Power Get(size_t j) {
    std::lock_guard<std::mutex> lock(mutex_);
    return j < levels_.size() ? levels_[j] : nullptr;
  }
  // Offers the power of level j once all below it are kept.
  void Offer(size_t j, const Power& power) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (j != levels_.size() || words_ + power->size() > CurrentCutoffs().keptRadixPowerWords) return;
    levels_.push_back(power);
    words_ += power->size();
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    levels_.clear();
    words_ = 0;
  }

 private:
  std::mutex mutex_;
  std::vector<Power> levels_;
  size_t words_ = 0;
};

KeptPowers& FactorsOfFive() {
  static KeptPowers kept;
  return kept;
}

KeptPowers& PowersOfTwo() {
  static KeptPowers kept;
  return kept;
}

}  // namespace

void ForgetKeptRadixPowers() {
  FactorsOfFive().Clear();
  PowersOfTwo().Clear();
}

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
  const size_t n = a.size();
  if (n <= CurrentCutoffs().radixChunk) return detail::LimbsToWords(a.data(), n);
  // Chunks of Cutoffs::radixChunk limbs by the quadratic way, then the levels. The
  // parts of a level sit at a fixed stride, the words of B^k - 1, with zeros
  // above a part's value.
  detail::Scratch scratch;
  detail::KeptPowers& kept = detail::FactorsOfFive();
  size_t limbs = CurrentCutoffs().radixChunk;  // k
  detail::KeptPowers::Power factor = kept.Get(0);  // 5^(9k)
  if (!factor) {
    Words f = {1};
    for (size_t e = 0; e < 9 * limbs;) {
      uint32_t m = 1;  // up to 5^13 < 2^32 at a time
      for (int c = 0; c < 13 && e < 9 * limbs; ++c, ++e) m *= 5;
      uint64_t carry = 0;
      for (uint32_t& w : f) {
        const uint64_t t = uint64_t(w) * m + carry;
        w = uint32_t(t);
        carry = t >> 32;
      }
      if (carry != 0) f.push_back(uint32_t(carry));
    }
    factor = std::make_shared<const Words>(std::move(f));
    kept.Offer(0, factor);
  }
  // The words of B^k - 1 (B^k is no power of two, so it has as many bits).
  auto strideFor = [](size_t k, const Words& f) { return (detail::BitLength(f) + 9 * k + 31) / 32; };
  size_t stride = strideFor(limbs, *factor);
  size_t parts = (n + limbs - 1) / limbs;
  Words cur(parts * stride), next;
  detail::ParallelRanges(parts, detail::ParallelPieces(n), 1, [&](size_t from, size_t to) {
    detail::Scratch local;
    for (size_t i = from; i < to; ++i) {
      const size_t at = i * limbs;
      detail::LimbsToWordsInto(cur.data() + i * stride, stride, a.data() + at, std::min(limbs, n - at), local);
    }
  });
  Words product;
  for (size_t level = 0; parts > 1; ++level) {
    const size_t pairs = parts / 2;
    const bool last = pairs + parts % 2 == 1;
    const Words& f = *factor;
    detail::KeptPowers::Power square = last ? nullptr : kept.Get(level + 1);
    const bool squareHere = !last && !square;
    const size_t productWords = stride + f.size();
    // The shared transform pays for two products or more, and for one
    // product and the square (five transforms per prime instead of six).
    detail::BinaryTransform shared;
    const bool prepared = (pairs >= 2 || squareHere) && f.size() >= CurrentCutoffs().binaryNtt &&
                          productWords <= detail::TransformCeiling();
    if (prepared) shared.Prepare(f, productWords);
    if (squareHere) {
      Words sq(2 * f.size(), 0);
      if (prepared)
        shared.Multiply(sq.data(), f.data(), f.size());
      else
        detail::MulWordsInto(sq.data(), f.data(), f.size(), f.data(), f.size(), scratch);
      detail::TrimWords(sq);
      square = std::make_shared<const Words>(std::move(sq));
      kept.Offer(level + 1, square);
    }
    const size_t nextStride = square ? strideFor(2 * limbs, *square) : 2 * stride;
    next.assign((pairs + parts % 2) * nextStride, 0);
    auto join = [&](size_t i, uint32_t* prod, detail::Scratch& sc) {
      const uint32_t* lo = cur.data() + 2 * i * stride;
      const uint32_t* hi = lo + stride;
      uint32_t* out = next.data() + i * nextStride;
      std::copy(lo, lo + stride, out);
      size_t hn = stride;
      while (hn > 0 && hi[hn - 1] == 0) --hn;
      if (hn == 0) return;
      if (prepared && hn >= CurrentCutoffs().binaryNtt)
        shared.Multiply(prod, hi, hn);
      else
        detail::MulWordsInto(prod, hi, hn, f.data(), f.size(), sc);
      detail::AddShifted(out, nextStride, prod, hn + f.size(), 9 * limbs);
    };
    const size_t pieces =
        productWords < CurrentCutoffs().parallelWords ? detail::ParallelPieces(pairs * productWords) : 1;
    if (pieces > 1) {
      detail::ParallelRanges(pairs, pieces, 1, [&](size_t from, size_t to) {
        detail::Scratch local;
        Words prod(productWords);
        for (size_t i = from; i < to; ++i) join(i, prod.data(), local);
      });
    } else {
      product.resize(productWords);
      for (size_t i = 0; i < pairs; ++i) join(i, product.data(), scratch);
    }
    if (parts % 2 == 1) {
      const uint32_t* odd = cur.data() + (parts - 1) * stride;
      std::copy(odd, odd + stride, next.data() + pairs * nextStride);
    }
    cur.swap(next);
    parts = pairs + parts % 2;
    stride = nextStride;
    limbs *= 2;
    factor = std::move(square);
  }
  detail::TrimWords(cur);
  return cur;
}

Mag FromBinaryWords(const std::vector<uint32_t>& words) {
  const size_t n = words.size();
  const size_t c = CurrentCutoffs().wordChunk;
  if (n <= c) return detail::FromBinaryWordsSimple(words);
  // The same way up as towards words: chunks of c words side by side in the
  // quadratic way, then level by level lo + hi 2^(32k), the power 2^(32k) in
  // limbs shared by (and transformed once for) the products of a level and
  // squared with that transform. The parts of a level sit at a fixed
  // stride, the limbs of 2^(32k) (2^(32k) - 1 has as many).
  detail::KeptPowers& kept = detail::PowersOfTwo();
  detail::KeptPowers::Power power = kept.Get(0);  // 2^(32k), k = c
  if (!power) {
    Mag p(1, 1);
    for (size_t i = 0; i < c; ++i) detail::MulAddInPlace(p, uint64_t(1) << 32, 0);
    power = std::make_shared<const Mag>(std::move(p));
    kept.Offer(0, power);
  }
  size_t stride = power->size();
  size_t parts = (n + c - 1) / c;
  Mag cur(parts * stride), next;
  const size_t whole = n / c;  // chunks of c words; a shorter one may follow
  constexpr size_t kSide = 4;
  // Groups of kSide chunks in ranges over the threads; the ones left over
  // after the last whole group one by one.
  const size_t groups = whole / kSide;
  detail::ParallelRanges(groups, detail::ParallelPieces(n), 1, [&](size_t from, size_t to) {
    for (size_t g = from; g < to; ++g)
      detail::WordsToLimbsSideBySide<kSide>(cur.data() + g * kSide * stride, stride, words.data() + g * kSide * c,
                                            c);
  });
  for (size_t i = groups * kSide; i < whole; ++i)
    detail::WordsToLimbsSideBySide<1>(cur.data() + i * stride, stride, words.data() + i * c, c);
  if (whole < parts)
    detail::WordsToLimbsSideBySide<1>(cur.data() + whole * stride, stride, words.data() + whole * c,
                                      n - whole * c);
  Mag product;
  for (size_t level = 0; parts > 1; ++level) {
    const size_t pairs = parts / 2;
    const bool last = pairs + parts % 2 == 1;
    const Mag& pw = *power;
    detail::KeptPowers::Power square = last ? nullptr : kept.Get(level + 1);
    const bool squareHere = !last && !square;
    detail::LimbTransform shared;  // as towards words
    const bool prepared = (pairs >= 2 || squareHere) && pw.size() >= CurrentCutoffs().limbNttRadix &&
                          stride + pw.size() <= detail::TransformCeiling();
    if (prepared) shared.Prepare(pw.data(), pw.size(), detail::CyclicLength(stride + pw.size()));
    if (squareHere) {
      // A full product in the cyclic one, as 2 |power| <= stride + |power|.
      Mag sq(prepared ? shared.length : 2 * pw.size(), 0);
      if (prepared)
        shared.MulCyclic(sq.data(), pw.data(), pw.size());
      else
        detail::SqrRaw(sq.data(), pw.data(), pw.size());
      Trim(sq);
      square = std::make_shared<const Mag>(std::move(sq));
      kept.Offer(level + 1, square);
    }
    const size_t nextStride = square ? square->size() : 2 * stride;
    next.assign((pairs + parts % 2) * nextStride, 0);
    const size_t productLimbs = prepared ? shared.length : stride + pw.size();
    auto join = [&](size_t p, Limb* prod) {
      const Limb* lo = cur.data() + 2 * p * stride;
      const Limb* hi = lo + stride;
      Limb* out = next.data() + p * nextStride;
      std::copy(lo, lo + stride, out);
      size_t hn = stride;
      while (hn > 0 && hi[hn - 1] == 0) --hn;
      if (hn == 0) return;
      // hi 2^(32k) < 2^(64k) - lo: the product has no more limbs than
      // 2^(64k) once its top zeros are dropped. The cyclic product is the
      // full one: hn + |power| <= its length.
      size_t len = hn + pw.size();
      if (prepared)
        shared.MulCyclic(prod, hi, hn);
      else
        detail::MulRaw(prod, hi, hn, pw.data(), pw.size());
      while (len > 0 && prod[len - 1] == 0) --len;
      [[maybe_unused]] const Limb carry = detail::AddTo(out, nextStride, prod, len);
      assert(carry == 0);
    };
    const size_t pieces =
        productLimbs < CurrentCutoffs().parallelWords ? detail::ParallelPieces(pairs * productLimbs) : 1;
    if (pieces > 1) {
      detail::ParallelRanges(pairs, pieces, 1, [&](size_t from, size_t to) {
        Mag prod(productLimbs);
        for (size_t p = from; p < to; ++p) join(p, prod.data());
      });
    } else {
      product.resize(productLimbs);
      for (size_t p = 0; p < pairs; ++p) join(p, product.data());
    }
    if (parts % 2 == 1) {
      const Limb* odd = cur.data() + (parts - 1) * stride;
      std::copy(odd, odd + stride, next.data() + pairs * nextStride);
    }
    cur.swap(next);
    parts = pairs + parts % 2;
    stride = nextStride;
    power = std::move(square);
  }
  Trim(cur);
  return cur;
}

}  // namespace mag
