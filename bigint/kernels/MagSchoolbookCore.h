// The schoolbook products, compiled once per instruction set like the
// transform (MagNtt.cpp and its siblings include this file with
// MAG_NTT_VARIANT naming the copy): the rows are long runs of independent
// 32 x 32 -> 64-bit products, which the compiler spreads over the vector unit.
#include <algorithm>
#include <cassert>
#include <vector>

#include "MagInternal.h"
#include "MagVariantCore.h"

namespace mag::detail::MAG_NTT_VARIANT {

namespace {

// Rows of the schoolbook product added into 64-bit accumulators before their
// carries are moved up: 18 * (10^9 - 1)^2 plus a value below 2 * 10^10 left
// by the carry step stays below 2^64. Blocks of 16 rows, a multiple of the
// four taken at once, leave room for the two extra products a square adds.
constexpr size_t kRowsPerCarry = 16;

// Accumulators on the stack for small products, on the heap above.
constexpr size_t kStackAccumulators = 512;
// Spare accumulators and zero limbs past the ends, for the vector loops.
constexpr size_t kSlack = 16;

// acc[from..n) reduced to limbs, the carries moved up; returns the carry out
// of acc[n - 1].
uint64_t Normalise(uint64_t* acc, size_t from, size_t n) {
  uint64_t carry = 0;
  for (size_t k = from; k < n; ++k) {
    const uint64_t v = acc[k] + carry;
    acc[k] = v % kBase;
    carry = v / kBase;
  }
  return carry;
}

// The carry step between blocks of rows, without a chain from limb to limb:
// every accumulator keeps its value mod 10^9 and passes its quotient one
// place up, so each ends below 10^9 + 1.9 * 10^10 and the loops run over
// whole vectors. The top accumulator of the range passes nothing on: the
// callers end the range above every column their rows reached so far, where
// it still holds zero, or, for a product cut at B^k (dropTop), where its
// carry is not wanted. The range is never empty: the quotient of its top
// accumulator is written here, not left from an earlier step.
void CarrySave(uint64_t* acc, uint64_t* quotient, size_t from, size_t n, bool dropTop) {
  assert(from < n);
  SplitAtBase(acc, quotient, from, n);
  for (size_t k = from; k + 1 < n; ++k) acc[k + 1] += quotient[k];
  assert(dropTop || quotient[n - 1] == 0);
  (void)dropTop;
}

// row[j] += a[j] * b for j < n: products of two 32-bit numbers, which the
// vector units form on 64-bit lanes in one instruction.
inline void AddRow(uint64_t* row, const uint32_t* a, size_t n, uint32_t b) {
  size_t j = 0;
#if defined(__AVX512F__)
  const __m512i vb = _mm512_set1_epi64(int64_t(b));
  for (; j + 8 <= n; j += 8) {
    const __m512i va =
        _mm512_cvtepu32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + j)));
    const __m512i sum = _mm512_add_epi64(_mm512_loadu_si512(row + j), _mm512_mul_epu32(va, vb));
    _mm512_storeu_si512(row + j, sum);
  }
#elif defined(__AVX2__)
  const __m256i vb = _mm256_set1_epi64x(int64_t(b));
  for (; j + 4 <= n; j += 4) {
    const __m256i va = _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j)));
    const __m256i sum = _mm256_add_epi64(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + j)), _mm256_mul_epu32(va, vb));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + j), sum);
  }
#endif
  for (; j < n; ++j) row[j] += uint64_t(a[j]) * b;
}

// Four rows at once: row[j] += a[j] b0 + a[j-1] b1 + a[j-2] b2 + a[j-3] b3
// for j < na + 3, where pad holds a behind three zeros and ahead of at least
// eight (pad[j + 3] = a[j]). One pass over the accumulators serves four rows,
// so they are loaded and stored a quarter as often.
inline void AddRows4(uint64_t* row, const uint32_t* pad, size_t na, const uint32_t* b) {
  // The vector loops run on to a whole vector past the end: the callers
  // leave kSlack accumulators and zero limbs beyond both arrays, so the
  // extra lanes add zero products to spare accumulators.
  const size_t len = na + 3;
  size_t j = 0;
#if defined(__AVX512F__)
  const __m512i b0 = _mm512_set1_epi64(int64_t(b[0])), b1 = _mm512_set1_epi64(int64_t(b[1]));
  const __m512i b2 = _mm512_set1_epi64(int64_t(b[2])), b3 = _mm512_set1_epi64(int64_t(b[3]));
  auto load = [pad](size_t at) {
    return _mm512_cvtepu32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pad + at)));
  };
  for (; j < len; j += 8) {
    __m512i t = _mm512_add_epi64(_mm512_mul_epu32(load(j + 3), b0), _mm512_mul_epu32(load(j + 2), b1));
    t = _mm512_add_epi64(t, _mm512_add_epi64(_mm512_mul_epu32(load(j + 1), b2),
                                             _mm512_mul_epu32(load(j), b3)));
    _mm512_storeu_si512(row + j, _mm512_add_epi64(_mm512_loadu_si512(row + j), t));
  }
#elif defined(__AVX2__)
  const __m256i b0 = _mm256_set1_epi64x(int64_t(b[0])), b1 = _mm256_set1_epi64x(int64_t(b[1]));
  const __m256i b2 = _mm256_set1_epi64x(int64_t(b[2])), b3 = _mm256_set1_epi64x(int64_t(b[3]));
  auto load = [pad](size_t at) {
    return _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pad + at)));
  };
  for (; j < len; j += 4) {
    __m256i t = _mm256_add_epi64(_mm256_mul_epu32(load(j + 3), b0), _mm256_mul_epu32(load(j + 2), b1));
    t = _mm256_add_epi64(t, _mm256_add_epi64(_mm256_mul_epu32(load(j + 1), b2),
                                             _mm256_mul_epu32(load(j), b3)));
    auto* at = reinterpret_cast<__m256i*>(row + j);
    _mm256_storeu_si256(at, _mm256_add_epi64(_mm256_loadu_si256(at), t));
  }
#endif
  for (; j < len; ++j) {
    row[j] += uint64_t(pad[j + 3]) * b[0] + uint64_t(pad[j + 2]) * b[1] +
              uint64_t(pad[j + 1]) * b[2] + uint64_t(pad[j]) * b[3];
  }
}

struct Accumulators {
  // n accumulators and n words for the carry step.
  explicit Accumulators(size_t n)
      : data(2 * (n + kSlack) <= kStackAccumulators ? stack : new uint64_t[2 * (n + kSlack)]),
        spare(data + n + kSlack) {
    std::fill(data, data + n + kSlack, uint64_t(0));
  }
  ~Accumulators() {
    if (data != stack) delete[] data;
  }
  Accumulators(const Accumulators&) = delete;
  Accumulators& operator=(const Accumulators&) = delete;
  uint64_t stack[kStackAccumulators];
  uint64_t* data;
  uint64_t* spare;
};

// a behind three zeros and ahead of 8 + 2 kSlack of them (pad[j + 3] = a[j]),
// for the four-row passes; on the stack for short operands, on the heap above.
struct PaddedLimbs {
  PaddedLimbs(const uint32_t* a, size_t n) {
    if (n + 11 + 2 * kSlack > kStackAccumulators) {
      heap.resize(n + 11 + 2 * kSlack);
      data = heap.data();
    }
    std::fill(data, data + 3, 0u);
    std::copy(a, a + n, data + 3);
    std::fill(data + 3 + n, data + n + 11 + 2 * kSlack, 0u);
  }
  PaddedLimbs(const PaddedLimbs&) = delete;
  PaddedLimbs& operator=(const PaddedLimbs&) = delete;
  uint32_t stack[kStackAccumulators];
  std::vector<uint32_t> heap;
  uint32_t* data = stack;
};

}  // namespace

void MulSchoolbookImpl(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb) {
  // Rows run over the shorter operand, so the inner loop is long.
  if (na < nb) {
    std::swap(a, b);
    std::swap(na, nb);
  }
  const size_t n = na + nb;
  Accumulators accs(n);
  uint64_t* acc = accs.data;
  PaddedLimbs padded(a, na);
  const uint32_t* pad = padded.data;
  for (size_t i0 = 0; i0 < nb; i0 += kRowsPerCarry) {
    const size_t i1 = std::min(nb, i0 + kRowsPerCarry);
    size_t i = i0;
    for (; i + 4 <= i1; i += 4) AddRows4(acc + i, pad, na, b + i);
    for (; i < i1; ++i) AddRow(acc + i, a, na, b[i]);
    if (i1 < nb) CarrySave(acc, accs.spare, i0, std::min(n, i1 + na + 4), false);
  }
  [[maybe_unused]] const uint64_t carry = Normalise(acc, 0, n);
  assert(carry == 0);
  for (size_t k = 0; k < n; ++k) r[k] = Limb(acc[k]);
}

// r[0 .. k) = a b mod B^k: only the rows' first columns, about half the work
// of the whole product when k is about the operands' length. The four-row
// passes run a few columns past k; those are dropped.
void MulLowImpl(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb, size_t k) {
  // Rows over the shorter operand, as for the whole product.
  if (na < nb) {
    std::swap(a, b);
    std::swap(na, nb);
  }
  nb = std::min(nb, k);
  na = std::min(na, k);
  const size_t n = k + 4;
  Accumulators accs(n);
  uint64_t* acc = accs.data;
  PaddedLimbs padded(a, na);
  const uint32_t* pad = padded.data;
  for (size_t i0 = 0; i0 < nb; i0 += kRowsPerCarry) {
    const size_t i1 = std::min(nb, i0 + kRowsPerCarry);
    size_t i = i0;
    for (; i + 4 <= i1; i += 4) AddRows4(acc + i, pad, std::min(na, k - i), b + i);
    for (; i < i1; ++i) AddRow(acc + i, a, std::min(na, k - i), b[i]);
    // Only the columns these rows reached hold anything to carry.
    const size_t end = std::min(n, i1 + na + 4);
    if (i1 < nb) CarrySave(acc, accs.spare, i0, end, end == n);
  }
  Normalise(acc, 0, n);
  for (size_t j = 0; j < k; ++j) r[j] = Limb(acc[j]);
}

// r[0 .. na + nb - from) = S div B^from for S the sum of the products
// a_i b_j B^(i+j) with i + j >= from: each row starts at the column from, so
// this is about half the work of the whole product when from is about the
// operands' length. The columns left out sum to a b - S < from B^(from+1).
void MulHighImpl(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb, size_t from) {
  if (na < nb) {
    std::swap(a, b);
    std::swap(na, nb);
  }
  const size_t n = na + nb;
  assert(from <= n);
  Accumulators accs(n);
  uint64_t* acc = accs.data;
  PaddedLimbs padded(a, na);
  const uint32_t* pad = padded.data;
  for (size_t i0 = 0; i0 < nb; i0 += kRowsPerCarry) {
    const size_t i1 = std::min(nb, i0 + kRowsPerCarry);
    size_t i = i0;
    // Row i from column i + skip on: a[skip ..) times b[i].
    for (; i + 4 <= i1; i += 4) {
      const size_t skip = std::min(na, from > i ? from - i : 0);
      AddRows4(acc + i + skip, pad + skip, na - skip, b + i);
    }
    for (; i < i1; ++i) {
      const size_t skip = std::min(na, from > i ? from - i : 0);
      AddRow(acc + i + skip, a + skip, na - skip, b[i]);
    }
    // The columns below from stay zero; while the rows have not reached
    // column from yet (a cut far above the short operand's rows), there is
    // nothing to carry.
    const size_t lo = std::max(i0, from), hi = std::min(n, i1 + na + 4);
    if (i1 < nb && lo < hi) CarrySave(acc, accs.spare, lo, hi, false);
  }
  [[maybe_unused]] const uint64_t carry = Normalise(acc, from, n);
  assert(carry == 0);
  for (size_t k = from; k < n; ++k) r[k - from] = Limb(acc[k]);
}

void SqrSchoolbookImpl(Limb* r, const Limb* a, size_t n) {
  const size_t m = 2 * n;
  Accumulators accs(m);
  uint64_t* acc = accs.data;
  PaddedLimbs padded(a, n);
  uint32_t* pad = padded.data;
  // The cross products a[i] a[j], i < j. Four rows i .. i+3 at a time take
  // the columns j >= i + 4 in one pass (the three limbs before a[i+4] are
  // zeroed in the padded copy for it, so no pair inside the four rows comes
  // in twice); the six pairs inside the four rows are added apart. A
  // position gets at most 16 products from the passes of a block of rows
  // and 2 from the pairs.
  for (size_t i0 = 0; i0 < n; i0 += kRowsPerCarry) {
    const size_t i1 = std::min(n, i0 + kRowsPerCarry);
    size_t i = i0;
    for (; i + 4 <= i1; i += 4) {
      if (i + 4 < n) {
        uint32_t* p = pad + i + 4;  // p[t + 3] = a[i + 4 + t]
        const uint32_t kept[3] = {p[0], p[1], p[2]};
        p[0] = p[1] = p[2] = 0;
        AddRows4(acc + 2 * i + 4, p, n - i - 4, a + i);
        p[0] = kept[0];
        p[1] = kept[1];
        p[2] = kept[2];
      }
      for (size_t x = 0; x < 4; ++x)
        for (size_t y = x + 1; y < 4; ++y) acc[2 * i + x + y] += uint64_t(a[i + x]) * a[i + y];
    }
    for (; i < i1; ++i) {
      if (i + 1 < n) AddRow(acc + 2 * i + 1, a + i + 1, n - i - 1, a[i]);
    }
    if (i1 < n) CarrySave(acc, accs.spare, i0, m, false);
  }
  // After one more carry step every accumulator is below 2 * 10^10; doubled
  // and with a square added it stays far below 2^64.
  CarrySave(acc, accs.spare, 0, m, false);
  for (size_t k = 0; k < m; ++k) acc[k] *= 2;
  for (size_t i = 0; i < n; ++i) acc[2 * i] += uint64_t(a[i]) * a[i];
  [[maybe_unused]] const uint64_t carry = Normalise(acc, 0, m);
  assert(carry == 0);
  for (size_t k = 0; k < m; ++k) r[k] = Limb(acc[k]);
}

}  // namespace mag::detail::MAG_NTT_VARIANT
