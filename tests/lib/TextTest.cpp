// The decimal text and the structural operations of the number type.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "uBigIntCore.h"

namespace {

TRegFeld FromText(const std::string& text) {
  TRegFeld r;
  StrToBig(r, text);
  return r;
}

std::string ToText(const TRegFeld& a) {
  std::string s;
  BigToStr(s, a);
  return s;
}

struct TextCase {
  const char* text;
  TRegFeld limbs;
};

TEST(StrToBig, GivesTheLimbsOfTheText) {
  const TextCase cases[] = {
      {"0", {0}},
      {"5", {5}},
      {"-5", {-5}},
      {"000000000", {0}},
      {"0000000000", {0, 0}},
      {"000000000123", {123, 0}},
      {"999999999", {999999999}},
      {"1000000000", {0, 1}},
      {"999999999999999999", {999999999, 999999999}},
      {"1234567890", {234567890, 1}},
      {"-12345678", {-12345678}},
      {"-123456789", {-123456789}},
      {"-1234567890", {234567890, -1}},
      {"-123456789012345678", {12345678, -123456789}},
      {"  42", {42}},
      {"\t7", {7}},
      {"+17", {17}},
      {"-0", {0}},
      {"-000000000", {0}},
      {"-0000000001", {-1}},
      {"-000000000000000123", {-123}},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(FromText(c.text), c.limbs) << "text " << c.text;
  }
}

TEST(StrToBig, RejectsMalformedTextNamingTheChunk) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "\"\" is an invalid integer"},
      {"-", "\"-\" is an invalid integer"},
      {"12a", "\"12a\" is an invalid integer"},
      {"1 2", "\"1 2\" is an invalid integer"},
      {"1-23456789", "\"-23456789\" is an invalid integer"},
      {"1 23456789", "\" 23456789\" is an invalid integer"},
      {"          42", "\"   \" is an invalid integer"},
      {"1.5", "\"1.5\" is an invalid integer"},
      {"$10", "\"$10\" is an invalid integer"},
      {"0x10", "\"0x10\" is an invalid integer"},
      {"12345678a12345678", "\"a12345678\" is an invalid integer"},
      {"--5", "\"--5\" is an invalid integer"},
  };
  for (const auto& [text, message] : cases) {
    try {
      FromText(text);
      ADD_FAILURE() << "no error for " << text;
    } catch (const ConvertError& e) {
      EXPECT_STREQ(e.what(), message) << "text " << text;
    }
  }
}

TEST(StrToBig, FailureLeavesTheDestinationUntouched) {
  TRegFeld target{7};
  EXPECT_THROW(StrToBig(target, "12a"), ConvertError);
  EXPECT_EQ(target, TRegFeld{7});
}

// A lower chunk is checked eight bytes at a time: every byte value at every
// place of it must be taken exactly when it is a digit, the bytes just below
// '0' and above '9' and those whose checks could carry into a neighbour
// (0xfa and up) included.
TEST(StrToBig, TakesALowerChunkOnlyWhenEveryByteIsADigit) {
  for (size_t place = 0; place < 9; ++place) {
    for (int byte = 1; byte < 256; ++byte) {
      std::string text = "7314159265";
      text[1 + place] = char(byte);
      const bool digit = byte >= '0' && byte <= '9';
      try {
        const TRegFeld n = FromText(text);
        EXPECT_TRUE(digit) << "byte " << byte << " at " << place;
        std::string low = "314159265";
        low[place] = char(byte);
        EXPECT_EQ(n, (TRegFeld{std::stoi(low), 7}));
      } catch (const ConvertError& e) {
        EXPECT_FALSE(digit) << "byte " << byte << " at " << place;
        std::string message = "\"";
        message.append(text, 1, 9).append("\" is an invalid integer");
        EXPECT_EQ(e.what(), message);
      }
    }
  }
}

// The limbs go into the destination's own storage: whatever it held before,
// longer or shorter, with or without a sign, nothing of it may remain, and a
// malformed lower chunk found after the leftmost one was read still leaves
// it untouched.
TEST(StrToBig, ReadsIntoADestinationThatHeldAnotherNumber) {
  const TRegFeld before[] = {{}, {7}, {1, 2, 3, 4, 5, -6}, TRegFeld(100000, 9)};
  const TextCase cases[] = {
      {"5", {5}},
      {"-000000000000000123", {-123}},
      {"0000000000", {0, 0}},
      {"1234567890123456789", {123456789, 234567890, 1}},
      {"-123456789012345678", {12345678, -123456789}},
  };
  for (const TRegFeld& old : before) {
    for (const TextCase& c : cases) {
      TRegFeld target = old;
      StrToBig(target, c.text);
      EXPECT_EQ(target, c.limbs) << "text " << c.text << " over " << old.size() << " limbs";
    }
    TRegFeld target = old;
    EXPECT_THROW(StrToBig(target, "-12345678a234567890123456789"), ConvertError);
    EXPECT_EQ(target, old);
  }
  // Of several malformed lower chunks the rightmost is named.
  try {
    FromText("1x23456789y23456789123456789");
    ADD_FAILURE();
  } catch (const ConvertError& e) {
    EXPECT_STREQ(e.what(), "\"y23456789\" is an invalid integer");
  }
}

TEST(BigToStr, WritesTheNormalisedDecimalText) {
  const std::pair<TRegFeld, const char*> cases[] = {
      {{0}, "0"},
      {{0, 0, 0}, "0"},
      {{0, 1}, "1000000000"},
      {{7, 0, 3}, "3000000000000000007"},
      {{234567890, -1}, "-1234567890"},
      {{5, 0, 0}, "5"},
      {{123, 0}, "123"},
      {{1, 1}, "1000000001"},
      {{-123456789}, "-123456789"},
      {{1000000000}, "1000000000"},  // a root's start value above the limb range
      {{INT32_MIN}, "-2147483648"},
      {{INT32_MAX}, "2147483647"},
  };
  for (const auto& [limbs, text] : cases) EXPECT_EQ(ToText(limbs), text);
}

// Every digit place of a lower limb and every length of the top limb, signed,
// both ways; and written into a string that held a longer or a shorter text.
TEST(DecimalText, EveryDigitPlaceOfTheLimbs) {
  std::vector<int32_t> lower;
  int32_t p = 1;
  for (int k = 0; k < 9; ++k, p *= 10) {
    lower.push_back(p);
    lower.push_back(p - 1);
    lower.push_back(9 * p + (p - 1) / 9 * 4);  // 9 then fours
  }
  for (int32_t top = 1; top < 1000000000; top = top * 10 + top % 7) {
    for (int32_t sign : {1, -1}) {
      TRegFeld n = lower;
      n.push_back(sign * top);
      std::string expected = std::to_string(sign * top);
      for (size_t i = lower.size(); i-- > 0;) {
        const std::string limb = std::to_string(lower[i]);
        expected += std::string(9 - limb.size(), '0') + limb;
      }
      for (const std::string& old : {std::string(), std::string(3, 'x'), std::string(100000, 'y')}) {
        std::string s = old;
        BigToStr(s, n);
        EXPECT_EQ(s, expected);
      }
      EXPECT_EQ(FromText(expected), n);
    }
  }
}

// The pieces joined are BigToStr's text, also where a piece ends and the next
// begins (a piece holds 2^16 lower limbs) and for limbs BigToStr treats
// specially.
TEST(BigToStrPieces, JoinToBigToStrsText) {
  std::vector<TRegFeld> cases = {{}, {0}, {0, 0, 0}, {7, 0, 3}, {234567890, -1}, {5, 0, 0}, {1000000000},
                                 {-7, 12}, {12, -7, 0}};
  for (size_t lower : {size_t(65535), size_t(65536), size_t(65537), size_t(3 * 65536 + 5)}) {
    TRegFeld a(lower + 1);
    for (size_t i = 0; i < lower; ++i) a[i] = int32_t((i * 2654435761u) % 1000000000u);
    a[lower] = -42;
    cases.push_back(a);
  }
  for (const TRegFeld& a : cases) {
    std::string joined;
    size_t pieces = 0;
    BigToStrPieces(a, [&](const char* data, size_t size) {
      EXPECT_GT(size, 0u);
      EXPECT_LE(size, size_t(65536) * 9);
      joined.append(data, size);
      ++pieces;
    });
    EXPECT_EQ(joined, ToText(a));
    size_t top = a.size();
    while (top > 1 && a[top - 1] == 0) --top;
    EXPECT_EQ(pieces, top <= 1 ? 1 : 1 + (top - 1 + 65535) / 65536) << a.size();
  }
}

TEST(DecimalText, RoundTripsNormalFormNumbers) {
  std::string digits = "1";
  for (int length = 1; length <= 60; ++length) {
    for (const std::string& text : {digits, "-" + digits}) {
      TRegFeld n = FromText(text);
      EXPECT_NE(n.back(), 0);
      EXPECT_EQ(ToText(n), text);
      EXPECT_EQ(FromText(ToText(n)), n);
    }
    digits += char('0' + (length * 7) % 10);
  }
}

TEST(BigToRegisterStr, ListsStoredLimbsFromTheTop) {
  const std::pair<TRegFeld, const char*> cases[] = {
      {{3104}, "3104 "},
      {{234567890, 1}, "1 234567890 "},
      {{0, 1}, "1 0 "},
      {{123, 0}, "0 123 "},
      {{234567890, -1}, "-1 234567890 "},
      {{5, 0}, "0 5 "},
      {{-5}, "-5 "},
  };
  for (const auto& [limbs, text] : cases) {
    std::string s;
    BigToRegisterStr(s, limbs);
    EXPECT_EQ(s, text);
  }
}

TEST(Structure, CountsNormsPadsAndPowers) {
  EXPECT_EQ(LimbCountForDigits(""), 0);
  EXPECT_EQ(LimbCountForDigits("123456789"), 1);
  EXPECT_EQ(LimbCountForDigits("1234567890"), 2);
  EXPECT_EQ(LimbCountForDigits("-123456789"), 2);

  const std::pair<TRegFeld, TRegFeld> norms[] = {
      {{0, 0, 0}, {0}}, {{5, 0}, {5}}, {{0, 5}, {0, 5}}, {{234567890, -1}, {234567890, -1}}};
  for (const auto& [in, out] : norms) {
    TRegFeld r;
    BigNorm(r, in);
    EXPECT_EQ(r, out);
    TRegFeld same = in;
    BigNorm(same, same);
    EXPECT_EQ(same, out);
  }

  TRegFeld r;
  BigPad(r, {5}, 3);
  EXPECT_EQ(r, (TRegFeld{5, 0, 0}));
  BigPad(r, {1, 2, 3}, 2);
  EXPECT_EQ(r, (TRegFeld{1, 2, 3}));

  const std::pair<int32_t, TRegFeld> powers[] = {
      {0, {1}}, {-3, {1}}, {1, {10}}, {8, {100000000}}, {9, {0, 1}}, {20, {0, 0, 100}}};
  for (const auto& [n, limbs] : powers) {
    TenPowerToBig(r, n);
    EXPECT_EQ(r, limbs) << "n = " << n;
  }

  IntToBig(r, 7, 3);
  EXPECT_EQ(r, (TRegFeld{7, 0, 0}));
  for (int k = 0; k <= 10; ++k) EXPECT_EQ(BigConst[k], TRegFeld{k});
}

TEST(Structure, NumbersAreValues) {
  TRegFeld x = FromText("123456789012");
  TRegFeld y = x;
  StrToBig(y, "5");
  EXPECT_EQ(ToText(x), "123456789012");
  TRegFeld a{1}, b{2, 3};
  BigSwap(a, b);
  EXPECT_EQ(a, (TRegFeld{2, 3}));
  EXPECT_EQ(b, TRegFeld{1});
  TRegFeld c;
  BigCopy(c, b);
  c[0] = 9;
  EXPECT_EQ(b, TRegFeld{1});
  // BigCopy keeps the limbs as they stand, leading zeros included, into a
  // result with room for them, into a fresh one, and for a long number.
  const TRegFeld withZeros{5, 0, 0};
  TRegFeld roomy(10, 7), fresh;
  BigCopy(roomy, withZeros);
  BigCopy(fresh, withZeros);
  EXPECT_EQ(roomy, withZeros);
  EXPECT_EQ(fresh, withZeros);
  BigCopy(roomy, roomy);
  EXPECT_EQ(roomy, withZeros);
  TRegFeld longNumber(3000000, 123456789), longCopy{4};
  longNumber[17] = 0;
  longNumber.back() = 0;
  BigCopy(longCopy, longNumber);
  EXPECT_EQ(longCopy, longNumber);
}

TEST(DecimalText, TenMillionDigitsConvertBothWays) {
  std::string text(10000000, '7');
  text[0] = '-';
  TRegFeld n = FromText(text);
  EXPECT_EQ(n.size(), 1111111u);  // the leading "-" is a chunk of its own
  EXPECT_EQ(ToText(n), text);
}

}  // namespace
