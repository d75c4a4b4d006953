// The Qt-free pieces of the test bench: the number texts of the result lines,
// the seconds of the time label, the field readers and the size of an
// interrupted power.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "uFieldReaders.h"
#include "uNumberTexts.h"
#include "uPowerSize.h"
#include "uStopwatch.h"

namespace {

// Runs with the given separators and restores the previous ones.
struct SeparatorScope {
  // The initializer copies FormatSettings before the body overwrites it, so saved holds the
  // separators that were in force outside the scope.
  SeparatorScope(std::string decimal, std::string thousand) : saved(FormatSettings) {
    FormatSettings.DecimalSeparator = std::move(decimal);
    FormatSettings.ThousandSeparator = std::move(thousand);
  }
  // Restoring in the destructor also covers an early exit from a test, so one case's separators
  // cannot leak into the next.
  ~SeparatorScope() { FormatSettings = saved; }
  TFormatSettings saved;
};

struct FloatCase {
  const char* name;
  double value;
  const char* point;
  const char* comma;
};

TEST(NumberTexts, GeneralFloatText) {
  // The cases pin fifteen significant digits and the switch between forms: 0.00001 stays
  // positional while 0.0000012 becomes 1.2E-6, and 1e15 is the first large value with an exponent.
  // Rounding comes before that choice, so 999999999999999.9 gives 1E15, not sixteen positional
  // digits.
  const FloatCase cases[] = {
      {"integer", 3104.0, "3104", "3104"},
      {"half", 0.5, "0.5", "0,5"},
      {"large", 1.5e20, "1.5E20", "1,5E20"},
      {"small power", 1e-6, "1E-6", "1E-6"},
      {"smallest positional", 0.000012345678, "0.000012345678", "0,000012345678"},
      {"fifteen digits", 3.49192171258615, "3.49192171258615", "3,49192171258615"},
      {"rounded to fifteen", 3.14159265358979323, "3.14159265358979", "3,14159265358979"},
      {"negative", -2.25, "-2.25", "-2,25"},
      {"negative exponent form", -1.5e-7, "-1.5E-7", "-1,5E-7"},
      {"zero", 0.0, "0", "0"},
      {"largest positional", 123456789012345.0, "123456789012345", "123456789012345"},
      {"first exponent form", 1e15, "1E15", "1E15"},
      {"rounds up to 1E15", 999999999999999.9, "1E15", "1E15"},
      {"rounds up within positional", 9.9999999999999999, "10", "10"},
      {"rounds up to 1E-5", 0.0000099999999999999999, "0.00001", "0,00001"},
      {"just below positional", 0.0000012, "1.2E-6", "1,2E-6"},
      {"exponent of three digits", 1.7976931348623157e308, "1.79769313486232E308", "1,79769313486232E308"},
      {"trailing zeros dropped", 1200.5000, "1200.5", "1200,5"},
  };
  for (const FloatCase& c : cases) {
    {
      // The inner block ends this scope before the next one starts, so each saves and restores the
      // outer settings.
      SeparatorScope english(".", ",");
      EXPECT_EQ(FloatToGeneralStr(c.value), c.point) << c.name;
    }
    SeparatorScope german(",", ".");
    EXPECT_EQ(FloatToGeneralStr(c.value), c.comma) << c.name;
  }
}

TEST(NumberTexts, DecimalTextOfIntegers) {
  EXPECT_EQ(IntToDecStr(0), "0");
  EXPECT_EQ(IntToDecStr(-42), "-42");
  EXPECT_EQ(IntToDecStr(1234567890123), "1234567890123");
  // The smallest value has no positive counterpart in int64_t, so a conversion that simply negates
  // its argument would overflow here.
  EXPECT_EQ(IntToDecStr(INT64_MIN), "-9223372036854775808");
}

TEST(NumberTexts, DecimalTextOfBigNumbers) {
  TRegFeld a;
  // Nineteen digits need three limbs of nine digits each, so the text has to join limbs as well as
  // carry the sign.
  StrToBig(a, "-1234567890123456789");
  EXPECT_EQ(DecimalText(a), "-1234567890123456789");
  // A zero with a superfluous upper limb must still print as one digit, without padding from the
  // lower limb.
  EXPECT_EQ(DecimalText(TRegFeld{0, 0}), "0");
}

struct SecondsCase {
  const char* name;
  int64_t counts;
  int64_t frequency;
  const char* english;
  const char* german;
};

TEST(Stopwatch, SecondsText) {
  // Each case is counts over frequency: 12345 / 10 is 1234.5 and shows as 1,234.50, while 4 / 1000
  // rounds down to 0.00.
  const SecondsCase cases[] = {
      {"short", 4, 1000, "0.00 s", "0,00 s"},
      {"over a thousand", 12345, 10, "1,234.50 s", "1.234,50 s"},
      {"millions", 1234567891, 1000, "1,234,567.89 s", "1.234.567,89 s"},
      {"nanosecond counter", 2500000000, 1000000000, "2.50 s", "2,50 s"},
  };
  for (const SecondsCase& c : cases) {
    TimerFrequency = c.frequency;
    // A start count other than zero shows that the difference is used: the stop count alone would
    // turn the first case into 1004 / 1000, or 1.00 s.
    TimerStartCount = 1000;
    TimerStopCount = 1000 + c.counts;
    {
      SeparatorScope en(".", ",");
      EXPECT_EQ(TimerElapsedStr(), c.english) << c.name;
    }
    SeparatorScope de(",", ".");
    EXPECT_EQ(TimerElapsedStr(), c.german) << c.name;
  }
}

// The stopwatch measures on the monotonic counter: a measurement spans at
// least the time slept, in whole milliseconds.
TEST(Stopwatch, ElapsedMillisecondsFollowTheCounter) {
  TimerStart();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const int64_t ms = TimerElapsedMs();
  EXPECT_GE(ms, 30);
  // TimerElapsedMs has just set TimerStopCount, so this recomputes the same interval. The plain
  // product is fine for so short a span: 30 ms in nanoseconds times 1000 is about 3 * 10^10.
  EXPECT_EQ(ms, (TimerStopCount - TimerStartCount) * 1000 / TimerFrequency);
}

// For a refused text, value is what the target must hold afterwards, which is 0 in each such case.
struct IntFieldCase {
  const char* name;
  const char* text;
  bool ok;
  int32_t value;
};

TEST(FieldReaders, ReadIntField) {
  // Leading blanks and one sign are accepted, but a trailing blank is refused. The limits are
  // tested on both sides, so a reader that wraps at 32 bits fails.
  const IntFieldCase cases[] = {
      {"plain", "12", true, 12},
      {"leading blanks and tab", " \t 7", true, 7},
      {"signs", "-5", true, -5},
      {"plus", "+5", true, 5},
      {"leading zeros", "0012", true, 12},
      {"minus zero", "-0", true, 0},
      {"largest", "2147483647", true, 2147483647},
      {"smallest", "-2147483648", true, int32_t(-2147483647 - 1)},
      {"one above", "2147483648", false, 0},
      {"one below", "-2147483649", false, 0},
      {"far above", "99999999999999999999999", false, 0},
      {"empty", "", false, 0},
      {"blank", " ", false, 0},
      {"sign alone", "-", false, 0},
      {"point", "1.5", false, 0},
      {"number sign", "#3", false, 0},
      {"dollar prefix", "$10", false, 0},
      {"hex prefix", "0x10", false, 0},
      {"trailing blank", "12 ", false, 0},
      {"two signs", "--1", false, 0},
  };
  for (const IntFieldCase& c : cases) {
    // No case expects 99, so a reader that refuses a text but leaves the target untouched is
    // caught.
    int32_t target = 99;
    EXPECT_EQ(ReadIntField(c.text, target), c.ok) << c.name;
    EXPECT_EQ(target, c.value) << c.name;
  }
}

struct BigFieldCase {
  const char* name;
  const char* text;
  bool ok;
  TRegFeld value;
};

TEST(FieldReaders, ReadBigField) {
  // Limbs are listed lowest first with the sign on the top one: -1234567890 splits into 234567890
  // and -1. Twelve characters make two chunks, hence {123, 0}. In the bad low chunk case the upper
  // nine characters are valid digits and the x sits in the lower nine, so a partial result must be
  // discarded.
  const BigFieldCase cases[] = {
      {"design", "3104", true, TRegFeld{3104}},
      {"negative, two limbs", "-1234567890", true, TRegFeld{234567890, -1}},
      {"leading zeros kept as a limb", "000000000123", true, TRegFeld{123, 0}},
      {"minus zero", "-0", true, TRegFeld{0}},
      {"empty", "", false, TRegFeld{0}},
      {"point", "1.5", false, TRegFeld{0}},
      {"number sign", "#3", false, TRegFeld{0}},
      {"dollar prefix", "$10", false, TRegFeld{0}},
      {"bad low chunk", "1234567890123x5678", false, TRegFeld{0}},
      {"pasted garbage", "12 + 7\n", false, TRegFeld{0}},
  };
  for (const BigFieldCase& c : cases) {
    // Two nonzero limbs to start with mean that a failed read must both shorten the target and
    // clear it to equal {0}.
    TRegFeld target{5, 5};
    EXPECT_EQ(ReadBigField(c.text, target), c.ok) << c.name;
    EXPECT_EQ(target, c.value) << c.name;
  }
}

// The size of powers small enough to compute: the mantissa is the double
// nearest to the leading digits of the exact power, the exponent its digit
// count minus one.
TEST(PowerSize, MatchesTheExactPower) {
  // The bases lie on both sides of the limb boundary at 10^9, fill two limbs with nines, and
  // include a negative number.
  const char* const bases[] = {"2", "3", "7", "3104", "999999999", "1000000000", "1000000001",
                               "999999999999999999", "123456789012345678901234567890", "-5"};
  const int32_t exponents[] = {1, 2, 5, 97, 1000, 12345, 100003};
  for (const char* base : bases) {
    TRegFeld x;
    StrToBig(x, base);
    for (int32_t n : exponents) {
      TRegFeld power;
      bool flag = false;
      BigPower(power, x, n, flag);
      // Odd powers of -5 are negative; a minus sign in the text would shift the leading digits and
      // add one to the digit count.
      BigAbs(power, power);
      std::string digits;
      BigToStr(digits, power);
      // The point goes after the first digit: 3104^2 = 9634816 becomes 9.634816 with exponent 6.
      // Up to 31 digits are kept, well beyond the precision of a double.
      std::string leading = digits.substr(0, 1);
      leading += '.';
      leading += digits.substr(1, 30);
      double expected = std::strtod(leading.c_str(), nullptr);
      int64_t exponent = int64_t(digits.size()) - 1;
      // Eighteen nines to the first power read as 9.99999999999999999, which strtod rounds to
      // 10.0; the expected size is then 1.0 with exponent 18 instead of 17.
      if (expected == 10.0) {  // 9.99999999999999999...
        expected = 1.0;
        ++exponent;
      }
      const TPowerSize size = PowerSize(x, n);
      // The allowance is one step to the next double above the expected mantissa, so it scales
      // with the mantissa's size.
      EXPECT_LE(std::fabs(size.Mantissa - expected), std::nextafter(expected, 10.0) - expected)
          << base << "^" << n << ": " << size.Mantissa << " for " << leading;
      EXPECT_EQ(size.Exponent, exponent) << base << "^" << n;
    }
  }
}

// v beyond 2^53, where the integer part of v is spread over both doubles:
// (2 · 10^5000000)^(2^31 - 1) = 2^(2^31 - 1) · 10^10737418235000000.
TEST(PowerSize, HugeExponent) {
  TRegFeld x;
  // Ten to the 5000000th, doubled on the next line, gives the base 2 · 10^5000000.
  TenPowerToBig(x, 5000000);
  BigMulInt(x, x, 2);
  const TPowerSize size = PowerSize(x, 2147483647);
  // The factor 10^10737418235000000 supplies most of the exponent; 2^(2^31 - 1) has 646456993
  // digits and adds the remaining 646456992.
  EXPECT_EQ(size.Exponent, int64_t(10737418881456992));
  // Doubles near 8.8 lie about 1.8e-15 apart, so the tolerance admits an error of some five steps,
  // wider than in the test above.
  EXPECT_LE(std::fabs(size.Mantissa - 8.80806525841981676604), 1e-14) << size.Mantissa;
}

}  // namespace
