// The transform's field arithmetic: Montgomery arithmetic modulo each of the
// three primes, their roots of unity, and the twiddle tables (those up to
// kKeptTableLength kept between calls). Part of the transform product of
// MagNttCore.h, compiled once per instruction set with it.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>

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
// With threads, from this length of a power-of-two transform on (of each
// third for three times one), the levels above blocks of kColumnBlock words
// run in one pass over column chunks of kColumnChunk words (ColumnLevels)
// instead of one pass per level or two over the whole buffer; the blocks
// left fit the core's own cache. Measured on 8 threads, the same products
// both ways in turns in one process (load 12 to 15): 2^21 (10^6 limbs each)
// 0.0130 against 0.0137 s, 3 * 2^21 (3 * 10^6) 0.045 against 0.050 and
// 0.064 against 0.064, 3 * 2^22 (6 * 10^6) 0.109 against 0.107, 3 * 2^23
// (10^8 digits) 0.278 against 0.338; at 3 * 2^20 (10^7 digits, its buffers
// mostly in the shared cache) 0.0226 against 0.0220 and 0.061 against 0.054,
// so from 2^21 on. With chunks of 64 words a 10^8-digit convolution took
// 46-48 ms on 8 threads, with 256 40-45 ms, with 512 40-42 ms.
//
// At 3 * 2^24 and 3 * 2^25 (256 and 512 rows of each third) a chunk of 256
// columns is 768 KB and 1.5 MB over the three parts, with its twiddle rows
// beside it, more than the core's 1 MB L2: past kColumnChunkBytes the chunks
// are 128 words wide (ColumnChunkWidth).
// Squares at 3 * 2^25 on 8 threads, both widths in turns in one process,
// medians of 9 (load 5-7): 256 words 0.508 and 0.534 s, 128 words 0.488 and
// 0.499 s; 64 words (in separate processes) no better than 256. At 3 * 2^24,
// medians of 15: 0.256 against 0.253 s. At 3 * 2^23 (10^8 digits, 128 rows)
// 128 words gave 0.1227 against 0.1239 s with 256, no gain, so it keeps 256.
constexpr size_t kColumnsFrom = size_t(1) << 21;
constexpr size_t kColumnBlock = size_t(1) << 16;
constexpr size_t kColumnChunk = 256;
constexpr size_t kColumnChunkBytes = size_t(512) << 10;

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

}  // namespace

}  // namespace mag::detail::MAG_NTT_VARIANT
