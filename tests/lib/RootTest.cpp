// Integer square and n-th roots, their start values and their abort protocol.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TestGmp.h"
#include "kernels/MagInternal.h"

namespace {

using testsupport::FromMpz;
using testsupport::IsNormalForm;
using testsupport::Num;
using testsupport::Text;
using testsupport::ToMpz;

struct SqrtOutcome {
  TBigIntArray pair;
  bool negative = false;
  bool abortFlag = false;
};

SqrtOutcome SqrtOf(const TRegFeld& a) {
  SqrtOutcome o;
  BigSqrtRem(o.pair, a, o.negative, o.abortFlag);
  return o;
}

struct RootOutcome {
  TRegFeld root;
  bool exponentTooSmall = false;
  bool negative = false;
  bool abortFlag = false;
};

RootOutcome RootOf(const TRegFeld& a, int32_t n) {
  RootOutcome o;
  o.exponentTooSmall = o.negative = true;  // both must be written
  BigRoot(o.root, a, n, o.exponentTooSmall, o.negative, o.abortFlag);
  return o;
}

TRegFeld SqrtApprox(const TRegFeld& a) {
  TRegFeld r;
  BigSqrtApprox(r, a);
  return r;
}

TRegFeld RootApprox(const TRegFeld& a, int32_t n) {
  TRegFeld r;
  BigRootApprox(r, a, n);
  return r;
}

TEST(BigSqrtRem, RootAndRemainder) {
  struct Case {
    const char* a;
    const char* root;
    const char* remainder;
  };
  const Case cases[] = {
      {"0", "0", "0"},
      {"0000000000", "0", "0"},
      {"1", "1", "0"},
      {"2", "1", "1"},
      {"3", "1", "2"},  // start value 2, one Newton step
      {"3104", "55", "79"},
      {"999999999999999999", "999999999", "1999999998"},  // start value 10^9
      {"1000000000000000000", "1000000000", "0"},
      {"000000000123", "11", "2"},  // leading zero limb
      {"000000000000000000000000000004", "2", "0"},
      {"99999999999999999999999999999999999999", "9999999999999999999", "19999999999999999998"},
  };
  // A top limb of B or more, as the start values make: 10^36 and 2^31 - 1.
  EXPECT_EQ(Text(SqrtOf(TRegFeld{0, 0, 0, 1000000000}).pair[0]), "1000000000000000000");
  EXPECT_EQ(Text(SqrtOf(TRegFeld{5, 2147483647}).pair[1]), "1152018924");
  for (const Case& c : cases) {
    const SqrtOutcome o = SqrtOf(Num(c.a));
    ASSERT_EQ(o.pair.size(), 2u) << c.a;
    EXPECT_FALSE(o.negative) << c.a;
    EXPECT_EQ(Text(o.pair[0]), c.root) << c.a;
    EXPECT_EQ(Text(o.pair[1]), c.remainder) << c.a;
    EXPECT_TRUE(IsNormalForm(o.pair[0])) << c.a;
    EXPECT_TRUE(IsNormalForm(o.pair[1])) << c.a;
  }
}

// Radicands at the edges of the start test: the start value x's square and
// its neighbours, and (x+1)^2 and its neighbours, for odd and even limb
// counts, short and long (the test reads only the few limbs of the powers).
TEST(BigSqrtRem, AroundTheStartValuesSquare) {
  std::mt19937_64 rng(71);
  for (size_t digits : {1, 5, 9, 10, 17, 18, 19, 27, 30, 45, 50, 2000, 2009}) {
    std::string text(digits, '0');
    for (auto& ch : text) ch = char('0' + rng() % 10);
    text[0] = char('1' + rng() % 9);
    TRegFeld start;
    BigSqrtApprox(start, Num(text));
    const mpz_class x = ToMpz(start), y = x + 1;
    const std::vector<mpz_class> radicands = {x * x - 1, x * x, x * x + 1, y * y - 1, y * y, y * y + 1};
    for (const mpz_class& a : radicands) {
      if (a < 0) continue;
      const SqrtOutcome o = SqrtOf(FromMpz(a));
      mpz_class root, rem;
      mpz_sqrtrem(root.get_mpz_t(), rem.get_mpz_t(), a.get_mpz_t());
      ASSERT_EQ(o.pair.size(), 2u);
      EXPECT_EQ(ToMpz(o.pair[0]), root) << a.get_str();
      EXPECT_EQ(ToMpz(o.pair[1]), rem) << a.get_str();
      EXPECT_TRUE(IsNormalForm(o.pair[0]) && IsNormalForm(o.pair[1])) << a.get_str();
    }
  }
}

TEST(BigSqrtRem, NegativeRadicandOnlySetsTheFlag) {
  for (const char* a : {"-1", "-4", "-1234567890123"}) {
    TBigIntArray pair{Num("7"), Num("8")};
    bool negative = false, abortFlag = false;
    BigSqrtRem(pair, Num(a), negative, abortFlag);
    EXPECT_TRUE(negative) << a;
    EXPECT_FALSE(abortFlag) << a;
    EXPECT_EQ(pair, (TBigIntArray{{7}, {8}})) << a;
  }
}

TEST(BigRoot, RootsFlagsAndSigns) {
  struct Case {
    std::string a;
    int32_t n;
    const char* root;
    bool exponentTooSmall;
    bool negative;
  };
  const Case cases[] = {
      {"27", 3, "3", false, false},
      {"26", 3, "2", false, false},
      {"-27", 3, "-3", false, false},
      {"-9", 3, "-2", false, false},  // rounded toward zero
      {"16", 4, "2", false, false},
      {"-16", 4, "0", false, true},
      {"0", 3, "0", false, false},
      {"0000000000", 4, "0", false, false},
      {"27", 2, "0", true, false},
      {"27", -5, "0", true, false},
      {"-16", 2, "0", true, false},
      {"3104", 12, "1", false, false},
      {"1000000000000000000000000000", 3, "1000000000", false, false},  // start value accepted
      {"1000000000000000000000000000000", 3, "10000000000", false, false},  // lg at the threshold
      {"2000000000000000000000000000", 3, "1259921049", false, false},  // start one above
      {"000000000000000000000000000027", 3, "3", false, false},
      // (2^31 - 1)^3 and its neighbours: the start value 2147483647 plus one.
      {"9903520300447984150353281023", 3, "2147483647", false, false},
      {"9903520300447984150353281022", 3, "2147483646", false, false},
      {"9903520314283042199192993792", 3, "2147483648", false, false},
      // A root of 1 for a huge degree: 2^n is never built.
      {"5", 1000000000, "1", false, false},
      {"-5", 2147483647, "-1", false, false},
      // A start value of 10^9 far below the root 10^10 - 1: Newton's first
      // step overshoots by about 10^59.
      {std::string(600, '9'), 60, "9999999999", false, false},
  };
  for (const Case& c : cases) {
    const RootOutcome o = RootOf(Num(c.a), c.n);
    EXPECT_EQ(Text(o.root), c.root) << c.a << " n=" << c.n;
    EXPECT_EQ(o.exponentTooSmall, c.exponentTooSmall) << c.a << " n=" << c.n;
    EXPECT_EQ(o.negative, c.negative) << c.a << " n=" << c.n;
    EXPECT_FALSE(o.abortFlag) << c.a << " n=" << c.n;
    EXPECT_TRUE(IsNormalForm(o.root)) << c.a << " n=" << c.n;
  }
}

TEST(StartValues, SquareRootStartValue) {
  struct Case {
    const char* a;
    const char* start;
  };
  const Case cases[] = {
      {"0", "0"},
      {"3", "2"},
      {"3104", "56"},
      {"999999999999999999", "1000000000"},  // sqrt rounds to exactly 10^9
      {"12345678901234567890123", "111000000000"},  // odd limb count: top limb 12345
      {"0000000000000000004", "2"},  // read in normal form
  };
  for (const Case& c : cases) {
    const TRegFeld r = SqrtApprox(Num(c.a));
    EXPECT_EQ(Text(r), c.start) << c.a;
    EXPECT_TRUE(IsNormalForm(r)) << c.a;
  }
}

TEST(StartValues, NthRootStartValue) {
  struct Case {
    const char* a;
    int32_t n;
    const char* start;
  };
  const Case cases[] = {
      {"27", 3, "3"},
      {"0", 5, "0"},
      {"999999999999999999", 5, "3981"},  // two limbs: the rounded fifth root
      {"123456789012", 1, "123000000000"},
      // Three or more limbs: the top part has weight B^(n*(m-1)), so the
      // start value has the size of the root.
      {"1000000000000000000", 3, "1000000"},
      {"1000000000000000000000000000", 3, "1000000000"},
      {"8000000000000000000000000000", 3, "2000000000"},
      {"1000000000000000000000000000000", 3, "10000000000"},
      {"10000000000000000000000000000000000000000", 4, "10000000000"},
      {"0000000000000000000000000000027", 3, "3"},
  };
  for (const Case& c : cases) {
    const TRegFeld r = RootApprox(Num(c.a), c.n);
    EXPECT_EQ(Text(r), c.start) << c.a << " n=" << c.n;
    EXPECT_TRUE(IsNormalForm(r)) << c.a << " n=" << c.n;
  }
  // n = 2 is the square root's start value.
  for (const char* a : {"3", "3104", "999999999999999999", "12345678901234567890123",
                        "98765432109876543210987654321098765"}) {
    EXPECT_EQ(RootApprox(Num(a), 2), SqrtApprox(Num(a))) << a;
  }
}

TEST(StartValues, NoFloatingRootOfANegativeRadicandOrADegreeBelowOne) {
  TRegFeld r;
  EXPECT_THROW(BigSqrtApprox(r, Num("-4")), FloatInvalidOpError);
  EXPECT_THROW(BigRootApprox(r, Num("-27"), 3), FloatInvalidOpError);
  EXPECT_THROW(BigRootApprox(r, Num("27"), 0), FloatInvalidOpError);
  EXPECT_THROW(BigRootApprox(r, Num("27"), -3), FloatInvalidOpError);
}

// The start value of every size is within two units of its top limb of the
// true root.
TEST(StartValues, NthRootStartValueHasTheSizeOfTheRoot) {
  std::mt19937_64 rng(1707);
  for (int round = 0; round < 300; ++round) {
    const int32_t n = 2 + int32_t(rng() % 12);
    const TRegFeld a = Num(testsupport::RandomDigits(rng, 1 + rng() % 150));
    const TRegFeld start = RootApprox(a, n);
    ASSERT_TRUE(IsNormalForm(start));
    mpz_class root;
    mpz_root(root.get_mpz_t(), ToMpz(a).get_mpz_t(), n);
    const size_t m = (a.size() + n - 1) / n;
    mpz_class unit;
    mpz_ui_pow_ui(unit.get_mpz_t(), 1000000000u, m - 1);
    const mpz_class gap = abs(ToMpz(start) - root);
    ASSERT_LE(gap, 2 * unit) << Text(a) << " n=" << n;
  }
}

// Against GMP on random radicands, with the brackets r^n - 1, r^n and
// (r+1)^n - 1 where the start tests and the iteration's end are decided.
TEST(Roots, MatchTheReferenceOnRandomRadicands) {
  std::mt19937_64 rng(1710);
  for (int round = 0; round < 300; ++round) {
    mpz_class a(testsupport::RandomDigits(rng, 1 + rng() % 200));
    const int32_t n = round % 3 == 0 ? 2 : 3 + int32_t(rng() % 10);
    if (round % 4 == 1 || round % 4 == 2) {
      mpz_class r;
      mpz_root(r.get_mpz_t(), a.get_mpz_t(), n);
      if (round % 4 == 2) r += 1;
      mpz_pow_ui(a.get_mpz_t(), r.get_mpz_t(), n);
      if (rng() % 2) a -= 1;
    }
    if (n == 2) {
      mpz_class root, remainder;
      mpz_sqrtrem(root.get_mpz_t(), remainder.get_mpz_t(), a.get_mpz_t());
      const SqrtOutcome o = SqrtOf(FromMpz(a));
      ASSERT_EQ(o.pair[0], FromMpz(root)) << a;
      ASSERT_EQ(o.pair[1], FromMpz(remainder)) << a;
      continue;
    }
    const bool negate = n % 2 == 1 && rng() % 2;
    if (negate) a = -a;
    mpz_class root;
    mpz_root(root.get_mpz_t(), a.get_mpz_t(), n);  // truncates toward zero
    const RootOutcome o = RootOf(FromMpz(a), n);
    ASSERT_EQ(o.root, FromMpz(root)) << a << " n=" << n;
    ASSERT_FALSE(o.negative);
  }
}

// The window's events run inside the pumps, and one of them may start
// another root while the first one is still copying its result out: the
// arrays short roots keep per thread must not be shared by the two. With a
// checkpoint interval of one word every copy of the result pumps.
TEST(BigSqrtRem, ARootStartedFromAPumpLeavesBothResultsExact) {
  const TRegFeld outer = Num("7" + std::string(300, '3')), inner = Num("5" + std::string(200, '1'));
  const TBigIntArray outerAlone = SqrtOf(outer).pair, innerAlone = SqrtOf(inner).pair;
  ASSERT_NE(outerAlone, innerAlone);
  const size_t interval = mag::detail::SetCheckpointInterval(1);
  int depth = 0;
  std::vector<TBigIntArray> innerPairs;
  SetEventPump([&] {
    if (depth > 0) return;
    ++depth;
    innerPairs.push_back(SqrtOf(inner).pair);
    --depth;
  });
  const TBigIntArray outerPair = SqrtOf(outer).pair;
  SetEventPump(nullptr);
  mag::detail::SetCheckpointInterval(interval);
  EXPECT_GE(innerPairs.size(), 3u) << "the start test's two squares and a result copy pump";
  EXPECT_EQ(outerPair, outerAlone);
  for (const TBigIntArray& pair : innerPairs) EXPECT_EQ(pair, innerAlone);
}

// A pump that sets the abort flag on its k-th call, as a click on Abbruch
// would while the pump runs.
class AbortProtocol : public ::testing::Test {
 protected:
  void InstallPump(bool& flag, int stopAt) {
    calls_ = 0;
    SetEventPump([this, &flag, stopAt] {
      ++calls_;
      if (calls_ == stopAt) flag = true;
    });
  }
  void TearDown() override { SetEventPump(nullptr); }
  int calls_ = 0;
};

TEST_F(AbortProtocol, NthRootStopsAfterTheAbortedPower) {
  // Accepted start value, a start value one above the root, and one far below.
  // The last one has a root of eight limbs, found by the correction step.
  // An exact power of ten, whose start value the start tests accept by the
  // digits alone, and the one below it.
  const std::string longRadicand = "7" + std::string(199, '3');
  const std::string tenPower = "1" + std::string(90, '0'), belowTenPower(90, '9');
  for (const char* text : {"1000000000000000000000000000", "2000000000000000000000000000",
                           "9999999999999999999999999999999999999999999999999", longRadicand.c_str(),
                           tenPower.c_str(), belowTenPower.c_str()}) {
    const TRegFeld a = Num(text);
    TRegFeld root;
    bool tooSmall = false, negative = false, flag = false;
    InstallPump(flag, 0);
    BigRoot(root, a, 3, tooSmall, negative, flag);
    const int total = calls_;
    ASSERT_GT(total, 0) << text;
    ASSERT_FALSE(flag);
    const TRegFeld expected = root;
    ASSERT_NE(Text(expected), "0");

    for (int k = 1; k <= total; ++k) {
      flag = false;
      InstallPump(flag, k);
      BigRoot(root, a, 3, tooSmall, negative, flag);
      EXPECT_EQ(root, TRegFeld{0}) << text << " stopped at pump " << k;
      EXPECT_TRUE(flag) << text << " stopped at pump " << k;
      // The power that saw the click is the last one.
      EXPECT_EQ(calls_, k) << text;
    }
  }
}

TEST_F(AbortProtocol, SquareRootReadsTheFlagOnlyAfterItsStartTest) {
  struct Case {
    const char* a;
    int stopAt;  // 0: never
    const char* root;
    const char* remainder;
    bool flagAfter;
  };
  const Case cases[] = {
      // 3104: start value 56 is too large, one power, then the iteration.
      {"3104", 0, "55", "79", false},
      {"3104", 1, "0", "0", true},
      // 10: start value 3 is the root; an abort does not take it away. The
      // second power starts with a cleared flag.
      {"10", 0, "3", "1", false},
      {"10", 1, "3", "1", false},
      {"10", 2, "3", "1", true},
      // A long iteration pumps nothing after the start test.
      {"123456789012345678901234567890123456789012345678901234567890", 0,
       "351364182882014425311122238169", "694502169528122945613274095329", false},
  };
  for (const Case& c : cases) {
    bool negative = false, flag = false;
    InstallPump(flag, c.stopAt);
    TBigIntArray pair;
    BigSqrtRem(pair, Num(c.a), negative, flag);
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(Text(pair[0]), c.root) << c.a << " stop " << c.stopAt;
    EXPECT_EQ(Text(pair[1]), c.remainder) << c.a << " stop " << c.stopAt;
    EXPECT_EQ(flag, c.flagAfter) << c.a << " stop " << c.stopAt;
    EXPECT_LE(calls_, 2) << c.a;
  }
}

}  // namespace
