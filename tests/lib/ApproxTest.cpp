// Machine-number approximations and the short decimal text: signed and
// unnormalised operands, accuracy against the reference, the floating errors.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>

#include "RandomOperands.h"
#include "TestGmp.h"

namespace {

using namespace testsupport;

// Checks the ways from a big number to a machine number or a short text: a signed 64-bit integer,
// a double, a base 10 logarithm, and a mantissa with a power of ten. Tables fix the results for
// signs, zero limbs at the top and range limits; random operands are then measured against GMP,
// the doubles by nearness and the logarithms by a relative tolerance. Operands without a finite
// answer must raise a floating error, and which one depends on the cause.
TEST(BigToInt64, ReadsTheTwoLowestLimbsWithTheSign) {
  // Limbs above the second give no digits but still decide the sign: {1, 2, -3} yields -(2 * 10^9
  // + 1) = -2000000001. The result is therefore not the number itself once a third nonzero limb
  // exists.
  const struct {
    TRegFeld a;
    int64_t value;
  } cases[] = {
      {{5}, 5},
      {{-5}, -5},
      {{0}, 0},
      {{234567890, 1}, 1234567890},
      {{234567890, -1}, -1234567890},
      {{1, 2, 3}, 2000000001},
      {{1, 2, -3}, -2000000001},
      {{5, 0, 0}, 5},
      {{999999999, 999999999}, 999999999999999999},
      {{999999999, -999999999}, -999999999999999999},
      {{INT32_MAX}, INT32_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(BigToInt64(c.a), c.value) << Text(c.a);
}

TEST(BigToDouble, GivesTheNearestDouble) {
  const struct {
    TRegFeld a;
    double value;
  } cases[] = {
      {{123456789}, 123456789.0},
      {{0, 1}, 1.0e9},
      {{234567890, 1}, 1234567890.0},
      {{234567890, -1}, -1234567890.0},
      {{-5}, -5.0},
      {{0}, 0.0},
      {{5, 0}, 5.0},
      {{5, 0, 0}, 5.0},
      {{1, 0, 0, 1}, 1.0e27},  // the lowest limb is below half a unit there
  };
  for (const auto& c : cases) EXPECT_EQ(BigToDouble(c.a), c.value) << Text(c.a);
}

// The exact value lies no farther from the result than from either
// neighbouring double.
::testing::AssertionResult IsNearestDouble(double d, const mpz_class& exact) {
  // A whole double converts to an exact integer. The comparisons below allow equality, so at an
  // exact tie either neighbour passes; the rounding of ties is pinned by the fixed values in the
  // next test.
  const mpz_class here(d);
  const mpz_class below(std::nextafter(d, -INFINITY));
  const mpz_class above(std::nextafter(d, INFINITY));
  const mpz_class err = abs(exact - here);
  if (err <= abs(exact - below) && err <= abs(exact - above)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << d << " is not the double nearest " << exact.get_str();
}

TEST(BigToDouble, IsAccurateAtEveryLength) {
  std::mt19937_64 rng(308);
  for (int round = 0; round < 2000; ++round) {
    // At most 308 digits keeps the number below 10^308, under the largest double of about
    // 1.797e308. The conversion then cannot overflow, and the upper neighbour stays finite, which
    // its conversion to an integer requires.
    std::string digits = RandomDigits(rng, 1 + rng() % 308);
    if (rng() % 2) digits = "-" + digits;
    const TRegFeld a = Num(digits);
    ASSERT_TRUE(IsNearestDouble(BigToDouble(a), ToMpz(a))) << digits;
  }
  // Halfway between two doubles, 2^53 + 1 goes to the even neighbour.
  EXPECT_EQ(BigToDouble(Num("9007199254740993")), 9007199254740992.0);
  // 2^53 + 3 is halfway between 2^53 + 2 and 2^53 + 4 and goes up to the even one, so the two ties
  // together rule out plain truncation and plain rounding up.
  EXPECT_EQ(BigToDouble(Num("9007199254740995")), 9007199254740996.0);
}

TEST(BigToDouble, OverflowsBeyondTheDoubleRange) {
  const mpz_class top(1.7976931348623157e308);  // the largest double, exactly
  EXPECT_EQ(BigToDouble(FromMpz(top)), 1.7976931348623157e308);
  EXPECT_EQ(BigToDouble(FromMpz(-top)), -1.7976931348623157e308);
  EXPECT_EQ(BigToDouble(Num("1" + std::string(308, '0'))), 1e308);
  // The last text, 1.8e308, has 309 digits just like the largest double, so the digit count alone
  // cannot decide the overflow.
  const std::string beyond[] = {"1" + std::string(309, '0'), "-1" + std::string(309, '0'),
                                "1" + std::string(400, '0'), "18" + std::string(307, '0')};
  for (const auto& text : beyond) {
    EXPECT_THROW(BigToDouble(Num(text)), FloatOverflowError) << text.size() << " digits";
  }
}

TEST(BigLog10, IsAccurateToDoublePrecision) {
  const struct {
    TRegFeld a;
    double value;
  } exact[] = {
      {{1000}, 3.0},
      {{1}, 0.0},
      {{0, 1}, 9.0},
      {{0, 0, 1}, 18.0},
      {{1000, 0}, 3.0},
  };
  for (const auto& c : exact) EXPECT_EQ(BigLog10(c.a), c.value) << Text(c.a);
  // The 5 in 7 * 10^18 + 5 is far below double precision, so only the top limb and its 18 places
  // count. In the next line the low limb matters: 1999999999 gives about 9.3, the top limb alone
  // would give 9.
  EXPECT_DOUBLE_EQ(BigLog10({5, 0, 7}), std::log10(7.0) + 18);
  EXPECT_DOUBLE_EQ(BigLog10({999999999, 1}), std::log10(1999999999.0));
  EXPECT_DOUBLE_EQ(BigLog10({123, 0}), std::log10(123.0));
  EXPECT_DOUBLE_EQ(BigLog10(Num("3104")), 3.49192171258615);

  std::mt19937_64 rng(10);
  for (int round = 0; round < 2000; ++round) {
    const TRegFeld a = Num(RandomDigits(rng, 1 + rng() % 3000));
    long exp = 0;
    // GMP returns a mantissa from 0.5 up to 1 and a binary exponent, because numbers of up to 3000
    // digits do not fit in a double. The logarithm is then log10(mantissa) + exp * log10(2).
    const double mantissa = mpz_get_d_2exp(&exp, ToMpz(a).get_mpz_t());
    const double expected = std::log10(mantissa) + double(exp) * std::log10(2.0);
    // The tolerance grows with the result, about 1.2e-12 at 3000 digits, and stays absolute for
    // logarithms below 1.
    ASSERT_NEAR(BigLog10(a), expected, 4e-16 * std::max(1.0, expected)) << Text(a);
  }
}

TEST(BigLog10, RaisesForZeroAndNegativeNumbers) {
  for (const TRegFeld& zero : {TRegFeld{0}, TRegFeld{0, 0}}) {
    EXPECT_THROW(BigLog10(zero), FloatZeroDivideError);
    EXPECT_THROW(BigLog10Root(zero, 2), FloatZeroDivideError);
  }
  for (const TRegFeld& negative : {TRegFeld{-5}, TRegFeld{234567890, -1}}) {
    EXPECT_THROW(BigLog10(negative), FloatInvalidOpError);
    EXPECT_THROW(BigLog10Root(negative, 3), FloatInvalidOpError);
  }
}

TEST(BigLog10Root, DividesTheLogarithm) {
  EXPECT_EQ(BigLog10Root({0, 0, 1}, 2), 9.0);
  EXPECT_EQ(BigLog10Root({1000}, -3), -1.0);
  EXPECT_DOUBLE_EQ(BigLog10Root(Num("3104"), 12), 0.290993476048846);
  // A nonzero logarithm divided by zero is a zero divide, while log10(1) = 0 makes the next case
  // an invalid operation.
  EXPECT_THROW(BigLog10Root(Num("3104"), 0), FloatZeroDivideError);
  EXPECT_THROW(BigLog10Root({1}, 0), FloatInvalidOpError);  // 0 / 0
}

TEST(BigApproxStr, CutsAfterTheWantedDecimals) {
  // Digits are cut, not rounded: 999 with one decimal is 9,9 and not 10,0. The exponent is the
  // digit count less one, so 123456 gets 10^5. A count beyond the digits present adds no zeros,
  // yet one decimal is always written, as in 7,0.
  const struct {
    TRegFeld a;
    int32_t d;
    const char* text;
  } cases[] = {
      {{123456}, 2, "1,23\u00B710^5"},
      {{999}, 1, "9,9\u00B710^2"},
      {{1234}, 10, "1,234\u00B710^3"},
      {{7}, 3, "7,0\u00B710^0"},
      {{0}, 3, "0,0\u00B710^0"},
      {{-98765}, 2, "-9,87\u00B710^4"},
      {{0, 1}, 0, "1,0\u00B710^9"},
      {{234567890, -1}, 3, "-1,234\u00B710^9"},
      {{999999999}, 2, "9,99\u00B710^8"},
      {{123456789}, 3, "1,234\u00B710^8"},
      {{123456}, 0, "1,2\u00B710^5"},
      // A negative count is taken as zero, which keeps one decimal.
      {{123456}, -1, "1,2\u00B710^5"},
      {{123456}, -2, "1,2\u00B710^5"},
      {{123456}, INT32_MIN, "1,2\u00B710^5"},
      {{123456}, INT32_MAX, "1,23456\u00B710^5"},
      {{-7}, -4, "-7,0\u00B710^0"},
      {{5, 0, 0}, 2, "5,0\u00B710^0"},
  };
  for (const auto& c : cases) {
    std::string s;
    BigApproxStr(s, c.a, c.d);
    EXPECT_EQ(s, c.text) << Text(c.a) << " d = " << c.d;
  }
}

}  // namespace
