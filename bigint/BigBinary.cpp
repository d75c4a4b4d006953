// Binary digit text and the bitwise operations.
//
// Base 10^9 has no binary structure, so every operation here goes through the
// radix kernels: the magnitude is converted to base 2^32 words once
// (mag::ToBinaryWords), the work is done on whole words, and the result is
// converted back (mag::FromBinaryWords). The cost is therefore that of the two
// conversions; the digit text and the word combination are linear.
//
// Signs: the binary text of a negative number is "-" followed by the digits of
// its magnitude, and the bitwise operations combine magnitudes, so their
// results are never negative.
#include <cstdint>
#include <string>
#include <vector>

#include "BigInternal.h"

namespace {

using Words = std::vector<uint32_t>;

constexpr int kWordBits = 32;

// Combines the words of |a| and |b|, the shorter one extended with zero words.
template <typename WordOp>
TRegFeld CombineMagnitudes(const TRegFeld& a, const TRegFeld& b, WordOp op) {
  const Words wa = mag::ToBinaryWords(bigint_detail::ToMag(a));
  const Words wb = mag::ToBinaryWords(bigint_detail::ToMag(b));
  Words r(wa.size() > wb.size() ? wa.size() : wb.size());
  for (size_t i = 0; i < r.size(); ++i) {
    const uint32_t x = i < wa.size() ? wa[i] : 0u;
    const uint32_t y = i < wb.size() ? wb[i] : 0u;
    r[i] = op(x, y);
  }
  // And and xor can clear the top words; the kernel expects none at the top.
  while (!r.empty() && r.back() == 0) r.pop_back();
  return bigint_detail::FromMag(mag::FromBinaryWords(r));
}

}  // namespace

void BigToDual(std::string& result, const TRegFeld& a) {
  const bigint_detail::SignedMag s = bigint_detail::ToSignedMag(a);
  const Words words = mag::ToBinaryWords(s.magnitude);
  if (words.empty()) {
    result = "0";
    return;
  }
  // The top word has no leading zero bits in the text; every lower word has
  // all 32 of its digits.
  int topBits = kWordBits;
  while (((words.back() >> (topBits - 1)) & 1u) == 0) --topBits;
  std::string text;
  text.reserve((s.negative ? 1 : 0) + size_t(topBits) + (words.size() - 1) * kWordBits);
  if (s.negative) text.push_back('-');
  for (int bit = topBits; bit-- > 0;) text.push_back(char('0' + ((words.back() >> bit) & 1u)));
  // The lower words straight into place, a fixed 32 digits each.
  const size_t head = text.size();
  text.resize(head + (words.size() - 1) * kWordBits);
  char* out = text.data() + head;
  for (size_t i = words.size() - 1; i-- > 0; out += kWordBits) {
    for (int bit = 0; bit < kWordBits; ++bit)
      out[kWordBits - 1 - bit] = char('0' + ((words[i] >> bit) & 1u));
  }
  result = std::move(text);
}

void DualToBig(TRegFeld& result, const std::string& s) {
  // An empty text is no binary number, and neither is a text with any other
  // character; both are refused like malformed decimal text.
  if (s.empty()) throw ConvertError(s);
  for (char c : s) {
    if (c != '0' && c != '1') throw ConvertError(s);
  }
  // Digit k from the right goes to bit k % 32 of word k / 32.
  Words words((s.size() + kWordBits - 1) / kWordBits, 0u);
  const size_t n = s.size();
  for (size_t k = 0; k < n; ++k) {
    if (s[n - 1 - k] == '1') words[k / kWordBits] |= 1u << (k % kWordBits);
  }
  while (!words.empty() && words.back() == 0) words.pop_back();
  result = bigint_detail::FromMag(mag::FromBinaryWords(words));
}

void BigAnd(TRegFeld& result, const TRegFeld& a, const TRegFeld& b) {
  result = CombineMagnitudes(a, b, [](uint32_t x, uint32_t y) { return x & y; });
}

void BigOr(TRegFeld& result, const TRegFeld& a, const TRegFeld& b) {
  result = CombineMagnitudes(a, b, [](uint32_t x, uint32_t y) { return x | y; });
}

void BigXor(TRegFeld& result, const TRegFeld& a, const TRegFeld& b) {
  result = CombineMagnitudes(a, b, [](uint32_t x, uint32_t y) { return x ^ y; });
}
