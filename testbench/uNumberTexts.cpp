// Texts of machine numbers; see uNumberTexts.h.
#include "uNumberTexts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

// Turns doubles, 64-bit integers and big numbers into display text. Both floating-point functions
// let snprintf round the absolute value first, then rebuild the text from its digits and add the
// sign themselves. They read the separators from this shared object at each call, so a change to
// it affects later results only.
TFormatSettings FormatSettings;

std::string IntToDecStr(int64_t value) { return std::to_string(value); }

std::string FloatToGeneralStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";

  // printf rounds to 15 significant digits and carries into the exponent
  // (9.999999999999999E5 comes out as 1.00000000000000e+06), so the digits and
  // the exponent below are those of the rounded value.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
  std::string digits;
  const char* p = buffer;
  for (; *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') digits += *p;
  }
  const int exponent = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string text = value < 0 ? "-" : "";
  const std::string& separator = FormatSettings.DecimalSeparator;
  // Exponents from -5 to 14 are written out in full: 0.00001234 has exponent -5, so four zeros
  // follow the separator before 1234. 1e15 falls outside and becomes 1E15.
  if (exponent >= -5 && exponent <= 14) {
    if (exponent < 0) {
      text += "0" + separator + std::string(size_t(-exponent - 1), '0') + digits;
    } else {
      const size_t integerDigits = size_t(exponent) + 1;
      // Puts back the trailing zeros stripped above: 1200 has digits 12 and four integer digits,
      // so two zeros are added.
      if (digits.size() <= integerDigits) {
        text += digits + std::string(integerDigits - digits.size(), '0');
      } else {
        text += digits.substr(0, integerDigits) + separator + digits.substr(integerDigits);
      }
    }
  } else {
    text += digits.substr(0, 1);
    if (digits.size() > 1) text += separator + digits.substr(1);
    text += "E";
    if (exponent < 0) text += "-";
    text += std::to_string(std::abs(exponent));
  }
  return text;
}

std::string FloatToGroupedStr(double value, int decimals) {
  // The largest double has 309 digits before the point, so this holds it with up to 89 decimals.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::fabs(value));
  std::string fixed = buffer;
  const size_t point = fixed.find('.');
  const std::string integerPart = fixed.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : fixed.substr(point + 1);

  std::string text;
  for (size_t i = 0; i < integerPart.size(); ++i) {
    // Counts the digits still to come, so groups align from the right: 1234567 gets separators
    // before the 2 and the 5.
    if (i > 0 && (integerPart.size() - i) % 3 == 0) text += FormatSettings.ThousandSeparator;
    text += integerPart[i];
  }
  if (!fraction.empty()) text += FormatSettings.DecimalSeparator + fraction;
  // A value that rounds to zero carries no sign.
  if (value < 0 && fixed.find_first_not_of("0.") != std::string::npos) text = "-" + text;
  return text;
}

// Builds the whole text in memory, where SaveNumberText passes it on in pieces.
std::string DecimalText(const TRegFeld& a) {
  std::string s;
  BigToStr(s, a);
  return s;
}
