// The transform's choice of length for every length class, and the residue
// check every transform product passes before it is used.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "MagTestSupport.h"
#include "kernels/MagInternal.h"
#include "uBigIntCore.h"

namespace {

using mag::Limb;
using mag::Mag;
using testsupport::BinaryLimbsToMpz;
using testsupport::MagToMpz;

constexpr size_t kLongest = size_t(3) << 25;

// Lengths the three primes' roots of unity allow: 2^j and 3 * 2^j, j <= 25.
bool IsTransformLength(size_t n) {
  const size_t p = n % 3 == 0 ? n / 3 : n;
  return p != 0 && (p & (p - 1)) == 0 && p <= (size_t(1) << 25);
}

// Every length class up to the longest: at and around each power of two and
// each three times one, the chosen length holds the coefficients, is one the
// primes allow, and from 64 on is the shortest such length.
TEST(TransformLength, EveryClassHoldsItsCoefficients) {
  std::vector<size_t> allowed;
  for (size_t p = 1; p <= (size_t(1) << 25); p *= 2) {
    allowed.push_back(p);
    allowed.push_back(3 * p);
  }
  std::vector<size_t> asked;
  for (size_t edge : allowed)
    for (size_t c : {edge - 1, edge, edge + 1})
      if (c >= 1 && c <= kLongest) asked.push_back(c);
  for (size_t c : asked) {
    const size_t n = mag::detail::CyclicLength(c);
    EXPECT_GE(n, c);
    EXPECT_TRUE(IsTransformLength(n)) << c << " -> " << n;
    if (c > 64) {
      size_t shortest = kLongest;
      for (size_t m : allowed)
        if (m >= c && m < shortest) shortest = m;
      EXPECT_EQ(n, shortest) << c;
    }
  }
  EXPECT_EQ(mag::detail::NttMaxLength(), kLongest);
  EXPECT_EQ(mag::detail::CyclicLength(kLongest), kLongest);
}

// Past the longest length the transform would wrap: no build may go on.
TEST(TransformLength, PastTheLongestIsAnInternalError) {
  EXPECT_THROW(mag::detail::CyclicLength(kLongest + 1), InternalError);
  try {
    mag::detail::CyclicLength(size_t(1) << 27);
    ADD_FAILURE() << "no error";
  } catch (const InternalError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Interner Rechenfehler: ", 0), 0u) << e.what();
  }
}

Mag Random(std::mt19937_64& rng, size_t n, bool binary) {
  Mag a(n);
  for (Limb& x : a) x = binary ? Limb(rng()) : Limb(rng() % mag::kBase);
  return a;
}

// The residues against GMP, for lengths on both sides of the sixteen-limb
// steps and for the extreme limbs.
TEST(ProductCheck, ResiduesAgreeWithGmp) {
  std::mt19937_64 rng(61);
  const mpz_class m61 = (mpz_class(1) << 61) - 1;
  const mpz_class b2 = mpz_class(mag::kBase) * mag::kBase - 1;
  for (size_t n : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(33), size_t(1000)}) {
    for (int pattern = 0; pattern < 2; ++pattern) {
      Mag d = Random(rng, n, false), w = Random(rng, n, true);
      if (pattern == 1) {
        std::fill(d.begin(), d.end(), mag::kBase - 1);
        std::fill(w.begin(), w.end(), ~Limb(0));
      }
      EXPECT_EQ(mpz_class(mag::detail::ResidueM61(d.data(), n)), MagToMpz(d) % m61) << n;
      EXPECT_EQ(mpz_class(mag::detail::ResidueM61Binary(w.data(), n)), BinaryLimbsToMpz(w, 32) % m61) << n;
      EXPECT_EQ(mpz_class(mag::detail::ResidueCyclic(d.data(), n)), MagToMpz(d) % b2) << n;
    }
  }
}

// The long residues, taken in runs (over the threads, and past a run of 2^20
// limbs on one thread) with the last run a short one, against the plain
// Horner rule modulo 2^61 - 1.
TEST(ProductCheck, LongResiduesAgreeWithTheHornerRule) {
  std::mt19937_64 rng(63);
  const mpz_class m61 = (mpz_class(1) << 61) - 1;
  for (size_t n : {(size_t(1) << 16) + 5, (size_t(1) << 20) + (size_t(1) << 16) + 3}) {
    const Mag d = Random(rng, n, false), w = Random(rng, n, true);
    mpz_class rd = 0, rw = 0;
    for (size_t i = n; i-- > 0;) {
      rd = (rd * mag::kBase + d[i]) % m61;
      rw = ((rw << 32) + w[i]) % m61;
    }
    EXPECT_EQ(mpz_class(mag::detail::ResidueM61(d.data(), n)), rd) << n;
    EXPECT_EQ(mpz_class(mag::detail::ResidueM61Binary(w.data(), n)), rw) << n;
  }
}

// A right product passes; one limb off (a lost carry) and the top folded onto
// the bottom (a transform too short) are caught, with the window's message.
TEST(ProductCheck, CatchesLostCarryAndWrappedTop) {
  std::mt19937_64 rng(62);
  const Mag a = Random(rng, 3000, false), b = Random(rng, 2000, false);
  const uint64_t ra = mag::detail::ResidueM61(a.data(), a.size());
  const uint64_t rb = mag::detail::ResidueM61(b.data(), b.size());
  Mag r(a.size() + b.size());
  mag::detail::MulSchoolbook(r.data(), a.data(), a.size(), b.data(), b.size());
  EXPECT_NO_THROW(mag::detail::CheckProduct(r.data(), r.size(), ra, rb));

  Mag carryLost = r;
  carryLost[1234] = carryLost[1234] == 0 ? 1 : carryLost[1234] - 1;
  Mag wrapped(4096, 0);  // the product modulo B^4096 - 1
  mag::detail::MulCyclic(wrapped.data(), wrapped.size(), a.data(), a.size(), b.data(), b.size());
  for (const Mag* wrong : {&carryLost, &wrapped}) {
    try {
      mag::detail::CheckProduct(wrong->data(), wrong->size(), ra, rb);
      ADD_FAILURE() << "wrong product passed";
    } catch (const InternalError& e) {
      EXPECT_STREQ(e.what(), "Interner Rechenfehler: Produktprüfung fehlgeschlagen");
    }
  }
  // The cyclic check: the folded product is right modulo B^4096 - 1.
  const uint64_t ca = mag::detail::ResidueCyclic(a.data(), a.size());
  const uint64_t cb = mag::detail::ResidueCyclic(b.data(), b.size());
  EXPECT_NO_THROW(mag::detail::CheckCyclicProduct(wrapped.data(), wrapped.size(), ca, cb));
  wrapped[7] = wrapped[7] == 0 ? 1 : wrapped[7] - 1;
  EXPECT_THROW(mag::detail::CheckCyclicProduct(wrapped.data(), wrapped.size(), ca, cb),
               InternalError);
}

}  // namespace
