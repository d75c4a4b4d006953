// The readers of the input fields on arbitrary text. ReadBigField gives
// exactly what StrToBig gives, or false with the target zero; ReadIntField
// accepts blanks or tabs, an optional sign and decimal digits within the
// signed 32-bit range, and nothing else, with the target zero on failure.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "uFieldReaders.h"

using namespace fuzzsupport;

namespace {

void CheckBigField(const std::string& text) {
  TRegFeld expected;
  bool valid = true;
  try {
    StrToBig(expected, text);
  } catch (const ConvertError&) {
    valid = false;
  }
  TRegFeld target{123, 456};  // a stale value that must not survive a failure
  const bool ok = ReadBigField(text, target);
  FUZZ_CHECK(ok == valid, "ReadBigField judged the text differently from StrToBig", text);
  FUZZ_CHECK(ok ? target == expected : target == TRegFeld{0}, "ReadBigField left the wrong number",
             text + " -> " + Limbs(target));
}

void CheckIntField(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::string digits = text.substr(i);
  bool valid = !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
  mpz_class value = 0;
  if (valid) {
    value = mpz_class(digits, 10);
    if (negative) value = -value;
    valid = value >= INT32_MIN && value <= INT32_MAX;
  }
  int32_t target = 12345;
  const bool ok = ReadIntField(text, target);
  FUZZ_CHECK(ok == valid, "ReadIntField judged the text wrongly", text);
  FUZZ_CHECK(ok ? target == value.get_si() : target == 0, "ReadIntField left the wrong value",
             text + " -> " + std::to_string(target));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckBigField(text);
  CheckIntField(text);
  return 0;
}
