// Internals of the modular power: the Montgomery products of MagModPowCore.h
// (one copy per instruction set) and the choice among the copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "MagInternal.h"

namespace mag::detail {

namespace montgomery {

struct Context {
  size_t k = 0;                  // limbs of the modulus N = -1 mod B^4 (top limb not zero)
  const Limb* n = nullptr;       // N
  const uint64_t* copies = nullptr;  // the eight shifted copies of N (BuildModulusCopies)
  size_t copyLength = 0;
  double topInverse = 0;         // 1 / (the top three limbs of N)
};

// Spare columns past the top, for the vector passes that run to the end of
// a block of eight (the last block of sixteen rows reaches column 2k + 15
// and its fold one block further) and for the carry into column 2k + 1.
constexpr size_t kSlack = 32;
inline size_t RoundUp8(size_t n) { return (n + 7) & ~size_t(7); }
// Columns of the accumulators for products of k limbs.
inline size_t AccumulatorWords(size_t k) { return RoundUp8(2 * k + 1 + kSlack); }
// Words of one shifted copy of a factor of k limbs: its limbs after 8 + s
// zeros, zeros up to beyond the last aligned block a pass reads.
inline size_t CopyLength(size_t k) { return RoundUp8(k + 32); }
// The 64-bit words of work space one product takes (with room to align it).
inline size_t WorkWords(size_t k) { return 8 + 2 * AccumulatorWords(k) + 8 * CopyLength(k) + k + 18; }
// The shifted copies of N a Context points to: copy s holds N[j] at
// s * CopyLength(k) + j + 8 + s, 64-byte aligned, zeros elsewhere.
void BuildModulusCopies(std::vector<uint64_t>& storage, const uint64_t*& copies, const Limb* n, size_t k);

// -1 / x mod B for x prime to 10.
uint32_t NegInverse(uint32_t x);
// The multiple N = m (-1/m mod B^4) of m prime to 10: N = -1 mod B^4.
Mag FriendlyMultiple(const Mag& m);

struct Functions {
  // r[0 .. k) = a b / B^k mod N, for a, b below N (k limbs each, leading
  // zeros allowed); r may be a or b.
  void (*mul)(Limb* r, const Limb* a, const Limb* b, const Context& c, uint64_t* work);
  // r[0 .. k) = a^2 / B^k mod N, for a below N; r may be a.
  void (*sqr)(Limb* r, const Limb* a, const Context& c, uint64_t* work);
  // x[0 .. k) = x s mod N for x below N and s below B.
  void (*mulSmall)(Limb* x, uint32_t s, const Context& c, uint64_t* work);
  // r[0 .. k) = a / B^k mod N, for a below N.
  void (*reduce)(Limb* r, const Limb* a, const Context& c, uint64_t* work);
};

// The copy for the processor (the best one it runs by default).
const Functions& Copy();
// Chooses the copy built for an instruction set; false when the processor
// or the build lacks it. For the tests; not thread-safe.
bool UseCopy(NttInstructionSet set);

}  // namespace montgomery

// a^n mod m by Montgomery products, for m prime to 10 and a below m.
Mag PowModMontgomery(const Mag& a, uint64_t n, const Mag& m);
// The same by remainders through the reciprocal of m, for any m.
Mag PowModReciprocal(const Mag& a, uint64_t n, const Mag& m);
// The same with the transforms of the reciprocal and of the modulus kept for
// every step (for moduli whose products the transform takes).
Mag PowModKeptTransforms(const Mag& a, uint64_t n, const Mag& m);
// Whether the transform takes every product of the above for moduli of n limbs.
bool KeptTransformsFit(size_t n);

}  // namespace mag::detail
