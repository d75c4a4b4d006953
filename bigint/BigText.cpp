// The number type's structural operations and its decimal text.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "BigInternal.h"

const TRegFeld BigConst[11] = {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}};

// The limb writer inlined into the loops, the rare paths (errors, limbs out
// of range) kept out of them.
#if defined(_MSC_VER) && !defined(__clang__)
#define BIGTEXT_INLINE __forceinline
#define BIGTEXT_RARE __declspec(noinline)
#else
#define BIGTEXT_INLINE inline __attribute__((always_inline))
#define BIGTEXT_RARE __attribute__((noinline, cold))
#endif

namespace {

constexpr size_t kDigitsPerLimb = 9;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Eight characters as one little-endian word: the first character in the
// lowest byte, whatever the machine's byte order.
uint64_t LoadEight(const char* p) {
  uint64_t w = 0;
  for (int i = 0; i < 8; ++i) w |= uint64_t(uint8_t(p[i])) << (8 * i);
  return w;
}

// Whether all eight bytes are '0' .. '9': each high nibble must be 3, and
// adding 6 must not carry a byte past '9'. A byte whose +6 carries into its
// neighbour is 0xfa or more and fails the first test already.
bool EightDigits(uint64_t w) {
  constexpr uint64_t kHigh = 0xf0f0f0f0f0f0f0f0u;
  return ((w & kHigh) | (((w + 0x0606060606060606u) & kHigh) >> 4)) == 0x3333333333333333u;
}

// The value of eight digits, the first in the lowest byte: neighbouring
// digits are joined into pairs, the pairs into fours, the fours into the
// eight-digit value, each step a multiply on all lanes at once.
uint32_t EightDigitsValue(uint64_t w) {
  w -= 0x3030303030303030u;
  w = (w * 10 + (w >> 8)) & 0x00ff00ff00ff00ffu;         // 2-digit lanes of 16 bits
  w = (w * 100 + (w >> 16)) & 0x0000ffff0000ffffu;       // 4-digit lanes of 32 bits
  return uint32_t((w * 10000 + (w >> 32)) & 0xffffffffu);  // the 8 digits
}

// A lower chunk is exactly nine digits: a sign or a blank there would put a
// second sign or a gap inside the number.
bool IsLowerChunk(const char* p) { return IsDigit(p[0]) && EightDigits(LoadEight(p + 1)); }

// The value of a lower chunk IsLowerChunk accepted.
int32_t LowerChunkValue(const char* p) {
  return int32_t(uint32_t(p[0] - '0') * 100000000u + EightDigitsValue(LoadEight(p + 1)));
}

[[noreturn]] BIGTEXT_RARE void ThrowChunk(const char* p, size_t length) {
  throw ConvertError(std::string(p, length));
}

// The leftmost chunk: optional blanks or tabs, an optional sign, one or more
// digits; or a minus sign alone in front of lower chunks, which then carries
// the sign (signAlone). Sets negative for a minus sign; returns the
// magnitude.
int32_t LeftmostChunkValue(const char* chunk, size_t length, bool lowerChunks, bool& negative,
                           bool& signAlone) {
  size_t i = 0;
  negative = false;
  signAlone = false;
  // A leading digit, the usual case, leaves only digits to read.
  if (!IsDigit(chunk[0])) {
    while (i < length && (chunk[i] == ' ' || chunk[i] == '\t')) ++i;
    if (i < length && (chunk[i] == '+' || chunk[i] == '-')) {
      negative = chunk[i] == '-';
      ++i;
    }
    signAlone = length == 1 && negative && lowerChunks;
    if (i == length && !signAlone) ThrowChunk(chunk, length);
  }
  int32_t v = 0;
  for (; i < length; ++i) {
    const uint32_t digit = uint32_t(uint8_t(chunk[i])) - '0';
    if (digit > 9) ThrowChunk(chunk, length);
    v = v * 10 + int32_t(digit);
  }
  return v;
}

// "00" .. "99": a limb is written two digits at a time.
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void PutPair(char* out, uint32_t v) { std::memcpy(out, kPairs + 2 * v, 2); }

// Writes the nine digits of a limb in 0 .. 999999999, zero-padded, at out.
BIGTEXT_INLINE void PutLimbPadded(char* out, int32_t limb) {
  const uint32_t v = uint32_t(limb);
  const uint32_t high = v / 10000, low = v % 10000;  // 5 and 4 digits
  out[0] = char('0' + high / 10000);
  PutPair(out + 1, high / 100 % 100);
  PutPair(out + 3, high % 100);
  PutPair(out + 5, low / 100);
  PutPair(out + 7, low % 100);
}

// A destination that holds far more than the new value needs gives its
// storage back instead of keeping it for the small one.
template <typename Container>
void ReleaseIfOversized(Container& c, size_t needed) {
  if (c.capacity() > 2 * needed + 4096) Container().swap(c);
}

}  // namespace

namespace bigint_detail {

int32_t LimbCountForLength(size_t characters) {
  // Divided first: characters + 8 cannot wrap then.
  const size_t limbs = characters / kDigitsPerLimb + (characters % kDigitsPerLimb != 0 ? 1 : 0);
  if (limbs > size_t(INT32_MAX))
    throw SizeLimitError("Größengrenze überschritten: LimbCountForDigits: " +
                         std::to_string(characters) + " Zeichen ergeben " + std::to_string(limbs) +
                         " Limbs, mehr als 2147483647");
  return static_cast<int32_t>(limbs);
}

TRegFeld PowerOfTen(uint64_t e) {
  TRegFeld r(static_cast<size_t>(e / kDigitsPerLimb) + 1, 0);
  int32_t top = 1;
  for (uint64_t i = 0; i < e % kDigitsPerLimb; ++i) top *= 10;
  r.back() = top;
  return r;
}

}  // namespace bigint_detail

int32_t LimbCountForDigits(const std::string& text) {
  return bigint_detail::LimbCountForLength(text.size());
}

void StrToBig(TRegFeld& result, const std::string& text) {
  if (text.empty()) throw ConvertError(text);
  const char* p = text.data();
  const size_t chunks = (text.size() + kDigitsPerLimb - 1) / kDigitsPerLimb;
  const size_t leftmostLength = text.size() - (chunks - 1) * kDigitsPerLimb;

  // The leftmost chunk is judged first, so a text that is wrong from its start
  // is reported by its start.
  bool negative = false, signAlone = false;
  const int32_t topValue = LeftmostChunkValue(p, leftmostLength, chunks > 1, negative, signAlone);
  const size_t count = signAlone ? chunks - 1 : chunks;

  // Every lower chunk is checked before the destination is touched, from the
  // right, so that of several malformed chunks the rightmost is reported and
  // a failure leaves the destination as it was. The limbs then go straight
  // into the destination's own storage: reading into a kept variable costs
  // no allocation, which matters for the short numbers the window reads all
  // the time.
  const char* lowest = p + text.size() - kDigitsPerLimb;
  for (size_t i = 0; i + 1 < chunks; ++i) {
    const char* chunk = lowest - i * kDigitsPerLimb;
    if (!IsLowerChunk(chunk)) ThrowChunk(chunk, kDigitsPerLimb);
  }
  ReleaseIfOversized(result, count);
  result.resize(count);
  int32_t* limbs = result.data();
  for (size_t i = 0; i + 1 < chunks; ++i) limbs[i] = LowerChunkValue(lowest - i * kDigitsPerLimb);
  if (!signAlone) limbs[count - 1] = topValue;
  if (negative) {
    // The sign belongs on the highest non-zero limb; a minus sign in front of
    // zeros alone gives zero, never a negative zero.
    size_t size = count;
    while (size > 1 && limbs[size - 1] == 0) --size;
    limbs[size - 1] = -limbs[size - 1];
    result.resize(size);
  }
}

void IntToBig(TRegFeld& result, int32_t value, int32_t count) {
  TRegFeld r(static_cast<size_t>(std::max(count, 1)), 0);
  r[0] = value;
  result = std::move(r);
}

void TenPowerToBig(TRegFeld& result, int32_t n) {
  if (n <= 0) {
    result = TRegFeld{1};
    return;
  }
  result = bigint_detail::PowerOfTen(static_cast<uint64_t>(n));
}

void BigCopy(TRegFeld& result, const TRegFeld& a) {
  if (&result == &a) return;
  // Into the result's own buffer when it has room (memory already touched);
  // else into a fresh one, whose first touch is made cheap first: for a
  // number of millions of limbs that touch, not the copy, is the long part.
  if (result.capacity() >= a.size()) {
    result.assign(a.begin(), a.end());
    return;
  }
  result = bigint_detail::FreshCopy(a, a.size());
}

void BigSwap(TRegFeld& a, TRegFeld& b) { a.swap(b); }

void BigNorm(TRegFeld& result, const TRegFeld& a) {
  size_t top = a.size();
  while (top > 1 && a[top - 1] == 0) --top;
  if (top == 0) {  // an array without limbs reads as zero
    result = TRegFeld{0};
    return;
  }
  if (&result == &a) {
    result.resize(top);
  } else {
    result.assign(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(top));
  }
}

void BigPad(TRegFeld& result, const TRegFeld& a, int32_t count) {
  TRegFeld r = a;
  if (count > 0 && r.size() < static_cast<size_t>(count)) r.resize(static_cast<size_t>(count), 0);
  result = std::move(r);
}

namespace {

// The number of limbs the text is made of: normal form, and at least one.
size_t TextLimbs(const TRegFeld& a) {
  size_t top = a.size();
  while (top > 1 && a[top - 1] == 0) --top;
  return top;
}

// Outside the limb range: the limb's own text cut to nine characters, zeros
// in front; never produced by the library itself.
BIGTEXT_RARE void PutStrayLimb(char* out, int32_t limb) {
  const std::string t = std::to_string(limb).substr(0, kDigitsPerLimb);
  std::fill(out, out + kDigitsPerLimb, '0');
  std::copy(t.begin(), t.end(), out + kDigitsPerLimb - t.size());
}

// Writes the nine characters of a lower limb at out.
inline void PutLowerLimb(char* out, int32_t limb) {
  if (limb >= 0 && limb < BigBase) [[likely]]
    PutLimbPadded(out, limb);
  else
    PutStrayLimb(out, limb);
}

// The characters of a limb as a signed decimal integer.
size_t SignedLength(int32_t v) {
  size_t n = v < 0 ? 2 : 1;
  for (uint32_t m = v < 0 ? 0u - uint32_t(v) : uint32_t(v); m >= 10; m /= 10) ++n;
  return n;
}

// Writes a limb as a signed decimal integer of `length` characters
// (SignedLength's), from its last digit back.
void PutSigned(char* out, size_t length, int32_t v) {
  uint32_t m = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
  if (v < 0) out[0] = '-';
  char* end = out + length;
  for (; m >= 100; m /= 100) {
    end -= 2;
    PutPair(end, m % 100);
  }
  if (m >= 10)
    PutPair(end - 2, m);
  else
    end[-1] = char('0' + m);
}

}  // namespace

void BigToStr(std::string& result, const TRegFeld& a) {
  const size_t top = TextLimbs(a);
  if (top == 0) {
    result.assign(1, '0');
    return;
  }
  const size_t headLength = SignedLength(a[top - 1]);
  const size_t size = headLength + (top - 1) * kDigitsPerLimb;
  // Written into the destination's own storage where it has room.
  ReleaseIfOversized(result, size);
  result.resize(size);
  char* out = result.data();
  PutSigned(out, headLength, a[top - 1]);
  out += headLength;
  for (size_t i = top - 1; i-- > 0; out += kDigitsPerLimb) PutLowerLimb(out, a[i]);
}

void BigToStrPieces(const TRegFeld& a, const std::function<void(const char*, size_t)>& write) {
  const size_t top = TextLimbs(a);
  if (top == 0) {
    write("0", 1);
    return;
  }
  const std::string head = std::to_string(a[top - 1]);
  write(head.data(), head.size());
  // Pieces of half a megabyte: few calls, and the buffer stays in the cache.
  constexpr size_t kPieceLimbs = size_t(1) << 16;
  std::string piece(std::min(top - 1, kPieceLimbs) * kDigitsPerLimb, '\0');
  for (size_t left = top - 1; left > 0;) {
    const size_t limbs = std::min(left, kPieceLimbs);
    char* out = piece.data();
    for (size_t i = 0; i < limbs; ++i, out += kDigitsPerLimb) PutLowerLimb(out, a[left - 1 - i]);
    write(piece.data(), limbs * kDigitsPerLimb);
    left -= limbs;
  }
}

void BigToRegisterStr(std::string& result, const TRegFeld& a) {
  std::string s;
  s.reserve(a.size() * 11);
  for (size_t i = a.size(); i-- > 0;) {
    s += std::to_string(a[i]);
    s += ' ';
  }
  result = std::move(s);
}
