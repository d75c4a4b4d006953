// The size of a power x^n that was not computed to its end: x^n = m · 10^e.
//
// v = n · log10 |x| is carried in about 32 significant digits, so that its
// fractional part, and with it the mantissa m = 10^(v - e), is right to double
// precision even when v has ten integer digits (2^100000000 has 30102999 of
// them, and a long base raised to a large n passes 2^31).
#pragma once

#include <cstdint>

#include "uBigIntCore.h"

struct TPowerSize {
  // 1 <= Mantissa < 10 when |x|^n >= 1, 0.1 < Mantissa <= 1 when |x|^n < 1;
  // the nearest double to the true value, as far as 32 digits of v allow.
  double Mantissa = 1.0;
  // v truncated toward zero.
  int64_t Exponent = 0;
};

// m and e of |x|^n for x != 0 (the sign of x is not looked at). Raises
// FloatOverflowError when e lies beyond 64 bits (a base of billions of digits
// raised to an n of billions).
TPowerSize PowerSize(const TRegFeld& x, int32_t n);
