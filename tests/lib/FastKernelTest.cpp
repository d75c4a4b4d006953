// The fast kernels against the simple ones: every rung of the multiplication
// ladder against the schoolbook product at the sizes around its cut-off and
// well above, the large sizes against GMP as well.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "MagTestSupport.h"
#include "kernels/MagInternal.h"
#include "kernels/MagThresholds.h"

namespace {

using mag::Mag;
using mag::detail::MulAlgorithm;

using testsupport::MagToMpz;
using testsupport::MpzToMag;
using testsupport::RandomMag;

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
  const mag::Cutoffs& cut = mag::thresholds::kDefaults;
  std::vector<Sizes> sizes = {{1, 1}, {2, 1}, {2, 2}, {3, 2}, {17, 18}, {19, 19}, {37, 36}};
  for (size_t k : {cut.karatsubaMul, cut.karatsubaSqr}) {
    for (size_t d : {size_t(0), size_t(1), size_t(2)}) {
      sizes.push_back({k - 1 + d, k - 1 + d});
      sizes.push_back({2 * k + d, k + d});
      sizes.push_back({3 * k + d, k + d});
    }
  }
  sizes.push_back({cut.nttLoneMulTwo / 2 - 1, cut.nttLoneMulTwo / 2});
  sizes.push_back({cut.nttLoneMulTwo / 2, cut.nttLoneMulTwo / 2});
  sizes.push_back({cut.nttSqrTwo / 2 - 1, cut.nttSqrTwo / 2 - 1});
  sizes.push_back({cut.nttSqrTwo / 2, cut.nttSqrTwo / 2});
  sizes.push_back({cut.nttLoneMul / 2 - 1, cut.nttLoneMul / 2});
  sizes.push_back({cut.nttLoneMul / 2, cut.nttLoneMul / 2});
  sizes.push_back({cut.nttMul / 2 - 1, cut.nttMul / 2});
  sizes.push_back({cut.nttMul / 2, cut.nttMul / 2});
  sizes.push_back({cut.nttMul - cut.nttMinShorter, cut.nttMinShorter});
  sizes.push_back({5 * cut.nttMinShorter, cut.nttMinShorter});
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
    EXPECT_EQ(MagToMpz(expected), MagToMpz(a) * MagToMpz(b));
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

// The schoolbook rows go in blocks of 16 with a carry step between blocks,
// in tiles of up to eight vectors, from a stack buffer or, for long
// operands, the heap; the square takes the rows above its diagonal block by
// block. Lengths at and beside the block and the vector widths, a long
// operand against short ones, and the limbs that load the accumulators
// most (all nines) or leave carries to run through zeros, in every copy.
// (The square's rows above the diagonal start at 64 limbs; each length of
// its last block, 1 to 16 limbs, has its own copy of the block's pairs.)
TEST(FastMul, SchoolbookBlocksMatchGmp) {
  using mag::detail::NttInstructionSet;
  auto shaped = [](size_t n, int shape, std::mt19937_64& rng) {
    Mag a(n, mag::kBase - 1);  // B^n - 1
    if (shape == 1) {             // B^(n-1) + 1
      std::fill(a.begin(), a.end(), 0u);
      a.front() = 1;
      a.back() = 1;
    } else if (shape == 2) {  // nines over a run of zeros
      std::fill(a.begin(), a.begin() + std::ptrdiff_t(n / 2), 0u);
    } else if (shape == 3) {
      a = RandomMag(rng, n, 0);
    }
    return a;
  };
  std::mt19937_64 rng(36);
  for (NttInstructionSet set :
       {NttInstructionSet::kPortable, NttInstructionSet::kAvx2, NttInstructionSet::kAvx512}) {
    if (!mag::detail::UseNttCopy(set)) continue;
    // Squares from 64 limbs on go by the rows above the diagonal (below, by
    // the whole product's): 3 nb + 5 reaches 104 .. 200 limbs, and 2100.
    for (size_t nb : {2, 7, 15, 16, 17, 32, 33, 36, 37, 43, 65}) {
      for (size_t na : {nb, nb + 1, 3 * nb + 5, size_t(2100)}) {
        for (int shape = 0; shape < 4; ++shape) {
          const Mag a = shaped(na, shape, rng), b = shaped(nb, (shape + 1) % 4, rng);
          const mpz_class za = MagToMpz(a), zb = MagToMpz(b);
          EXPECT_EQ(MagToMpz(mag::detail::MulWith(MulAlgorithm::kSchoolbook, a, b)), za * zb)
              << int(set) << ": " << na << " x " << nb << ", shape " << shape;
          EXPECT_EQ(MagToMpz(mag::detail::SqrWith(MulAlgorithm::kSchoolbook, b)), zb * zb)
              << int(set) << ": " << nb << " squared, shape " << shape;
          EXPECT_EQ(MagToMpz(mag::detail::SqrWith(MulAlgorithm::kSchoolbook, a)), za * za)
              << int(set) << ": " << na << " squared, shape " << shape;
        }
      }
    }
    for (size_t n = 63; n <= 80; ++n) {
      for (int shape = 0; shape < 4; ++shape) {
        const Mag a = shaped(n, shape, rng);
        const mpz_class za = MagToMpz(a);
        EXPECT_EQ(MagToMpz(mag::detail::SqrWith(MulAlgorithm::kSchoolbook, a)), za * za)
            << int(set) << ": " << n << " squared, shape " << shape;
      }
    }
  }
  mag::detail::UseNttCopy(NttInstructionSet::kBest);
}

// A block of rows runs over its columns in tiles of up to 16 vectors (8 with
// AVX2), the vectors shared out evenly: every tile width, one, two and three
// tiles, under blocks of one row, a part of a block and a whole one. All
// nines puts the largest product into every column; the portable copy has
// one-word vectors, so its widths come from far shorter operands.
TEST(FastMul, SchoolbookTileWidthsMatchGmp) {
  using mag::detail::NttInstructionSet;
  std::mt19937_64 rng(41);
  for (NttInstructionSet set :
       {NttInstructionSet::kPortable, NttInstructionSet::kAvx2, NttInstructionSet::kAvx512}) {
    if (!mag::detail::UseNttCopy(set)) continue;
    for (size_t nb : {1, 9, 16, 25}) {
      // Columns (na + rows - 1) of 1 .. 400 reach 50 vectors of eight words.
      for (size_t columns = 1; columns <= 400; columns += columns < 64 ? 1 : 7) {
        const size_t rows = std::min<size_t>(nb, 16);
        if (columns < rows) continue;
        const size_t na = std::max(nb, columns - rows + 1);
        for (bool nines : {true, false}) {
          const Mag a = nines ? Mag(na, mag::kBase - 1) : RandomMag(rng, na, 0);
          const Mag b = nines ? Mag(nb, mag::kBase - 1) : RandomMag(rng, nb, 0);
          EXPECT_EQ(MagToMpz(mag::detail::MulWith(MulAlgorithm::kSchoolbook, a, b)), MagToMpz(a) * MagToMpz(b))
              << int(set) << ": " << na << " x " << nb << (nines ? ", nines" : "");
        }
      }
    }
  }
  mag::detail::UseNttCopy(NttInstructionSet::kBest);
}

// The Karatsuba join adds the middle term word by word and runs a carry
// chain only where a word leaves its range: halves that are equal (a zero
// difference), one apart (differences of one limb), and nines against
// zeros, whose carries run far, at odd and even lengths.
TEST(FastMul, KaratsubaJoinMatchesGmp) {
  for (size_t n : {size_t(5), size_t(64), size_t(301), size_t(1000)}) {
    const size_t h = (n + 1) / 2;
    std::vector<Mag> operands;
    Mag same(n, 0);  // a0 = a1 (as far as the shorter high half goes)
    for (size_t i = 0; i < n; ++i) same[i] = mag::Limb((i % h) * 7919 % mag::kBase + 1);
    operands.push_back(same);
    Mag apart = same;  // a0 = a1 + 1
    apart[0] += 1;
    operands.push_back(apart);
    Mag ninesLow(n, 0);  // nines below, zeros above: the differences' signs differ
    std::fill(ninesLow.begin(), ninesLow.begin() + std::ptrdiff_t(h), mag::kBase - 1);
    ninesLow.back() = 1;
    operands.push_back(ninesLow);
    operands.push_back(Mag(n, mag::kBase - 1));
    for (const Mag& a : operands) {
      for (const Mag& b : operands) {
        EXPECT_EQ(MagToMpz(mag::detail::MulWith(MulAlgorithm::kKaratsuba, a, b)), MagToMpz(a) * MagToMpz(b))
            << n;
      }
      EXPECT_EQ(MagToMpz(mag::detail::SqrWith(MulAlgorithm::kKaratsuba, a)), MagToMpz(a) * MagToMpz(a)) << n;
    }
  }
}

// Sizes far above the transform's cut-off, checked against GMP: balanced,
// very unbalanced (pieces), and the largest carries.
TEST(FastMul, LargeProductsMatchGmp) {
  std::mt19937_64 rng(34);
  // With threads, the last one takes the top levels over columns (2^21);
  // the thread tests hold those against one thread at more lengths.
  const Sizes sizes[] = {{70000, 70000}, {65536, 65537}, {200000, 3000}, {40000, 39999}, {1048576, 1000000}};
  int pattern = 0;
  for (const Sizes& s : sizes) {
    Mag a = RandomMag(rng, s.na, pattern);
    Mag b = RandomMag(rng, s.nb, pattern + 1);
    pattern++;
    const Mag p = mag::Mul(a, b);
    ASSERT_TRUE(IsTrimmed(p));
    EXPECT_EQ(MagToMpz(p), MagToMpz(a) * MagToMpz(b)) << s.na << " x " << s.nb;
  }
  Mag nines = RandomMag(rng, 100000, 1);
  const Mag sq = mag::Sqr(nines);
  mpz_class z = MagToMpz(nines);
  EXPECT_EQ(MagToMpz(sq), z * z);
}

}  // namespace

namespace {

// a = q b + r for chosen q, b and r, divided by the Newton division and by
// the long division.
void CheckDivision(const Mag& q0, const Mag& b, const Mag& r0) {
  const Mag a = mag::Add(mag::Mul(q0, b), r0);
  Mag q, r;
  mag::detail::DivModNewton(q, r, a, b);
  ASSERT_EQ(q, q0) << "divisor " << b.size() << " limbs, quotient " << q0.size();
  ASSERT_EQ(r, r0) << "divisor " << b.size() << " limbs, quotient " << q0.size();
  mag::DivMod(q, r, a, b);
  ASSERT_EQ(q, q0);
  ASSERT_EQ(r, r0);
}

// Divisors whose top limb sits at either end of the scaling (exactly one, all
// nines, half the base), remainders zero, one or the largest possible, at
// sizes around the cut-off of the Newton division and of its reciprocal, and
// quotients that end in a short chunk.
TEST(FastDiv, NewtonMatchesConstruction) {
  std::mt19937_64 rng(41);
  const size_t k = mag::thresholds::kDefaults.newtonDiv;
  const Sizes sizes[] = {{k, k - 1},         {k, k},     {k + 1, k / 2}, {k / 2, k + 3},
                         {2 * k, 2 * k + 1}, {3 * k, k}, {k, 5 * k},     {700, 650},
                         {650, 700},         {1200, 40}, {2500, 2500}, {200, 210},
                         {300, 905}};
  int pattern = 0;
  for (const Sizes& s : sizes) {
    for (int top = 0; top < 4; ++top) {
      Mag b = RandomMag(rng, s.na, pattern++);
      if (top == 1) b.back() = 1;
      if (top == 2) b.back() = mag::kBase - 1;
      if (top == 3) b.back() = mag::kBase / 2;
      const Mag q0 = RandomMag(rng, s.nb, pattern++);
      CheckDivision(q0, b, {});
      CheckDivision(q0, b, mag::Sub(b, Mag{1}));
      CheckDivision(q0, b, RandomMag(rng, s.na - 1, 0));
    }
  }
}

// The quotient in chunks with a reciprocal of part of the divisor: one chunk
// of a quotient much shorter than the divisor, two halves, three or more
// chunks (the reciprocal's transform kept), blocks as long as the divisor,
// chunk quotients at the length where their products with the divisor move
// from the rows to the transform, and a short last chunk. The quotient's
// limbs random or all 999999999; remainders zero, the divisor less one (the
// dividend one below the next multiple) and random.
TEST(FastDiv, ChunkedQuotientsMatchConstruction) {
  std::mt19937_64 rng(43);
  // divisor limbs, quotient limbs
  const Sizes sizes[] = {{2000, 35},  {2000, 300}, {2000, 1000}, {1500, 1501}, {1200, 3001},
                         {600, 5000}, {900, 256},  {900, 257},   {300, 2000},  {100, 10002},
                         {64, 400},   {200, 201},  {75, 76},     {40, 20}};
  int pattern = 0;
  for (const Sizes& s : sizes) {
    for (int variant = 0; variant < 2; ++variant) {
      Mag b = RandomMag(rng, s.na, variant == 0 ? 0 : pattern++);
      if (variant == 1) b.back() = mag::kBase / 2 - 1 + mag::Limb(rng() % 3);
      const Mag q0 = RandomMag(rng, s.nb, variant);
      CheckDivision(q0, b, {});
      CheckDivision(q0, b, mag::Sub(b, Mag{1}));
      CheckDivision(q0, b, RandomMag(rng, s.na - 1, 0));
    }
  }
}

// Quotients of 40 to 50 times the divisor, taken in chunks about as long as
// the divisor and a short last chunk, whose estimate comes from the top
// columns of a product by rows that its first blocks of rows do not reach;
// the shapes around them, and a dividend one below a multiple of the divisor.
// Against GMP.
TEST(FastDiv, LongQuotientsWithAShortLastChunk) {
  std::mt19937_64 rng(45);
  // dividend limbs, divisor limbs
  const Sizes sizes[] = {{4710, 100}, {1897, 40}, {2461, 52}, {7060, 150},
                         {4709, 100}, {4711, 100}, {2000, 40}, {2100, 52}};
  int pattern = 0;
  for (const Sizes& s : sizes) {
    for (int variant = 0; variant < 3; ++variant) {
      const Mag b = RandomMag(rng, s.nb, variant == 0 ? 0 : 2);
      Mag a = RandomMag(rng, s.na, pattern++);
      if (variant == 2) a = mag::Sub(mag::Mul(mag::Add(RandomMag(rng, s.na - s.nb, 0), Mag{1}), b), Mag{1});
      Mag q, r;
      mag::DivMod(q, r, a, b);
      ASSERT_TRUE(IsTrimmed(q) && IsTrimmed(r));
      mpz_class zq, zr;
      mpz_fdiv_qr(zq.get_mpz_t(), zr.get_mpz_t(), MagToMpz(a).get_mpz_t(), MagToMpz(b).get_mpz_t());
      EXPECT_EQ(MagToMpz(q), zq) << s.na << " / " << s.nb << ", variant " << variant;
      EXPECT_EQ(MagToMpz(r), zr) << s.na << " / " << s.nb << ", variant " << variant;
    }
  }
}

// The reciprocal's bounds d X < B^2n <= d (X + 2), on both sides of the
// length from which its Newton steps share a transform.
TEST(FastDiv, ReciprocalBounds) {
  std::mt19937_64 rng(44);
  int pattern = 0;
  for (size_t n : {1, 2, 31, 33, 64, 129, 500, 682, 683, 684, 1025, 4000}) {
    for (int variant = 0; variant < 3; ++variant) {
      Mag d = RandomMag(rng, n, pattern++);
      if (variant == 1) d.back() = mag::kBase / 2;
      if (variant == 2) d.back() = mag::kBase - 1;
      if (d.back() < mag::kBase / 2) d.back() += mag::kBase / 2;
      const Mag x = mag::detail::Reciprocal(d);
      Mag power(2 * n + 1, 0);
      power.back() = 1;
      EXPECT_LT(mag::Compare(mag::Mul(d, x), power), 0) << n << " limbs, variant " << variant;
      EXPECT_GE(mag::Compare(mag::Mul(d, mag::Add(x, Mag{2})), power), 0)
          << n << " limbs, variant " << variant;
    }
  }
}

TEST(FastDiv, LargeDivisionsMatchGmp) {
  std::mt19937_64 rng(42);
  const Sizes sizes[] = {{60000, 30000}, {45000, 44000}, {90000, 1000}, {100000, 25000}};
  for (const Sizes& s : sizes) {
    const Mag a = RandomMag(rng, s.na, 0), b = RandomMag(rng, s.nb, 2);
    Mag q, r;
    mag::DivMod(q, r, a, b);
    ASSERT_TRUE(IsTrimmed(q) && IsTrimmed(r));
    mpz_class zq, zr;
    mpz_fdiv_qr(zq.get_mpz_t(), zr.get_mpz_t(), MagToMpz(a).get_mpz_t(), MagToMpz(b).get_mpz_t());
    EXPECT_EQ(MagToMpz(q), zq) << s.na << " / " << s.nb;
    EXPECT_EQ(MagToMpz(r), zr) << s.na << " / " << s.nb;
  }
}

// Divisors of n limbs with n + 2 just above a cycle length of the transform
// (1024): the products with the divisor take the cycle below and the limbs
// it lacks by rows, from one limb (1023) to the most (1150) and one past it
// (1151, the longer cycle). Shapes where the residues are extreme: all
// nines, B^(n-1) + 1, and a multiple of B^1024 - 1, whose residue is zero;
// quotients of ten divisors, all nines among them, with remainders 0, b - 1
// and random.
TEST(FastDiv, ShorterCycleAndLowLimbs) {
  std::mt19937_64 rng(47);
  for (size_t n : {size_t(1023), size_t(1112), size_t(1150), size_t(1151)}) {
    for (int shape = 0; shape < 4; ++shape) {
      Mag b = RandomMag(rng, n, 0);
      if (shape == 1) b.assign(n, mag::kBase - 1);
      if (shape == 2) {
        b.assign(n, 0);
        b.front() = 1;
        b.back() = 1;
      }
      if (shape == 3) {  // (B^1024 - 1)(B^(n-1025) + 1)
        if (n < 1026) continue;
        Mag c(n - 1024, 0);
        c.front() = 1;
        c.back() = 1;
        b = mag::Mul(Mag(1024, mag::kBase - 1), c);
      }
      ASSERT_EQ(b.size(), n);
      for (int kind = 0; kind < 3; ++kind) {
        const Mag q0 = RandomMag(rng, 10 * n + 3, kind == 1 ? 1 : 0);
        const Mag r0 = kind == 0 ? mag::Sub(b, Mag{1}) : kind == 1 ? Mag{} : RandomMag(rng, n - 1, 0);
        const Mag a = mag::Add(mag::Mul(q0, b), r0);
        Mag q, r;
        mag::DivMod(q, r, a, b);
        ASSERT_EQ(q, q0) << n << " limbs, shape " << shape << ", remainder " << kind;
        ASSERT_EQ(r, r0) << n << " limbs, shape " << shape << ", remainder " << kind;
      }
    }
  }
}

}  // namespace

namespace {

mpz_class WordsToMpz(const std::vector<uint32_t>& w) {
  mpz_class z;
  mpz_import(z.get_mpz_t(), w.size(), -1, sizeof(uint32_t), 0, 0, w.data());
  return z;
}

// Both directions against the conversion one word at a time, at the sizes
// where the split starts and at several levels of it, and against GMP.
TEST(FastRadix, MatchesSimpleConversion) {
  std::mt19937_64 rng(51);
  const size_t k = mag::thresholds::kDefaults.wordChunk;
  int pattern = 0;
  for (size_t n : {k - 1, k, k + 1, 2 * k, 4 * k + 3, size_t(1000), size_t(4097)}) {
    const Mag a = RandomMag(rng, n, pattern++);
    const std::vector<uint32_t> words = mag::ToBinaryWords(a);
    EXPECT_EQ(words, mag::detail::ToBinaryWordsSimple(a)) << n << " limbs";
    EXPECT_TRUE(words.empty() || words.back() != 0);
    EXPECT_EQ(mag::FromBinaryWords(words), a) << n << " limbs";
    std::vector<uint32_t> w(n);
    for (auto& x : w) x = uint32_t(pattern % 3 == 1 ? 0xFFFFFFFFu : rng());
    if (w.back() == 0) w.back() = 1;
    const Mag fromWords = mag::FromBinaryWords(w);
    EXPECT_EQ(fromWords, mag::detail::FromBinaryWordsSimple(w)) << n << " words";
    EXPECT_EQ(mag::ToBinaryWords(fromWords), w) << n << " words";
  }
}

// Limbs to words around the chunk length and the levels: one chunk, a second
// chunk that is short or empty of value, a part left over for the next level
// (odd counts), the first levels with the shared transform; random limbs,
// nines (the largest parts), and B^(n-1) and B^(n-1) + 1, whose upper parts
// are zero but for the top one.
TEST(FastRadix, LimbsToWordsAtChunkAndLevelBoundaries) {
  std::mt19937_64 rng(53);
  const size_t c = mag::thresholds::kDefaults.radixChunk;
  int pattern = 0;
  for (size_t n : {c - 1, c, c + 1, 2 * c - 1, 2 * c, 2 * c + 1, 3 * c + 1, 7 * c, 16 * c - 1,
                   16 * c, 16 * c + 1, 21 * c + 5, 64 * c + 1}) {
    std::vector<Mag> inputs = {RandomMag(rng, n, pattern++), RandomMag(rng, n, 1)};
    Mag power(n, 0);
    power.back() = 1;
    inputs.push_back(power);
    power[0] = 1;
    inputs.push_back(power);
    for (const Mag& a : inputs) {
      const std::vector<uint32_t> words = mag::ToBinaryWords(a);
      ASSERT_EQ(words, mag::detail::ToBinaryWordsSimple(a)) << n << " limbs, top " << a.back();
      ASSERT_TRUE(words.empty() || words.back() != 0);
    }
  }
}

// Words to limbs around the chunk length, the groups of chunks converted
// side by side, and the first levels with the shared transform: random
// words, all ones (the largest parts), and 2^(32 (n - 1)) (+ 1), whose upper
// parts are zero but for the top one.
TEST(FastRadix, WordsToLimbsAtChunkAndLevelBoundaries) {
  std::mt19937_64 rng(54);
  const size_t c = mag::thresholds::kDefaults.wordChunk;
  for (size_t n : {c + 1, 2 * c, 2 * c + 1, 3 * c + 1, 4 * c, 4 * c + 1, 5 * c - 1, 9 * c,
                   32 * c, 32 * c + 1, 37 * c + 3, 64 * c - 1}) {
    std::vector<std::vector<uint32_t>> inputs(4, std::vector<uint32_t>(n, 0));
    for (auto& w : inputs[0]) w = uint32_t(rng());
    inputs[0].back() |= 1;
    for (auto& w : inputs[1]) w = 0xFFFFFFFFu;
    inputs[2].back() = 1;
    inputs[3].back() = 1;
    inputs[3][0] = 1;
    for (const auto& w : inputs) {
      const Mag limbs = mag::FromBinaryWords(w);
      ASSERT_EQ(limbs, mag::detail::FromBinaryWordsSimple(w)) << n << " words, low " << w[0];
      ASSERT_TRUE(limbs.empty() || limbs.back() != 0);
    }
  }
}

// The factors of the levels are kept between calls: a conversion that
// squares them and one that finds them kept agree (with one product on a
// level, the two take different products), both ways.
TEST(FastRadix, KeptFactorsGiveTheSameResults) {
  std::mt19937_64 rng(55);
  for (size_t n : {size_t(900), size_t(1685), size_t(5000)}) {
    const Mag a = RandomMag(rng, n, int(n));
    std::vector<uint32_t> w(n);
    for (auto& x : w) x = uint32_t(rng());
    w.back() |= 1;
    const std::vector<uint32_t> words = mag::detail::ToBinaryWordsSimple(a);
    const Mag limbs = mag::detail::FromBinaryWordsSimple(w);
    mag::detail::ForgetKeptRadixPowers();
    EXPECT_EQ(mag::ToBinaryWords(a), words) << n << " limbs, factors squared";
    EXPECT_EQ(mag::FromBinaryWords(w), limbs) << n << " words, powers squared";
    EXPECT_EQ(mag::ToBinaryWords(a), words) << n << " limbs, factors kept";
    EXPECT_EQ(mag::FromBinaryWords(w), limbs) << n << " words, powers kept";
  }
}

TEST(FastRadix, LargeConversionsMatchGmp) {
  std::mt19937_64 rng(52);
  const Mag a = RandomMag(rng, 70001, 0);
  const std::vector<uint32_t> words = mag::ToBinaryWords(a);
  EXPECT_EQ(WordsToMpz(words), MagToMpz(a));
  EXPECT_EQ(mag::FromBinaryWords(words), a);
  // 2^(32 * 50000 - 1): one bit at the top.
  std::vector<uint32_t> top(50000, 0);
  top.back() = 0x80000000u;
  mpz_class z = 1;
  z <<= 32 * 50000 - 1;
  EXPECT_EQ(MagToMpz(mag::FromBinaryWords(top)), z);
}

}  // namespace

namespace {

// The recursive square root against GMP: top limbs from 1 (the recursion's
// least top root) to B - 1, squares and their neighbours, at lengths around
// the base case and far above it.
TEST(FastSqrt, MatchesGmp) {
  std::mt19937_64 rng(61);
  int pattern = 0;
  for (size_t n : {1, 2, 3, 4, 5, 8, 9, 17, 100, 1001, 4000, 30000}) {
    for (int variant = 0; variant < 4; ++variant) {
      Mag a = RandomMag(rng, n, pattern++);
      if (variant == 1) a.back() = 1;
      if (variant == 2) a.back() = mag::kBase / 4 - 1;
      mpz_class z = MagToMpz(a);
      if (variant == 3) {  // a perfect square minus one
        mpz_class s;
        mpz_sqrt(s.get_mpz_t(), z.get_mpz_t());
        z = s * s - 1;
        a = MpzToMag(z);
      }
      Mag s, r;
      mag::SqrtRem(s, r, a);
      ASSERT_TRUE(IsTrimmed(s) && IsTrimmed(r));
      mpz_class zs, zr;
      mpz_sqrtrem(zs.get_mpz_t(), zr.get_mpz_t(), z.get_mpz_t());
      ASSERT_EQ(MagToMpz(s), zs) << n << " limbs, variant " << variant;
      ASSERT_EQ(MagToMpz(r), zr) << n << " limbs, variant " << variant;
    }
  }
  Mag s, r;
  mag::SqrtRem(s, r, Mag{});
  EXPECT_TRUE(s.empty() && r.empty());
}

// The digit-by-digit root and the recursion above it, with the cut-off
// between them moved down and at its default: lengths at and around twice
// the cut-off, where one takes over from the other, and the operands whose
// digits land on the edges of the estimates (squares, their neighbours, the
// largest remainder, all nines, powers of ten, squares of all-nines limbs).
// The digit-by-digit root's passes of rows run in each instruction set's
// copy (the portable one, and the vector ones the processor runs), with
// every count of waiting rows at the end and a small top limb, whose
// window reads the most digits below it.
TEST(FastSqrt, EveryInstructionSetCopyAgrees) {
  using mag::detail::NttInstructionSet;
  std::mt19937_64 rng(71);
  int checked = 0;
  for (NttInstructionSet set :
       {NttInstructionSet::kPortable, NttInstructionSet::kAvx2, NttInstructionSet::kAvx512}) {
    if (!mag::detail::UseNttCopy(set)) continue;
    ++checked;
    for (size_t n : {size_t(19), size_t(23), size_t(25), size_t(27), size_t(40), size_t(112), size_t(256)}) {
      Mag top1 = RandomMag(rng, n, 0);
      top1.back() = 1;
      const mpz_class nines = MagToMpz(Mag(n, mag::kBase - 1));
      mpz_class root;
      mpz_sqrt(root.get_mpz_t(), nines.get_mpz_t());
      const mpz_class below = root * root - 1;
      for (const mpz_class& a : std::vector<mpz_class>{MagToMpz(RandomMag(rng, n, 0)), MagToMpz(top1), nines, below}) {
        Mag s, r;
        mag::SqrtRem(s, r, MpzToMag(a));
        mpz_class zs, zr;
        mpz_sqrtrem(zs.get_mpz_t(), zr.get_mpz_t(), a.get_mpz_t());
        EXPECT_EQ(MagToMpz(s), zs) << int(set) << " " << n;
        EXPECT_EQ(MagToMpz(r), zr) << int(set) << " " << n;
      }
    }
  }
  mag::detail::UseNttCopy(NttInstructionSet::kBest);
  EXPECT_GE(checked, 1);
}

TEST(FastSqrt, HardOperandsAroundTheCutoff) {
  std::mt19937_64 rng(67);
  for (size_t cut : {size_t(2), size_t(5), mag::thresholds::kDefaults.sqrtSchoolbook}) {
    mag::Cutoffs cutoffs = mag::thresholds::kDefaults;
    cutoffs.sqrtSchoolbook = cut;
    mag::ScopedCutoffs scope(cutoffs);
    for (size_t n : {size_t(1), size_t(2), size_t(3), size_t(4), 2 * cut - 1, 2 * cut, 2 * cut + 1,
                     2 * cut + 2, 4 * cut + 3, 9 * cut, size_t(301)}) {
      const mpz_class random = MagToMpz(RandomMag(rng, n, 0));
      const mpz_class bn = MagToMpz(Mag(n, mag::kBase - 1)) + 1;  // B^n
      mpz_class half;  // a root of about n / 2 limbs
      mpz_sqrt(half.get_mpz_t(), random.get_mpz_t());
      const mpz_class nines = MagToMpz(Mag((n + 1) / 2, mag::kBase - 1));
      const mpz_class top1 = bn / MagToMpz(Mag{0, 1});  // B^(n-1): top limb 1, the rest zero
      const mpz_class bk1 = nines + 2;                    // B^k + 1
      mpz_class ten;
      mpz_ui_pow_ui(ten.get_mpz_t(), 10, unsigned(9 * n - 1 - rng() % 9));
      const std::vector<mpz_class> cases = {
          random,  bn - 1,        bn / 4,           bn / 4 - 1,        half * half,
          half * half - 1, half * half + 1, half * half + 2 * half, nines * nines,
          nines * nines - 1, ten,   ten * 10 / 9 + 1,
          // Top limb 1 leaves the recursion's top root at its least, where
          // the quotient can reach B^l and the correction is largest.
          top1, top1 + 1, 2 * top1 - 1, bk1 * bk1, bk1 * bk1 - 1, bk1 * bk1 + 1,
      };
      for (size_t i = 0; i < cases.size(); ++i) {
        if (cases[i] <= 0) continue;
        Mag s, r;
        mag::SqrtRem(s, r, MpzToMag(cases[i]));
        ASSERT_TRUE(IsTrimmed(s) && IsTrimmed(r));
        mpz_class zs, zr;
        mpz_sqrtrem(zs.get_mpz_t(), zr.get_mpz_t(), cases[i].get_mpz_t());
        ASSERT_EQ(MagToMpz(s), zs) << "cut-off " << cut << ", " << n << " limbs, case " << i;
        ASSERT_EQ(MagToMpz(r), zr) << "cut-off " << cut << ", " << n << " limbs, case " << i;
      }
    }
  }
}

}  // namespace

namespace {

// Each copy of the transform and schoolbook code (portable, and the vector
// ones the processor runs) on lengths below, at and above a vector's width
// and across the cached block, decimal and binary.
TEST(FastMul, EveryInstructionSetCopyAgrees) {
  using mag::detail::NttInstructionSet;
  std::mt19937_64 rng(35);
  int checked = 0;
  for (NttInstructionSet set :
       {NttInstructionSet::kPortable, NttInstructionSet::kAvx2, NttInstructionSet::kAvx512}) {
    if (!mag::detail::UseNttCopy(set)) continue;
    ++checked;
    for (size_t n : {1, 3, 8, 9, 16, 33, 100, 1025, 3000, 5000}) {
      const Mag a = RandomMag(rng, n, int(n)), b = RandomMag(rng, n + 7, int(n) + 1);
      const Mag expected = mag::detail::MulWith(MulAlgorithm::kSchoolbook, a, b);
      ASSERT_EQ(MagToMpz(expected), MagToMpz(a) * MagToMpz(b)) << int(set) << " " << n;
      EXPECT_EQ(mag::detail::SqrWith(MulAlgorithm::kSchoolbook, a),
                mag::detail::MulWith(MulAlgorithm::kSchoolbook, a, a))
          << int(set) << " " << n;
      EXPECT_EQ(mag::detail::MulWith(MulAlgorithm::kNtt, a, b), expected) << int(set) << " " << n;
      // The ladder; 1025 limbs by 1032 (and squared) go to the transform of
      // 2048 wrapped, where the next length up would be 3072.
      EXPECT_EQ(mag::Mul(a, b), expected) << int(set) << " " << n;
      EXPECT_EQ(MagToMpz(mag::Sqr(a)), MagToMpz(a) * MagToMpz(a)) << int(set) << " " << n;
      for (size_t k : {size_t(1), n / 2 + 1, n + 2, 2 * n + 7}) {
        Mag low(k);
        mag::detail::SchoolbookCopy().low(low.data(), a.data(), a.size(), b.data(), b.size(), k);
        mag::Trim(low);
        Mag want(expected.begin(), expected.begin() + std::ptrdiff_t(std::min(k, expected.size())));
        mag::Trim(want);
        EXPECT_EQ(low, want) << int(set) << " " << n << " low " << k;
      }
      EXPECT_EQ(mag::detail::SqrWith(MulAlgorithm::kNtt, a),
                mag::detail::MulWith(MulAlgorithm::kSchoolbook, a, a))
          << int(set) << " " << n;
      // The high columns: exact from column 0; from further up at most one
      // below the product's limbs two places above the first column kept.
      for (size_t from : {size_t(0), size_t(1), n / 2, n + 3, 2 * n + 5}) {
        if (n > 1025) break;
        Mag high(a.size() + b.size() - from);
        mag::detail::MulHighSchoolbook(high.data(), b.data(), b.size(), a.data(), a.size(), from);
        mag::Trim(high);
        const mpz_class full = MagToMpz(expected);
        mpz_class base = 1;
        for (size_t i = 0; i < from; ++i) base *= 1000000000;
        const mpz_class got = MagToMpz(high), twoLimbs = mpz_class(1000000000) * 1000000000;
        if (from == 0) {
          EXPECT_EQ(high, expected) << int(set) << " " << n;
        }
        EXPECT_LE(got * base, full) << int(set) << " " << n << " high " << from;
        const mpz_class cut = full / (base * twoLimbs) - got / twoLimbs;
        EXPECT_TRUE(cut == 0 || cut == 1) << int(set) << " " << n << " high " << from;
      }
    }
    const Mag big = RandomMag(rng, 2500, 0);
    EXPECT_EQ(mag::ToBinaryWords(big), mag::detail::ToBinaryWordsSimple(big)) << int(set);
  }
  mag::detail::UseNttCopy(NttInstructionSet::kBest);
  EXPECT_GE(checked, 1);
}

// Transform lengths three times a power of two on each copy: the words go to
// the thirds by their residues modulo 3 and m and come back the same way,
// the columns o and m - o in pairs, in vectors; the last pairs share one
// vector with the middle column m / 2 (alone in it at m = 32 on AVX-512 and
// m = 16 on AVX2; scalar where m / 2 is shorter than a vector). The
// lengths from the shortest (m of one vector) up, the coefficients filling
// the length (the top one in the last column) or just past two thirds of
// it; all nines (the largest coefficients), decimal and binary (words of
// all ones, reduced twice modulo each prime), squares too.
TEST(FastMul, ThreeTimesPowersOfTwoOnEveryCopy) {
  using mag::detail::NttInstructionSet;
  std::mt19937_64 rng(47);
  int checked = 0;
  for (NttInstructionSet set :
       {NttInstructionSet::kPortable, NttInstructionSet::kAvx2, NttInstructionSet::kAvx512}) {
    if (!mag::detail::UseNttCopy(set)) continue;
    ++checked;
    for (size_t m : {16, 32, 64, 256, 512, 1024, 2048}) {
      const size_t n = 3 * m;
      for (size_t coefficients : {n, n - 1, 2 * m + 1}) {
        ASSERT_EQ(mag::detail::CyclicLength(coefficients), n) << coefficients;
        const size_t na = (coefficients + 1) / 2 + 3, nb = coefficients + 1 - na;
        for (int nines = 0; nines < 2; ++nines) {
          const Mag a = nines ? Mag(na, mag::kBase - 1) : RandomMag(rng, na, 0);
          const Mag b = nines ? Mag(nb, mag::kBase - 1) : RandomMag(rng, nb, 0);
          EXPECT_EQ(MagToMpz(mag::detail::MulWith(MulAlgorithm::kNtt, a, b)), MagToMpz(a) * MagToMpz(b))
              << int(set) << ": " << na << " x " << nb << ", nines " << nines;
          const size_t nc = (coefficients + 1) / 2;
          const Mag c = nines ? Mag(nc, mag::kBase - 1) : RandomMag(rng, nc, 0);
          EXPECT_EQ(MagToMpz(mag::detail::SqrWith(MulAlgorithm::kNtt, c)), MagToMpz(c) * MagToMpz(c))
              << int(set) << ": " << c.size() << " squared, nines " << nines;
          std::vector<uint32_t> wa(na, ~0u), wb(nb, ~0u);
          if (!nines) {
            for (auto& w : wa) w = uint32_t(rng());
            for (auto& w : wb) w = uint32_t(rng());
          }
          std::vector<uint32_t> wr(na + nb);
          mag::detail::MulNttBinary(wr.data(), wa.data(), na, wb.data(), nb);
          EXPECT_EQ(WordsToMpz(wr), WordsToMpz(wa) * WordsToMpz(wb))
              << int(set) << ": binary " << na << " x " << nb << ", ones " << nines;
        }
      }
    }
  }
  mag::detail::UseNttCopy(NttInstructionSet::kBest);
  EXPECT_GE(checked, 1);
}

// The long division's rows on each copy, against the construction q b + r:
// divisors of two to a few vectors' width (the window corrections reach
// below short divisors, the passes start unaligned and end in a scalar
// tail), quotients of one to nine limbs (one to four rows still pending at
// the end, a carry step or none) and long ones (many carry steps); the
// divisor's top limb 1 (no scaling, the smallest window), half the base and
// all nines; quotients all nines with the remainder b - 1 (every digit's
// estimate next to the base, the remainder next to the divisor), zeros and
// ones, random.
TEST(FastDiv, LongDivisionRowsOnEveryCopy) {
  using mag::detail::NttInstructionSet;
  std::mt19937_64 rng(46);
  int checked = 0;
  const Sizes sizes[] = {{2, 1},  {2, 9},  {3, 4},   {4, 5},  {5, 3},   {9, 8},     {16, 2},  {17, 17},
                         {23, 9}, {33, 1}, {111, 4}, {111, 112}, {2, 700}, {40, 1000}, {300, 301}};
  for (NttInstructionSet set :
       {NttInstructionSet::kPortable, NttInstructionSet::kAvx2, NttInstructionSet::kAvx512}) {
    if (!mag::detail::UseNttCopy(set)) continue;
    ++checked;
    int pattern = 0;
    for (const Sizes& s : sizes) {
      for (int top = 0; top < 6; ++top) {
        Mag b = RandomMag(rng, s.na, pattern++);
        if (top == 1) b.back() = 1;
        if (top == 2) b.back() = mag::kBase / 2;
        if (top == 3) b.back() = mag::kBase - 1;
        if (top == 4) {  // B^(n-1) + 1: the window below the top limb is empty
          b.assign(s.na, 0);
          b.front() += 1;
          b.back() += 1;
        }
        if (top == 5) b.assign(s.na, mag::kBase - 1);  // B^n - 1
        for (int shape = 0; shape < 3; ++shape) {
          const Mag q0 = RandomMag(rng, s.nb, shape == 0 ? 1 : shape == 1 ? 3 : 0);
          const Mag r0 = shape == 0 ? mag::Sub(b, Mag{1}) : shape == 1 ? Mag{} : RandomMag(rng, s.na - 1, 2);
          const Mag a = mag::Add(mag::Mul(q0, b), r0);
          Mag q, r;
          mag::detail::DivModKnuth(q, r, a, b);
          ASSERT_EQ(q, q0) << int(set) << ": " << s.na << " limbs, top " << top << ", shape " << shape;
          ASSERT_EQ(r, r0) << int(set) << ": " << s.na << " limbs, top " << top << ", shape " << shape;
        }
      }
    }
  }
  mag::detail::UseNttCopy(NttInstructionSet::kBest);
  EXPECT_GE(checked, 1);
}

// Long quotients of divisors up to 15 limbs go in pieces of h limbs whose
// divisions run side by side and are then joined. With the pieces down to
// twice the divisor, and past the part of W = B^h div v that the join
// multiplies at once (h = 800): divisors of 6, 8, 12 and 15 limbs, and 5 and
// 16 (one past either end, the rows), dividends whose top piece has h + 1 and h + 5 limbs,
// quotients whose digits all need the late correction (all nines, with the
// remainder b - 1) or have runs of nines and zeros across the pieces' edges,
// and dividends B^k - 1 and B^k + 1 against GMP.
TEST(FastDiv, ShortDivisorsInPieces) {
  using mag::detail::NttInstructionSet;
  mag::Cutoffs cutoffs = mag::CurrentCutoffs();
  cutoffs.lanePiece = 2;
  mag::ScopedCutoffs scope(cutoffs);
  std::mt19937_64 rng(47);
  for (NttInstructionSet set :
       {NttInstructionSet::kPortable, NttInstructionSet::kAvx2, NttInstructionSet::kAvx512}) {
    if (!mag::detail::UseNttCopy(set)) continue;
    int pattern = 0;
    for (size_t n : {5, 6, 8, 12, 15, 16}) {
      for (int top = 0; top < 5; ++top) {
        Mag b = RandomMag(rng, n, pattern++);
        if (top == 1) b.back() = 1;
        if (top == 2) b.back() = mag::kBase - 1;
        if (top == 3) {  // B^(n-1) + 1
          b.assign(n, 0);
          b.front() = 1;
          b.back() = 1;
        }
        if (top == 4) b.assign(n, mag::kBase - 1);  // B^n - 1
        for (size_t h : {2 * n, 2 * n + 7, size_t(150), size_t(800)}) {
          for (size_t extra : {size_t(1), size_t(5)}) {
            const size_t nu = 5 * h + extra;  // the top piece: h + extra limbs
            for (int shape = 0; shape < 3; ++shape) {
              Mag q0 = RandomMag(rng, nu - n + 1, shape == 0 ? 1 : 0);
              if (shape == 2)  // nines below each edge, zeros above it
                for (size_t edge = h; edge + 3 < q0.size(); edge += h)
                  for (size_t d = 0; d < 3; ++d) {
                    q0[edge - 1 - d] = mag::kBase - 1;
                    q0[edge + d] = 0;
                  }
              mag::Trim(q0);
              const Mag r0 = shape == 1 ? RandomMag(rng, n - 1, 2) : mag::Sub(b, Mag{1});
              const Mag a = mag::Add(mag::Mul(q0, b), r0);
              Mag q, r;
              mag::detail::DivModKnuth(q, r, a, b);
              ASSERT_EQ(q, q0) << int(set) << ": " << n << " limbs, top " << top << ", h " << h << ", shape " << shape;
              ASSERT_EQ(r, r0) << int(set) << ": " << n << " limbs, top " << top << ", h " << h << ", shape " << shape;
            }
            for (int sign : {-1, 1}) {
              Mag a(nu, 0);
              a.push_back(1);
              a = sign < 0 ? mag::Sub(a, Mag{1}) : mag::Add(a, Mag{1});
              Mag q, r;
              mag::detail::DivModKnuth(q, r, a, b);
              const mpz_class za = MagToMpz(a), zb = MagToMpz(b);
              EXPECT_EQ(MagToMpz(q), za / zb) << int(set) << ": " << n << " limbs, B^k " << sign;
              EXPECT_EQ(MagToMpz(r), za % zb) << int(set) << ": " << n << " limbs, B^k " << sign;
              EXPECT_TRUE(IsTrimmed(q) && IsTrimmed(r));
            }
          }
        }
      }
    }
  }
  mag::detail::UseNttCopy(NttInstructionSet::kBest);
}

}  // namespace

namespace {

// The cyclic product is the full product folded modulo B^N - 1, for lengths
// of both kinds, operands up to N limbs, and the all-nines operands whose
// product is a multiple of B^N - 1.
TEST(FastMul, CyclicProductFoldsTheTop) {
  std::mt19937_64 rng(36);
  for (size_t n : {size_t(2048), size_t(3072), size_t(6144)}) {
    ASSERT_EQ(mag::detail::CyclicLength(n), n);
    for (int pattern = 0; pattern < 3; ++pattern) {
      const Mag a = RandomMag(rng, n - pattern * 300, pattern);
      const Mag b = RandomMag(rng, n / 2 + pattern, pattern);
      Mag r(n);
      mag::detail::MulCyclic(r.data(), n, a.data(), a.size(), b.data(), b.size());
      mag::Trim(r);
      const mpz_class modulus = MagToMpz(Mag(n, mag::kBase - 1));
      const mpz_class expected = MagToMpz(a) * MagToMpz(b) % modulus;
      EXPECT_EQ(MagToMpz(r) % modulus, expected) << n << " pattern " << pattern;
      EXPECT_LE(r.size(), n);
    }
  }
}

}  // namespace

namespace {

// Remainders through the kept reciprocal against GMP, for moduli of one limb
// and more, with the scaling at both ends, and dividends up to m^2 - 1; the
// wide ones as well.
TEST(FastDiv, ModulusReducesBelowTheSquare) {
  std::mt19937_64 rng(43);
  int pattern = 0;
  for (size_t n : {1, 2, 5, 63, 64, 112, 700}) {
    for (int top = 0; top < 3; ++top) {
      Mag m = RandomMag(rng, n, pattern++);
      if (top == 1) m.back() = 1;
      if (top == 2) m.back() = mag::kBase - 1;
      const mag::Modulus modulus(m);
      const mpz_class zm = MagToMpz(m);
      for (int round = 0; round < 4; ++round) {
        Mag a = RandomMag(rng, 1 + rng() % (2 * n), pattern++);
        if (round == 0) a = mag::Sub(mag::Mul(m, m), Mag{1});
        if (round == 1) a = mag::Mul(m, RandomMag(rng, n, 0));
        mpz_class za = MagToMpz(a);
        if (za >= zm * zm) za %= zm * zm;
        a = MpzToMag(za);
        const Mag r = modulus.Reduce(a);
        ASSERT_TRUE(IsTrimmed(r));
        ASSERT_EQ(MagToMpz(r), za % zm) << n << " limbs, top " << top << ", round " << round;
        // The wide remainder: congruent, below f m (at most n limbs), and
        // finished to the same remainder.
        const Mag wide = modulus.ReduceWide(a);
        ASSERT_LE(wide.size(), n);
        ASSERT_EQ(MagToMpz(wide) % zm, za % zm);
        ASSERT_EQ(modulus.Finish(wide), r);
      }
    }
  }
}

}  // namespace

namespace {

// Powers of numbers made of pieces between zero runs: runs just below, at
// and above the length that splits a number, pieces whose products meet or
// carry into each other, and a dense number; against GMP.
TEST(SparsePower, MatchesGmpForEveryPieceLayout) {
  std::mt19937_64 rng(81);
  auto build = [](std::initializer_list<std::pair<size_t, Mag>> parts) {
    Mag m;
    for (const auto& [at, value] : parts) {
      if (m.size() < at + value.size()) m.resize(at + value.size(), 0);
      std::copy(value.begin(), value.end(), m.begin() + std::ptrdiff_t(at));
    }
    mag::Trim(m);
    return m;
  };
  const Mag nines{mag::kBase - 1, mag::kBase - 1};
  std::vector<Mag> bases = {Mag{7}, build({{0, Mag{1}}, {40, Mag{123456789}}}),
                            RandomMag(rng, 300, 0), build({{0, nines}, {3, nines}})};
  for (size_t gap : {14, 15, 16, 17}) bases.push_back(build({{0, nines}, {2 + gap, nines}}));
  bases.push_back(build({{5, RandomMag(rng, 3, 0)}, {30, RandomMag(rng, 2, 1)}, {90, Mag{999999999}}}));
  for (const Mag& x : bases) {
    for (uint32_t e : {0u, 1u, 2u, 3u, 7u, 40u, 99u}) {
      mpz_class expected;
      mpz_pow_ui(expected.get_mpz_t(), MagToMpz(x).get_mpz_t(), e);
      const Mag power = mag::detail::SparsePower(x, e);
      ASSERT_TRUE(IsTrimmed(power));
      ASSERT_EQ(MagToMpz(power), expected) << x.size() << " limbs, e = " << e;
    }
  }
  EXPECT_TRUE(mag::detail::SparsePower(Mag{}, 3).empty());
}

// Runs of 999999999 between zero runs of at least the splitting length: a
// product that lands inside a piece already joined carries through the
// nines above it and out of the piece's top. The smallest radicand
// among them, x = B^35 + (B^2 - 1) B^17 + B - 1, and the same with longer
// zero runs and longer runs of nines.
TEST(SparsePower, CarriesOutOfAJoinedPiece) {
  auto sparse = [](size_t gap, size_t nines) {
    Mag x(3 * nines + 2 * gap + 1, 0);
    std::fill(x.begin(), x.begin() + std::ptrdiff_t(nines), mag::kBase - 1);
    std::fill(x.begin() + std::ptrdiff_t(gap + nines), x.begin() + std::ptrdiff_t(gap + 3 * nines),
              mag::kBase - 1);
    x.back() = 1;
    return x;
  };
  const Mag smallest = sparse(16, 1);
  ASSERT_EQ(smallest.size(), 36u);
  ASSERT_TRUE(smallest[0] == mag::kBase - 1 && smallest[17] == mag::kBase - 1 &&
              smallest[18] == mag::kBase - 1 && smallest[35] == 1);
  for (const Mag& x : {smallest, sparse(17, 1), sparse(16, 3), sparse(40, 2)}) {
    for (uint32_t e : {2u, 3u, 4u, 5u, 17u, 100u}) {
      mpz_class expected;
      mpz_pow_ui(expected.get_mpz_t(), MagToMpz(x).get_mpz_t(), e);
      const Mag power = mag::detail::SparsePower(x, e);
      ASSERT_TRUE(IsTrimmed(power));
      ASSERT_EQ(MagToMpz(power), expected) << x.size() << " limbs, e = " << e;
    }
  }
}

// The step callback runs once per one-bit of e; stopped at step j, the power
// is that of the lowest j one-bits.
TEST(SparsePower, StopsAfterTheStepThatSaysNo) {
  const Mag x = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5};
  const uint32_t e = 0b101101;
  int steps = 0;
  mag::detail::SparsePower(x, e, [&steps] { return ++steps, true; });
  EXPECT_EQ(steps, 4);
  const uint32_t partial[] = {0b1, 0b101, 0b1101, 0b101101};
  for (int stopAt = 1; stopAt <= 4; ++stopAt) {
    int calls = 0;
    const Mag power = mag::detail::SparsePower(x, e, [&] { return ++calls < stopAt; });
    EXPECT_EQ(calls, stopAt);
    mpz_class expected;
    mpz_pow_ui(expected.get_mpz_t(), MagToMpz(x).get_mpz_t(), partial[stopAt - 1]);
    EXPECT_EQ(MagToMpz(power), expected) << "stopped at step " << stopAt;
  }
}

}  // namespace
