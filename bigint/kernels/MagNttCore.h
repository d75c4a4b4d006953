// The transform product, compiled once per instruction set (MagNtt.cpp and
// its siblings include it with MAG_NTT_VARIANT naming the copy); nothing here
// depends on the instruction set but what the compiler makes of the loops.
//
// The limbs of each operand are the coefficients of a polynomial in B = 10^9;
// the product's coefficients are the cyclic convolution of the two coefficient
// sequences, which a transform of length N >= na + nb - 1 computes exactly
// modulo a prime p with N | p - 1. A coefficient of the true convolution is
// at most min(na, nb) * (10^9 - 1)^2 < 2^26 * 10^18 for every product the
// transform takes (na + nb <= 3 * 2^25), far below the product of the three primes
// (about 7.7 * 10^27), so the three residues determine it (Garner's form of
// the Chinese remainder theorem); the carries then turn the coefficients into
// limbs.
//
// Arithmetic modulo each prime is Montgomery's with R = 2^32: a product of two
// residues below p < 2^31 is below 2^62, and adding m * p (m < 2^32) keeps it
// below 2^64. Values stay fully reduced (0 .. p - 1) between steps, so sums
// fit in 32 bits. The forward transform runs by decimation in frequency
// (natural order in, bit-reversed out), the inverse by decimation in time
// (bit-reversed in, natural out), so no bit-reversal pass is needed; both
// take two levels per pass over the data. Levels longer than a block that
// fits the cache run block by block, each block down to its last level
// before the next, so the lower levels of a block run in the core's cache;
// the shortest ones run on groups of small blocks, all of them while the
// group is cached. With threads, the top levels of a long transform run in
// one pass over chunks of columns instead (ColumnLevels), with the operand
// loaded straight into them. Lengths 3m go as a transform of 3 x m (3 and m coprime):
// three-point transforms without twiddles, taken as the words are loaded and
// before they go back, and the transforms of length m of the thirds. After
// each pass, cached block, top-level chunk, run of columns and run of
// recombined limbs the work done goes to Checkpoint, where RunInterruptible
// can stop a product of many seconds.
//
// Long passes go to the threads in pieces (ParallelRanges): the butterflies
// of a level cut along the blocks while the blocks are few, then groups of
// whole blocks; the top levels in chunks that each start their twiddles at
// their own power; the loads (with the three-point transforms), copies,
// pointwise products and the recombination in ranges. Every piece computes the same residues whoever
// runs it, so the product does not depend on the thread count.

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "MagInternal.h"
#include "MagVariantCore.h"
#include "MagNttField.h"
#include "MagNttRecombine.h"
#include "MagNttTransform.h"
#include "MagNttVectors.h"

namespace mag::detail::MAG_NTT_VARIANT {

namespace {

// The shortest length that holds the coefficients: a power of two, or three
// times one, whose power of two the roots of unity of all three primes reach
// (at most 2^kMaxLog). The longest is 3 * 2^kMaxLog; beyond it the callers
// split the work (MulRaw's Karatsuba step, the division's chunks), and a
// request past it is a fault of the caller that no build may let through:
// the transform would wrap the top coefficients onto the bottom ones.
size_t TransformLength(size_t coefficients) {
  constexpr size_t kLongest = size_t(3) << kMaxLog;
  if (coefficients > kLongest) ReportFault("Transformation zu lang");
  size_t n = 1;
  while (n < coefficients) n *= 2;
  if (n >= 64 && n / 4 * 3 >= coefficients) {
    n = n / 4 * 3;
  } else if (n > (size_t(1) << kMaxLog)) {
    // 2^(kMaxLog + 1) has no roots of unity, and three quarters of it are too
    // short: the next length up is the longest.
    n = kLongest;
  }
  assert(n >= coefficients && n / (n % 3 == 0 ? 3 : 1) <= (size_t(1) << kMaxLog));
  return n;
}

// The forward transforms of b for the three primes at the transform length
// n, one after the other in out[0 .. 3n): a factor kept for many products.
template <bool kBinary>
void PrepareFactor(uint32_t* out, const uint32_t* b, size_t nb, size_t n) {
  auto one = [&](auto field, uint32_t* x) {
    using F = decltype(field);
    const bool columns = ColumnsPay(n);
    Twiddles<F> twiddles;
    const uint32_t* tw = twiddles.For(TableLength(n, columns));
    LoadForward<F, kBinary>(x, n, b, nb, tw, true, columns);
  };
  one(F1{}, out);
  one(F2{}, out + n);
  one(F3{}, out + 2 * n);
}

}  // namespace

// r[0 .. na + nb) = a b; b null for the square of a.
template <bool kBinary>
void Product(uint32_t* r, const uint32_t* a, size_t na, const uint32_t* b, size_t nb) {
  const size_t len = b != nullptr ? na + nb : 2 * na;
  assert(len <= 3 * (size_t(1) << kMaxLog));
  const size_t coefficients = len - 1;
  const size_t n = TransformLength(coefficients);
  std::unique_ptr<uint32_t[]> x = FreshWords(n);
  std::unique_ptr<uint32_t[]> y = b != nullptr ? FreshWords(n) : nullptr;
  // The second prime's residues stay where its convolution leaves them: a
  // pass over memory fewer than a copy into a buffer of the coefficients.
  std::unique_ptr<uint32_t[]> second = FreshWords(n);
  Convolve<F1, kBinary>(x.get(), y.get(), n, a, na, b, nb);
  CopyWords(r, x.get(), coefficients);
  Convolve<F2, kBinary>(second.get(), y.get(), n, a, na, b, nb);
  Convolve<F3, kBinary>(x.get(), y.get(), n, a, na, b, nb);
  if (kBinary) {
    RecombineBinary(r, len, r, second.get(), x.get(), coefficients);
  } else {
    [[maybe_unused]] const auto carry = RecombineShared(r, len, r, second.get(), x.get(), coefficients);
    assert(carry.first == 0 && carry.second == 0);
  }
}

// The carry carry0 + carry1 B out of the top of a cyclic product r[0 .. n)
// stands for (carry0 + carry1 B) B^n, which is carry0 + carry1 B modulo
// B^n - 1: it goes back in at the bottom, and what that carries out again
// goes round once more (at most three rounds, the last one empty).
inline void FoldCyclicCarry(Limb* r, size_t n, uint64_t carry0, uint64_t carry1) {
  uint64_t add[2] = {carry0, carry1};
  for (int round = 0; round < 3 && (add[0] != 0 || add[1] != 0); ++round) {
    uint64_t carry = 0;
    for (size_t k = 0; k < n && (k < 2 || carry != 0); ++k) {
      const uint64_t v = uint64_t(r[k]) + (k < 2 ? add[k] : 0) + carry;
      r[k] = Limb(v % kBase);
      carry = v / kBase;
    }
    add[0] = carry;
    add[1] = 0;
  }
  assert(add[0] == 0 && add[1] == 0);
}

// r[0 .. n) = a b mod (B^n - 1) for a transform length n and na, nb <= n: the
// cyclic convolution of length n is the product with the limbs from n up
// folded onto the bottom, so the carry out of the top wraps around as well.
// With prepared given, b is not read: its transforms (PrepareLimbsImpl at
// length n) are.
void CyclicProduct(Limb* r, size_t n, const Limb* a, size_t na, const Limb* b, size_t nb,
                   const uint32_t* prepared = nullptr) {
  assert(na <= n && nb <= n && TransformLength(n) == n);
  std::unique_ptr<uint32_t[]> x = FreshWords(n), y = prepared ? nullptr : FreshWords(n);
  std::unique_ptr<uint32_t[]> second = FreshWords(n);
  auto other = [&](int k) { return prepared ? prepared + k * n : nullptr; };
  // r has the transform's length: the first prime's residues go there directly.
  Convolve<F1, false>(r, y.get(), n, a, na, b, nb, other(0));
  Convolve<F2, false>(second.get(), y.get(), n, a, na, b, nb, other(1));
  Convolve<F3, false>(x.get(), y.get(), n, a, na, b, nb, other(2));
  const auto [carry0, carry1] = RecombineShared(r, n, r, second.get(), x.get(), n);
  FoldCyclicCarry(r, n, carry0, carry1);
}

void MulNttImpl(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb) {
  Product<false>(r, a, na, b, nb);
}

void SqrNttImpl(Limb* r, const Limb* a, size_t n) { Product<false>(r, a, n, nullptr, 0); }

void MulNttBinaryImpl(uint32_t* r, const uint32_t* a, size_t na, const uint32_t* b, size_t nb) {
  Product<true>(r, a, na, b, nb);
}

void MulCyclicImpl(Limb* r, size_t n, const Limb* a, size_t na, const Limb* b, size_t nb) {
  CyclicProduct(r, n, a, na, b, nb);
}

size_t CyclicLengthImpl(size_t atLeast) { return TransformLength(atLeast); }

// The forward transforms of b (binary words) for the three primes, at the
// transform length n, one after the other in out[0 .. 3n).
void PrepareBinaryImpl(uint32_t* out, const uint32_t* b, size_t nb, size_t n) {
  PrepareFactor<true>(out, b, nb, n);
}

// r[0 .. na + nb) = a b for binary words, with b given by its transforms
// (PrepareBinaryImpl at length n >= na + nb - 1).
void MulPreparedBinaryImpl(uint32_t* r, const uint32_t* a, size_t na, const uint32_t* prepared,
                           size_t nb, size_t n) {
  const size_t len = na + nb;
  const size_t coefficients = len - 1;
  assert(coefficients <= n);
  std::unique_ptr<uint32_t[]> x = FreshWords(n);
  std::unique_ptr<uint32_t[]> second = FreshWords(coefficients);
  Convolve<F1, true>(x.get(), nullptr, n, a, na, nullptr, nb, prepared);
  CopyWords(r, x.get(), coefficients);
  Convolve<F2, true>(x.get(), nullptr, n, a, na, nullptr, nb, prepared + n);
  CopyWords(second.get(), x.get(), coefficients);
  Convolve<F3, true>(x.get(), nullptr, n, a, na, nullptr, nb, prepared + 2 * n);
  RecombineBinary(r, len, r, second.get(), x.get(), coefficients);
}

// The forward transforms of the decimal limbs b for the three primes at the
// transform length n, one after the other in out[0 .. 3n).
void PrepareLimbsImpl(uint32_t* out, const Limb* b, size_t nb, size_t n) {
  PrepareFactor<false>(out, b, nb, n);
}

// r[0 .. n) = a b mod (B^n - 1), b given by its transforms at length n.
void MulPreparedCyclicImpl(Limb* r, size_t n, const Limb* a, size_t na, const uint32_t* prepared) {
  CyclicProduct(r, n, a, na, nullptr, 0, prepared);
}

namespace {

// x[k] = (a[k] b[k] + c[k] d[k]) scale for k < count: the two pointwise
// products summed before the one inverse transform.
template <class F>
void PointwiseSum(uint32_t* x, const uint32_t* a, const uint32_t* b, const uint32_t* c,
                  const uint32_t* d, size_t count, uint32_t scale) {
  size_t k = 0;
#if defined(MAG_NTT_SIMD)
  using V = VecField<F>;
  const auto scaleV = Vec::Set(scale);
  for (; k + Vec::kLanes <= count; k += Vec::kLanes) {
    const auto ab = V::Mul(Vec::Load(a + k), Vec::Load(b + k));
    const auto cd = V::Mul(Vec::Load(c + k), Vec::Load(d + k));
    Vec::Store(x + k, V::Mul(V::Add(ab, cd), scaleV));
  }
#endif
  for (; k < count; ++k) x[k] = F::Mul(F::Add(F::Mul(a[k], b[k]), F::Mul(c[k], d[k])), scale);
}

// The whole inverse transform of x (bit-reversed order in, natural out):
// the levels of the blocks that LoadForward leaves, then those above them.
template <class F>
void InverseWhole(uint32_t* x, size_t n, const uint32_t* tw, bool columns) {
  const size_t pieces = ParallelPieces(n);
  const size_t len = SharedBlockLength(n, TopBlockLength(n, columns), pieces);
  ParallelRanges(n, pieces, len, [&](size_t from, size_t to) {
    InverseBlocks<F>(x + from, to - from, len, tw);
  });
  InverseAbove<F>(x, n, tw, columns);
}

}  // namespace

// r[0 .. n) = a b + c d mod (B^n - 1), all four factors given by their
// transforms at length n (PrepareLimbsImpl): the pointwise products are
// summed and go through one inverse transform and one recombination instead
// of two. A coefficient of the sum is at most 2 min(na, nb) (10^9 - 1)^2,
// below 2^27 * 10^18 for every length the transform takes, still far below
// the three primes' product.
void MulPreparedCyclicSumImpl(Limb* r, size_t n, const uint32_t* a, const uint32_t* b,
                              const uint32_t* c, const uint32_t* d) {
  assert(TransformLength(n) == n);
  std::unique_ptr<uint32_t[]> x = FreshWords(n), second = FreshWords(n);
  auto one = [&](auto field, uint32_t* out, size_t k) {
    using F = decltype(field);
    const bool columns = ColumnsPay(n);
    Twiddles<F> twiddles;
    const uint32_t* tw = twiddles.For(TableLength(n, columns));
    const uint32_t scale = F::InverseScale(n);
    const size_t o = k * n;
    ParallelRanges(n, ParallelPieces(n), 1024, [&](size_t from, size_t to) {
      PointwiseSum<F>(out + from, a + o + from, b + o + from, c + o + from, d + o + from, to - from, scale);
      Checkpoint(to - from);
    });
    InverseWhole<F>(out, n, tw, columns);
  };
  one(F1{}, r, 0);
  one(F2{}, second.get(), 1);
  one(F3{}, x.get(), 2);
  const auto [carry0, carry1] = RecombineShared(r, n, r, second.get(), x.get(), n);
  FoldCyclicCarry(r, n, carry0, carry1);
}

}  // namespace mag::detail::MAG_NTT_VARIANT
