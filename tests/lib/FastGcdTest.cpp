// The gcd's reduction kernels: the half-gcd lands on the last pair of
// Euclid's subtraction path above its bound, the whole reduction on a pair of
// the remainder sequence, for cut-offs pushed down to a few limbs (every level
// of the recursion at small sizes), around the real cut-offs and at the
// shapes that reach the rare paths: long runs of quotient 1, one huge quotient
// deep inside the sequence, a long common factor, equal and dividing operands.
// GMP's remainder sequence is the reference.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "BigInternal.h"
#include "RandomOperands.h"
#include "TestGmp.h"
#include "kernels/MagInternal.h"
#include "kernels/MagThresholds.h"

namespace {

using mag::Mag;
using mag::detail::GcdCutoffs;
using namespace testsupport;

mpz_class ToZ(const Mag& a) {
  std::string s = "0";
  for (size_t i = a.size(); i-- > 0;) {
    std::string limb = std::to_string(a[i]);
    s += std::string(9 - limb.size(), '0') + limb;
  }
  return mpz_class(s, 10);
}

Mag FromZ(const mpz_class& z) {
  const std::string s = z.get_str();
  Mag a;
  for (size_t end = s.size(); end > 0; end = end > 9 ? end - 9 : 0) {
    const size_t begin = end > 9 ? end - 9 : 0;
    a.push_back(mag::Limb(std::stoul(s.substr(begin, end - begin))));
  }
  mag::Trim(a);
  return a;
}

mpz_class Random(std::mt19937_64& rng, size_t limbs) { return mpz_class(RandomDigits(rng, 9 * limbs)); }

// Euclid's remainders from (x, y) down to (and with) the first below bound.
std::vector<mpz_class> Remainders(mpz_class x, mpz_class y, const mpz_class& bound = 0) {
  std::vector<mpz_class> r{x, y};
  while (y != 0 && y >= bound) {
    mpz_class t = x % y;
    x = y;
    y = t;
    r.push_back(y);
  }
  return r;
}

// (x, y) is a pair of consecutive remainders of Euclid's sequence from (a, b).
::testing::AssertionResult IsRemainderPair(const mpz_class& a, const mpz_class& b, const mpz_class& x,
                                           const mpz_class& y) {
  const std::vector<mpz_class> r = Remainders(a, b, y);
  for (size_t i = 1; i < r.size(); ++i) {
    if (r[i] == y) {
      if (r[i - 1] == x) return ::testing::AssertionSuccess();
      break;
    }
  }
  return ::testing::AssertionFailure() << "not a pair of the remainder sequence";
}

struct Pair {
  std::string name;
  mpz_class a, b;  // a >= b
};

// Backward from (x, y), x > y: each quotient q turns the pair into (q x + y, x).
Pair WithQuotients(std::string name, mpz_class x, mpz_class y, const std::vector<mpz_class>& quotients) {
  for (const mpz_class& q : quotients) {
    mpz_class t = q * x + y;
    y = x;
    x = t;
  }
  return {std::move(name), x, y};
}

// The shapes, about `limbs` limbs long.
std::vector<Pair> Shapes(std::mt19937_64& rng, size_t limbs) {
  std::vector<Pair> pairs;
  auto ordered = [](std::string name, mpz_class a, mpz_class b) {
    if (a < b) std::swap(a, b);
    return Pair{std::move(name), a, b};
  };
  pairs.push_back(ordered("random", Random(rng, limbs), Random(rng, limbs)));
  pairs.push_back(ordered("random, one limb shorter", Random(rng, limbs), Random(rng, limbs - 1)));
  pairs.push_back(ordered("random, a third shorter", Random(rng, limbs), Random(rng, limbs * 2 / 3)));
  // Top limbs from 1 to 8 take three-limb leading parts, others two.
  {
    mpz_class high;
    mpz_ui_pow_ui(high.get_mpz_t(), 1000000000, limbs - 1);
    pairs.push_back(ordered("small top limbs", high * 3 + Random(rng, limbs - 1),
                            high * 2 + Random(rng, limbs - 1)));
  }
  {
    mpz_class f1 = 1, f2 = 1;
    while (mpz_sizeinbase(f2.get_mpz_t(), 10) < 9 * limbs) {
      mpz_class t = f1 + f2;
      f1 = f2;
      f2 = t;
    }
    pairs.push_back({"Fibonacci neighbours", f2, f1});
  }
  {
    // One quotient of half the length in the middle of the sequence, runs of
    // small quotients before and after it.
    std::vector<mpz_class> q;
    for (size_t i = 0; i < 9 * limbs / 2; ++i) q.push_back(1 + rng() % 3);
    mpz_class huge = Random(rng, limbs / 3);
    std::vector<mpz_class> quotients(q.begin(), q.begin() + std::ptrdiff_t(q.size() / 3));
    quotients.push_back(huge);
    quotients.insert(quotients.end(), q.begin() + std::ptrdiff_t(q.size() / 3), q.begin() + std::ptrdiff_t(q.size() / 2));
    Pair p = WithQuotients("huge quotient inside", Random(rng, 3) + 1000, 999, quotients);
    pairs.push_back(p);
  }
  {
    const mpz_class b = Random(rng, limbs / 4 + 1);
    pairs.push_back({"huge first quotient", b * Random(rng, limbs - limbs / 4) + Random(rng, limbs / 8 + 1), b});
  }
  {
    const mpz_class g = Random(rng, limbs / 2);
    pairs.push_back(ordered("long common factor", g * Random(rng, limbs / 2), g * Random(rng, limbs / 2 - 1)));
    pairs.push_back({"b divides a", g * Random(rng, limbs / 2), g});
    pairs.push_back({"a = 2 b", 2 * g, g});
  }
  {
    // Quotients of 40 to 100 bits all along: more than one pass of cofactors
    // holds, so the words' steps hand single divisions back to the limbs.
    std::vector<mpz_class> quotients;
    for (size_t bits = 0; bits < 30 * limbs - 200;) {
      const unsigned k = 40 + unsigned(rng() % 61);
      mpz_class q = mpz_class(1) << (k - 1);
      q += mpz_class(RandomDigits(rng, k / 4)) % q;
      quotients.push_back(q);
      bits += k;
    }
    pairs.push_back(WithQuotients("long quotients", Random(rng, 2) + 5, 3, quotients));
  }
  {
    // Where binary words and decimal limbs meet: a gcd of a large power of two
    // or of ten, and numbers of all-one words and a power of two plus one.
    const size_t bits = 30 * limbs;
    const mpz_class two = mpz_class(1) << (bits / 2);
    pairs.push_back(ordered("gcd a power of two", two * Random(rng, limbs / 2), two * Random(rng, limbs / 2)));
    mpz_class tens;
    mpz_ui_pow_ui(tens.get_mpz_t(), 10, 9 * limbs / 2 + 4);
    pairs.push_back(ordered("gcd a power of ten", tens * Random(rng, limbs / 2), tens * (Random(rng, limbs / 2) + 3)));
    const size_t words = bits / 64;
    pairs.push_back({"all-one words", (mpz_class(1) << (64 * words)) - 1, (mpz_class(1) << (64 * words - 64)) + 1});
  }
  const mpz_class x = Random(rng, limbs);
  pairs.push_back({"equal", x, x});
  pairs.push_back({"differ by one", x + 1, x});
  pairs.push_back({"all nines", ToZ(Mag(limbs, mag::kBase - 1)), ToZ(Mag(limbs - 1, mag::kBase - 1))});
  {
    // Long runs of zero limbs, through which the carries of Lehmer's passes
    // (the low half's into the high half's) have to run.
    mpz_class top, middle;
    mpz_ui_pow_ui(top.get_mpz_t(), 1000000000, limbs - 1);
    mpz_ui_pow_ui(middle.get_mpz_t(), 1000000000, limbs / 2);
    pairs.push_back({"zero runs", 7 * top + 3 * middle + 1, 4 * top + 999999999 * middle + 5});
  }
  return pairs;
}

// In limbs only, on binary words at every size, binary words below the
// half-gcd's rounds, binary words only in the half-gcd's base (which takes
// them from 8 limbs above its floor), and the defaults.
const GcdCutoffs kCutoffs[] = {
    {2, 1},
    {3, 2},
    {8, 3},
    {20, 8},
    {mag::thresholds::kDefaults.halfGcd, mag::thresholds::kDefaults.halfGcdBase},
    {2, 1, 1, ~size_t(0)},
    {20, 8, 9, 40},
    {16, 24, 9, 10},
    {mag::thresholds::kDefaults.halfGcd, mag::thresholds::kDefaults.halfGcdBase,
     mag::thresholds::kDefaults.binaryGcdFrom, mag::thresholds::kDefaults.binaryGcdBelow}};

std::string Show(const GcdCutoffs& c) {
  return "cut-offs " + std::to_string(c.halfGcd) + "/" + std::to_string(c.halfGcdBase) + ", words " +
         std::to_string(c.binaryGcdFrom) + ".." + std::to_string(c.binaryGcdBelow);
}

// The whole reduction, to the end and to a few limbs, for every shape and cut-off.
TEST(GcdReduce, LandsOnTheRemainderSequence) {
  std::mt19937_64 rng(9);
  for (size_t limbs : {12, 60, 250}) {
    for (const Pair& p : Shapes(rng, limbs)) {
      const mpz_class g = gcd(p.a, p.b);
      for (const GcdCutoffs& cutoffs : kCutoffs) {
        SCOPED_TRACE(p.name + ", " + std::to_string(limbs) + " limbs, " + Show(cutoffs));
        for (size_t stopBelow : {size_t(1), size_t(2), size_t(5)}) {
          Mag x = FromZ(p.a), y = FromZ(p.b);
          mag::detail::GcdReduceWith(x, y, stopBelow, cutoffs);
          EXPECT_LT(y.size(), stopBelow);
          EXPECT_TRUE(IsRemainderPair(p.a, p.b, ToZ(x), ToZ(y)));
          if (stopBelow == 1) {
            EXPECT_EQ(ToZ(x), g);
          }
        }
      }
    }
  }
}

// The half-gcd ends where its comment says: on the subtraction path, in
// order, both numbers at least B^s and their difference below B^s.
TEST(HalfGcdReduce, EndsOnTheLastPairAboveItsBound) {
  std::mt19937_64 rng(10);
  for (size_t limbs : {9, 40, 130, 400}) {
    for (const Pair& p : Shapes(rng, limbs)) {
      const size_t n = FromZ(p.a).size();
      // n - 7 .. n - 9: where the base's steps on words begin.
      for (size_t s : {n / 2 + 1, n / 3, n - 2, n - 7, n - 8, n - 9}) {
        if (s >= n) continue;  // short numbers wrap n - 9
        mpz_class bound;
        mpz_ui_pow_ui(bound.get_mpz_t(), 1000000000, s);
        if (p.b < bound) continue;
        for (const GcdCutoffs& cutoffs : kCutoffs) {
          SCOPED_TRACE(p.name + ", " + std::to_string(limbs) + " limbs, s = " + std::to_string(s) + ", " +
                       Show(cutoffs));
          Mag x = FromZ(p.a), y = FromZ(p.b);
          mag::detail::HalfGcdReduce(x, y, s, cutoffs);
          const mpz_class a = ToZ(x), b = ToZ(y);
          ASSERT_GE(a, b);
          EXPECT_GE(b, bound);
          EXPECT_LT(a - b, bound);
          // b is a remainder r(j) and a = r(j-1) - t r(j) with t below the quotient.
          const std::vector<mpz_class> r = Remainders(p.a, p.b, b);
          size_t j = 1;
          while (j < r.size() && r[j] != b) ++j;
          ASSERT_LT(j, r.size()) << "b is no remainder";
          EXPECT_LE(a, r[j - 1]);
          EXPECT_EQ((r[j - 1] - a) % b, 0);
          EXPECT_GT(a, r[j - 1] % b);
        }
      }
    }
  }
}


// The pair reduced with Lehmer's steps on limbs and, between 9 and 40 limbs,
// on binary words comes to GMP's gcd and zero.
void ExpectReducesToGcd(const Pair& p, const std::string& where) {
  for (const GcdCutoffs& cutoffs : {GcdCutoffs{20, 8}, GcdCutoffs{20, 8, 9, 40}}) {
    SCOPED_TRACE(where + ", " + Show(cutoffs));
    Mag x = FromZ(p.a), y = FromZ(p.b);
    mag::detail::GcdReduceWith(x, y, 1, cutoffs);
    EXPECT_EQ(ToZ(x), gcd(p.a, p.b));
    EXPECT_TRUE(y.empty());
  }
}

// The half-gcd's matrix products by the transform with a shared factor's
// transform kept (cyclic lengths just past a transform length wrapped), at
// sizes where every level of the recursion reaches them.
TEST(HalfGcdReduce, KeptTransformProductsAtSmallSizes) {
  mag::Cutoffs c = mag::CurrentCutoffs();
  c.karatsubaMul = 4;
  c.nttMul = c.nttLoneMul = 32;
  c.nttMinShorter = 8;
  c.nttWrap = 8;
  const mag::ScopedCutoffs scope(c);
  std::mt19937_64 rng(14);
  for (size_t limbs : {130, 400}) {
    for (const Pair& p : Shapes(rng, limbs)) ExpectReducesToGcd(p, p.name + ", " + std::to_string(limbs) + " limbs");
  }
}

// The reduced numbers from one summed cyclic product each, the subtracted
// entries as complements: with the whole cycle (no wrap), a short wrap and a
// long one, on operands whose entries or remainders are extreme: equal
// numbers, all nines against all nines one limb shorter (every quotient 10^9
// but the last), a power of ten plus one, a much shorter second number.
TEST(HalfGcdReduce, SummedReducedNumbersAtSmallSizes) {
  std::mt19937_64 rng(15);
  for (size_t wrap : {0, 8, 64}) {
    mag::Cutoffs c = mag::CurrentCutoffs();
    c.karatsubaMul = 4;
    c.nttMul = c.nttLoneMul = 32;
    c.nttMinShorter = 8;
    c.nttWrap = wrap;
    const mag::ScopedCutoffs scope(c);
    for (size_t limbs : {95, 96, 97, 300}) {
      mpz_class nines, ninesShorter, ten;
      mpz_ui_pow_ui(ten.get_mpz_t(), 10, 9 * limbs);
      nines = ten - 1;
      ninesShorter = ten / 1000000000 - 1;
      const mpz_class r = Random(rng, limbs);
      const std::vector<Pair> pairs = {
          {"equal numbers", r, r},
          {"all nines, one limb shorter", nines, ninesShorter},
          {"all nines and a random number", nines, Random(rng, limbs - 2)},
          {"10^k + 1 and 10^(k-9) + 1", ten + 1, ten / 1000000000 + 1},
          {"one a sixth as long", Random(rng, limbs), Random(rng, limbs / 6)},
      };
      for (const Pair& p : pairs)
        ExpectReducesToGcd(p, p.name + ", " + std::to_string(limbs) + " limbs, wrap " + std::to_string(wrap));
    }
  }
}

// The check of a reduced number B^p h + u f - v g passes the right one and
// catches a limb off at either end and the one error a cyclic residue cannot
// see: a number off by B^L - 1, which a wrong join of the wrapped limbs gives.
TEST(HalfGcdReduce, ReducedNumberCheckCatchesWrongLimbs) {
  std::mt19937_64 rng(16);
  const size_t p = 150;
  const mpz_class h = Random(rng, 100), u = Random(rng, p), f = Random(rng, 60), v = Random(rng, p - 1),
                  g = Random(rng, 60);
  mpz_class shift;
  mpz_ui_pow_ui(shift.get_mpz_t(), 1000000000, p);
  const mpz_class right = shift * h + u * f - v * g;
  auto residue = [](const mpz_class& z) {
    const Mag m = FromZ(z);
    return mag::detail::ResidueM61(m.data(), m.size());
  };
  auto check = [&](const mpz_class& r) {
    mag::detail::CheckShiftedDifference(FromZ(r), residue(h), p, residue(u), residue(f), residue(v),
                                        residue(g));
  };
  EXPECT_NO_THROW(check(right));
  mpz_class top, cycle;
  mpz_ui_pow_ui(top.get_mpz_t(), 1000000000, p + 99);
  mpz_ui_pow_ui(cycle.get_mpz_t(), 1000000000, 192);
  const std::vector<mpz_class> wrongs = {right + 1, right - top, right + cycle - 1};
  for (const mpz_class& wrong : wrongs) {
    try {
      check(wrong);
      ADD_FAILURE() << "a wrong number passed";
    } catch (const InternalError& e) {
      EXPECT_STREQ(e.what(), "Interner Rechenfehler: Produktprüfung fehlgeschlagen");
    }
  }
}

// Sizes on both sides of the real cut-offs, through the public operation,
// with signs and a leading zero limb: value and the limbs of the plain loop.
TEST(BigGcdFast, AroundTheCutoffsMatchesGmp) {
  std::mt19937_64 rng(11);
  const size_t h = mag::thresholds::kDefaults.halfGcd, base = mag::thresholds::kDefaults.halfGcdBase;
  const size_t from = mag::thresholds::kDefaults.binaryGcdFrom;
  const size_t below = mag::thresholds::kDefaults.binaryGcdBelow;
  for (size_t limbs : {h - 1, h, h + 1, 2 * h + 3, 4 * base + 1, 4 * base + 4, from - 1, from, from + 1,
                       below - 1, below, below + 1}) {
    for (const Pair& p : Shapes(rng, limbs)) {
      SCOPED_TRACE(p.name + ", " + std::to_string(limbs) + " limbs");
      TRegFeld a = FromMpz(-p.a), b = FromMpz(p.b);
      b.push_back(0);
      TRegFeld r;
      BigGcd(r, a, b);
      EXPECT_TRUE(IsWellFormed(r));
      EXPECT_EQ(ToMpz(r), gcd(p.a, p.b));
    }
  }
}

// Long operands: a common factor of 10^5 digits, a huge quotient of
// thousands of digits and long Fibonacci neighbours.
TEST(BigGcdFast, LongOperandsMatchGmp) {
  std::mt19937_64 rng(12);
  const mpz_class g = Random(rng, 11112);
  const mpz_class b = Random(rng, 600);
  std::vector<Pair> pairs = {
      {"common factor of 10^5 digits", g * Random(rng, 3000), g * Random(rng, 2500)},
      {"quotient of 5000 digits", b * Random(rng, 556) + Random(rng, 590), b},
  };
  {
    mpz_class f1, f2;
    mpz_fib2_ui(f2.get_mpz_t(), f1.get_mpz_t(), 150000);
    pairs.push_back({"Fibonacci neighbours of 31000 digits", f2, f1});
  }
  pairs.push_back({"random, 20000 limbs", Random(rng, 20000), Random(rng, 19990)});
  // A first quotient 47 times as long as the divisor, ending in a short chunk.
  pairs.push_back({"2412 vs 52 limbs", Random(rng, 2412), Random(rng, 52)});
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.name);
    TRegFeld r;
    BigGcd(r, FromMpz(p.a), FromMpz(-p.b));
    EXPECT_TRUE(IsWellFormed(r));
    EXPECT_EQ(ToMpz(r), gcd(p.a, p.b));
  }
}

// The last steps in machine words and the hand-over to the kernels keep the
// plain loop's limbs: random signed operands with leading zero limbs, a
// common factor or not, and pairs whose last steps cross 10^9 and 10^18.
TEST(BigGcdFast, KeepsThePlainLoopsLimbs) {
  std::mt19937_64 rng(13);
  std::vector<std::pair<TRegFeld, TRegFeld>> pairs;
  for (int i = 0; i < 3000; ++i) {
    TRegFeld a = RandomOperand(rng, 1 + i % 8), b = RandomOperand(rng, 1 + i % 8);
    if (i % 3 == 0) {
      const TRegFeld g = RandomOperand(rng, 1 + i % 3);
      BigMul(a, a, g);
      BigMul(b, b, g);
    }
    pairs.push_back({a, b});
  }
  const char* fixed[][2] = {
      {"1000000000000000000", "999999999"},   {"999999999999999999", "1000000000"},
      {"1000000000", "999999999"},            {"1000000000000000001", "1000000000000000000"},
      {"7540113804746346429", "4660046610375530309"},  // Fibonacci neighbours
      {"000000000000000000012", "18"},        {"36", "000000000000000000012"},
      {"999999999000000000", "999999999"},    {"123456789123456789123456789", "987654321"},
  };
  for (const auto& f : fixed) pairs.push_back({Num(f[0]), Num(f[1])});
  for (const auto& [a, b] : pairs) {
    TRegFeld r;
    BigGcd(r, a, b);
    ASSERT_EQ(r, PlainGcd(a, b)) << "gcd(" << Text(a) << ", " << Text(b) << ")";
  }
}

}  // namespace
