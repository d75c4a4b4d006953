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
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BigInternal.h"

namespace {

using Words = std::vector<uint32_t>;

constexpr int kWordBits = 32;

// The eight binary digits of every byte, most significant first.
struct ByteDigits {
  char digits[256][8];
};

const ByteDigits& DigitsOfBytes() {
  static const ByteDigits table = [] {
    ByteDigits t{};
    for (int b = 0; b < 256; ++b)
      for (int bit = 0; bit < 8; ++bit) t.digits[b][bit] = char('0' + ((b >> (7 - bit)) & 1));
    return t;
  }();
  return table;
}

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
    result.assign(1, '0');
    return;
  }
  // The top word has no leading zero bits in the text; every lower word has
  // all 32 of its digits, a byte (eight digits) at a time from a table.
  const int topBits = kWordBits - std::countl_zero(words.back());
  std::string text((s.negative ? 1 : 0) + size_t(topBits) + (words.size() - 1) * kWordBits, '0');
  char* out = text.data();
  if (s.negative) *out++ = '-';
  for (int bit = topBits; bit-- > 0;) *out++ = char('0' + ((words.back() >> bit) & 1u));
  const ByteDigits& table = DigitsOfBytes();
  for (size_t i = words.size() - 1; i-- > 0; out += kWordBits) {
    const uint32_t w = words[i];
    std::memcpy(out, table.digits[w >> 24], 8);
    std::memcpy(out + 8, table.digits[(w >> 16) & 0xFF], 8);
    std::memcpy(out + 16, table.digits[(w >> 8) & 0xFF], 8);
    std::memcpy(out + 24, table.digits[w & 0xFF], 8);
  }
  result = std::move(text);
}

void DualToBig(TRegFeld& result, const std::string& s) {
  // An empty text is no binary number, and neither is a text with any other
  // character; both are refused like malformed decimal text.
  if (s.empty()) throw ConvertError(s);
  // Digit k from the right goes to bit k % 32 of word k / 32: a byte of a
  // word from eight digits at a time while they last, then one by one.
  const size_t n = s.size();
  Words words((n + kWordBits - 1) / kWordBits, 0u);
  size_t k = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; k + 8 <= n; k += 8) {
      uint64_t v;
      std::memcpy(&v, s.data() + n - k - 8, 8);
      if ((v & 0xFEFEFEFEFEFEFEFEull) != 0x3030303030303030ull) throw ConvertError(s);
      // Bit 0 of byte i goes to bit 63 - i, each to a place of its own, so
      // the top byte holds the digits with the first one (byte 0) highest.
      const uint64_t digits = ((v & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56;
      words[k / kWordBits] |= uint32_t(digits) << (k % kWordBits);
    }
  }
  for (; k < n; ++k) {
    const char c = s[n - 1 - k];
    if (c != '0' && c != '1') throw ConvertError(s);
    if (c == '1') words[k / kWordBits] |= 1u << (k % kWordBits);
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
