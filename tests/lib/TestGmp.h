// The GMP reference of the library tests (test-only): numbers to and from
// mpz_class through their decimal text.
#pragma once

#include <gmpxx.h>

#include "TestSupport.h"

namespace testsupport {

inline mpz_class ToMpz(const TRegFeld& a) { return mpz_class(Text(a)); }
inline TRegFeld FromMpz(const mpz_class& z) { return Num(z.get_str()); }

}  // namespace testsupport
