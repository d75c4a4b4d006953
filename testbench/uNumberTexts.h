// Texts of numbers shared by the result lines, the tools and the time label.
//
// The separators come from the user's regional settings: the program loads
// them into FormatSettings at start-up; until then (and in tests that do not
// set them) a point and a comma are used.
#pragma once

#include <cstdint>
#include <string>

#include "uBigIntCore.h"

struct TFormatSettings {
  std::string DecimalSeparator = ".";
  std::string ThousandSeparator = ",";
};

extern TFormatSettings FormatSettings;

// Signed decimal notation: no leading zeros, a leading "-" when negative, no
// grouping.
std::string IntToDecStr(int64_t value);

// The general floating text: 15 significant digits, positional for decimal
// exponents -5 .. 14, otherwise mantissa, "E" and exponent (3104, 0.5, 1.5E20,
// 1E-6). Infinities and NaN read "INF", "-INF" and "NAN".
std::string FloatToGeneralStr(double value);

// Fixed notation with the given number of decimals and thousands grouping
// (1234.5 with two decimals gives 1,234.50).
std::string FloatToGroupedStr(double value, int decimals);

// The decimal text of a number as BigToStr writes it (digits and a leading
// "-"), as a value.
std::string DecimalText(const TRegFeld& a);
