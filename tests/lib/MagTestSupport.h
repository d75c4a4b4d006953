// Magnitudes to GMP and back for the kernel tests (test-only), and the random
// magnitudes of RandomMag.h.
#pragma once

#include <gmpxx.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "RandomMag.h"
#include "kernels/BigMag.h"

namespace testsupport {

// Decimal limbs through their text, which GMP reads in subquadratic time.
// Leading zero limbs are allowed (base 10 given, so a leading zero is not
// taken for octal).
inline mpz_class MagToMpz(const mag::Mag& a) {
  if (a.empty()) return 0;
  std::string s = std::to_string(a.back());
  char limb[16];
  for (size_t i = a.size() - 1; i-- > 0;) {
    std::snprintf(limb, sizeof limb, "%09u", unsigned(a[i]));
    s += limb;
  }
  return mpz_class(s, 10);
}

// Limbs of `bits` bits each (the binary words of the radix conversion and the
// residue checks), lowest first.
inline mpz_class BinaryLimbsToMpz(const mag::Mag& a, unsigned bits) {
  mpz_class r = 0;
  for (size_t i = a.size(); i-- > 0;) r = (r << bits) + a[i];
  return r;
}

// Zero gives no limbs.
inline mag::Mag MpzToMag(const mpz_class& z) {
  const std::string s = z.get_str();
  mag::Mag a;
  for (size_t end = s.size(); end > 0; end -= std::min<size_t>(end, 9)) {
    const size_t begin = end >= 9 ? end - 9 : 0;
    a.push_back(mag::Limb(std::stoul(s.substr(begin, end - begin))));
    if (begin == 0) break;
  }
  mag::Trim(a);
  return a;
}

}  // namespace testsupport
