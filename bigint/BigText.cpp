// The number type's structural operations and its decimal text.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

#include "BigInternal.h"

const TRegFeld BigConst[11] = {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}};

namespace {

constexpr size_t kDigitsPerLimb = 9;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of decimal digits known to hold at most nine of them.
int32_t DigitsValue(const char* p, size_t count) {
  int32_t v = 0;
  for (size_t i = 0; i < count; ++i) v = v * 10 + (p[i] - '0');
  return v;
}

// A lower chunk is exactly nine digits: a sign or a blank there would put a
// second sign or a gap inside the number.
int32_t LowerChunkValue(const std::string& text, size_t pos) {
  for (size_t i = 0; i < kDigitsPerLimb; ++i) {
    if (!IsDigit(text[pos + i])) throw ConvertError(text.substr(pos, kDigitsPerLimb));
  }
  return DigitsValue(text.data() + pos, kDigitsPerLimb);
}

// The leftmost chunk: optional blanks or tabs, an optional sign, one or more
// digits. Sets negative for a minus sign; returns the magnitude.
int32_t LeftmostChunkValue(const std::string& chunk, bool& negative) {
  size_t i = 0;
  while (i < chunk.size() && (chunk[i] == ' ' || chunk[i] == '\t')) ++i;
  negative = false;
  if (i < chunk.size() && (chunk[i] == '+' || chunk[i] == '-')) {
    negative = chunk[i] == '-';
    ++i;
  }
  const size_t firstDigit = i;
  while (i < chunk.size() && IsDigit(chunk[i])) ++i;
  if (i == firstDigit || i != chunk.size()) throw ConvertError(chunk);
  return DigitsValue(chunk.data() + firstDigit, i - firstDigit);
}

// Writes the nine digits of a limb, zero-padded, at out.
void PutLimbPadded(char* out, int32_t limb) {
  for (size_t i = kDigitsPerLimb; i-- > 0;) {
    out[i] = char('0' + limb % 10);
    limb /= 10;
  }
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
  const size_t chunks = (text.size() + kDigitsPerLimb - 1) / kDigitsPerLimb;
  const size_t leftmostLength = text.size() - (chunks - 1) * kDigitsPerLimb;
  const std::string leftmost = text.substr(0, leftmostLength);

  // The leftmost chunk is judged first, so a text that is wrong from its start
  // is reported by its start.
  bool negative = false;
  bool signAlone = leftmost == "-" && chunks > 1;
  int32_t topValue = signAlone ? 0 : LeftmostChunkValue(leftmost, negative);
  if (signAlone) negative = true;

  TRegFeld limbs(signAlone ? chunks - 1 : chunks);
  for (size_t i = 0; i + 1 < chunks; ++i) {
    limbs[i] = LowerChunkValue(text, text.size() - (i + 1) * kDigitsPerLimb);
  }
  if (!signAlone) limbs.back() = topValue;

  if (negative) {
    // The sign belongs on the highest non-zero limb; a minus sign in front of
    // zeros alone gives zero, never a negative zero.
    BigNorm(limbs, limbs);
    limbs.back() = -limbs.back();
  }
  result = std::move(limbs);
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

void BigCopy(TRegFeld& result, const TRegFeld& a) { result = a; }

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

// Writes the nine characters of a lower limb at out.
void PutLowerLimb(char* out, int32_t limb) {
  if (limb >= 0 && limb < BigBase) {
    PutLimbPadded(out, limb);
    return;
  }
  // Outside the limb range: the limb's own text cut to nine characters,
  // zeros in front; never produced by the library itself.
  const std::string t = std::to_string(limb).substr(0, kDigitsPerLimb);
  std::fill(out, out + kDigitsPerLimb, '0');
  std::copy(t.begin(), t.end(), out + kDigitsPerLimb - t.size());
}

}  // namespace

void BigToStr(std::string& result, const TRegFeld& a) {
  const size_t top = TextLimbs(a);
  if (top == 0) {
    result.assign(1, '0');
    return;
  }
  std::string s = std::to_string(a[top - 1]);
  const size_t head = s.size();
  s.resize(head + (top - 1) * kDigitsPerLimb);
  char* out = s.data() + head;
  for (size_t i = top - 1; i-- > 0; out += kDigitsPerLimb) PutLowerLimb(out, a[i]);
  result = std::move(s);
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
