// The recombination of the transform's three residues into limbs (or 32-bit
// words): Garner's form of the Chinese remainder theorem and the carries,
// in pieces for the threads. Part of the transform product of MagNttCore.h.
#pragma once

#include "MagNttVectors.h"
#include "MagWide.h"

namespace mag::detail::MAG_NTT_VARIANT {

namespace {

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
// 32 bits. The quotient comes from doubles: x / B in them is off by less
// than 2^-19 (x loses at most 2^9 in the conversion, and 1e-9 and the fused
// product one rounding each), so less a margin of 2^-10 and truncated it is
// q or q - 1, never more (at x < B it truncates towards 0 from above -1).
// One correction by the remainder then suffices.
inline __m512i DivModBase(__m512i x, __m512i& rem) {
  const __m512i base = _mm512_set1_epi64(kBase);
  const __m512d approx = _mm512_fmsub_pd(_mm512_cvtepu64_pd(x), _mm512_set1_pd(1e-9),
                                         _mm512_set1_pd(1.0 / 1024));
  const __m512i q = _mm512_cvttpd_epu64(approx);
  rem = _mm512_sub_epi64(x, _mm512_mul_epu32(q, base));
  const __mmask8 over = _mm512_cmpge_epu64_mask(rem, base);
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

// The carry step of Recombine for eight limbs k .. k + 7 at once. The state
// is kept as vectors of the previous eight limbs: d1 and hi of limb k - 1 in
// lane 7, d2 of k - 2 and k - 1 in lanes 6 and 7, and the carry into limb k.
// Limb k's sum S = d0[k] + d1[k-1] + d2[k-2] = hi B + lo is split on all
// lanes; x = lo + hi[k-1] lies below 2B, so each lane gives out a carry of
// its own (x >= B) or passes one on (x mod B = B - 1), never both. The
// carries in then come from one addition of the lane masks, as in a binary
// adder: ((generate << 1) | in) + propagate, xor propagate.
struct CarryLanes {
  __m512i d1, d2, hi;
  unsigned carry;
};

inline void VectorCarries(const uint32_t* d0, const uint32_t* d1, const uint64_t* d2, Limb* r,
                          CarryLanes& s) {
  const __m512i base = _mm512_set1_epi64(kBase);
  auto widen = [](const uint32_t* p) {
    return _mm512_cvtepu32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  };
  const __m512i d1Now = widen(d1), d2Now = _mm512_loadu_si512(d2);
  const __m512i sum = _mm512_add_epi64(
      widen(d0),
      _mm512_add_epi64(_mm512_alignr_epi64(d1Now, s.d1, 7), _mm512_alignr_epi64(d2Now, s.d2, 6)));
  __m512i lo;
  const __m512i hi = DivModBase(sum, lo);
  const __m512i x = _mm512_add_epi64(lo, _mm512_alignr_epi64(hi, s.hi, 7));
  const __mmask8 generate = _mm512_cmpge_epu64_mask(x, base);
  __m512i limb = _mm512_mask_sub_epi64(x, generate, x, base);
  const __mmask8 propagate = _mm512_cmpeq_epi64_mask(limb, _mm512_set1_epi64(kBase - 1));
  const unsigned added = ((unsigned(generate) << 1) | s.carry) + unsigned(propagate);
  const __mmask8 in = __mmask8((added ^ propagate) & 0xFF);
  limb = _mm512_mask_add_epi64(limb, in, limb, _mm512_set1_epi64(1));
  limb = _mm512_mask_mov_epi64(limb, in & propagate, _mm512_setzero_si512());
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(r), _mm512_cvtepi64_epi32(limb));
  s = {d1Now, d2Now, hi, added >> 8};
}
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
    k = b;
#if defined(MAG_NTT_VECTOR_LIMBS)
    if (k + 8 <= end) {
      CarryLanes lanes{_mm512_set1_epi64(int64_t(d1Last)),
                       _mm512_set_epi64(int64_t(d2Last), int64_t(d2BeforeLast), 0, 0, 0, 0, 0, 0),
                       _mm512_set1_epi64(int64_t(hiLast)), carry};
      for (; k + 8 <= end; k += 8)
        VectorCarries(d0 + (k - b), d1 + (k - b), d2 + (k - b), r + k, lanes);
      alignas(64) uint64_t last[8];
      _mm512_store_si512(last, lanes.d1);
      d1Last = last[7];
      _mm512_store_si512(last, lanes.hi);
      hiLast = last[7];
      _mm512_store_si512(last, lanes.d2);
      d2BeforeLast = last[6];
      d2Last = last[7];
      carry = lanes.carry;
    }
#endif
    for (; k < end; ++k) {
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

// A recombination of len limbs (or words) with the threads: recombine(r,
// from, to) recombines [from, to) as if it stood alone and returns the carry
// it leaves for the next two limbs; then the carries out of each piece are
// added into the next one, piece after piece. A carry runs on only through
// limbs of the base's largest digit, so this pass is short. Returns the
// carry left above the last piece. Limbs are below kRadix, Digit their type.
template <uint64_t kRadix, class Digit, class RecombinePiece>
std::pair<uint64_t, uint64_t> RecombineInPieces(Digit* r, size_t len, const RecombinePiece& recombine) {
  const size_t pieces = std::min(ParallelPieces(len), len / 2);
  if (pieces <= 1) return recombine(r, size_t(0), len);
  std::vector<std::pair<uint64_t, uint64_t>> carries(pieces);
  auto bound = [&](size_t i) { return len * i / pieces; };
  ParallelFor(pieces, [&](size_t i) { carries[i] = recombine(r, bound(i), bound(i + 1)); });
  for (size_t i = 1; i < pieces; ++i) {
    Digit* piece = r + bound(i);
    const size_t n = bound(i + 1) - bound(i);
    // Each carry is below 2^36, so the sums fit in 64 bits.
    uint64_t v = uint64_t(piece[0]) + carries[i - 1].first;
    piece[0] = Digit(v % kRadix);
    v = uint64_t(piece[1]) + carries[i - 1].second + v / kRadix;
    piece[1] = Digit(v % kRadix);
    uint64_t carry = v / kRadix;
    for (size_t k = 2; carry != 0 && k < n; ++k) {
      v = uint64_t(piece[k]) + carry;
      piece[k] = Digit(v % kRadix);
      carry = v / kRadix;
    }
    carries[i].first += carry;
  }
  return carries[pieces - 1];
}

// Recombine with the threads.
std::pair<uint64_t, uint64_t> RecombineShared(Limb* r, size_t len, const uint32_t* x1,
                                              const uint32_t* x2, const uint32_t* x3,
                                              size_t coefficients) {
  return RecombineInPieces<kBase>(r, len, [&](Limb* out, size_t from, size_t to) {
    return Recombine(out + from, to - from, x1 + from, x2 + from, x3 + from,
                     std::clamp(coefficients, from, to) - from);
  });
}

// The same for words in base 2^32. A coefficient low + p1 p2 t3 is below
// 2^62 + 2^93, three 32-bit digits; word k sums digit 0 of coefficient k,
// digit 1 of k - 1, digit 2 of k - 2 and the carry, less than 2^33 + 2^30 + 3,
// so the carry stays below 3 and the loop carries no 128-bit sum along.
// Returns what is left for the words len and len + 1 (below 2^35 and 2^32).
std::pair<uint64_t, uint64_t> RecombineBinaryPiece(uint32_t* r, size_t len, const uint32_t* x1,
                                                   const uint32_t* x2, const uint32_t* x3,
                                                   size_t coefficients) {
  constexpr size_t kWordsPerCheckpoint = size_t(1) << 16;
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
    if ((k + Vec::kLanes) % kWordsPerCheckpoint == 0) Checkpoint(2 * kWordsPerCheckpoint);
  }
#endif
  for (; k < len; ++k) {
    if (k % kWordsPerCheckpoint == 0 && k != 0) Checkpoint(2 * kWordsPerCheckpoint);
    uint64_t value = 0, top = 0;
    if (k < coefficients) {
      uint64_t low, t3;
      Garner(x1[k], x2[k], x3[k], low, t3);
      const U128 v = U128(kP12) * t3 + low;
      value = uint64_t(v);
      top = uint64_t(v >> 64);
    }
    put(k, value & 0xFFFFFFFFu, value >> 32, top);
  }
  return {digit1 + digit2 + carry, nextDigit2};
}

// RecombineBinaryPiece with the threads. The whole product leaves nothing
// over.
void RecombineBinary(uint32_t* r, size_t len, const uint32_t* x1, const uint32_t* x2,
                     const uint32_t* x3, size_t coefficients) {
  [[maybe_unused]] const auto left =
      RecombineInPieces<uint64_t(1) << 32>(r, len, [&](uint32_t* out, size_t from, size_t to) {
        return RecombineBinaryPiece(out + from, to - from, x1 + from, x2 + from, x3 + from,
                                    std::clamp(coefficients, from, to) - from);
      });
  assert(left.first == 0 && left.second == 0);
}

}  // namespace

}  // namespace mag::detail::MAG_NTT_VARIANT
