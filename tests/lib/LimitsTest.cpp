// The size limits of the kernels and of the interface, at and beyond their
// ends: the ways the division and the radix conversion take past the
// transform's longest cycle (reached here by lowering the ceiling they plan
// for), the counts the interface gives as signed 32-bit values, and the
// exponents and factors at the ends of their ranges.
//
// The sizes where the ceiling really ends (above 100 million limbs) need
// gigabytes and minutes; they run with QUORVANE_LIMITS_LARGE=1 set (the tests
// named Large*), checked by residues modulo primes and by digit counts.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "BigInternal.h"
#include "TestGmp.h"
#include "kernels/MagInternal.h"
#include "kernels/MagWide.h"

namespace {

using mag::Mag;

Mag RandomLimbs(std::mt19937_64& rng, size_t limbs, bool nines = false) {
  Mag a(limbs);
  for (auto& limb : a) limb = nines ? mag::kBase - 1 : mag::Limb(rng() % mag::kBase);
  if (a.back() == 0) a.back() = 1;
  return a;
}

mpz_class MagToMpz(const Mag& a) {
  if (a.empty()) return 0;
  return testsupport::ToMpz(bigint_detail::FromMag(a));
}

mpz_class WordsToMpz(const std::vector<uint32_t>& w) {
  mpz_class z;
  mpz_import(z.get_mpz_t(), w.size(), -1, sizeof(uint32_t), 0, 0, w.data());
  return z;
}

// Lowers the transform ceiling of the division and the radix conversion for
// the life of the object.
class LoweredCeiling {
 public:
  explicit LoweredCeiling(size_t length) : before_(mag::detail::SetTransformCeiling(length)) {}
  ~LoweredCeiling() { mag::detail::SetTransformCeiling(before_); }
  LoweredCeiling(const LoweredCeiling&) = delete;
  LoweredCeiling& operator=(const LoweredCeiling&) = delete;

 private:
  size_t before_;
};

// a = q0 b + r0 divided by the Newton division and by the ladder's choice.
void ExpectDivision(const Mag& q0, const Mag& b, const Mag& r0, const std::string& what) {
  const Mag a = mag::Add(mag::Mul(q0, b), r0);
  Mag q, r;
  mag::detail::DivModNewton(q, r, a, b);
  EXPECT_EQ(q, q0) << what;
  EXPECT_EQ(r, r0) << what;
  mag::DivMod(q, r, a, b);
  EXPECT_EQ(q, q0) << what;
  EXPECT_EQ(r, r0) << what;
}

// Beyond the ceiling, the reciprocal's Newton steps, the blocks of the
// modular reductions and the chunks of the division take their residues
// modulo B^N - 1 from full products, N no transform length: divisors and
// quotients whose cycles lie around the ceiling, one chunk, several chunks
// with the reciprocal's transform kept, a short last chunk, all nines.
TEST(TransformCeiling, DivisionBeyondItMatchesConstruction) {
  const size_t ceiling = 2048;
  LoweredCeiling lowered(ceiling);
  std::mt19937_64 rng(131);
  struct Shape {
    size_t divisor, quotient;
  };
  const Shape shapes[] = {{ceiling - 6, 700},  {ceiling - 5, 40},   {ceiling - 2, 2000},
                          {ceiling + 1, 3000}, {3000, 3001},        {2500, 300},
                          {1100, 8000},        {4100, 1030},        {1030, 1030}};
  int variant = 0;
  for (const Shape& s : shapes) {
    const bool nines = variant++ % 3 == 1;
    Mag b = RandomLimbs(rng, s.divisor, nines);
    if (variant % 2 == 0) b.back() = mag::kBase / 2 - 1;  // scaled by two
    const Mag q0 = RandomLimbs(rng, s.quotient, nines);
    const std::string what = std::to_string(s.divisor) + " / " + std::to_string(s.quotient);
    ExpectDivision(q0, b, {}, what);
    ExpectDivision(q0, b, mag::Sub(b, Mag{1}), what + ", largest remainder");
  }
}

TEST(TransformCeiling, ReciprocalBoundsBeyondIt) {
  LoweredCeiling lowered(1024);
  std::mt19937_64 rng(132);
  for (size_t n : {1019, 1020, 1500, 2049, 4097}) {
    Mag d = RandomLimbs(rng, n);
    if (d.back() < mag::kBase / 2) d.back() += mag::kBase / 2;
    const Mag x = mag::detail::Reciprocal(d);
    Mag power(2 * n + 1, 0);
    power.back() = 1;
    EXPECT_LT(mag::Compare(mag::Mul(d, x), power), 0) << n;
    EXPECT_GE(mag::Compare(mag::Mul(d, mag::Add(x, Mag{2})), power), 0) << n;
  }
}

// The modular power by the kept reciprocal (moduli beyond the Montgomery
// range) with the reductions' cycles beyond the ceiling.
TEST(TransformCeiling, ModularPowerBeyondItMatchesGmp) {
  LoweredCeiling lowered(1024);
  std::mt19937_64 rng(133);
  for (size_t n : {size_t(1030), size_t(1500)}) {
    const Mag m = RandomLimbs(rng, n);
    const mpz_class zm = MagToMpz(m);
    for (const Mag& a : {RandomLimbs(rng, n + 7), mag::Sub(m, Mag{1}), RandomLimbs(rng, 1)}) {
      for (uint64_t e : {uint64_t(37), uint64_t(1000003)}) {
        mpz_class expected;
        mpz_powm_ui(expected.get_mpz_t(), MagToMpz(a).get_mpz_t(), e, zm.get_mpz_t());
        EXPECT_EQ(MagToMpz(mag::PowMod(a, e, m)), expected) << n << " limbs, e = " << e;
      }
    }
  }
}

// Both directions of the radix conversion with the levels' shared transforms
// refused and the binary products cut into pieces, and pieces of pieces
// where both factors exceed half the ceiling; against GMP and each other.
TEST(TransformCeiling, RadixConversionBeyondItMatchesGmp) {
  LoweredCeiling lowered(1024);
  mag::detail::ForgetKeptRadixPowers();
  std::mt19937_64 rng(134);
  for (size_t n : {size_t(900), size_t(2300), size_t(7000)}) {
    for (bool nines : {false, true}) {
      const Mag a = RandomLimbs(rng, n, nines);
      const std::vector<uint32_t> words = mag::ToBinaryWords(a);
      ASSERT_FALSE(words.empty());
      EXPECT_NE(words.back(), 0u);
      const mpz_class z = MagToMpz(a);
      EXPECT_EQ(WordsToMpz(words), z) << n << " limbs";
      EXPECT_EQ(mag::FromBinaryWords(words), a) << n << " limbs";
    }
  }
  mag::detail::ForgetKeptRadixPowers();
}

// ---------------------------------------------------------------------------
// Counts of the interface.

TEST(InterfaceCounts, LimbCountForLengthEndsAtTheLargestSigned32BitCount) {
  using bigint_detail::LimbCountForLength;
  EXPECT_EQ(LimbCountForLength(0), 0);
  EXPECT_EQ(LimbCountForLength(9), 1);
  EXPECT_EQ(LimbCountForLength(10), 2);
  const size_t largest = size_t(9) * INT32_MAX;  // 19,327,352,823 characters
  EXPECT_EQ(LimbCountForLength(largest), INT32_MAX);
  EXPECT_EQ(LimbCountForLength(largest - 8), INT32_MAX);
  EXPECT_EQ(LimbCountForLength(largest - 9), INT32_MAX - 1);
  for (size_t length : {largest + 1, size_t(UINT32_MAX) * 9, SIZE_MAX - 3, SIZE_MAX}) {
    try {
      LimbCountForLength(length);
      ADD_FAILURE() << length << " characters gave a count";
    } catch (const SizeLimitError& e) {
      const std::runtime_error& base = e;  // the library's errors are runtime errors
      const std::string what = base.what();
      EXPECT_EQ(what.rfind("Größengrenze überschritten: LimbCountForDigits: ", 0), 0u) << what;
      EXPECT_NE(what.find(std::to_string(length) + " Zeichen"), std::string::npos) << what;
      EXPECT_NE(std::string(e.what()).find("2147483647"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(LimbCountForDigits(std::string(19, '7')), 3);
}

// The largest power of ten the interface takes: 238,609,295 limbs (about
// 1 GB), only the top one not zero.
TEST(InterfaceCounts, TenPowerToBigAtTheLargestExponent) {
  TRegFeld r;
  TenPowerToBig(r, INT32_MAX);
  ASSERT_EQ(r.size(), size_t(INT32_MAX) / 9 + 1);
  EXPECT_EQ(r.back(), 10);  // 2147483647 = 9 * 238609294 + 1
  size_t nonZero = 0;
  for (size_t i = 0; i + 1 < r.size(); ++i) nonZero += r[i] != 0;
  EXPECT_EQ(nonZero, 0u);
  TenPowerToBig(r, INT32_MIN);
  EXPECT_EQ(r, TRegFeld{1});
  // The helper behind it takes exponents beyond: the same shape.
  EXPECT_EQ(bigint_detail::PowerOfTen(20), (TRegFeld{0, 0, 100}));
  EXPECT_EQ(bigint_detail::PowerOfTen(0), TRegFeld{1});
}

// The limb shift of a top limb beyond the limb range (a root's start value
// may hold up to 2^31 - 1 there) takes the signed way and gives normal form.
TEST(InterfaceCounts, ShiftLeftOfATopLimbUpTo2To31) {
  TRegFeld r;
  BigShiftLeft(r, TRegFeld{INT32_MAX});
  EXPECT_EQ(r, (TRegFeld{0, 147483647, 2}));
  BigShiftLeft(r, TRegFeld{5, INT32_MIN + 1});
  EXPECT_EQ(r, (TRegFeld{0, 5, 147483647, -2}));
  EXPECT_EQ(testsupport::Text(r), "-2147483647000000005000000000");
}

// ---------------------------------------------------------------------------
// The real sizes, on demand.

bool LargeEnabled() {
  const char* v = std::getenv("QUORVANE_LIMITS_LARGE");
  return v != nullptr && std::string(v) == "1";
}

constexpr int32_t kPrimes[] = {2147483629, 2147483587, 1000000007};

int64_t Residue(const TRegFeld& a, int32_t p) {
  TRegFeld q;
  int32_t r = 0;
  BigDivModInt(q, a, p, r);
  return r;
}

int64_t PowMod64(int64_t b, uint64_t e, int64_t p) {
  int64_t r = 1;
  b %= p;
  for (; e != 0; e >>= 1) {
    if (e & 1) r = int64_t(mag::I128(r) * b % p);
    b = int64_t(mag::I128(b) * b % p);
  }
  return r;
}

size_t DigitCount(const TRegFeld& a) {
  size_t top = a.size();
  while (top > 1 && a[top - 1] == 0) --top;
  return 9 * (top - 1) + std::to_string(a[top - 1]).size();
}

// A divisor at the transform's longest cycle less one limb (its cycle of
// n + 2 limbs is one beyond it) and one further beyond: a quotient of a
// thousand limbs, remainders zero and the largest. About 5 GB and a minute.
TEST(TransformCeiling, LargeDivisionAtTheLongestCycle) {
  if (!LargeEnabled()) GTEST_SKIP() << "set QUORVANE_LIMITS_LARGE=1";
  std::mt19937_64 rng(136);
  const size_t longest = mag::detail::NttMaxLength();
  for (size_t n : {longest - 1, longest + 3}) {
    const Mag b = RandomLimbs(rng, n), q0 = RandomLimbs(rng, 1000);
    const Mag r0 = mag::Sub(b, Mag{1});
    const Mag a = mag::Add(mag::Mul(q0, b), r0);
    Mag q, r;
    mag::DivMod(q, r, a, b);
    EXPECT_EQ(q, q0) << n;
    EXPECT_TRUE(r == r0) << n;
  }
}

// 2^(2^31 - 1), the largest power of two the interface takes: 646,456,993
// digits, residues modulo three primes. About 2 GB and 15 s.
TEST(InterfaceCounts, LargePowerOfTwoAtTheLargestExponent) {
  if (!LargeEnabled()) GTEST_SKIP() << "set QUORVANE_LIMITS_LARGE=1";
  bool abortFlag = false;
  TRegFeld r;
  BigPowerOf2(r, INT32_MAX, abortFlag);
  EXPECT_EQ(DigitCount(r), 646456993u);  // floor((2^31 - 1) log10 2) + 1, the log 646456992.94
  for (int32_t p : kPrimes) EXPECT_EQ(Residue(r, p), PowMod64(2, INT32_MAX, p)) << p;
}

// The power of ten behind the roots' start values past 2^31 - 1: one limb
// more than the interface's largest.
TEST(InterfaceCounts, LargePowerOfTenBeyondTheSigned32BitExponents) {
  if (!LargeEnabled()) GTEST_SKIP() << "set QUORVANE_LIMITS_LARGE=1";
  const uint64_t e = uint64_t(INT32_MAX) + 9;
  const TRegFeld r = bigint_detail::PowerOfTen(e);
  ASSERT_EQ(r.size(), size_t(e / 9) + 1);
  EXPECT_EQ(r.back(), 10);
  EXPECT_EQ(DigitCount(r), size_t(e) + 1);
  for (int32_t p : kPrimes) EXPECT_EQ(Residue(r, p), PowMod64(10, e, p)) << p;
}

}  // namespace
