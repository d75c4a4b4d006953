// Every algorithm of the kernels at small sizes: the cut-offs moved down (the
// way bench/tune moves them), so that a few hundred limbs take the transform,
// the Newton division in chunks, the split radix conversion, the half-gcd and
// the reciprocal modular power, each checked against GMP.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "RandomOperands.h"
#include "TestGmp.h"
#include "kernels/MagThresholds.h"

namespace {

using namespace testsupport;

mag::Cutoffs LowCutoffs() {
  mag::Cutoffs c;
  c.karatsubaMul = 4;
  c.karatsubaSqr = 4;
  c.nttMul = 32;
  c.nttLoneMul = 32;
  c.nttSqr = 32;
  // Products just past a transform length both ways: cyclically at the length
  // below, and at the next length up.
  c.nttWrap = 8;
  c.nttMinShorter = 8;
  c.newtonDiv = 8;
  c.reciprocalBase = 4;
  c.newtonQuotient = 4;
  c.shortestRowChunk = 4;
  c.longDivisionLastChunk = 4;
  c.keepReciprocalChunks = 2;
  c.radixChunk = 4;
  c.binaryNtt = 8;
  c.wordChunk = 3;
  c.limbNttRadix = 8;
  c.halfGcd = 20;
  c.halfGcdBase = 4;
  c.montgomeryMax = 4;
  c.keptTransformPowMod = 8;
  c.fastGcd = 4;
  return c;
}

TRegFeld Operand(std::mt19937_64& rng, size_t limbs) {
  std::string digits = RandomDigits(rng, 1 + rng() % (9 * limbs));
  if (rng() % 4 == 0) digits = "-" + digits;
  return Num(digits);
}

class SmallCutoffs : public ::testing::Test {
 protected:
  mag::ScopedCutoffs scope{LowCutoffs()};
};

TEST_F(SmallCutoffs, ProductsAndSquares) {
  std::mt19937_64 rng(1601);
  for (int round = 0; round < 300; ++round) {
    const TRegFeld a = Operand(rng, 1 + rng() % 300), b = Operand(rng, 1 + rng() % 300);
    TRegFeld p, s;
    BigMul(p, a, b);
    BigSqr(s, a);
    ASSERT_EQ(ToMpz(p), ToMpz(a) * ToMpz(b)) << Text(a) << " * " << Text(b);
    ASSERT_EQ(ToMpz(s), ToMpz(a) * ToMpz(a)) << Text(a);
  }
}

TEST_F(SmallCutoffs, Divisions) {
  std::mt19937_64 rng(1602);
  for (int round = 0; round < 300; ++round) {
    const TRegFeld b = Operand(rng, 1 + rng() % 150);
    if (BigIsZero(b)) continue;
    const TRegFeld a = Operand(rng, 1 + rng() % 400);
    TRegFeld q, r;
    BigDivMod(q, a, b, r);
    mpz_class zq, zr;
    mpz_tdiv_qr(zq.get_mpz_t(), zr.get_mpz_t(), ToMpz(a).get_mpz_t(), ToMpz(b).get_mpz_t());
    ASSERT_EQ(ToMpz(q), zq) << Text(a) << " div " << Text(b);
    ASSERT_EQ(ToMpz(r), zr) << Text(a) << " mod " << Text(b);
  }
}

TEST_F(SmallCutoffs, BinaryTextAndBack) {
  std::mt19937_64 rng(1603);
  for (int round = 0; round < 100; ++round) {
    const TRegFeld a = Operand(rng, 1 + rng() % 300);
    TRegFeld abs;
    BigAbs(abs, a);
    std::string dual;
    BigToDual(dual, abs);
    ASSERT_EQ(dual, ToMpz(abs).get_str(2));
    TRegFeld back;
    DualToBig(back, dual);
    ASSERT_EQ(ToMpz(back), ToMpz(abs));
  }
}

TEST_F(SmallCutoffs, GcdAndModularPower) {
  std::mt19937_64 rng(1604);
  for (int round = 0; round < 60; ++round) {
    const TRegFeld a = Operand(rng, 1 + rng() % 200), b = Operand(rng, 1 + rng() % 200);
    TRegFeld g;
    BigGcd(g, a, b);
    mpz_class zg;
    mpz_gcd(zg.get_mpz_t(), ToMpz(a).get_mpz_t(), ToMpz(b).get_mpz_t());
    ASSERT_EQ(ToMpz(g), zg) << Text(a) << ", " << Text(b);

    TRegFeld m;
    BigAbs(m, b);
    if (BigIsZero(m) || BigEqual(m, BigConst[1])) continue;
    TRegFeld base;
    BigAbs(base, a);
    const int32_t n = int32_t(1 + rng() % 500);
    TRegFeld r;
    BigPowerMod(r, base, n, m);
    mpz_class zr;
    mpz_powm_ui(zr.get_mpz_t(), ToMpz(base).get_mpz_t(), unsigned(n), ToMpz(m).get_mpz_t());
    ASSERT_EQ(ToMpz(r), zr) << Text(base) << "^" << n << " mod " << Text(m);
  }
}

// The defaults come back at the end of the scope.
TEST(Cutoffs, ScopeRestoresTheDefaults) {
  {
    mag::ScopedCutoffs scope(LowCutoffs());
    EXPECT_EQ(mag::CurrentCutoffs().nttMul, 32u);
  }
  EXPECT_EQ(mag::CurrentCutoffs().nttMul, mag::thresholds::kDefaults.nttMul);
  EXPECT_EQ(mag::CurrentCutoffs().radixChunk, mag::thresholds::kDefaults.radixChunk);
}

}  // namespace
