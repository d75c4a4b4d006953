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
// fits the cache pass over all the data; the shorter ones run block by block,
// all of them while the block is still cached. After each pass, cached block,
// top-level chunk and run of recombined limbs the work done goes to
// Checkpoint, where RunInterruptible can stop a product of many seconds.
//
// Long passes go to the threads in pieces (ParallelRanges): the butterflies
// of a level cut along the blocks while the blocks are few, then groups of
// whole blocks; the top and radix-3 levels in chunks that each start their
// twiddles at their own power; the loads, copies, pointwise products and the
// recombination in ranges. Every piece computes the same residues whoever
// runs it, so the product does not depend on the thread count.

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "MagInternal.h"
#include "MagVariantCore.h"

namespace mag::detail::MAG_NTT_VARIANT {

namespace {

constexpr uint64_t PowMod(uint64_t b, uint64_t e, uint64_t m) {
  uint64_t r = 1;
  b %= m;
  while (e != 0) {
    if (e & 1) r = r * b % m;
    b = b * b % m;
    e >>= 1;
  }
  return r;
}

// The smallest generator of the multiplicative group modulo the prime p.
constexpr uint32_t Generator(uint32_t p) {
  uint32_t factors[8] = {};
  int count = 0;
  uint32_t n = p - 1;
  for (uint32_t q = 2; q * q <= n; ++q) {
    if (n % q == 0) {
      factors[count++] = q;
      while (n % q == 0) n /= q;
    }
  }
  if (n > 1) factors[count++] = n;
  for (uint32_t g = 2;; ++g) {
    bool generates = true;
    for (int i = 0; i < count; ++i)
      generates = generates && PowMod(g, (p - 1) / factors[i], p) != 1;
    if (generates) return g;
  }
}

constexpr int TwoAdicity(uint32_t p) {
  int k = 0;
  for (uint32_t n = p - 1; n % 2 == 0; n /= 2) ++k;
  return k;
}

template <uint32_t P>
struct Field {
  static_assert(P < (1u << 31) && P % 2 == 1);
  static constexpr uint32_t kP = P;
  // -P^-1 mod 2^32 by Newton's iteration (each step doubles the correct bits).
  static constexpr uint32_t kNegInv = [] {
    uint32_t x = P;
    for (int i = 0; i < 5; ++i) x *= 2 - P * x;
    return uint32_t(0) - x;
  }();
  static constexpr uint32_t kR = uint32_t((uint64_t(1) << 32) % P);
  static constexpr uint32_t kR2 = uint32_t(uint64_t(kR) * kR % P);
  static constexpr uint32_t kGenerator = Generator(P);
  static constexpr int kMaxLog = TwoAdicity(P);

  static uint32_t Reduce(uint64_t t) {
    const uint32_t m = uint32_t(t) * kNegInv;
    const uint32_t u = uint32_t((t + uint64_t(m) * P) >> 32);
    return u >= P ? u - P : u;
  }
  // a * b / R mod P
  static uint32_t Mul(uint32_t a, uint32_t b) { return Reduce(uint64_t(a) * b); }
  static uint32_t Add(uint32_t a, uint32_t b) {
    const uint32_t s = a + b;
    return s >= P ? s - P : s;
  }
  static uint32_t Sub(uint32_t a, uint32_t b) {
    const uint32_t s = a - b + P;
    return s >= P ? s - P : s;
  }
  // Montgomery form of a plain residue.
  static uint32_t ToMont(uint32_t a) { return Mul(a, kR2); }
  static constexpr uint32_t ToMontConst(uint64_t a) { return uint32_t((a % P << 32) % P); }
  // x^e for x in Montgomery form.
  static uint32_t Pow(uint32_t x, uint64_t e) {
    uint32_t r = kR;
    for (; e != 0; e >>= 1) {
      if (e & 1) r = Mul(r, x);
      x = Mul(x, x);
    }
    return r;
  }

  // Primitive roots of unity of order 2^k and 3 * 2^k, and the inverses of
  // 2 and 3, in Montgomery form, computed once by the compiler.
  struct Roots {
    uint32_t two[32] = {};
    uint32_t three[32] = {};
    uint32_t halfInverse = 0, thirdInverse = 0;
  };
  static constexpr Roots kRoots = [] {
    Roots roots;
    for (int k = 0; k <= kMaxLog; ++k) {
      roots.two[k] = ToMontConst(PowMod(kGenerator, (P - 1) >> k, P));
      roots.three[k] = ToMontConst(PowMod(kGenerator, ((P - 1) / 3) >> k, P));
    }
    roots.halfInverse = ToMontConst((uint64_t(P) + 1) / 2);
    roots.thirdInverse = ToMontConst(PowMod(3, P - 2, P));
    return roots;
  }();
  // A primitive n-th root of unity (n a power of two or three times one).
  static uint32_t RootOfUnity(size_t n) {
    int k = 0;
    const bool byThree = n % 3 == 0;
    for (size_t m = byThree ? n / 3 : n; m > 1; m /= 2) ++k;
    return byThree ? kRoots.three[k] : kRoots.two[k];
  }
  // n^-1 R^2, the factor a Montgomery product takes to divide by n.
  static uint32_t InverseScale(size_t n) {
    uint32_t inv = kR;
    if (n % 3 == 0) {
      inv = kRoots.thirdInverse;
      n /= 3;
    }
    for (; n > 1; n /= 2) inv = Mul(inv, kRoots.halfInverse);
    return Mul(inv, kR2);
  }
};

using F1 = Field<2113929217>;  // 63 * 2^25 + 1
using F2 = Field<2013265921>;  // 15 * 2^27 + 1
using F3 = Field<1811939329>;  // 27 * 2^26 + 1

constexpr int kMaxLog = std::min({F1::kMaxLog, F2::kMaxLog, F3::kMaxLog});

// Transforms up to this length recurse no further but run level by level.
constexpr size_t kCachedBlock = size_t(1) << 12;
// Twiddle tables up to this length are kept between calls (per thread).
constexpr size_t kKeptTableLength = size_t(1) << 19;

// tw[len + j] = w^j in Montgomery form for j < len, w a primitive 2len-th
// root of unity; one table serves every transform length up to its own.
// With checkpoints, the filling reports its work to Checkpoint; the kept
// tables are filled without, so that an interruption never leaves one
// half-filled and a run asks at the same points whether a table is kept yet
// or not.
template <class F>
void FillTwiddles(uint32_t* tw, size_t n, bool checkpoints = false) {
  if (n < 2) return;
  const size_t half = n / 2;
  const uint32_t wMont = F::RootOfUnity(n);
  uint32_t* top = tw + half;
  // The first powers in sequence, then strides, so the multiplications of the
  // long run do not wait for each other. A table built for one call (with
  // checkpoints) is long: its spans go to the threads, each span starting
  // from its own power w^from.
  constexpr size_t kRun = 64;
  const size_t first = std::min(half, kRun);
  top[0] = F::kR;
  for (size_t j = 1; j < first; ++j) top[j] = F::Mul(top[j - 1], wMont);
  if (half > kRun) {
    const uint32_t step = F::Pow(wMont, kRun);
    constexpr size_t kSpan = size_t(1) << 16;  // powers between checkpoints
    const size_t pieces = checkpoints ? ParallelPieces(4 * half) : 1;
    ParallelRanges(half - kRun, pieces, kSpan, [&](size_t rangeFrom, size_t rangeTo) {
      for (size_t from = kRun + rangeFrom; from < kRun + rangeTo; from += kSpan) {
        const size_t to = std::min(kRun + rangeTo, from + kSpan);
        size_t j = from;
        if (from == kRun + rangeFrom && rangeFrom != 0) {
          // w^from times the first powers (the same residues as the strides).
          const uint32_t base = F::Pow(wMont, from);
          for (; j < std::min(to, from + kRun); ++j) top[j] = F::Mul(base, top[j - from]);
        }
        for (; j < to; ++j) top[j] = F::Mul(top[j - kRun], step);
        if (checkpoints) Checkpoint(4 * (to - from));  // a chain of products, slower than a pass
      }
    });
  }
  for (size_t len = half / 2; len >= 1; len /= 2) {
    const size_t pieces = checkpoints ? ParallelPieces(2 * len) : 1;
    ParallelRanges(len, pieces, 1024, [&](size_t from, size_t to) {
      for (size_t j = from; j < to; ++j) tw[len + j] = tw[2 * len + 2 * j];
    });
    if (checkpoints) Checkpoint(len);
  }
}

template <class F>
class Twiddles {
 public:
  // A table for transforms up to length n: the kept one when it is long
  // enough, else one built for this call.
  const uint32_t* For(size_t n) {
    thread_local std::vector<uint32_t> kept;
    if (n <= kKeptTableLength) {
      if (kept.size() < n) {
        kept.assign(std::max(n, size_t(2)), 0);
        FillTwiddles<F>(kept.data(), kept.size());
      }
      return kept.data();
    }
    own_ = FreshWords(n);
    FillTwiddles<F>(own_.get(), n, true);
    return own_.get();
  }

 private:
  std::unique_ptr<uint32_t[]> own_;
};

#if defined(__AVX512F__) || defined(__AVX2__)
#define MAG_NTT_SIMD 1
// Sixteen (or eight) residues at once. A product of two 32-bit lanes needs a
// 64-bit lane, so the even and the odd lanes are multiplied apart and put
// together again after the Montgomery reduction.
struct Vec {
#if defined(__AVX512F__)
  using T = __m512i;
  static constexpr size_t kLanes = 16;
  static T Load(const uint32_t* p) { return _mm512_loadu_si512(p); }
  static void Store(uint32_t* p, T v) { _mm512_storeu_si512(p, v); }
  static T Set(uint32_t v) { return _mm512_set1_epi32(int(v)); }
  static T Add32(T a, T b) { return _mm512_add_epi32(a, b); }
  static T Sub32(T a, T b) { return _mm512_sub_epi32(a, b); }
  static T Min32(T a, T b) { return _mm512_min_epu32(a, b); }
  static T Add64(T a, T b) { return _mm512_add_epi64(a, b); }
  static T MulEven(T a, T b) { return _mm512_mul_epu32(a, b); }
  static T High(T a) { return _mm512_srli_epi64(a, 32); }
  static T Up(T a) { return _mm512_slli_epi64(a, 32); }
  static T OddFrom(T even, T odd) { return _mm512_mask_blend_epi32(0xAAAA, even, odd); }
#else
  using T = __m256i;
  static constexpr size_t kLanes = 8;
  static T Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const T*>(p)); }
  static void Store(uint32_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<T*>(p), v); }
  static T Set(uint32_t v) { return _mm256_set1_epi32(int(v)); }
  static T Add32(T a, T b) { return _mm256_add_epi32(a, b); }
  static T Sub32(T a, T b) { return _mm256_sub_epi32(a, b); }
  static T Min32(T a, T b) { return _mm256_min_epu32(a, b); }
  static T Add64(T a, T b) { return _mm256_add_epi64(a, b); }
  static T MulEven(T a, T b) { return _mm256_mul_epu32(a, b); }
  static T High(T a) { return _mm256_srli_epi64(a, 32); }
  static T Up(T a) { return _mm256_slli_epi64(a, 32); }
  static T OddFrom(T even, T odd) { return _mm256_blend_epi32(even, odd, 0xAA); }
#endif
};

template <class F>
struct VecField {
  using T = Vec::T;
  static T Add(T a, T b) {
    const T s = Vec::Add32(a, b);  // below 2p < 2^32
    return Vec::Min32(s, Vec::Sub32(s, Vec::Set(F::kP)));
  }
  static T Sub(T a, T b) {
    const T d = Vec::Sub32(a, b);  // wraps when a < b; adding p then gives the least
    return Vec::Min32(d, Vec::Add32(d, Vec::Set(F::kP)));
  }
  static T Mul(T a, T b) {
    const T p = Vec::Set(F::kP), negInv = Vec::Set(F::kNegInv);
    const T even = Vec::MulEven(a, b);
    const T odd = Vec::MulEven(Vec::High(a), Vec::High(b));
    const T evenT = Vec::Add64(even, Vec::MulEven(Vec::MulEven(even, negInv), p));
    const T oddT = Vec::Add64(odd, Vec::MulEven(Vec::MulEven(odd, negInv), p));
    const T r = Vec::OddFrom(Vec::High(evenT), oddT);  // below 2p
    return Vec::Min32(r, Vec::Sub32(r, p));
  }
};
#endif

// The butterflies. Dif: two levels of decimation in frequency on a0 .. a3
// (elements j, j + q, j + 2q, j + 3q of a block of 4q): the level of length
// 2q (twiddles w2 = tw[2q + j], w3 = tw[3q + j]), then the level of length q
// (wq = tw[q + j]). Dit: the same two levels of decimation in time in the
// other order, with the forward twiddles (the inverse transform reads its
// output backwards instead, see Convolve).
template <class F, class Ops, class T>
inline void DifCore(T& a0, T& a1, T& a2, T& a3, T wq, T w2, T w3) {
  const T b0 = Ops::Add(a0, a2), b2 = Ops::Mul(Ops::Sub(a0, a2), w2);
  const T b1 = Ops::Add(a1, a3), b3 = Ops::Mul(Ops::Sub(a1, a3), w3);
  a0 = Ops::Add(b0, b1);
  a1 = Ops::Mul(Ops::Sub(b0, b1), wq);
  a2 = Ops::Add(b2, b3);
  a3 = Ops::Mul(Ops::Sub(b2, b3), wq);
}

template <class F, class Ops, class T>
inline void DitCore(T& a0, T& a1, T& a2, T& a3, T wq, T w2, T w3) {
  const T v1 = Ops::Mul(a1, wq), v3 = Ops::Mul(a3, wq);
  const T b0 = Ops::Add(a0, v1), b1 = Ops::Sub(a0, v1);
  const T b2 = Ops::Mul(Ops::Add(a2, v3), w2);
  const T b3 = Ops::Mul(Ops::Sub(a2, v3), w3);
  a0 = Ops::Add(b0, b2);
  a2 = Ops::Sub(b0, b2);
  a1 = Ops::Add(b1, b3);
  a3 = Ops::Sub(b1, b3);
}

template <class F>
struct ScalarOps {
  static uint32_t Add(uint32_t a, uint32_t b) { return F::Add(a, b); }
  static uint32_t Sub(uint32_t a, uint32_t b) { return F::Sub(a, b); }
  static uint32_t Mul(uint32_t a, uint32_t b) { return F::Mul(a, b); }
};

#if defined(MAG_NTT_SIMD)
// Transposes 4 x 4 blocks of 32-bit elements within each 128-bit lane of
// four vectors (its own inverse).
inline void Transpose32(Vec::T& v0, Vec::T& v1, Vec::T& v2, Vec::T& v3) {
#if defined(__AVX512F__)
  const auto t0 = _mm512_unpacklo_epi32(v0, v1), t1 = _mm512_unpacklo_epi32(v2, v3);
  const auto t2 = _mm512_unpackhi_epi32(v0, v1), t3 = _mm512_unpackhi_epi32(v2, v3);
  v0 = _mm512_unpacklo_epi64(t0, t1);
  v1 = _mm512_unpackhi_epi64(t0, t1);
  v2 = _mm512_unpacklo_epi64(t2, t3);
  v3 = _mm512_unpackhi_epi64(t2, t3);
#else
  const auto t0 = _mm256_unpacklo_epi32(v0, v1), t1 = _mm256_unpacklo_epi32(v2, v3);
  const auto t2 = _mm256_unpackhi_epi32(v0, v1), t3 = _mm256_unpackhi_epi32(v2, v3);
  v0 = _mm256_unpacklo_epi64(t0, t1);
  v1 = _mm256_unpackhi_epi64(t0, t1);
  v2 = _mm256_unpacklo_epi64(t2, t3);
  v3 = _mm256_unpackhi_epi64(t2, t3);
#endif
}

// For q = 4: gathers the quarters a0 .. a3 of consecutive blocks of 16 from
// four vectors into one vector each, and back.
inline void GatherQuarters(Vec::T& v0, Vec::T& v1, Vec::T& v2, Vec::T& v3) {
#if defined(__AVX512F__)
  // One block per vector: a 4 x 4 transpose of 128-bit lanes (its own inverse).
  const auto t0 = _mm512_shuffle_i32x4(v0, v1, 0x44), t1 = _mm512_shuffle_i32x4(v0, v1, 0xEE);
  const auto t2 = _mm512_shuffle_i32x4(v2, v3, 0x44), t3 = _mm512_shuffle_i32x4(v2, v3, 0xEE);
  v0 = _mm512_shuffle_i32x4(t0, t2, 0x88);
  v1 = _mm512_shuffle_i32x4(t0, t2, 0xDD);
  v2 = _mm512_shuffle_i32x4(t1, t3, 0x88);
  v3 = _mm512_shuffle_i32x4(t1, t3, 0xDD);
#else
  // Two blocks in four vectors: (A0|A1), (A2|A3), (B0|B1), (B2|B3) become
  // (A0|B0), (A1|B1), (A2|B2), (A3|B3).
  const auto a0 = _mm256_permute2x128_si256(v0, v2, 0x20);
  const auto a1 = _mm256_permute2x128_si256(v0, v2, 0x31);
  const auto a2 = _mm256_permute2x128_si256(v1, v3, 0x20);
  const auto a3 = _mm256_permute2x128_si256(v1, v3, 0x31);
  v0 = a0;
  v1 = a1;
  v2 = a2;
  v3 = a3;
#endif
}

inline void ScatterQuarters(Vec::T& v0, Vec::T& v1, Vec::T& v2, Vec::T& v3) {
#if defined(__AVX512F__)
  GatherQuarters(v0, v1, v2, v3);
#else
  const auto b0 = _mm256_permute2x128_si256(v0, v1, 0x20);  // (A0|A1)
  const auto b2 = _mm256_permute2x128_si256(v0, v1, 0x31);  // (B0|B1)
  const auto b1 = _mm256_permute2x128_si256(v2, v3, 0x20);  // (A2|A3)
  const auto b3 = _mm256_permute2x128_si256(v2, v3, 0x31);  // (B2|B3)
  v0 = b0;
  v1 = b1;
  v2 = b2;
  v3 = b3;
#endif
}

inline Vec::T BroadcastFour(const uint32_t* p) {
#if defined(__AVX512F__)
  return _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
#else
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
#endif
}
#endif

// The radix-4 butterflies on the quarters y0 .. y3 of one block, j < count,
// with the twiddles of each j in wq, w2 and w3.
template <class F, bool kDif>
void Span4(uint32_t* y0, uint32_t* y1, uint32_t* y2, uint32_t* y3, const uint32_t* wq,
           const uint32_t* w2, const uint32_t* w3, size_t count) {
  size_t j = 0;
#if defined(MAG_NTT_SIMD)
  using V = VecField<F>;
  for (; j + Vec::kLanes <= count; j += Vec::kLanes) {
    auto a0 = Vec::Load(y0 + j), a1 = Vec::Load(y1 + j);
    auto a2 = Vec::Load(y2 + j), a3 = Vec::Load(y3 + j);
    if (kDif)
      DifCore<F, V>(a0, a1, a2, a3, Vec::Load(wq + j), Vec::Load(w2 + j), Vec::Load(w3 + j));
    else
      DitCore<F, V>(a0, a1, a2, a3, Vec::Load(wq + j), Vec::Load(w2 + j), Vec::Load(w3 + j));
    Vec::Store(y0 + j, a0);
    Vec::Store(y1 + j, a1);
    Vec::Store(y2 + j, a2);
    Vec::Store(y3 + j, a3);
  }
#endif
  for (; j < count; ++j) {
    uint32_t a0 = y0[j], a1 = y1[j], a2 = y2[j], a3 = y3[j];
    if (kDif)
      DifCore<F, ScalarOps<F>>(a0, a1, a2, a3, wq[j], w2[j], w3[j]);
    else
      DitCore<F, ScalarOps<F>>(a0, a1, a2, a3, wq[j], w2[j], w3[j]);
    y0[j] = a0;
    y1[j] = a1;
    y2[j] = a2;
    y3[j] = a3;
  }
}

// One radix-4 stage (two levels) with quarter q over all blocks of x[0 .. n).
// Quarters of a vector's width and more run along the block; q = 4 and q = 1
// run across blocks, after a transposition.
template <class F, bool kDif>
void Stage4(uint32_t* x, size_t n, size_t q, const uint32_t* tw) {
  size_t s = 0;
#if defined(MAG_NTT_SIMD)
  using V = VecField<F>;
  constexpr size_t L = Vec::kLanes;
  if (q < L && (q == 4 || q == 1)) {
    const Vec::T wq = q == 4 ? BroadcastFour(tw + 4) : Vec::Set(tw[1]);
    const Vec::T w2 = q == 4 ? BroadcastFour(tw + 8) : Vec::Set(tw[2]);
    const Vec::T w3 = q == 4 ? BroadcastFour(tw + 12) : Vec::Set(tw[3]);
    for (; s + 4 * L <= n; s += 4 * L) {
      auto v0 = Vec::Load(x + s), v1 = Vec::Load(x + s + L);
      auto v2 = Vec::Load(x + s + 2 * L), v3 = Vec::Load(x + s + 3 * L);
      if (q == 4)
        GatherQuarters(v0, v1, v2, v3);
      else
        Transpose32(v0, v1, v2, v3);
      if (kDif)
        DifCore<F, V>(v0, v1, v2, v3, wq, w2, w3);
      else
        DitCore<F, V>(v0, v1, v2, v3, wq, w2, w3);
      if (q == 4)
        ScatterQuarters(v0, v1, v2, v3);
      else
        Transpose32(v0, v1, v2, v3);
      Vec::Store(x + s, v0);
      Vec::Store(x + s + L, v1);
      Vec::Store(x + s + 2 * L, v2);
      Vec::Store(x + s + 3 * L, v3);
    }
  }
#endif
  for (; s < n; s += 4 * q) {
    uint32_t* y = x + s;
    Span4<F, kDif>(y, y + q, y + 2 * q, y + 3 * q, tw + q, tw + 2 * q, tw + 3 * q, q);
  }
}

// The radix-2 butterflies on the halves x, y of one block, j < count.
template <class F, bool kDif>
void Span2(uint32_t* x, uint32_t* y, const uint32_t* w, size_t count) {
  size_t j = 0;
#if defined(MAG_NTT_SIMD)
  using V = VecField<F>;
  for (; j + Vec::kLanes <= count; j += Vec::kLanes) {
    const auto u = Vec::Load(x + j), v = Vec::Load(y + j), wj = Vec::Load(w + j);
    if (kDif) {
      Vec::Store(x + j, V::Add(u, v));
      Vec::Store(y + j, V::Mul(V::Sub(u, v), wj));
    } else {
      const auto t = V::Mul(v, wj);
      Vec::Store(x + j, V::Add(u, t));
      Vec::Store(y + j, V::Sub(u, t));
    }
  }
#endif
  for (; j < count; ++j) {
    const uint32_t u = x[j], v = y[j];
    if (kDif) {
      x[j] = F::Add(u, v);
      y[j] = F::Mul(F::Sub(u, v), w[j]);
    } else {
      const uint32_t t = F::Mul(v, w[j]);
      x[j] = F::Add(u, t);
      y[j] = F::Sub(u, t);
    }
  }
}

// The twiddles of the top level of a transform of length n, w^j for j < n/2
// with w a primitive n-th root of unity, made a chunk at a time as they are
// used, so the table need only hold the levels below (half the length).
template <class F>
class TopTwiddles {
 public:
  static constexpr size_t kChunk = 1024;
  // For the powers w^j, start <= j < count (start a multiple of kChunk).
  TopTwiddles(size_t n, size_t count, size_t start = 0) {
    const uint32_t wMont = F::RootOfUnity(n);
    // The first powers in sequence, the rest in strides that do not wait for
    // each other.
    constexpr size_t kRun = 16;
    const size_t fill = std::min(kChunk, count);
    small_[0] = F::kR;
    for (size_t r = 1; r < std::min(fill, kRun); ++r) small_[r] = F::Mul(small_[r - 1], wMont);
    const uint32_t stride = F::Pow(wMont, kRun);
    for (size_t r = kRun; r < fill; ++r) small_[r] = F::Mul(small_[r - kRun], stride);
    step_ = F::Pow(wMont, kChunk);
    quarter_ = n >= 4 ? F::RootOfUnity(4) : F::kR;
    base_ = start == 0 ? F::kR : F::Pow(wMont, start);
  }
  // The next chunk: w^(j0 + r) into out[r], and w^(n/4) times it into
  // times (when given), for r < count; j0 advances by kChunk.
  void Next(uint32_t* out, uint32_t* times, size_t count) {
    for (size_t r = 0; r < count; ++r) out[r] = F::Mul(base_, small_[r]);
    if (times != nullptr)
      for (size_t r = 0; r < count; ++r) times[r] = F::Mul(out[r], quarter_);
    base_ = F::Mul(base_, step_);
  }

 private:
  uint32_t small_[kChunk];
  uint32_t step_, quarter_, base_;
};

int Log2(size_t n) {
  int k = 0;
  while ((size_t(1) << k) < n) ++k;
  return k;
}

// The full transform of length len (natural order in, bit-reversed out) on
// each block of len in x[0 .. total), with the twiddles of the table. Levels
// longer than the cached block pass over all of x; the shorter ones run on
// groups of blocks that fill the cached block, one group after the other,
// so the short quarters of small blocks still fill whole vectors. An odd
// number of levels takes its single radix-2 level first, so the stages
// always end with quarters 4 and 1.
template <class F>
void ForwardBlocks(uint32_t* x, size_t total, size_t len, const uint32_t* tw) {
  if (len < 2) return;
  if (Log2(len) % 2 == 1) {
    for (size_t b = 0; b < total; b += len)
      Span2<F, true>(x + b, x + b + len / 2, tw + len / 2, len / 2);
    Checkpoint(total);
    ForwardBlocks<F>(x, total, len / 2, tw);
    return;
  }
  if (len > kCachedBlock) {
    Stage4<F, true>(x, total, len / 4, tw);
    Checkpoint(total);
    ForwardBlocks<F>(x, total, len / 4, tw);
    return;
  }
  for (size_t g = 0; g < total; g += kCachedBlock) {
    const size_t size = std::min(kCachedBlock, total - g);
    for (size_t q = len / 4; q >= 1; q /= 4) Stage4<F, true>(x + g, size, q, tw);
    Checkpoint(size * size_t(Log2(len) / 2));
  }
}

// Bit-reversed order in, natural out, on each block: the forward transform
// by decimation in time (its output read at index -k gives the inverse).
template <class F>
void InverseBlocks(uint32_t* x, size_t total, size_t len, const uint32_t* tw) {
  if (len < 2) return;
  if (Log2(len) % 2 == 1) {
    InverseBlocks<F>(x, total, len / 2, tw);
    for (size_t b = 0; b < total; b += len)
      Span2<F, false>(x + b, x + b + len / 2, tw + len / 2, len / 2);
    Checkpoint(total);
    return;
  }
  if (len > kCachedBlock) {
    InverseBlocks<F>(x, total, len / 4, tw);
    Stage4<F, false>(x, total, len / 4, tw);
    Checkpoint(total);
    return;
  }
  for (size_t g = 0; g < total; g += kCachedBlock) {
    const size_t size = std::min(kCachedBlock, total - g);
    for (size_t q = 1; q < len; q *= 4) Stage4<F, false>(x + g, size, q, tw);
    Checkpoint(size * size_t(Log2(len) / 2));
  }
}

// The top level of a transform of length n, its twiddles from TopTwiddles;
// the levels below come from the table tw (of length n / 2). Returns the
// length of the blocks it leaves for the levels below.
template <class F, bool kDif>
size_t TopLevel(uint32_t* x, size_t n, const uint32_t* tw) {
  if (n < 2) return n;
  const bool radix2 = Log2(n) % 2 == 1;
  const size_t count = radix2 ? n / 2 : n / 4;
  constexpr size_t kChunk = TopTwiddles<F>::kChunk;
  ParallelRanges(count, ParallelPieces(n), kChunk, [&](size_t from, size_t to) {
    TopTwiddles<F> top(n, count, from);
    uint32_t w[kChunk], w3[kChunk];
    for (size_t j = from; j < to; j += kChunk) {
      const size_t c = std::min(kChunk, to - j);
      if (radix2) {
        top.Next(w, nullptr, c);
        Span2<F, kDif>(x + j, x + n / 2 + j, w, c);
      } else {
        top.Next(w, w3, c);
        const size_t q = n / 4;
        Span4<F, kDif>(x + j, x + q + j, x + 2 * q + j, x + 3 * q + j, tw + q + j, w, w3, c);
      }
      Checkpoint(n / count * c);
    }
  });
  return count;
}

// Transforms of length 3m (m a power of two) take one radix-3 level at the
// top: with w a primitive 3m-th root of unity and e = w^m a cube root of
// unity, the forward one turns the thirds x0, x1, x2 into
//     x0 + x1 + x2,  (x0 + e x1 + e^2 x2) w^j,  (x0 + e^2 x1 + e x2) w^2j
// and transforms each third (length m, root w^3) as usual; the inverse
// side transforms each third back and joins them with the forward twiddles
//     f0 + f1 + f2,  f0 + e f1 + e^2 f2,  f0 + e^2 f1 + e f2   (f_s = w^sj x_s)
// which gives the forward transform of the spectrum, read backwards like the
// power-of-two one. e^2 = -1 - e saves two of the four products by e.
template <class F, bool kDif>
void Radix3Level(uint32_t* x, size_t m, size_t n) {
  const uint32_t e = F::RootOfUnity(3);
  uint32_t* x1 = x + m;
  uint32_t* x2 = x + 2 * m;
  constexpr size_t kChunk = TopTwiddles<F>::kChunk;
  ParallelRanges(m, ParallelPieces(n), kChunk, [&](size_t from, size_t to) {
  TopTwiddles<F> top(n, m, from);
  uint32_t w1[kChunk], w2[kChunk];
  for (size_t j0 = from; j0 < to; j0 += kChunk) {
    const size_t c = std::min(kChunk, to - j0);
    top.Next(w1, nullptr, c);
    for (size_t r = 0; r < c; ++r) w2[r] = F::Mul(w1[r], w1[r]);
    size_t r = 0;
    auto butterfly = [e](auto& a, auto& b, auto& d, auto t1, auto t2, auto ops) {
      using Ops = decltype(ops);
      if (!kDif) {
        b = Ops::Mul(b, t1);
        d = Ops::Mul(d, t2);
      }
      const auto eb = Ops::Mul(b, Ops::Set(e)), ed = Ops::Mul(d, Ops::Set(e));
      const auto sum = Ops::Add(b, d);
      const auto first = Ops::Sub(Ops::Sub(eb, d), ed);   // e b + e^2 d
      const auto second = Ops::Sub(Ops::Sub(ed, b), eb);  // e^2 b + e d
      const auto y0 = Ops::Add(a, sum);
      auto y1 = Ops::Add(a, first), y2 = Ops::Add(a, second);
      if (kDif) {
        y1 = Ops::Mul(y1, t1);
        y2 = Ops::Mul(y2, t2);
      }
      a = y0;
      b = y1;
      d = y2;
    };
#if defined(MAG_NTT_SIMD)
    struct VOps : VecField<F> {
      static Vec::T Set(uint32_t v) { return Vec::Set(v); }
    };
    for (; r + Vec::kLanes <= c; r += Vec::kLanes) {
      const size_t j = j0 + r;
      auto a = Vec::Load(x + j), b = Vec::Load(x1 + j), d = Vec::Load(x2 + j);
      butterfly(a, b, d, Vec::Load(w1 + r), Vec::Load(w2 + r), VOps{});
      Vec::Store(x + j, a);
      Vec::Store(x1 + j, b);
      Vec::Store(x2 + j, d);
    }
#endif
    struct SOps : ScalarOps<F> {
      static uint32_t Set(uint32_t v) { return v; }
    };
    for (; r < c; ++r) {
      const size_t j = j0 + r;
      butterfly(x[j], x1[j], x2[j], w1[r], w2[r], SOps{});
    }
    Checkpoint(3 * c);
  }
  });
}

// Decimal limbs are below every prime; binary words are reduced first.
template <class F, bool kBinary>
void Load(uint32_t* x, size_t n, const uint32_t* a, size_t na) {
  // In runs with checkpoints between them: x is often fresh memory, whose
  // first touch costs more than the copy.
  constexpr size_t kRun = size_t(1) << 20;
  ParallelRanges(n, ParallelPieces(n), size_t(1) << 12, [&](size_t rangeFrom, size_t rangeTo) {
    for (size_t from = rangeFrom; from < rangeTo; from += kRun) {
      const size_t to = std::min(rangeTo, from + kRun), copied = std::clamp(na, from, to);
      if (kBinary) {
        // A word is below 3p: at most two subtractions, each kept only when it
        // does not wrap (the wrapped difference is the larger number).
        for (size_t k = from; k < copied; ++k) {
          const uint32_t once = std::min(a[k], uint32_t(a[k] - F::kP));
          x[k] = std::min(once, uint32_t(once - F::kP));
        }
      } else {
        std::memcpy(x + from, a + from, (copied - from) * sizeof(uint32_t));
      }
      std::fill(x + copied, x + to, 0u);
      Checkpoint(2 * (to - from));
    }
  });
}

// dst[0 .. n) = src[0 .. n), in runs with checkpoints between them.
void CopyWords(uint32_t* dst, const uint32_t* src, size_t n) {
  constexpr size_t kRun = size_t(1) << 20;
  ParallelRanges(n, ParallelPieces(n), size_t(1) << 12, [&](size_t rangeFrom, size_t rangeTo) {
    for (size_t from = rangeFrom; from < rangeTo; from += kRun) {
      const size_t count = std::min(kRun, rangeTo - from);
      std::memcpy(dst + from, src + from, count * sizeof(uint32_t));
      Checkpoint(2 * count);
    }
  });
}

// The span of j < q in each block of len: ranges of the blocks x span
// index space (blocks * q) for the threads, block b's part [j0, j0 + c)
// handed to body(b, j0, c) in pieces of at most 2^16 between checkpoints.
template <class Body>
void SharedSpans(size_t total, size_t len, size_t q, size_t pieces, size_t wordsPerJ, const Body& body) {
  const size_t blocks = total / len;
  ParallelRanges(blocks * q, pieces, std::min<size_t>(q, 512), [&](size_t from, size_t to) {
    constexpr size_t kSpan = size_t(1) << 16;
    for (size_t at = from; at < to;) {
      const size_t b = at / q, j0 = at % q;
      const size_t c = std::min({to - at, q - j0, kSpan});
      body(b * len, j0, c);
      Checkpoint(wordsPerJ * c);
      at += c;
    }
  });
}

// ForwardBlocks and InverseBlocks with the threads: while the blocks are
// fewer than the pieces, each level's butterflies are cut along the blocks;
// below, groups of whole blocks go to the threads.
template <class F>
void ForwardShared(uint32_t* x, size_t total, size_t len, const uint32_t* tw) {
  const size_t pieces = ParallelPieces(total);
  for (; pieces > 1 && len >= 64 && total / len < pieces;) {
    if (Log2(len) % 2 == 1) {
      const size_t h = len / 2;
      SharedSpans(total, len, h, pieces, 2, [&](size_t b, size_t j0, size_t c) {
        Span2<F, true>(x + b + j0, x + b + h + j0, tw + h + j0, c);
      });
      len = h;
    } else {
      const size_t q = len / 4;
      SharedSpans(total, len, q, pieces, 4, [&](size_t b, size_t j0, size_t c) {
        uint32_t* y = x + b + j0;
        Span4<F, true>(y, y + q, y + 2 * q, y + 3 * q, tw + q + j0, tw + 2 * q + j0, tw + 3 * q + j0, c);
      });
      len = q;
    }
  }
  ParallelRanges(total, pieces, len, [&](size_t from, size_t to) {
    ForwardBlocks<F>(x + from, to - from, len, tw);
  });
}

template <class F>
void InverseShared(uint32_t* x, size_t total, size_t len, const uint32_t* tw) {
  const size_t pieces = ParallelPieces(total);
  size_t levels[64];
  int count = 0;
  for (; pieces > 1 && len >= 64 && total / len < pieces; ++count) {
    levels[count] = len;
    len = Log2(len) % 2 == 1 ? len / 2 : len / 4;
  }
  ParallelRanges(total, pieces, len, [&](size_t from, size_t to) {
    InverseBlocks<F>(x + from, to - from, len, tw);
  });
  while (count > 0) {
    len = levels[--count];
    if (Log2(len) % 2 == 1) {
      const size_t h = len / 2;
      SharedSpans(total, len, h, pieces, 2, [&](size_t b, size_t j0, size_t c) {
        Span2<F, false>(x + b + j0, x + b + h + j0, tw + h + j0, c);
      });
    } else {
      const size_t q = len / 4;
      SharedSpans(total, len, q, pieces, 4, [&](size_t b, size_t j0, size_t c) {
        uint32_t* y = x + b + j0;
        Span4<F, false>(y, y + q, y + 2 * q, y + 3 * q, tw + q + j0, tw + 2 * q + j0, tw + 3 * q + j0, c);
      });
    }
  }
}

// The whole transforms of length n, a power of two or three times one.
template <class F>
void WholeForward(uint32_t* x, size_t n, const uint32_t* tw) {
  const size_t parts = n % 3 == 0 ? 3 : 1;
  const size_t m = n / parts;
  if (parts == 3) Radix3Level<F, true>(x, m, n);
  size_t below = m;
  for (size_t part = 0; part < parts; ++part) below = TopLevel<F, true>(x + part * m, m, tw);
  // The top level leaves halves (radix 2) or quarters (radix 4) of m.
  ForwardShared<F>(x, n, below, tw);
}

template <class F>
void WholeInverse(uint32_t* x, size_t n, const uint32_t* tw) {
  const size_t parts = n % 3 == 0 ? 3 : 1;
  const size_t m = n / parts;
  const size_t below = m < 2 ? m : (Log2(m) % 2 == 1 ? m / 2 : m / 4);
  InverseShared<F>(x, n, below, tw);
  for (size_t part = 0; part < parts; ++part) TopLevel<F, false>(x + part * m, m, tw);
  if (parts == 3) Radix3Level<F, false>(x, m, n);
}

// The cyclic convolution modulo F of a and b (or of a with itself when b is
// null), left in x[0 .. n); y is a second buffer of n words. n is a power of
// two or three times one.
template <class F, bool kBinary>
void Convolve(uint32_t* x, uint32_t* y, size_t n, const uint32_t* a, size_t na, const uint32_t* b,
              size_t nb, const uint32_t* transformedB = nullptr) {
  const size_t powerOfTwo = n % 3 == 0 ? n / 3 : n;
  Twiddles<F> twiddles;
  const uint32_t* tw = twiddles.For(std::max<size_t>(powerOfTwo / 2, 1));
  Load<F, kBinary>(x, n, a, na);
  WholeForward<F>(x, n, tw);
  // Two Montgomery products divide by R^2; the factor R^2 / n also undoes the
  // length the inverse transform multiplies by.
  const uint32_t scale = F::InverseScale(n);
  const uint32_t* other = x;
  if (transformedB != nullptr) {
    other = transformedB;
  } else if (b != nullptr) {
    Load<F, kBinary>(y, n, b, nb);
    WholeForward<F>(y, n, tw);
    other = y;
  }
  const size_t pieces = ParallelPieces(n);
  ParallelRanges(n, pieces, 1024, [&](size_t from, size_t to) {
    size_t k = from;
#if defined(MAG_NTT_SIMD)
    using V = VecField<F>;
    const auto scaleV = Vec::Set(scale);
    for (; k + Vec::kLanes <= to; k += Vec::kLanes)
      Vec::Store(x + k, V::Mul(V::Mul(Vec::Load(x + k), Vec::Load(other + k)), scaleV));
#endif
    for (; k < to; ++k) x[k] = F::Mul(F::Mul(x[k], other[k]), scale);
    Checkpoint(to - from);
  });
  WholeInverse<F>(x, n, tw);
  // The inverse transform is the forward one read backwards: c_k sits at -k.
  ParallelRanges((n - 1) / 2, pieces, 1024, [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) std::swap(x[1 + i], x[n - 1 - i]);
    Checkpoint(2 * (to - from));
  });
}

// Garner's constants: p1^-1 mod p2 and (p1 p2)^-1 mod p3, and p1 p2 in limbs.
constexpr uint64_t kP1 = F1::kP, kP2 = F2::kP, kP3 = F3::kP;
constexpr uint64_t kInvP1ModP2 = PowMod(kP1 % kP2, kP2 - 2, kP2);
constexpr uint64_t kInvP12ModP3 = PowMod((kP1 % kP3) * (kP2 % kP3) % kP3, kP3 - 2, kP3);
constexpr uint64_t kP12 = kP1 * kP2;  // below 2^62
constexpr uint64_t kP12Limb0 = kP12 % kBase;
constexpr uint64_t kP12Limb1 = kP12 / kBase % kBase;
constexpr uint64_t kP12Limb2 = kP12 / kBase / kBase;
static_assert(kP12 < (uint64_t(1) << 62));

// The Montgomery forms of Garner's constants: a product with them multiplies
// by the constant and, for p3, also undoes the two reductions by R below.
constexpr uint32_t kInvP1ModP2Mont = uint32_t(kInvP1ModP2 * F2::kR % kP2);
constexpr uint32_t kInvP12ModP3Mont = uint32_t(kInvP12ModP3 * F3::kR2 % kP3);

// The coefficient with residues r1, r2, r3 is low + p1 p2 t3, where low is
// its residue modulo p1 p2 (below 2^62) and t3 < p3.
inline void Garner(uint32_t r1, uint32_t r2, uint32_t r3, uint64_t& low, uint64_t& t3) {
  const uint32_t r1mod2 = r1 >= kP2 ? uint32_t(r1 - kP2) : r1;  // p1 < 2 p2
  const uint64_t t2 = F2::Mul(F2::Sub(r2, r1mod2), kInvP1ModP2Mont);
  low = r1 + kP1 * t2;
  // (r3 - low) / R^2 * (p1 p2)^-1 R^2; low < 2^62 < p3 R, so Reduce takes it.
  t3 = F3::Mul(F3::Sub(F3::Reduce(r3), F3::Reduce(low)), kInvP12ModP3Mont);
}

// The coefficient with residues r1, r2, r3 in limbs d0 + d1 B + d2 B^2 (d0,
// d1 below B; d2, below 2^34, is a carry like the others).
inline void CoefficientLimbs(uint32_t r1, uint32_t r2, uint32_t r3, uint32_t& d0, uint32_t& d1,
                             uint64_t& d2) {
  uint64_t low, t3;
  Garner(r1, r2, r3, low, t3);
  const uint64_t s0 = low % kBase + t3 * kP12Limb0;
  d0 = uint32_t(s0 % kBase);
  const uint64_t s1 = low / kBase + t3 * kP12Limb1 + s0 / kBase;
  d1 = uint32_t(s1 % kBase);
  d2 = t3 * kP12Limb2 + s1 / kBase;
}

#if defined(__AVX512F__) && defined(__AVX512DQ__)
#define MAG_NTT_VECTOR_LIMBS 1
constexpr size_t kLimbLanes = 16;

// q = x div B and x mod B for x < 2^62 in 64-bit lanes whose quotient fits
// 32 bits: the quotient from doubles (within one of the truth, as x loses at
// most 2^9 in the conversion), then corrected by the remainder.
inline __m512i DivModBase(__m512i x, __m512i& rem) {
  const __m512i base = _mm512_set1_epi64(kBase);
  const __m512d approx = _mm512_mul_pd(_mm512_cvtepu64_pd(x), _mm512_set1_pd(1e-9));
  __m512i q = _mm512_cvttpd_epu64(_mm512_roundscale_pd(approx, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
  rem = _mm512_sub_epi64(x, _mm512_mul_epu32(q, base));
  const __mmask8 under = _mm512_cmplt_epi64_mask(rem, _mm512_setzero_si512());
  rem = _mm512_mask_add_epi64(rem, under, rem, base);
  q = _mm512_mask_sub_epi64(q, under, q, _mm512_set1_epi64(1));
  const __mmask8 over = _mm512_cmpge_epi64_mask(rem, base);
  rem = _mm512_mask_sub_epi64(rem, over, rem, base);
  return _mm512_mask_add_epi64(q, over, q, _mm512_set1_epi64(1));
}

// CoefficientLimbs for sixteen coefficients. Garner's steps stay in 32-bit
// lanes: t3 = (r3 - (r1 + p1 t2)) (p1 p2)^-1 mod p3 takes p1 t2 mod p3 as one
// more Montgomery product. Then in 64-bit lanes, with p1 and p1 p2 in limbs,
//     value = r1 + t2 p1 + t3 p1 p2 = col0 + col1 B + col2 B^2,
// col0 = r1 + t2 p1_0 + t3 (p1p2)_0 < 2^62, col1 = t2 p1_1 + t3 (p1p2)_1.
inline void VectorLimbs(const uint32_t* x1, const uint32_t* x2, const uint32_t* x3, uint32_t* d0,
                        uint32_t* d1, uint64_t* d2) {
  constexpr uint32_t kP1ModP3Mont = F3::ToMontConst(kP1 % kP3);
  constexpr uint32_t kInvP12ModP3R = F3::ToMontConst(kInvP12ModP3);
  using V2 = VecField<F2>;
  using V3 = VecField<F3>;
  const __m512i r1 = Vec::Load(x1), r2 = Vec::Load(x2), r3 = Vec::Load(x3);
  const __m512i r1mod2 = Vec::Min32(r1, Vec::Sub32(r1, Vec::Set(uint32_t(kP2))));
  const __m512i t2 = V2::Mul(V2::Sub(r2, r1mod2), Vec::Set(kInvP1ModP2Mont));
  const __m512i r1mod3 = Vec::Min32(r1, Vec::Sub32(r1, Vec::Set(uint32_t(kP3))));
  const __m512i low3 = V3::Add(r1mod3, V3::Mul(t2, Vec::Set(kP1ModP3Mont)));
  const __m512i t3 = V3::Mul(V3::Sub(r3, low3), Vec::Set(kInvP12ModP3R));
  for (int half = 0; half < 2; ++half) {
    auto widen = [half](__m512i v) {
      return _mm512_cvtepu32_epi64(half == 0 ? _mm512_castsi512_si256(v)
                                             : _mm512_extracti64x4_epi64(v, 1));
    };
    const __m512i a1 = widen(r1), a2 = widen(t2), a3 = widen(t3);
    const __m512i col0 = _mm512_add_epi64(
        a1, _mm512_add_epi64(_mm512_mul_epu32(a2, _mm512_set1_epi64(kP1 % kBase)),
                             _mm512_mul_epu32(a3, _mm512_set1_epi64(kP12Limb0))));
    __m512i col1 = _mm512_add_epi64(_mm512_mul_epu32(a2, _mm512_set1_epi64(kP1 / kBase)),
                                    _mm512_mul_epu32(a3, _mm512_set1_epi64(kP12Limb1)));
    __m512i limb0, limb1;
    col1 = _mm512_add_epi64(col1, DivModBase(col0, limb0));
    const __m512i carry = DivModBase(col1, limb1);
    const __m512i col2 = _mm512_add_epi64(_mm512_mul_epu32(a3, _mm512_set1_epi64(kP12Limb2)), carry);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d0 + 8 * half), _mm512_cvtepi64_epi32(limb0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d1 + 8 * half), _mm512_cvtepi64_epi32(limb1));
    _mm512_storeu_si512(d2 + 8 * half, col2);
  }
}
static_assert(kP1 / kBase < kBase && kP12Limb2 < 8, "the columns' bounds above");
#endif

// r[0 .. len) from the residues of the coefficients modulo the three primes
// (x1 may be r itself: each r[k] is read before it is written).
// Returns the carry left above limb len - 1, as carries into len and len + 1.
// Block by block: first the limbs of each coefficient, which do not depend on
// each other (and run on vectors where the copy has them), then the carries.
std::pair<uint64_t, uint64_t> Recombine(Limb* r, size_t len, const uint32_t* x1, const uint32_t* x2,
                                        const uint32_t* x3, size_t coefficients) {
  constexpr size_t kBlock = 256;
  constexpr size_t kLimbsPerCheckpoint = 256 * kBlock;
  uint32_t d0[kBlock], d1[kBlock];
  uint64_t d2[kBlock];
  // Limb k sums d0 of coefficient k, d1 of k - 1 and d2 of k - 2 into
  // S = hi B + lo (hi below 12), and takes lo + hi of limb k - 1 and a carry
  // of 0 or 1: the divisions stay off the chain of carries.
  uint64_t d1Last = 0, d2Last = 0, d2BeforeLast = 0, hiLast = 0;
  uint32_t carry = 0;
  for (size_t b = 0; b < len; b += kBlock) {
    const size_t end = std::min(len, b + kBlock);
    const size_t filled = std::clamp(coefficients, b, end);
    size_t k = b;
#if defined(MAG_NTT_VECTOR_LIMBS)
    for (; k + kLimbLanes <= filled; k += kLimbLanes)
      VectorLimbs(x1 + k, x2 + k, x3 + k, d0 + (k - b), d1 + (k - b), d2 + (k - b));
#endif
    for (; k < filled; ++k) CoefficientLimbs(x1[k], x2[k], x3[k], d0[k - b], d1[k - b], d2[k - b]);
    for (; k < end; ++k) d0[k - b] = d1[k - b] = 0, d2[k - b] = 0;
    for (k = b; k < end; ++k) {
      const uint64_t sum = d0[k - b] + d1Last + d2BeforeLast;
      const uint32_t lo = uint32_t(sum % kBase);
      const uint32_t x = lo + uint32_t(hiLast) + carry;  // below 2B
      carry = x >= kBase;
      r[k] = carry ? x - kBase : x;
      hiLast = sum / kBase;
      d1Last = d1[k - b];
      d2BeforeLast = d2Last;
      d2Last = d2[k - b];
    }
    if (end % kLimbsPerCheckpoint == 0) Checkpoint(2 * kLimbsPerCheckpoint);
  }
  return {d1Last + d2BeforeLast + hiLast + carry, d2Last};
}

// Recombine with the threads: each piece is recombined as if it stood alone,
// then the carries out of each piece (into its next two limbs) are added
// into the next one, piece after piece; a carry runs on only through limbs
// of B - 1, so this pass is short.
std::pair<uint64_t, uint64_t> RecombineShared(Limb* r, size_t len, const uint32_t* x1,
                                              const uint32_t* x2, const uint32_t* x3,
                                              size_t coefficients) {
  const size_t pieces = std::min(ParallelPieces(len), len / 2);
  if (pieces <= 1) return Recombine(r, len, x1, x2, x3, coefficients);
  std::vector<std::pair<uint64_t, uint64_t>> carries(pieces);
  auto bound = [&](size_t i) { return len * i / pieces; };
  ParallelFor(pieces, [&](size_t i) {
    const size_t from = bound(i), to = bound(i + 1);
    carries[i] = Recombine(r + from, to - from, x1 + from, x2 + from, x3 + from,
                           std::clamp(coefficients, from, to) - from);
  });
  for (size_t i = 1; i < pieces; ++i) {
    Limb* piece = r + bound(i);
    const size_t n = bound(i + 1) - bound(i);
    uint64_t v = piece[0] + carries[i - 1].first;
    piece[0] = Limb(v % kBase);
    v = piece[1] + carries[i - 1].second + v / kBase;
    piece[1] = Limb(v % kBase);
    uint64_t carry = v / kBase;
    for (size_t k = 2; carry != 0 && k < n; ++k) {
      v = piece[k] + carry;
      piece[k] = Limb(v % kBase);
      carry = v / kBase;
    }
    carries[i].first += carry;
  }
  return carries[pieces - 1];
}

// The same for words in base 2^32. A coefficient low + p1 p2 t3 is below
// 2^62 + 2^93, three 32-bit digits; word k sums digit 0 of coefficient k,
// digit 1 of k - 1, digit 2 of k - 2 and the carry, less than 2^33 + 2^30 + 3,
// so the carry stays below 3 and the loop carries no 128-bit sum along.
void RecombineBinary(uint32_t* r, size_t len, const uint32_t* x1, const uint32_t* x2,
                     const uint32_t* x3, size_t coefficients) {
  uint64_t carry = 0, digit1 = 0, digit2 = 0, nextDigit2 = 0;
  auto put = [&](size_t k, uint64_t d0, uint64_t d1, uint64_t d2) {
    const uint64_t t = d0 + digit1 + digit2 + carry;
    r[k] = uint32_t(t);
    carry = t >> 32;
    digit1 = d1;
    digit2 = nextDigit2;
    nextDigit2 = d2;
  };
  size_t k = 0;
#if defined(MAG_NTT_SIMD)
  // A vector of coefficients at a time. Garner's t2 and t3 stay in 32-bit
  // lanes: low / R mod p3 is r1 / R + t2 (p1 / R). The digits then come from
  // products of 32-bit halves in 64-bit lanes, the even coefficients first:
  //   s = r1 + p1 t2 + (p1 p2 mod 2^32) t3 < 2^62 + 2^31 + 2^63 < 2^64,
  //   rest = s / 2^32 + (p1 p2 div 2^32) t3 < 2^32 + 2^61,
  // digits s mod 2^32, rest mod 2^32 and rest / 2^32.
  using V2 = VecField<F2>;
  using V3 = VecField<F3>;
  const auto one = Vec::Set(1), p2 = Vec::Set(F2::kP), p1 = Vec::Set(uint32_t(kP1));
  const auto invP1 = Vec::Set(kInvP1ModP2Mont), invP12 = Vec::Set(kInvP12ModP3Mont);
  const auto p1ModP3 = Vec::Set(uint32_t(kP1 % kP3));
  const auto p12Low = Vec::Set(uint32_t(kP12)), p12High = Vec::Set(uint32_t(kP12 >> 32));
  auto digits = [&](Vec::T r1, Vec::T t2, Vec::T t3, Vec::T& s, Vec::T& rest) {
    s = Vec::Add64(Vec::Add64(Vec::MulEven(r1, one), Vec::MulEven(t2, p1)),
                   Vec::MulEven(t3, p12Low));
    rest = Vec::Add64(Vec::High(s), Vec::MulEven(t3, p12High));
  };
  alignas(64) uint32_t d0[Vec::kLanes], d1[Vec::kLanes], d2[Vec::kLanes];
  for (; k + Vec::kLanes <= coefficients; k += Vec::kLanes) {
    const auto r1 = Vec::Load(x1 + k);
    const auto r1mod2 = Vec::Min32(r1, Vec::Sub32(r1, p2));  // p1 < 2 p2
    const auto t2 = V2::Mul(V2::Sub(Vec::Load(x2 + k), r1mod2), invP1);
    // r1 and t2 may exceed p3, but each product stays below p3 R.
    const auto lowModP3 = V3::Add(V3::Mul(r1, one), V3::Mul(t2, p1ModP3));
    const auto t3 = V3::Mul(V3::Sub(V3::Mul(Vec::Load(x3 + k), one), lowModP3), invP12);
    Vec::T sEven, restEven, sOdd, restOdd;
    digits(r1, t2, t3, sEven, restEven);
    digits(Vec::High(r1), Vec::High(t2), Vec::High(t3), sOdd, restOdd);
    Vec::Store(d0, Vec::OddFrom(sEven, Vec::Up(sOdd)));
    Vec::Store(d1, Vec::OddFrom(restEven, Vec::Up(restOdd)));
    Vec::Store(d2, Vec::OddFrom(Vec::High(restEven), restOdd));
    for (size_t lane = 0; lane < Vec::kLanes; ++lane) put(k + lane, d0[lane], d1[lane], d2[lane]);
  }
#endif
  for (; k < len; ++k) {
    uint64_t value = 0, top = 0;
    if (k < coefficients) {
      uint64_t low, t3;
      Garner(x1[k], x2[k], x3[k], low, t3);
      const unsigned __int128 v = static_cast<unsigned __int128>(kP12) * t3 + low;
      value = uint64_t(v);
      top = uint64_t(v >> 64);
    }
    put(k, value & 0xFFFFFFFFu, value >> 32, top);
  }
  assert(carry == 0 && digit1 == 0 && digit2 == 0 && nextDigit2 == 0);
}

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
    const size_t powerOfTwo = n % 3 == 0 ? n / 3 : n;
    Twiddles<F> twiddles;
    const uint32_t* tw = twiddles.For(std::max<size_t>(powerOfTwo / 2, 1));
    Load<F, kBinary>(x, n, b, nb);
    WholeForward<F>(x, n, tw);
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
  std::unique_ptr<uint32_t[]> second = FreshWords(coefficients);
  Convolve<F1, kBinary>(x.get(), y.get(), n, a, na, b, nb);
  CopyWords(r, x.get(), coefficients);
  Convolve<F2, kBinary>(x.get(), y.get(), n, a, na, b, nb);
  CopyWords(second.get(), x.get(), coefficients);
  Convolve<F3, kBinary>(x.get(), y.get(), n, a, na, b, nb);
  if (kBinary) {
    RecombineBinary(r, len, r, second.get(), x.get(), coefficients);
  } else {
    [[maybe_unused]] const auto carry = RecombineShared(r, len, r, second.get(), x.get(), coefficients);
    assert(carry.first == 0 && carry.second == 0);
  }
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
  // carry0 + carry1 B times B^n is carry0 + carry1 B modulo B^n - 1.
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
  std::memcpy(r, x.get(), coefficients * sizeof(uint32_t));
  Convolve<F2, true>(x.get(), nullptr, n, a, na, nullptr, nb, prepared + n);
  std::memcpy(second.get(), x.get(), coefficients * sizeof(uint32_t));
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

}  // namespace mag::detail::MAG_NTT_VARIANT
