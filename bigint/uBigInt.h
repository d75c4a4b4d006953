// uBigInt — a value type over the procedures of uBigIntCore.
//
//   TBigInt a = "123456789012345678901234567890"_big;
//   TBigInt b = pow(a, 5) % 1000000007;
//   std::cout << gcd(a, b) << '\n';
//
// Every operation is one call of the procedure of the same meaning
// (a + b is BigAdd, a / b is BigDiv, pow is BigPower, ...) and raises what the
// procedure raises: ConvertError for malformed text, DivByZeroError for / and
// % by zero. The value is kept in normal form (no leading zero limbs), so
// equal numbers have equal limbs and equal hashes.
//
// Division truncates toward zero and the remainder takes the sign of the
// dividend, as BigDivMod does: -7 / 2 is -3 and -7 % 2 is -1.
//
// The long operations (pow, factorial, sqrt) take an optional stop flag. They
// reset it to false at the start; the event pump installed with SetEventPump
// runs between their steps and may set it, and the operation then returns
// early. When the flag is true on return the result is not the answer.
#pragma once

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "uBigIntCore.h"

class TBigInt {
 public:
  TBigInt() : limbs_{0} {}

  // Any integer type (not bool): through its decimal text, so the full range
  // of 64-bit values is exact.
  template <std::integral I>
    requires(!std::same_as<I, bool>)
  TBigInt(I value) : TBigInt(std::string_view(std::to_string(value))) {}

  // Decimal text as StrToBig reads it. The empty text raises ConvertError, as
  // a text without a digit does.
  explicit TBigInt(std::string_view text) {
    if (text.empty()) throw ConvertError("");
    StrToBig(limbs_, std::string(text));
    Normalise();
  }
  explicit TBigInt(const char* text) : TBigInt(std::string_view(text)) {}
  explicit TBigInt(const std::string& text) : TBigInt(std::string_view(text)) {}

  // A number in the library's layout; it is brought into normal form. An
  // array without limbs is zero.
  explicit TBigInt(TRegFeld limbs) : limbs_(std::move(limbs)) {
    if (limbs_.empty()) limbs_ = BigConst[0];
    Normalise();
  }

  const TRegFeld& limbs() const { return limbs_; }

  bool is_zero() const { return BigIsZero(limbs_); }
  bool is_negative() const { return BigIsNegative(limbs_); }
  bool is_even() const { return BigIsEven(limbs_); }

  TBigInt& operator+=(const TBigInt& b) { return Apply(BigAdd, b); }
  TBigInt& operator-=(const TBigInt& b) { return Apply(BigSub, b); }
  TBigInt& operator*=(const TBigInt& b) { return Apply(BigMul, b); }
  TBigInt& operator/=(const TBigInt& b) { return Apply(BigDiv, b); }
  TBigInt& operator%=(const TBigInt& b) { return Apply(BigMod, b); }

  TBigInt& operator++() {
    BigInc(limbs_, limbs_);
    Normalise();
    return *this;
  }
  TBigInt& operator--() {
    BigDec(limbs_, limbs_);
    Normalise();
    return *this;
  }
  TBigInt operator++(int) {
    TBigInt before = *this;
    ++*this;
    return before;
  }
  TBigInt operator--(int) {
    TBigInt before = *this;
    --*this;
    return before;
  }

  friend TBigInt operator+(TBigInt a, const TBigInt& b) { return a += b; }
  friend TBigInt operator-(TBigInt a, const TBigInt& b) { return a -= b; }
  friend TBigInt operator*(TBigInt a, const TBigInt& b) { return a *= b; }
  friend TBigInt operator/(TBigInt a, const TBigInt& b) { return a /= b; }
  friend TBigInt operator%(TBigInt a, const TBigInt& b) { return a %= b; }
  friend TBigInt operator-(const TBigInt& a) {
    TBigInt r;
    BigNeg(r.limbs_, a.limbs_);
    r.Normalise();
    return r;
  }
  friend TBigInt operator+(const TBigInt& a) { return a; }

  friend bool operator==(const TBigInt& a, const TBigInt& b) {
    return BigEqual(a.limbs_, b.limbs_);
  }
  friend std::strong_ordering operator<=>(const TBigInt& a, const TBigInt& b) {
    if (BigLess(a.limbs_, b.limbs_)) return std::strong_ordering::less;
    if (BigGreater(a.limbs_, b.limbs_)) return std::strong_ordering::greater;
    return std::strong_ordering::equal;
  }

  // a^n (BigPower); n < 0 gives what BigPower gives for it.
  friend TBigInt pow(const TBigInt& a, int32_t n, bool* stop = nullptr) {
    bool local = false;
    TBigInt r;
    BigPower(r.limbs_, a.limbs_, n, stop ? *stop : local);
    r.Normalise();
    return r;
  }

  // The integer square root, rounded down (BigSqrtRem). A negative radicand
  // raises FloatInvalidOpError, as the library's start value does for it.
  friend TBigInt sqrt(const TBigInt& a, bool* stop = nullptr) {
    bool local = false;
    bool negative = false;
    TBigIntArray rootAndRemainder{BigConst[0], BigConst[0]};
    BigSqrtRem(rootAndRemainder, a.limbs_, negative, stop ? *stop : local);
    if (negative) throw FloatInvalidOpError();
    return TBigInt(std::move(rootAndRemainder[0]));
  }

  // The greatest common divisor of the absolute values (BigGcd).
  friend TBigInt gcd(const TBigInt& a, const TBigInt& b) {
    TBigInt r;
    BigGcd(r.limbs_, a.limbs_, b.limbs_);
    r.Normalise();
    return r;
  }

  // n! (BigFactorial).
  static TBigInt factorial(int32_t n, bool* stop = nullptr) {
    bool local = false;
    TBigInt r;
    BigFactorial(r.limbs_, n, stop ? *stop : local);
    r.Normalise();
    return r;
  }

  friend std::string to_string(const TBigInt& a) {
    std::string s;
    BigToStr(s, a.limbs_);
    return s;
  }
  friend std::ostream& operator<<(std::ostream& out, const TBigInt& a) {
    return out << to_string(a);
  }

 private:
  void Normalise() { BigNorm(limbs_, limbs_); }
  TBigInt& Apply(void (*op)(TRegFeld&, const TRegFeld&, const TRegFeld&), const TBigInt& b) {
    op(limbs_, limbs_, b.limbs_);  // the procedures allow the result to be an operand
    Normalise();
    return *this;
  }

  TRegFeld limbs_;
};

template <>
struct std::hash<TBigInt> {
  size_t operator()(const TBigInt& a) const noexcept {
    // FNV-1a over the limbs of the normal form.
    uint64_t h = 14695981039346656037ull;
    for (const int32_t limb : a.limbs()) {
      h ^= uint32_t(limb);
      h *= 1099511628211ull;
    }
    return size_t(h);
  }
};

// "123"_big: a TBigInt from decimal text.
inline TBigInt operator""_big(const char* text, std::size_t length) {
  return TBigInt(std::string_view(text, length));
}
