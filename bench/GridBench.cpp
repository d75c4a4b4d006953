// Every operation of the window at the sizes 10^3 .. 10^8 digits (the text
// conversions from 10 digits up), the library's public operations beside the
// GMP call that does the same, on the same numbers, in one process:
//
//   Mul      a * b, both of n digits            mpz_mul
//   Sqr      a * a                              mpz_mul(r, a, a)
//   Div      2n digits by n digits, q and r     mpz_tdiv_qr
//   DivByD   n digits by D digits (long quotients of short divisors,
//            D = 100 .. 100000, and 216, 360, 576: divisors of
//            24, 40 and 64 full limbs), q and r  mpz_tdiv_qr
//   SqrtRem  square root and remainder          mpz_sqrtrem
//   Root3    cube root                          mpz_root(r, a, 3)
//   Gcd      gcd of two n-digit numbers         mpz_gcd
//   TextIn   decimal text to a number           mpz_set_str(z, s, 10)
//   TextOut  a number to decimal text           mpz_get_str(buffer, 10, z)
//   PowMod   random base and 31-bit exponent,   mpz_powm
//            modulus of n digits
//
// Each benchmark is named Grid/<op>/<ours|gmp>/<digits>; bench/ratios.py
// pairs them and prints the sizes as columns. Both sides write into a
// destination kept across iterations (GMP's mpz_t, our TRegFeld or string),
// and GMP's text goes into a buffer allocated beforehand, its fastest way.
//
// The operands of a size are made once and shared by every operation and by
// both sides. After its timed loop each benchmark reduces its result modulo
// a prime and compares with the other side's, when that has run: a pair that
// disagrees is reported as an error instead of a time.
//
//   grid_bench --benchmark_filter='^Grid/Mul/' --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kernels/BigMag.h"
#include "uBigIntCore.h"

namespace {

// A random number of exactly `digits` decimal digits, both as our limbs and
// as a GMP number of the same value.
struct Operand {
  TRegFeld ours;
  mpz_t gmp;
  Operand() { mpz_init(gmp); }
  ~Operand() { mpz_clear(gmp); }
  Operand(const Operand&) = delete;
  Operand& operator=(const Operand&) = delete;
};

constexpr int32_t kCheckPrime = 999999937;

uint32_t Residue(const TRegFeld& a) {
  TRegFeld q;
  int32_t r = 0;
  BigDivModInt(q, a, kCheckPrime, r);
  return uint32_t(r);
}
uint32_t Residue(const mpz_t z) { return uint32_t(mpz_fdiv_ui(z, kCheckPrime)); }

// GMP's copy goes through our radix conversion to binary words: mpz_set_str
// would take minutes for the largest operands, and the check below would
// catch a fault of either side.
void ToGmp(mpz_t z, const TRegFeld& a) {
  const mag::Mag m(a.begin(), a.end());
  const std::vector<uint32_t> words = mag::ToBinaryWords(m);
  mpz_import(z, words.size(), -1, sizeof(uint32_t), 0, 0, words.data());
}

const Operand& Number(int64_t digits, uint64_t seed, bool coprimeToTen = false) {
  static std::map<std::tuple<int64_t, uint64_t, bool>, std::unique_ptr<Operand>> cache;
  auto& slot = cache[{digits, seed, coprimeToTen}];
  if (slot) return *slot;
  slot = std::make_unique<Operand>();
  std::mt19937_64 rng(seed * 1000003 + uint64_t(digits));
  const size_t limbs = size_t(digits + 8) / 9;
  TRegFeld& a = slot->ours;
  a.resize(limbs);
  for (int32_t& x : a) x = int32_t(rng() % uint64_t(BigBase));
  int32_t low = 1;  // the top limb has digits - 9 (limbs - 1) digits
  for (int64_t i = 1; i < digits - 9 * int64_t(limbs - 1); ++i) low *= 10;
  a.back() = low + int32_t(rng() % uint64_t(9 * int64_t(low)));
  if (coprimeToTen) a[0] = a[0] / 10 * 10 + "1379"[rng() % 4] - '0';
  ToGmp(slot->gmp, a);
  if (Residue(a) != Residue(slot->gmp) || mpz_fdiv_ui(slot->gmp, BigBase) != uint32_t(a[0]) ||
      int64_t(mpz_sizeinbase(slot->gmp, 10)) < digits) {
    std::fprintf(stderr, "operand of %lld digits differs between the two sides\n",
                 (long long)digits);
    std::exit(1);
  }
  return *slot;
}

const std::string& Text(int64_t digits, uint64_t seed) {
  static std::map<std::pair<int64_t, uint64_t>, std::string> cache;
  std::string& s = cache[{digits, seed}];
  if (s.empty()) BigToStr(s, Number(digits, seed).ours);
  return s;
}

// The residues of the side that ran first, by benchmark name without the side.
bool Agrees(benchmark::State& state, const char* op, std::vector<uint64_t> residues) {
  static std::map<std::pair<std::string, int64_t>, std::vector<uint64_t>> seen;
  auto [it, first] = seen.emplace(std::make_pair(std::string(op), state.range(0)), residues);
  if (first || it->second == residues) return true;
  state.SkipWithError("result differs from GMP's");
  return false;
}

using Ours = void (*)(benchmark::State&);

// Seeds: 1 and 2 the factors and gcd operands, 3 the dividend (2n digits),
// 4 the modular power's base.


// The rows of an operation on the column's two numbers (seeds 1 and 2).
template <void (*kOp)(TRegFeld&, const TRegFeld&, const TRegFeld&), const char* kName>
void TwoNumbersOurs(benchmark::State& state) {
  const auto& a = Number(state.range(0), 1).ours;
  const auto& b = Number(state.range(0), 2).ours;
  TRegFeld r;
  for (auto _ : state) {
    kOp(r, a, b);
    benchmark::DoNotOptimize(r.data());
  }
  Agrees(state, kName, {Residue(r)});
}
template <void (*kOp)(mpz_ptr, mpz_srcptr, mpz_srcptr), const char* kName>
void TwoNumbersGmp(benchmark::State& state) {
  const auto& a = Number(state.range(0), 1).gmp;
  const auto& b = Number(state.range(0), 2).gmp;
  mpz_t r;
  mpz_init(r);
  for (auto _ : state) {
    kOp(r, a, b);
    benchmark::DoNotOptimize(r->_mp_d);
  }
  Agrees(state, kName, {Residue(r)});
  mpz_clear(r);
}
constexpr char kMul[] = "Mul";
constexpr char kGcd[] = "Gcd";

void SqrOurs(benchmark::State& state) {
  const auto& a = Number(state.range(0), 1).ours;
  TRegFeld r;
  for (auto _ : state) {
    BigSqr(r, a);
    benchmark::DoNotOptimize(r.data());
  }
  Agrees(state, "Sqr", {Residue(r)});
}
void SqrGmp(benchmark::State& state) {
  const auto& a = Number(state.range(0), 1).gmp;
  mpz_t r;
  mpz_init(r);
  for (auto _ : state) {
    mpz_mul(r, a, a);
    benchmark::DoNotOptimize(r->_mp_d);
  }
  Agrees(state, "Sqr", {Residue(r)});
  mpz_clear(r);
}

void DivOurs(benchmark::State& state) {
  const auto& a = Number(2 * state.range(0), 3).ours;
  const auto& b = Number(state.range(0), 2).ours;
  TRegFeld q, r;
  for (auto _ : state) {
    BigDivMod(q, a, b, r);
    benchmark::DoNotOptimize(q.data());
  }
  Agrees(state, "Div", {Residue(q), Residue(r)});
}
void DivGmp(benchmark::State& state) {
  const auto& a = Number(2 * state.range(0), 3).gmp;
  const auto& b = Number(state.range(0), 2).gmp;
  mpz_t q, r;
  mpz_inits(q, r, nullptr);
  for (auto _ : state) {
    mpz_tdiv_qr(q, r, a, b);
    benchmark::DoNotOptimize(q->_mp_d);
  }
  Agrees(state, "Div", {Residue(q), Residue(r)});
  mpz_clears(q, r, nullptr);
}

// A long quotient: the dividend of the column's size, the divisor of kDivisor
// digits. The names carry the divisor's size, the row of the table.
template <int64_t kDivisor, const char* kName>
void ShortDivisorOurs(benchmark::State& state) {
  const auto& a = Number(state.range(0), 3).ours;
  const auto& b = Number(kDivisor, 2).ours;
  TRegFeld q, r;
  for (auto _ : state) {
    BigDivMod(q, a, b, r);
    benchmark::DoNotOptimize(q.data());
  }
  Agrees(state, kName, {Residue(q), Residue(r)});
}
template <int64_t kDivisor, const char* kName>
void ShortDivisorGmp(benchmark::State& state) {
  const auto& a = Number(state.range(0), 3).gmp;
  const auto& b = Number(kDivisor, 2).gmp;
  mpz_t q, r;
  mpz_inits(q, r, nullptr);
  for (auto _ : state) {
    mpz_tdiv_qr(q, r, a, b);
    benchmark::DoNotOptimize(q->_mp_d);
  }
  Agrees(state, kName, {Residue(q), Residue(r)});
  mpz_clears(q, r, nullptr);
}
constexpr char kDivBy100[] = "DivBy100", kDivBy1000[] = "DivBy1000", kDivBy10000[] = "DivBy10000",
               kDivBy100000[] = "DivBy100000", kDivBy216[] = "DivBy216", kDivBy360[] = "DivBy360",
               kDivBy576[] = "DivBy576";

void SqrtRemOurs(benchmark::State& state) {
  const auto& a = Number(state.range(0), 1).ours;
  TBigIntArray rootRem;
  for (auto _ : state) {
    bool negative = false, abortFlag = false;
    BigSqrtRem(rootRem, a, negative, abortFlag);
    benchmark::DoNotOptimize(rootRem.data());
  }
  Agrees(state, "SqrtRem", {Residue(rootRem[0]), Residue(rootRem[1])});
}
void SqrtRemGmp(benchmark::State& state) {
  const auto& a = Number(state.range(0), 1).gmp;
  mpz_t s, r;
  mpz_inits(s, r, nullptr);
  for (auto _ : state) {
    mpz_sqrtrem(s, r, a);
    benchmark::DoNotOptimize(s->_mp_d);
  }
  Agrees(state, "SqrtRem", {Residue(s), Residue(r)});
  mpz_clears(s, r, nullptr);
}

void Root3Ours(benchmark::State& state) {
  const auto& a = Number(state.range(0), 1).ours;
  TRegFeld r;
  for (auto _ : state) {
    bool negative = false, abortFlag = false, tooSmall = false;
    BigRoot(r, a, 3, tooSmall, negative, abortFlag);
    benchmark::DoNotOptimize(r.data());
  }
  Agrees(state, "Root3", {Residue(r)});
}
void Root3Gmp(benchmark::State& state) {
  const auto& a = Number(state.range(0), 1).gmp;
  mpz_t r;
  mpz_init(r);
  for (auto _ : state) {
    mpz_root(r, a, 3);
    benchmark::DoNotOptimize(r->_mp_d);
  }
  Agrees(state, "Root3", {Residue(r)});
  mpz_clear(r);
}


void TextInOurs(benchmark::State& state) {
  const std::string& s = Text(state.range(0), 1);
  TRegFeld r;
  for (auto _ : state) {
    StrToBig(r, s);
    benchmark::DoNotOptimize(r.data());
  }
  Agrees(state, "TextIn", {Residue(r)});
}
void TextInGmp(benchmark::State& state) {
  const std::string& s = Text(state.range(0), 1);
  mpz_t r;
  mpz_init(r);
  for (auto _ : state) {
    mpz_set_str(r, s.c_str(), 10);
    benchmark::DoNotOptimize(r->_mp_d);
  }
  Agrees(state, "TextIn", {Residue(r)});
  mpz_clear(r);
}

uint64_t Hash(std::string_view s) { return std::hash<std::string_view>()(s); }

void TextOutOurs(benchmark::State& state) {
  const auto& a = Number(state.range(0), 1).ours;
  std::string s;
  for (auto _ : state) {
    BigToStr(s, a);
    benchmark::DoNotOptimize(s.data());
  }
  Agrees(state, "TextOut", {Hash(s)});
}
void TextOutGmp(benchmark::State& state) {
  const auto& a = Number(state.range(0), 1).gmp;
  std::vector<char> buffer(mpz_sizeinbase(a, 10) + 2);
  for (auto _ : state) {
    mpz_get_str(buffer.data(), 10, a);
    benchmark::DoNotOptimize(buffer.data());
  }
  Agrees(state, "TextOut", {Hash(buffer.data())});
}

// The exponent: 31 random bits with the top one set, the widest the
// library's modular power takes. The modulus ends in 1, 3, 7 or 9, so that
// both sides take their direct Montgomery path; the base is a random number
// one digit shorter than the modulus.
int32_t PowModExponent(int64_t digits) {
  std::mt19937_64 rng(uint64_t(digits) * 7919);
  return int32_t((rng() & 0x3fffffff) | 0x40000000);
}
void PowModOurs(benchmark::State& state) {
  const auto& m = Number(state.range(0), 5, true).ours;
  const auto& a = Number(state.range(0) - 1, 4).ours;
  const int32_t e = PowModExponent(state.range(0));
  TRegFeld r;
  for (auto _ : state) {
    BigPowerMod(r, a, e, m);
    benchmark::DoNotOptimize(r.data());
  }
  Agrees(state, "PowMod", {Residue(r)});
}
void PowModGmp(benchmark::State& state) {
  const auto& m = Number(state.range(0), 5, true).gmp;
  const auto& a = Number(state.range(0) - 1, 4).gmp;
  mpz_t e, r;
  mpz_inits(e, r, nullptr);
  mpz_set_ui(e, (unsigned long)PowModExponent(state.range(0)));
  for (auto _ : state) {
    mpz_powm(r, a, e, m);
    benchmark::DoNotOptimize(r->_mp_d);
  }
  Agrees(state, "PowMod", {Residue(r)});
  mpz_clears(e, r, nullptr);
}

void Register(const char* op, Ours ours, Ours gmp, std::initializer_list<int64_t> sizes) {
  for (int64_t n : sizes) {
    const std::string name = std::string("Grid/") + op;
    benchmark::RegisterBenchmark((name + "/ours").c_str(), ours)
        ->Arg(n)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((name + "/gmp").c_str(), gmp)
        ->Arg(n)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto kGrid = {int64_t(1000), int64_t(10000), int64_t(100000), int64_t(1000000),
                      int64_t(10000000), int64_t(100000000)};
  const auto kText = {int64_t(10),      int64_t(100),      int64_t(1000),
                      int64_t(10000),   int64_t(100000),   int64_t(1000000),
                      int64_t(10000000), int64_t(100000000)};
  Register(kMul, TwoNumbersOurs<BigMul, kMul>, TwoNumbersGmp<mpz_mul, kMul>, kGrid);
  Register("Sqr", SqrOurs, SqrGmp, kGrid);
  Register("Div", DivOurs, DivGmp, kGrid);
  Register(kDivBy100, ShortDivisorOurs<100, kDivBy100>, ShortDivisorGmp<100, kDivBy100>,
           {10000, 100000, 1000000});
  Register(kDivBy216, ShortDivisorOurs<216, kDivBy216>, ShortDivisorGmp<216, kDivBy216>,
           {10000, 100000, 1000000});
  Register(kDivBy360, ShortDivisorOurs<360, kDivBy360>, ShortDivisorGmp<360, kDivBy360>,
           {10000, 100000, 1000000});
  Register(kDivBy576, ShortDivisorOurs<576, kDivBy576>, ShortDivisorGmp<576, kDivBy576>,
           {10000, 100000, 1000000});
  Register(kDivBy1000, ShortDivisorOurs<1000, kDivBy1000>, ShortDivisorGmp<1000, kDivBy1000>,
           {10000, 100000, 1000000});
  Register(kDivBy10000, ShortDivisorOurs<10000, kDivBy10000>, ShortDivisorGmp<10000, kDivBy10000>,
           {100000, 1000000});
  Register(kDivBy100000, ShortDivisorOurs<100000, kDivBy100000>,
           ShortDivisorGmp<100000, kDivBy100000>, {1000000});
  Register("SqrtRem", SqrtRemOurs, SqrtRemGmp, kGrid);
  Register("Root3", Root3Ours, Root3Gmp, kGrid);
  Register(kGcd, TwoNumbersOurs<BigGcd, kGcd>, TwoNumbersGmp<mpz_gcd, kGcd>, kGrid);
  Register("TextIn", TextInOurs, TextInGmp, kText);
  Register("TextOut", TextOutOurs, TextOutGmp, kText);
  Register("PowMod", PowModOurs, PowModGmp, {5000, 10000, 20000});
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
