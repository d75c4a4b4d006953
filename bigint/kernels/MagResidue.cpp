// Residues of long numbers, for checking products after the fact.
//
// A product by transforms can go wrong in ways no single limb shows: a length
// too short wraps the top coefficients onto the bottom ones, a lost carry
// moves one limb by one. Both change the value modulo the Mersenne prime
// 2^61 - 1, whose residues cost one pass over the limbs, so every transform
// product is checked there before anyone sees it: the residue of the product
// must be the product of the operands' residues.
//
// The cyclic products (a b modulo B^n - 1) are checked modulo B^2 - 1, which
// divides B^n - 1 for every even n: there the wrap is what is asked for.
#include <algorithm>
#include <vector>

#include "MagInternal.h"
#include "MagWide.h"

namespace mag::detail {

namespace {

constexpr uint64_t kM61 = (uint64_t(1) << 61) - 1;

// t mod 2^61 - 1, from the three 61-bit pieces of t: 2^61 is 1 there.
uint64_t ReduceM61(U128 t) {
  const uint64_t low = uint64_t(t) & kM61;
  const uint64_t middle = uint64_t(t >> 61) & kM61;
  const uint64_t top = uint64_t(t >> 122);
  uint64_t s = low + middle + top;  // below 2^62 + 64
  s = (s & kM61) + (s >> 61);
  return s >= kM61 ? s - kM61 : s;
}

constexpr uint64_t PowM61(uint64_t base, int e) {
  U128 r = 1;
  for (int i = 0; i < e; ++i) r = r * base % kM61;
  return uint64_t(r);
}

// x mod 2^61 - 1 for n words in base `kBaseOf` (10^9 or 2^32), from the top:
// sixteen words a step, as eight pairs whose products with the powers of the
// base do not wait for each other; only r B^16 is on the chain. Every term is
// below 2^61 * 2^64 for both bases (for 2^32 the powers are small), and the
// nine of a step sum below 2^127.
template <uint64_t kBaseOf, class Word>
uint64_t ResidueM61Of(const Word* x, size_t n) {
  constexpr int kStep = 16;
  constexpr uint64_t kB1 = kBaseOf % kM61;
  constexpr uint64_t kPower[kStep / 2 + 1] = {
      1,                     PowM61(kBaseOf, 2),  PowM61(kBaseOf, 4),  PowM61(kBaseOf, 6),
      PowM61(kBaseOf, 8),    PowM61(kBaseOf, 10), PowM61(kBaseOf, 12), PowM61(kBaseOf, 14),
      PowM61(kBaseOf, 16)};
  // A pair's value x[i] + x[i+1] base stays below 2^64 for both bases.
  auto pair = [&](size_t i) { return uint64_t(x[i]) + uint64_t(x[i + 1]) * kBaseOf; };
  uint64_t r = 0;
  size_t i = n;
  for (; i % kStep != 0; --i) r = ReduceM61(U128(r) * kB1 + x[i - 1]);
  for (; i != 0; i -= kStep) {
    const size_t at = i - kStep;
    U128 t = U128(r) * kPower[kStep / 2] + pair(at);
    for (int k = 1; k < kStep / 2; ++k) t += U128(pair(at + 2 * k)) * kPower[k];
    r = ReduceM61(t);
  }
  return r;
}

uint64_t MulM61(uint64_t a, uint64_t b) {
  return ReduceM61(U128(a) * b);
}

// (kBaseOf mod 2^61 - 1)^e, by squaring and multiplying.
template <uint64_t kBaseOf>
uint64_t BasePowerM61(size_t e) {
  uint64_t power = 1, square = kBaseOf % kM61;
  for (; e != 0; e >>= 1) {
    if (e & 1) power = MulM61(power, square);
    square = MulM61(square, square);
  }
  return power;
}

// Words between checkpoints: the checks of the longest products pass over
// hundreds of millions of limbs, too long a time without one.
constexpr size_t kResidueRun = size_t(1) << 20;

// The same residue with the threads and checkpoints: x is the sum of its
// runs x_k B^from_k, each run's residue taken on its own; a piece of
// consecutive runs goes to each thread. The runs are at most kResidueRun
// long, and shorter where that leaves a thread without one.
template <uint64_t kBaseOf, class Word>
uint64_t SharedResidueM61Of(const Word* x, size_t n) {
  const size_t pieces = ParallelPieces(n);
  const size_t run = std::min(kResidueRun, (n + pieces - 1) / pieces);
  if (n <= run) return ResidueM61Of<kBaseOf>(x, n);
  std::vector<uint64_t> parts((n + run - 1) / run);
  const uint64_t runPower = BasePowerM61<kBaseOf>(run);
  ParallelRanges(n, pieces, run, [&](size_t from, size_t to) {
    // From the top run of the piece down: r = r B^run + the run's residue.
    uint64_t r = 0;
    size_t end = to;
    for (size_t start = from + (to - from - 1) / run * run;; start -= run) {
      r = MulM61(r, end - start == run ? runPower : BasePowerM61<kBaseOf>(end - start));
      r += ResidueM61Of<kBaseOf>(x + start, end - start);
      if (r >= kM61) r -= kM61;
      Checkpoint(end - start);
      end = start;
      if (start == from) break;
    }
    parts[from / run] = MulM61(r, BasePowerM61<kBaseOf>(from));
  });
  uint64_t sum = 0;
  for (uint64_t part : parts) {
    sum += part;  // both below 2^61; the slots of runs inside a piece hold 0
    if (sum >= kM61) sum -= kM61;
  }
  return sum;
}

constexpr uint64_t kB2Minus1 = uint64_t(kBase) * kBase - 1;

}  // namespace

uint64_t ResidueM61(const Limb* x, size_t n) { return SharedResidueM61Of<kBase>(x, n); }

uint64_t ResidueM61Binary(const uint32_t* x, size_t n) {
  return SharedResidueM61Of<uint64_t(1) << 32>(x, n);
}

uint64_t ResidueCyclic(const Limb* x, size_t n) {
  // B^2 = 1 modulo B^2 - 1: the sum of the pairs' values. They are below
  // 10^18 < 2^60, so 2^67 limbs would be needed to overflow 128 bits. With
  // the threads, each piece (starting at an even limb) sums its own pairs.
  const size_t pieces = ParallelPieces(n);
  std::vector<uint64_t> parts(pieces);
  auto bound = [&](size_t i) { return i == pieces ? n : (n * i / pieces) & ~size_t(1); };
  ParallelFor(pieces, [&](size_t piece) {
    U128 sum = 0;
    size_t i = bound(piece);
    const size_t end = bound(piece + 1);
    while (i + 1 < end) {
      // Runs of an even length, so each starts at an even limb.
      // The even and the odd limbs of a run summed apart in 64 bits (a run's
      // limbs sum below 2^50), a loop the compiler spreads over vectors,
      // where 128-bit sums would wait for each other's carries.
      const size_t start = i, runEnd = std::min(end, i + kResidueRun);
      uint64_t even = 0, odd = 0;
      for (; i + 1 < runEnd; i += 2) even += x[i], odd += x[i + 1];
      sum += U128(even) + U128(odd) * kBase;
      Checkpoint(runEnd - start);
    }
    if (i < end) sum += x[i];
    parts[piece] = uint64_t(sum % kB2Minus1);
  });
  U128 sum = 0;
  for (uint64_t part : parts) sum += part;
  return uint64_t(sum % kB2Minus1);
}

void CheckProduct(const Limb* r, size_t nr, uint64_t residueA, uint64_t residueB) {
  if (ResidueM61(r, nr) != MulM61(residueA, residueB)) ReportFault("Produktprüfung fehlgeschlagen");
}

void CheckBinaryProduct(const uint32_t* r, size_t nr, uint64_t residueA, uint64_t residueB) {
  if (ResidueM61Binary(r, nr) != MulM61(residueA, residueB))
    ReportFault("Produktprüfung fehlgeschlagen");
}

void CheckCyclicProduct(const Limb* r, size_t n, uint64_t residueA, uint64_t residueB) {
  // Odd lengths (only the shortest ones) have no B^2 - 1 among their
  // divisors; they are not taken by the transform products that call this.
  if (n % 2 != 0) return;
  const U128 expected = U128(residueA) * residueB % kB2Minus1;
  if (ResidueCyclic(r, n) != uint64_t(expected)) ReportFault("Produktprüfung fehlgeschlagen");
}

// The reduced numbers of ApplyInverse come from cyclic sums with their
// wrapped limbs joined back, and only the cyclic part is checked where the
// sums are formed (modulo B^2 - 1, which divides B^L - 1: a number off by
// B^L - 1, what a wrong join gives, passes it). A wrong number would leave
// the remainder sequence without a sign, so each is checked once more,
// modulo 2^61 - 1.
void CheckShiftedDifference(const Mag& r, uint64_t h, size_t p, uint64_t u, uint64_t f, uint64_t v,
                            uint64_t g) {
  const uint64_t plus = (MulM61(BasePowerM61<kBase>(p), h) + MulM61(u, f)) % kM61;
  const uint64_t expected = (plus + kM61 - MulM61(v, g)) % kM61;
  if (ResidueM61(r.data(), r.size()) != expected) ReportFault("Produktprüfung fehlgeschlagen");
}

}  // namespace mag::detail
