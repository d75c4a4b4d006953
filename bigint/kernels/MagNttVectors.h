// The transform's vectors: sixteen (AVX-512) or eight (AVX2) residues at once,
// the radix-4 butterflies on them and on single residues, and the shuffles
// between the layouts. Part of the transform product of MagNttCore.h.
#pragma once

#include "MagNttField.h"

namespace mag::detail::MAG_NTT_VARIANT {

namespace {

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
  // The lanes of b where mask is all ones, of a where it is zero.
  static T Pick(T a, T b, T mask) { return _mm512_ternarylogic_epi32(mask, b, a, 0xCA); }
  // The lanes in the opposite order.
  static T Reverse(T v) {
    return _mm512_permutexvar_epi32(_mm512_set_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15), v);
  }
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
  static T Pick(T a, T b, T mask) { return _mm256_blendv_epi8(a, b, mask); }
  static T Reverse(T v) { return _mm256_permutevar8x32_epi32(v, _mm256_set_epi32(0, 1, 2, 3, 4, 5, 6, 7)); }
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

}  // namespace

}  // namespace mag::detail::MAG_NTT_VARIANT
