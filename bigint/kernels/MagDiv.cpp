// Long division of magnitudes in base 10^9, the rung below the Newton
// division of MagDivNewton.cpp. The quotient digits follow from the top
// limbs of the running remainder in double precision, and the rows of the
// division run as vector passes whose carries wait (DivRowsImpl in
// MagSchoolbookCore.h). The estimate holds for any divisor whose top limb
// is not zero, so the operands are not scaled first, which at a thousand
// digits would cost a third of the division.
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

  const size_t n = b.size();
  Mag quotient(a.size() - n + 1);
  Mag rem(n);
  DivRows(quotient.data(), rem.data(), a.data(), a.size(), b.data(), n);
  Trim(rem);
  Trim(quotient);
  q = std::move(quotient);
  r = std::move(rem);
}

}  // namespace mag::detail
