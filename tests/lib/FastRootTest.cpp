// The n-th root by precision doubling against GMP on long radicands: exact
// powers, their neighbours and random values.
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "TestGmp.h"
#include "kernels/MagThresholds.h"

namespace {

using namespace testsupport;

// BigRoot's n-th root of a against GMP's, and the root's limb form.
::testing::AssertionResult RootMatchesGmp(const mpz_class& a, int32_t n) {
  TRegFeld root;
  bool tooSmall = false, negative = false, flag = false;
  BigRoot(root, FromMpz(a), n, tooSmall, negative, flag);
  if (!IsNormalForm(root)) return ::testing::AssertionFailure() << "root not in normal form";
  mpz_class expected;
  mpz_root(expected.get_mpz_t(), a.get_mpz_t(), n);
  if (ToMpz(root) != expected)
    return ::testing::AssertionFailure() << "root " << ToMpz(root) << ", expected " << expected;
  return ::testing::AssertionSuccess();
}

TEST(FastRoot, LongRadicandsMatchGmp) {
  std::mt19937_64 rng(71);
  for (int32_t n : {3, 4, 7, 31}) {
    for (size_t digits : {size_t(200), size_t(2000), size_t(25000)}) {
      for (int variant = 0; variant < 3; ++variant) {
        mpz_class a(RandomDigits(rng, digits));
        if (variant > 0) {
          mpz_class r;
          mpz_root(r.get_mpz_t(), a.get_mpz_t(), n);
          mpz_pow_ui(a.get_mpz_t(), r.get_mpz_t(), n);
          if (variant == 2) a -= 1;
        }
        ASSERT_TRUE(RootMatchesGmp(a, n)) << digits << " digits, n = " << n << ", variant " << variant;
      }
    }
  }
}

// Roots of 4 to 17 limbs, on both sides of the length where the correction
// step takes over and over one and two levels of it, with the shortest and
// the longest radicand of each root length: exact powers, their neighbours,
// roots just below an integer, and powers of roots made of nines (whose
// neighbours carry through every limb), for degrees below and above the one
// from which bounds check the estimate.
TEST(FastRoot, RootLengthsAroundTheCorrectionStep) {
  std::mt19937_64 rng(73);
  for (int32_t n : {3, 5, 15, 16, 100}) {
    for (size_t rootLimbs : {4, 5, 6, 9, 17}) {
      for (size_t limbs : {size_t(n) * (rootLimbs - 1) + 1, size_t(n) * rootLimbs}) {
        mpz_class random(RandomDigits(rng, 9 * limbs - int(rng() % 8)));
        mpz_class r, power;
        mpz_root(r.get_mpz_t(), random.get_mpz_t(), n);
        mpz_pow_ui(power.get_mpz_t(), r.get_mpz_t(), n);
        std::vector<mpz_class> radicands = {random, power - 1, power, power + 1};
        // A root about 5 / 10^9 below the next integer, where the estimate
        // lands one too high: (r+1)^n less n (r+1)^(n-1) 5 / 10^9.
        mpz_class next, below;
        mpz_pow_ui(next.get_mpz_t(), mpz_class(r + 1).get_mpz_t(), n);
        mpz_pow_ui(below.get_mpz_t(), mpz_class(r + 1).get_mpz_t(), n - 1);
        radicands.push_back(next - below * n * 5 / 1000000000);
        if (limbs == size_t(n) * rootLimbs) {
          mpz_class nines;
          mpz_ui_pow_ui(nines.get_mpz_t(), 10, 9 * rootLimbs);
          nines -= 1;
          mpz_pow_ui(power.get_mpz_t(), nines.get_mpz_t(), n);
          radicands.insert(radicands.end(), {power - 1, power, power + 1});
        }
        for (const mpz_class& a : radicands)
          ASSERT_TRUE(RootMatchesGmp(a, n)) << "n = " << n << ", " << limbs << " limbs: " << a;
      }
    }
  }
}

// The long root is taken from an estimate one limb longer than the root,
// trusted when that extra limb lies well inside (2^16 .. 10^9 - 2^16) and
// checked by powers otherwise. Radicands (r B + f)^n div B^n, whose root is r
// and whose extra limb is f or f - 1, put f on both sides of both edges of
// that window and at its ends.
TEST(FastRoot, ExtraLimbOnBothSidesOfTheTrustedWindow) {
  std::mt19937_64 rng(74);
  const uint32_t margin = 1 << 16;
  const uint32_t limb = 1000000000;
  mpz_class base;
  mpz_ui_pow_ui(base.get_mpz_t(), limb, 1);
  for (int32_t n : {3, 7, 100}) {
    for (size_t rootLimbs : {size_t(5), size_t(12), size_t(40)}) {
      const mpz_class r(RandomDigits(rng, 9 * rootLimbs - int(rng() % 8)));
      for (uint32_t f : {0u, 1u, margin - 1, margin, margin + 1, limb - margin - 1, limb - margin,
                         limb - margin + 1, limb - 1}) {
        mpz_class t = r * base + f, a, scale;
        mpz_pow_ui(a.get_mpz_t(), t.get_mpz_t(), uint32_t(n));
        mpz_pow_ui(scale.get_mpz_t(), base.get_mpz_t(), uint32_t(n));
        a /= scale;
        ASSERT_TRUE(RootMatchesGmp(a, n)) << "n = " << n << ", " << rootLimbs << " limbs, f = " << f;
        ASSERT_TRUE(RootMatchesGmp(a - 1, n)) << "n = " << n << ", " << rootLimbs << " limbs, f = " << f;
      }
    }
  }
}

// Powers of ten and their neighbours, all nines, and the powers of a root of
// nines and their neighbours, for the degrees 3 to 1000, with roots from the
// double start's two limbs to several levels of the correction step.
TEST(FastRoot, PowersOfTenAndNinesForEveryDegree) {
  for (int32_t n : {3, 4, 5, 7, 17, 100, 1000}) {
    for (size_t rootLimbs : {size_t(2), size_t(5), size_t(12), size_t(40)}) {
      if (n * rootLimbs > 20000) continue;
      const unsigned long digits = 9 * n * (rootLimbs - 1) + 9 * int(rootLimbs % 3) + 1;
      mpz_class ten, nines, ninesPower;
      mpz_ui_pow_ui(ten.get_mpz_t(), 10, digits);
      mpz_ui_pow_ui(nines.get_mpz_t(), 10, 9 * rootLimbs);
      nines -= 1;
      mpz_pow_ui(ninesPower.get_mpz_t(), nines.get_mpz_t(), uint32_t(n));
      for (const mpz_class& a : {mpz_class(ten - 1), ten, mpz_class(ten + 1), mpz_class(ninesPower - 1),
                                 ninesPower, mpz_class(ninesPower + 1)})
        ASSERT_TRUE(RootMatchesGmp(a, n)) << "n = " << n << ", " << rootLimbs << " root limbs, "
                                          << mpz_sizeinbase(a.get_mpz_t(), 10) << " digits";
    }
  }
}

// Long radicands start from x = 10^m, and the start tests order x^n and
// (x + 1)^n against the radicand by its digits: exact powers of ten, their
// neighbours, (10^m + 1)^n and its neighbours, and radicands whose leading
// digits lie just above those of (10^m + 1)^n, where the digits no longer
// decide.
TEST(FastRoot, StartTestsAroundPowersOfTen) {
  for (int32_t n : {3, 4, 7, 100}) {
    for (unsigned long m : {9ul, 10ul, 17ul, 30ul, 334ul}) {
      if (n * m > 20000) continue;
      mpz_class tenPower, plusOnePower, justAbove;
      mpz_ui_pow_ui(tenPower.get_mpz_t(), 10, m * n);
      mpz_class plusOne;
      mpz_ui_pow_ui(plusOne.get_mpz_t(), 10, m);
      plusOne += 1;
      mpz_pow_ui(plusOnePower.get_mpz_t(), plusOne.get_mpz_t(), uint32_t(n));
      // 10^(m n) (1 + 10^-17): above (10^m + 1)^n only when m is large.
      mpz_ui_pow_ui(justAbove.get_mpz_t(), 10, m * n - 17);
      justAbove += tenPower;
      for (const mpz_class& a :
           {mpz_class(tenPower - 1), tenPower, mpz_class(tenPower + 1), mpz_class(plusOnePower - 1),
            plusOnePower, mpz_class(plusOnePower + 1), justAbove, mpz_class(justAbove - 1),
            mpz_class(2 * tenPower - 1), mpz_class(10 * tenPower - 1)})
        ASSERT_TRUE(RootMatchesGmp(a, n)) << "n = " << n << ", m = " << m << ", "
                                          << mpz_sizeinbase(a.get_mpz_t(), 10) << " digits";
    }
  }
}

// Roots of up to two limbs start from the double root just above it, so
// that Newton's first step cannot overshoot: from below, a root of 3 with
// n = 100 overshoots by a factor (4/3)^100 / 100 and descends for thousands
// of steps. Counted in pumps: the start tests' four powers, and at most two
// rounds of the iteration's three.
TEST(FastRoot, ShortRootsOfLargeDegreesTakeFewSteps) {
  std::mt19937_64 rng(75);
  int pumps = 0;
  SetEventPump([&pumps] { ++pumps; });
  struct Case {
    int32_t n;
    int digits;
  };
  for (const Case c : {Case{100, 60}, Case{31, 300}, Case{1000, 17000}, Case{7, 120}}) {
    const mpz_class a(RandomDigits(rng, c.digits));
    pumps = 0;
    const ::testing::AssertionResult matches = RootMatchesGmp(a, c.n);
    const int powerPumps = std::popcount(uint32_t(c.n)), stepPumps = std::popcount(uint32_t(c.n - 1));
    EXPECT_TRUE(matches) << "n = " << c.n;
    EXPECT_LE(pumps, 4 * powerPumps + 2 * (stepPumps + 2 * powerPumps)) << "n = " << c.n;
  }
  SetEventPump(nullptr);
}

// Radicands of up to four limbs are rooted in 128-bit arithmetic, longer
// ones by big numbers: exact powers and their neighbours for the largest
// roots of three, four and five limbs, B^k and its neighbours, and random
// radicands of every length around that cut-off.
TEST(FastRoot, RadicandsAroundTheMachineRoot) {
  std::mt19937_64 rng(77);
  const mpz_class base(1000000000);
  for (int32_t n : {3, 4, 5, 7, 17, 100}) {
    for (unsigned long limbs : {1UL, 3UL, 4UL, 5UL}) {
      mpz_class top, r;
      mpz_pow_ui(top.get_mpz_t(), base.get_mpz_t(), limbs);
      mpz_root(r.get_mpz_t(), mpz_class(top - 1).get_mpz_t(), n);
      for (int d = -1; d <= 1; ++d) {
        ASSERT_TRUE(RootMatchesGmp(top + d, n)) << "B^" << limbs << " + " << d << ", n = " << n;
        mpz_class x = r + d, power;
        if (x < 1) continue;
        mpz_pow_ui(power.get_mpz_t(), x.get_mpz_t(), n);
        for (int e = -1; e <= 1; ++e) {
          if (power + e > 0) {
            ASSERT_TRUE(RootMatchesGmp(power + e, n)) << "x = " << x << ", n = " << n;
          }
        }
      }
      for (int i = 0; i < 20; ++i) {
        const mpz_class a(RandomDigits(rng, 9 * int(limbs) - int(rng() % 9)));
        ASSERT_TRUE(RootMatchesGmp(a, n)) << a << ", n = " << n;
      }
    }
  }
}

// The levels below the top one start from a root of at most three limbs in
// double-double arithmetic, taken on the radicand's top limbs. Radicands
// whose top part is a power of a three-limb root, one off it, or all nines,
// followed by zeros, nines or random limbs, with roots of 4 to 40 limbs so
// that the lowest level meets that top part at every alignment; degrees up
// to 11, whose radicands of 33 limbs are the longest that path takes, and 12.
TEST(FastRoot, TopPartsNearPowersOfThreeLimbRoots) {
  std::mt19937_64 rng(79);
  const mpz_class base(1000000000);
  for (int32_t n : {3, 4, 7, 11, 12}) {
    mpz_class r(RandomDigits(rng, 26)), nines;
    mpz_pow_ui(nines.get_mpz_t(), base.get_mpz_t(), 3 * n);
    nines -= 1;
    mpz_class power;
    mpz_pow_ui(power.get_mpz_t(), r.get_mpz_t(), n);
    for (const mpz_class& top : {mpz_class(power - 1), power, mpz_class(power + 1), nines}) {
      for (unsigned long rootLimbs = 4; rootLimbs <= 40; ++rootLimbs) {
        const unsigned long lowLimbs = n * rootLimbs - mpz_sizeinbase(top.get_mpz_t(), 10) / 9;
        mpz_class shift, low(RandomDigits(rng, 9 * int(lowLimbs)));
        mpz_pow_ui(shift.get_mpz_t(), base.get_mpz_t(), lowLimbs);
        const mpz_class shifted = top * shift;
        for (const mpz_class& a : {shifted, mpz_class(shifted + shift - 1), mpz_class(shifted + low % shift)})
          ASSERT_TRUE(RootMatchesGmp(a, n)) << "n = " << n << ", " << rootLimbs << " root limbs";
      }
    }
  }
}

// Roots of x^n - 1 and x^n for x with runs of 999999999 between zero runs
// of 16 limbs and more, whose powers the start test and the bracket check
// take piece by piece: the smallest of them has 36 limbs, 999999999 at limbs
// 0, 17 and 18 and 1 at limb 35.
TEST(FastRoot, SparseRadicandsWithRunsOfNines) {
  // nines limbs of 999999999, gap zero limbs, twice as many nines, gap zero
  // limbs and a 1 on top.
  auto sparse = [](size_t gap, size_t nines) -> mpz_class {
    mpz_class run, low, top;
    mpz_ui_pow_ui(run.get_mpz_t(), 1000000000, nines);
    mpz_ui_pow_ui(low.get_mpz_t(), 1000000000, gap + nines);
    mpz_ui_pow_ui(top.get_mpz_t(), 1000000000, 3 * nines + 2 * gap);
    return mpz_class(run - 1 + (run * run - 1) * low + top);
  };
  struct Case {
    mpz_class x;
    std::vector<int32_t> degrees;
  };
  ASSERT_EQ(sparse(16, 1).get_str(), "1" + std::string(9 * 16, '0') + std::string(18, '9') +
                                         std::string(9 * 16, '0') + std::string(9, '9'));
  const Case cases[] = {{sparse(16, 1), {3, 4, 5, 17, 1000}},
                        {sparse(20, 1), {3, 4, 17}},
                        {sparse(16, 4), {3, 5, 17}},
                        {sparse(48, 2), {4, 100}}};
  for (const Case& c : cases) {
    for (int32_t n : c.degrees) {
      mpz_class power;
      mpz_pow_ui(power.get_mpz_t(), c.x.get_mpz_t(), uint32_t(n));
      for (const mpz_class& a : {mpz_class(power - 1), power})
        EXPECT_TRUE(RootMatchesGmp(a, n)) << "n = " << n << ", x of " << c.x.get_str().size() << " digits";
    }
  }
}

TEST(FastRoot, LongSquareRootsMatchGmp) {
  std::mt19937_64 rng(72);
  for (size_t digits : {size_t(100), size_t(5000), size_t(60000)}) {
    mpz_class a(RandomDigits(rng, digits));
    TBigIntArray pair;
    bool negative = false, flag = false;
    BigSqrtRem(pair, FromMpz(a), negative, flag);
    mpz_class s, r;
    mpz_sqrtrem(s.get_mpz_t(), r.get_mpz_t(), a.get_mpz_t());
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_TRUE(IsNormalForm(pair[0]) && IsNormalForm(pair[1]));
    EXPECT_EQ(ToMpz(pair[0]), s) << digits;
    EXPECT_EQ(ToMpz(pair[1]), r) << digits;
  }
}

}  // namespace

// The correction levels divide through a reciprocal carried from level to
// level once their divisors are long; with that length lowered to a few
// limbs every level of these roots takes it: a fresh one by division at the
// lowest, Newton steps above. Random radicands, radicands of nines, sparse
// ones, exact powers and their neighbours, (B^R - 1)^n and its neighbours, for
// root lengths over one to six levels of the correction step.
TEST(FastRoot, CarriedReciprocalAtEveryLevel) {
  mag::Cutoffs cutoffs = mag::CurrentCutoffs();
  cutoffs.rootReciprocal = 3;
  cutoffs.rootLean = 0;  // cube roots too on the levels that carry it
  mag::ScopedCutoffs scope(cutoffs);
  std::mt19937_64 rng(79);
  for (int32_t n : {3, 4, 7, 17, 100}) {
    for (size_t rootLimbs : {size_t(9), size_t(16), size_t(33), size_t(70), size_t(150)}) {
      const size_t digits = 9 * n * rootLimbs - rng() % 9;
      mpz_class random(RandomDigits(rng, digits)), r, power, nines;
      mpz_root(r.get_mpz_t(), random.get_mpz_t(), n);
      mpz_pow_ui(power.get_mpz_t(), r.get_mpz_t(), uint32_t(n));
      mpz_ui_pow_ui(nines.get_mpz_t(), 10, 9 * rootLimbs);
      nines -= 1;
      mpz_class ninesPower;
      mpz_pow_ui(ninesPower.get_mpz_t(), nines.get_mpz_t(), uint32_t(n));
      mpz_class allNines, sparse;
      mpz_ui_pow_ui(allNines.get_mpz_t(), 10, digits);
      allNines -= 1;
      // 10^(digits-1) + 10^(digits/2) + 1: zero runs on both sides.
      mpz_ui_pow_ui(sparse.get_mpz_t(), 10, digits - 1);
      mpz_class middle;
      mpz_ui_pow_ui(middle.get_mpz_t(), 10, digits / 2);
      sparse += middle + 1;
      for (const mpz_class& a : {random, power, mpz_class(power - 1), mpz_class(power + 1), allNines, sparse,
                                 mpz_class(ninesPower - 1), ninesPower, mpz_class(ninesPower + 1)})
        ASSERT_TRUE(RootMatchesGmp(a, n)) << "n = " << n << ", " << rootLimbs << " root limbs, "
                                          << mpz_sizeinbase(a.get_mpz_t(), 10) << " digits";
    }
  }
}

// At the default length the reciprocal first serves cube roots of some 10^5
// digits (three levels of long divisors); the same kinds of radicands there.
TEST(FastRoot, CarriedReciprocalOnLongCubeRoots) {
  std::mt19937_64 rng(83);
  for (size_t digits : {size_t(120000), size_t(200001)}) {
    mpz_class random(RandomDigits(rng, digits)), r, power;
    mpz_root(r.get_mpz_t(), random.get_mpz_t(), 3);
    mpz_pow_ui(power.get_mpz_t(), r.get_mpz_t(), 3);
    for (const mpz_class& a : {random, power, mpz_class(power - 1), mpz_class(power + 1)})
      ASSERT_TRUE(RootMatchesGmp(a, 3)) << mpz_sizeinbase(a.get_mpz_t(), 10) << " digits";
  }
}

// The hard radicands of the correction step for a cube root of rootLimbs
// limbs from a radicand of limbs limbs: random, an exact cube and its
// neighbours, (B^R - 1)^3 and its neighbours, all nines, a sparse one (zero
// runs on both sides) and one whose top limb is 1.
namespace {

std::vector<mpz_class> HardCubeRadicands(std::mt19937_64& rng, size_t rootLimbs, size_t limbs) {
  const size_t digits = 9 * limbs - rng() % 8;
  mpz_class random(RandomDigits(rng, digits)), r, power, nines, ninesPower, allNines, sparse, middle, topOne;
  mpz_root(r.get_mpz_t(), random.get_mpz_t(), 3);
  mpz_pow_ui(power.get_mpz_t(), r.get_mpz_t(), 3);
  mpz_ui_pow_ui(nines.get_mpz_t(), 10, 9 * rootLimbs);
  nines -= 1;
  mpz_pow_ui(ninesPower.get_mpz_t(), nines.get_mpz_t(), 3);
  mpz_ui_pow_ui(allNines.get_mpz_t(), 10, digits);
  allNines -= 1;
  mpz_ui_pow_ui(sparse.get_mpz_t(), 10, digits - 1);
  mpz_ui_pow_ui(middle.get_mpz_t(), 10, digits / 2);
  sparse += middle + 1;
  mpz_ui_pow_ui(topOne.get_mpz_t(), 10, 9 * (limbs - 1));
  topOne += mpz_class(RandomDigits(rng, 9 * (limbs - 1) - 1));
  return {random,     power,       mpz_class(power - 1),      mpz_class(power + 1), mpz_class(ninesPower - 1),
          ninesPower, mpz_class(ninesPower + 1), allNines, sparse, topOne};
}

}  // namespace

// Cube roots run their levels on raw limbs up to a root length and hand the
// lower levels down to that path from longer roots. With the length lowered,
// roots at it, one limb on either side and one to four levels above it cross
// it at every level; and at the default length, roots around it.
TEST(FastRoot, RawLevelsOfCubeRootsAroundTheirLength) {
  std::mt19937_64 rng(89);
  const size_t byDefault = mag::CurrentCutoffs().rootLean;
  for (size_t lean : {size_t(5), size_t(9), size_t(40), byDefault}) {
    mag::Cutoffs cutoffs = mag::CurrentCutoffs();
    cutoffs.rootLean = lean;
    mag::ScopedCutoffs scope(cutoffs);
    std::vector<size_t> lengths{lean - 1, lean, lean + 1};
    if (lean < byDefault) lengths.insert(lengths.end(), {2 * lean + 3, 9 * lean});
    for (size_t rootLimbs : lengths) {
      for (size_t limbs : {3 * (rootLimbs - 1) + 1, 3 * rootLimbs}) {
        for (const mpz_class& a : HardCubeRadicands(rng, rootLimbs, limbs))
          ASSERT_TRUE(RootMatchesGmp(a, 3)) << "raw levels up to " << lean << " limbs, "
                                            << mpz_sizeinbase(a.get_mpz_t(), 10) << " digits";
      }
    }
  }
}
