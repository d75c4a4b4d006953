// Every copy of the transform, schoolbook and Montgomery code that this
// processor runs gives the same results, and the same as on the machine the
// digests below were taken on (x86-64 Linux, where the GMP tests check these
// kernels). Needs no GMP, so the Windows cross build runs it too: a 64x64-bit
// product, a carry or a processor check that behaves otherwise there shows
// as a different digest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "kernels/MagInternal.h"
#include "kernels/MagModPow.h"

namespace {

using mag::Mag;
using mag::detail::MulAlgorithm;
using mag::detail::NttInstructionSet;

// std::mt19937_64 yields the same sequence everywhere.
Mag Limbs(std::mt19937_64& rng, size_t n) {
  Mag a(n);
  for (mag::Limb& limb : a) limb = mag::Limb(rng() % 1000000000u);
  if (n > 0 && a.back() == 0) a.back() = 1;
  return a;
}

struct Digest {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  void Add(const Mag& a) {
    for (const mag::Limb limb : a) Word(limb);
    Word(0xffffffffu);  // ends each number, so lengths count
  }
  void Word(uint32_t w) {
    for (int i = 0; i < 4; ++i) {
      h ^= (w >> (8 * i)) & 0xffu;
      h *= 1099511628211ull;
    }
  }
};

// Products and squares on lengths across the vector widths and the
// transform's block sizes, decimal and binary.
uint64_t ProductDigest() {
  std::mt19937_64 rng(17);
  Digest d;
  for (const size_t n : {1, 5, 8, 17, 64, 300, 1025, 4000, 20000}) {
    const Mag a = Limbs(rng, n), b = Limbs(rng, n + 3);
    d.Add(mag::detail::MulWith(MulAlgorithm::kNtt, a, b));
    d.Add(mag::detail::SqrWith(MulAlgorithm::kNtt, a));
    if (n <= 1025) d.Add(mag::detail::MulWith(MulAlgorithm::kSchoolbook, a, b));
    const std::vector<uint32_t> words = mag::ToBinaryWords(a);
    d.Add(Mag(words.begin(), words.end()));
  }
  return d.h;
}

// Modular powers with odd moduli prime to 5 of a few lengths.
uint64_t PowerDigest() {
  std::mt19937_64 rng(29);
  Digest d;
  for (const size_t n : {1, 2, 7, 40, 130}) {
    Mag m = Limbs(rng, n);
    m[0] = m[0] / 10 * 10 + 7;  // prime to 10
    const Mag a = n > 1 ? Limbs(rng, n - 1) : Mag{m[0] / 2 + 1};  // below m
    d.Add(mag::detail::PowModMontgomery(a, 1000003 + n, m));
  }
  return d.h;
}

// Taken with the portable copies on x86-64 Linux (g++ 12); every copy
// anywhere must give them.
constexpr uint64_t kProductDigest = 15340740170988490356u;
constexpr uint64_t kPowerDigest = 5663279068018984936u;

TEST(KernelCopies, EveryCopyGivesTheSameDigests) {
  int checked = 0;
  for (const NttInstructionSet set :
       {NttInstructionSet::kPortable, NttInstructionSet::kAvx2, NttInstructionSet::kAvx512}) {
    if (!mag::detail::UseNttCopy(set)) continue;
    ASSERT_TRUE(mag::detail::montgomery::UseCopy(set));
    ++checked;
    EXPECT_EQ(ProductDigest(), kProductDigest) << "instruction set " << int(set);
    EXPECT_EQ(PowerDigest(), kPowerDigest) << "instruction set " << int(set);
  }
  mag::detail::UseNttCopy(NttInstructionSet::kBest);
  mag::detail::montgomery::UseCopy(NttInstructionSet::kBest);
  EXPECT_GE(checked, 1);
}

// x mod (B^L - 1) with its L limbs, where all nines stand for zero.
Mag Canonical(Mag x) {
  for (const mag::Limb limb : x)
    if (limb != 999999999u) return x;
  return Mag(x.size(), 0);
}

// a b + c d by one inverse transform against the two kept products summed
// modulo B^L - 1, for every copy: both cycle shapes (2^k and 3 2^k), the
// largest coefficients (all nines at the full length) and a zero factor.
TEST(KernelCopies, EveryCopySumsTwoKeptProducts) {
  std::mt19937_64 rng(41);
  for (const NttInstructionSet set :
       {NttInstructionSet::kPortable, NttInstructionSet::kAvx2, NttInstructionSet::kAvx512}) {
    if (!mag::detail::UseNttCopy(set)) continue;
    for (const size_t length : {64, 768, 4096, 12288}) {
      const Mag nines(length, 999999999u);
      const Mag cases[][4] = {
          {Limbs(rng, length), Limbs(rng, length / 2), Limbs(rng, length - 3), Limbs(rng, length)},
          {nines, nines, nines, nines},
          {Limbs(rng, length / 3), Mag{}, nines, Limbs(rng, 5)},
      };
      for (const auto& f : cases) {
        mag::detail::LimbTransform t[4];
        // A zero factor as one zero limb, as the half-gcd gives it.
        const mag::Limb zero = 0;
        for (int k = 0; k < 4; ++k)
          t[k].Prepare(f[k].empty() ? &zero : f[k].data(), std::max<size_t>(f[k].size(), 1), length);
        Mag sum(length), ab(length), cd(length);
        mag::detail::MulCyclicSum(sum.data(), t[0], t[1], t[2], t[3]);
        t[1].MulCyclic(ab.data(), f[0].data(), f[0].size());
        t[3].MulCyclic(cd.data(), f[2].data(), f[2].size());
        // ab + cd modulo B^L - 1: the carry out of the top comes in at the bottom.
        mag::Limb carry = mag::detail::AddTo(ab.data(), length, cd.data(), length);
        for (size_t k = 0; carry != 0; k = (k + 1) % length) {
          const uint64_t v = uint64_t(ab[k]) + carry;
          ab[k] = mag::Limb(v % 1000000000u);
          carry = mag::Limb(v / 1000000000u);
        }
        EXPECT_EQ(Canonical(sum), Canonical(ab)) << "instruction set " << int(set) << ", length " << length;
      }
    }
  }
  mag::detail::UseNttCopy(NttInstructionSet::kBest);
}

}  // namespace
