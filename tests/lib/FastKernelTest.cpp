// The fast kernels against the simple ones: every rung of the multiplication
// ladder against the schoolbook product at the sizes around its cut-off and
// well above, the large sizes against GMP as well.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "kernels/MagInternal.h"
#include "kernels/MagThresholds.h"

namespace {

using mag::Mag;
using mag::detail::MulAlgorithm;

// Random limbs, all nines (the largest carries), or nines and zeros mixed.
Mag RandomMag(std::mt19937_64& rng, size_t limbs, int pattern) {
  Mag a(limbs);
  for (auto& limb : a) {
    switch (pattern % 3) {
      case 0: limb = mag::Limb(rng() % mag::kBase); break;
      case 1: limb = mag::kBase - 1; break;
      default: limb = (rng() & 1) ? mag::kBase - 1 : mag::Limb(rng() % 2); break;
    }
  }
  if (!a.empty() && a.back() == 0) a.back() = 1;
  return a;
}

// Through decimal text, which GMP reads in subquadratic time.
mpz_class ToMpz(const Mag& a) {
  if (a.empty()) return 0;
  std::string s = std::to_string(a.back());
  char limb[10];
  for (size_t i = a.size() - 1; i-- > 0;) {
    std::snprintf(limb, sizeof limb, "%09u", a[i]);
    s += limb;
  }
  return mpz_class(s);
}

bool IsTrimmed(const Mag& a) {
  if (!a.empty() && a.back() == 0) return false;
  for (auto limb : a)
    if (limb >= mag::kBase) return false;
  return true;
}

struct Sizes {
  size_t na, nb;
};

// Sizes around each cut-off of the ladder, balanced and not.
std::vector<Sizes> LadderSizes() {
  using namespace mag::thresholds;
  std::vector<Sizes> sizes = {{1, 1}, {2, 1}, {2, 2}, {3, 2}, {17, 18}, {19, 19}, {37, 36}};
  for (size_t k : {kKaratsubaMul, kKaratsubaSqr}) {
    for (size_t d : {size_t(0), size_t(1), size_t(2)}) {
      sizes.push_back({k - 1 + d, k - 1 + d});
      sizes.push_back({2 * k + d, k + d});
      sizes.push_back({3 * k + d, k + d});
    }
  }
  sizes.push_back({kNttMul / 2 - 1, kNttMul / 2});
  sizes.push_back({kNttMul / 2, kNttMul / 2});
  sizes.push_back({kNttMul - kNttMinShorter, kNttMinShorter});
  sizes.push_back({5 * kNttMinShorter, kNttMinShorter});
  sizes.push_back({3000, 2999});
  sizes.push_back({4097, 1500});
  return sizes;
}

TEST(FastMul, EveryRungMatchesSchoolbook) {
  std::mt19937_64 rng(31);
  int pattern = 0;
  for (const Sizes& s : LadderSizes()) {
    Mag a = RandomMag(rng, s.na, pattern++);
    Mag b = RandomMag(rng, s.nb, pattern++);
    const Mag expected = mag::detail::MulWith(MulAlgorithm::kSchoolbook, a, b);
    ASSERT_TRUE(IsTrimmed(expected));
    for (MulAlgorithm algorithm : {MulAlgorithm::kKaratsuba, MulAlgorithm::kNtt}) {
      EXPECT_EQ(mag::detail::MulWith(algorithm, a, b), expected)
          << "sizes " << s.na << " x " << s.nb << ", algorithm " << int(algorithm);
      EXPECT_EQ(mag::detail::MulWith(algorithm, b, a), expected);
    }
    EXPECT_EQ(mag::Mul(a, b), expected) << "sizes " << s.na << " x " << s.nb;
    EXPECT_EQ(ToMpz(expected), ToMpz(a) * ToMpz(b));
  }
}

TEST(FastMul, EverySquareRungMatchesSchoolbook) {
  std::mt19937_64 rng(32);
  int pattern = 0;
  for (const Sizes& s : LadderSizes()) {
    Mag a = RandomMag(rng, s.na, pattern++);
    const Mag expected = mag::detail::MulWith(MulAlgorithm::kSchoolbook, a, a);
    EXPECT_EQ(mag::detail::SqrWith(MulAlgorithm::kSchoolbook, a), expected) << s.na;
    EXPECT_EQ(mag::detail::SqrWith(MulAlgorithm::kKaratsuba, a), expected) << s.na;
    EXPECT_EQ(mag::detail::SqrWith(MulAlgorithm::kNtt, a), expected) << s.na;
    EXPECT_EQ(mag::Sqr(a), expected) << s.na;
  }
}

// Operands whose low halves are zero exercise the Karatsuba differences with
// leading zeros; a one-limb factor or a power of the base must shift exactly.
TEST(FastMul, SparseOperands) {
  std::mt19937_64 rng(33);
  for (size_t n : {size_t(100), size_t(2500)}) {
    Mag a = RandomMag(rng, n, 0);
    Mag b(n, 0);
    b.back() = 1;  // B^(n-1)
    Mag shifted(n - 1, 0);
    shifted.insert(shifted.end(), a.begin(), a.end());
    EXPECT_EQ(mag::Mul(a, b), shifted);
    Mag half = a;
    std::fill(half.begin(), half.begin() + n / 2, 0u);
    EXPECT_EQ(mag::Mul(half, a), mag::detail::MulWith(MulAlgorithm::kSchoolbook, half, a));
    EXPECT_EQ(mag::Sqr(half), mag::detail::MulWith(MulAlgorithm::kSchoolbook, half, half));
  }
}

// Sizes far above the transform's cut-off, checked against GMP: balanced,
// very unbalanced (pieces), and the largest carries.
TEST(FastMul, LargeProductsMatchGmp) {
  std::mt19937_64 rng(34);
  const Sizes sizes[] = {{70000, 70000}, {65536, 65537}, {200000, 3000}, {40000, 39999}};
  int pattern = 0;
  for (const Sizes& s : sizes) {
    Mag a = RandomMag(rng, s.na, pattern);
    Mag b = RandomMag(rng, s.nb, pattern + 1);
    pattern++;
    const Mag p = mag::Mul(a, b);
    ASSERT_TRUE(IsTrimmed(p));
    EXPECT_EQ(ToMpz(p), ToMpz(a) * ToMpz(b)) << s.na << " x " << s.nb;
  }
  Mag nines = RandomMag(rng, 100000, 1);
  const Mag sq = mag::Sqr(nines);
  mpz_class z = ToMpz(nines);
  EXPECT_EQ(ToMpz(sq), z * z);
}

}  // namespace
