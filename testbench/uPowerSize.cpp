// The size of x^n from the decimal logarithm of x, carried in pairs of
// doubles.
//
// A plain double holds v = n · log10 |x| to about 16 significant digits. For
// 2^100000000, v = 30102999.566398..., so only eight digits are left for the
// fractional part that decides the mantissa 10^(v - e), and the line would
// show seven wrong digits. Here every value is an unevaluated sum hi + lo of
// two doubles (about 32 digits): the sums and products are made exact with
// the error-free transformations (the rounding error of a + b and of a · b is
// itself a double, found with a few more operations or with a fused
// multiply-add), the logarithm comes from Newton's iteration on the
// exponential, and the exponential from a short series after reducing its
// argument by multiples of ln 2 and by 2^10.
#include "uPowerSize.h"

#include <algorithm>
#include <cmath>

namespace {

// hi + lo with |lo| at most half a unit in the last place of hi.
struct TWide {
  double hi = 0.0;
  double lo = 0.0;
};

// a + b exactly, for any a and b.
TWide TwoSum(double a, double b) {
  const double s = a + b;
  const double bPart = s - a;
  return {s, (a - (s - bPart)) + (b - bPart)};
}

// a + b exactly, for |a| >= |b|.
TWide FastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a · b exactly: the fused multiply-add gives the rounding error of the
// product.
TWide TwoProduct(double a, double b) {
  const double p = a * b;
  return {p, std::fma(a, b, -p)};
}

TWide operator+(TWide a, TWide b) {
  TWide s = TwoSum(a.hi, b.hi);
  const TWide t = TwoSum(a.lo, b.lo);
  s.lo += t.hi;
  s = FastTwoSum(s.hi, s.lo);
  s.lo += t.lo;
  return FastTwoSum(s.hi, s.lo);
}

TWide operator-(TWide a) { return {-a.hi, -a.lo}; }
TWide operator-(TWide a, TWide b) { return a + (-b); }

TWide operator*(TWide a, double b) {
  TWide p = TwoProduct(a.hi, b);
  p.lo += a.lo * b;
  return FastTwoSum(p.hi, p.lo);
}

TWide operator*(TWide a, TWide b) {
  TWide p = TwoProduct(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return FastTwoSum(p.hi, p.lo);
}

// Long division with three double quotient digits, each correcting the
// remainder the one before left.
TWide operator/(TWide a, TWide b) {
  const double q1 = a.hi / b.hi;
  TWide r = a - b * q1;
  const double q2 = r.hi / b.hi;
  r = r - b * q2;
  const double q3 = r.hi / b.hi;
  return FastTwoSum(q1, q2) + TWide{q3, 0.0};
}

TWide Scaled(TWide a, int power) { return {std::ldexp(a.hi, power), std::ldexp(a.lo, power)}; }

// ln 2 and ln 10 to 32 digits: the nearest double and the nearest double to
// what it leaves over.
constexpr TWide kLn2{0.6931471805599453, 2.3190468138462996e-17};
constexpr TWide kLn10{2.302585092994046, -2.1707562233822494e-16};

// e^x for |x| up to a few hundred. x = k · ln 2 + r with |r| <= ln 2 / 2;
// then e^(r / 2^10) - 1 from its series, whose tenth term is below 10^-36
// since |r / 2^10| < 3.4 · 10^-4, squared back ten times in the form
// (1 + s)^2 - 1 = 2s + s^2, which keeps the small s free of cancellation.
TWide Exp(TWide x) {
  constexpr int kHalvings = 10;
  const double k = std::nearbyint(x.hi / kLn2.hi);
  const TWide r = Scaled(x - kLn2 * k, -kHalvings);
  TWide term = r;
  TWide s = r;
  for (int i = 2; i <= 10; ++i) {
    term = term * r / TWide{double(i), 0.0};
    s = s + term;
  }
  for (int i = 0; i < kHalvings; ++i) s = s * 2.0 + s * s;
  return Scaled(s + TWide{1.0, 0.0}, int(k));
}

// ln y for y > 0: Newton's iteration l <- l - 1 + y · e^(-l) from the double
// logarithm; each step doubles the correct digits, so two reach the 32.
TWide Log(TWide y) {
  TWide l{std::log(y.hi), 0.0};
  for (int step = 0; step < 2; ++step) l = l + (y * Exp(-l) - TWide{1.0, 0.0});
  return l;
}

// log10 |x| from the top four limbs of its normal form, at least 28
// significant digits once there are four: the limbs below change the
// logarithm by less than 5 · 10^-28, which even n = 2^31 keeps below 10^-18.
TWide Log10OfMagnitude(const TRegFeld& x) {
  TRegFeld m;
  BigAbs(m, x);
  const size_t limbs = m.size();
  const size_t top = std::min<size_t>(limbs, 4);
  TWide t;
  for (size_t i = 0; i < top; ++i) t = t * double(BigBase) + TWide{double(m[limbs - 1 - i]), 0.0};
  return Log(t) / kLn10 + TWide{9.0 * double(limbs - top), 0.0};
}

// Beyond this the exponent may not fit in 64 bits.
constexpr double kLargestExponent = 9.2e18;

}  // namespace

TPowerSize PowerSize(const TRegFeld& x, int32_t n) {
  const TWide v = Log10OfMagnitude(x) * double(n);
  if (!(std::fabs(v.hi) < kLargestExponent)) throw FloatOverflowError();

  // e = v truncated toward zero, from the integral part of hi and whatever
  // lo carries across it; hi - trunc(hi) is exact.
  const double whole = std::trunc(v.hi);
  int64_t e = int64_t(whole);
  TWide f = TwoSum(v.hi - whole, v.lo);
  const double carry = v.hi >= 0 ? std::floor(f.hi) : std::ceil(f.hi);
  if (carry != 0.0) {
    e += int64_t(carry);
    f = f - TWide{carry, 0.0};
  }
  // Now 0 <= f < 1 for v >= 0 and -1 < f <= 0 for v < 0.
  const TWide m = Exp(f * kLn10);
  TPowerSize size;
  size.Mantissa = m.hi + m.lo;
  size.Exponent = e;
  // An f a hair below 1 (x^n a power of ten, v a hair below its integer)
  // rounds m to 10.
  if (size.Mantissa >= 10.0) {
    size.Mantissa /= 10.0;
    ++size.Exponent;
  }
  return size;
}
