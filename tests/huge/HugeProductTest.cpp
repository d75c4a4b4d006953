// Products at every size class up to what memory holds, checked without a
// reference library: by residues modulo three primes and by digit counts,
// both one pass over the limbs.
//
// The default run takes the products at and around each transform length
// from 2^11 coefficients up to the longest (3 * 2^25) and past it, where the
// Karatsuba step splits the work; about a minute and 2.5 GB at the top. With
// QUORVANE_LARGE=1 it also takes squares, products, powers and the decimal
// text at 10^8 to 10^9 digits (several minutes, about 8 GB).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "uBigIntCore.h"

namespace {

constexpr int32_t kPrimes[] = {2147483629, 2147483587, 1000000007};

int64_t Residue(const TRegFeld& a, int32_t p) {
  TRegFeld q;
  int32_t r = 0;
  BigDivModInt(q, a, p, r);
  return (int64_t(r) % p + p) % p;
}

size_t Digits(const TRegFeld& a) {
  size_t n = a.size();
  while (n > 1 && a[n - 1] == 0) --n;
  return (n - 1) * 9 + std::to_string(a[n - 1] < 0 ? -int64_t(a[n - 1]) : a[n - 1]).size();
}

// A random number of n limbs, its top limb nonzero; fast enough for 10^8 limbs.
TRegFeld Random(size_t n, uint64_t seed) {
  TRegFeld a(n);
  uint64_t s = seed;
  for (int32_t& limb : a) {
    s += 0x9E3779B97F4A7C15ull;
    uint64_t z = (s ^ (s >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    limb = int32_t((z ^ (z >> 31)) % BigBase);
  }
  if (a.back() == 0) a.back() = 1;
  return a;
}

// a b right by its residues, its digit count one of the two possible, and
// in normal form.
::testing::AssertionResult IsProduct(const TRegFeld& r, const TRegFeld& a, const TRegFeld& b) {
  for (int32_t p : kPrimes) {
    if (Residue(a, p) * Residue(b, p) % p != Residue(r, p))
      return ::testing::AssertionFailure() << "residue modulo " << p << " disagrees";
  }
  const size_t digits = Digits(r), most = Digits(a) + Digits(b);
  if (digits != most && digits != most - 1)
    return ::testing::AssertionFailure() << digits << " digits, expected " << most - 1 << " or " << most;
  if (r.size() > 1 && r.back() == 0) return ::testing::AssertionFailure() << "leading zero limb";
  return ::testing::AssertionSuccess();
}

// The product's coefficient count (na + nb - 1) at c: the square where c is
// odd, else a product of two nearly equal halves.
void CheckAtCoefficients(size_t c) {
  TRegFeld r;
  if (c % 2 == 1) {
    const TRegFeld a = Random((c + 1) / 2, c);
    BigSqr(r, a);
    EXPECT_TRUE(IsProduct(r, a, a)) << "square, " << c << " coefficients";
  } else {
    const size_t na = c / 2;
    const TRegFeld a = Random(na, c), b = Random(c + 1 - na, c + 1);
    BigMul(r, a, b);
    EXPECT_TRUE(IsProduct(r, a, b)) << "product, " << c << " coefficients";
  }
}

// Each transform length from 2^11 to 2^24 coefficients, one below, at and
// one above it.
TEST(HugeProducts, AroundEveryTransformLength) {
  for (size_t p = size_t(1) << 11; p <= (size_t(1) << 24); p *= 2)
    for (size_t edge : {p, 3 * p / 2})
      for (size_t c : {edge - 1, edge, edge + 1}) CheckAtCoefficients(c);
}

// The longest lengths, at and just past each: 2^25, then 3 * 2^24, past
// which three quarters of 2^26 were once taken and wrapped, past 2^26, the
// longest 3 * 2^25 itself, and past it, where the Karatsuba step splits the
// product (and its halves land in the class past 3 * 2^24 again).
TEST(HugeProducts, TheLongestTransformsAndPast) {
  for (size_t c : {size_t(1) << 25, (size_t(1) << 25) + 1, size_t(3) << 24, (size_t(3) << 24) + 1,
                   (size_t(1) << 26) + 1, size_t(3) << 25, (size_t(3) << 25) + 1})
    CheckAtCoefficients(c);
}

bool Large() {
  const char* large = std::getenv("QUORVANE_LARGE");
  return large != nullptr && std::string(large) == "1";
}

// Squares and products with results of 3 * 10^8, 5 * 10^8 and 10^9 digits.
TEST(LargeProducts, UpToABillionDigits) {
  if (!Large()) GTEST_SKIP() << "QUORVANE_LARGE=1 runs it";
  for (size_t digits : {size_t(300000000), size_t(500000000), size_t(1000000000)}) {
    const size_t limbs = digits / 18;
    const TRegFeld a = Random(limbs, digits), b = Random(limbs + 7, digits + 1);
    TRegFeld r;
    BigSqr(r, a);
    EXPECT_TRUE(IsProduct(r, a, a)) << "square, " << digits << " digits";
    BigMul(r, a, b);
    EXPECT_TRUE(IsProduct(r, a, b)) << "product, " << digits << " digits";
  }
}

// Powers whose squarings cross every length class, and their decimal text:
// the digit counts and the last digits are known in closed form.
TEST(LargeProducts, PowersAndTheirText) {
  if (!Large()) GTEST_SKIP() << "QUORVANE_LARGE=1 runs it";
  struct Case {
    int32_t base, n;
    size_t digits;
    const char* ends;
  };
  const Case cases[] = {{2, 1800000000, 541853993, "697285809787109376"},
                        {3, 1000000000, 477121255, "278655220000000001"},
                        {2, 2147483647, 646456993, "914027527972323328"}};
  for (const Case& c : cases) {
    TRegFeld r, a, back;
    bool abort = false;
    if (c.base == 2) {
      BigPowerOf2(r, c.n, abort);
    } else {
      IntToBig(a, c.base, 1);
      BigPower(r, a, c.n, abort);
    }
    std::string text;
    BigToStr(text, r);
    EXPECT_EQ(text.size(), c.digits) << c.base << "^" << c.n;
    EXPECT_EQ(text.substr(text.size() - 18), c.ends) << c.base << "^" << c.n;
    StrToBig(back, text);
    for (int32_t p : kPrimes) EXPECT_EQ(Residue(back, p), Residue(r, p)) << c.base << "^" << c.n;
  }
}

}  // namespace
