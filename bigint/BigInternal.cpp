// The library's error types, its event pump and the bridge between TRegFeld
// and the magnitude kernels.
#include "BigInternal.h"

#include "kernels/MagInternal.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

ConvertError::ConvertError(const std::string& chunk)
    : std::runtime_error("\"" + chunk + "\" is an invalid integer") {}
DivByZeroError::DivByZeroError() : std::runtime_error("Division by zero") {}
FloatZeroDivideError::FloatZeroDivideError()
    : std::runtime_error("Floating point division by zero") {}
FloatInvalidOpError::FloatInvalidOpError()
    : std::runtime_error("Invalid floating point operation") {}
FloatOverflowError::FloatOverflowError() : std::runtime_error("Floating point overflow") {}
InternalError::InternalError(const std::string& check)
    : std::runtime_error("Interner Rechenfehler: " + check) {}
SizeLimitError::SizeLimitError(const std::string& what) : std::runtime_error(what) {}

namespace mag {
void ReportFault(const char* check) { throw InternalError(check); }
}  // namespace mag

namespace {
std::function<void()>& InstalledPump() {
  static std::function<void()> pump;
  return pump;
}
}  // namespace

void SetEventPump(std::function<void()> pump) { InstalledPump() = std::move(pump); }

void BigSetThreads(int32_t n) { mag::SetThreads(n < 1 ? 0 : size_t(n)); }

int32_t BigThreads() { return int32_t(std::min<size_t>(mag::Threads(), INT32_MAX)); }

namespace bigint_detail {

bool HasEventPump() { return bool(InstalledPump()); }

void PumpEvents() {
  // Without a pump this is a test (the factorial's first steps call it
  // thousands of times within microseconds).
  if (!InstalledPump()) return;
  // Copy first: a handler run by the pump may install another pump.
  std::function<void()> pump = InstalledPump();
  if (pump) pump();
}

SignedMag ToSignedMag(const TRegFeld& a) {
  SignedMag s;
  size_t top = a.size();
  while (top > 0 && a[top - 1] == 0) --top;
  if (top == 0) return s;
  const int64_t topLimb = a[top - 1];
  s.negative = topLimb < 0;
  // Room for the top limb's split as well, so the copy is made once.
  s.magnitude.reserve(top + 2);
  mag::detail::PrepareFresh(s.magnitude.data(), (top + 2) * sizeof(mag::Limb));
  s.magnitude.assign(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(top - 1));
  // A top limb may exceed the limb range (up to 2^31 in magnitude).
  uint64_t t = static_cast<uint64_t>(std::llabs(topLimb));
  while (t != 0) {
    s.magnitude.push_back(mag::Limb(t % mag::kBase));
    t /= mag::kBase;
  }
  // The copy of a long number is a pass like a product's: a point where a
  // long step can stop.
  mag::detail::Checkpoint(2 * top);
  return s;
}

mag::Mag ToMag(const TRegFeld& a) { return ToSignedMag(a).magnitude; }

TRegFeld FreshCopy(const TRegFeld& a, size_t n) {
  TRegFeld r;
  r.reserve(n);
  mag::detail::PrepareFresh(r.data(), n * sizeof(int32_t));
  r.assign(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n));
  return r;
}

TRegFeld OwnNormalCopy(const TRegFeld& a) {
  size_t top = a.size();
  while (top > 1 && a[top - 1] == 0) --top;
  if (top == 0) return TRegFeld{0};
  return FreshCopy(a, top);
}

TRegFeld FromSignedMag(bool negative, const mag::Mag& magnitude) {
  if (magnitude.empty()) return TRegFeld{0};
  TRegFeld r;
  r.reserve(magnitude.size());
  mag::detail::PrepareFresh(r.data(), magnitude.size() * sizeof(int32_t));
  r.assign(magnitude.begin(), magnitude.end());
  mag::detail::Checkpoint(2 * r.size());
  if (negative) r.back() = -r.back();
  return r;
}

TRegFeld FromMag(const mag::Mag& magnitude) { return FromSignedMag(false, magnitude); }

}  // namespace bigint_detail
