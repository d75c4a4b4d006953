// Addition and subtraction: the limb shapes of non-negative operands, the
// signed results of every sign pair, and a check against the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "RandomOperands.h"
#include "TestGmp.h"

namespace {

using namespace testsupport;

// Checks the limb layout and the value of sums, differences and steps by one, for numbers held in
// base 10^9 with the lowest limb first and the sign on the top nonzero limb. Tables of limb
// vectors fix the layouts, a table of decimal texts covers mixed signs, and a random run compares
// values with GMP. One rule runs through the tests: a non-negative result of two non-negative
// operands keeps the longer operand's stored length, zero limbs at the top included, while other
// results come back in normal form.
struct Case {
  TRegFeld a, b, result;
};

TEST(BigAdd, KeepsTheLimbsOfNonNegativeOperands) {
  const Case cases[] = {
      {{999999999}, {1}, {0, 1}},
      {{999999999, 999999999}, {1}, {0, 0, 1}},
      {{5, 1}, {7}, {12, 1}},
      {{5, 0}, {3}, {8, 0}},
      {{5, 0}, {3, 0}, {8, 0}},
      {{0}, {0}, {0}},
      {{0, 0}, {0}, {0, 0}},
      {{999999999, 999999999, 0}, {1}, {0, 0, 1}},  // the carry lands in the zero limb
  };
  // Both orders run because the carry or the padding may sit in either operand. In the first row
  // 999999999 + 1 leaves 0 in the lowest limb and carries 1 into a new one.
  for (const Case& c : cases) {
    TRegFeld ab, ba;
    BigAdd(ab, c.a, c.b);
    BigAdd(ba, c.b, c.a);
    EXPECT_EQ(ab, c.result) << Text(c.a) << " + " << Text(c.b);
    EXPECT_EQ(ba, c.result) << Text(c.b) << " + " << Text(c.a);
  }
}

TEST(BigSub, KeepsTheLimbsOfANonNegativeDifference) {
  // The length depends on the sign of the result. {7, 3} - {7, 3, 0} is zero, counts as
  // non-negative and keeps three limbs; {1, 1} - {2, 1} is 1000000001 - 1000000002 = -1 and
  // shrinks to one.
  const Case cases[] = {
      {{5}, {3}, {2}},
      {{3}, {5}, {-2}},
      {{0, 1}, {1}, {999999999, 0}},
      {{0, 0, 1}, {1}, {999999999, 999999999, 0}},
      {{1, 1}, {2, 1}, {-1}},
      {{1}, {1, 1}, {0, -1}},
      {{5, 0, 0}, {3}, {2, 0, 0}},
      {{3}, {5, 0, 0}, {-2}},
      {{7, 3}, {7, 3}, {0, 0}},
      {{7, 3}, {7, 3, 0}, {0, 0, 0}},
      {{0}, {1}, {-1}},
  };
  for (const Case& c : cases) {
    TRegFeld r;
    BigSub(r, c.a, c.b);
    EXPECT_EQ(r, c.result) << Text(c.a) << " - " << Text(c.b);
  }
}

// Every sign pair, one and several limbs, results crossing zero: the signed
// value in normal form.
TEST(AddSub, GiveSignedResultsInNormalForm) {
  const struct {
    const char *a, *b, *sum, *difference;
  } cases[] = {
      {"-1234567890", "1", "-1234567889", "-1234567891"},
      {"1000000000", "-1", "999999999", "1000000001"},
      {"-5", "3", "-2", "-8"},
      {"-999999999", "-999999999", "-1999999998", "0"},
      {"999999999", "-999999999", "0", "1999999998"},
      {"-1000000000", "-1", "-1000000001", "-999999999"},
      {"-1", "1000000000", "999999999", "-1000000001"},
      {"-1000000000000000000", "999999999999999999", "-1", "-1999999999999999999"},
      {"000000000000000005", "-5", "0", "10"},
      {"-7", "0000000000", "-7", "-7"},
  };
  for (const auto& c : cases) {
    const TRegFeld a = Num(c.a), b = Num(c.b);
    TRegFeld sum, difference;
    BigAdd(sum, a, b);
    BigSub(difference, a, b);
    EXPECT_TRUE(IsNormalForm(sum)) << c.a << " + " << c.b;
    EXPECT_TRUE(IsNormalForm(difference)) << c.a << " - " << c.b;
    EXPECT_EQ(Text(sum), c.sum) << c.a << " + " << c.b;
    EXPECT_EQ(Text(difference), c.difference) << c.a << " - " << c.b;
  }
}

TEST(IncDec, StepAcrossLimbsAndZero) {
  // Crossing a limb border below zero changes the length: {0, -1} is -1000000000, so a step up
  // fits in one limb and a step down gives {1, -1}. Above zero the emptied top limb stays, as in
  // {999999999, 0}.
  const struct {
    TRegFeld a, inc, dec;
  } cases[] = {
      {{999999999}, {0, 1}, {999999998}},
      {{0, 1}, {1, 1}, {999999999, 0}},
      {{0}, {1}, {-1}},
      {{-1}, {0}, {-2}},
      {{0, -1}, {-999999999}, {1, -1}},
      {{5, 0}, {6, 0}, {4, 0}},
  };
  for (const auto& c : cases) {
    TRegFeld inc, dec;
    BigInc(inc, c.a);
    BigDec(dec, c.a);
    EXPECT_EQ(inc, c.inc) << Text(c.a);
    EXPECT_EQ(dec, c.dec) << Text(c.a);
  }
}

TEST(AddSub, ResultMayBeAnOperand) {
  // x is 10^18 - 1, two full limbs, so adding 1 carries through both and lengthens the very
  // variable that is being read.
  TRegFeld x = Num("999999999999999999"), y = Num("1");
  BigAdd(x, x, y);
  EXPECT_EQ(x, (TRegFeld{0, 0, 1}));
  EXPECT_EQ(y, TRegFeld{1});
  BigSub(y, y, x);
  EXPECT_EQ(Text(y), "-999999999999999999");
  // Here the result and both operands are one variable, and the zero difference still keeps its
  // three limbs.
  BigSub(x, x, x);
  EXPECT_EQ(x, (TRegFeld{0, 0, 0}));
}

TEST(AddSub, AgreeWithTheReference) {
  std::mt19937_64 rng(4102);
  for (int round = 0; round < 6000; ++round) {
    // One round in fifty passes a limit of 300 limbs; the others stay between 1 and 12, where
    // carries and sign changes are cheap to try often.
    const size_t maxLimbs = round % 50 == 0 ? 300 : 1 + round % 12;
    const TRegFeld a = RandomOperand(rng, maxLimbs), b = RandomOperand(rng, maxLimbs);
    TRegFeld sum, difference;
    BigAdd(sum, a, b);
    BigSub(difference, a, b);
    ASSERT_TRUE(IsWellFormed(sum)) << Text(a) << " + " << Text(b);
    ASSERT_TRUE(IsWellFormed(difference)) << Text(a) << " - " << Text(b);
    ASSERT_EQ(ToMpz(sum), ToMpz(a) + ToMpz(b)) << Text(a) << " + " << Text(b);
    ASSERT_EQ(ToMpz(difference), ToMpz(a) - ToMpz(b)) << Text(a) << " - " << Text(b);

    const bool nonNegative = IsNonNegative(a) && IsNonNegative(b);
    const size_t stored = std::max(a.size(), b.size());
    // With {5, 0} + {3} the stored length 2 wins over one significant limb; with {999999999} + {1}
    // the carry makes it two limbs against a stored length of 1.
    if (nonNegative) {
      // As stored: the longer operand's limb count, plus one for a final carry.
      ASSERT_EQ(sum.size(), std::max(stored, NormalLimbs(sum))) << Text(a) << " + " << Text(b);
    } else {
      ASSERT_TRUE(IsNormalForm(sum)) << Text(a) << " + " << Text(b);
    }
    // Equal operands belong in this branch, since their zero difference keeps the stored length
    // too.
    if (nonNegative && ToMpz(a) >= ToMpz(b)) {
      ASSERT_EQ(difference.size(), stored) << Text(a) << " - " << Text(b);
    } else {
      ASSERT_TRUE(IsNormalForm(difference)) << Text(a) << " - " << Text(b);
    }
  }
}

}  // namespace
