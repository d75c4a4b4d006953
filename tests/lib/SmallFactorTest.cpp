// Products and quotients by a machine integer and the limb shifts: the limb
// shapes for non-negative operands, signed results, factors and divisors over
// the whole 32-bit range, and a check against the reference.
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "RandomOperands.h"
#include "TestGmp.h"

namespace {

using namespace testsupport;

// Limbs are in base 10^9, lowest first. With operand and factor both non-negative, the product
// keeps the operand's limb count, leading zeros included, and grows only when a carry needs room:
// {7, 3} * 0 stays two limbs long.
TEST(BigMulInt, KeepsTheLimbsOfANonNegativeOperand) {
  const struct {
    TRegFeld a;
    int32_t m;
    TRegFeld product;
  } cases[] = {
      {{999999999}, 2, {999999998, 1}},
      {{7, 3}, 0, {0, 0}},
      {{5, 0, 0}, 0, {0, 0, 0}},
      {{5, 0}, 1, {5, 0}},
      {{5, 0}, 3, {15, 0}},
      {{999999999, 999999999}, BigBase, {0, 999999999, 999999999}},
      // A factor above BigBase: the final carry needs two limbs.
      {{999999999}, INT32_MAX, {852516353, 147483644, 2}},
      {{999999999, 0}, INT32_MAX, {852516353, 147483644, 2}},
      {{1, 0, 0}, INT32_MAX, {147483647, 2, 0}},
  };
  // 999999999 * INT32_MAX leaves 852516353 and carries 2147483644, which is above 10^9 and splits
  // into 147483644 and 2. With {999999999, 0} the leading zero limb takes part of that carry, so
  // the result still has three limbs.
  for (const auto& c : cases) {
    TRegFeld r;
    BigMulInt(r, c.a, c.m);
    EXPECT_EQ(r, c.product) << Text(c.a) << " * " << c.m;
  }
  TRegFeld r;
  BigTimes2(r, {999999999});
  EXPECT_EQ(r, (TRegFeld{999999998, 1}));
  // Twice 500000000 is exactly 10^9: the carry lands in the existing zero limb and no limb is
  // added.
  BigTimes2(r, {500000000, 0});
  EXPECT_EQ(r, (TRegFeld{0, 1}));
}

// A negative operand or factor switches the rule: leading zero limbs go, so "00000000012" * -2 is
// plain -24, and a zero product has no sign. INT32_MIN stands for itself here because its
// magnitude 2^31 does not fit an int32_t.
TEST(BigMulInt, GivesSignedProductsInNormalForm) {
  const struct {
    const char* a;
    int32_t m;
    const char* product;
  } cases[] = {
      {"-1234567890", 3, "-3703703670"},
      {"1234567890", -3, "-3703703670"},
      {"-1234567890", -3, "3703703670"},
      {"-5", 0, "0"},
      {"00000000012", -2, "-24"},
      {"0000000000", -7, "0"},
      {"999999999999999999", INT32_MIN, "-2147483647999999997852516352"},
      {"-999999999999999999", INT32_MIN, "2147483647999999997852516352"},
      {"-1", INT32_MIN, "2147483648"},
  };
  for (const auto& c : cases) {
    TRegFeld r;
    BigMulInt(r, Num(c.a), c.m);
    EXPECT_TRUE(IsNormalForm(r)) << c.a << " * " << c.m;
    EXPECT_EQ(Text(r), c.product) << c.a << " * " << c.m;
  }
}

// The roots multiply one-limb start values up to 2^31 - 1 by themselves.
TEST(BigMulInt, TakesATopLimbBeyondTheLimbRange) {
  TRegFeld r;
  // The product 4611686014132420609 carries 4611686014 out of the lowest limb, so the result must
  // be split into three limbs although both factors were single ones.
  BigMulInt(r, {INT32_MAX}, INT32_MAX);
  EXPECT_TRUE(IsWellFormed(r));
  EXPECT_EQ(Text(r), "4611686014132420609");
  BigMulInt(r, {INT32_MAX}, 0);
  EXPECT_EQ(Text(r), "0");
}

// For a non-negative dividend and a positive divisor the quotient is as long as the dividend, even
// if its top limb becomes zero: 1000000005 / 7 is {142857143, 0} with remainder 4. The remainder
// may exceed a limb, as 1126526310 does.
TEST(BigDivModInt, KeepsTheLimbCountOfANonNegativeDividend) {
  const struct {
    TRegFeld a;
    int32_t d;
    TRegFeld quotient;
    int32_t remainder;
  } cases[] = {
      {{5, 1}, 7, {142857143, 0}, 4},
      {{5, 1}, 1, {5, 1}, 0},
      {{5, 1, 0}, 1, {5, 1, 0}, 0},
      {{5, 7}, BigBase, {7, 0}, 5},
      {{3}, 7, {0}, 3},
      {{0, 0}, 3, {0, 0}, 0},
      {{999999999, 999999999}, INT32_MAX, {465661287, 0}, 1126526310},
  };
  for (const auto& c : cases) {
    TRegFeld q;
    // A start value that no case expects shows up a remainder left unwritten, above all where the
    // right one is 0.
    int32_t rem = -12345;
    BigDivModInt(q, c.a, c.d, rem);
    EXPECT_EQ(q, c.quotient) << Text(c.a) << " / " << c.d;
    EXPECT_EQ(rem, c.remainder) << Text(c.a) << " / " << c.d;
    TRegFeld q2;
    BigDivInt(q2, c.a, c.d);
    EXPECT_EQ(q2, c.quotient) << Text(c.a) << " / " << c.d;
  }
}

// Truncation toward zero; the remainder carries the dividend's sign.
TEST(BigDivModInt, TruncatesSignedQuotientsTowardZero) {
  // Quotient times divisor plus remainder must give the dividend back: -3 * 2 - 1 is -7, and -3 *
  // -2 + 1 is 7. Signed cases come out in normal form, so -1000000000 / 3 is one limb.
  const struct {
    const char* a;
    int32_t d;
    const char* quotient;
    int32_t remainder;
  } cases[] = {
      {"-7", 2, "-3", -1},
      {"7", -2, "-3", 1},
      {"-7", -2, "3", -1},
      {"-1", 2, "0", -1},
      {"-1000000000", 3, "-333333333", -1},
      {"1000000000", INT32_MIN, "0", 1000000000},
      {"-4294967296", INT32_MIN, "2", 0},
      {"-999999999999999999", INT32_MAX, "-465661287", -1126526310},
  };
  for (const auto& c : cases) {
    TRegFeld q;
    int32_t rem = 0;
    BigDivModInt(q, Num(c.a), c.d, rem);
    EXPECT_TRUE(IsNormalForm(q)) << c.a << " / " << c.d;
    EXPECT_EQ(Text(q), c.quotient) << c.a << " / " << c.d;
    EXPECT_EQ(rem, c.remainder) << c.a << " / " << c.d;
  }
}

TEST(BigDivModInt, RefusesTheDivisorZero) {
  TRegFeld q;
  int32_t rem = 0;
  EXPECT_THROW(BigDivModInt(q, {5, 1}, 0, rem), DivByZeroError);
  EXPECT_THROW(BigDivInt(q, {0}, 0), DivByZeroError);
  EXPECT_THROW(BigDivInt(q, {-3}, 0), DivByZeroError);
  // EXPECT_THROW checks only the type; the message has to be read from the caught object.
  try {
    BigDivInt(q, {1}, 0);
  } catch (const DivByZeroError& e) {
    EXPECT_STREQ(e.what(), "Division by zero");
  }
}

// Halving always gives the normal form, so {1, 1} becomes the single limb 500000000. The left
// shift puts a zero limb below but drops leading zeros and leaves zero as {0}. The right shift
// keeps leading zeros of a non-negative number, {1, 1} giving {1, 0}, but not of a negative one.
// In {3, -1} the halved top limb vanishes, so the sign moves down to the limb below.
TEST(HalvingAndShifts, GiveTheirLimbShapes) {
  const struct {
    TRegFeld a, half, left, right;
  } cases[] = {
      {{0}, {0}, {0}, {0}},
      {{1}, {0}, {0, 1}, {0}},
      {{7}, {3}, {0, 7}, {0}},
      {{1, 1}, {500000000}, {0, 1, 1}, {1, 0}},
      {{5, 7}, {500000002, 3}, {0, 5, 7}, {7, 0}},
      {{5, 0}, {2}, {0, 5}, {0, 0}},
      {{-7}, {-3}, {0, -7}, {0}},
      {{5, -7}, {500000002, -3}, {0, 5, -7}, {-7}},
      {{3, -1}, {-500000001}, {0, 3, -1}, {-1}},
  };
  for (const auto& c : cases) {
    TRegFeld half, left, right;
    BigDiv2(half, c.a);
    BigShiftLeft(left, c.a);
    BigShiftRight(right, c.a);
    EXPECT_EQ(half, c.half) << Text(c.a);
    EXPECT_EQ(left, c.left) << Text(c.a);
    EXPECT_EQ(right, c.right) << Text(c.a);
  }
}

TEST(SmallFactor, ResultMayBeTheOperand) {
  TRegFeld x{999999999, 999999999};
  BigMulInt(x, x, 3);
  EXPECT_EQ(x, (TRegFeld{999999997, 999999999, 2}));
  int32_t rem = 0;
  // Dividing back restores the value but not the shape: the limb gained by the carry stays as a
  // leading zero.
  BigDivModInt(x, x, 3, rem);
  EXPECT_EQ(x, (TRegFeld{999999999, 999999999, 0}));
  EXPECT_EQ(rem, 0);
}

// Factors and divisors from the edges of the 32-bit range and at random.
int32_t RandomSmall(std::mt19937_64& rng) {
  static const int32_t edges[] = {0, 1, -1, 2, -2, 3, 7, 10, 999999999, BigBase, -BigBase,
                                  1000000001, INT32_MAX, INT32_MIN, INT32_MIN + 1};
  // One draw in three takes an edge, one a value from -1000 to 999, and one any 32-bit pattern,
  // negative ones included.
  switch (rng() % 3) {
    case 0: return edges[rng() % std::size(edges)];
    case 1: return int32_t(rng() % 2000) - 1000;
    default: return int32_t(uint32_t(rng()));
  }
}

TEST(SmallFactor, AgreesWithTheReference) {
  std::mt19937_64 rng(4104);
  for (int round = 0; round < 6000; ++round) {
    // Every fiftieth round allows up to 300 limbs; the others stay at ten or fewer, where carries
    // into the top limb and leading zeros weigh more.
    const size_t maxLimbs = round % 50 == 0 ? 300 : 1 + round % 10;
    const TRegFeld a = RandomOperand(rng, maxLimbs);
    const int32_t m = RandomSmall(rng);
    const mpz_class za = ToMpz(a), zm = m;
    const bool plain = IsNonNegative(a);

    TRegFeld product;
    BigMulInt(product, a, m);
    ASSERT_TRUE(IsWellFormed(product)) << Text(a) << " * " << m;
    ASSERT_EQ(ToMpz(product), za * zm) << Text(a) << " * " << m;
    if (plain && m >= 0) {
      // The length is the operand's own or what the value needs, whichever is larger: {5, 0} * 3
      // keeps 2 limbs, {999999999, 0} * INT32_MAX needs 3.
      ASSERT_EQ(product.size(), std::max(a.size(), NormalLimbs(product))) << Text(a) << " * " << m;
    } else {
      ASSERT_TRUE(IsNormalForm(product)) << Text(a) << " * " << m;
    }

    // Zero is a valid factor but no divisor, and the reference division cannot take it either.
    if (m == 0) continue;
    TRegFeld quotient;
    int32_t rem = 0;
    BigDivModInt(quotient, a, m, rem);
    mpz_class zq, zr;
    // The tdiv functions truncate toward zero and give the remainder the dividend's sign, the same
    // convention as the kernel's.
    mpz_tdiv_qr(zq.get_mpz_t(), zr.get_mpz_t(), za.get_mpz_t(), zm.get_mpz_t());
    ASSERT_TRUE(IsWellFormed(quotient)) << Text(a) << " / " << m;
    ASSERT_EQ(ToMpz(quotient), zq) << Text(a) << " / " << m;
    ASSERT_EQ(mpz_class(rem), zr) << Text(a) << " % " << m;
    if (plain && m > 0) {
      ASSERT_EQ(quotient.size(), a.size()) << Text(a) << " / " << m;
    } else {
      ASSERT_TRUE(IsNormalForm(quotient)) << Text(a) << " / " << m;
    }
  }
}

TEST(HalvingAndShifts, AgreeWithTheReference) {
  std::mt19937_64 rng(4105);
  for (int round = 0; round < 2000; ++round) {
    const TRegFeld a = RandomOperand(rng, 1 + round % 20);
    const mpz_class za = ToMpz(a);
    TRegFeld twice, half;
    BigTimes2(twice, a);
    BigDiv2(half, a);
    mpz_class zhalf;
    mpz_tdiv_q_2exp(zhalf.get_mpz_t(), za.get_mpz_t(), 1);
    // Halving the magnitude and negating it afterwards truncates toward zero: -7 gives -3, not -4.
    if (za < 0) zhalf = -((-za) / 2);
    // Only well-formedness is asked of the double, since a non-negative operand may pass on its
    // leading zeros; the half must be in normal form for every operand.
    ASSERT_TRUE(IsWellFormed(twice)) << Text(a);
    ASSERT_EQ(ToMpz(twice), 2 * za) << Text(a);
    ASSERT_TRUE(IsNormalForm(half)) << Text(a);
    ASSERT_EQ(ToMpz(half), zhalf) << Text(a);
  }
}

}  // namespace
