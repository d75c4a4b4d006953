// Long division of magnitudes in base 10^9, the rung below the Newton
// division of MagDivNewton.cpp.
//
// The divisor v is first scaled by f = 10^9 div (top limb + 1) so that its top
// limb is at least 10^9 / 2 (a decimal base cannot shift bits, so the scaling
// is a multiplication; the dividend is scaled by the same f and the remainder
// divided by it at the end). With a normalised divisor the quotient digit
// follows from the top limbs of the running remainder in double precision,
// and the rows of the division run as vector passes whose carries wait
// (DivRowsImpl in MagSchoolbookCore.h).
#include <cassert>

#include "MagInternal.h"

namespace mag::detail {

void DivModKnuth(Mag& q, Mag& r, const Mag& a, const Mag& b) {
  assert(!b.empty());
  if (Compare(a, b) < 0) {
    Mag rem = a;
    q.clear();
    r = std::move(rem);
    return;
  }
  if (b.size() == 1) {
    Mag quotient;
    uint64_t rem = DivModSmall(quotient, a, b[0]);
    q = std::move(quotient);
    r = rem ? Mag{Limb(rem)} : Mag{};
    return;
  }

  const uint32_t f = kBase / (b.back() + 1);
  const Mag u = f == 1 ? Mag() : MulSmall(a, f);
  const Mag v = f == 1 ? Mag() : MulSmall(b, f);
  const Mag& uu = f == 1 ? a : u;
  const Mag& vv = f == 1 ? b : v;
  const size_t n = vv.size();
  Mag quotient(uu.size() - n + 1);
  Mag rem(n);
  DivRows(quotient.data(), rem.data(), uu.data(), uu.size(), vv.data(), n);
  Trim(rem);
  if (f != 1) {
    [[maybe_unused]] uint64_t rest = DivModSmall(rem, rem, f);
    assert(rest == 0);
  }
  Trim(quotient);
  q = std::move(quotient);
  r = std::move(rem);
}

}  // namespace mag::detail
