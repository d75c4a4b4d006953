// Checks shared by the fuzz targets: the number form, the exact value of a
// limb list as a GMP integer, and a loud stop when a check fails.
#pragma once

#include <gmpxx.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "uBigIntCore.h"

namespace fuzzsupport {

[[noreturn]] inline void Fail(const char* what, const std::string& detail = std::string()) {
  std::fprintf(stderr, "fuzz check failed: %s\n%s\n", what, detail.c_str());
  std::abort();
}

// The detail is built only when the check fails.
#define FUZZ_CHECK(ok, what, detail) \
  do {                               \
    if (!(ok)) ::fuzzsupport::Fail(what, detail); \
  } while (0)

inline std::string Limbs(const TRegFeld& a) {
  std::string s = "(";
  for (size_t i = 0; i < a.size(); ++i) s += (i ? ", " : "") + std::to_string(a[i]);
  return s + ")";
}

// At least one limb, lower limbs in 0 .. 999999999, the top limb within
// -999999999 .. 999999999: the sign can only sit on the top limb.
inline bool IsWellFormed(const TRegFeld& a) {
  if (a.empty()) return false;
  for (size_t i = 0; i + 1 < a.size(); ++i) {
    if (a[i] < 0 || a[i] >= BigBase) return false;
  }
  return a.back() > -BigBase && a.back() < BigBase;
}

inline bool IsNormalForm(const TRegFeld& a) {
  return IsWellFormed(a) && (a.size() == 1 || a.back() != 0);
}

inline void CheckWellFormed(const TRegFeld& a, const char* what) {
  if (!IsWellFormed(a)) Fail(what, Limbs(a));
}

inline void CheckNormalForm(const TRegFeld& a, const char* what) {
  if (!IsNormalForm(a)) Fail(what, Limbs(a));
}

// The value of a well-formed limb list, read limb by limb (not through the
// library's own text).
inline mpz_class ValueOf(const TRegFeld& a) {
  mpz_class v = 0;
  for (size_t i = a.size(); i-- > 0;) {
    v *= BigBase;
    v += (i + 1 == a.size()) ? std::abs(long(a[i])) : long(a[i]);
  }
  return (!a.empty() && a.back() < 0) ? mpz_class(-v) : v;
}

inline std::string Text(const TRegFeld& a) {
  std::string s;
  BigToStr(s, a);
  return s;
}

}  // namespace fuzzsupport
