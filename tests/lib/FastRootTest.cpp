// The n-th root by precision doubling against GMP on long radicands: exact
// powers, their neighbours and random values.
#include <gtest/gtest.h>

#include <random>

#include "TestSupport.h"

namespace {

using namespace testsupport;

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
        TRegFeld root;
        bool tooSmall = false, negative = false, flag = false;
        BigRoot(root, FromMpz(a), n, tooSmall, negative, flag);
        mpz_class expected;
        mpz_root(expected.get_mpz_t(), a.get_mpz_t(), n);
        ASSERT_TRUE(IsNormalForm(root));
        ASSERT_EQ(ToMpz(root), expected)
            << digits << " digits, n = " << n << ", variant " << variant;
      }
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
