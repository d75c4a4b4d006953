// Every library operation against GMP on random operands.
//
// The operands run from one limb to several hundred, with both signs, zero in
// several limb counts, leading zero limbs, and the digit patterns where carries,
// borrows and quotient guesses go wrong: all nines, limbs at their boundaries,
// powers of the base and their neighbours, and for the divisions divisors near
// the dividend, near half of it, and dividends just off a multiple of them.
// Each result is checked for its value and for its form: the exact limb list
// where the operation promises a limb shape, otherwise the normal form or at
// least a well-formed number.
//
// The reference values are read from the limbs directly, never through the
// library's own text, so a fault in the text cannot hide a fault elsewhere.
//
// CI runs a fixed seed and a count per operation sized to finish in seconds.
// For a soak, QUORVANE_DIFF_SCALE=K runs K times as many cases with a random
// seed, which is printed first; QUORVANE_DIFF_SEED=S replays a seed (also in
// CI mode). Every failure names the seed and the case.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "TestGmp.h"
#include "kernels/MagThresholds.h"

namespace {

using testsupport::IsNormalForm;
using testsupport::IsWellFormed;

// ---------------------------------------------------------------------------
// Seed and counts.

struct RunSettings {
  uint64_t seed = 20261222;
  int scale = 1;
  bool soak = false;
};

const RunSettings& Settings() {
  static const RunSettings settings = [] {
    RunSettings s;
    if (const char* scale = std::getenv("QUORVANE_DIFF_SCALE")) {
      s.scale = std::max(1, std::atoi(scale));
      s.soak = true;
      s.seed = (uint64_t(std::random_device{}()) << 32) ^ std::random_device{}();
    }
    if (const char* seed = std::getenv("QUORVANE_DIFF_SEED")) s.seed = std::strtoull(seed, nullptr, 10);
    if (s.soak) {
      std::printf("differential soak: seed %" PRIu64 ", %d times the CI cases (replay with QUORVANE_DIFF_SEED=%" PRIu64
                  " QUORVANE_DIFF_SCALE=%d)\n",
                  s.seed, s.scale, s.seed, s.scale);
      std::fflush(stdout);
    }
    return s;
  }();
  return settings;
}

// The generator of one test: the run's seed mixed with the test's name, so a
// single test replays on its own with --gtest_filter.
std::mt19937_64 RngForThisTest() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  uint64_t h = 1469598103934665603ull;
  for (char c : name) h = (h ^ uint8_t(c)) * 1099511628211ull;
  return std::mt19937_64(Settings().seed ^ h);
}

// Runs body(caseIndex) ciCases times (times the soak scale), stopping at the
// first failing case, whose seed and index the failure message carries.
void ForCases(int ciCases, const std::function<void(int)>& body) {
  const int cases = ciCases * Settings().scale;
  int i = 0;
  for (; i < cases; ++i) {
    SCOPED_TRACE("seed " + std::to_string(Settings().seed) + ", case " + std::to_string(i));
    body(i);
    if (::testing::Test::HasFailure()) break;
  }
  if (Settings().soak) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::printf("  %s.%s: %d cases\n", info->test_suite_name(), info->name(), i);
  }
}

// ---------------------------------------------------------------------------
// Values and limb lists, independent of the library.

// The value of a limb list in the sign convention of the number type.
mpz_class ValueOf(const TRegFeld& a) {
  mpz_class v = 0;
  for (size_t i = a.size(); i-- > 0;) {
    v *= BigBase;
    v += (i + 1 == a.size()) ? std::abs(int(a[i])) : int(a[i]);  // limbs are below 10^9
  }
  return (!a.empty() && a.back() < 0) ? mpz_class(-v) : v;
}

// The normal limb list of v, padded with zero limbs to at least count limbs
// (only a non-negative value can carry them).
TRegFeld LimbsOf(const mpz_class& v, size_t count = 1) {
  mpz_class m = abs(v);
  TRegFeld r;
  while (m != 0) {
    r.push_back(int32_t(mpz_fdiv_ui(m.get_mpz_t(), BigBase)));
    mpz_fdiv_q_ui(m.get_mpz_t(), m.get_mpz_t(), BigBase);
  }
  if (r.empty()) r.push_back(0);
  if (v < 0) {
    r.back() = -r.back();
  } else if (r.size() < count) {
    r.resize(count, 0);
  }
  return r;
}

// A value's decimal text, its middle elided when it is long.
std::string Brief(const mpz_class& v) {
  const std::string t = v.get_str();
  if (t.size() <= 60) return t;
  return t.substr(0, 25) + "..." + t.substr(t.size() - 25) + " (" + std::to_string(t.size()) + " characters)";
}

std::string Show(const TRegFeld& a) {
  std::string s = "(";
  const size_t n = a.size();
  for (size_t i = 0; i < n; ++i) {
    if (n > 12 && i == 5) {
      s += ", ... " + std::to_string(n - 10) + " limbs ...";
      i = n - 6;
      continue;
    }
    s += (i ? ", " : "") + std::to_string(a[i]);
  }
  return s + ")";
}

// The exact limb list: value and shape.
::testing::AssertionResult HasLimbs(const TRegFeld& got, const TRegFeld& want) {
  if (got == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << Show(got) << ", want " << Show(want);
}

// The value in normal form.
::testing::AssertionResult IsNormal(const TRegFeld& got, const mpz_class& want) {
  return HasLimbs(got, LimbsOf(want));
}

// The value in any well-formed limb list.
::testing::AssertionResult IsValue(const TRegFeld& got, const mpz_class& want) {
  ::testing::AssertionResult formed = IsWellFormed(got);
  if (!formed) return formed << " in " << Show(got);
  if (ValueOf(got) != want)
    return ::testing::AssertionFailure() << "got " << Show(got) << ", want " << Brief(want);
  return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// Operands.

struct Operand {
  TRegFeld limbs;
  mpz_class value;
  bool NonNegative() const { return value >= 0; }
  size_t Size() const { return limbs.size(); }
};

Operand Make(TRegFeld limbs) {
  Operand o;
  o.value = ValueOf(limbs);
  o.limbs = std::move(limbs);
  return o;
}

Operand Make(const mpz_class& v, size_t count = 1) { return Make(LimbsOf(v, count)); }

class OperandMaker {
 public:
  explicit OperandMaker(std::mt19937_64& rng) : rng_(rng) {}

  uint64_t Below(uint64_t n) { return rng_() % n; }
  bool OneIn(uint64_t n) { return Below(n) == 0; }

  // A limb count: mostly short, often tens of limbs, sometimes hundreds.
  size_t Length(size_t maxLimbs = 400) {
    const int band = int(Below(10));
    size_t n = band < 5 ? 1 + Below(3) : band < 8 ? 4 + Below(37) : band < 9 ? 41 + Below(110) : 151 + Below(250);
    return std::min(n, maxLimbs);
  }

  int32_t BoundaryLimb() {
    static const int32_t kLimbs[] = {0, 1, 2, 9, 10, 499999999, 500000000, 500000001, 999999998, 999999999};
    return kLimbs[Below(std::size(kLimbs))];
  }

  // A non-negative magnitude of n significant limbs in one of the digit patterns.
  mpz_class Magnitude(size_t n) {
    TRegFeld limbs(n);
    const int pattern = int(Below(8));
    if (pattern == 5) {  // a power of the base, or one off it
      mpz_class p;
      mpz_ui_pow_ui(p.get_mpz_t(), BigBase, n);
      return p + (OneIn(2) ? -1 : 1) * int(Below(2));
    }
    if (pattern == 6) {  // a power of two: the binary paths' boundaries
      mpz_class p = 1;
      p <<= Below(30 * n) + 1;
      return p + (int(Below(3)) - 1);
    }
    for (int32_t& limb : limbs) {
      switch (pattern) {
        case 0: case 1: limb = int32_t(Below(BigBase)); break;
        case 2: limb = BigBase - 1; break;                                     // all nines
        case 3: limb = OneIn(4) ? int32_t(Below(BigBase)) : BigBase - 1; break;  // mostly nines
        case 4: limb = BoundaryLimb(); break;
        default: limb = OneIn(6) ? int32_t(Below(BigBase)) : 0; break;         // sparse
      }
    }
    if (limbs.back() == 0) limbs.back() = 1 + int32_t(Below(BigBase - 1));
    return ValueOf(limbs);
  }

  // A signed operand: zero in several limb counts, either sign, and for a
  // non-negative value sometimes leading zero limbs.
  Operand Number(size_t maxLimbs = 400) {
    if (OneIn(25)) return Make(TRegFeld(1 + Below(3), 0));
    mpz_class v = Magnitude(Length(maxLimbs));
    if (OneIn(2)) v = -v;
    return WithLeadingZeros(v);
  }

  Operand NonNegative(size_t maxLimbs = 400) {
    if (OneIn(25)) return Make(TRegFeld(1 + Below(3), 0));
    return WithLeadingZeros(Magnitude(Length(maxLimbs)));
  }

  Operand WithLeadingZeros(const mpz_class& v) {
    Operand o = Make(v);
    if (v >= 0 && OneIn(5)) o = Make(v, o.Size() + 1 + Below(3));
    return o;
  }

  // A second operand related to the first where that exposes faults: equal,
  // one off, half, just above half, a small multiple, or unrelated.
  Operand Partner(const Operand& a, bool sameSign = false) {
    const mpz_class m = abs(a.value);
    mpz_class v;
    switch (Below(9)) {
      case 0: v = m; break;
      case 1: v = m + 1; break;
      case 2: v = m - 1; break;
      case 3: v = m / 2 + 1 + int(Below(3)); break;
      case 4: v = m / 2; break;
      case 5: v = m * int(2 + Below(5)) + (int(Below(3)) - 1); break;
      default: return sameSign && a.value < 0 ? Make(-NonNegative().value) : (sameSign ? NonNegative() : Number());
    }
    if (v < 0) v = 0;
    if (sameSign ? a.value < 0 : OneIn(2)) v = -v;
    return WithLeadingZeros(v);
  }

  int32_t SmallInt() {
    static const int32_t kValues[] = {INT32_MIN, INT32_MIN + 1, -BigBase - 1, -BigBase, -BigBase + 1, -2, -1, 0, 1, 2,
                                      3, 7, 10, BigBase - 1, BigBase, BigBase + 1, 1 << 30, INT32_MAX - 1, INT32_MAX};
    if (OneIn(2)) return kValues[Below(std::size(kValues))];
    return int32_t(uint32_t(rng_()));
  }

 private:
  std::mt19937_64& rng_;
};

// ---------------------------------------------------------------------------
// Decimal text and the structural operations.

TEST(Differential, DecimalText) {
  std::mt19937_64 rng = RngForThisTest();
  OperandMaker make(rng);
  ForCases(400, [&](int) {
    const Operand a = make.Number();
    std::string text;
    BigToStr(text, a.limbs);
    ASSERT_EQ(text, a.value.get_str()) << Show(a.limbs);

    const std::string canonical = a.value.get_str();
    TRegFeld back;
    StrToBig(back, canonical);
    ASSERT_TRUE(IsNormal(back, a.value)) << canonical;

    // Leading zeros of a text become leading zero limbs; behind a minus sign
    // they vanish, as the sign sits on the highest non-zero limb.
    const size_t zeros = make.Below(30);
    const bool negative = a.value < 0;
    const std::string padded =
        (negative ? "-" : "") + std::string(zeros, '0') + (negative ? canonical.substr(1) : canonical);
    StrToBig(back, padded);
    if (negative) {
      ASSERT_TRUE(IsNormal(back, a.value)) << padded;
    } else {
      ASSERT_TRUE(HasLimbs(back, LimbsOf(a.value, (padded.size() + 8) / 9))) << padded;
    }

    TRegFeld norm;
    BigNorm(norm, a.limbs);
    ASSERT_TRUE(IsNormal(norm, a.value));
    if (a.NonNegative()) {  // padding a negative number would bury its sign
      const int32_t count = int32_t(make.Below(a.Size() + 4));
      BigPad(norm, a.limbs, count);
      ASSERT_TRUE(HasLimbs(norm, LimbsOf(a.value, std::max<size_t>(a.Size(), count)))) << "pad to " << count;
    }
  });
}

TEST(Differential, TenPower) {
  std::mt19937_64 rng = RngForThisTest();
  OperandMaker make(rng);
  ForCases(200, [&](int) {
    const int32_t n = int32_t(make.Below(4000)) - 10;
    TRegFeld r;
    TenPowerToBig(r, n);
    mpz_class want;
    mpz_ui_pow_ui(want.get_mpz_t(), 10, std::max(n, 0));
    ASSERT_TRUE(IsNormal(r, want)) << "n = " << n;
  });
}

// ---------------------------------------------------------------------------
// Sign, parity and order.

TEST(Differential, SignParityAndOrder) {
  std::mt19937_64 rng = RngForThisTest();
  OperandMaker make(rng);
  ForCases(1500, [&](int) {
    const Operand a = make.Number();
    const Operand b = make.Partner(a);
    const int order = cmp(a.value, b.value);
    ASSERT_EQ(BigLess(a.limbs, b.limbs), order < 0) << Show(a.limbs) << " < " << Show(b.limbs);
    ASSERT_EQ(BigGreater(a.limbs, b.limbs), order > 0) << Show(a.limbs) << " > " << Show(b.limbs);
    ASSERT_EQ(BigEqual(a.limbs, b.limbs), order == 0) << Show(a.limbs) << " = " << Show(b.limbs);

    const bool odd = mpz_odd_p(a.value.get_mpz_t()) != 0;
    ASSERT_EQ(BigIsOdd(a.limbs), odd) << Show(a.limbs);
    ASSERT_EQ(BigIsEven(a.limbs), !odd) << Show(a.limbs);
    ASSERT_EQ(BigLowBit(a.limbs), odd ? 1 : 0) << Show(a.limbs);
    ASSERT_EQ(BigIsPositive(a.limbs), a.value > 0) << Show(a.limbs);
    ASSERT_EQ(BigIsNegative(a.limbs), a.value < 0) << Show(a.limbs);
    ASSERT_EQ(BigIsZero(a.limbs), a.value == 0) << Show(a.limbs);

    TRegFeld r;
    BigAbs(r, a.limbs);
    ASSERT_TRUE(IsNormal(r, abs(a.value))) << "abs " << Show(a.limbs);
    BigNeg(r, a.limbs);
    ASSERT_TRUE(IsNormal(r, -a.value)) << "neg " << Show(a.limbs);
  });
}

// ---------------------------------------------------------------------------
// Addition and subtraction.

// Calls op(result, x, y) with the result in a fresh variable, in x's own
// variable, or in y's, by the case index: aliasing must change nothing.
TRegFeld Call(void (*op)(TRegFeld&, const TRegFeld&, const TRegFeld&), const TRegFeld& x, const TRegFeld& y,
              int caseIndex) {
  TRegFeld r, xv = x, yv = y;
  switch (caseIndex % 3) {
    case 0: op(r, xv, yv); return r;
    case 1: op(xv, xv, yv); return xv;
    default: op(yv, xv, yv); return yv;
  }
}

TEST(Differential, AddAndSubtract) {
  std::mt19937_64 rng = RngForThisTest();
  OperandMaker make(rng);
  ForCases(1500, [&](int i) {
    const Operand a = make.Number();
    const Operand b = make.Partner(a, make.OneIn(2));
    const bool plain = a.NonNegative() && b.NonNegative();
    const size_t n = std::max(a.Size(), b.Size());
    SCOPED_TRACE("a = " + Show(a.limbs) + ", b = " + Show(b.limbs));

    // Non-negative operands add and subtract as stored, keeping the longer
    // operand's limb count; everything else is the signed value in normal form.
    const TRegFeld sum = Call(BigAdd, a.limbs, b.limbs, i);
    ASSERT_TRUE(plain ? HasLimbs(sum, LimbsOf(a.value + b.value, n)) : IsNormal(sum, a.value + b.value)) << "a + b";

    const TRegFeld diff = Call(BigSub, a.limbs, b.limbs, i);
    const mpz_class d = a.value - b.value;
    ASSERT_TRUE(plain && d >= 0 ? HasLimbs(diff, LimbsOf(d, n)) : IsNormal(diff, d)) << "a - b";

    TRegFeld r = a.limbs;
    BigInc(r, r);
    ASSERT_TRUE(a.NonNegative() ? HasLimbs(r, LimbsOf(a.value + 1, a.Size())) : IsNormal(r, a.value + 1)) << "inc";
    r = a.limbs;
    BigDec(r, r);
    ASSERT_TRUE(a.value >= 1 ? HasLimbs(r, LimbsOf(a.value - 1, a.Size())) : IsNormal(r, a.value - 1)) << "dec";
  });
}

// ---------------------------------------------------------------------------
// Small factors and limb shifts.

TEST(Differential, SmallFactorProducts) {
  std::mt19937_64 rng = RngForThisTest();
  OperandMaker make(rng);
  ForCases(1500, [&](int i) {
    const Operand a = make.Number();
    const int32_t m = make.SmallInt();
    SCOPED_TRACE("a = " + Show(a.limbs) + ", m = " + std::to_string(m));
    TRegFeld r = a.limbs;
    if (i % 2) {
      BigMulInt(r, r, m);
    } else {
      BigMulInt(r, a.limbs, m);
    }
    // A non-negative operand and factor keep the operand's limbs, leading zero
    // limbs included, plus the limbs of the final carry.
    const mpz_class product = a.value * m;
    ASSERT_TRUE(a.NonNegative() && m >= 0 ? HasLimbs(r, LimbsOf(product, a.Size())) : IsValue(r, product)) << "a * m";

    BigTimes2(r, a.limbs);
    ASSERT_TRUE(a.NonNegative() ? HasLimbs(r, LimbsOf(a.value * 2, a.Size())) : IsValue(r, a.value * 2)) << "2 a";

    const mpz_class base(BigBase);
    BigShiftLeft(r, a.limbs);
    ASSERT_TRUE(a.NonNegative() ? HasLimbs(r, LimbsOf(a.value * base, a.Size())) : IsValue(r, a.value * base))
        << "shiftLeft";
  });
}

TEST(Differential, SmallDivisors) {
  std::mt19937_64 rng = RngForThisTest();
  OperandMaker make(rng);
  ForCases(1500, [&](int i) {
    const Operand a = make.Number();
    int32_t d = make.SmallInt();
    SCOPED_TRACE("a = " + Show(a.limbs) + ", d = " + std::to_string(d));
    TRegFeld q = a.limbs;
    int32_t rem = 12345;
    if (d == 0) {
      EXPECT_THROW(BigDivModInt(q, a.limbs, 0, rem), DivByZeroError);
      EXPECT_THROW(BigDivInt(q, a.limbs, 0), DivByZeroError);
      d = 1 + int32_t(make.Below(INT32_MAX));
    }
    if (i % 2) {
      BigDivModInt(q, q, d, rem);
    } else {
      BigDivModInt(q, a.limbs, d, rem);
    }
    // Truncation toward zero, the remainder with the dividend's sign.
    mpz_class wantQ, wantR;
    mpz_tdiv_qr(wantQ.get_mpz_t(), wantR.get_mpz_t(), a.value.get_mpz_t(), mpz_class(d).get_mpz_t());
    ASSERT_TRUE(a.NonNegative() && d > 0 ? HasLimbs(q, LimbsOf(wantQ, a.Size())) : IsValue(q, wantQ)) << "a div d";
    ASSERT_EQ(rem, wantR.get_si()) << "a mod d";

    BigDivInt(q, a.limbs, d);
    ASSERT_TRUE(a.NonNegative() && d > 0 ? HasLimbs(q, LimbsOf(wantQ, a.Size())) : IsValue(q, wantQ)) << "divInt";

    BigDiv2(q, a.limbs);
    ASSERT_TRUE(IsNormal(q, a.value / 2)) << "a div 2";  // mpz's / truncates

    BigShiftRight(q, a.limbs);
    const mpz_class shifted = a.value / mpz_class(BigBase);
    ASSERT_TRUE(a.NonNegative() ? HasLimbs(q, LimbsOf(shifted, a.Size())) : IsValue(q, shifted)) << "shiftRight";
  });
}


// ---------------------------------------------------------------------------
// Multiplication and long division.

TEST(Differential, Products) {
  std::mt19937_64 rng = RngForThisTest();
  OperandMaker make(rng);
  ForCases(800, [&](int i) {
    const Operand a = make.Number();
    const Operand b = make.OneIn(4) ? make.Partner(a) : make.Number();
    SCOPED_TRACE("a = " + Show(a.limbs) + ", b = " + Show(b.limbs));
    const mpz_class product = a.value * b.value;
    // A multiplier of one stored limb is a small factor and keeps a's limb
    // count; every longer multiplier gives the normal form.
    const TRegFeld r = Call(BigMul, a.limbs, b.limbs, i);
    if (b.Size() > 1) {
      ASSERT_TRUE(IsNormal(r, product)) << "a * b";
    } else if (a.NonNegative() && b.NonNegative()) {
      ASSERT_TRUE(HasLimbs(r, LimbsOf(product, a.Size()))) << "a * b";
    } else {
      ASSERT_TRUE(IsValue(r, product)) << "a * b";
    }
    TRegFeld sq = a.limbs;
    BigSqr(sq, sq);
    ASSERT_TRUE(IsNormal(sq, a.value * a.value)) << "a^2";
  });
}

// Dividend and divisor in the relations where long division goes wrong.
struct DivisionPair {
  Operand a, b;
};

DivisionPair MakeDivision(OperandMaker& make) {
  switch (make.Below(5)) {
    case 0: {  // related by size: equal, one off, half, just above half, multiples
      Operand a = make.Number();
      return {a, make.Partner(a)};
    }
    case 1: {  // a = q * b + r with the largest, the smallest or a random remainder
      Operand b = make.Number(200);
      const mpz_class m = abs(b.value);
      if (m == 0) return {make.Number(), b};
      const mpz_class q = make.Magnitude(make.Length(200));
      const uint64_t kind = make.Below(3);
      const mpz_class r = kind == 0 ? mpz_class(0) : kind == 1 ? mpz_class(m - 1) : mpz_class(make.Magnitude(b.Size()) % m);
      mpz_class v = q * m + r;
      if (make.OneIn(2)) v = -v;
      return {make.WithLeadingZeros(v), b};
    }
    case 2: {  // a = b * 2^k: the halving steps end with the divisor itself
      Operand b = make.NonNegative(100);
      const mpz_class v = b.value << (1 + make.Below(300));
      return {make.WithLeadingZeros(v), b};
    }
    case 3: {  // a one-limb divisor, sometimes with leading zero limbs
      const mpz_class d = make.Magnitude(1) * (make.OneIn(3) ? -1 : 1);
      return {make.Number(), make.WithLeadingZeros(d)};
    }
    default:
      return {make.Number(), make.Number()};
  }
}

TEST(Differential, Divisions) {
  std::mt19937_64 rng = RngForThisTest();
  OperandMaker make(rng);
  ForCases(3000, [&](int i) {
    const DivisionPair p = MakeDivision(make);
    const Operand& a = p.a;
    const Operand& b = p.b;
    SCOPED_TRACE("a = " + Show(a.limbs) + ", b = " + Show(b.limbs));
    TRegFeld q, r;
    if (b.value == 0) {  // every stored form of zero, 0 div 0 included
      EXPECT_THROW(BigDivMod(q, a.limbs, b.limbs, r), DivByZeroError);
      EXPECT_THROW(BigDiv(q, a.limbs, b.limbs), DivByZeroError);
      EXPECT_THROW(BigMod(r, a.limbs, b.limbs), DivByZeroError);
      return;
    }
    mpz_class wantQ, wantR;
    mpz_tdiv_qr(wantQ.get_mpz_t(), wantR.get_mpz_t(), a.value.get_mpz_t(), b.value.get_mpz_t());
    if (i % 2) {
      q = a.limbs;
      r = b.limbs;
      BigDivMod(q, q, r, r);  // quotient into a's variable, remainder into b's
    } else {
      BigDivMod(q, a.limbs, b.limbs, r);
    }
    if (a.NonNegative() && b.NonNegative()) {
      if (a.value < b.value) {
        ASSERT_TRUE(HasLimbs(q, {0})) << "q for a < b";
        ASSERT_TRUE(HasLimbs(r, a.limbs)) << "r for a < b: the dividend as passed";
      } else if (a.value == b.value) {
        ASSERT_TRUE(HasLimbs(q, {1})) << "q for a = b";
        ASSERT_TRUE(HasLimbs(r, {0})) << "r for a = b";
      } else if (b.Size() == 1) {
        ASSERT_TRUE(HasLimbs(q, LimbsOf(wantQ, a.Size()))) << "q by a one-limb divisor";
        ASSERT_TRUE(HasLimbs(r, LimbsOf(wantR, a.Size()))) << "r by a one-limb divisor";
      } else {
        ASSERT_TRUE(IsNormal(q, wantQ)) << "q";
        ASSERT_TRUE(IsNormal(r, wantR)) << "r";
      }
    } else {
      // Truncated toward zero, the remainder with the dividend's sign.
      ASSERT_TRUE(IsValue(q, wantQ)) << "q";
      ASSERT_TRUE(IsValue(r, wantR)) << "r";
    }
    const TRegFeld quotientOnly = Call(BigDiv, a.limbs, b.limbs, i);
    ASSERT_TRUE(HasLimbs(quotientOnly, q)) << "BigDiv against BigDivMod";
    const TRegFeld remainderOnly = Call(BigMod, a.limbs, b.limbs, i + 1);
    ASSERT_TRUE(HasLimbs(remainderOnly, r)) << "BigMod against BigDivMod";
  });
}

// ---------------------------------------------------------------------------
// Binary text and the bitwise operations (on magnitudes).

TEST(Differential, BinaryText) {
  std::mt19937_64 rng = RngForThisTest();
  OperandMaker make(rng);
  ForCases(1000, [&](int) {
    const Operand a = make.Number();
    std::string dual;
    BigToDual(dual, a.limbs);
    ASSERT_EQ(dual, a.value.get_str(2)) << Show(a.limbs);

    // Leading zeros of a binary text change nothing.
    const std::string digits = std::string(make.Below(40), '0') + mpz_class(abs(a.value)).get_str(2);
    TRegFeld back;
    DualToBig(back, digits);
    ASSERT_TRUE(IsNormal(back, abs(a.value))) << digits;
  });
}

TEST(Differential, BitwiseOnMagnitudes) {
  std::mt19937_64 rng = RngForThisTest();
  OperandMaker make(rng);
  ForCases(500, [&](int i) {
    const Operand a = make.Number();
    const Operand b = make.OneIn(3) ? make.Partner(a) : make.Number();
    SCOPED_TRACE("a = " + Show(a.limbs) + ", b = " + Show(b.limbs));
    const mpz_class x = abs(a.value), y = abs(b.value);
    ASSERT_TRUE(IsNormal(Call(BigAnd, a.limbs, b.limbs, i), x & y)) << "and";
    ASSERT_TRUE(IsNormal(Call(BigOr, a.limbs, b.limbs, i), x | y)) << "or";
    ASSERT_TRUE(IsNormal(Call(BigXor, a.limbs, b.limbs, i), x ^ y)) << "xor";
  });
}

// ---------------------------------------------------------------------------
// Pseudo-random numbers.

TEST(Differential, RandomDraws) {
  std::mt19937_64 rng = RngForThisTest();
  OperandMaker make(rng);
  const mpz_class multiplier("6364136223846793005"), increment("1442695040888963407");
  const mpz_class modulus = mpz_class(1) << 64;
  ForCases(3000, [&](int i) {
    // The state a caller feeds back lies below 2^64; larger and negative
    // states are reduced all the same.
    const Operand x = make.OneIn(4) ? make.Number(4) : Make(make.Magnitude(1 + make.Below(3)) % modulus);
    Operand bound = make.Number(4);
    if (make.OneIn(4)) bound = make.WithLeadingZeros(modulus + (int(make.Below(3)) - 1));
    SCOPED_TRACE("x = " + Show(x.limbs) + ", bound = " + Show(bound.limbs));
    if (bound.value == 0) {
      TRegFeld r;
      EXPECT_THROW(BigRandomNext(r, x.limbs, bound.limbs), DivByZeroError);
      return;
    }
    mpz_class s = (multiplier * x.value + increment) % modulus;
    if (s < 0) s += modulus;
    const mpz_class limit = abs(bound.value);
    if (limit < modulus) s %= limit;
    ASSERT_TRUE(IsNormal(Call(BigRandomNext, x.limbs, bound.limbs, i), s));
  });
}

// ---------------------------------------------------------------------------
// Powers, factorial, binomial coefficient, gcd.

TEST(Differential, Powers) {
  std::mt19937_64 rng = RngForThisTest();
  OperandMaker make(rng);
  ForCases(300, [&](int) {
    const Operand a = make.Number(60);
    // Exponents up to results of a few thousand limbs, and n <= 0.
    const size_t la = std::max<size_t>(1, LimbsOf(a.value).size());
    int32_t n = int32_t(make.Below(3000 / la + 2));
    if (make.OneIn(8)) n = -int32_t(make.Below(5));
    if (make.OneIn(8)) n = int32_t(make.Below(64));
    SCOPED_TRACE("a = " + Show(a.limbs) + ", n = " + std::to_string(n));
    bool abortFlag = true;  // reset at entry
    TRegFeld r;
    BigPower(r, a.limbs, n, abortFlag);
    mpz_class want = 1;
    if (n > 0) mpz_pow_ui(want.get_mpz_t(), a.value.get_mpz_t(), unsigned(n));
    ASSERT_TRUE(IsNormal(r, want)) << "a^n";
    ASSERT_FALSE(abortFlag);

    const int32_t e = make.OneIn(8) ? -int32_t(make.Below(5)) : int32_t(make.Below(40000));
    abortFlag = false;
    BigPowerOf2(r, e, abortFlag);
    ASSERT_TRUE(IsNormal(r, e > 0 ? mpz_class(mpz_class(1) << e) : mpz_class(1))) << "2^" << e;
  });
}

TEST(Differential, PowerMod) {
  std::mt19937_64 rng = RngForThisTest();
  OperandMaker make(rng);
  ForCases(1000, [&](int) {
    const Operand a = make.Number(80);
    const Operand m = make.OneIn(3) ? make.Partner(a) : make.Number(40);
    const int32_t n = make.OneIn(2) ? make.SmallInt() : int32_t(make.Below(1000));
    SCOPED_TRACE("a = " + Show(a.limbs) + ", n = " + std::to_string(n) + ", m = " + Show(m.limbs));
    TRegFeld r;
    if (m.value == 0) {
      EXPECT_THROW(BigPowerMod(r, a.limbs, n, m.limbs), DivByZeroError);
      return;
    }
    // Always reduced, a^0 included; the remainder has the sign of a^n, as the
    // truncating division gives it.
    const mpz_class modulus = abs(m.value);
    mpz_class want;
    if (n <= 0) {
      want = mpz_class(1) % modulus;
    } else {
      const mpz_class base = abs(a.value);
      mpz_powm_ui(want.get_mpz_t(), base.get_mpz_t(), unsigned(n), modulus.get_mpz_t());
      if (a.value < 0 && n % 2 == 1) want = -want;
    }
    BigPowerMod(r, a.limbs, n, m.limbs);
    ASSERT_TRUE(IsNormal(r, want)) << "a^n mod m";
  });
}

TEST(Differential, FactorialAndBinomial) {
  std::mt19937_64 rng = RngForThisTest();
  OperandMaker make(rng);
  ForCases(200, [&](int) {
    bool abortFlag = true;  // both reset it at entry
    const int32_t n = int32_t(make.Below(3000)) - 3;
    TRegFeld r;
    BigFactorial(r, n, abortFlag);
    mpz_class want = 1;
    if (n > 1) mpz_fac_ui(want.get_mpz_t(), unsigned(n));
    ASSERT_TRUE(IsNormal(r, want)) << n << "!";
    ASSERT_FALSE(abortFlag);

    // n up to a few thousand with any k around it, or a huge n with a small k.
    int32_t nn = int32_t(make.Below(5000)) - 5;
    int32_t k = int32_t(make.Below(uint64_t(std::max(nn, 0)) + 11)) - 5;
    if (make.OneIn(4)) {
      nn = INT32_MAX - int32_t(make.Below(1000000));
      k = make.OneIn(2) ? int32_t(make.Below(30)) : nn - int32_t(make.Below(30));
    }
    abortFlag = true;
    BigNCr(r, nn, k, abortFlag);
    want = 0;
    if (k >= 0 && k <= nn) mpz_bin_uiui(want.get_mpz_t(), unsigned(nn), unsigned(k));
    ASSERT_TRUE(IsNormal(r, want)) << "nCr(" << nn << ", " << k << ")";
    ASSERT_FALSE(abortFlag);
  });
}

TEST(Differential, Gcd) {
  std::mt19937_64 rng = RngForThisTest();
  OperandMaker make(rng);
  ForCases(600, [&](int i) {
    // A common factor makes the gcd more than 1 most of the time.
    Operand a = make.Number(150), b = make.Number(150);
    if (make.OneIn(2)) {
      const mpz_class g = make.Magnitude(make.Length(50));
      a = make.WithLeadingZeros(a.value * g);
      b = make.WithLeadingZeros(b.value * g);
    } else if (make.OneIn(2)) {
      b = MakeDivision(make).b;
    }
    SCOPED_TRACE("a = " + Show(a.limbs) + ", b = " + Show(b.limbs));
    mpz_class want;
    mpz_gcd(want.get_mpz_t(), a.value.get_mpz_t(), b.value.get_mpz_t());
    ASSERT_TRUE(IsValue(Call(BigGcd, a.limbs, b.limbs, i), want)) << "gcd";
  });
}

// ---------------------------------------------------------------------------
// Floating approximations.

TEST(Differential, MachineNumbers) {
  std::mt19937_64 rng = RngForThisTest();
  OperandMaker make(rng);
  const mpz_class e18("1000000000000000000");
  ForCases(3000, [&](int) {
    const Operand a = make.Number(make.OneIn(3) ? 3 : 60);
    SCOPED_TRACE("a = " + Show(a.limbs));
    // The value itself below 10^18, otherwise the magnitude modulo 10^18 with
    // the number's sign.
    mpz_class low = abs(a.value) % e18;
    if (a.value < 0) low = -low;
    ASSERT_EQ(BigToInt64(a.limbs), low.get_si()) << "toInt64";

    // Correctly rounded: mpz_get_d truncates, the nearest double is that one
    // or the next one away from zero.
    const size_t limbs = LimbsOf(a.value).size();
    if (limbs >= 36) {
      EXPECT_THROW(BigToDouble(a.limbs), FloatOverflowError) << "toDouble beyond the double range";
    } else if (limbs <= 34) {
      const double got = BigToDouble(a.limbs);
      const double truncated = a.value.get_d();
      const double away = std::nextafter(truncated, a.value < 0 ? -HUGE_VAL : HUGE_VAL);
      ASSERT_TRUE(got == truncated || got == away) << "toDouble " << got << " for " << truncated;
    }

    if (a.value == 0) {
      EXPECT_THROW(BigLog10(a.limbs), FloatZeroDivideError);
    } else if (a.value < 0) {
      EXPECT_THROW(BigLog10(a.limbs), FloatInvalidOpError);
    } else {
      long exponent = 0;  // the type GMP's mpz_get_d_2exp writes
      const double mantissa = mpz_get_d_2exp(&exponent, a.value.get_mpz_t());
      const double want = std::log10(mantissa) + double(exponent) * std::log10(2.0);
      const double tolerance = 1e-15 * std::max(1.0, std::fabs(want));
      ASSERT_NEAR(BigLog10(a.limbs), want, tolerance) << "log10";
      const int32_t n = make.OneIn(4) ? make.SmallInt() : 1 + int32_t(make.Below(50));
      if (n == 0) {
        EXPECT_ANY_THROW(BigLog10Root(a.limbs, n)) << "log10 root for n = 0";
      } else {
        ASSERT_NEAR(BigLog10Root(a.limbs, n), want / n, tolerance / std::abs(double(n)) + 1e-300)
            << "log10 root, n = " << n;
      }
    }
  });
}

// At the top of the double range the nearest double decides: DBL_MAX has an
// odd mantissa, so DBL_MAX + 2^970 (half a unit in its last place) rounds up,
// beyond the range, and one less rounds down to DBL_MAX.
TEST(Differential, DoubleRangeBoundary) {
  mpz_class top;
  mpz_set_d(top.get_mpz_t(), DBL_MAX);
  const mpz_class half = mpz_class(1) << 970;
  for (const int sign : {1, -1}) {
    SCOPED_TRACE(sign);
    EXPECT_EQ(BigToDouble(LimbsOf(sign * top)), sign * DBL_MAX);
    EXPECT_EQ(BigToDouble(LimbsOf(sign * (top + half - 1))), sign * DBL_MAX);
    EXPECT_THROW(BigToDouble(LimbsOf(sign * (top + half))), FloatOverflowError);
    EXPECT_THROW(BigToDouble(LimbsOf(sign * (top * 10))), FloatOverflowError);
  }
}

TEST(Differential, ApproximationText) {
  std::mt19937_64 rng = RngForThisTest();
  OperandMaker make(rng);
  ForCases(2000, [&](int) {
    const Operand a = make.Number(60);
    const int32_t d = make.OneIn(5) ? make.SmallInt() % 1000 : int32_t(make.Below(30));
    // The first digit, a comma, the next d digits cut (not rounded), at least
    // one of them, and the decimal exponent.
    const std::string digits = mpz_class(abs(a.value)).get_str();
    std::string want = digits.substr(0, 1) + "," + digits.substr(1, size_t(std::max(d, 1)));
    if (want.size() == 2) want += "0";
    if (a.value < 0) want = "-" + want;
    want += "\u00B710^" + std::to_string(digits.size() - 1);
    std::string got;
    BigApproxStr(got, a.limbs, d);
    ASSERT_EQ(got, want) << Show(a.limbs) << ", d = " << d;
  });
}

// ---------------------------------------------------------------------------
// Integer roots and their start values.

// A start value is one limb times a power of the base: the rounded n-th root
// of the radicand's top part at the weight B^(n (m - 1)), m = ceil(L / n) for a
// radicand of L limbs. Rounding and the limbs below the top part keep it within
// one unit of that weight of the true root; the top limb may round up to 10^9.
::testing::AssertionResult IsCloseStartValue(const TRegFeld& start, const mpz_class& a, int32_t n,
                                             const mpz_class& root) {
  size_t nonZero = 0;
  for (int32_t limb : start) nonZero += limb != 0;
  if (nonZero > 1) return ::testing::AssertionFailure() << "more than one non-zero limb in " << Show(start);
  if (!IsWellFormed(start) && !(start.back() == BigBase))
    return ::testing::AssertionFailure() << "out of form: " << Show(start);
  if (a == 0) return HasLimbs(start, {0});
  const size_t L = LimbsOf(a).size();
  const size_t m = (L + size_t(n) - 1) / size_t(n);
  mpz_class unit;
  mpz_ui_pow_ui(unit.get_mpz_t(), BigBase, m - 1);
  const mpz_class s = ValueOf(start);
  if (abs(s - root) > unit + 1)
    return ::testing::AssertionFailure() << "start value " << Brief(s) << " for the root " << Brief(root);
  return ::testing::AssertionSuccess();
}

TEST(Differential, SquareRoot) {
  std::mt19937_64 rng = RngForThisTest();
  OperandMaker make(rng);
  ForCases(1000, [&](int) {
    Operand a = make.Number();
    if (make.OneIn(4)) {  // squares and their neighbours
      const mpz_class r = make.Magnitude(make.Length(200));
      a = make.WithLeadingZeros(r * r + (int(make.Below(3)) - 1));
    }
    SCOPED_TRACE("a = " + Show(a.limbs));
    TBigIntArray result{TRegFeld{7}, TRegFeld{8}};
    bool negative = false, abortFlag = false;
    TRegFeld start;
    if (a.value < 0) {
      BigSqrtRem(result, a.limbs, negative, abortFlag);
      ASSERT_TRUE(negative);
      ASSERT_EQ(result, (TBigIntArray{TRegFeld{7}, TRegFeld{8}})) << "the pair stays as it was";
      EXPECT_THROW(BigSqrtApprox(start, a.limbs), FloatInvalidOpError);
      return;
    }
    BigSqrtRem(result, a.limbs, negative, abortFlag);
    ASSERT_FALSE(negative);
    ASSERT_FALSE(abortFlag);
    ASSERT_EQ(result.size(), 2u);
    mpz_class root, rem;
    mpz_sqrtrem(root.get_mpz_t(), rem.get_mpz_t(), a.value.get_mpz_t());
    ASSERT_TRUE(IsNormal(result[0], root)) << "root";
    ASSERT_TRUE(IsNormal(result[1], rem)) << "remainder";

    BigSqrtApprox(start, a.limbs);
    ASSERT_TRUE(IsCloseStartValue(start, a.value, 2, root));
  });
}

TEST(Differential, NthRoot) {
  std::mt19937_64 rng = RngForThisTest();
  OperandMaker make(rng);
  ForCases(500, [&](int) {
    Operand a = make.Number(150);
    int32_t n = 3 + int32_t(make.Below(make.OneIn(2) ? 5 : 60));
    if (make.OneIn(10)) n = make.SmallInt();
    if (make.OneIn(4)) {  // exact powers and their neighbours
      const int32_t e = 3 + int32_t(make.Below(8));
      mpz_class p;
      const mpz_class r = make.Magnitude(1 + make.Below(20));
      mpz_pow_ui(p.get_mpz_t(), r.get_mpz_t(), unsigned(e));
      p += int(make.Below(3)) - 1;
      a = make.WithLeadingZeros(make.OneIn(3) ? mpz_class(-p) : p);
      n = e;
    }
    SCOPED_TRACE("a = " + Show(a.limbs) + ", n = " + std::to_string(n));
    TRegFeld r{7};
    bool tooSmall = true, negative = true, abortFlag = false;
    BigRoot(r, a.limbs, n, tooSmall, negative, abortFlag);
    ASSERT_EQ(tooSmall, n < 3);
    ASSERT_FALSE(abortFlag);
    if (n < 3 || (a.value < 0 && n % 2 == 0)) {
      ASSERT_EQ(negative, n >= 3) << "even root of a negative number";
      ASSERT_TRUE(IsNormal(r, 0));
      return;
    }
    ASSERT_FALSE(negative);
    // Odd roots of negative numbers round toward zero, as mpz_root does.
    mpz_class want;
    mpz_root(want.get_mpz_t(), a.value.get_mpz_t(), unsigned(n));
    ASSERT_TRUE(IsNormal(r, want)) << "root";

    TRegFeld start;
    if (a.value < 0) {
      EXPECT_THROW(BigRootApprox(start, a.limbs, n), FloatInvalidOpError);
    } else {
      BigRootApprox(start, a.limbs, n);
      ASSERT_TRUE(IsCloseStartValue(start, a.value, n, want));
    }
  });
}

TEST(Differential, RootStartValueRefusesDegreesBelowOne) {
  TRegFeld start;
  for (int32_t n : {0, -1, -3, INT32_MIN}) EXPECT_THROW(BigRootApprox(start, TRegFeld{27}, n), FloatInvalidOpError);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Hard operands at every size boundary.
//
// Each cut-off of the kernels (kernels/MagThresholds.h) and each transform
// length (a power of two or three times one, counted in coefficients: a
// product of L limbs has L - 1), at and one limb around it, with the operands
// that found faults the random ones above did not reach: runs of 999999999
// between zero runs of 16 limbs and more, B^k + 1 and t B^k - 1, all nines,
// exact powers and their neighbours, and quotients 40 to 50 times as long as
// the divisor that end in a short chunk. CI takes the transform lengths up to
// 2^16 limbs and two shapes at each size, in turns so that every shape meets
// every kind of boundary; the soak (QUORVANE_DIFF_SCALE) takes them up to
// 3 * 2^20 limbs, every shape at each size below 2^17 limbs, and more
// quotient and chunk lengths, each scale times.

// Values through decimal text, which GMP reads in subquadratic time (ValueOf
// takes quadratic time, minutes at these lengths).
mpz_class LongValue(const TRegFeld& a) {
  std::string s = std::to_string(std::abs(int64_t(a.back())));
  s.reserve(9 * a.size());
  char limb[16];
  for (size_t i = a.size() - 1; i-- > 0;) {
    std::snprintf(limb, sizeof limb, "%09d", a[i]);
    s += limb;
  }
  const mpz_class v(s, 10);  // base 10 also when a zero top limb leads the text
  return a.back() < 0 ? mpz_class(-v) : v;
}

TRegFeld LongLimbs(const mpz_class& v) {
  const std::string s = mpz_class(abs(v)).get_str();
  TRegFeld r;
  for (size_t end = s.size(); end > 0; end = end > 9 ? end - 9 : 0) {
    const size_t begin = end > 9 ? end - 9 : 0;
    r.push_back(int32_t(std::stol(s.substr(begin, end - begin))));
  }
  if (v < 0) r.back() = -r.back();
  return r;
}

// The results checked by the boundary test that runs, printed in the soak.
size_t boundaryChecks = 0;
struct CountBoundaryChecks {
  CountBoundaryChecks() { boundaryChecks = 0; }
  ~CountBoundaryChecks() {
    if (Settings().soak) std::printf("  %zu results checked\n", boundaryChecks);
  }
};

// Normal form and value.
::testing::AssertionResult IsLongNormal(const TRegFeld& got, const mpz_class& want) {
  ++boundaryChecks;
  ::testing::AssertionResult normal = IsNormalForm(got);
  if (!normal) return normal << " in " << Show(got);
  if (LongValue(got) != want)
    return ::testing::AssertionFailure() << "got " << Show(got) << ", want " << Brief(want);
  return ::testing::AssertionSuccess();
}

// The value in any well-formed limb list (the gcd keeps the limb count its
// loop leaves).
::testing::AssertionResult IsLongValue(const TRegFeld& got, const mpz_class& want) {
  ++boundaryChecks;
  ::testing::AssertionResult formed = IsWellFormed(got);
  if (!formed) return formed << " in " << Show(got);
  if (LongValue(got) != want)
    return ::testing::AssertionFailure() << "got " << Show(got) << ", want " << Brief(want);
  return ::testing::AssertionSuccess();
}

enum HardShape { kRandomLimbs, kNinesBetweenZeroRuns, kPowerOfBasePlusOne, kBelowPowerMultiple, kAllNines,
                 kPowerNeighbour, kShapeCount };
const char* const kShapeNames[kShapeCount] = {"random limbs", "nines between zero runs", "B^k + 1",
                                              "t B^k - 1",    "all nines",               "c^e + {-1, 0, 1}"};

// c^e + {-1, 0, 1} of n limbs for c = 2, 3, 7 or 999999999.
mpz_class PowerNeighbour(std::mt19937_64& rng, size_t n) {
  static const uint32_t kBases[] = {2, 3, 7, 999999999};
  const uint32_t c = kBases[rng() % std::size(kBases)];
  mpz_class low, high, p;
  mpz_ui_pow_ui(low.get_mpz_t(), BigBase, n - 1);
  mpz_ui_pow_ui(high.get_mpz_t(), BigBase, n);
  const uint32_t e = uint32_t(9.0 * double(n - 1) / std::log10(double(c))) + 1;
  mpz_ui_pow_ui(p.get_mpz_t(), c, e);
  while (p >= high) p /= c;
  while (p < low) p *= c;
  return p + (int(rng() % 3) - 1);
}

// A magnitude of n >= 2 limbs in one of the shapes.
TRegFeld HardLimbs(std::mt19937_64& rng, size_t n, int shape) {
  TRegFeld a(n, 0);
  switch (shape) {
    case kRandomLimbs:
      for (int32_t& limb : a) limb = int32_t(rng() % BigBase);
      break;
    case kNinesBetweenZeroRuns:
      for (size_t i = 0; i < n; i += 16 + rng() % 24) {
        for (size_t run = 1 + rng() % 4; run > 0 && i < n; --run) a[i++] = BigBase - 1;
      }
      break;
    case kPowerOfBasePlusOne:
      a[0] = 1;
      a.back() = 1;
      break;
    case kBelowPowerMultiple:  // t B^(n-1) - 1: the top limb t - 1, nines below
      std::fill(a.begin(), a.end(), BigBase - 1);
      a.back() = int32_t(rng() % (BigBase - 1));
      break;
    case kAllNines:
      std::fill(a.begin(), a.end(), BigBase - 1);
      break;
    default:
      return LongLimbs(PowerNeighbour(rng, n));
  }
  if (a.back() == 0) a.back() = 1 + int32_t(rng() % (BigBase - 1));
  return a;
}

struct HardOperand {
  TRegFeld limbs;
  mpz_class value;
  int shape;
};

HardOperand Hard(std::mt19937_64& rng, size_t n, int shape) {
  HardOperand o{HardLimbs(rng, std::max<size_t>(n, 2), shape), 0, shape};
  o.value = LongValue(o.limbs);
  return o;
}

std::string Describe(const HardOperand& o) {
  return std::to_string(o.limbs.size()) + " limbs of " + kShapeNames[o.shape];
}

// The pairs of shapes for the i-th size: the runs of nines between zero runs
// against themselves and two shapes in turn (in CI), or every shape against
// itself and its neighbour (in the soak, below 2^17 limbs).
std::vector<std::pair<int, int>> ShapePairs(size_t i, size_t limbs) {
  std::vector<std::pair<int, int>> pairs;
  if (Settings().soak && limbs < (size_t(1) << 17)) {
    for (int s = 0; s < kShapeCount; ++s) pairs.push_back({s, s}), pairs.push_back({s, (s + 1) % kShapeCount});
  } else {
    pairs.push_back({kNinesBetweenZeroRuns, kNinesBetweenZeroRuns});
    pairs.push_back({int(i % kShapeCount), int((i / kShapeCount + i + 1) % kShapeCount)});
  }
  return pairs;
}

std::vector<size_t> Around(size_t k) { return {k - 1, k, k + 1}; }

// The transform lengths 2^k and 3 * 2^k from the shortest product the
// transform takes on up to 2^16 (CI) or 3 * 2^20 limbs (soak).
std::vector<size_t> TransformLengths() {
  const size_t most = Settings().soak ? size_t(3) << 20 : size_t(1) << 16;
  std::vector<size_t> lengths;
  for (size_t p = 512; p <= most; p *= 2) {
    if (p >= mag::thresholds::kDefaults.nttSqr) lengths.push_back(p);
    if (3 * p / 2 <= most && 3 * p / 2 >= mag::thresholds::kDefaults.nttSqr) lengths.push_back(3 * p / 2);
  }
  return lengths;
}

struct LengthPair {
  size_t a, b;
};

TEST(Differential, ProductsAtEveryBoundary) {
  const CountBoundaryChecks count;
  const mag::Cutoffs& cut = mag::thresholds::kDefaults;
  std::mt19937_64 rng = RngForThisTest();
  std::vector<LengthPair> lengths;
  for (size_t n : Around(cut.karatsubaMul)) {
    // One Karatsuba step, and just past where the longer one is cut in pieces.
    lengths.insert(lengths.end(), {{n, n}, {2 * n - 2, n}, {2 * n - 1, n}});
  }
  for (size_t sum : Around(cut.nttLoneMul)) lengths.push_back({sum - sum / 2, sum / 2});
  // Below nttLoneMul the transform takes products of a power-of-two length
  // only: the first of them, the length they wrap onto, the last product
  // wrapped onto it and the first past it.
  const size_t two = std::bit_floor(cut.nttLoneMulTwo);
  const size_t lastWrapped = two + std::min(cut.nttWrap, two / cut.nttWrapPart);
  std::vector<size_t> twoLengths = {two, two + 1, lastWrapped, lastWrapped + 1};
  for (size_t sum : Around(cut.nttLoneMulTwo)) twoLengths.push_back(sum);
  for (size_t sum : twoLengths) lengths.push_back({sum - sum / 2, sum / 2});
  // Wrapped onto that length, a long operand may be longer than the length.
  lengths.push_back({two + two / 8, lastWrapped - two - two / 8});
  for (size_t sum : Around(cut.nttMul)) {
    lengths.push_back({sum - sum / 2, sum / 2});
    for (size_t shorter : Around(cut.nttMinShorter)) lengths.push_back({sum - shorter, shorter});
  }
  for (size_t shorter : Around(cut.nttMinShorter)) {
    // Pieces of three times the short operand from four times it on.
    lengths.insert(lengths.end(), {{4 * shorter, shorter}, {4 * shorter + 1, shorter}});
  }
  for (size_t t : TransformLengths()) {
    for (size_t len : {t, t + 1, t + 2}) {  // t - 1, t and t + 1 coefficients
      lengths.push_back({len - len / 2, len / 2});
      if (Settings().soak) lengths.push_back({len - len / 3, len / 3});
    }
  }
  for (size_t t : TransformLengths()) {
    // The longest products taken by the length below, cyclically, and the
    // first one past them; onto three times a power of two the part binds
    // below 512 * nttWrapPartThree.
    for (size_t len : Around(t + cut.nttWrap)) lengths.push_back({len - len / 2, len / 2});
    if (t % 3 == 0 && t / cut.nttWrapPartThree < cut.nttWrap) {
      for (size_t len : {t + t / cut.nttWrapPartThree, t + t / cut.nttWrapPartThree + 1})
        lengths.push_back({len - len / 2, len / 2});
    }
  }
  std::vector<size_t> squares;
  for (size_t n : Around(cut.karatsubaSqr)) squares.push_back(n);
  for (size_t n : Around(cut.nttSqr / 2)) squares.push_back(n);
  for (size_t n : Around(cut.nttSqrTwo / 2)) squares.push_back(n);
  for (size_t n : {two / 2, two / 2 + 1, lastWrapped / 2, lastWrapped / 2 + 1}) squares.push_back(n);
  for (size_t t : TransformLengths()) {
    squares.insert(squares.end(), {t / 2, t / 2 + 1, t / 2 + 2, (t + cut.nttWrap) / 2, (t + cut.nttWrap) / 2 + 1});
    if (t % 3 == 0 && t / cut.nttWrapPartThree < cut.nttWrap) {
      squares.insert(squares.end(), {(t + t / cut.nttWrapPartThree) / 2, (t + t / cut.nttWrapPartThree) / 2 + 1});
    }
  }
  ForCases(1, [&](int) {
    for (size_t i = 0; i < lengths.size(); ++i) {
      for (const auto& [sa, sb] : ShapePairs(i, lengths[i].a + lengths[i].b)) {
        const HardOperand a = Hard(rng, lengths[i].a, sa), b = Hard(rng, lengths[i].b, sb);
        SCOPED_TRACE(Describe(a) + " times " + Describe(b));
        TRegFeld r;
        BigMul(r, a.limbs, b.limbs);
        ASSERT_TRUE(IsLongNormal(r, a.value * b.value));
      }
    }
    for (size_t i = 0; i < squares.size(); ++i) {
      for (const auto& shapes : ShapePairs(i, 2 * squares[i])) {
        const HardOperand a = Hard(rng, squares[i], shapes.second);
        SCOPED_TRACE("square of " + Describe(a));
        TRegFeld r;
        BigSqr(r, a.limbs);
        ASSERT_TRUE(IsLongNormal(r, a.value * a.value));
      }
    }
  });
}

// Products of t + k limbs just past a transform length t that are multiples
// of B^t - 1: (B^(t/2) - 1) times (B^(t/2) + 1) K. Taken cyclically at length
// t, they come out as zero (or B^t - 1), and their low t limbs plus the high
// ones reach B^t - 1, the case where the limbs past t are one less than the
// low columns say.
TEST(Differential, ProductsWrappingOntoMultiplesOfTheCycle) {
  const mag::Cutoffs& cut = mag::thresholds::kDefaults;
  std::mt19937_64 rng = RngForThisTest();
  for (size_t t : TransformLengths()) {
    mpz_class powerHalf;
    mpz_ui_pow_ui(powerHalf.get_mpz_t(), BigBase, t / 2);
    for (size_t k : {size_t(2), cut.nttWrap / 2, cut.nttWrap}) {
      for (int shape : {int(kRandomLimbs), int(kAllNines), int(kPowerOfBasePlusOne)}) {
        const HardOperand factor = Hard(rng, k, shape);
        const mpz_class a = powerHalf - 1, b = (powerHalf + 1) * factor.value;
        SCOPED_TRACE("t = " + std::to_string(t) + ", K of " + Describe(factor));
        TRegFeld r;
        BigMul(r, LongLimbs(a), LongLimbs(b));
        ASSERT_TRUE(IsLongNormal(r, a * b));
      }
    }
  }
}

// a = q b + r for q and b of the given lengths and shapes, r zero, b - 1 or
// random below b; quotient and remainder against GMP.
void CheckHardDivision(std::mt19937_64& rng, size_t quotientLimbs, size_t divisorLimbs, int qShape, int bShape,
                       int remainderKind) {
  const HardOperand q = Hard(rng, quotientLimbs, qShape), b = Hard(rng, divisorLimbs, bShape);
  const mpz_class r = remainderKind == 0 ? mpz_class(0)
                      : remainderKind == 1 ? mpz_class(b.value - 1)
                                           : mpz_class(LongValue(HardLimbs(rng, divisorLimbs, kRandomLimbs)) % b.value);
  const mpz_class a = q.value * b.value + r;
  SCOPED_TRACE("(" + Describe(q) + ") times (" + Describe(b) + ") plus remainder kind " +
               std::to_string(remainderKind));
  TRegFeld gotQ, gotR;
  BigDivMod(gotQ, LongLimbs(a), b.limbs, gotR);
  ASSERT_TRUE(IsLongNormal(gotQ, q.value)) << "quotient";
  ASSERT_TRUE(IsLongNormal(gotR, r)) << "remainder";
}

TEST(Differential, DivisionsAtEveryBoundary) {
  const CountBoundaryChecks count;
  const mag::Cutoffs& cut = mag::thresholds::kDefaults;
  std::mt19937_64 rng = RngForThisTest();
  const bool soak = Settings().soak;
  std::vector<LengthPair> lengths;  // quotient limbs, divisor limbs
  for (size_t n : Around(cut.newtonDiv)) {
    for (size_t q : Around(cut.newtonDiv / 2)) lengths.push_back({q, n});
    lengths.insert(lengths.end(), {{n, n}, {2 * n, n}});
  }
  // Long quotients, which go to the Newton division from a shorter divisor
  // once q n reaches newtonLongQuotient newtonLongDiv^2 (for 2n by n at its
  // square root).
  const size_t longWork = cut.newtonLongQuotient * cut.newtonLongDiv * cut.newtonLongDiv;
  size_t square = 1;
  while (square * square < longWork) ++square;
  for (size_t n : {cut.newtonLongDiv - 1, cut.newtonLongDiv, cut.newtonLongDiv + 1, size_t(1112), square}) {
    for (size_t q : Around((longWork + n - 1) / n)) lengths.push_back({q, n});
  }
  // Quotients of many divisors' lengths whose chunks are cut to fit a
  // shorter cycle of the transform than chunks of the divisor's length
  // would take, divisors at and around where the cycles change.
  for (size_t n : {size_t(1019), size_t(1021), size_t(1022), size_t(1112), size_t(1533), size_t(1534)})
    lengths.insert(lengths.end(), {{10 * n + 7, n}, {30 * n, n}});
  // Quotients 40 to 50 times the divisor whose last chunk is short: the
  // chunks are about as long as the divisor.
  const std::vector<size_t> longDivisors =
      soak ? std::vector<size_t>{cut.newtonDiv, 40, 52, 64, 100, 150, 199, 300} : std::vector<size_t>{40, 52, 100, 150};
  for (size_t n : longDivisors) {
    const std::vector<size_t> multiples = soak ? std::vector<size_t>{40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50}
                                               : std::vector<size_t>{40, 47, 50};
    const std::vector<size_t> extra = soak ? std::vector<size_t>{1, n / 10, n / 4, n / 2, 3 * n / 4, n - 1}
                                           : std::vector<size_t>{n / 10, n / 2};
    for (size_t m : multiples)
      for (size_t s : extra) lengths.push_back({m * n + s - n + 1, n});
  }
  // The products with the divisor from the rows to the transform, and the
  // chunk count between two and three.
  for (size_t n : Around(cut.nttMul / 2)) lengths.insert(lengths.end(), {{n, n}, {3 * n, n}, {n / 3, n}});
  for (size_t n : Around(cut.nttMinShorter)) lengths.push_back({4 * n, cut.nttMul - n});
  for (size_t t : TransformLengths()) {
    if (t > (soak ? size_t(1) << 19 : size_t(1) << 14)) break;
    lengths.insert(lengths.end(), {{t / 2, t / 2 + 1}, {t / 2 + 1, t / 2 + 1}});
  }
  ForCases(1, [&](int) {
    for (size_t i = 0; i < lengths.size(); ++i) {
      const auto pairs = ShapePairs(i, lengths[i].a + lengths[i].b);
      for (size_t p = 0; p < pairs.size(); ++p)
        CheckHardDivision(rng, lengths[i].a, lengths[i].b, pairs[p].first, pairs[p].second, int((i + p) % 3));
      if (::testing::Test::HasFatalFailure()) return;
    }
  });
}

// The decimal-to-binary conversion at its chunk and at the levels above it
// (where the products move to the transform), and back at the word chunk.
TEST(Differential, BinaryTextAtEveryBoundary) {
  const CountBoundaryChecks count;
  const mag::Cutoffs& cut = mag::thresholds::kDefaults;
  std::mt19937_64 rng = RngForThisTest();
  const size_t levels = Settings().soak ? 12 : 7;
  std::vector<size_t> limbs, words;
  for (size_t j = 0, k = cut.radixChunk; j < levels; ++j, k *= 2) {
    for (size_t n : Around(k)) limbs.push_back(n);
  }
  for (size_t n : Around(cut.limbNttRadix)) limbs.push_back(n);
  for (size_t j = 0, k = cut.wordChunk; j < levels + 1; ++j, k *= 2) {
    for (size_t n : Around(k)) words.push_back(n);
  }
  for (size_t n : Around(cut.binaryNtt)) words.push_back(n);
  ForCases(1, [&](int) {
    for (size_t i = 0; i < limbs.size(); ++i) {
      for (const auto& shapes : ShapePairs(i, limbs[i])) {
        const HardOperand a = Hard(rng, limbs[i], shapes.second);
        SCOPED_TRACE(Describe(a));
        std::string dual;
        BigToDual(dual, a.limbs);
        ++boundaryChecks;
        ASSERT_EQ(dual, a.value.get_str(2));
      }
    }
    for (size_t i = 0; i < words.size(); ++i) {
      // All ones, 2^(32w - 1) + {-1, 1}, random words and runs of ones
      // between long runs of zeros.
      const size_t bits = 32 * words[i];
      mpz_class top = 1;
      top <<= bits - 1;
      mpz_class runs = 0;
      for (size_t at = 0; at + 64 < bits; at += 64 + rng() % 1500) runs |= ((mpz_class(1) << 64) - 1) << at;
      const mpz_class values[] = {(mpz_class(1) << bits) - 1, top + 1, top - 1,
                                  LongValue(HardLimbs(rng, (bits * 3 + 88) / 89, kRandomLimbs)) % (top * 2),
                                  runs | top};
      for (const mpz_class& v : values) {
        SCOPED_TRACE(std::to_string(mpz_sizeinbase(v.get_mpz_t(), 2)) + " bits");
        TRegFeld back;
        DualToBig(back, v.get_str(2));
        ASSERT_TRUE(IsLongNormal(back, v));
      }
    }
  });
}

TEST(Differential, GcdAndPowerModAtEveryBoundary) {
  const CountBoundaryChecks count;
  const mag::Cutoffs& cut = mag::thresholds::kDefaults;
  std::mt19937_64 rng = RngForThisTest();
  std::vector<LengthPair> gcdLengths;
  for (size_t n : {cut.halfGcd, 2 * cut.halfGcd, 4 * cut.halfGcdBase}) {
    for (size_t m : Around(n)) gcdLengths.insert(gcdLengths.end(), {{m, m}, {m, m - 1}, {m + 40, m}});
  }
  gcdLengths.push_back({2412, 52});  // a first quotient 47 times the divisor
  ForCases(1, [&](int) {
    for (size_t i = 0; i < gcdLengths.size(); ++i) {
      for (const auto& [sa, sb] : ShapePairs(i, gcdLengths[i].a)) {
        // A common factor of a few limbs half the time.
        const HardOperand g = Hard(rng, 2 + rng() % 6, int(rng() % kShapeCount));
        const bool common = rng() % 2 == 0;
        const HardOperand a = Hard(rng, gcdLengths[i].a, sa), b = Hard(rng, gcdLengths[i].b, sb);
        const mpz_class x = common ? mpz_class(a.value * g.value) : a.value;
        const mpz_class y = common ? mpz_class(b.value * g.value) : b.value;
        SCOPED_TRACE("gcd of " + Describe(a) + " and " + Describe(b) + (common ? ", common factor" : ""));
        TRegFeld r;
        BigGcd(r, LongLimbs(x), LongLimbs(y));
        ASSERT_TRUE(IsLongValue(r, gcd(x, y)));
      }
    }
    for (size_t n : Around(cut.montgomeryMax)) {
      for (size_t baseLimbs : {n - 1, 2 * n, 47 * n + n / 10}) {
        const auto pairs = ShapePairs(n + baseLimbs, n);
        for (const auto& [sa, sm] : pairs) {
          const HardOperand a = Hard(rng, baseLimbs, sa), m = Hard(rng, n, sm);
          // An odd modulus prime to 10 (Montgomery), and the same times 2^3.
          for (const mpz_class& modulus : {mpz_class(m.value - m.value % 10 + 7), mpz_class(m.value * 8)}) {
            const uint32_t e = 3 + uint32_t(rng() % 300);
            SCOPED_TRACE("(" + Describe(a) + ")^" + std::to_string(e) + " mod " + Describe(m));
            TRegFeld r;
            BigPowerMod(r, a.limbs, int32_t(e), LongLimbs(modulus));
            mpz_class want;
            mpz_powm_ui(want.get_mpz_t(), a.value.get_mpz_t(), e, modulus.get_mpz_t());
            ASSERT_TRUE(IsLongNormal(r, want));
          }
        }
      }
    }
  });
}

// Roots of x^n and its neighbours for x with runs of 999999999 between zero
// runs just below, at and above the length from which the powers go piece by
// piece, and for x of the other shapes at lengths whose powers cross the
// products' cut-offs; square roots of squares and their neighbours there.
TEST(Differential, RootsAtEveryBoundary) {
  const CountBoundaryChecks count;
  const mag::Cutoffs& cut = mag::thresholds::kDefaults;
  std::mt19937_64 rng = RngForThisTest();
  const bool soak = Settings().soak;
  auto sparse = [&](size_t gap, size_t pieces) {
    TRegFeld x;
    for (size_t p = 0; p < pieces; ++p) {
      x.insert(x.end(), 1 + rng() % 3, BigBase - 1);
      x.insert(x.end(), gap, 0);
    }
    x.push_back(1 + int32_t(rng() % 3));
    return x;
  };
  struct Base {
    TRegFeld limbs;
    std::string name;
  };
  std::vector<Base> bases;
  for (size_t gap : {15, 16, 17, 24}) {
    for (size_t pieces : {2, 3}) bases.push_back({sparse(gap, pieces), "nines between zero runs of " + std::to_string(gap)});
  }
  for (size_t n : {size_t(12), size_t(40), cut.karatsubaMul / 4 + 1, cut.nttMinShorter / 4 + 1}) {
    for (int shape : {kPowerOfBasePlusOne, kBelowPowerMultiple, kAllNines, kPowerNeighbour})
      if (soak || rng() % 2 == 0) bases.push_back({HardLimbs(rng, n, shape), kShapeNames[shape]});
  }
  const std::vector<uint32_t> degrees = soak ? std::vector<uint32_t>{3, 4, 5, 17, 100, 1000}
                                             : std::vector<uint32_t>{3, 4, 5, 17};
  ForCases(1, [&](int) {
    for (const Base& x : bases) {
      const mpz_class xv = LongValue(x.limbs);
      for (uint32_t n : degrees) {
        if (n >= 100 && x.limbs.size() > 40) continue;
        mpz_class power;
        mpz_pow_ui(power.get_mpz_t(), xv.get_mpz_t(), n);
        for (int d : {-1, 0, 1}) {
          SCOPED_TRACE("root " + std::to_string(n) + " of x^n + " + std::to_string(d) + ", x of " +
                       std::to_string(x.limbs.size()) + " limbs, " + x.name);
          TRegFeld r;
          bool tooSmall = false, negative = false, abortFlag = false;
          BigRoot(r, LongLimbs(power + d), int32_t(n), tooSmall, negative, abortFlag);
          ASSERT_TRUE(IsLongNormal(r, d < 0 ? mpz_class(xv - 1) : xv));
        }
        bool abortFlag = false;
        TRegFeld p;
        BigPower(p, x.limbs, int32_t(n), abortFlag);
        ASSERT_TRUE(IsLongNormal(p, power)) << "x^" << n << ", x of " << x.name;
      }
    }
    std::vector<size_t> roots;
    for (size_t n : {cut.karatsubaSqr, cut.nttSqr / 2, cut.newtonDiv}) {
      for (size_t m : Around(n)) roots.push_back(m);
    }
    for (size_t i = 0; i < roots.size(); ++i) {
      for (const auto& shapes : ShapePairs(i, 2 * roots[i])) {
        const HardOperand x = Hard(rng, roots[i], shapes.second);
        for (int d : {-1, 0, 1}) {
          const mpz_class a = x.value * x.value + d;
          SCOPED_TRACE("square root of x^2 + " + std::to_string(d) + ", x " + Describe(x));
          TBigIntArray result;
          bool negative = false, abortFlag = false;
          BigSqrtRem(result, LongLimbs(a), negative, abortFlag);
          ASSERT_EQ(result.size(), 2u);
          const mpz_class root = d < 0 ? mpz_class(x.value - 1) : x.value;
          ASSERT_TRUE(IsLongNormal(result[0], root)) << "root";
          ASSERT_TRUE(IsLongNormal(result[1], a - root * root)) << "remainder";
        }
      }
    }
  });
}

}  // namespace
