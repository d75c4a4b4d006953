// The magnitude kernels against each other: division undoes multiplication,
// radix conversion round-trips. Operands are built to hit the rare paths of
// the long division (top limbs all nines, quotient digits that overshoot).
#include <gtest/gtest.h>

#include <random>

#include "RandomMag.h"
#include "kernels/BigMag.h"

namespace {

using mag::Mag;

using testsupport::RandomMag;

TEST(MagKernels, DivisionUndoesMultiplication) {
  std::mt19937_64 rng(20261222);
  for (int round = 0; round < 3000; ++round) {
    const size_t lb = 1 + rng() % 12, lq = 1 + rng() % 12;
    Mag b = RandomMag(rng, lb, round % 4);
    Mag q0 = RandomMag(rng, lq, (round / 4) % 4);
    Mag r0 = mag::Sub(b, Mag{1});               // the largest remainder
    if (round % 3 == 1) r0 = RandomMag(rng, 1 + rng() % lb, 0);
    if (mag::Compare(r0, b) >= 0) r0 = {};
    Mag a = mag::Add(mag::Mul(q0, b), r0);
    Mag q, r;
    mag::DivMod(q, r, a, b);
    ASSERT_EQ(q, q0) << "round " << round;
    ASSERT_EQ(r, r0) << "round " << round;
  }
}

TEST(MagKernels, SmallFactorsAndBinaryWords) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 500; ++round) {
    Mag a = RandomMag(rng, 1 + rng() % 20, round % 4);
    const uint32_t m = uint32_t(rng()) | 1u;
    Mag q;
    EXPECT_EQ(mag::DivModSmall(q, mag::MulSmall(a, m), m), 0u);
    EXPECT_EQ(q, a);
    EXPECT_EQ(mag::FromBinaryWords(mag::ToBinaryWords(a)), a);
  }
  // 2^64 = 18446744073709551616
  EXPECT_EQ(mag::ToBinaryWords(Mag{709551616, 446744073, 18}), (std::vector<uint32_t>{0, 0, 1}));
  EXPECT_TRUE(mag::ToBinaryWords(Mag{}).empty());
}

}  // namespace
