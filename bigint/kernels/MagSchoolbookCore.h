// The schoolbook products, compiled once per instruction set like the
// transform (MagNtt.cpp and its siblings include this file with
// MAG_NTT_VARIANT naming the copy): the rows are long runs of independent
// 32 x 32 -> 64-bit products, which the compiler spreads over the vector unit.
#include <algorithm>
#include <cassert>

#include "MagInternal.h"

#ifndef MAG_NTT_VARIANT
#error "define MAG_NTT_VARIANT to the namespace of this copy"
#endif

namespace mag::detail::MAG_NTT_VARIANT {

namespace {

// Rows of the schoolbook product added into 64-bit accumulators before their
// carries are moved up: 18 * (10^9 - 1)^2 plus a carried-in value below
// 2 * 10^10 stays below 2^64.
constexpr size_t kRowsPerCarry = 18;

// Accumulators on the stack for small products, on the heap above.
constexpr size_t kStackAccumulators = 512;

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

struct Accumulators {
  explicit Accumulators(size_t n) : data(n <= kStackAccumulators ? stack : new uint64_t[n]) {
    std::fill(data, data + n, uint64_t(0));
  }
  ~Accumulators() {
    if (data != stack) delete[] data;
  }
  Accumulators(const Accumulators&) = delete;
  Accumulators& operator=(const Accumulators&) = delete;
  uint64_t stack[kStackAccumulators];
  uint64_t* data;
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
  for (size_t i0 = 0; i0 < nb; i0 += kRowsPerCarry) {
    const size_t i1 = std::min(nb, i0 + kRowsPerCarry);
    for (size_t i = i0; i < i1; ++i) {
      const uint64_t bi = b[i];
      uint64_t* row = acc + i;
      for (size_t j = 0; j < na; ++j) row[j] += uint64_t(a[j]) * bi;
    }
    [[maybe_unused]] const uint64_t carry = Normalise(acc, i0, n);
    assert(carry == 0);
  }
  for (size_t k = 0; k < n; ++k) r[k] = Limb(acc[k]);
}

void SqrSchoolbookImpl(Limb* r, const Limb* a, size_t n) {
  const size_t m = 2 * n;
  Accumulators accs(m);
  uint64_t* acc = accs.data;
  // The cross products a[i] * a[j], i < j; position k gets one per row.
  for (size_t i0 = 0; i0 < n; i0 += kRowsPerCarry) {
    const size_t i1 = std::min(n, i0 + kRowsPerCarry);
    for (size_t i = i0; i < i1; ++i) {
      const uint64_t ai = a[i];
      uint64_t* row = acc + i;
      for (size_t j = i + 1; j < n; ++j) row[j] += uint64_t(a[j]) * ai;
    }
    Normalise(acc, i0, m);
  }
  // Doubled limbs stay below 2 * 10^9; a square adds below 10^18.
  for (size_t k = 0; k < m; ++k) acc[k] *= 2;
  for (size_t i = 0; i < n; ++i) acc[2 * i] += uint64_t(a[i]) * a[i];
  [[maybe_unused]] const uint64_t carry = Normalise(acc, 0, m);
  assert(carry == 0);
  for (size_t k = 0; k < m; ++k) r[k] = Limb(acc[k]);
}

}  // namespace mag::detail::MAG_NTT_VARIANT
