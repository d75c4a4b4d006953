// Threads: every thread count gives the same results, a stop reaches every
// thread of a pass, and the count comes from QUORVANE_THREADS or the call.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kernels/MagInternal.h"
#include "kernels/MagThresholds.h"
#include "uBigIntCore.h"

namespace {

mag::Mag RandomMag(size_t limbs, uint64_t seed) {
  std::mt19937_64 rng(seed);
  mag::Mag m(limbs);
  for (auto& l : m) l = mag::Limb(rng() % mag::kBase);
  m.back() = 1 + m.back() % (mag::kBase - 1);
  return m;
}

// Sets the thread count for its lifetime.
class ThreadCount {
 public:
  explicit ThreadCount(size_t n) : old_(mag::Threads()) { mag::SetThreads(n); }
  ~ThreadCount() { mag::SetThreads(old_); }
  ThreadCount(const ThreadCount&) = delete;
  ThreadCount& operator=(const ThreadCount&) = delete;

 private:
  size_t old_;
};

struct Shape {
  const char* what;
  size_t na, nb;  // nb = 0: the square of a
};

// Around the size where the passes go to the threads and well above it:
// power-of-two transforms with an odd and an even number of levels, the
// radix-3 lengths, squares, and a long operand against a short one. From
// transforms of 2^21 (of each third) on, more than one thread runs the top
// levels over columns, one thread level by level: the shapes from there on
// hold both ways against each other, with a radix-2 and a radix-4 top level,
// on a power of two and on the thirds, and just below.
const Shape kShapes[] = {
    {"below the threads", 20000, 12000},
    {"radix-3 length just above", 25000, 24000},
    {"2^17, odd levels", 65536, 65000},
    {"2^18, even levels", 131072, 130000},
    {"3 * 2^17", 196000, 196000},
    {"square, 2^18", 120000, 0},
    {"long against short", 400000, 30000},
    {"3 * 2^20, just below the columns", 1572864, 1572000},
    {"2^21, the first over columns, radix-2 top", 1048576, 1048000},
    {"square, 2^22, radix-4 top", 2000000, 0},
    {"3 * 2^21, the thirds over columns", 3145728, 3145000},
};

}  // namespace

TEST(Threads, EveryCountGivesTheSameProducts) {
  for (const Shape& shape : kShapes) {
    const mag::Mag a = RandomMag(shape.na, shape.na);
    const mag::Mag b = shape.nb ? RandomMag(shape.nb, shape.nb + 1) : mag::Mag{};
    mag::Mag single;
    {
      const ThreadCount one(1);
      single = shape.nb ? mag::Mul(a, b) : mag::Sqr(a);
    }
    for (size_t threads : {2, 8}) {
      const ThreadCount count(threads);
      EXPECT_EQ(shape.nb ? mag::Mul(a, b) : mag::Sqr(a), single) << shape.what << ", " << threads << " threads";
    }
  }
}

// Binary words (the radix conversion's products) load into the column pass
// reduced modulo each prime: a power of two and three times one.
TEST(Threads, EveryCountGivesTheSameBinaryProducts) {
  const size_t shapes[][2] = {{1048576, 1000000}, {2200000, 2100000}};
  for (const auto& shape : shapes) {
    std::mt19937_64 rng(shape[0]);
    std::vector<uint32_t> a(shape[0]), b(shape[1]);
    // Words near 2^32 as well, which are above all three primes.
    for (auto& w : a) w = uint32_t(rng()) | (rng() % 4 == 0 ? 0xFFFF0000u : 0u);
    for (auto& w : b) w = uint32_t(rng());
    std::vector<uint32_t> single(a.size() + b.size());
    {
      const ThreadCount one(1);
      mag::detail::MulNttBinary(single.data(), a.data(), a.size(), b.data(), b.size());
    }
    for (size_t threads : {2, 8}) {
      const ThreadCount count(threads);
      std::vector<uint32_t> r(a.size() + b.size());
      mag::detail::MulNttBinary(r.data(), a.data(), a.size(), b.data(), b.size());
      EXPECT_EQ(r, single) << shape[0] << " x " << shape[1] << " words, " << threads << " threads";
    }
  }
}

// The operations built on the products: division, square root, the cyclic
// product with a kept transform, and the radix conversion both ways.
TEST(Threads, EveryCountGivesTheSameDivisionsRootsAndConversions) {
  const mag::Mag a = RandomMag(300000, 5), b = RandomMag(140000, 6);
  struct Results {
    mag::Mag q, r, s, rem, cyclic;
    std::vector<uint32_t> words;
    mag::Mag back;
  };
  auto compute = [&] {
    Results x;
    mag::DivMod(x.q, x.r, a, b);
    mag::SqrtRem(x.s, x.rem, a);
    const size_t n = mag::detail::CyclicLength(b.size() + 1000);
    mag::detail::LimbTransform kept;
    kept.Prepare(b.data(), b.size(), n);
    x.cyclic.assign(n, 0);
    const mag::Mag shortA(a.begin(), a.begin() + std::ptrdiff_t(n - 1000));
    kept.MulCyclic(x.cyclic.data(), shortA.data(), shortA.size());
    x.words = mag::ToBinaryWords(b);
    x.back = mag::FromBinaryWords(x.words);
    return x;
  };
  Results single;
  {
    const ThreadCount one(1);
    single = compute();
  }
  EXPECT_EQ(single.back, b);
  for (size_t threads : {2, 8}) {
    const ThreadCount count(threads);
    mag::detail::ForgetKeptRadixPowers();
    const Results x = compute();
    EXPECT_EQ(x.q, single.q) << threads;
    EXPECT_EQ(x.r, single.r) << threads;
    EXPECT_EQ(x.s, single.s) << threads;
    EXPECT_EQ(x.rem, single.rem) << threads;
    EXPECT_EQ(x.cyclic, single.cyclic) << threads;
    EXPECT_EQ(x.words, single.words) << threads;
    EXPECT_EQ(x.back, single.back) << threads;
  }
}

// Divisions whose scaling, folds and unscaling run over the threads in
// ranges, with carries crossing the ranges' ends: divisors with a top limb
// of 1 (scaled by 5 10^8) or all nines (not scaled), dividends of all nines
// and random ones. q b + r = a with r < b, the same on every count.
TEST(Threads, EveryCountGivesTheSameScaledDivisions) {
  mag::Mag oneOnTop = RandomMag(140000, 11);
  oneOnTop.back() = 1;
  mag::Mag powerPlusOne(140001, 0);
  powerPlusOne.front() = 1;
  powerPlusOne.back() = 1;
  const mag::Mag nines(300001, mag::kBase - 1), random = RandomMag(300000, 12);
  const struct {
    const char* what;
    const mag::Mag &a, &b;
  } cases[] = {{"nines / top limb 1", nines, oneOnTop},
               {"random / B^k + 1", random, powerPlusOne},
               {"random / nines", random, mag::Mag(140000, mag::kBase - 1)},
               {"nines / top limb 1, short", nines, mag::Mag(oneOnTop.begin() + 70000, oneOnTop.end())}};
  for (const auto& c : cases) {
    mag::Mag q1, r1;
    {
      const ThreadCount one(1);
      mag::DivMod(q1, r1, c.a, c.b);
    }
    EXPECT_LT(mag::Compare(r1, c.b), 0) << c.what;
    EXPECT_EQ(mag::Add(mag::Mul(q1, c.b), r1), c.a) << c.what;
    for (size_t threads : {2, 8}) {
      const ThreadCount count(threads);
      mag::Mag q, r;
      mag::DivMod(q, r, c.a, c.b);
      EXPECT_EQ(q, q1) << c.what << ", " << threads << " threads";
      EXPECT_EQ(r, r1) << c.what << ", " << threads << " threads";
    }
  }
}

// The half-gcd's independent products side by side (the matrix products,
// and the reduced numbers' transforms and summed products, each side with
// its own buffers), with the total from which they go so moved down that a
// medium reduction takes that path: the gcd of a g and b g, finished by
// Euclid's steps, is a multiple of g and the same on every count.
TEST(Threads, EveryCountGivesTheSameGcd) {
  mag::Cutoffs cutoffs = mag::CurrentCutoffs();
  cutoffs.parallelProducts = 2048;
  const mag::ScopedCutoffs low(cutoffs);
  const mag::Mag g = RandomMag(3000, 13);
  const mag::Mag a = mag::Mul(RandomMag(40000, 14), g), b = mag::Mul(RandomMag(39000, 15), g);
  auto gcd = [&] {
    mag::Mag x = a, y = b;
    mag::GcdReduce(x, y, 2);
    while (!y.empty()) {
      mag::Mag q, r;
      mag::DivMod(q, r, x, y);
      x = std::move(y);
      y = std::move(r);
    }
    return x;
  };
  mag::Mag single;
  {
    const ThreadCount one(1);
    single = gcd();
  }
  mag::Mag q, r;
  mag::DivMod(q, r, single, g);
  EXPECT_TRUE(r.empty());
  for (size_t threads : {2, 8}) {
    const ThreadCount count(threads);
    EXPECT_EQ(gcd(), single) << threads << " threads";
  }
}

// The factorial's and the binomial's prime pieces on the threads, with the
// size where threads start moved down so that medium arguments take that
// path: the same value on every count (one thread builds one tree, and is
// checked against the reference elsewhere), and a stop inside the pieces
// ends the run, after which the next one is whole again.
TEST(Threads, EveryCountGivesTheSameFactorialsAndBinomials) {
  mag::Cutoffs cutoffs = mag::CurrentCutoffs();
  cutoffs.parallelWords = 1024;
  cutoffs.parallelPiece = 128;
  const mag::ScopedCutoffs low(cutoffs);
  // Binomials on the sieve's path (k from n / 32 on) and on the run's (k
  // below it, one k a power of two, so that the run's numbers have many
  // twos), and the factorial, with n on both sides of the prime table's end
  // (2^21).
  const uint32_t factorials[] = {30011, 131072, 2097153};
  const struct {
    uint32_t n, k;
  } binomials[] = {{100003, 50001},     {100003, 10000}, {100003, 100003 / 32}, {2097153, 1048576},
                   {100003, 100003 / 32 - 1}, {3000000, 65536}, {2147483647, 20000}};
  auto compute = [&] {
    std::vector<mag::Mag> values;
    for (uint32_t n : factorials) {
      values.emplace_back();
      EXPECT_TRUE(mag::FactorialByPrimes(values.back(), n));
    }
    for (const auto& c : binomials) {
      values.emplace_back();
      EXPECT_TRUE(mag::BinomialByPrimes(values.back(), c.n, c.k));
    }
    return values;
  };
  std::vector<mag::Mag> single;
  {
    const ThreadCount one(1);
    single = compute();
  }
  for (size_t threads : {2, 8}) {
    const ThreadCount count(threads);
    EXPECT_EQ(compute(), single) << threads << " threads";
  }
  const ThreadCount count(8);
  const size_t old = mag::detail::SetCheckpointInterval(4096);
  for (int stop : {1, 3}) {
    int calls = 0;
    mag::Mag r;
    EXPECT_FALSE(mag::FactorialByPrimes(r, factorials[1], [&] { return ++calls < stop; })) << stop;
    EXPECT_EQ(calls, stop);
    calls = 0;
    EXPECT_FALSE(mag::BinomialByPrimes(r, binomials[0].n, binomials[0].k, [&] { return ++calls < stop; })) << stop;
    EXPECT_EQ(calls, stop);
  }
  mag::detail::SetCheckpointInterval(old);
  mag::Mag r;
  EXPECT_TRUE(mag::FactorialByPrimes(r, factorials[1], [] { return true; }));
  EXPECT_EQ(r, single[1]);
}

// A no from proceed, at the first ask or later, ends the run on every
// thread; the next products, in a run or not, are whole and right.
TEST(Threads, AStopReachesEveryThreadOfAPass) {
  const ThreadCount count(8);
  const mag::Mag a = RandomMag(200000, 7), b = RandomMag(190000, 8);
  mag::Mag expected;
  {
    const ThreadCount one(1);
    expected = mag::Mul(a, b);
  }
  const size_t old = mag::detail::SetCheckpointInterval(4096);
  for (int stop : {1, 5, 40}) {
    int calls = 0;
    mag::Mag p;
    EXPECT_FALSE(mag::RunInterruptible([&] { p = mag::Mul(a, b); }, [&] { return ++calls < stop; })) << stop;
    EXPECT_EQ(calls, stop);
    EXPECT_EQ(mag::Mul(a, b), expected) << "after a stop at ask " << stop;
  }
  // A product that proceed starts (an event pump may) runs whole, on the
  // calling thread, while the workers of the interrupted pass wait.
  int depth = 0, deepest = 0, asks = 0;
  mag::Mag p;
  EXPECT_TRUE(mag::RunInterruptible([&] { p = mag::Mul(a, b); },
                                    [&] {
                                      deepest = std::max(deepest, ++depth);
                                      if (++asks <= 3) {
                                        EXPECT_EQ(mag::Mul(a, b), expected);
                                      }
                                      --depth;
                                      return true;
                                    }));
  EXPECT_EQ(deepest, 1);
  EXPECT_GT(asks, 3);
  EXPECT_EQ(p, expected);
  mag::detail::SetCheckpointInterval(old);
}

// A piece that holds up its pass on a worker (descheduled, or faulting in
// fresh memory) does not hold up the pump: the calling thread, done with
// its own piece, asks proceed while it waits, and a no reaches the worker.
TEST(Threads, TheCallingThreadAsksWhileAWorkerHoldsUpThePass) {
  const ThreadCount count(2);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> asked{false}, workerRan{false}, workerStopped{false};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const bool finished = mag::RunInterruptible(
      [&] {
        mag::detail::ParallelFor(2, [&](size_t) {
          if (std::this_thread::get_id() == caller) {
            // Long enough for a worker to take the other piece.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return;
          }
          workerRan = true;
          try {
            // Nothing but checkpoints, which count no work: only a stop ends it.
            while (std::chrono::steady_clock::now() < deadline) mag::detail::Checkpoint(0);
          } catch (...) {
            workerStopped = true;
            throw;
          }
        });
      },
      [&] {
        asked = true;
        return false;
      });
  if (!workerRan) GTEST_SKIP() << "no worker came: the calling thread took both pieces";
  EXPECT_FALSE(finished);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(workerStopped) << "the worker ran until the deadline";
}

// A failure inside one piece (here the caller's own exception from proceed)
// comes out on the calling thread, and the threads are usable after it.
TEST(Threads, AnExceptionInAPassComesOutOnTheCallingThread) {
  const ThreadCount count(8);
  const mag::Mag a = RandomMag(200000, 9);
  const size_t old = mag::detail::SetCheckpointInterval(4096);
  struct Failure {};
  EXPECT_THROW(mag::RunInterruptible([&] { (void)mag::Sqr(a); }, []() -> bool { throw Failure{}; }), Failure);
  mag::detail::SetCheckpointInterval(old);
  mag::Mag single;
  {
    const ThreadCount one(1);
    single = mag::Sqr(a);
  }
  EXPECT_EQ(mag::Sqr(a), single);
}

TEST(Threads, CountFromTheCallOrTheEnvironment) {
  const int32_t before = BigThreads();
  const char* env = std::getenv("QUORVANE_THREADS");
  const std::string saved = env ? env : "";
  unsetenv("QUORVANE_THREADS");
  BigSetThreads(0);
  const int32_t processors = BigThreads();
  EXPECT_GE(processors, 1);
  BigSetThreads(3);
  EXPECT_EQ(BigThreads(), 3);
  setenv("QUORVANE_THREADS", "5", 1);
  BigSetThreads(0);  // back to the default, which reads the variable
  EXPECT_EQ(BigThreads(), 5);
  for (const char* junk : {"0", "-2", "many", "4x", ""}) {
    setenv("QUORVANE_THREADS", junk, 1);
    BigSetThreads(-1);
    EXPECT_EQ(BigThreads(), processors) << junk;
  }
  if (env)
    setenv("QUORVANE_THREADS", saved.c_str(), 1);
  else
    unsetenv("QUORVANE_THREADS");
  BigSetThreads(before);
}
