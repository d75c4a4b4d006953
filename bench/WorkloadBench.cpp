// The workloads W1 .. W7 for the library and for GMP side by side, decimal
// text in and out included (the test bench reads and shows decimal text):
//
//   W1  product of two n-digit numbers           (n = 10^6 and 10^7)
//   W2  2^n printed                              (n = 10^8)
//   W3  n! printed                               (n = 10^6; 10^4 and 10^5 too)
//   W10 nCr(n, n / 2) printed, W11 nCr(n, n / 10) printed (n = 10^4 .. 10^7);
//       Fac, NCr2 and NCr10 the factorial (to 10^7) and the two without the text
//   W4  2n-digit by n-digit, quotient and remainder printed (n = 10^6)
//   W5  square root and cube root of an n-digit number, printed (n = 10^6);
//       W5sqrt, W5cbrt, W5root7 and W5root100 take the roots one at a time;
//       Sqrt, Root3, Root7 and Root100 the same without the text
//   W6  binary text of an n-digit decimal number (n = 10^6)
//   W7  3^(2^31 - 1) mod an n-digit modulus      (n = 1000; 10^4 and 10^5 too)
//   W8  decimal text of an n-digit binary text   (n = 3321928, 10^6 decimal digits)
//   W9  bitwise and of two n-digit numbers       (n = 10^6)
//
// Each benchmark is named W<k>/<ours|gmp>/<size>; bench/ratios.py pairs them.
// Smaller sizes are registered as well for quick runs (filter on the name).
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <random>
#include <string>

#include "uBigIntCore.h"

namespace {

// The generator has a fixed seed and its raw output is reduced modulo 10 without a distribution
// object, so a given length and seed yield the same text in every run. That is how the two sides
// of a workload get identical operands: they pass the same seed.
std::string RandomDigits(size_t digits, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::string s(digits, '0');
  for (char& c : s) c = char('0' + rng() % 10);
  // Overwriting the first digit with 1 to 9 rules out a leading zero, so the number has exactly
  // the requested count of digits. The write needs a string of at least one character.
  s[0] = char('1' + rng() % 9);
  return s;
}

// Keeps a result alive and visible to the optimiser's eyes.
void Use(const std::string& s) { benchmark::DoNotOptimize(s.data()); }

// Passing nullptr makes GMP allocate the text itself, so the caller owns the returned buffer;
// GmpUse takes it over.
char* GmpText(const mpz_t z, int base) { return mpz_get_str(nullptr, base, z); }
// Consumes the text: the pointer must not be used after this call. Plain free matches GMP's
// default allocator, so it holds as long as the program installs no memory functions of its own in
// GMP.
void GmpUse(char* s) {
  benchmark::DoNotOptimize(s);
  free(s);
}

// W1
void W1Ours(benchmark::State& state) {
  // The operand texts are built before the loop and stay outside the measured time. Two different
  // seeds give two different factors, so the product is a general one and not a squaring.
  const std::string sa = RandomDigits(size_t(state.range(0)), 1);
  const std::string sb = RandomDigits(size_t(state.range(0)), 2);
  // The clock runs from entry into this loop to its end. Numbers and text are declared inside, so
  // allocating and releasing them counts as part of the workload, as init and clear do on the GMP
  // side.
  for (auto _ : state) {
    TRegFeld a, b, r;
    StrToBig(a, sa);
    StrToBig(b, sb);
    BigMul(r, a, b);
    std::string s;
    BigToStr(s, r);
    Use(s);
  }
}
void W1Gmp(benchmark::State& state) {
  const std::string sa = RandomDigits(size_t(state.range(0)), 1);
  const std::string sb = RandomDigits(size_t(state.range(0)), 2);
  for (auto _ : state) {
    mpz_t a, b, r;
    // The list of variables ends with nullptr because mpz_inits and mpz_clears are variadic and
    // find their end only by it.
    mpz_inits(a, b, r, nullptr);
    mpz_set_str(a, sa.c_str(), 10);
    mpz_set_str(b, sb.c_str(), 10);
    mpz_mul(r, a, b);
    GmpUse(GmpText(r, 10));
    mpz_clears(a, b, r, nullptr);
  }
}

// W2
void W2Ours(benchmark::State& state) {
  for (auto _ : state) {
    TRegFeld r;
    bool abortFlag = false;
    // The exponent is narrowed to 32 bits; the largest registered one, 100000000, is well below
    // the limit of 2147483647.
    BigPowerOf2(r, int32_t(state.range(0)), abortFlag);
    std::string s;
    BigToStr(s, r);
    Use(s);
  }
}
void W2Gmp(benchmark::State& state) {
  for (auto _ : state) {
    mpz_t r;
    mpz_init(r);
    // The power is computed from the two machine numbers directly, so the pass has no decimal text
    // to read and its text cost is the output alone.
    mpz_ui_pow_ui(r, 2, (unsigned long)state.range(0));
    GmpUse(GmpText(r, 10));
    mpz_clear(r);
  }
}

// W3
void W3Ours(benchmark::State& state) {
  for (auto _ : state) {
    TRegFeld r;
    bool abortFlag = false;
    // The same call as in FacOurs; here the decimal text is timed too, so at equal n the
    // difference between the two is the cost of BigToStr.
    BigFactorial(r, int32_t(state.range(0)), abortFlag);
    std::string s;
    BigToStr(s, r);
    Use(s);
  }
}
void W3Gmp(benchmark::State& state) {
  for (auto _ : state) {
    mpz_t r;
    mpz_init(r);
    mpz_fac_ui(r, (unsigned long)state.range(0));
    GmpUse(GmpText(r, 10));
    mpz_clear(r);
  }
}

// W10, W11 (k = n / Divisor), and without the text NCr2, NCr10 and Fac.
template <int Divisor, bool Printed>
void NCrOurs(benchmark::State& state) {
  // k is n / Divisor in integer division: n = 10000 gives k = 5000 for Divisor 2 and k = 1000 for
  // Divisor 10. As both choices are template parameters, each instance still has the plain
  // signature that Register takes.
  const int32_t n = int32_t(state.range(0));
  for (auto _ : state) {
    TRegFeld r;
    bool abortFlag = false;
    BigNCr(r, n, n / Divisor, abortFlag);
    if (Printed) {
      std::string s;
      BigToStr(s, r);
      Use(s);
    } else {
      // Without the text, the limb pointer is what keeps the result in use, so the coefficient
      // still has to be computed.
      benchmark::DoNotOptimize(r.data());
    }
  }
}
// Divisor and Printed must match those of the NCrOurs instance registered with it, or the pair
// would time different work.
template <int Divisor, bool Printed>
void NCrGmp(benchmark::State& state) {
  const unsigned long n = (unsigned long)state.range(0);
  for (auto _ : state) {
    mpz_t r;
    mpz_init(r);
    mpz_bin_uiui(r, n, n / Divisor);
    if (Printed) {
      GmpUse(GmpText(r, 10));
    } else {
      // An mpz_t is an array of one struct, so the arrow reaches its limb pointer directly.
      benchmark::DoNotOptimize(r->_mp_d);
    }
    mpz_clear(r);
  }
}
void FacOurs(benchmark::State& state) {
  for (auto _ : state) {
    TRegFeld r;
    bool abortFlag = false;
    BigFactorial(r, int32_t(state.range(0)), abortFlag);
    benchmark::DoNotOptimize(r.data());
  }
}
void FacGmp(benchmark::State& state) {
  for (auto _ : state) {
    mpz_t r;
    mpz_init(r);
    mpz_fac_ui(r, (unsigned long)state.range(0));
    benchmark::DoNotOptimize(r->_mp_d);
    mpz_clear(r);
  }
}

// W4
void W4Ours(benchmark::State& state) {
  // A dividend of 2n digits over a divisor of n digits gives a quotient of n or n + 1 digits and a
  // remainder of at most n, so both printed results are about as long as the divisor.
  const std::string sa = RandomDigits(2 * size_t(state.range(0)), 3);
  const std::string sb = RandomDigits(size_t(state.range(0)), 4);
  for (auto _ : state) {
    TRegFeld a, b, q, r;
    StrToBig(a, sa);
    StrToBig(b, sb);
    // The remainder is the last argument here, while mpz_tdiv_qr takes it second, right after the
    // quotient.
    BigDivMod(q, a, b, r);
    std::string s1, s2;
    BigToStr(s1, q);
    BigToStr(s2, r);
    Use(s1);
    Use(s2);
  }
}
void W4Gmp(benchmark::State& state) {
  const std::string sa = RandomDigits(2 * size_t(state.range(0)), 3);
  const std::string sb = RandomDigits(size_t(state.range(0)), 4);
  for (auto _ : state) {
    mpz_t a, b, q, r;
    mpz_inits(a, b, q, r, nullptr);
    mpz_set_str(a, sa.c_str(), 10);
    mpz_set_str(b, sb.c_str(), 10);
    // This division truncates towards zero. Both operands are positive, so the remainder is not
    // negative and the rounding direction makes no difference to the result.
    mpz_tdiv_qr(q, r, a, b);
    GmpUse(GmpText(q, 10));
    GmpUse(GmpText(r, 10));
    mpz_clears(a, b, q, r, nullptr);
  }
}

// W5
void W5Ours(benchmark::State& state) {
  const std::string sa = RandomDigits(size_t(state.range(0)), 5);
  for (auto _ : state) {
    TRegFeld a, cube;
    StrToBig(a, sa);
    TBigIntArray rootRem;
    bool negative = false, abortFlag = false, tooSmall = false;
    // One call delivers both parts: element 0 is printed as the root and element 1 as the
    // remainder, in the order of root and rem in W5Gmp.
    BigSqrtRem(rootRem, a, negative, abortFlag);
    BigRoot(cube, a, 3, tooSmall, negative, abortFlag);
    std::string s1, s2, s3;
    BigToStr(s1, rootRem[0]);
    BigToStr(s2, rootRem[1]);
    BigToStr(s3, cube);
    Use(s1);
    Use(s2);
    Use(s3);
  }
}
void W5Gmp(benchmark::State& state) {
  const std::string sa = RandomDigits(size_t(state.range(0)), 5);
  for (auto _ : state) {
    mpz_t a, root, rem, cube;
    mpz_inits(a, root, rem, cube, nullptr);
    mpz_set_str(a, sa.c_str(), 10);
    mpz_sqrtrem(root, rem, a);
    // The cube root is the truncated integer root, and its remainder is not asked for, unlike that
    // of the square root. For 100000 digits it has 33334 digits.
    mpz_root(cube, a, 3);
    GmpUse(GmpText(root, 10));
    GmpUse(GmpText(rem, 10));
    GmpUse(GmpText(cube, 10));
    mpz_clears(a, root, rem, cube, nullptr);
  }
}

// W5 split: the square root alone, and the n-th root alone for a small and
// a large degree, text in and out as above.
void W5SqrtOurs(benchmark::State& state) {
  // Seed 5 is shared by all root benchmarks, so at equal size they work on the same radicand and
  // their times can be set against those of the combined W5.
  const std::string sa = RandomDigits(size_t(state.range(0)), 5);
  for (auto _ : state) {
    TRegFeld a;
    StrToBig(a, sa);
    TBigIntArray rootRem;
    bool negative = false, abortFlag = false;
    BigSqrtRem(rootRem, a, negative, abortFlag);
    std::string s1, s2;
    BigToStr(s1, rootRem[0]);
    BigToStr(s2, rootRem[1]);
    Use(s1);
    Use(s2);
  }
}
void W5SqrtGmp(benchmark::State& state) {
  const std::string sa = RandomDigits(size_t(state.range(0)), 5);
  for (auto _ : state) {
    mpz_t a, root, rem;
    mpz_inits(a, root, rem, nullptr);
    mpz_set_str(a, sa.c_str(), 10);
    mpz_sqrtrem(root, rem, a);
    GmpUse(GmpText(root, 10));
    GmpUse(GmpText(rem, 10));
    mpz_clears(a, root, rem, nullptr);
  }
}
// The degree is a template parameter because a registered function receives only the state, whose
// single argument is already the digit count. It also sets the size of the result: 100000 digits
// give 50000 for degree 2 but 1000 for degree 100.
template <int32_t kDegree>
void W5RootOurs(benchmark::State& state) {
  const std::string sa = RandomDigits(size_t(state.range(0)), 5);
  for (auto _ : state) {
    TRegFeld a, root;
    StrToBig(a, sa);
    bool negative = false, abortFlag = false, tooSmall = false;
    BigRoot(root, a, kDegree, tooSmall, negative, abortFlag);
    std::string s;
    BigToStr(s, root);
    Use(s);
  }
}
template <int32_t kDegree>
void W5RootGmp(benchmark::State& state) {
  const std::string sa = RandomDigits(size_t(state.range(0)), 5);
  for (auto _ : state) {
    mpz_t a, root;
    mpz_inits(a, root, nullptr);
    mpz_set_str(a, sa.c_str(), 10);
    mpz_root(root, a, kDegree);
    GmpUse(GmpText(root, 10));
    mpz_clears(a, root, nullptr);
  }
}

// The roots alone, without text: the radicand is read before the loop.
void SqrtAloneOurs(benchmark::State& state) {
  TRegFeld a;
  // Reading the radicand costs a full decimal conversion, so it is done once ahead of the timed
  // loop. The passes share it, which requires that the root call leaves it unchanged.
  StrToBig(a, RandomDigits(size_t(state.range(0)), 5));
  for (auto _ : state) {
    TBigIntArray rootRem;
    bool negative = false, abortFlag = false;
    BigSqrtRem(rootRem, a, negative, abortFlag);
    benchmark::DoNotOptimize(rootRem.data());
  }
}
void SqrtAloneGmp(benchmark::State& state) {
  mpz_t a, root, rem;
  // The results live outside the loop too, so their storage carries over from one pass to the
  // next, and the clear comes after the clock has stopped.
  mpz_inits(a, root, rem, nullptr);
  mpz_set_str(a, RandomDigits(size_t(state.range(0)), 5).c_str(), 10);
  for (auto _ : state) {
    mpz_sqrtrem(root, rem, a);
    benchmark::DoNotOptimize(root->_mp_d);
  }
  mpz_clears(a, root, rem, nullptr);
}
template <int32_t kDegree>
void RootAloneOurs(benchmark::State& state) {
  TRegFeld a;
  // Same seed and digit count as in W5RootOurs, so subtracting this time from that one leaves the
  // share of the text conversions.
  StrToBig(a, RandomDigits(size_t(state.range(0)), 5));
  for (auto _ : state) {
    TRegFeld root;
    bool negative = false, abortFlag = false, tooSmall = false;
    BigRoot(root, a, kDegree, tooSmall, negative, abortFlag);
    benchmark::DoNotOptimize(root.data());
  }
}
template <int32_t kDegree>
void RootAloneGmp(benchmark::State& state) {
  mpz_t a, root;
  mpz_inits(a, root, nullptr);
  mpz_set_str(a, RandomDigits(size_t(state.range(0)), 5).c_str(), 10);
  for (auto _ : state) {
    mpz_root(root, a, kDegree);
    benchmark::DoNotOptimize(root->_mp_d);
  }
  mpz_clears(a, root, nullptr);
}

// W6
void W6Ours(benchmark::State& state) {
  const std::string sa = RandomDigits(size_t(state.range(0)), 6);
  for (auto _ : state) {
    TRegFeld a;
    StrToBig(a, sa);
    std::string s;
    // The output is longer than the input: about 3.32 binary digits per decimal digit, so 1000000
    // digits become some 3.3 million characters.
    BigToDual(s, a);
    Use(s);
  }
}
void W6Gmp(benchmark::State& state) {
  const std::string sa = RandomDigits(size_t(state.range(0)), 6);
  for (auto _ : state) {
    mpz_t a;
    mpz_init(a);
    mpz_set_str(a, sa.c_str(), 10);
    // GMP holds numbers in binary, so base 2 output is a linear walk over the limbs, and the pass
    // is mostly the decimal reading in mpz_set_str.
    GmpUse(GmpText(a, 2));
    mpz_clear(a);
  }
}

// W7
constexpr int32_t kW7Exponent = 2147483647;
// The size sets the length of the modulus, while base and exponent stay fixed. The exponent is
// 2^31 - 1, the largest int32_t, with all 31 bits set. The result is smaller than the modulus, so
// the printed text has at most that many digits.
void W7Ours(benchmark::State& state) {
  const std::string sm = RandomDigits(size_t(state.range(0)), 7);
  for (auto _ : state) {
    TRegFeld m, r;
    StrToBig(m, sm);
    BigPowerMod(r, BigConst[3], kW7Exponent, m);
    std::string s;
    BigToStr(s, r);
    Use(s);
  }
}
void W7Gmp(benchmark::State& state) {
  const std::string sm = RandomDigits(size_t(state.range(0)), 7);
  for (auto _ : state) {
    mpz_t m, b, r;
    mpz_inits(m, b, r, nullptr);
    mpz_set_str(m, sm.c_str(), 10);
    // The base is set inside the loop because b is created and cleared in every pass, like the
    // modulus and the result.
    mpz_set_ui(b, 3);
    mpz_powm_ui(r, b, (unsigned long)kW7Exponent, m);
    GmpUse(GmpText(r, 10));
    mpz_clears(m, b, r, nullptr);
  }
}

// W8
std::string RandomBits(size_t bits, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::string s(bits, '0');
  for (char& c : s) c = char('0' + (rng() & 1));
  // A leading 1 makes the number exactly as many bits long as the text, so the decimal length is
  // fixed to within a digit: 332193 bits are about 100000 decimal digits.
  s[0] = '1';
  return s;
}
void W8Ours(benchmark::State& state) {
  const std::string sa = RandomBits(size_t(state.range(0)), 8);
  for (auto _ : state) {
    TRegFeld a;
    // The reverse of W6: the binary text is packed into 32-bit words in linear time, then the
    // value is converted to base 10^9, which is where the work lies.
    DualToBig(a, sa);
    std::string s;
    BigToStr(s, a);
    Use(s);
  }
}
void W8Gmp(benchmark::State& state) {
  const std::string sa = RandomBits(size_t(state.range(0)), 8);
  for (auto _ : state) {
    mpz_t a;
    mpz_init(a);
    mpz_set_str(a, sa.c_str(), 2);
    GmpUse(GmpText(a, 10));
    mpz_clear(a);
  }
}

// W9
void W9Ours(benchmark::State& state) {
  const std::string sa = RandomDigits(size_t(state.range(0)), 9);
  const std::string sb = RandomDigits(size_t(state.range(0)), 10);
  for (auto _ : state) {
    TRegFeld a, b, r;
    StrToBig(a, sa);
    StrToBig(b, sb);
    // BigAnd converts both operands from base 10^9 to binary words and the result back, so this
    // pass times those three conversions far more than the combination of the words.
    BigAnd(r, a, b);
    std::string s;
    BigToStr(s, r);
    Use(s);
  }
}
void W9Gmp(benchmark::State& state) {
  const std::string sa = RandomDigits(size_t(state.range(0)), 9);
  const std::string sb = RandomDigits(size_t(state.range(0)), 10);
  for (auto _ : state) {
    mpz_t a, b, r;
    mpz_inits(a, b, r, nullptr);
    mpz_set_str(a, sa.c_str(), 10);
    mpz_set_str(b, sb.c_str(), 10);
    // The operands are already binary here, so the operation itself is linear and the decimal
    // reading and printing dominate the pass.
    mpz_and(r, a, b);
    GmpUse(GmpText(r, 10));
    mpz_clears(a, b, r, nullptr);
  }
}

using Fn = void (*)(benchmark::State&);

// Registers both sides for each size one after the other, so the two results of a pair stand next
// to each other in the output. The benchmark library appends the size to the name given here.
// UseRealTime bases the iteration count and the reported rates on wall-clock time, which also
// covers work done on other threads.
void Register(const char* workload, Fn ours, Fn gmp, std::initializer_list<int64_t> sizes) {
  for (int64_t n : sizes) {
    benchmark::RegisterBenchmark((std::string(workload) + "/ours").c_str(), ours)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string(workload) + "/gmp").c_str(), gmp)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

}  // namespace

// Registration has to be finished before RunSpecifiedBenchmarks, which runs only what is
// registered by then and matches the name filter.
int main(int argc, char** argv) {
  Register("W1", W1Ours, W1Gmp, {100000, 1000000, 10000000});
  Register("W2", W2Ours, W2Gmp, {10000000, 100000000});
  Register("W3", W3Ours, W3Gmp, {10000, 100000, 1000000});
  Register("W10", NCrOurs<2, true>, NCrGmp<2, true>, {10000, 100000, 1000000, 10000000});
  Register("W11", NCrOurs<10, true>, NCrGmp<10, true>, {10000, 100000, 1000000, 10000000});
  // Same functions and sizes as W10 with the text switched off, so the two rows together separate
  // the computation from the printing.
  Register("NCr2", NCrOurs<2, false>, NCrGmp<2, false>, {10000, 100000, 1000000, 10000000});
  Register("NCr10", NCrOurs<10, false>, NCrGmp<10, false>, {10000, 100000, 1000000, 10000000});
  Register("Fac", FacOurs, FacGmp, {10000, 100000, 1000000, 10000000});
  Register("W4", W4Ours, W4Gmp, {100000, 1000000});
  Register("W5", W5Ours, W5Gmp, {100000, 1000000});
  Register("W5sqrt", W5SqrtOurs, W5SqrtGmp, {100000, 1000000});
  Register("W5cbrt", W5RootOurs<3>, W5RootGmp<3>, {100000, 1000000});
  Register("W5root7", W5RootOurs<7>, W5RootGmp<7>, {100000, 1000000});
  Register("W5root100", W5RootOurs<100>, W5RootGmp<100>, {100000, 1000000});
  Register("Sqrt", SqrtAloneOurs, SqrtAloneGmp, {100000, 1000000});
  Register("Root3", RootAloneOurs<3>, RootAloneGmp<3>, {100000, 1000000});
  Register("Root7", RootAloneOurs<7>, RootAloneGmp<7>, {100000, 1000000});
  Register("Root100", RootAloneOurs<100>, RootAloneGmp<100>, {100000, 1000000});
  Register("W6", W6Ours, W6Gmp, {100000, 1000000});
  Register("W7", W7Ours, W7Gmp, {1000, 10000, 100000});
  // The sizes are counts of binary digits, chosen to match about 100000 and 1000000 decimal
  // digits.
  Register("W8", W8Ours, W8Gmp, {332193, 3321928});
  Register("W9", W9Ours, W9Gmp, {100000, 1000000});
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows from argv, so whatever is left is unknown; the
  // program then stops with code 1 before a long run starts.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
