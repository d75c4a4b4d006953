// Helpers shared by the signed operations of the library; not part of its API.
#pragma once

#include "kernels/BigMag.h"
#include "uBigIntCore.h"

namespace bigint_detail {

// A number split into sign and magnitude. Zero is never negative.
struct SignedMag {
  bool negative = false;
  mag::Mag magnitude;
};

// The value of a in the sign convention of TRegFeld, with leading zero limbs
// ignored. A top limb above the limb range (a root's start value may hold up
// to 2^31 - 1) is taken at its value.
SignedMag ToSignedMag(const TRegFeld& a);

// The magnitude of a; same reading as ToSignedMag.
mag::Mag ToMag(const TRegFeld& a);

// The limbs of a up to its highest non-zero one (one zero limb for zero),
// in fresh memory advised for large pages. Both this and ToSignedMag make
// the operations' own copies of a caller's number: taken before the first
// pump, since a handler run by the pump may replace that number, and in one
// pass whose first touch of memory is cheap, since no pump can break into it.
TRegFeld OwnNormalCopy(const TRegFeld& a);
// a's limbs [0 .. n) in fresh memory made ready first (large pages, faulted
// in on the threads): for millions of limbs the first touch, not the copy,
// is the long part.
TRegFeld FreshCopy(const TRegFeld& a, size_t n);

// The number sign * magnitude in normal form.
TRegFeld FromSignedMag(bool negative, const mag::Mag& magnitude);
TRegFeld FromMag(const mag::Mag& magnitude);

// True when a is non-negative with its highest non-zero limb inside the limb
// range (every number built from decimal text is, when it is not negative).
// Such operands are computed limb by limb as stored, which keeps their leading
// zero limbs; every other operand goes through sign and magnitude.
bool IsPlainNonNegative(const TRegFeld& a);

// Runs the installed event pump, if any.
void PumpEvents();
// Whether an event pump is installed (without one, PumpEvents does nothing
// and nothing else can run between the steps of an operation).
bool HasEventPump();

// 10^e in normal form for any e memory allows (TenPowerToBig takes e up to
// 2^31 - 1; the n-th root's start value may need more).
TRegFeld PowerOfTen(uint64_t e);

// The limbs of a decimal text of the given length (rounded up); raises
// SizeLimitError when the count passes 2^31 - 1 (texts beyond 19.3 * 10^9
// characters).
int32_t LimbCountForLength(size_t characters);

}  // namespace bigint_detail
