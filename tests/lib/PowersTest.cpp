// Powers, modular power, factorial, binomial coefficient and gcd: values,
// signed cases, the abort-flag protocol with a test pump, and a check against
// the reference.
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "RandomOperands.h"
#include "TestGmp.h"

namespace {

using namespace testsupport;


using Powers = PumpTest;

// The pump count follows the one-bits of n: 12 = 1100b gives 2 and 13 = 1101b gives 3. An exponent
// of zero or below gives 1 without a pump, also for base 0, while 0^5 still runs its two steps.
TEST_F(Powers, GiveTheirValuesWithOnePumpPerOneBit) {
  const struct {
    const char* a;
    int32_t n;
    const char* power;
    int pumps;
  } cases[] = {
      {"3104", 12, "799945778798827455029693013736196738646016", 2},
      {"0", 0, "1", 0},
      {"0", 5, "0", 2},
      {"5", 0, "1", 0},
      {"5", -3, "1", 0},
      {"2", 10, "1024", 2},
      {"7", 13, "96889010407", 3},
      {"000000000007", 2, "49", 1},
      {"1000000000", 3, "1000000000000000000000000000", 2},
      {"-3", 3, "-27", 2},
      {"-3", 4, "81", 1},
      {"-1234567890", 3, "-1881676371789154860897069000", 2},
      {"-1234567890", 2, "1524157875019052100", 1},
      {"-1234567890", 0, "1", 0},
  };
  for (const auto& c : cases) {
    calls = 0;
    flag = true;  // reset at entry
    TRegFeld r;
    BigPower(r, Num(c.a), c.n, flag);
    // This holds for the rows with n <= 0 too, so the flag has to be cleared before the early
    // result for such exponents, or a stale stop would look like a fresh one.
    EXPECT_FALSE(flag);
    EXPECT_TRUE(IsNormalForm(r)) << c.a << "^" << c.n;
    EXPECT_EQ(Text(r), c.power) << c.a << "^" << c.n;
    EXPECT_EQ(calls, c.pumps) << c.a << "^" << c.n;
  }
}

TEST_F(Powers, StopAfterTheStepThatSawTheFlag) {
  // 13 = 1101b: the steps handle the one-bits worth 1, 4 and 8.
  const struct {
    int stopAt;
    const char* partial;
  } cases[] = {{1, "7"}, {2, "16807"}, {3, "96889010407"}};
  // Bits are taken from the lowest up, so a stopped call leaves the power for the bits handled so
  // far: 7^1 = 7, then 7^(1+4) = 16807, then 7^13. In the last row the flag is raised after the
  // final step, so a set flag can also come with a complete result.
  for (const auto& c : cases) {
    calls = 0;
    stopAt = c.stopAt;
    TRegFeld r;
    BigPower(r, Num("7"), 13, flag);
    EXPECT_TRUE(flag);
    EXPECT_EQ(calls, c.stopAt);
    EXPECT_TRUE(IsNormalForm(r));
    EXPECT_EQ(Text(r), c.partial) << "stop at " << c.stopAt;
  }
  // The sign of a negative base follows the part of n handled.
  calls = 0;
  stopAt = 1;
  TRegFeld r;
  BigPower(r, Num("-2"), 6, flag);  // 6 = 110b: the first step handles 2
  EXPECT_EQ(Text(r), "4");
  // The count restarts so that the stop falls on the first step again; the flag left set by the
  // previous call does no harm because BigPower clears it. 7 = 111b begins with the bit worth 1,
  // which leaves (-2)^1.
  calls = 0;
  BigPower(r, Num("-2"), 7, flag);
  EXPECT_EQ(Text(r), "-2");
}

TEST_F(Powers, OfTwoKeepsASetFlag) {
  TRegFeld r;
  BigPowerOf2(r, 64, flag);
  // Limbs run from the lowest up in base 10^9, so 18446744073709551616 splits into 709551616,
  // 446744073 and 18. The single one-bit of 64 accounts for the one pump.
  EXPECT_EQ(r, (TRegFeld{709551616, 446744073, 18}));
  EXPECT_EQ(calls, 1);
  BigPowerOf2(r, 0, flag);
  EXPECT_EQ(r, (TRegFeld{1}));
  BigPowerOf2(r, -5, flag);
  EXPECT_EQ(r, (TRegFeld{1}));

  // Not reset at entry: a set flag stops the loop after its first step, which
  // for 100 = 1100100b handles the exponent 4.
  calls = 0;
  flag = true;
  BigPowerOf2(r, 100, flag);
  EXPECT_TRUE(flag);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Text(r), "16");

  calls = 0;
  flag = false;
  stopAt = 2;
  BigPowerOf2(r, 100, flag);
  EXPECT_EQ(Text(r), "68719476736");  // 2^(4 + 32)
  // The flag is still set from the stopped run and BigPowerOf2 does not clear it, so without this
  // line the loop would end at 16 again. With stopAt at 0 the run is expected to reach the full
  // exponent.
  flag = false;
  stopAt = 0;
  BigPowerOf2(r, 100, flag);
  EXPECT_EQ(ToMpz(r), mpz_class(1) << 100);
}

// The remainder takes the sign of the power and not that of the modulus: 27 mod -5 is 2. Exponents
// of zero or below count as a^0 = 1, which is still reduced by m.
TEST(BigPowerMod, ReducesEveryPower) {
  const struct {
    const char* a;
    int32_t n;
    const char* m;
    const char* result;
  } cases[] = {
      {"3", 4, "5", "1"},
      {"2", 10, "1000", "24"},
      {"3104", 12, "996", "16"},
      {"5", 0, "1", "0"},  // a^0 = 1, and 1 mod 1 = 0
      {"5", 0, "7", "1"},
      {"5", -2, "7", "1"},
      {"5", 3, "1", "0"},
      {"0", 5, "7", "0"},
      {"0", 0, "7", "1"},
      {"12345678901234567890", 3, "1000000007", "753508595"},
      {"-3", 3, "5", "-2"},  // -27 mod 5, truncating
      {"-3", 2, "5", "4"},
      {"3", 3, "-5", "2"},
      {"000000000003", 4, "0000000005", "1"},
  };
  for (const auto& c : cases) {
    TRegFeld r;
    BigPowerMod(r, Num(c.a), c.n, Num(c.m));
    EXPECT_TRUE(IsNormalForm(r));
    EXPECT_EQ(Text(r), c.result) << c.a << "^" << c.n << " mod " << c.m;
  }
}

TEST(BigPowerMod, RefusesAZeroModulus) {
  for (const TRegFeld& m : {TRegFeld{0}, TRegFeld{0, 0}}) {
    // Exponent 0 needs no multiplication, yet it must throw as well: the zero modulus is refused
    // whatever the base and exponent are.
    for (int32_t n : {0, 1, 5}) {
      for (const TRegFeld& a : {TRegFeld{0}, TRegFeld{7}}) {
        TRegFeld r;
        EXPECT_THROW(BigPowerMod(r, a, n, m), DivByZeroError) << Text(a) << "^" << n;
      }
    }
  }
}

using Factorial = PumpTest;

TEST_F(Factorial, GivesExactValuesAndStopsAtI) {
  TRegFeld r;
  flag = true;
  BigFactorial(r, 13, flag);
  EXPECT_FALSE(flag);
  // 13! = 6227020800 is the first factorial that needs a second limb; 12! = 479001600 below still
  // fits in one.
  EXPECT_EQ(r, (TRegFeld{227020800, 6}));
  EXPECT_EQ(calls, 12);  // one pump per factor 2 .. 13
  for (int32_t n : {0, 1, -1, INT32_MIN}) {
    BigFactorial(r, n, flag);
    EXPECT_EQ(r, (TRegFeld{1})) << n;
  }
  BigFactorial(r, 12, flag);
  EXPECT_EQ(Text(r), "479001600");
  BigFactorial(r, 300, flag);
  EXPECT_TRUE(IsNormalForm(r));
  mpz_class f;
  mpz_fac_ui(f.get_mpz_t(), 300);
  EXPECT_EQ(ToMpz(r), f);

  // The k-th pump follows the factor k + 1.
  calls = 0;
  stopAt = 4;
  BigFactorial(r, 1000, flag);
  EXPECT_TRUE(flag);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(Text(r), "120");
}

using Binomial = PumpTest;

// For k inside the range the smaller of k and n - k is used, and the first factor costs no pump,
// so the count is that value less one: (12, 5) gives 4, and (10, 7) runs as (10, 3) with 2. For
// INT32_MAX the symmetry also keeps k = n - 1 from becoming a loop of two billion steps.
TEST_F(Binomial, GivesZeroOutsideTheRangeAndUsesSymmetry) {
  const struct {
    int32_t n, k;
    const char* value;
    int pumps;
  } cases[] = {
      {12, 5, "792", 4},
      {5, 7, "0", 0},
      {5, -1, "0", 0},
      {-3, 2, "0", 0},
      {-3, -5, "0", 0},
      {5, 5, "1", 0},
      {5, 0, "1", 0},
      {0, 0, "1", 0},
      {5, 4, "5", 0},  // k becomes 1
      {10, 3, "120", 2},
      {10, 7, "120", 2},
      {INT32_MAX, 1, "2147483647", 0},
      {INT32_MAX, INT32_MAX - 1, "2147483647", 0},
      {INT32_MAX, 2, "2305843005992468481", 1},
  };
  for (const auto& c : cases) {
    calls = 0;
    flag = true;
    TRegFeld r;
    BigNCr(r, c.n, c.k, flag);
    EXPECT_FALSE(flag);
    EXPECT_TRUE(IsNormalForm(r)) << c.n << " " << c.k;
    EXPECT_EQ(Text(r), c.value) << "nCr(" << c.n << "," << c.k << ")";
    EXPECT_EQ(calls, c.pumps) << "nCr(" << c.n << "," << c.k << ")";
  }
  TRegFeld r;
  BigNCr(r, 1000, 400, flag);
  mpz_class b;
  mpz_bin_uiui(b.get_mpz_t(), 1000, 400);
  EXPECT_EQ(ToMpz(r), b);
}

TEST_F(Binomial, StopsOnTheFlag) {
  calls = 0;
  stopAt = 3;  // after step i = 4
  TRegFeld r;
  BigNCr(r, 10, 7, flag);  // runs as nCr(10, 3): two steps, no stop
  EXPECT_FALSE(flag);
  EXPECT_EQ(Text(r), "120");

  // The run above left the count at 2; without the reset the stop would come after the first step,
  // at 4950. Each step leaves a whole binomial coefficient, 4950, 161700, 3921225, so the partial
  // result is exact.
  calls = 0;
  BigNCr(r, 100, 50, flag);
  EXPECT_TRUE(flag);
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(IsNormalForm(r));
  EXPECT_EQ(Text(r), "3921225");  // nCr(100, 4)
}

// A zero operand yields the other's absolute value, and two zeros yield 0 instead of a division
// error. The result is checked for being well formed, not for normal form, and its value is
// compared as text.
TEST(BigGcd, WorksOnAbsoluteValues) {
  const struct {
    const char* a;
    const char* b;
    const char* gcd;
  } cases[] = {
      {"3104", "996", "4"},
      {"-12", "18", "6"},
      {"12", "-18", "6"},
      {"-12", "-18", "6"},
      {"0", "0", "0"},
      {"-7", "0", "7"},
      {"0", "-7", "7"},
      {"0000000000", "15", "15"},
      {"1000000000000000000", "999999999", "1"},
      {"123456789000000000000", "-987654321000000000", "9000000000"},
  };
  for (const auto& c : cases) {
    TRegFeld r;
    BigGcd(r, Num(c.a), Num(c.b));
    EXPECT_TRUE(IsWellFormed(r));
    EXPECT_EQ(Text(r), c.gcd) << "gcd(" << c.a << "," << c.b << ")";
  }
}

// The fixed seed makes a failing round repeatable. The first 300 rounds use short operands, the
// last 100 longer ones.
TEST(PowersAndGcd, AgreeWithTheReference) {
  std::mt19937_64 rng(1606);
  bool flag = false;
  for (int round = 0; round < 400; ++round) {
    const TRegFeld a = RandomOperand(rng, round < 300 ? 3 : 20);
    // The exact power grows with n, so n stays below 40; the modular power below is reduced as it
    // goes and can take exponents up to 99999.
    const int32_t n = int32_t(rng() % 40);
    const mpz_class za = ToMpz(a);

    TRegFeld r;
    BigPower(r, a, n, flag);
    ASSERT_TRUE(IsNormalForm(r));
    mpz_class power;
    mpz_pow_ui(power.get_mpz_t(), za.get_mpz_t(), unsigned(n));
    ASSERT_EQ(ToMpz(r), power) << Text(a) << "^" << n;

    const TRegFeld m = RandomOperand(rng, round < 300 ? 2 : 10);
    const mpz_class zm = ToMpz(m);
    // A zero modulus has its own test; skipping here also drops the gcd check of this round.
    if (zm == 0) continue;
    const int32_t e = int32_t(rng() % 100000);
    BigPowerMod(r, a, e, m);
    ASSERT_TRUE(IsNormalForm(r));
    // Truncating remainder: |a|^e mod |m| with the sign of a^e.
    mpz_class absA = abs(za), absM = abs(zm), expected;
    // GMP returns a non-negative residue, so the reference works on absolute values and the sign
    // is put back afterwards: for (-3)^3 mod 5 it gives 2, which becomes -2.
    mpz_powm_ui(expected.get_mpz_t(), absA.get_mpz_t(), unsigned(e), absM.get_mpz_t());
    if (za < 0 && e % 2 == 1) expected = -expected;
    ASSERT_EQ(ToMpz(r), expected) << Text(a) << "^" << e << " mod " << Text(m);

    const TRegFeld b = RandomOperand(rng, round < 300 ? 4 : 30);
    BigGcd(r, a, b);
    ASSERT_TRUE(IsWellFormed(r));
    mpz_class g;
    const mpz_class zb = ToMpz(b);
    mpz_gcd(g.get_mpz_t(), za.get_mpz_t(), zb.get_mpz_t());
    ASSERT_EQ(ToMpz(r), g) << "gcd(" << Text(a) << "," << Text(b) << ")";
  }
  for (int32_t n : {2, 3, 100, 1000, 4321}) {
    // Each k lies within 0 .. n, which the unsigned casts below rely on. n / 2 gives the longest
    // loop, and n - 1 goes through the symmetry.
    for (int32_t k : {0, 1, 2, n / 3, n / 2, n - 1}) {
      TRegFeld r;
      BigNCr(r, n, k, flag);
      mpz_class b;
      mpz_bin_uiui(b.get_mpz_t(), unsigned(n), unsigned(k));
      ASSERT_EQ(ToMpz(r), b) << n << " " << k;
    }
  }
}

}  // namespace
