// The magnitude kernels at chosen sizes, each beside the GMP operation of the
// same size, for the threshold sweeps and the multiplication-alone figures.
//
//   kernel_bench --benchmark_filter=Mul/ --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <random>
#include <utility>

#include "RandomMag.h"
#include "kernels/MagInternal.h"
#include "kernels/MagThresholds.h"

namespace {

using mag::Mag;
using mag::detail::MulAlgorithm;

using testsupport::RandomMag;

// A random GMP number of about the same size as `limbs` decimal limbs.
void RandomMpz(mpz_t z, size_t limbs, uint64_t seed) {
  gmp_randstate_t state;
  gmp_randinit_default(state);
  gmp_randseed_ui(state, seed);
  mpz_urandomb(z, state, mp_bitcnt_t(limbs * 29.897352853986263));
  mpz_setbit(z, mp_bitcnt_t(limbs * 29.897352853986263));
  gmp_randclear(state);
}

void Ours(benchmark::State& state, MulAlgorithm algorithm, bool square) {
  const size_t n = size_t(state.range(0));
  const size_t m = state.range(1) > 0 ? size_t(state.range(1)) : n;
  Mag a = RandomMag(n, 1), b = RandomMag(m, 2);
  for (auto _ : state) {
    Mag r = square ? mag::detail::SqrWith(algorithm, a) : mag::detail::MulWith(algorithm, a, b);
    benchmark::DoNotOptimize(r.data());
  }
}

void MulLadder(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  const size_t m = state.range(1) > 0 ? size_t(state.range(1)) : n;
  Mag a = RandomMag(n, 1), b = RandomMag(m, 2);
  for (auto _ : state) {
    Mag r = mag::Mul(a, b);
    benchmark::DoNotOptimize(r.data());
  }
}

void SqrLadder(benchmark::State& state) {
  Mag a = RandomMag(size_t(state.range(0)), 1);
  for (auto _ : state) {
    Mag r = mag::Sqr(a);
    benchmark::DoNotOptimize(r.data());
  }
}

// The transform product of two numbers of range(0) limbs on range(1)
// threads, every pass of at least 2^range(2) words going to the threads:
// the sweep for Cutoffs::parallelWords.
void ThreadedNtt(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  Mag a = RandomMag(n, 1), b = RandomMag(n, 2);
  const size_t threads = mag::Threads();
  mag::SetThreads(size_t(state.range(1)));
  const size_t oldWords = mag::detail::SetParallelWords(size_t(1) << state.range(2));
  for (auto _ : state) {
    Mag r = mag::detail::MulWith(MulAlgorithm::kNtt, a, b);
    benchmark::DoNotOptimize(r.data());
  }
  mag::detail::SetParallelWords(oldWords);
  mag::SetThreads(threads);
}

void MulGmp(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  const size_t m = state.range(1) > 0 ? size_t(state.range(1)) : n;
  mpz_t a, b, r;
  mpz_inits(a, b, r, nullptr);
  RandomMpz(a, n, 1);
  RandomMpz(b, m, 2);
  for (auto _ : state) {
    mpz_mul(r, a, b);
    benchmark::DoNotOptimize(r->_mp_d);
  }
  mpz_clears(a, b, r, nullptr);
}

void Schoolbook(benchmark::State& s) { Ours(s, MulAlgorithm::kSchoolbook, false); }
void Karatsuba(benchmark::State& s) { Ours(s, MulAlgorithm::kKaratsuba, false); }
void Ntt(benchmark::State& s) { Ours(s, MulAlgorithm::kNtt, false); }
void SqrSchoolbook(benchmark::State& s) { Ours(s, MulAlgorithm::kSchoolbook, true); }
void SqrKaratsuba(benchmark::State& s) { Ours(s, MulAlgorithm::kKaratsuba, true); }
void SqrNtt(benchmark::State& s) { Ours(s, MulAlgorithm::kNtt, true); }

void SweepArgs(benchmark::internal::Benchmark* b, std::initializer_list<int64_t> sizes) {
  for (int64_t n : sizes) b->Args({n, 0});
}

void KaratsubaSweep(benchmark::internal::Benchmark* b) {
  SweepArgs(b, {16, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 384, 416, 448, 480, 512});
}
void NttSweep(benchmark::internal::Benchmark* b) {
  SweepArgs(b, {256, 384, 512, 768, 1024, 1112, 1280, 1450, 1600, 2048, 4096});
}

// Division of 2n limbs by n limbs (range(0) = n), or of range(0) limbs by
// range(1); the Newton division with its cut-off lowered so that it runs at
// every size of the sweep.
void DivWith(benchmark::State& state, bool newton) {
  const size_t n = size_t(state.range(1) > 0 ? state.range(1) : state.range(0));
  const size_t m = state.range(1) > 0 ? size_t(state.range(0)) : 2 * n;
  Mag a = RandomMag(m, 3), b = RandomMag(n, 4);
  mag::Cutoffs cutoffs = mag::CurrentCutoffs();
  if (newton) cutoffs.newtonDiv = 16;
  const mag::ScopedCutoffs scope(cutoffs);
  for (auto _ : state) {
    Mag q, r;
    if (newton)
      mag::detail::DivModNewton(q, r, a, b);
    else
      mag::detail::DivModKnuth(q, r, a, b);
    benchmark::DoNotOptimize(q.data());
  }
}
void DivKnuth(benchmark::State& s) { DivWith(s, false); }
void DivNewton(benchmark::State& s) { DivWith(s, true); }

// Division of range(0) limbs by range(1) limbs (2n by n when range(1) is 0).
void DivLadder(benchmark::State& state) {
  const size_t n = size_t(state.range(1) > 0 ? state.range(1) : state.range(0));
  const size_t m = state.range(1) > 0 ? size_t(state.range(0)) : 2 * n;
  Mag a = RandomMag(m, 3), b = RandomMag(n, 4);
  for (auto _ : state) {
    Mag q, r;
    mag::DivMod(q, r, a, b);
    benchmark::DoNotOptimize(q.data());
  }
}

void DivGmp(benchmark::State& state) {
  const size_t n = size_t(state.range(1) > 0 ? state.range(1) : state.range(0));
  const size_t m = state.range(1) > 0 ? size_t(state.range(0)) : 2 * n;
  mpz_t a, b, q, r;
  mpz_inits(a, b, q, r, nullptr);
  RandomMpz(a, m, 3);
  RandomMpz(b, n, 4);
  for (auto _ : state) {
    mpz_tdiv_qr(q, r, a, b);
    benchmark::DoNotOptimize(q->_mp_d);
  }
  mpz_clears(a, b, q, r, nullptr);
}

// The gcd of two random numbers of n limbs (ours: the kernel's reduction down
// to zero; GMP: mpz_gcd of numbers of the same size).
void GcdOurs(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  const Mag a = RandomMag(n, 5), b = RandomMag(n, 6);
  for (auto _ : state) {
    Mag x = std::max(a, b, [](const Mag& u, const Mag& v) { return mag::Compare(u, v) < 0; });
    Mag y = mag::Compare(a, b) < 0 ? a : b;
    mag::GcdReduce(x, y, 1);
    benchmark::DoNotOptimize(x.data());
  }
}

// The same with the cut-offs of the arguments (limbs, halfGcd, halfGcdBase
// and, for the binary words' sweep, binaryGcdFrom, binaryGcdBelow; in limbs
// only otherwise), for the sweeps of MagThresholds.h.
void GcdReduceTimed(benchmark::State& state, const mag::detail::GcdCutoffs& cutoffs) {
  const size_t n = size_t(state.range(0));
  const Mag a = RandomMag(n, 5), b = RandomMag(n, 6);
  for (auto _ : state) {
    Mag x = std::max(a, b, [](const Mag& u, const Mag& v) { return mag::Compare(u, v) < 0; });
    Mag y = mag::Compare(a, b) < 0 ? a : b;
    mag::detail::GcdReduceWith(x, y, 1, cutoffs);
    benchmark::DoNotOptimize(x.data());
  }
}

void GcdCutoffs(benchmark::State& state) {
  GcdReduceTimed(state, {size_t(state.range(1)), size_t(state.range(2)), 0, 0});
}

void GcdWordsCutoffs(benchmark::State& state) {
  GcdReduceTimed(state, {size_t(state.range(1)), size_t(state.range(2)), size_t(state.range(3)),
                         size_t(state.range(4))});
}

// A product of two numbers of range(0) limbs (range(2) = 1 for the square)
// through the ladder with the transform from the shortest lengths on and
// Cutoffs::nttWrap at range(1): 0 takes the next transform length up, a
// large value the length below with the limbs past it wrapped (the sweep for
// nttWrap).
void NttWrap(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  mag::Cutoffs cutoffs = mag::CurrentCutoffs();
  cutoffs.nttLoneMul = cutoffs.nttSqr = cutoffs.nttMul = 0;
  cutoffs.nttWrap = size_t(state.range(1));
  cutoffs.nttWrapPart = cutoffs.nttWrapPartThree = 2;
  const mag::ScopedCutoffs scope(cutoffs);
  Mag a = RandomMag(n, 1), b = RandomMag(n, 2);
  for (auto _ : state) {
    Mag r = state.range(2) != 0 ? mag::Sqr(a) : mag::Mul(a, b);
    benchmark::DoNotOptimize(r.data());
  }
}
// A product (range(2) = 1: square) of two numbers of range(0) limbs through
// the ladder, range(1) = 0 with the transform off below the longest
// lengths (Karatsuba's steps), 1 with it from the shortest lengths on,
// wrapped where nttWrap allows: the sweep for nttLoneMul, nttSqr and the
// power-of-two cut-offs nttLoneMulTwo and nttSqrTwo.
void LadderChoice(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  mag::Cutoffs cutoffs = mag::CurrentCutoffs();
  const size_t from = state.range(1) != 0 ? 0 : size_t(1) << 30;
  cutoffs.nttLoneMul = cutoffs.nttSqr = cutoffs.nttLoneMulTwo = cutoffs.nttSqrTwo = from;
  if (state.range(1) != 0) cutoffs.nttMul = 0;
  const mag::ScopedCutoffs scope(cutoffs);
  Mag a = RandomMag(n, 1), b = RandomMag(n, 2);
  for (auto _ : state) {
    Mag r = state.range(2) != 0 ? mag::Sqr(a) : mag::Mul(a, b);
    benchmark::DoNotOptimize(r.data());
  }
}
void LadderChoiceSweep(benchmark::internal::Benchmark* b) {
  for (int64_t square : {0, 1})
    for (int64_t n : {480, 512, 528, 544, 576, 608, 640, 672, 720, 736, 768, 784, 800, 816, 850})
      for (int64_t transform : {0, 1}) b->Args({n, transform, square});
}

void NttWrapSweep(benchmark::internal::Benchmark* b) {
  // 2n = t + w limbs, w past the transform length t.
  for (int64_t square : {0, 1})
    for (int64_t t : {1024, 1536, 2048, 3072, 4096, 8192})
      for (int64_t w : {32, 128, 256, 384, 512, 768})
        if (2 * w <= t)
          for (int64_t wrap : {0, 1 << 20}) b->Args({(t + w) / 2, wrap, square});
}

void GcdBaseSweep(benchmark::internal::Benchmark* b) {
  for (int64_t n : {1112, 11112})
    for (int64_t base : {8, 16, 24, 32, 48, 64, 96, 128, 192}) b->Args({n, 200, base});
}
void GcdHalfSweep(benchmark::internal::Benchmark* b) {
  for (int64_t n : {300, 600, 1112})
    for (int64_t half : {100, 150, 200, 300, 400, 600, 1000000}) b->Args({n, half, 48});
}

// The binary words' range: from 30 (or every size) up to binaryGcdBelow,
// the range's ends against the limbs alone.
void GcdBinarySweep(benchmark::internal::Benchmark* b) {
  const int64_t half = int64_t(mag::thresholds::kDefaults.halfGcd);
  const int64_t base = int64_t(mag::thresholds::kDefaults.halfGcdBase);
  for (int64_t n : {20, 50, 111, 300, 600, 1112, 2000, 3000}) {
    b->Args({n, half, base, 0, 0});
    for (int64_t below : {600, 1112, 1500, 2000}) b->Args({n, half, base, 30, below});
    b->Args({n, half, base, 2, 1500});
  }
}

void GcdGmp(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  mpz_t a, b, r;
  mpz_inits(a, b, r, nullptr);
  RandomMpz(a, n, 5);
  RandomMpz(b, n, 6);
  for (auto _ : state) {
    mpz_gcd(r, a, b);
    benchmark::DoNotOptimize(r->_mp_d);
  }
  mpz_clears(a, b, r, nullptr);
}

// Dividend and divisor limbs: 2*10^6 by 10^6 and 2*10^7 by 10^7 digits, then
// long quotients of short divisors (10^7 by 10^5, 10^6 by 10^3, 10^5 by 10^4
// digits).
constexpr std::pair<int64_t, int64_t> kDivSizes[] = {
    {222224, 111112}, {2222224, 1111112}, {1111112, 11112}, {111112, 112}, {11112, 1112}};

void DivSweep(benchmark::internal::Benchmark* b) {
  SweepArgs(b, {24, 32, 64, 111, 200, 556, 1112, 1500, 1800, 2000, 2500, 4000});
  // Long quotients around newtonLongDiv's rule, dividend by divisor limbs.
  for (const auto& [m, n] : {std::pair<int64_t, int64_t>{4500, 900}, {9900, 900}, {5000, 1000}, {11000, 1000},
                             {5560, 1112}, {7784, 1112}, {12232, 1112}, {6000, 1200}, {5200, 1300},
                             {3400, 1700}, {111112, 1112}})
    b->Args({m, n});
}

}  // namespace

BENCHMARK(DivKnuth)->Name("Sweep/DivKnuth")->Apply(DivSweep);
BENCHMARK(DivNewton)->Name("Sweep/DivNewton")->Apply(DivSweep);

namespace {

// Long quotients of divisors up to 15 limbs, range(0) by range(1) limbs: in
// pieces side by side from lanePiece limbs on (DivPieces), or as one chain
// (DivWhole), which lanePiece's figures compare.
void DivShortWith(benchmark::State& state, bool pieces) {
  Mag a = RandomMag(size_t(state.range(0)), 3), b = RandomMag(size_t(state.range(1)), 4);
  mag::Cutoffs cutoffs = mag::CurrentCutoffs();
  cutoffs.lanePiece = pieces ? 2 : size_t(-1);
  const mag::ScopedCutoffs scope(cutoffs);
  for (auto _ : state) {
    Mag q, r;
    mag::detail::DivModKnuth(q, r, a, b);
    benchmark::DoNotOptimize(q.data());
  }
}
void DivPieces(benchmark::State& s) { DivShortWith(s, true); }
void DivWhole(benchmark::State& s) { DivShortWith(s, false); }
void DivShortSweep(benchmark::internal::Benchmark* b) {
  for (int64_t n : {3, 6, 12, 15})
    for (int64_t m : {400, 600, 800, 1000, 1112, 11112}) b->Args({m, n});
}

}  // namespace

BENCHMARK(DivPieces)->Name("Sweep/DivPieces")->Apply(DivShortSweep);
BENCHMARK(DivWhole)->Name("Sweep/DivWhole")->Apply(DivShortSweep);
// Each size ours and then GMP's, so the two of a size meet the same load.
const bool kDivRegistered = [] {
  for (const auto& [m, n] : kDivSizes) {
    benchmark::RegisterBenchmark("Div/ours", DivLadder)->Args({m, n})->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Div/gmp", DivGmp)->Args({m, n})->Unit(benchmark::kMillisecond);
  }
  return true;
}();

// 10^4, 10^5 and 10^6 digits.
BENCHMARK(GcdOurs)->Name("Gcd/ours")->Arg(1112)->Arg(11112)->Arg(111112)->Unit(benchmark::kMillisecond);
BENCHMARK(GcdGmp)->Name("Gcd/gmp")->Arg(1112)->Arg(11112)->Arg(111112)->Unit(benchmark::kMillisecond);

BENCHMARK(GcdCutoffs)->Name("Sweep/GcdBase")->Apply(GcdBaseSweep)->Unit(benchmark::kMicrosecond);
BENCHMARK(GcdCutoffs)->Name("Sweep/GcdHalf")->Apply(GcdHalfSweep)->Unit(benchmark::kMicrosecond);
BENCHMARK(GcdWordsCutoffs)->Name("Sweep/GcdBinary")->Apply(GcdBinarySweep)->Unit(benchmark::kMicrosecond);

// The square root of range(0) limbs with the digit-by-digit root up to twice
// range(1) limbs, for the sweep of Cutoffs::sqrtSchoolbook.
void SqrtCutoff(benchmark::State& state) {
  mag::Cutoffs cutoffs = mag::CurrentCutoffs();
  cutoffs.sqrtSchoolbook = size_t(state.range(1));
  const mag::ScopedCutoffs scope(cutoffs);
  const Mag a = RandomMag(size_t(state.range(0)), 7);
  for (auto _ : state) {
    Mag s, r;
    mag::SqrtRem(s, r, a);
    benchmark::DoNotOptimize(s.data());
  }
}
void SqrtSweep(benchmark::internal::Benchmark* b) {
  for (int64_t n : {60, 112, 200, 300, 556, 1112, 11112})
    for (int64_t cut : {16, 32, 48, 64, 96, 128, 160, 192, 256}) b->Args({n, cut});
}
BENCHMARK(SqrtCutoff)->Name("Sweep/Sqrt")->Apply(SqrtSweep)->Unit(benchmark::kMicrosecond);

void ThreadSweep(benchmark::internal::Benchmark* b) {
  for (int64_t limbs : {2048, 4096, 8192, 16384, 32768, 65536})
    for (int64_t threads : {1, 2, 8})
      for (int64_t words : {10, 12, 14})
        if (threads > 1 || words == 10) b->Args({limbs, threads, words});
}
BENCHMARK(ThreadedNtt)->Name("Sweep/Threads")->Apply(ThreadSweep)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK(NttWrap)->Name("Sweep/NttWrap")->Apply(NttWrapSweep)->Unit(benchmark::kMicrosecond);
BENCHMARK(LadderChoice)->Name("Sweep/Ladder")->Apply(LadderChoiceSweep)->Unit(benchmark::kMicrosecond);
BENCHMARK(Schoolbook)->Name("Sweep/Schoolbook")->Apply(KaratsubaSweep);
BENCHMARK(Karatsuba)->Name("Sweep/Karatsuba")->Apply(KaratsubaSweep);
BENCHMARK(SqrSchoolbook)->Name("Sweep/SqrSchoolbook")->Apply(KaratsubaSweep);
BENCHMARK(SqrKaratsuba)->Name("Sweep/SqrKaratsuba")->Apply(KaratsubaSweep);
BENCHMARK(Ntt)->Name("Sweep/NttSmall")->Apply(KaratsubaSweep);
BENCHMARK(SqrNtt)->Name("Sweep/SqrNttSmall")->Apply(KaratsubaSweep);
BENCHMARK(Karatsuba)->Name("Sweep/KaratsubaBig")->Apply(NttSweep);
BENCHMARK(Ntt)->Name("Sweep/Ntt")->Apply(NttSweep);
BENCHMARK(SqrKaratsuba)->Name("Sweep/SqrKaratsubaBig")->Apply(NttSweep);
BENCHMARK(SqrNtt)->Name("Sweep/SqrNtt")->Apply(NttSweep);

// Multiplication alone: 10^6 and 10^7 digits are 111112 and 1111112 limbs.
BENCHMARK(MulLadder)
    ->Name("Mul/ours")
    ->Args({111112, 0})
    ->Args({1111112, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(MulGmp)
    ->Name("Mul/gmp")
    ->Args({111112, 0})
    ->Args({1111112, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SqrLadder)
    ->Name("Sqr/ours")
    ->Args({111112, 0})
    ->Args({1111112, 0})
    ->Unit(benchmark::kMillisecond);

// The middle lengths, 600 to 1700 limbs (10^4 digits are 1112), beside GMP.
void SqrGmp(benchmark::State& state) {
  mpz_t a, r;
  mpz_inits(a, r, nullptr);
  RandomMpz(a, size_t(state.range(0)), 1);
  for (auto _ : state) {
    mpz_mul(r, a, a);
    benchmark::DoNotOptimize(r->_mp_d);
  }
  mpz_clears(a, r, nullptr);
}
void MiddleLengths(benchmark::internal::Benchmark* b) {
  SweepArgs(b, {600, 700, 800, 900, 1000, 1112, 1200, 1300, 1400, 1500, 1600, 1700});
}
BENCHMARK(MulLadder)->Name("Middle/Mul/ours")->Apply(MiddleLengths)->Unit(benchmark::kMicrosecond);
BENCHMARK(MulGmp)->Name("Middle/Mul/gmp")->Apply(MiddleLengths)->Unit(benchmark::kMicrosecond);
BENCHMARK(SqrLadder)->Name("Middle/Sqr/ours")->Apply(MiddleLengths)->Unit(benchmark::kMicrosecond);
BENCHMARK(SqrGmp)->Name("Middle/Sqr/gmp")->Apply(MiddleLengths)->Unit(benchmark::kMicrosecond);

// Every length below the transform's cut-offs, 100 to 1700 limbs (10^3
// digits are 112), beside GMP at the same number of digits.
void BandLengths(benchmark::internal::Benchmark* b) {
  b->Args({112, 0});
  for (int64_t n = 100; n <= 1700; n += 100) b->Args({n, 0});
}
BENCHMARK(MulLadder)->Name("Band/Mul/ours")->Apply(BandLengths)->Unit(benchmark::kMicrosecond);
BENCHMARK(MulGmp)->Name("Band/Mul/gmp")->Apply(BandLengths)->Unit(benchmark::kMicrosecond);
BENCHMARK(SqrLadder)->Name("Band/Sqr/ours")->Apply(BandLengths)->Unit(benchmark::kMicrosecond);
BENCHMARK(SqrGmp)->Name("Band/Sqr/gmp")->Apply(BandLengths)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
