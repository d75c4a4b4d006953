// Machine-number approximations of a number and its short decimal text.
//
// All of them read the number's value in the sign convention, so leading zero
// limbs change nothing and a negative number of several limbs is taken as the
// negative of its magnitude. The floating ones are accurate to double
// precision: the conversion rounds the exact decimal value once, and the
// logarithm reads the top three limbs, at least nineteen significant digits,
// which leaves an error far below one unit in the last place of the result.
// Where the floating-point operation would divide by zero, have no real
// result or overflow, the matching error is raised instead of returning an
// infinity or a not-a-number.
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "BigInternal.h"
#include "kernels/MagInternal.h"

using bigint_detail::FromMag;
using bigint_detail::SignedMag;
using bigint_detail::ToSignedMag;

namespace {

// A number of 36 limbs has at least 316 digits and lies beyond the double
// range (about 1.8 * 10^308); up to 35 limbs the conversion itself decides.
constexpr size_t kMaxLimbsInDoubleRange = 35;

}  // namespace

int64_t BigToInt64(const TRegFeld& a) {
  // The value of the two lowest limbs: the number itself up to 18 digits,
  // otherwise its magnitude modulo 10^18 with the number's sign.
  const SignedMag s = ToSignedMag(a);
  int64_t v = 0;
  if (!s.magnitude.empty()) v = s.magnitude[0];
  if (s.magnitude.size() > 1) v += int64_t(s.magnitude[1]) * BigBase;
  return s.negative ? -v : v;
}

double BigToDouble(const TRegFeld& a) {
  const SignedMag s = ToSignedMag(a);
  if (s.magnitude.empty()) return 0.0;
  if (s.magnitude.size() > kMaxLimbsInDoubleRange) throw FloatOverflowError();
  // Rounding the exact decimal digits once gives the nearest double; summing
  // scaled limbs would round at every step.
  std::string digits;
  BigToStr(digits, FromMag(s.magnitude));
  double value = 0.0;
  const std::from_chars_result parsed =
      std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (parsed.ec == std::errc::result_out_of_range) throw FloatOverflowError();
  return s.negative ? -value : value;
}

double BigLog10(const TRegFeld& a) {
  const SignedMag s = ToSignedMag(a);
  if (s.magnitude.empty()) throw FloatZeroDivideError();
  if (s.negative) throw FloatInvalidOpError();
  return mag::detail::Log10(s.magnitude);
}

double BigLog10Root(const TRegFeld& a, int32_t n) {
  const double log10a = BigLog10(a);
  if (n == 0) {
    // 0 / 0 has no value at all; any other x / 0 is a division by zero.
    if (log10a == 0.0) throw FloatInvalidOpError();
    throw FloatZeroDivideError();
  }
  return log10a / double(n);
}

void BigApproxStr(std::string& result, const TRegFeld& a, int32_t d) {
  std::string s;
  BigToStr(s, a);
  const bool negative = !s.empty() && s[0] == '-';
  if (negative) s.erase(0, 1);
  const size_t digitCount = s.size();
  // Zero or a negative count of decimals keeps one decimal.
  const size_t decimals = d < 1 ? 1 : size_t(d);
  std::string text = s.substr(0, 1) + ",";
  // Cut after the wanted decimals, never round; a short number keeps what it
  // has and gets no zeros, except one for a single digit.
  text += s.substr(1, decimals);
  if (text.size() == 2) text += '0';
  if (negative) text.insert(0, 1, '-');
  text += "\u00B710^";
  text += std::to_string(digitCount - 1);
  result = std::move(text);
}
