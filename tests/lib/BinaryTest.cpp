// Binary digit text and the bitwise operations, on magnitudes.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "TestGmp.h"

namespace {

using testsupport::FromMpz;
using testsupport::IsNormalForm;
using testsupport::Num;
using testsupport::Text;
using testsupport::ToMpz;

// Checks binary text in both directions and the and, or and xor of two numbers, first with fixed
// values and then against GMP. The two small helpers return results by value so that a conversion
// fits inside an assertion. Signs are treated unevenly: the writer puts a minus before the digits
// of the magnitude, the reader refuses any sign, and the bitwise operations ignore signs and give
// non-negative results. A negative number's text must therefore lose its minus before it is read
// back.
std::string Dual(const TRegFeld& a) {
  std::string s;
  BigToDual(s, a);
  return s;
}

TRegFeld FromDual(const std::string& s) {
  TRegFeld r;
  DualToBig(r, s);
  return r;
}

TEST(BigToDual, WritesTheDigitsOfTheMagnitude) {
  struct Case {
    TRegFeld a;
    std::string dual;
  };
  // The values stand on both sides of 2^32 and 2^64, where a digit lost or added between machine
  // words would show. -1234567890 fills two limbs but gets one minus.
  const Case cases[] = {
      {{0}, "0"},
      {{0, 0}, "0"},
      {{1}, "1"},
      {{5}, "101"},
      {{5, 0}, "101"},  // a leading zero limb changes nothing
      {{3104}, "110000100000"},
      {{0, 1}, "111011100110101100101000000000"},  // 10^9
      {Num("4294967295"), std::string(32, '1')},
      {Num("4294967296"), "1" + std::string(32, '0')},
      {Num("18446744073709551615"), std::string(64, '1')},
      {Num("18446744073709551616"), "1" + std::string(64, '0')},
      {{-5}, "-101"},
      {Num("-18446744073709551616"), "-1" + std::string(64, '0')},
      {Num("-1234567890"), "-1001001100101100000001011010010"},
  };
  for (const Case& c : cases) EXPECT_EQ(Dual(c.a), c.dual) << Text(c.a);
}

TEST(DualToBig, ReadsBinaryTextIntoNormalForm) {
  struct Case {
    std::string dual;
    const char* value;
  };
  // Leading zeros in the text must leave no zero limbs: a hundred of them still give a one-limb
  // zero. The last row, 10^9, is the smallest value that needs two limbs.
  const Case cases[] = {
      {"0", "0"},
      {"1", "1"},
      {"101", "5"},
      {"000101", "5"},
      {"1011", "11"},
      {"0011", "3"},
      {std::string(100, '0'), "0"},
      {std::string(100, '0') + "1", "1"},
      {std::string(64, '1'), "18446744073709551615"},
      {"1" + std::string(64, '0'), "18446744073709551616"},
      {"111011100110101100101000000000", "1000000000"},
  };
  for (const Case& c : cases) {
    const TRegFeld r = FromDual(c.dual);
    EXPECT_EQ(Text(r), c.value) << c.dual;
    EXPECT_TRUE(IsNormalForm(r)) << c.dual;
  }
}

TEST(DualToBig, RefusesTextsThatAreNoBinaryNumber) {
  // The minus sign is refused here although the writer produces it, and an empty text is an error,
  // not zero.
  for (const std::string s : {"", "102", "-101", " 1", "1 ", "12", "+1"}) {
    TRegFeld r{42};
    EXPECT_THROW(DualToBig(r, s), ConvertError) << '"' << s << '"';
  }
  // Long texts are read eight digits at a time from the right: one wrong
  // character anywhere, in a group or in the short rest at the left, and
  // characters next to '0' and '1' in their bits.
  for (size_t at : {0, 1, 7, 8, 15, 16, 31, 32, 33, 39}) {
    // '/' and '2' are the direct neighbours of the digits, 'p' and 'q' differ from '0' and '1'
    // only in bit 0x40, and 0xB0 differs from '0' only in the top bit. A test of the lowest bit
    // alone would let them through.
    for (char c : {'2', '/', 'p', 'q', '\xB0', '\0'}) {
      std::string s = "1" + std::string(39, '0');
      s[at] = c;
      // The 42 has to survive the exception: a refused text leaves the result variable as it was.
      TRegFeld r{42};
      EXPECT_THROW(DualToBig(r, s), ConvertError) << "position " << at << ", character " << int(c);
      EXPECT_EQ(r, TRegFeld{42});
    }
  }
}

TEST(Bitwise, CombinesMagnitudesOfAnyLength) {
  struct Case {
    const char* a;
    const char* b;
    const char* andValue;
    const char* orValue;
    const char* xorValue;
  };
  // The rows with -5 show that magnitudes are combined: 5 & 3 is 1, whereas two's complement would
  // make -5 & 3 equal to 3.
  const Case cases[] = {
      {"12", "10", "8", "14", "6"},
      {"5", "12", "4", "13", "9"},
      {"3104", "996", "32", "4068", "4036"},
      {"0", "0", "0", "0", "0"},
      {"-5", "3", "1", "7", "6"},
      {"-5", "-3", "1", "7", "6"},
      // 2^64 + 5 against one-word operands: the upper words pass through or
      // vanish, and and/xor results must lose their zero top words.
      {"18446744073709551621", "3", "1", "18446744073709551623", "18446744073709551622"},
      {"18446744073709551621", "18446744073709551616", "18446744073709551616",
       "18446744073709551621", "5"},
      {"1000000000000000000000000000", "999999999", "671088640",
       "1000000000000000000328911359", "999999999999999999657822719"},
  };
  for (const Case& c : cases) {
    // The second pass exchanges the operands, so the longer one stands on either side.
    for (int swap = 0; swap < 2; ++swap) {
      const TRegFeld a = Num(swap ? c.b : c.a), b = Num(swap ? c.a : c.b);
      TRegFeld r;
      BigAnd(r, a, b);
      EXPECT_EQ(Text(r), c.andValue) << c.a << " & " << c.b;
      EXPECT_TRUE(IsNormalForm(r));
      // r still holds the previous result, so each operation must replace it completely, also when
      // the new value is shorter.
      BigOr(r, a, b);
      EXPECT_EQ(Text(r), c.orValue) << c.a << " | " << c.b;
      EXPECT_TRUE(IsNormalForm(r));
      BigXor(r, a, b);
      EXPECT_EQ(Text(r), c.xorValue) << c.a << " ^ " << c.b;
      EXPECT_TRUE(IsNormalForm(r));
    }
  }
}

TEST(Bitwise, SelfAndZeroIdentitiesAndAliasing) {
  const TRegFeld a = Num("123456789012345678901234567890");
  // The same number as a, written with 18 more zeros in front. The xor of the two must shrink to a
  // single zero limb, and the or with zero further down must drop the padding.
  const TRegFeld padded = Num("000000000000000000123456789012345678901234567890");
  TRegFeld r;
  BigXor(r, a, padded);
  EXPECT_EQ(r, TRegFeld{0});
  BigAnd(r, a, Num("0000000000"));
  EXPECT_EQ(r, TRegFeld{0});
  BigOr(r, padded, BigConst[0]);
  EXPECT_EQ(r, a);
  // The result may be an operand's own variable.
  TRegFeld x = Num("12");
  BigAnd(x, x, Num("10"));
  EXPECT_EQ(x, TRegFeld{8});
}

// Against GMP on random operands: binary text, its way back, and the three
// bitwise operations on magnitudes.
TEST(Bitwise, MatchesTheReferenceOnRandomOperands) {
  std::mt19937_64 rng(1808);
  for (int round = 0; round < 400; ++round) {
    const size_t da = 1 + rng() % 120, db = 1 + rng() % 120;
    std::string ta = testsupport::RandomDigits(rng, da);
    std::string tb = testsupport::RandomDigits(rng, db);
    if (rng() % 4 == 0) ta = "-" + ta;
    if (rng() % 4 == 0) tb = "-" + tb;
    const TRegFeld a = Num(ta), b = Num(tb);
    // GMP treats negative operands of its bitwise functions as two's complement, so the reference
    // works on absolute values to match the magnitudes used here.
    const mpz_class ma = abs(ToMpz(a)), mb = abs(ToMpz(b));

    const std::string sign = ta[0] == '-' ? "-" : "";
    const std::string dual = Dual(a);
    ASSERT_EQ(dual, sign + ma.get_str(2)) << ta;
    // The minus is cut off first because the reader refuses it; what comes back is compared with
    // the magnitude.
    ASSERT_EQ(FromDual(sign.empty() ? dual : dual.substr(1)), FromMpz(ma)) << ta;

    mpz_class expected;
    TRegFeld r;
    mpz_and(expected.get_mpz_t(), ma.get_mpz_t(), mb.get_mpz_t());
    BigAnd(r, a, b);
    ASSERT_EQ(r, FromMpz(expected)) << ta << " & " << tb;
    mpz_ior(expected.get_mpz_t(), ma.get_mpz_t(), mb.get_mpz_t());
    BigOr(r, a, b);
    ASSERT_EQ(r, FromMpz(expected)) << ta << " | " << tb;
    mpz_xor(expected.get_mpz_t(), ma.get_mpz_t(), mb.get_mpz_t());
    BigXor(r, a, b);
    ASSERT_EQ(r, FromMpz(expected)) << ta << " ^ " << tb;
    ASSERT_TRUE(IsNormalForm(r));
  }
}

}  // namespace
