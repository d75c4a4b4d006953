// The field readers; see uFieldReaders.h.
#include "uFieldReaders.h"

#include <cstdint>
#include <utility>

bool ReadBigField(const std::string& text, TRegFeld& target) {
  if (text.empty()) {
    target = BigConst[0];
    return false;
  }
  TRegFeld value;
  try {
    StrToBig(value, text);
  } catch (const ConvertError&) {
    target = BigConst[0];
    return false;
  } catch (...) {
    // Out of memory or the like: not a bad term, but the target still must
    // not keep a stale value while the error travels on.
    target = BigConst[0];
    throw;
  }
  target = std::move(value);
  return true;
}

bool ReadIntField(const std::string& text, int32_t& target) {
  target = 0;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return false;
  // The magnitude may reach 2^31 for a minus sign; int64 holds it with room.
  constexpr int64_t kLimit = int64_t(INT32_MAX) + 1;
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > kLimit) return false;
  }
  if (!negative && magnitude == kLimit) return false;
  target = int32_t(negative ? -magnitude : magnitude);
  return true;
}
