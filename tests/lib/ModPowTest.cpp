// The modular power at the boundaries of its algorithms: Montgomery products
// for moduli prime to 10 (each instruction-set copy, with the largest limbs),
// the split of a factor 2^i 5^j joined by the Chinese remainder theorem, the
// reciprocal for the rest and for long moduli, bases of one limb and longer.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "MagTestSupport.h"
#include "TestGmp.h"
#include "kernels/MagModPow.h"
#include "kernels/MagThresholds.h"

namespace {

using mag::Mag;
using mag::detail::NttInstructionSet;
using testsupport::FromMpz;
using testsupport::IsNormalForm;
using testsupport::Text;
using testsupport::ToMpz;
using testsupport::MagToMpz;
using testsupport::MpzToMag;
using testsupport::RandomMag;

mpz_class Want(const mpz_class& a, uint64_t n, const mpz_class& m) {
  mpz_class r;
  mpz_powm(r.get_mpz_t(), a.get_mpz_t(), mpz_class(std::to_string(n)).get_mpz_t(), m.get_mpz_t());
  return r;
}

// A random number of the given limbs; pattern 1 gives all nines, which make
// the largest column sums, pattern 2 a mix of nines and zeros.
mpz_class RandomLimbs(std::mt19937_64& rng, size_t limbs, int pattern) {
  return MagToMpz(RandomMag(rng, limbs, pattern));
}

// m with its lowest limb replaced by one that ends in the given digit.
mpz_class EndingIn(const mpz_class& m, int digit) { return m - m % 10 + digit; }

void ExpectPowMod(const mpz_class& a, uint64_t n, const mpz_class& m, const std::string& what) {
  const Mag r = mag::PowMod(MpzToMag(a), n, MpzToMag(m));
  EXPECT_TRUE(r.empty() || r.back() != 0) << what;
  EXPECT_EQ(MagToMpz(r), Want(a, n, m)) << what << ": " << a << "^" << n << " mod " << m;
}

// The kernels against the definition REDC(T) = T / B^k mod N, for operands
// up to N - 1 and N = B^k - 1 (all nines: every column at its largest), at
// lengths around the four-row groups, the eight-column blocks, the carry
// blocks of 12 and 16 rows and the tiles of 128 columns (one or more per
// pass).
TEST(ModPowKernel, MontgomeryProductsMatchTheDefinition) {
  std::mt19937_64 rng(9);
  int checked = 0;
  for (NttInstructionSet set :
       {NttInstructionSet::kPortable, NttInstructionSet::kAvx2, NttInstructionSet::kAvx512}) {
    if (!mag::detail::montgomery::UseCopy(set)) continue;
    ++checked;
    const auto& f = mag::detail::montgomery::Copy();
    for (size_t limbs : {1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 14, 16, 17, 25, 28, 29, 33, 44, 45, 60, 64, 117, 124,
                         125, 126, 252, 253}) {
      for (int pattern = 0; pattern < 3; ++pattern) {
        const mpz_class m = EndingIn(RandomLimbs(rng, limbs, pattern), pattern == 0 ? 3 : 9);
        const Mag n = mag::detail::montgomery::FriendlyMultiple(MpzToMag(m));
        const size_t k = n.size();
        const mpz_class zn = MagToMpz(n);
        ASSERT_EQ(zn % m, 0);
        mpz_class rinv;
        mpz_class r = 1;
        for (size_t i = 0; i < k; ++i) r *= mag::kBase;
        ASSERT_NE(mpz_invert(rinv.get_mpz_t(), r.get_mpz_t(), zn.get_mpz_t()), 0);

        std::vector<uint64_t> copies;
        mag::detail::montgomery::Context c;
        c.k = k;
        c.n = n.data();
        c.copyLength = mag::detail::montgomery::CopyLength(k);
        c.topInverse = 1.0 / ((double(n[k - 1]) * mag::kBase + n[k - 2]) * mag::kBase + n[k - 3]);
        mag::detail::montgomery::BuildModulusCopies(copies, c.copies, n.data(), k);
        std::vector<uint64_t> work(mag::detail::montgomery::WorkWords(k));

        for (const mpz_class& za : {mpz_class(zn - 1), mpz_class(zn - 2), mpz_class(0), mpz_class(1),
                                    mpz_class(RandomLimbs(rng, k, 0) % zn)}) {
          const mpz_class zb = pattern == 1 ? mpz_class(zn - 1) : mpz_class(RandomLimbs(rng, k, 0) % zn);
          Mag a = MpzToMag(za), b = MpzToMag(zb);
          a.resize(k, 0);
          b.resize(k, 0);
          const std::string what = "copy " + std::to_string(int(set)) + ", " + std::to_string(k) +
                                   " limbs, pattern " + std::to_string(pattern);
          Mag s(k);
          f.sqr(s.data(), a.data(), c, work.data());
          EXPECT_EQ(MagToMpz(s), za * za * rinv % zn) << what;
          Mag p(k);
          f.mul(p.data(), a.data(), b.data(), c, work.data());
          EXPECT_EQ(MagToMpz(p), za * zb * rinv % zn) << what;
          Mag out(k);
          f.reduce(out.data(), a.data(), c, work.data());
          EXPECT_EQ(MagToMpz(out), za * rinv % zn) << what;
          for (mag::Limb small : {mag::Limb(0), mag::Limb(1), mag::Limb(3), mag::kBase - 1}) {
            Mag x = a;
            f.mulSmall(x.data(), small, c, work.data());
            EXPECT_EQ(MagToMpz(x), za * small % zn) << what << ", times " << small;
          }
        }
      }
    }
  }
  mag::detail::montgomery::UseCopy(NttInstructionSet::kBest);
  EXPECT_GE(checked, 1);
}

// B^k as a GMP number.
mpz_class PowerOfBase(size_t k) {
  mpz_class r;
  mpz_ui_pow_ui(r.get_mpz_t(), mag::kBase, k);
  return r;
}

// The join of a cyclic product and its low limbs: every P below B^(L+w) it
// is given comes back exactly, or the join declines, and then only in its
// one open case (S equal to the low limbs). P at the edges of the two parts:
// zero, below B^w, all nines from w up (the other reading of the open case),
// B^L - 1 (zero modulo B^L - 1, also given as B^L - 1 itself), around B^L.
TEST(ModPowKernel, WrappedProductsJoinExactly) {
  std::mt19937_64 rng(15);
  for (size_t length : {4, 8, 64, 96}) {
    for (size_t wrap : {size_t(0), size_t(1), size_t(3), length / 2, length - 1}) {
      const mpz_class bl = PowerOfBase(length), bw = PowerOfBase(wrap), top = bl * bw;
      std::vector<mpz_class> products = {0, 1, bw - 1, top - 1, top - bw, top - bw + 5, bl - 1, bl,
                                         bl + 1, bl + bw - 1, bl - bw, top / 2};
      for (int i = 0; i < 6; ++i) products.push_back(RandomLimbs(rng, length + wrap, i % 3) % top);
      for (const mpz_class& p : products) {
        if (p >= top) continue;  // B^L and above without a wrap
        const mpz_class cyc = p % (bl - 1);
        // The cyclic product may give B^L - 1 for zero: both forms.
        for (const mpz_class& given : {cyc, cyc == 0 ? mpz_class(bl - 1) : cyc}) {
          Mag s = MpzToMag(given), low = MpzToMag(p % bw);
          s.resize(length, 0);
          low.resize(wrap, 0);
          Mag r(length + wrap, 7);
          const bool joined = mag::detail::JoinWrapped(r.data(), s.data(), length, low.data(), wrap);
          const std::string what = "L = " + std::to_string(length) + ", w = " + std::to_string(wrap) +
                                   ", P = " + p.get_str();
          if (joined) {
            EXPECT_EQ(MagToMpz(r), p) << what;
          } else {
            EXPECT_EQ(cyc % (bl - 1), (p % bw) % (bl - 1)) << what;
            EXPECT_TRUE(p < bw || p >= top - bw) << what;
          }
        }
      }
    }
  }
}

// The product with a kept factor against GMP, with no wrap and with the
// widest one, for nines (every column and the wrapped limbs at their
// largest), B^k + 1, zero runs, and factors so short that the join's open
// case comes up (a product below B^w).
TEST(ModPowKernel, KeptFactorProductsMatchGmp) {
  std::mt19937_64 rng(16);
  for (size_t na : {5, 33, 130, 400}) {
    for (size_t nb : {na, na + 1, na / 2 + 1}) {
      for (size_t maxWrap : {size_t(0), nb / 4, size_t(1000)}) {
        for (int pattern = 0; pattern < 4; ++pattern) {
          mpz_class za = RandomLimbs(rng, na, pattern % 3), zb = RandomLimbs(rng, nb, pattern % 3);
          if (pattern == 3) {  // B^k + 1 by 3, and 2 by 3: a product below B^w
            za = maxWrap == 0 ? mpz_class(1 + PowerOfBase(na - 1)) : mpz_class(2);
            zb = 3;
          }
          Mag a = MpzToMag(za), b = MpzToMag(zb);
          a.resize(na, 0);
          b.resize(nb, 0);
          mag::detail::KeptFactor kept;
          kept.Prepare(b.data(), nb, na, maxWrap);
          Mag r(na + nb, 7);
          kept.Multiply(r.data(), a.data());
          EXPECT_EQ(MagToMpz(r), za * zb) << na << " x " << nb << " limbs, wrap " << kept.Wrap()
                                          << ", pattern " << pattern;
        }
      }
    }
  }
}

// The reduction with kept transforms pushed down to moduli of a few limbs:
// moduli of all nines,
// B^k + 1 and B^k - 2, with top limbs small (a large multiple for the
// reciprocal) and large, even, odd and ending in 5, p^2 and p^2 - 1 with p
// as the base (residues of zero and one); bases above the modulus and at it
// minus one; exponents 0
// and 1, short and 31 bits.
TEST(ModPowKernel, KeptTransformsMatchGmp) {
  std::mt19937_64 rng(17);
  {
    mag::Cutoffs c = mag::thresholds::kDefaults;
    c.montgomeryMax = 0;
    c.keptTransformPowMod = 3;
    mag::ScopedCutoffs scope(c);
    for (size_t limbs : {3, 4, 7, 16, 33, 64, 100, 257}) {
      const mpz_class r = RandomLimbs(rng, limbs, 0);
      // A number p whose square has a top limb of at least B / 2, so that
      // the square (and one less) is its own multiple for the reciprocal.
      mpz_class p;
      do {
        p = RandomLimbs(rng, (limbs + 1) / 2, 0);
      } while (MpzToMag(mpz_class(p * p)).back() < mag::kBase / 2);
      const std::pair<mpz_class, mpz_class> cases[] = {
          {PowerOfBase(limbs) - 1, r},                      // all nines
          {PowerOfBase(limbs - 1) + 1, r % PowerOfBase(limbs - 1)},
          {PowerOfBase(limbs) - 2, PowerOfBase(limbs) - 3},
          {EndingIn(r, 7), r + 12345},                      // base above the modulus
          {EndingIn(r, 4), r - 1},
          {EndingIn(r, 5) / 1000 + 1, r},                   // small top limb
          {p * p, p},                                       // p^2 mod p^2 = 0
          {p * p - 1, p},                                   // p^2 mod (p^2 - 1) = 1
      };
      for (const auto& [m, a] : cases) {
        for (uint64_t n : {uint64_t(0), uint64_t(1), uint64_t(2), uint64_t(77), uint64_t(2147483647),
                           uint64_t(0x40000000 | (rng() & 0x3fffffff))}) {
          ExpectPowMod(a, n, m, std::to_string(limbs) + " limbs");
        }
      }
    }
  }
}

// The Montgomery power of every instruction-set copy against GMP at every
// modulus length around the blocks of sixteen rows (the last block short or
// full, the quotient limbs of a block taken from its first columns) and
// around the passes of one, two and three tiles; moduli that stress the
// columns: B^L - 1 (all nines), B^(L-1) + 1 and a top limb of 1 over random
// limbs (a short top), random; bases 0, 1, m - 1 and random, exponents 0, 1,
// 2 and 2^31 - 1.
TEST(ModPowKernel, MontgomeryPowersOfEveryCopyMatchGmp) {
  std::mt19937_64 rng(1013);
  std::vector<size_t> lengths;
  for (size_t limbs = 10; limbs <= 52; ++limbs) lengths.push_back(limbs);
  for (size_t limbs : {124, 126, 128, 130, 132, 252, 255, 258, 261}) lengths.push_back(limbs);
  int checked = 0;
  for (NttInstructionSet set :
       {NttInstructionSet::kPortable, NttInstructionSet::kAvx2, NttInstructionSet::kAvx512}) {
    if (!mag::detail::montgomery::UseCopy(set)) continue;
    ++checked;
    for (size_t limbs : lengths) {
      const mpz_class power = PowerOfBase(limbs - 1);
      const mpz_class moduli[] = {power * mag::kBase - 1, power + 1,
                                  EndingIn(power + RandomLimbs(rng, limbs - 1, 0), 3),
                                  EndingIn(RandomLimbs(rng, limbs, 0), 7)};
      for (const mpz_class& m : moduli) {
        const mpz_class random = RandomLimbs(rng, limbs, 0) % m;
        const std::pair<mpz_class, uint64_t> cases[] = {
            {m - 1, 2147483647}, {random, 2147483647}, {m - 1, 2}, {random, 1}, {1, 5}, {0, 3}, {random, 0}};
        for (const auto& [a, n] : cases) {
          // Moduli prime to 10 of these lengths take the Montgomery products.
          EXPECT_EQ(MagToMpz(mag::PowMod(MpzToMag(a), n, MpzToMag(m))), Want(a, n, m))
              << "copy " << int(set) << ", " << limbs << " limbs, " << a << "^" << n << " mod " << m;
        }
      }
    }
  }
  mag::detail::montgomery::UseCopy(NttInstructionSet::kBest);
  EXPECT_GE(checked, 1);
}

// Every road through PowMod: moduli prime to 10 (Montgomery), with a factor
// 2^i 5^j split off (small, at the bound of 2^60, beyond it), made of 2 and 5
// alone, of a few limbs and around the longest Montgomery length and the kept
// transforms' length; bases of
// one limb (multiplied in limb by limb) and longer (windows), above m and a
// multiple of it; exponents with long runs of ones and zeros.
TEST(ModPowKernel, EveryModulusShapeMatchesGmp) {
  std::mt19937_64 rng(1009);
  const auto& cut = mag::thresholds::kDefaults;
  const size_t longest = cut.montgomeryMax;
  std::vector<mpz_class> moduli;
  for (size_t limbs : {size_t(1), size_t(2), size_t(3), size_t(4), size_t(5), size_t(8), size_t(112),
                       longest - 4, longest - 3, longest, longest + 1}) {
    const mpz_class m = RandomLimbs(rng, limbs, 0);
    for (int digit : {1, 3, 7, 9, 0, 2, 4, 5, 6, 8}) moduli.push_back(EndingIn(m, digit));
  }
  // A factor 2^70 (beyond the split) sends moduli below the Montgomery
  // length to the reciprocal: on both sides of the kept transforms' length.
  for (size_t limbs : {cut.keptTransformPowMod - 1, cut.keptTransformPowMod + 2})
    moduli.push_back(EndingIn(RandomLimbs(rng, limbs - 2, 0), 3) << 70);
  const mpz_class odd = EndingIn(RandomLimbs(rng, 20, 0), 7);
  for (unsigned e : {1u, 9u, 18u, 27u, 59u, 60u, 61u, 70u}) {
    moduli.push_back(odd << e);                    // 2^e t
    moduli.push_back(odd * mpz_class(5) * 25 << (e / 2));
    mpz_class five;
    mpz_ui_pow_ui(five.get_mpz_t(), 5, e / 2);
    moduli.push_back(mpz_class(five << e));        // 2^e 5^(e/2) alone
  }
  moduli.push_back(mpz_class(RandomLimbs(rng, 30, 1)));  // all nines
  moduli.push_back(mpz_class(2));
  moduli.push_back(mpz_class(3));
  for (const mpz_class& m : moduli) {
    const mpz_class bases[] = {3, 2, 10, mpz_class(mag::kBase - 1), mpz_class(mag::kBase),
                               RandomLimbs(rng, 3, 0), m + 3, m * 7, m - 1};
    for (const mpz_class& a : bases) {
      for (uint64_t n : {uint64_t(1), uint64_t(2), uint64_t(1000), uint64_t(2147483647), uint64_t(0x40000001)}) {
        if (m.get_str().size() > 1000 && n > 1000 && a != 3) continue;  // the long ones once
        ExpectPowMod(a, n, m, "modulus of " + std::to_string(m.get_str().size()) + " digits");
      }
    }
    ExpectPowMod(0, 5, m, "zero base");
    ExpectPowMod(5, 0, m, "zero exponent");
  }
}

// A base far longer than the modulus is reduced first, by a quotient 47
// times as long as the modulus that ends in a short chunk.
TEST(BigPowerMod, LongBaseOverAShortModulus) {
  std::mt19937_64 rng(78);
  for (int pattern = 0; pattern < 3; ++pattern) {
    const mpz_class a = RandomLimbs(rng, 4710, pattern), m = RandomLimbs(rng, 100, pattern == 1 ? 0 : pattern);
    for (int32_t n : {1, 2, 65537}) {
      TRegFeld r;
      BigPowerMod(r, FromMpz(a), n, FromMpz(m));
      ASSERT_TRUE(IsNormalForm(r));
      EXPECT_EQ(ToMpz(r), Want(a, uint64_t(n), m)) << "pattern " << pattern << ", n = " << n;
    }
  }
}

// The signed operation on top: the remainder has the sign of a^n, the
// modulus's sign is ignored, operands with leading zero limbs; the W7
// workload (a 1000-digit modulus ending in 5) among them.
TEST(BigPowerMod, SignsAndShapesAroundTheFastPaths) {
  std::mt19937_64 rng(77);
  const mpz_class m = EndingIn(RandomLimbs(rng, 112, 0), 5);  // 1000 digits ending in 5, as in W7
  const mpz_class mOdd = EndingIn(m, 1);
  for (const mpz_class& zm : {m, mOdd, mpz_class(-mOdd)}) {
    for (const mpz_class& za : {mpz_class(3), mpz_class(-3), mpz_class(-RandomLimbs(rng, 50, 0))}) {
      for (int32_t n : {2147483647, 2147483646, 1, 0, -4}) {
        const TRegFeld mm = FromMpz(zm);
        TRegFeld r;
        BigPowerMod(r, FromMpz(za), n, mm);
        ASSERT_TRUE(IsNormalForm(r));
        const mpz_class absM = abs(zm);
        mpz_class want = n <= 0 ? mpz_class(1 % absM) : Want(abs(za), uint64_t(n), absM);
        if (za < 0 && n > 0 && n % 2 == 1) want = -want;
        EXPECT_EQ(ToMpz(r), want) << za << "^" << n << " mod " << zm;
      }
    }
  }
  TRegFeld r;
  BigPowerMod(r, TRegFeld{3, 0, 0}, 5, TRegFeld{7, 0});
  EXPECT_TRUE(IsNormalForm(r));
  EXPECT_EQ(Text(r), "5");  // 243 mod 7
}

}  // namespace
