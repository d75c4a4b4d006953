// 128-bit integers for the kernels: the products of two 64-bit words, their
// sums and the divisions of such sums.
//
// U128 and I128 are the compiler's unsigned __int128 and __int128 where it
// has them (GCC and clang on 64-bit targets). Elsewhere (MSVC) they are the
// classes below, which give the same results with two 64-bit words: their
// 64x64 product and 128/64 division use _umul128 and _udiv128 on MSVC x64
// and a portable form on any other compiler. Defining MAG_PORTABLE_WIDE
// takes the classes everywhere; the clang build of CI does, so the kernels
// are checked with them too.
#pragma once

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>
#include <type_traits>

#if defined(_MSC_VER) && defined(_M_X64) && !defined(__clang__)
#include <intrin.h>
#define MAG_WIDE_MSVC_X64 1
#endif

namespace mag {

namespace wide {

// a * b = hi 2^64 + the value returned.
constexpr uint64_t MulWide(uint64_t a, uint64_t b, uint64_t& hi) {
#if defined(MAG_WIDE_MSVC_X64)
  if (!std::is_constant_evaluated()) return _umul128(a, b, &hi);
#endif
  const uint64_t a0 = uint32_t(a), a1 = a >> 32, b0 = uint32_t(b), b1 = b >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  // The middle column: at most 3 (2^32 - 1) below 2^34, no overflow.
  const uint64_t middle = (p00 >> 32) + uint32_t(p01) + uint32_t(p10);
  hi = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
  return (middle << 32) | uint32_t(p00);
}

// An unsigned 128-bit integer with the arithmetic of unsigned __int128
// (every operation modulo 2^128).
class PortableU128 {
 public:
  constexpr PortableU128() = default;
  // From any integer, as the built-in conversion: a negative value wraps.
  template <std::integral T>
  constexpr PortableU128(T v)  // NOLINT: implicit like the built-in type
      : hi_(std::is_signed_v<T> && v < 0 ? ~uint64_t(0) : 0), lo_(uint64_t(v)) {}
  // As the built-in conversion: the integer part, for 0 <= v < 2^128.
  explicit constexpr PortableU128(double v)
      : hi_(uint64_t(v / 18446744073709551616.0)),
        lo_(uint64_t(v - double(uint64_t(v / 18446744073709551616.0)) * 18446744073709551616.0)) {}
  static constexpr PortableU128 FromWords(uint64_t hi, uint64_t lo) {
    PortableU128 r;
    r.hi_ = hi;
    r.lo_ = lo;
    return r;
  }

  constexpr uint64_t High() const { return hi_; }
  constexpr uint64_t Low() const { return lo_; }

  template <std::integral T>
  explicit constexpr operator T() const {
    return T(lo_);
  }
  explicit constexpr operator bool() const { return (hi_ | lo_) != 0; }
  explicit operator double() const { return double(hi_) * 18446744073709551616.0 + double(lo_); }

  friend constexpr bool operator==(const PortableU128&, const PortableU128&) = default;
  friend constexpr std::strong_ordering operator<=>(const PortableU128& a, const PortableU128& b) {
    if (a.hi_ != b.hi_) return a.hi_ <=> b.hi_;
    return a.lo_ <=> b.lo_;
  }

  friend constexpr PortableU128 operator+(const PortableU128& a, const PortableU128& b) {
    const uint64_t lo = a.lo_ + b.lo_;
    return FromWords(a.hi_ + b.hi_ + (lo < a.lo_), lo);
  }
  friend constexpr PortableU128 operator-(const PortableU128& a, const PortableU128& b) {
    return FromWords(a.hi_ - b.hi_ - (a.lo_ < b.lo_), a.lo_ - b.lo_);
  }
  friend constexpr PortableU128 operator-(const PortableU128& a) { return PortableU128() - a; }
  friend constexpr PortableU128 operator*(const PortableU128& a, const PortableU128& b) {
    uint64_t hi = 0;
    const uint64_t lo = MulWide(a.lo_, b.lo_, hi);
    return FromWords(hi + a.hi_ * b.lo_ + a.lo_ * b.hi_, lo);
  }
  friend constexpr PortableU128 operator/(const PortableU128& a, const PortableU128& b) {
    PortableU128 q, r;
    DivMod(a, b, q, r);
    return q;
  }
  friend constexpr PortableU128 operator%(const PortableU128& a, const PortableU128& b) {
    PortableU128 q, r;
    DivMod(a, b, q, r);
    return r;
  }
  friend constexpr PortableU128 operator<<(const PortableU128& a, int n) {
    if (n == 0) return a;
    if (n >= 64) return FromWords(a.lo_ << (n - 64), 0);
    return FromWords((a.hi_ << n) | (a.lo_ >> (64 - n)), a.lo_ << n);
  }
  friend constexpr PortableU128 operator>>(const PortableU128& a, int n) {
    if (n == 0) return a;
    if (n >= 64) return FromWords(0, a.hi_ >> (n - 64));
    return FromWords(a.hi_ >> n, (a.lo_ >> n) | (a.hi_ << (64 - n)));
  }
  friend constexpr PortableU128 operator|(const PortableU128& a, const PortableU128& b) {
    return FromWords(a.hi_ | b.hi_, a.lo_ | b.lo_);
  }
  friend constexpr PortableU128 operator&(const PortableU128& a, const PortableU128& b) {
    return FromWords(a.hi_ & b.hi_, a.lo_ & b.lo_);
  }
  friend constexpr PortableU128 operator^(const PortableU128& a, const PortableU128& b) {
    return FromWords(a.hi_ ^ b.hi_, a.lo_ ^ b.lo_);
  }

  constexpr PortableU128& operator++() { return *this = *this + 1; }
  constexpr PortableU128& operator--() { return *this = *this - 1; }
  constexpr PortableU128& operator+=(const PortableU128& b) { return *this = *this + b; }
  constexpr PortableU128& operator-=(const PortableU128& b) { return *this = *this - b; }
  constexpr PortableU128& operator*=(const PortableU128& b) { return *this = *this * b; }
  constexpr PortableU128& operator/=(const PortableU128& b) { return *this = *this / b; }
  constexpr PortableU128& operator%=(const PortableU128& b) { return *this = *this % b; }
  constexpr PortableU128& operator<<=(int n) { return *this = *this << n; }
  constexpr PortableU128& operator>>=(int n) { return *this = *this >> n; }
  constexpr PortableU128& operator|=(const PortableU128& b) { return *this = *this | b; }
  constexpr PortableU128& operator&=(const PortableU128& b) { return *this = *this & b; }

  // q = a / b, r = a % b; b must not be zero (as for the built-in type).
  static constexpr void DivMod(const PortableU128& a, const PortableU128& b, PortableU128& q,
                     PortableU128& r) {
    if (b.hi_ == 0) {
      // By one word: the high word first, then (remainder, low word), whose
      // quotient fits a word because the remainder is below the divisor.
      const uint64_t d = b.lo_;
      uint64_t rest = 0;
      const uint64_t qHi = a.hi_ / d;
      rest = a.hi_ % d;
      const uint64_t qLo = DivWide(rest, a.lo_, d, rest);
      q = FromWords(qHi, qLo);
      r = PortableU128(rest);
      return;
    }
    // Two words: the quotient is below 2^64; bit by bit from the highest
    // place the divisor can take.
    q = PortableU128();
    r = a;
    const int shift = std::countl_zero(b.hi_) - std::countl_zero(a.hi_);
    if (a < b) return;
    PortableU128 d = b << shift;
    for (int i = shift; i >= 0; --i) {
      if (r >= d) {
        r -= d;
        q.lo_ |= uint64_t(1) << i;
      }
      d >>= 1;
    }
  }

  // (hi 2^64 + lo) / d for hi < d, with its remainder.
  static constexpr uint64_t DivWide(uint64_t hi, uint64_t lo, uint64_t d, uint64_t& rem) {
#if defined(MAG_WIDE_MSVC_X64)
    if (!std::is_constant_evaluated()) return _udiv128(hi, lo, d, &rem);
#endif
    if (hi == 0) {
      rem = lo % d;
      return lo / d;
    }
    // Bit by bit: the running remainder stays below d, and its doubling
    // may carry out of the word (then it is above d anyway).
    uint64_t q = 0;
    for (int i = 63; i >= 0; --i) {
      const bool carry = (hi >> 63) != 0;
      hi = (hi << 1) | (lo >> 63);
      lo <<= 1;
      if (carry || hi >= d) {
        hi -= d;
        q |= uint64_t(1) << i;
      }
    }
    rem = hi;
    return q;
  }

 private:
  uint64_t hi_ = 0;
  uint64_t lo_ = 0;
};

// A signed 128-bit integer in two's complement over PortableU128, with the
// operations the extended Euclidean algorithm needs: +, -, *, / (truncating
// toward zero, as the built-in type), comparisons.
class PortableI128 {
 public:
  constexpr PortableI128() = default;
  template <std::integral T>
  constexpr PortableI128(T v) : bits_(v) {}  // NOLINT: implicit like the built-in type
  explicit constexpr PortableI128(PortableU128 bits) : bits_(bits) {}

  template <std::integral T>
  explicit constexpr operator T() const {
    return T(bits_);
  }
  constexpr bool Negative() const { return (bits_.High() >> 63) != 0; }

  friend constexpr bool operator==(const PortableI128&, const PortableI128&) = default;
  friend constexpr std::strong_ordering operator<=>(const PortableI128& a, const PortableI128& b) {
    if (a.Negative() != b.Negative())
      return a.Negative() ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.bits_ <=> b.bits_;
  }
  friend constexpr PortableI128 operator+(const PortableI128& a, const PortableI128& b) {
    return PortableI128(a.bits_ + b.bits_);
  }
  friend constexpr PortableI128 operator-(const PortableI128& a, const PortableI128& b) {
    return PortableI128(a.bits_ - b.bits_);
  }
  friend constexpr PortableI128 operator-(const PortableI128& a) { return PortableI128(-a.bits_); }
  friend constexpr PortableI128 operator*(const PortableI128& a, const PortableI128& b) {
    return PortableI128(a.bits_ * b.bits_);
  }
  friend constexpr PortableI128 operator/(const PortableI128& a, const PortableI128& b) {
    const PortableU128 q = a.Magnitude() / b.Magnitude();
    return PortableI128(a.Negative() != b.Negative() ? -q : q);
  }
  friend constexpr PortableI128 operator%(const PortableI128& a, const PortableI128& b) {
    const PortableU128 r = a.Magnitude() % b.Magnitude();
    return PortableI128(a.Negative() ? -r : r);
  }

 private:
  constexpr PortableU128 Magnitude() const { return Negative() ? -bits_ : bits_; }
  PortableU128 bits_;
};

}  // namespace wide

#if defined(__SIZEOF_INT128__) && !defined(MAG_PORTABLE_WIDE)
using U128 = unsigned __int128;
using I128 = __int128;
#else
using U128 = wide::PortableU128;
using I128 = wide::PortableI128;
#endif

}  // namespace mag
