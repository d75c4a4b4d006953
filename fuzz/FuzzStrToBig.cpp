// StrToBig on arbitrary bytes. Every text is either rejected with a
// ConvertError naming one of its chunks, or gives a well-formed number whose
// value is the one written, in the limb shape the text implies, and which
// prints back and reads again unchanged.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"

using namespace fuzzsupport;

namespace {

constexpr size_t kChunk = 9;

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// What the text should read as, judged without the library: chunks of nine
// from the right, every lower chunk nine digits, the leftmost chunk optional
// blanks or tabs, an optional sign and at least one digit, or a minus sign
// alone in front of further chunks.
struct Reading {
  bool valid = false;
  bool negative = false;
  std::string digits;
};

Reading Judge(const std::string& text) {
  Reading r;
  if (text.empty()) return r;
  const size_t chunks = (text.size() + kChunk - 1) / kChunk;
  const size_t leftLength = text.size() - (chunks - 1) * kChunk;
  const std::string left = text.substr(0, leftLength);
  const std::string lower = text.substr(leftLength);
  if (!lower.empty() && !AllDigits(lower)) return r;
  if (left == "-" && chunks > 1) {
    r.valid = true;
    r.negative = true;
    r.digits = lower;
    return r;
  }
  size_t i = 0;
  while (i < left.size() && (left[i] == ' ' || left[i] == '\t')) ++i;
  if (i < left.size() && (left[i] == '+' || left[i] == '-')) r.negative = left[i++] == '-';
  if (!AllDigits(left.substr(i))) return r;
  r.valid = true;
  r.digits = left.substr(i) + lower;
  return r;
}

bool IsChunkOf(const std::string& chunk, const std::string& text) {
  if (text.empty()) return chunk.empty();
  const size_t chunks = (text.size() + kChunk - 1) / kChunk;
  const size_t leftLength = text.size() - (chunks - 1) * kChunk;
  if (chunk == text.substr(0, leftLength)) return true;
  for (size_t pos = leftLength; pos < text.size(); pos += kChunk) {
    if (chunk == text.substr(pos, kChunk)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Reading expected = Judge(text);

  TRegFeld r;
  try {
    StrToBig(r, text);
  } catch (const ConvertError& e) {
    FUZZ_CHECK(!expected.valid, "a valid text was rejected", text);
    const std::string what = e.what();
    // what() is a C string: a NUL byte in the named chunk ends it early.
    if (text.find('\0') != std::string::npos) return 0;
    const std::string tail = "\" is an invalid integer";
    FUZZ_CHECK(what.size() >= tail.size() + 1 && what.front() == '"' &&
              what.compare(what.size() - tail.size(), tail.size(), tail) == 0,
          "the conversion error has the wrong text", what);
    const std::string chunk = what.substr(1, what.size() - tail.size() - 1);
    FUZZ_CHECK(IsChunkOf(chunk, text), "the conversion error names no chunk of the text", what);
    return 0;
  }
  FUZZ_CHECK(expected.valid, "an invalid text was accepted", text);
  CheckWellFormed(r, "StrToBig gave a number out of form");

  mpz_class value(expected.digits, 10);
  if (expected.negative) value = -value;
  FUZZ_CHECK(ValueOf(r) == value, "StrToBig gave the wrong value", text + " -> " + Limbs(r));

  // Without a sign every chunk keeps its limb, leading zeros included; a minus
  // sign sits on the highest non-zero limb, so a negative text is in normal form.
  const size_t chunks = (text.size() + kChunk - 1) / kChunk;
  const bool hasMinus = text.find('-') != std::string::npos;
  if (hasMinus) {
    CheckNormalForm(r, "a text with a minus sign gave leading zero limbs");
  } else {
    FUZZ_CHECK(r.size() == chunks, "a text without sign lost or gained limbs", text + " -> " + Limbs(r));
  }

  const std::string printed = Text(r);
  FUZZ_CHECK(printed == value.get_str(), "BigToStr does not print the value", printed);
  TRegFeld again, normal;
  StrToBig(again, printed);
  BigNorm(normal, r);
  FUZZ_CHECK(again == normal, "the printed text does not read back as the normal form", printed);
  return 0;
}
