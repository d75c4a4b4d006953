// What every instruction set's copy of the kernels shares (MagNttCore.h,
// MagSchoolbookCore.h and MagModPowCore.h include it, the including file
// defining MAG_NTT_VARIANT): the vector intrinsics where the build enables
// them, and the carry step's split at the base. The helpers sit in the
// copy's unnamed namespace: a function built for one instruction set must
// never stand in for another's, as an inline function of the same name in
// several copies could.
#pragma once

#include <cstddef>
#include <cstdint>

#include "BigMag.h"

#if defined(__AVX512F__) || defined(__AVX2__)
#include <immintrin.h>
// GCC 12 reports the placeholder operand inside its own broadcast intrinsics
// as maybe uninitialised once they are inlined; nothing here reads it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif

#ifndef MAG_NTT_VARIANT
#error "define MAG_NTT_VARIANT to the namespace of this copy"
#endif

namespace mag::detail::MAG_NTT_VARIANT {

namespace {

// Every accumulator in [from, to) split at the base, without a chain from
// column to column so that the loop runs over whole vectors: acc[k] keeps
// its value mod 10^9 and quotient[k] gets its quotient. The quotient comes
// from a double estimate, off by at most one for values below 2^64, and is
// then put right.
inline void SplitAtBase(uint64_t* acc, uint64_t* quotient, size_t from, size_t to) {
  for (size_t k = from; k < to; ++k) {
    const uint64_t v = acc[k];
    uint64_t q = uint64_t(double(v) * 1e-9);
    int64_t r = int64_t(v - q * kBase);
    q = r < 0 ? q - 1 : q;
    r = r < 0 ? r + int64_t(kBase) : r;
    q = r >= int64_t(kBase) ? q + 1 : q;
    r = r >= int64_t(kBase) ? r - int64_t(kBase) : r;
    acc[k] = uint64_t(r);
    quotient[k] = q;
  }
}

}  // namespace

}  // namespace mag::detail::MAG_NTT_VARIANT
