// The factorial and the binomial coefficient beyond their first few thousand
// factors, where the factors come in product-tree blocks: values against GMP
// and the partial results after a stop inside and between blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "BigInternal.h"
#include "TestGmp.h"
#include "kernels/MagInternal.h"
#include "kernels/MagWide.h"

namespace {

using namespace testsupport;

// On one thread: the asks from inside the products follow the work done, and
// with workers they depend on how it was shared out, so the stops at a given
// ask would not be repeatable.
class BlockPumpTest : public PumpTest {
 protected:
  size_t oldThreads = 0;
  void SetUp() override {
    PumpTest::SetUp();
    oldThreads = mag::Threads();
    mag::SetThreads(1);
  }
  void TearDown() override {
    mag::SetThreads(oldThreads);
    PumpTest::TearDown();
  }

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
  // r against nCr(n, k) modulo three primes near 2^61 and against its
  // decimal length, from the logarithms.
  static void ExpectBinomialResidues(const TRegFeld& r, uint64_t n, uint64_t k) {
    ExpectResidues(r, std::lgamma(double(n) + 1) - std::lgamma(double(k) + 1) - std::lgamma(double(n - k) + 1),
                   [n, k](uint64_t p) {
                     uint64_t num = 1, den = 1;
                     for (uint64_t i = 0; i < k; ++i) {
                       num = MulMod(num, n - i, p);
                       den = MulMod(den, i + 1, p);
                     }
                     return MulMod(num, Inverse(den, p), p);
                   });
  }
  static void ExpectFactorialResidues(const TRegFeld& r, uint64_t n) {
    ExpectResidues(r, std::lgamma(double(n) + 1), [n](uint64_t p) {
      uint64_t f = 1;
      for (uint64_t i = 2; i <= n; ++i) f = MulMod(f, i, p);
      return f;
    });
  }

 private:
  static uint64_t MulMod(uint64_t a, uint64_t b, uint64_t p) { return uint64_t(mag::U128(a) * b % p); }
  static uint64_t Inverse(uint64_t a, uint64_t p) {  // a^(p - 2)
    uint64_t r = 1;
    for (uint64_t e = p - 2; e != 0; e >>= 1, a = MulMod(a, a, p))
      if (e & 1) r = MulMod(r, a, p);
    return r;
  }
  // The primes are above every n and k here, so k! is invertible and n! not 0.
  template <class Expected>
  static void ExpectResidues(const TRegFeld& r, double logValue, const Expected& expected) {
    ASSERT_TRUE(IsNormalForm(r));
    const std::string text = Text(r);
    EXPECT_NEAR(double(text.size()), std::floor(logValue / std::log(10.0)) + 1, 1.0);
    for (uint64_t p : {2305843009213693951ull, 2305843009213693921ull, 2305843009213693907ull}) {
      uint64_t value = 0;
      for (size_t i = r.size(); i-- > 0;)
        value = uint64_t((mag::U128(value) * 1000000000 + uint64_t(r[i])) % p);
      EXPECT_EQ(value, expected(p)) << "modulo " << p;
    }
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

// 2047 pumps follow the factors 2 .. 2048 one at a time, then one follows
// each block: 4096, 8192, 16384 (each short enough to be computed only when a
// stop asks for it), and the rest up to 100000 (32768! is longer than a
// sixteenth of 100000! and so is not kept on its own).
TEST_F(BlockPumpTest, FactorialStopsWithTheLastFactorMultipliedIn) {
  const struct {
    int stopAt;
    unsigned long value;
  } cases[] = {{2046, 2047}, {2047, 2048}, {2048, 4096}, {2049, 8192}, {2050, 16384}};
  for (const auto& c : cases) {
    calls = 0;
    stopAt = c.stopAt;
    TRegFeld r;
    BigFactorial(r, 100000, flag);
    EXPECT_TRUE(flag);
    EXPECT_EQ(calls, c.stopAt);
    EXPECT_TRUE(IsNormalForm(r));
    EXPECT_EQ(ToMpz(r), Factorial(c.value)) << "stop at pump " << c.stopAt;
  }
  calls = 0;
  stopAt = 0;
  TRegFeld r;
  BigFactorial(r, 100000, flag);
  EXPECT_FALSE(flag);
  EXPECT_GE(calls, 2051);  // and the asks inside the last block
  EXPECT_EQ(ToMpz(r), Factorial(100000));
}

// In 500000! the block ending at 32768 is long enough to be computed in its
// step and kept (the one before, 16384, is computed only on demand): a stop
// while it is computed leaves 16384!, a stop inside the last block, which is
// then dropped, leaves it.
TEST_F(BlockPumpTest, FactorialKeepsALongBlockEnd) {
  calls = 0;
  TRegFeld whole;
  BigFactorial(whole, 500000, flag);
  const int total = calls;
  ASSERT_GE(total, 2053);
  EXPECT_EQ(ToMpz(whole), Factorial(500000));
  const mpz_class before = Factorial(16384), kept = Factorial(32768);
  bool reached = false;
  for (int stop : {2051, (2051 + total) / 2, total - 1}) {
    calls = 0;
    stopAt = stop;
    TRegFeld r;
    BigFactorial(r, 500000, flag);
    EXPECT_TRUE(flag);
    EXPECT_EQ(calls, stop);
    const mpz_class v = ToMpz(r);
    EXPECT_TRUE(v == kept || (!reached && v == before)) << "stop at pump " << stop << " of " << total;
    reached = v == kept;
  }
  EXPECT_TRUE(reached);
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

// Steps 2 .. 2048 pump once each (2047 pumps), then one pump follows each
// block: 4096, 8192, 16384, 32768, 50000.
TEST_F(BlockPumpTest, BinomialStopsWithTheLastStepCompleted) {
  const struct {
    int stopAt;
    unsigned long steps;
  } cases[] = {{2, 3}, {2047, 2048}, {2048, 4096}, {2049, 8192}, {2051, 32768}, {2052, 50000}};
  for (const auto& c : cases) {
    calls = 0;
    stopAt = c.stopAt;
    TRegFeld r;
    BigNCr(r, 100000, 50000, flag);
    EXPECT_TRUE(flag);
    EXPECT_EQ(calls, c.stopAt);
    EXPECT_TRUE(IsNormalForm(r));
    EXPECT_EQ(ToMpz(r), Binomial(100000, c.steps)) << "stop at pump " << c.stopAt;
  }
}

// nCr(2 10^9, 400000): the block ending at 16384 is kept (about 10^4 limbs;
// the pump before it follows 8192), the next ones are merged into the last, a
// stop inside which leaves it. The values are checked by residues (the
// reference takes seconds for them).
TEST_F(BlockPumpTest, BinomialKeepsALongBlockEnd) {
  calls = 0;
  TRegFeld whole;
  BigNCr(whole, 2000000000, 400000, flag);
  const int total = calls;
  ASSERT_GE(total, 2052);
  ExpectBinomialResidues(whole, 2000000000, 400000);
  calls = 0;
  stopAt = 2049;
  TRegFeld r;
  BigNCr(r, 2000000000, 400000, flag);
  ExpectBinomialResidues(r, 2000000000, 8192);
  calls = 0;
  stopAt = total - 1;
  BigNCr(r, 2000000000, 400000, flag);
  EXPECT_TRUE(flag);
  EXPECT_EQ(calls, total - 1);
  ExpectBinomialResidues(r, 2000000000, 16384);
}

// The kernels against the reference on every (n, k) up to 300 and every n!
// up to 700, then on the lengths where their paths change: the run of
// numbers instead of the sieve below k = n / 32, the sieve's segments of
// 2^16 odd numbers, squares of primes, k around n / 2.
TEST(PrimeProducts, MatchGmpOnSmallAndBoundaryArguments) {
  mpz_class expected;
  mag::Mag r;
  for (uint32_t n = 0; n <= 300; ++n) {
    for (uint32_t k = 0; k <= n + 1; ++k) {
      ASSERT_TRUE(mag::BinomialByPrimes(r, n, k));
      mpz_bin_uiui(expected.get_mpz_t(), n, k);
      ASSERT_EQ(Text(bigint_detail::FromMag(r)), expected.get_str()) << "nCr(" << n << "," << k << ")";
    }
  }
  for (uint32_t n = 0; n <= 700; ++n) {
    ASSERT_TRUE(mag::FactorialByPrimes(r, n));
    mpz_fac_ui(expected.get_mpz_t(), n);
    ASSERT_EQ(Text(bigint_detail::FromMag(r)), expected.get_str()) << n << "!";
  }
  const struct {
    uint32_t n, k;
  } cases[] = {{32000, 999},   {32000, 1000},  {32000, 1001},  {31999, 999},   {131071, 4095},
               {131075, 65537}, {131077, 4096}, {262147, 131073}, {262147, 8191}, {49729, 24864},
               {49729, 1553},  {49727, 24863}, {100003, 50001}, {100003, 50002}, {199999, 19999},
               {65536, 2048},  {1000000, 31250}, {1000000, 31251}};
  for (const auto& c : cases) {
    ASSERT_TRUE(mag::BinomialByPrimes(r, c.n, c.k));
    mpz_bin_uiui(expected.get_mpz_t(), c.n, c.k);
    EXPECT_EQ(Text(bigint_detail::FromMag(r)), expected.get_str()) << "nCr(" << c.n << "," << c.k << ")";
  }
  for (uint32_t n : {131071u, 131073u, 131075u, 131077u, 262147u}) {
    ASSERT_TRUE(mag::FactorialByPrimes(r, n));
    mpz_fac_ui(expected.get_mpz_t(), n);
    EXPECT_TRUE(Text(bigint_detail::FromMag(r)) == expected.get_str()) << n << "!";
  }
}

// nCr(n, k) for each k and n! by the primes, against GMP.
void ExpectBinomialsAndFactorial(uint32_t n, std::initializer_list<uint32_t> ks) {
  mpz_class expected;
  mag::Mag r;
  for (uint32_t k : ks) {
    ASSERT_TRUE(mag::BinomialByPrimes(r, n, k));
    mpz_bin_uiui(expected.get_mpz_t(), n, k);
    ASSERT_EQ(Text(bigint_detail::FromMag(r)), expected.get_str()) << "nCr(" << n << "," << k << ")";
  }
  ASSERT_TRUE(mag::FactorialByPrimes(r, n));
  mpz_fac_ui(expected.get_mpz_t(), n);
  ASSERT_EQ(Text(bigint_detail::FromMag(r)), expected.get_str()) << n << "!";
}

// Around the prime table's ends (ranges ending just below, at and above
// 2^11 are sieved directly or read from the table; the table ends at 2^21)
// and the edges of its 64-number words: n a power of two, n prime, and k at
// the path boundaries n / 32 and n / 2.
TEST(PrimeProducts, MatchGmpAroundThePrimeTable) {
  mpz_class expected;
  mag::Mag r;
  const uint32_t ns[] = {2047, 2048, 2049, 2053, 4095, 4096, 4097, 4099, 8191, 8192, 9973, 10000, 10001};
  for (uint32_t n : ns) {
    ASSERT_NO_FATAL_FAILURE(
        ExpectBinomialsAndFactorial(n, {n / 2, n / 2 + 1, n / 3, n / 10, n / 32, n / 32 + 1, n / 32 - 1, n - 1}));
  }
  // Factorials on both sides of the length from which their two lowest
  // exponent bits are joined apart (about 4000!).
  for (uint32_t n = 2100; n <= 12000; n += 397) {
    ASSERT_TRUE(mag::FactorialByPrimes(r, n));
    mpz_fac_ui(expected.get_mpz_t(), n);
    ASSERT_EQ(Text(bigint_detail::FromMag(r)), expected.get_str()) << n << "!";
  }
  // Every k of one n across a word edge of the table: the range above n - k
  // starts at 4157 .. 4227, on both sides of 4225 (bit 2112, a word's first).
  for (uint32_t k = 4096 - 130; k <= 4096 - 60; ++k) {
    ASSERT_TRUE(mag::BinomialByPrimes(r, 8192, k));
    mpz_bin_uiui(expected.get_mpz_t(), 8192, k);
    ASSERT_EQ(Text(bigint_detail::FromMag(r)), expected.get_str()) << "nCr(8192," << k << ")";
  }
  // The table's last numbers (2097143 is the last prime below 2^21) and the
  // first ranges sieved again above it.
  for (uint32_t n : {2097143u, 2097151u, 2097152u, 2097153u}) {
    for (uint32_t k : {uint32_t(65536), n / 32 + 1, uint32_t(3000)}) {
      ASSERT_TRUE(mag::BinomialByPrimes(r, n, k));
      mpz_bin_uiui(expected.get_mpz_t(), n, k);
      ASSERT_EQ(Text(bigint_detail::FromMag(r)), expected.get_str()) << "nCr(" << n << "," << k << ")";
    }
  }
}

// Every k of a few n whose coefficients span one to a few leaves of eight
// packed words (the last leaf filled up with ones), n a power of one prime
// (its p^e up to n itself goes in as one factor: 729 = 3^6, 1024 = 2^10 with
// the twos of the tens aside, 625 = 5^4, 961 = 31^2), and prime powers close
// to 2^31 with k on both paths and k carrying in every base-p digit.
TEST(PrimeProducts, MatchGmpAcrossLeavesAndPrimePowers) {
  mpz_class expected;
  mag::Mag r;
  for (uint32_t n : {625u, 729u, 960u, 961u, 1000u, 1024u, 1031u}) {
    for (uint32_t k = 0; k <= n; ++k) {
      ASSERT_TRUE(mag::BinomialByPrimes(r, n, k));
      mpz_bin_uiui(expected.get_mpz_t(), n, k);
      ASSERT_EQ(Text(bigint_detail::FromMag(r)), expected.get_str()) << "nCr(" << n << "," << k << ")";
    }
  }
  const struct {
    uint32_t n, k;
  } cases[] = {{1162261467, 3000},     {1162261467, 2186},     {1162261467, 1162261467 - 2187},
               {1073741824, 32767},    {1073741824, 32769},    {1220703125, 3125},
               {1220703125, 1953},     {2147483647, 2047},     {1162261467, 1162261466}};
  for (const auto& c : cases) {
    ASSERT_TRUE(mag::BinomialByPrimes(r, c.n, c.k));
    mpz_bin_uiui(expected.get_mpz_t(), c.n, c.k);
    EXPECT_EQ(Text(bigint_detail::FromMag(r)), expected.get_str()) << "nCr(" << c.n << "," << c.k << ")";
  }
}

// The leaves of every copy against GMP's product of the same factors:
// words of all nines (999999999 * 1000000001 = B^2 - 1, every column of the
// leaves at its largest), words B and B^2 / 2 (runs of zero limbs), factors
// 1 and the largest factors, and random ones; counts that end a leaf or a
// batch of leaves exactly, one word short or one word into the next, and
// several batches joined; and lists whose leaves pass carries.
TEST(PrimeProducts, LeavesOfEveryCopyMatchGmp) {
  using mag::detail::NttInstructionSet;
  std::mt19937_64 rng(15);
  std::vector<std::vector<uint32_t>> lists = {{}, {1, 1, 1}};
  for (size_t words : {1, 7, 8, 9, 63, 64, 65, 100, 128, 200}) {
    std::vector<uint32_t> nines, tens, mixed, random;
    for (size_t i = 0; i < words; ++i) {
      nines.insert(nines.end(), {999999999u, 1000000001u});
      tens.push_back(i % 3 == 0 ? 1000000000u : 500000000u);
      mixed.insert(mixed.end(), {i % 2 ? 999999999u : 4294967295u, 1u, i % 5 ? 1000000001u : 2u});
      for (int j = 0; j < 4; ++j) random.push_back(uint32_t(rng() % 65536) + 1);
    }
    lists.insert(lists.end(), {nines, tens, mixed, random});
  }
  // Factors near B, B / 2 and 2^32 with a few small ones: about one list in
  // fifty leaves a limb of B or above after the split rounds of a leaf's
  // lower levels, which random factors almost never do, so that a carry
  // passes there.
  const uint32_t nearB[] = {999999999u, 1000000001u, 1000000000u, 500000000u, 999999998u, 4294967295u,
                            999999937u, 3u, 7u, 999999001u, 1000000007u, 999983u, 1000003u};
  for (int list = 0; list < 400; ++list) {
    std::vector<uint32_t> factors(200);
    for (uint32_t& f : factors) f = nearB[rng() % std::size(nearB)];
    lists.push_back(std::move(factors));
  }
  for (NttInstructionSet set : {NttInstructionSet::kPortable, NttInstructionSet::kAvx512}) {
    if (!mag::detail::UsePrimeLeafCopy(set)) continue;
    for (const auto& factors : lists) {
      mpz_class expected = 1;
      for (uint32_t f : factors) expected *= static_cast<unsigned long>(f);
      const TRegFeld r = bigint_detail::FromMag(mag::detail::ProductOfFactors(factors));
      ASSERT_TRUE(IsNormalForm(r));
      ASSERT_EQ(Text(r), expected.get_str()) << "copy " << int(set) << ", " << factors.size() << " factors";
    }
    // The public operations on the same copy, whose leaves the lanes take
    // in another order and so join differently.
    for (uint32_t n : {1000u, 10000u}) {
      ASSERT_NO_FATAL_FAILURE(ExpectBinomialsAndFactorial(n, {n / 2, n / 10, n / 3 + 1}));
    }
  }
  mag::detail::UsePrimeLeafCopy(NttInstructionSet::kBest);
}

// Long results through the public operations, by residues: the whole range
// of n (2^31 - 1 with k small, by symmetry too) and a million.
TEST_F(BlockPumpTest, LongValuesHaveTheirResidues) {
  const struct {
    int32_t n, k;
  } cases[] = {{1000000, 500000}, {1000000, 100000}, {INT32_MAX, 300000}, {INT32_MAX, INT32_MAX - 5000},
               {INT32_MAX - 1, 1073741823 - 1073700000}};
  for (const auto& c : cases) {
    TRegFeld r;
    BigNCr(r, c.n, c.k, flag);
    EXPECT_FALSE(flag);
    const int64_t k = std::min<int64_t>(c.k, int64_t(c.n) - c.k);
    ExpectBinomialResidues(r, uint64_t(c.n), uint64_t(k));
  }
  TRegFeld r;
  BigFactorial(r, 1000000, flag);
  EXPECT_FALSE(flag);
  ExpectFactorialResidues(r, 1000000);
}

// On demand (a few seconds): the sizes of the benchmarks' last column.
TEST_F(BlockPumpTest, DISABLED_TenMillionHaveTheirResidues) {
  for (int32_t k : {5000000, 1000000}) {
    TRegFeld r;
    BigNCr(r, 10000000, k, flag);
    ExpectBinomialResidues(r, 10000000, uint64_t(k));
  }
  TRegFeld r;
  BigFactorial(r, 10000000, flag);
  ExpectFactorialResidues(r, 10000000);
}

// With checkpoints every few hundred words, the products that build and join
// the blocks ask the pump from inside as well. A stop at any pump must end the
// run at that pump and leave the value after a whole block, never a
// half-built one, and the values must grow with the pump the stop came at.
class InterruptedBlockTest : public BlockPumpTest {
 protected:
  size_t oldInterval = 0;
  void SetUp() override {
    BlockPumpTest::SetUp();
    oldInterval = mag::detail::SetCheckpointInterval(256);
  }
  void TearDown() override {
    mag::detail::SetCheckpointInterval(oldInterval);
    BlockPumpTest::TearDown();
  }

  // Runs op to its end, then stops it at about 200 pumps from `from` to the
  // last one, spread evenly, and checks the partial results: each is
  // expected(i) for one of the block ends i, nondecreasing in the pump, and
  // the stop at the last pump leaves the whole value.
  template <class Op, class Expected>
  void StopEverywhere(const Op& op, int from, std::vector<unsigned long> ends, const Expected& expected) {
    calls = 0;
    stopAt = 0;
    op();
    ASSERT_FALSE(flag);
    const int total = calls;
    ASSERT_GT(total, from + 20) << "too few pumps inside the blocks";
    std::vector<mpz_class> values;
    for (unsigned long e : ends) values.push_back(expected(e));
    size_t reached = 0;
    const int stride = 1 + (total - from) / 200;
    for (int k = from; k <= total; k = k < total && k + stride > total ? total : k + stride) {
      calls = 0;
      stopAt = k;
      const TRegFeld r = op();
      ASSERT_TRUE(flag) << k;
      ASSERT_EQ(calls, k) << "pumped on after the stop";
      ASSERT_TRUE(IsNormalForm(r));
      const mpz_class v = ToMpz(r);
      size_t at = reached;
      while (at < values.size() && values[at] != v) ++at;
      ASSERT_LT(at, values.size()) << "stop at pump " << k << " left no block end at or after "
                                   << ends[reached];
      reached = at;
      if (k == total) {
        EXPECT_EQ(at, values.size() - 1);
      }
    }
  }
};

TEST_F(InterruptedBlockTest, FactorialStoppedAnywhereLeavesABlockEnd) {
  StopEverywhere(
      [this] {
        TRegFeld r;
        BigFactorial(r, 20000, flag);
        return r;
      },
      2047, {2048, 4096, 8192, 16384, 20000}, [](unsigned long i) { return Factorial(i); });
}

TEST_F(InterruptedBlockTest, BinomialStoppedAnywhereLeavesABlockEnd) {
  StopEverywhere(
      [this] {
        TRegFeld r;
        BigNCr(r, 40000, 12000, flag);
        return r;
      },
      2047, {2048, 4096, 8192, 12000}, [](unsigned long i) { return Binomial(40000, i); });
}

// A product of transform size asks proceed along the way; a no abandons it,
// and after a run, interrupted or not, the next products ask no one. On one
// thread, so that the calling thread does all the work and asks at the same
// points in every run (with threads, its share of each pass varies).
TEST(RunInterruptible, AsksDuringLongProductsAndUnwinds) {
  const size_t threads = mag::Threads();
  mag::SetThreads(1);
  std::mt19937_64 rng(9);
  mag::Mag a(30000), b(25000);
  for (auto& l : a) l = mag::Limb(rng() % mag::kBase);
  for (auto& l : b) l = mag::Limb(rng() % mag::kBase);
  a.back() = b.back() = 1;
  const mag::Mag expected = mag::Mul(a, b);
  const size_t old = mag::detail::SetCheckpointInterval(4096);

  int asked = 0;
  mag::Mag p;
  EXPECT_TRUE(mag::RunInterruptible([&] { p = mag::Mul(a, b); }, [&] { return ++asked, true; }));
  EXPECT_EQ(p, expected);
  EXPECT_GT(asked, 10);

  for (int stop : {1, asked / 2, asked}) {
    int calls = 0;
    mag::Mag q;
    EXPECT_FALSE(mag::RunInterruptible([&] { q = mag::Mul(a, b); }, [&] { return ++calls < stop; }));
    EXPECT_EQ(calls, stop);
  }

  // Nested: the inner run asks its own proceed, the outer one asks again after it.
  int outer = 0, inner = 0;
  EXPECT_TRUE(mag::RunInterruptible(
      [&] {
        EXPECT_FALSE(mag::RunInterruptible([&] { p = mag::Mul(a, b); }, [&] { return ++inner < 3; }));
        const int before = outer;
        p = mag::Mul(a, b);
        EXPECT_GT(outer, before);
      },
      [&] { return ++outer, true; }));
  EXPECT_EQ(inner, 3);
  EXPECT_EQ(p, expected);

  // A product that proceed itself starts (an event pump may) asks no one.
  int depth = 0, deepest = 0;
  EXPECT_TRUE(mag::RunInterruptible([&] { p = mag::Mul(a, b); },
                                    [&] {
                                      deepest = std::max(deepest, ++depth);
                                      EXPECT_EQ(mag::Mul(a, b), expected);
                                      --depth;
                                      return true;
                                    }));
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(p, expected);

  mag::detail::SetCheckpointInterval(old);
  EXPECT_EQ(mag::Mul(a, b), expected);  // outside any run: nothing to ask
  mag::SetThreads(threads);
}

TEST(RangeProduct, EmptyZeroAndRuns) {
  mag::Mag r;
  ASSERT_TRUE(mag::RangeProduct(r, 5, 4));
  EXPECT_EQ(r, (mag::Mag{1}));
  ASSERT_TRUE(mag::RangeProduct(r, 0, 10));
  EXPECT_TRUE(r.empty());
  ASSERT_TRUE(mag::RangeProduct(r, 4294967290u, 4294967295u));
  mpz_class expected = 1;
  // 64 bits: a 32-bit counter would wrap at 4294967295 and never end.
  for (uint64_t f = 4294967290u; f <= 4294967295u; ++f) expected *= mpz_class(std::to_string(f));
  EXPECT_EQ(Text(bigint_detail::FromMag(r)), expected.get_str());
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
