// Products and long division: the limb shapes of the one-limb and general
// paths, signed results, zero divisors in every form, and a check against the
// reference over random operands of many lengths.
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "RandomOperands.h"
#include "TestGmp.h"

namespace {

using namespace testsupport;

TEST(BigMul, KeepsTheShapeOfEachPath) {
  const struct {
    TRegFeld a, b, product;
  } cases[] = {
      // A one-limb multiplier: the small-factor shapes.
      {{5, 7}, {0}, {0, 0}},
      {{5, 7, 0}, {3}, {15, 21, 0}},
      {{999999999, 999999999}, {999999999}, {1, 999999999, 999999998}},
      // The general path gives normal form, also for zero and leading zeros.
      {{5, 7}, {0, 1}, {0, 5, 7}},
      {{0}, {5, 7}, {0}},
      {{7}, {0, 0, 1}, {0, 0, 7}},
      {{5, 0}, {3, 0}, {15}},
      {{0, 0}, {0, 0}, {0}},
      {{999999999, 999999999}, {999999999, 999999999}, {1, 0, 999999998, 999999999}},
  };
  for (const auto& c : cases) {
    TRegFeld r;
    BigMul(r, c.a, c.b);
    EXPECT_TRUE(IsWellFormed(r));
    EXPECT_EQ(r, c.product) << Text(c.a) << " * " << Text(c.b);
  }
}

TEST(BigSqr, KeepsTheShapeOfEachPath) {
  const struct {
    TRegFeld a, square;
  } cases[] = {
      {{999999999}, {1, 999999998}},
      {{0}, {0}},
      {{0, 0}, {0}},
      {{12, 0}, {144}},
      {{999999999, 999999999}, {1, 0, 999999998, 999999999}},
      {{-5}, {25}},
      {{234567890, -1}, {19052100, 524157875, 1}},
  };
  for (const auto& c : cases) {
    TRegFeld r;
    BigSqr(r, c.a);
    EXPECT_TRUE(IsWellFormed(r));
    EXPECT_EQ(Text(r), Text(c.square)) << Text(c.a);
    if (c.a.size() > 1) {
      EXPECT_TRUE(IsNormalForm(r)) << Text(c.a);
    }
  }
}

TEST(BigMul, GivesSignedProducts) {
  const struct {
    const char* a;
    const char* b;
    const char* product;
  } cases[] = {
      {"-1234567890", "1000000001", "-1234567891234567890"},
      {"1234567890", "-1000000001", "-1234567891234567890"},
      {"-1234567890", "-1000000001", "1234567891234567890"},
      {"-1234567890", "0000000000", "0"},
      {"-1", "-999999999999999999", "999999999999999999"},
      {"-7", "3", "-21"},
  };
  for (const auto& c : cases) {
    TRegFeld r;
    BigMul(r, Num(c.a), Num(c.b));
    EXPECT_TRUE(IsNormalForm(r)) << c.a << " * " << c.b;
    EXPECT_EQ(Text(r), c.product) << c.a << " * " << c.b;
  }
}

TEST(BigDivMod, KeepsTheShapeOfEachPath) {
  const struct {
    TRegFeld a, b, q, r;
  } cases[] = {
      {{7}, {2}, {3}, {1}},
      // A one-limb divisor: both results keep the dividend's limb count.
      {{5, 1}, {7}, {142857143, 0}, {4, 0}},
      {{5, 0, 0}, {2}, {2, 0, 0}, {1, 0, 0}},
      // A dividend below the divisor comes back as passed.
      {{3, 0, 0}, {5}, {0}, {3, 0, 0}},
      {{5, 1}, {0, 2}, {0}, {5, 1}},
      {{0}, {5}, {0}, {0}},
      {{0, 0}, {5, 7}, {0}, {0, 0}},
      // Equal operands, whatever their limb counts.
      {{5, 1}, {5, 1}, {1}, {0}},
      {{5, 0}, {5}, {1}, {0}},
      // The general path: normal form.
      {{5, 1}, {0, 1}, {1}, {5}},
      {{0, 4}, {0, 1}, {4}, {0}},  // four times the divisor: no remainder left
      {{0, 0, 8}, {0, 2}, {0, 4}, {0}},
      {{7, 0, 0}, {3, 0}, {2}, {1}},
      {{999999999, 999999999, 999999999}, {999999999, 999999999}, {0, 1}, {999999999}},
  };
  for (const auto& c : cases) {
    TRegFeld q, r;
    BigDivMod(q, c.a, c.b, r);
    EXPECT_TRUE(IsWellFormed(q));
    EXPECT_TRUE(IsWellFormed(r));
    EXPECT_EQ(q, c.q) << Text(c.a) << " div " << Text(c.b);
    EXPECT_EQ(r, c.r) << Text(c.a) << " mod " << Text(c.b);
    TRegFeld quotient, remainder;
    BigDiv(quotient, c.a, c.b);
    BigMod(remainder, c.a, c.b);
    EXPECT_EQ(quotient, c.q);
    EXPECT_EQ(remainder, c.r);
  }
}

// The roots divide by one-limb start values up to 2^31 - 1, so the remainder
// can need two limbs.
TEST(BigDivMod, TakesAOneLimbDivisorBeyondTheLimbRange) {
  TRegFeld q, r;
  BigDivMod(q, Num("4611686014132420608"), {INT32_MAX}, r);
  EXPECT_EQ(Text(q), "2147483646");
  EXPECT_EQ(Text(r), "2147483646");
  EXPECT_TRUE(IsWellFormed(q));
  EXPECT_TRUE(IsWellFormed(r));
  EXPECT_EQ(r.size(), 3u);  // the dividend's limb count
}

TEST(BigDivMod, TruncatesSignedQuotientsTowardZero) {
  const struct {
    const char* a;
    const char* b;
    const char* q;
    const char* r;
  } cases[] = {
      {"-7", "2", "-3", "-1"},
      {"7", "-2", "-3", "1"},
      {"-7", "-2", "3", "-1"},
      {"-5", "7", "0", "-5"},
      {"-50", "7", "-7", "-1"},
      {"-1000000000000000000", "3", "-333333333333333333", "-1"},
      {"-1000000000000000000", "1000000007", "-999999993", "-49"},
      {"1000000000000000000", "-1000000007", "-999999993", "49"},
      {"-1000000000000000000", "-1000000007", "999999993", "-49"},
      {"-1000000007", "1000000007", "-1", "0"},
      {"-1000000007", "-1000000007", "1", "0"},
      {"-1000000006", "1000000007", "0", "-1000000006"},
      {"-2000000014", "1000000007", "-2", "0"},
  };
  for (const auto& c : cases) {
    TRegFeld q, r;
    BigDivMod(q, Num(c.a), Num(c.b), r);
    EXPECT_TRUE(IsWellFormed(q)) << c.a << " / " << c.b;
    EXPECT_TRUE(IsWellFormed(r)) << c.a << " / " << c.b;
    EXPECT_EQ(Text(q), c.q) << c.a << " div " << c.b;
    EXPECT_EQ(Text(r), c.r) << c.a << " mod " << c.b;
  }
}

TEST(BigDivMod, RefusesAZeroDivisorInEveryForm) {
  const TRegFeld zeros[] = {{0}, {0, 0}, {0, 0, 0, 0}};
  const TRegFeld dividends[] = {{0}, {0, 0}, {7}, {5, 1}, {-7}, {234567890, -1}};
  for (const auto& b : zeros) {
    for (const auto& a : dividends) {
      TRegFeld q{42}, r{42};
      EXPECT_THROW(BigDivMod(q, a, b, r), DivByZeroError) << Text(a) << " / " << b.size();
      EXPECT_THROW(BigDiv(q, a, b), DivByZeroError);
      EXPECT_THROW(BigMod(r, a, b), DivByZeroError);
    }
  }
  try {
    TRegFeld q, r;
    BigDiv(q, {7}, {0, 0});
    FAIL() << "no error";
  } catch (const DivByZeroError& e) {
    EXPECT_STREQ(e.what(), "Division by zero");
  }
}

TEST(MulDiv, ResultMayBeAnOperand) {
  TRegFeld x = Num("123456789012345678901");
  BigMul(x, x, x);
  EXPECT_EQ(Text(x), "15241578753238836750437433565526596567801");
  BigSqr(x, x);
  EXPECT_EQ(ToMpz(x), mpz_class("123456789012345678901") * mpz_class("123456789012345678901") *
                          mpz_class("123456789012345678901") * mpz_class("123456789012345678901"));

  // Quotient into the dividend's variable, remainder into the divisor's.
  TRegFeld a = Num("1000000000000000000007"), b = Num("1000000000");
  BigDivMod(a, a, b, b);
  EXPECT_EQ(Text(a), "1000000000000");
  EXPECT_EQ(Text(b), "7");
  a = Num("1000000000000000000007");
  b = Num("10000000000");
  BigDivMod(b, a, b, a);
  EXPECT_EQ(Text(b), "100000000000");
  EXPECT_EQ(Text(a), "7");
}

// Random signed operands of many lengths (zero and leading zero limbs among
// them) against the reference; the quotient truncates toward zero as
// mpz_tdiv_qr does.
TEST(MulDiv, AgreesWithTheReference) {
  std::mt19937_64 rng(5150);
  for (int round = 0; round < 3000; ++round) {
    const size_t maxLimbs = round < 2500 ? 8 : 80;
    const TRegFeld a = RandomOperand(rng, maxLimbs);
    const TRegFeld b = RandomOperand(rng, maxLimbs);
    const mpz_class za = ToMpz(a), zb = ToMpz(b);

    TRegFeld p;
    BigMul(p, a, b);
    ASSERT_TRUE(IsWellFormed(p));
    ASSERT_EQ(ToMpz(p), za * zb) << Text(a) << " * " << Text(b);
    if (b.size() > 1) {
      ASSERT_TRUE(IsNormalForm(p));
    }

    BigSqr(p, a);
    ASSERT_TRUE(IsWellFormed(p));
    ASSERT_EQ(ToMpz(p), za * za) << Text(a);

    if (zb == 0) {
      TRegFeld q, r;
      EXPECT_THROW(BigDivMod(q, a, b, r), DivByZeroError);
      continue;
    }
    TRegFeld q, r;
    BigDivMod(q, a, b, r);
    ASSERT_TRUE(IsWellFormed(q));
    ASSERT_TRUE(IsWellFormed(r));
    mpz_class zq, zr;
    mpz_tdiv_qr(zq.get_mpz_t(), zr.get_mpz_t(), za.get_mpz_t(), zb.get_mpz_t());
    ASSERT_EQ(ToMpz(q), zq) << Text(a) << " div " << Text(b);
    ASSERT_EQ(ToMpz(r), zr) << Text(a) << " mod " << Text(b);
    if (za >= 0 && zb > 0 && za < zb) {
      ASSERT_EQ(r, a);
    }
    if (za >= 0 && zb > 0 && za > zb && b.size() > 1) {
      ASSERT_TRUE(IsNormalForm(q));
      ASSERT_TRUE(IsNormalForm(r));
    }
  }
}

// Dividends just above and below a multiple of the divisor, with divisors
// whose top limbs are all nines or barely above a power of the base: the
// quotient guess of the long division is wrong most often there.
TEST(BigDivMod, AgreesNearMultiplesOfTheDivisor) {
  std::mt19937_64 rng(77);
  for (int round = 0; round < 1500; ++round) {
    const size_t lb = 2 + rng() % 10;
    std::string bText = RandomDigits(rng, 9 * lb - rng() % 9);
    if (round % 3 == 0) bText = "1" + std::string(9 * lb - 1, '0');
    const mpz_class zb(bText);
    const mpz_class zq(RandomDigits(rng, 1 + rng() % 60));
    const mpz_class delta = int(rng() % 5) - 2;
    mpz_class za = zq * zb + delta;
    if (za < 0) za = -za;
    TRegFeld q, r;
    BigDivMod(q, FromMpz(za), FromMpz(zb), r);
    ASSERT_TRUE(IsNormalForm(q));
    ASSERT_TRUE(IsWellFormed(r));
    mpz_class eq, er;
    mpz_tdiv_qr(eq.get_mpz_t(), er.get_mpz_t(), za.get_mpz_t(), zb.get_mpz_t());
    ASSERT_EQ(ToMpz(q), eq);
    ASSERT_EQ(ToMpz(r), er);
  }
}

// Long products (past the size where the passes go to the threads) read the
// numbers' limbs where they are when both are plain; every other shape takes
// the copies. Both must give the normal form of the signed product, also into
// a variable that is an operand.
TEST(BigMul, LongProductsOfEveryOperandShape) {
  std::mt19937_64 rng(15);
  auto limbs = [&](size_t n) {
    TRegFeld r(n);
    for (int32_t& l : r) l = int32_t(rng() % BigBase);
    r.back() = 1 + r.back() % (BigBase - 1);
    return r;
  };
  const TRegFeld plain = limbs(40000), other = limbs(30000);
  TRegFeld zeroTop = plain;
  zeroTop.insert(zeroTop.end(), {0, 0});
  TRegFeld negative = plain;
  negative.back() = -negative.back();
  TRegFeld negativeOther = other;
  negativeOther.back() = -negativeOther.back();
  TRegFeld overLong = other;  // a top limb past the limb range, as sums leave it
  overLong.back() = 2000000000;
  const struct {
    const char* what;
    const TRegFeld& a;
    const TRegFeld& b;
  } cases[] = {
      {"plain", plain, other},          {"leading zero limbs", zeroTop, other},
      {"negative a", negative, other},  {"both negative", negative, negativeOther},
      {"over-long top limb", plain, overLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const mpz_class a = ToMpz(c.a), b = ToMpz(c.b);
    TRegFeld r;
    BigMul(r, c.a, c.b);
    ASSERT_TRUE(IsNormalForm(r));
    ASSERT_EQ(ToMpz(r), a * b);
    TRegFeld alias = c.a;
    BigMul(alias, alias, c.b);
    ASSERT_EQ(alias, r);
    BigSqr(r, c.b);
    ASSERT_TRUE(IsNormalForm(r));
    ASSERT_EQ(ToMpz(r), b * b);
  }
}

}  // namespace
