// The factorial and the binomial coefficient beyond their first few thousand
// factors, where the factors come in product-tree blocks: values against GMP
// and the partial results after a stop inside and between blocks.
#include <gtest/gtest.h>

#include <random>

#include "BigInternal.h"
#include "TestSupport.h"

namespace {

using namespace testsupport;

class BlockPumpTest : public PumpTest {
 protected:
  static mpz_class Factorial(unsigned long n) {
    mpz_class f;
    mpz_fac_ui(f.get_mpz_t(), n);
    return f;
  }
  static mpz_class Binomial(unsigned long n, unsigned long k) {
    mpz_class c;
    mpz_bin_uiui(c.get_mpz_t(), n, k);
    return c;
  }
};

TEST_F(BlockPumpTest, FactorialInBlocksMatchesGmp) {
  for (int32_t n : {2048, 2049, 4096, 4097, 9000, 30011}) {
    TRegFeld r;
    BigFactorial(r, n, flag);
    EXPECT_FALSE(flag);
    EXPECT_TRUE(IsNormalForm(r));
    EXPECT_EQ(ToMpz(r), Factorial(n)) << n;
  }
}

// 2047 pumps take the factors 2 .. 2048 one at a time. The block 2049 .. 4096
// asks once inside its tree (a stop there leaves 2048!) and pumps once after
// it is multiplied in (a stop there leaves 4096!).
TEST_F(BlockPumpTest, FactorialStopsWithTheLastFactorMultipliedIn) {
  const struct {
    int stopAt;
    unsigned long value;
  } cases[] = {{2047, 2048}, {2048, 2048}, {2049, 4096}, {2046, 2047}};
  for (const auto& c : cases) {
    calls = 0;
    stopAt = c.stopAt;
    TRegFeld r;
    BigFactorial(r, 100000, flag);
    EXPECT_TRUE(flag);
    EXPECT_EQ(calls, c.stopAt);
    EXPECT_EQ(ToMpz(r), Factorial(c.value)) << "stop at pump " << c.stopAt;
  }
}

TEST_F(BlockPumpTest, BinomialInBlocksMatchesGmp) {
  const struct {
    int32_t n, k;
  } cases[] = {{5000, 2049}, {10000, 5000}, {10000, 7000}, {2000000000, 3000}, {4100, 4096}};
  for (const auto& c : cases) {
    TRegFeld r;
    BigNCr(r, c.n, c.k, flag);
    EXPECT_FALSE(flag);
    EXPECT_TRUE(IsNormalForm(r));
    EXPECT_EQ(ToMpz(r), Binomial(c.n, c.k)) << c.n << " over " << c.k;
  }
}

// Steps 2 .. 2048 pump once each (2047 pumps); the block of steps 2049 ..
// 4096 asks once in each of its two trees and pumps after its division.
TEST_F(BlockPumpTest, BinomialStopsWithTheLastStepCompleted) {
  const struct {
    int stopAt;
    unsigned long steps;
  } cases[] = {{2047, 2048}, {2048, 2048}, {2049, 2048}, {2050, 4096}};
  for (const auto& c : cases) {
    calls = 0;
    stopAt = c.stopAt;
    TRegFeld r;
    BigNCr(r, 100000, 50000, flag);
    EXPECT_TRUE(flag);
    EXPECT_EQ(calls, c.stopAt);
    EXPECT_EQ(ToMpz(r), Binomial(100000, c.steps)) << "stop at pump " << c.stopAt;
  }
}

TEST(RangeProduct, EmptyZeroAndRuns) {
  mag::Mag r;
  ASSERT_TRUE(mag::RangeProduct(r, 5, 4));
  EXPECT_EQ(r, (mag::Mag{1}));
  ASSERT_TRUE(mag::RangeProduct(r, 0, 10));
  EXPECT_TRUE(r.empty());
  ASSERT_TRUE(mag::RangeProduct(r, 4294967290u, 4294967295u));
  mpz_class expected = 1;
  for (unsigned long f = 4294967290u; f <= 4294967295u; ++f) expected *= f;
  EXPECT_EQ(Text(bigint_detail::FromMag(r)), expected.get_str());
}

}  // namespace

namespace {

// The plain loop of remainders, whose limbs the faster gcd must give back
// exactly (a remainder of a one-limb division keeps the dividend's limbs).
TRegFeld PlainGcd(const TRegFeld& a, const TRegFeld& b) {
  TRegFeld x, y;
  BigAbs(x, a);
  BigAbs(y, b);
  while (!BigIsZero(y)) {
    TRegFeld t;
    BigMod(t, x, y);
    x = std::move(y);
    y = std::move(t);
  }
  return x;
}

// Long operands with a known common factor, Fibonacci neighbours (the most
// steps for their size), a one-limb gcd and leading zero limbs, against GMP
// and against the limbs of the plain loop.
TEST(FastGcd, LongOperandsMatchGmpAndThePlainLoop) {
  std::mt19937_64 rng(81);
  mpz_class f1 = 1, f2 = 1;
  for (int i = 0; i < 3000; ++i) {
    mpz_class t = f1 + f2;
    f1 = f2;
    f2 = t;
  }
  const mpz_class common(RandomDigits(rng, 300));
  const struct {
    mpz_class a, b;
  } cases[] = {
      {mpz_class(RandomDigits(rng, 2000)) * common, mpz_class(RandomDigits(rng, 1700)) * common},
      {f2, f1},
      {mpz_class(RandomDigits(rng, 5000)), mpz_class(RandomDigits(rng, 5000))},
      {mpz_class(RandomDigits(rng, 3000)) * 7, mpz_class(RandomDigits(rng, 10)) * 7},
      {mpz_class(RandomDigits(rng, 900)) * 1000000007, mpz_class(RandomDigits(rng, 800)) * 1000000007},
  };
  for (const auto& c : cases) {
    const TRegFeld a = FromMpz(-c.a);
    TRegFeld b = FromMpz(c.b);
    b.push_back(0);  // a leading zero limb
    TRegFeld r;
    BigGcd(r, a, b);
    mpz_class expected;
    mpz_gcd(expected.get_mpz_t(), c.a.get_mpz_t(), c.b.get_mpz_t());
    EXPECT_TRUE(IsWellFormed(r));
    EXPECT_EQ(ToMpz(r), expected);
    EXPECT_EQ(r, PlainGcd(a, b));
  }
}

}  // namespace
