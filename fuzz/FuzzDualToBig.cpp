// DualToBig on arbitrary bytes: a text of "0" and "1" gives its value in
// normal form, and BigToDual writes it back without leading zeros; every other
// text, the empty one included, is refused with a ConvertError.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bool binary = !text.empty() && text.find_first_not_of("01") == std::string::npos;

  TRegFeld r;
  try {
    DualToBig(r, text);
  } catch (const ConvertError&) {
    FUZZ_CHECK(!binary, "a binary text was refused", text);
    return 0;
  }
  FUZZ_CHECK(binary, "a text that is no binary number was accepted", text);
  CheckNormalForm(r, "DualToBig gave a number out of normal form");
  const mpz_class value(text, 2);
  FUZZ_CHECK(ValueOf(r) == value, "DualToBig gave the wrong value", text + " -> " + Limbs(r));

  std::string back;
  BigToDual(back, r);
  FUZZ_CHECK(back == value.get_str(2), "BigToDual does not write the value back", back);
  return 0;
}
