// The value type TBigInt: each operator against the procedure it stands for,
// on operands of every sign, zero, non-normal limb arrays and long numbers.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "TestSupport.h"
#include "uBigInt.h"

namespace {

using testsupport::IsNormalForm;
using testsupport::Num;
using testsupport::Text;

// Operands as limb arrays: signs, zero, one-limb and limb-boundary values, a
// leading zero limb, and numbers long enough for the transform products and
// the long division.
std::vector<TRegFeld> Operands() {
  // The 20000 digits fill 2222 limbs and leave 37 for the top one; the 9001 digits of longB leave
  // a single 1 on top, which carries the sign once "-" is put in front.
  std::string longA(20000, '7');
  longA[0] = '3';
  std::string longB(9001, '1');
  longB.back() = '9';
  return {Num("0"),
          Num("1"),
          Num("-1"),
          Num("7"),
          Num("-7"),
          Num("999999999"),
          Num("1000000000"),
          Num("-1000000000000000000"),
          TRegFeld{5, 0, 0},  // 5 with two leading zero limbs
          Num("123456789012345678901234567890"),
          Num("-98765432109876543210"),
          Num(longA),
          Num("-" + longB)};
}

// The procedures may leave leading zero limbs, as a one-limb remainder does, while TBigInt keeps
// normal form. Expected limbs pass through here first, so that {5, 0, 0} and {5} do not count as a
// difference.
TRegFeld Normal(const TRegFeld& a) {
  TRegFeld r;
  BigNorm(r, a);
  return r;
}

using Procedure = void (*)(TRegFeld&, const TRegFeld&, const TRegFeld&);
using Operator = std::function<TBigInt(const TBigInt&, const TBigInt&)>;

// One row pairs a procedure with the operator that has to give the same number.
struct BinaryCase {
  const char* name;
  Procedure procedure;
  Operator op;
  // True where a zero right operand must raise DivByZeroError; gcd accepts zero and so stays
  // false.
  bool divides;
};

TEST(ValueType, BinaryOperatorsMatchTheProcedures) {
  const std::vector<BinaryCase> cases{
      {"+", BigAdd, [](const TBigInt& a, const TBigInt& b) { return a + b; }, false},
      {"-", BigSub, [](const TBigInt& a, const TBigInt& b) { return a - b; }, false},
      {"*", BigMul, [](const TBigInt& a, const TBigInt& b) { return a * b; }, false},
      {"/", BigDiv, [](const TBigInt& a, const TBigInt& b) { return a / b; }, true},
      {"%", BigMod, [](const TBigInt& a, const TBigInt& b) { return a % b; }, true},
      {"gcd", BigGcd, [](const TBigInt& a, const TBigInt& b) { return gcd(a, b); }, false},
  };
  const std::vector<TRegFeld> operands = Operands();
  for (const BinaryCase& c : cases) {
    for (const TRegFeld& x : operands) {
      // Ordered pairs, x with itself included: 13 operands give 169 pairs for each operator, so
      // both orders of - and / are covered.
      for (const TRegFeld& y : operands) {
        const TBigInt a(x), b(y);
        // Cut to 30 characters, or a failure would print operands of thousands of digits.
        SCOPED_TRACE(Text(x).substr(0, 30) + " " + c.name + " " + Text(y).substr(0, 30));
        if (c.divides && BigIsZero(y)) {
          EXPECT_THROW(c.op(a, b), DivByZeroError);
          continue;
        }
        TRegFeld expected;
        // The procedure gets the raw limbs, {5, 0, 0} among them, whereas a and b were normalised
        // when built.
        c.procedure(expected, x, y);
        const TBigInt r = c.op(a, b);
        EXPECT_TRUE(IsNormalForm(r.limbs()));
        EXPECT_EQ(r.limbs(), Normal(expected));
      }
    }
  }
}

TEST(ValueType, ComparisonAndNegationMatchTheProcedures) {
  const std::vector<TRegFeld> operands = Operands();
  for (const TRegFeld& x : operands) {
    const TBigInt a(x);
    TRegFeld negated;
    BigNeg(negated, x);
    EXPECT_EQ((-a).limbs(), Normal(negated)) << Text(x);
    EXPECT_EQ(a.is_negative(), BigIsNegative(x));
    for (const TRegFeld& y : operands) {
      const TBigInt b(y);
      SCOPED_TRACE(Text(x).substr(0, 30) + " vs " + Text(y).substr(0, 30));
      EXPECT_EQ(a == b, BigEqual(x, y));
      EXPECT_EQ(a < b, BigLess(x, y));
      EXPECT_EQ(a > b, BigGreater(x, y));
      // The expected value is the negated opposite comparison, which holds because the numbers are
      // totally ordered.
      EXPECT_EQ(a <= b, !BigGreater(x, y));
      EXPECT_EQ(a != b, !BigEqual(x, y));
    }
  }
}

TEST(ValueType, CompoundAssignmentToItselfMatchesTheProcedures) {
  for (const TRegFeld& x : Operands()) {
    SCOPED_TRACE(Text(x).substr(0, 30));
    TRegFeld sum, square;
    BigAdd(sum, x, x);
    BigMul(square, x, x);

    TBigInt a(x);
    a = a * a;
    EXPECT_EQ(a.limbs(), Normal(square));
    TBigInt b(x);
    // Destination and both factors are one object here, so limbs overwritten before they are read
    // would show as a wrong square.
    b *= b;
    EXPECT_EQ(b.limbs(), Normal(square));
    TBigInt c(x);
    c += c;
    EXPECT_EQ(c.limbs(), Normal(sum));
    // Through a second name, as aliasing comes about in real code (and
    // without the compiler's warning on a plain d -= d).
    TBigInt d(x);
    const TBigInt& sameD = d;
    d -= sameD;
    EXPECT_TRUE(d.is_zero());
    TBigInt e(x);
    const TBigInt& sameE = e;
    if (e.is_zero()) {
      EXPECT_THROW(e /= sameE, DivByZeroError);
      EXPECT_THROW(e %= sameE, DivByZeroError);
    } else {
      // This leaves 1 in e, so the remainder below needs a fresh copy of x.
      e /= sameE;
      EXPECT_EQ(e, TBigInt(1));
      TBigInt f(x);
      const TBigInt& sameF = f;
      f %= sameF;
      EXPECT_TRUE(f.is_zero());
    }
  }
}

TEST(ValueType, IncrementAndDecrement) {
  // The largest one-limb value: the increment carries into a second limb, {0, 1}, and the
  // decrement borrows it back.
  TBigInt a = "999999999"_big;
  EXPECT_EQ(a++, TBigInt(999999999));
  EXPECT_EQ(a, "1000000000"_big);
  EXPECT_EQ(--a, TBigInt(999999999));
  TBigInt zero;
  EXPECT_EQ(--zero, TBigInt(-1));
}

TEST(ValueType, BuiltFromTextIntegersAndLimbs) {
  EXPECT_EQ(TBigInt("-1234567890").limbs(), (TRegFeld{234567890, -1}));
  // Written as a subtraction because 9223372036854775808 does not fit a signed 64-bit literal. The
  // magnitude 2^63 has no positive int64_t either, so a plain negation inside the constructor
  // would overflow.
  EXPECT_EQ(TBigInt(int64_t(-9223372036854775807 - 1)), "-9223372036854775808"_big);
  EXPECT_EQ(TBigInt(uint64_t(18446744073709551615u)), "18446744073709551615"_big);
  EXPECT_EQ(TBigInt(0).limbs(), TRegFeld{0});
  // A non-normal array and the empty array are brought into normal form.
  EXPECT_EQ(TBigInt(TRegFeld{5, 0, 0}).limbs(), TRegFeld{5});
  EXPECT_EQ(TBigInt(TRegFeld{}).limbs(), TRegFeld{0});
  // Eighteen digits are two chunks, which StrToBig alone reads as {42, 0}.
  EXPECT_EQ("000000000000000042"_big.limbs(), TRegFeld{42});
}

TEST(ValueType, MalformedTextRaisesTheConversionError) {
  for (const char* text : {"12a", "-", "1 2", ""}) {
    SCOPED_TRACE(text);
    // The braces matter: TBigInt(text) as a statement would declare a new variable named text
    // instead of converting the string.
    EXPECT_THROW(TBigInt{text}, ConvertError);
  }
  try {
    (void)TBigInt("12a");
    FAIL() << "no error";
  } catch (const ConvertError& e) {
    EXPECT_STREQ(e.what(), "\"12a\" is an invalid integer");
  }
}

TEST(ValueType, TextStreamAndHash) {
  const TBigInt a = "-123456789012345678901234567890"_big;
  EXPECT_EQ(to_string(a), "-123456789012345678901234567890");
  std::ostringstream out;
  out << a << ' ' << TBigInt(0);
  EXPECT_EQ(out.str(), "-123456789012345678901234567890 0");

  // Equal numbers hash alike whatever their limbs looked like on the way in.
  const std::hash<TBigInt> hash;
  EXPECT_EQ(hash(TBigInt(TRegFeld{5, 0, 0})), hash(TBigInt(5)));
  std::unordered_set<TBigInt> set;
  for (const TRegFeld& x : Operands()) set.insert(TBigInt(x));
  set.insert(TBigInt(TRegFeld{5}));
  // The value 5 is already among the operands as {5, 0, 0}, so inserting {5} must not add an
  // element.
  EXPECT_EQ(set.size(), Operands().size());
  EXPECT_TRUE(set.count(TBigInt(5)));
}

TEST(ValueType, PowersRootsAndFactorialMatchTheProcedures) {
  for (const TRegFeld& x : Operands()) {
    SCOPED_TRACE(Text(x).substr(0, 30));
    const TBigInt a(x);
    // Powers 0 and 1 are the edge cases, 0 to the power 0 included; 7 is 111 in binary and takes
    // the longest operand to about 140000 digits.
    for (const int32_t n : {0, 1, 2, 7}) {
      bool flag = false;
      TRegFeld expected;
      BigPower(expected, x, n, flag);
      EXPECT_EQ(pow(a, n).limbs(), Normal(expected)) << "n = " << n;
    }
    if (a.is_negative()) {
      EXPECT_THROW(sqrt(a), FloatInvalidOpError);
    } else {
      TBigIntArray pair{BigConst[0], BigConst[0]};
      bool negative = false, flag = false;
      BigSqrtRem(pair, x, negative, flag);
      const TBigInt root = sqrt(a);
      EXPECT_EQ(root.limbs(), Normal(pair[0]));
      // Together with the next check this pins the root down without the procedure: for 7 the root
      // is 2, as 4 <= 7 < 9.
      EXPECT_LE(root * root, a);
      EXPECT_GT((root + 1) * (root + 1), a);
    }
  }
  bool flag = false;
  TRegFeld expected;
  BigFactorial(expected, 500, flag);
  EXPECT_EQ(TBigInt::factorial(500).limbs(), Normal(expected));
}

// The stop flag reaches the procedure: the pump sets it, the operation
// returns early and the flag says so; without a pump it stays false.
class ValueTypeStop : public testsupport::PumpTest {};

TEST_F(ValueTypeStop, PumpSetsTheFlagAndTheOperationStops) {
  // The pump installed by SetUp reads stopAt at each call, so setting it here still takes effect.
  stopAt = 3;
  const TBigInt three(3);
  const TBigInt stopped = pow(three, (1 << 20) - 1, &flag);
  EXPECT_TRUE(flag);
  // Exactly 3 means that the pump was not called again once the flag was set.
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(stopped != pow(three, (1 << 20) - 1));  // not printed: half a million digits

  // The pump compares calls for equality with stopAt, so a count already past 2 would never set
  // the flag. The flag itself is still true from the first stop and is cleared by the factorial as
  // it starts.
  calls = 0;
  stopAt = 2;
  (void)TBigInt::factorial(100000, &flag);
  EXPECT_TRUE(flag);
}

TEST_F(ValueTypeStop, FlagStaysFalseWhenNothingStops) {
  flag = true;  // reset by the operation at its start
  // With stopAt at 0 the pump only counts, since calls is at least 1 when compared.
  EXPECT_EQ(pow(TBigInt(2), 100, &flag), "1267650600228229401496703205376"_big);
  EXPECT_FALSE(flag);
}

}  // namespace
