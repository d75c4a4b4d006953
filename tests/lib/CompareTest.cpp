// Sign, parity and order, negative numbers and leading zero limbs included.
#include <gtest/gtest.h>

#include <random>

#include "RandomOperands.h"
#include "TestGmp.h"

namespace {

using namespace testsupport;

// Checks the questions asked about a number without changing it, namely parity, sign and order,
// and then absolute value and negation. The tables concentrate on stored forms that mislead a
// quick look: zero limbs at the top, a sign carried by the top limb alone, and a single limb
// holding more than 999999999. Comparisons must go by numeric value in all of these, which a
// random run confirms against GMP.
TEST(Parity, ReadsTheLowestLimbForEverySign) {
  // The base 10^9 is even, so the lowest limb decides parity whatever stands above it. For
  // {234567891, -1} that limb is positive although the number is negative.
  const std::pair<TRegFeld, bool> cases[] = {
      {{0}, true},           {{1, 1}, false},       {{-3}, false},     {{-4}, true},
      {{234567890, -1}, true}, {{234567891, -1}, false}, {{7, 0, 0}, false}, {{0, 0}, true},
  };
  for (const auto& [a, even] : cases) {
    EXPECT_EQ(BigIsEven(a), even) << Text(a);
    EXPECT_EQ(BigIsOdd(a), !even) << Text(a);
    // The low bit is 0 or 1 for negative numbers too: -3 gives 1, not the -1 that the C++
    // remainder -3 % 2 would give.
    EXPECT_EQ(BigLowBit(a), even ? 0 : 1) << Text(a);
  }
}

TEST(SignTests, LookPastLeadingZeroLimbs) {
  struct Case {
    TRegFeld a;
    bool positive, negative, zero;
  };
  const Case cases[] = {
      {{0}, false, false, true},          {{0, 0, 0}, false, false, true},
      {{5, 0}, true, false, false},       {{0, 1}, true, false, false},
      {{234567890, -1}, false, true, false}, {{-1}, false, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BigIsPositive(c.a), c.positive) << Text(c.a);
    EXPECT_EQ(BigIsNegative(c.a), c.negative) << Text(c.a);
    EXPECT_EQ(BigIsZero(c.a), c.zero) << Text(c.a);
  }
}

// Each pair is strictly ascending; both directions and equality are checked.
TEST(Order, IsNumericForEverySign) {
  // Limb counts do not settle the order. {0, 2} is 2000000000 and lies below the single limb
  // 2147483647, which in turn lies below {0, 3}.
  const std::pair<TRegFeld, TRegFeld> ascending[] = {
      {{5, 0}, {7}},                  // a leading zero limb does not count
      {{999999999}, {0, 1}},
      {{0, -1}, {5}},                 // -1000000000 < 5
      {{5, -1}, {1, -1}},             // -1000000005 < -1000000001
      {{0, -1}, {-999999999}},        // more limbs, more negative
      {{-5}, {0}},
      {{-5}, {0, 0}},
      {{-7}, {-5}},
      {{1, 2}, {2, 2}},
      {{3, 1}, {1, 2}},
      {{2147483647}, {0, 3}},         // a top limb beyond the limb range counts by value
      {{0, 2}, {2147483647}},
      {{-2147483647}, {0, -2}},
  };
  for (const auto& [lo, hi] : ascending) {
    EXPECT_TRUE(BigLess(lo, hi)) << Text(lo) << " < " << Text(hi);
    EXPECT_FALSE(BigLess(hi, lo)) << Text(hi) << " < " << Text(lo);
    EXPECT_TRUE(BigGreater(hi, lo)) << Text(hi) << " > " << Text(lo);
    EXPECT_FALSE(BigGreater(lo, hi)) << Text(lo) << " > " << Text(hi);
    EXPECT_FALSE(BigEqual(lo, hi)) << Text(lo) << " = " << Text(hi);
    // Comparing a number with itself shows that both orders are strict.
    EXPECT_FALSE(BigLess(lo, lo)) << Text(lo);
    EXPECT_FALSE(BigGreater(lo, lo)) << Text(lo);
    EXPECT_TRUE(BigEqual(lo, lo)) << Text(lo);
  }
  EXPECT_TRUE(BigEqual({5, 0, 0}, {5}));
  EXPECT_TRUE(BigEqual({0, 0}, {0}));
  EXPECT_FALSE(BigEqual({5}, {-5}));
  // One oversized limb equals its split form: 2 * 10^9 + 147483647 = 2147483647.
  EXPECT_TRUE(BigEqual({2147483647}, {147483647, 2}));
}

TEST(Order, AgreesWithTheReference) {
  std::mt19937_64 rng(4101);
  for (int round = 0; round < 4000; ++round) {
    const TRegFeld a = RandomOperand(rng, 1 + round % 6);
    // Near neighbours of a as well, so equal lengths and equal values occur.
    TRegFeld b = round % 3 == 0 ? a : RandomOperand(rng, 1 + round % 6);
    // Rounds go in threes: b is a itself, then a + 1, then an independent operand. Independent
    // numbers alone would hardly ever be equal or adjacent.
    if (round % 3 == 1) BigInc(b, a);
    // Only the sign of the reference's answer has a meaning, hence the tests against zero below.
    const int expected = cmp(ToMpz(a), ToMpz(b));
    ASSERT_EQ(BigLess(a, b), expected < 0) << Text(a) << " " << Text(b);
    ASSERT_EQ(BigGreater(a, b), expected > 0) << Text(a) << " " << Text(b);
    ASSERT_EQ(BigEqual(a, b), expected == 0) << Text(a) << " " << Text(b);
  }
}

TEST(AbsNeg, GiveTheNormalForm) {
  struct Case {
    TRegFeld a, abs, neg;
  };
  // Both operations drop zero limbs at the top and split an oversized limb, so -2147483647 becomes
  // {147483647, 2}. Zero stays {0} when negated.
  const Case cases[] = {
      {{0}, {0}, {0}},
      {{0, 0, 0}, {0}, {0}},
      {{5, 0}, {5}, {-5}},
      {{-5}, {5}, {5}},
      {{234567890, -1}, {234567890, 1}, {234567890, 1}},
      {{234567890, 1, 0}, {234567890, 1}, {234567890, -1}},
      {{-2147483647}, {147483647, 2}, {147483647, 2}},
  };
  for (const Case& c : cases) {
    TRegFeld abs, neg;
    BigAbs(abs, c.a);
    BigNeg(neg, c.a);
    EXPECT_EQ(abs, c.abs) << Text(c.a);
    EXPECT_EQ(neg, c.neg) << Text(c.a);
  }
  TRegFeld x{3, -4};
  // The result overwrites its operand; -4000000003 becomes 4000000003 by a change in the top limb
  // alone.
  BigNeg(x, x);
  EXPECT_EQ(x, (TRegFeld{3, 4}));
}

}  // namespace
