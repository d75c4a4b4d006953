// The transform product, compiled once per instruction set (MagNtt.cpp and
// its siblings include it with MAG_NTT_VARIANT naming the copy); nothing here
// depends on the instruction set but what the compiler makes of the loops.
//
// The limbs of each operand are the coefficients of a polynomial in B = 10^9;
// the product's coefficients are the cyclic convolution of the two coefficient
// sequences, which a transform of length N >= na + nb - 1 computes exactly
// modulo a prime p with 2^k | p - 1. A coefficient of the true convolution is
// at most min(na, nb) * (10^9 - 1)^2 < 2^24 * 10^18 for every product the
// transform takes (na + nb <= 2^25), far below the product of the three primes
// (about 7.7 * 10^27), so the three residues determine it (Garner's form of
// the Chinese remainder theorem); the carries then turn the coefficients into
// limbs.
//
// Arithmetic modulo each prime is Montgomery's with R = 2^32: a product of two
// residues below p < 2^31 is below 2^62, and adding m * p (m < 2^32) keeps it
// below 2^64. Values stay fully reduced (0 .. p - 1) between steps, so sums
// fit in 32 bits. The forward transform runs by decimation in frequency
// (natural order in, bit-reversed out), the inverse by decimation in time
// (bit-reversed in, natural out), so no reordering pass is needed. Above a
// block that fits the cache the transforms recurse into halves, so the
// lower levels run while their data is still cached.

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>

#include "MagInternal.h"

#ifndef MAG_NTT_VARIANT
#error "define MAG_NTT_VARIANT to the namespace of this copy"
#endif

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
    for (int i = 0; i < count; ++i) generates = generates && PowMod(g, (p - 1) / factors[i], p) != 1;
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
};

using F1 = Field<2113929217>;  // 63 * 2^25 + 1
using F2 = Field<2013265921>;  // 15 * 2^27 + 1
using F3 = Field<1811939329>;  // 27 * 2^26 + 1

constexpr int kMaxLog = std::min({F1::kMaxLog, F2::kMaxLog, F3::kMaxLog});

// Transforms up to this length recurse no further but run level by level.
constexpr size_t kCachedBlock = size_t(1) << 16;
// Twiddle tables up to this length are kept between calls (per thread).
constexpr size_t kKeptTableLength = size_t(1) << 20;

// tw[len + j] = w^j in Montgomery form for j < len, w a primitive 2len-th
// root of unity; one table serves every transform length up to its own.
template <class F>
void FillTwiddles(uint32_t* tw, size_t n) {
  if (n < 2) return;
  const size_t half = n / 2;
  const uint32_t w = uint32_t(PowMod(F::kGenerator, (F::kP - 1) / n, F::kP));
  const uint32_t wMont = F::ToMont(w);
  uint32_t* top = tw + half;
  // The first powers in sequence, then strides, so the multiplications of the
  // long run do not wait for each other.
  constexpr size_t kRun = 64;
  const size_t first = std::min(half, kRun);
  top[0] = F::kR;
  for (size_t j = 1; j < first; ++j) top[j] = F::Mul(top[j - 1], wMont);
  if (half > kRun) {
    const uint32_t step = F::ToMont(uint32_t(PowMod(w, kRun, F::kP)));
    for (size_t j = kRun; j < half; ++j) top[j] = F::Mul(top[j - kRun], step);
  }
  for (size_t len = half / 2; len >= 1; len /= 2) {
    for (size_t j = 0; j < len; ++j) tw[len + j] = tw[2 * len + 2 * j];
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
    own_.reset(new uint32_t[n]);
    FillTwiddles<F>(own_.get(), n);
    return own_.get();
  }

 private:
  std::unique_ptr<uint32_t[]> own_;
};

template <class F>
void DifLevel(uint32_t* x, size_t len, const uint32_t* w) {
  uint32_t* y = x + len;
  for (size_t j = 0; j < len; ++j) {
    const uint32_t u = x[j], v = y[j];
    x[j] = F::Add(u, v);
    y[j] = F::Mul(F::Sub(u, v), w[j]);
  }
}

// The inverse butterflies multiply by w^-j = -w^(len - j) (w^len = -1), read
// from the same table backwards.
template <class F>
void DitLevel(uint32_t* x, size_t len, const uint32_t* w) {
  uint32_t* y = x + len;
  {
    const uint32_t u = x[0], v = y[0];
    x[0] = F::Add(u, v);
    y[0] = F::Sub(u, v);
  }
  for (size_t j = 1; j < len; ++j) {
    const uint32_t u = x[j];
    const uint32_t v = F::Mul(y[j], w[len - j]);  // -(y[j] w^-j)
    x[j] = F::Sub(u, v);
    y[j] = F::Add(u, v);
  }
}

template <class F>
void Forward(uint32_t* x, size_t n, const uint32_t* tw) {
  if (n <= kCachedBlock) {
    for (size_t len = n / 2; len >= 2; len /= 2) {
      for (size_t s = 0; s < n; s += 2 * len) DifLevel<F>(x + s, len, tw + len);
    }
    if (n >= 2) {
      for (size_t s = 0; s < n; s += 2) {
        const uint32_t u = x[s], v = x[s + 1];
        x[s] = F::Add(u, v);
        x[s + 1] = F::Sub(u, v);
      }
    }
    return;
  }
  const size_t half = n / 2;
  DifLevel<F>(x, half, tw + half);
  Forward<F>(x, half, tw);
  Forward<F>(x + half, half, tw);
}

template <class F>
void Inverse(uint32_t* x, size_t n, const uint32_t* tw) {
  if (n <= kCachedBlock) {
    if (n >= 2) {
      for (size_t s = 0; s < n; s += 2) {
        const uint32_t u = x[s], v = x[s + 1];
        x[s] = F::Add(u, v);
        x[s + 1] = F::Sub(u, v);
      }
    }
    for (size_t len = 2; len < n; len *= 2) {
      for (size_t s = 0; s < n; s += 2 * len) DitLevel<F>(x + s, len, tw + len);
    }
    return;
  }
  const size_t half = n / 2;
  Inverse<F>(x, half, tw);
  Inverse<F>(x + half, half, tw);
  DitLevel<F>(x, half, tw + half);
}

// Decimal limbs are below every prime; binary words are reduced first.
template <class F, bool kBinary>
void Load(uint32_t* x, size_t n, const uint32_t* a, size_t na) {
  if (kBinary) {
    for (size_t k = 0; k < na; ++k) x[k] = a[k] % F::kP;
  } else {
    std::memcpy(x, a, na * sizeof(uint32_t));
  }
  std::fill(x + na, x + n, 0u);
}

// The cyclic convolution modulo F of a and b (or of a with itself when b is
// null), left in x[0 .. n); y is a second buffer of n words.
template <class F, bool kBinary>
void Convolve(uint32_t* x, uint32_t* y, size_t n, const uint32_t* a, size_t na, const uint32_t* b,
              size_t nb) {
  Twiddles<F> twiddles;
  const uint32_t* tw = twiddles.For(n);
  Load<F, kBinary>(x, n, a, na);
  Forward<F>(x, n, tw);
  // Two Montgomery products divide by R^2; the factor R^2 / n also undoes the
  // length the inverse transform multiplies by.
  const uint32_t scale = uint32_t(uint64_t(F::kR2) * PowMod(n, F::kP - 2, F::kP) % F::kP);
  if (b != nullptr) {
    Load<F, kBinary>(y, n, b, nb);
    Forward<F>(y, n, tw);
    for (size_t k = 0; k < n; ++k) x[k] = F::Mul(F::Mul(x[k], y[k]), scale);
  } else {
    for (size_t k = 0; k < n; ++k) x[k] = F::Mul(F::Mul(x[k], x[k]), scale);
  }
  Inverse<F>(x, n, tw);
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

// r[0 .. len) from the residues of the coefficients modulo the three primes
// (x1 may be r itself: each r[k] is read before it is written).
void Recombine(Limb* r, size_t len, const uint32_t* x1, const uint32_t* x2, const uint32_t* x3,
               size_t coefficients) {
  uint64_t pending0 = 0, pending1 = 0;  // carries into limbs k and k + 1
  for (size_t k = 0; k < len; ++k) {
    uint64_t d0 = 0, d1 = 0, d2 = 0;
    if (k < coefficients) {
      const uint64_t r1 = x1[k];
      const uint64_t r1mod2 = r1 >= kP2 ? r1 - kP2 : r1;  // p1 < 2 p2
      const uint64_t t2 = (x2[k] + kP2 - r1mod2) % kP2 * kInvP1ModP2 % kP2;
      const uint64_t low = r1 + kP1 * t2;  // the value modulo p1 p2
      const uint64_t t3 = (x3[k] + kP3 - low % kP3) % kP3 * kInvP12ModP3 % kP3;
      // value = low + p1 p2 t3, split into limbs d0 + d1 B + d2 B^2 (d2 may
      // exceed a limb; it is a carry like the others).
      const uint64_t s0 = low % kBase + t3 * kP12Limb0;
      d0 = s0 % kBase;
      const uint64_t s1 = low / kBase + t3 * kP12Limb1 + s0 / kBase;
      d1 = s1 % kBase;
      d2 = t3 * kP12Limb2 + s1 / kBase;
    }
    const uint64_t v = pending0 + d0;
    r[k] = Limb(v % kBase);
    pending0 = pending1 + d1 + v / kBase;
    pending1 = d2;
  }
  assert(pending0 == 0 && pending1 == 0);
}

// The same for words in base 2^32.
void RecombineBinary(uint32_t* r, size_t len, const uint32_t* x1, const uint32_t* x2,
                     const uint32_t* x3, size_t coefficients) {
  unsigned __int128 carry = 0;
  for (size_t k = 0; k < len; ++k) {
    if (k < coefficients) {
      const uint64_t r1 = x1[k];
      const uint64_t r1mod2 = r1 >= kP2 ? r1 - kP2 : r1;
      const uint64_t t2 = (x2[k] + kP2 - r1mod2) % kP2 * kInvP1ModP2 % kP2;
      const uint64_t low = r1 + kP1 * t2;
      const uint64_t t3 = (x3[k] + kP3 - low % kP3) % kP3 * kInvP12ModP3 % kP3;
      carry += low;
      carry += static_cast<unsigned __int128>(kP12) * t3;
    }
    r[k] = uint32_t(carry);
    carry >>= 32;
  }
  assert(carry == 0);
}

size_t TransformLength(size_t coefficients) {
  size_t n = 1;
  while (n < coefficients) n *= 2;
  return n;
}

}  // namespace

// r[0 .. na + nb) = a b; b null for the square of a.
template <bool kBinary>
void Product(uint32_t* r, const uint32_t* a, size_t na, const uint32_t* b, size_t nb) {
  const size_t len = b != nullptr ? na + nb : 2 * na;
  assert(len <= (size_t(1) << kMaxLog));
  const size_t coefficients = len - 1;
  const size_t n = TransformLength(coefficients);
  std::unique_ptr<uint32_t[]> x(new uint32_t[n]);
  std::unique_ptr<uint32_t[]> y(b != nullptr ? new uint32_t[n] : nullptr);
  std::unique_ptr<uint32_t[]> second(new uint32_t[coefficients]);
  Convolve<F1, kBinary>(x.get(), y.get(), n, a, na, b, nb);
  std::memcpy(r, x.get(), coefficients * sizeof(uint32_t));
  Convolve<F2, kBinary>(x.get(), y.get(), n, a, na, b, nb);
  std::memcpy(second.get(), x.get(), coefficients * sizeof(uint32_t));
  Convolve<F3, kBinary>(x.get(), y.get(), n, a, na, b, nb);
  if (kBinary)
    RecombineBinary(r, len, r, second.get(), x.get(), coefficients);
  else
    Recombine(r, len, r, second.get(), x.get(), coefficients);
}

void MulNttImpl(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb) {
  Product<false>(r, a, na, b, nb);
}

void SqrNttImpl(Limb* r, const Limb* a, size_t n) { Product<false>(r, a, n, nullptr, 0); }

void MulNttBinaryImpl(uint32_t* r, const uint32_t* a, size_t na, const uint32_t* b, size_t nb) {
  Product<true>(r, a, na, b, nb);
}

}  // namespace mag::detail::MAG_NTT_VARIANT
