// Thread scaling of the huge operations, each on 1, 2, 4 and 8 threads
// (BigSetThreads), taken in turns so that a change in the machine's load
// falls on every count alike; the median of the repetitions. Every result is
// checked against the one of the first count. The cases: multiplication of
// two numbers of 10^7 and 10^8 digits, the power 2^2147483647 (its
// squarings), 10^7! and nCr(10^8, 5*10^7) (their product trees), division
// 2n / n, square root and remainder, cube root, gcd, and the conversions
// to binary and decimal text and back. With FLINT (built with
// QUORVANE_FLINT_ANCHOR), its FFT product of numbers of the same bit length
// on the same thread counts is the anchor. A case's operands are made only
// when it runs.
//
//   thread_bench [--repetitions N] [--threads 1,2,4,8] [--only PREFIX] [--json] [--each] [--pause MS]
//                [--scope]
//
// --each prints every repetition's time, page faults and the resident
// memory after it as well (to stderr), in the order they were taken.
// --scope runs each operation inside the window's operation memory scope
// (freed memory stays in the process until the operation ends, then the
// heap is trimmed), as the window runs them; the scope is part of the timed
// run, its trim included. --pause MS sleeps that long before
// each timed run: a product after a pause finds its memory cold, as one
// started from the window does.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../testbench/uOperationMemory.h"
#include "uBigIntCore.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

#if defined(QUORVANE_FLINT_ANCHOR)
#include <flint/fft.h>
#include <flint/flint.h>
#include <gmp.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

TRegFeld RandomNumber(size_t digits, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> limb(0, BigBase - 1);
  TRegFeld r((digits + 8) / 9);
  for (int32_t& x : r) x = limb(rng);
  r.back() = std::max<int32_t>(1, r.back() % 1000000000);
  return r;
}

struct Timed {
  std::function<void()> run;
  std::function<void(bool check)> keep;  // check: compare with the first result
};

// "10^7" or "10^8", the two sizes the cases take.
std::string DigitsLabel(size_t digits) { return digits == 10000000 ? "10^7" : "10^8"; }

struct Case {
  std::string name;
  std::function<Timed()> make;  // the operands, made when the case runs
};

// Keeps the first result and compares every later one with it (outside the
// timed part).
template <class T>
std::function<void(bool)> Keeper(std::shared_ptr<T> result) {
  auto first = std::make_shared<T>();
  return [result, first](bool check) {
    if (!check) {
      std::swap(*first, *result);
    } else if (*result != *first) {
      std::fprintf(stderr, "results differ between thread counts\n");
      std::exit(1);
    }
    result->clear();
    result->shrink_to_fit();
  };
}

// Page faults of the process so far (the first touch of fresh memory), or 0.
long PageFaults() {
#if defined(__linux__)
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) == 0) return usage.ru_minflt + usage.ru_majflt;
#endif
  return 0;
}

// Resident memory of the process in MB, or 0.
double ResidentMb() {
#if defined(__linux__)
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    long pages = 0, resident = 0;
    const int n = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    if (n == 2) return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1e6;
  }
#endif
  return 0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int repetitions = 3;
  std::vector<int> threadCounts = {1, 2, 4, 8};
  std::string only;
  bool json = false;
  bool each = false;
  bool scope = false;
  int pauseMs = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--repetitions" && i + 1 < argc) {
      repetitions = std::atoi(argv[++i]);
    } else if (arg == "--threads" && i + 1 < argc) {
      threadCounts.clear();
      for (std::string list = argv[++i]; !list.empty();) {
        const size_t comma = list.find(',');
        threadCounts.push_back(std::atoi(list.substr(0, comma).c_str()));
        list = comma == std::string::npos ? "" : list.substr(comma + 1);
      }
    } else if (arg == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--pause" && i + 1 < argc) {
      pauseMs = std::atoi(argv[++i]);
    } else if (arg == "--scope") {
      scope = true;
    } else if (arg == "--each") {
      each = true;
    }
  }

  std::vector<Case> cases;
  for (size_t digits : {size_t(10000000), size_t(100000000)}) {
    const std::string label = DigitsLabel(digits);
    cases.push_back({"mul " + label + " digits", [digits] {
                       auto a = std::make_shared<TRegFeld>(RandomNumber(digits, 1));
                       auto b = std::make_shared<TRegFeld>(RandomNumber(digits, 2));
                       auto r = std::make_shared<TRegFeld>();
                       return Timed{[a, b, r] { BigMul(*r, *a, *b); }, Keeper(r)};
                     }});
  }
  // The operations with an abort flag and no operands of their own.
  auto flagged = [&cases](std::string name, void (*run)(TRegFeld&, bool&)) {
    cases.push_back({std::move(name), [run] {
                       auto r = std::make_shared<TRegFeld>();
                       return Timed{[r, run] {
                                      bool flag = false;
                                      run(*r, flag);
                                    },
                                    Keeper(r)};
                     }});
  };
  flagged("2^2147483647", [](TRegFeld& r, bool& flag) { BigPowerOf2(r, 2147483647, flag); });
  flagged("10^7!", [](TRegFeld& r, bool& flag) { BigFactorial(r, 10000000, flag); });
  flagged("nCr(10^8, 5*10^7)", [](TRegFeld& r, bool& flag) { BigNCr(r, 100000000, 50000000, flag); });
  for (size_t digits : {size_t(10000000), size_t(100000000)}) {
    const std::string label = DigitsLabel(digits);
    cases.push_back({"div 2n / n, n = " + label + " digits", [digits] {
                       auto a = std::make_shared<TRegFeld>(RandomNumber(2 * digits, 3));
                       auto b = std::make_shared<TRegFeld>(RandomNumber(digits, 4));
                       auto q = std::make_shared<TRegFeld>(), rem = std::make_shared<TRegFeld>();
                       auto keepQ = Keeper(q), keepR = Keeper(rem);
                       return Timed{[a, b, q, rem] { BigDivMod(*q, *a, *b, *rem); },
                                    [keepQ, keepR](bool check) {
                                      keepQ(check);
                                      keepR(check);
                                    }};
                     }});
  }
  for (size_t digits : {size_t(10000000), size_t(100000000)}) {
    const std::string label = DigitsLabel(digits);
    cases.push_back({"sqrt rem " + label + " digits", [digits] {
                       auto a = std::make_shared<TRegFeld>(RandomNumber(digits, 5));
                       auto r = std::make_shared<TBigIntArray>();
                       return Timed{[a, r] {
                                      bool negative = false, flag = false;
                                      BigSqrtRem(*r, *a, negative, flag);
                                    },
                                    Keeper(r)};
                     }});
    cases.push_back({"cube root " + label + " digits", [digits] {
                       auto a = std::make_shared<TRegFeld>(RandomNumber(digits, 6));
                       auto r = std::make_shared<TRegFeld>();
                       return Timed{[a, r] {
                                      bool tooSmall = false, negative = false, flag = false;
                                      BigRoot(*r, *a, 3, tooSmall, negative, flag);
                                    },
                                    Keeper(r)};
                     }});
  }
  cases.push_back({"gcd 10^7 digits", [] {
                     // A common factor of 10^6 digits, so the gcd is not 1.
                     const TRegFeld g = RandomNumber(1000000, 7);
                     auto a = std::make_shared<TRegFeld>(), b = std::make_shared<TRegFeld>();
                     BigMul(*a, RandomNumber(9000000, 8), g);
                     BigMul(*b, RandomNumber(9000000, 9), g);
                     auto r = std::make_shared<TRegFeld>();
                     return Timed{[a, b, r] { BigGcd(*r, *a, *b); }, Keeper(r)};
                   }});
  cases.push_back({"binary text out 10^8 digits", [] {
                     auto a = std::make_shared<TRegFeld>(RandomNumber(100000000, 10));
                     auto r = std::make_shared<std::string>();
                     return Timed{[a, r] { BigToDual(*r, *a); }, Keeper(r)};
                   }});
  cases.push_back({"binary text in 10^8 digits", [] {
                     auto text = std::make_shared<std::string>();
                     BigToDual(*text, RandomNumber(100000000, 11));
                     auto r = std::make_shared<TRegFeld>();
                     return Timed{[text, r] { DualToBig(*r, *text); }, Keeper(r)};
                   }});
  cases.push_back({"decimal text out 10^8 digits", [] {
                     auto a = std::make_shared<TRegFeld>(RandomNumber(100000000, 12));
                     auto r = std::make_shared<std::string>();
                     return Timed{[a, r] { BigToStr(*r, *a); }, Keeper(r)};
                   }});
  cases.push_back({"decimal text in 10^8 digits", [] {
                     auto text = std::make_shared<std::string>();
                     BigToStr(*text, RandomNumber(100000000, 13));
                     auto r = std::make_shared<TRegFeld>();
                     return Timed{[text, r] { StrToBig(*r, *text); }, Keeper(r)};
                   }});
#if defined(QUORVANE_FLINT_ANCHOR)
  for (size_t digits : {size_t(10000000), size_t(100000000)}) {
    const std::string label = DigitsLabel(digits);
    cases.push_back({"FLINT mul " + label + " digits", [digits] {
                       const size_t limbs = size_t(double(digits) * 3.321928094887362 / 64) + 1;
                       auto a = std::make_shared<std::vector<mp_limb_t>>(limbs);
                       auto b = std::make_shared<std::vector<mp_limb_t>>(limbs);
                       std::mt19937_64 rng(3);
                       for (auto& x : *a) x = rng();
                       for (auto& x : *b) x = rng();
                       auto r = std::make_shared<std::vector<mp_limb_t>>(2 * limbs);
                       return Timed{[a, b, r, limbs] {
                                      flint_mpn_mul_fft_main(r->data(), a->data(), mp_size_t(limbs), b->data(),
                                                             mp_size_t(limbs));
                                    },
                                    [](bool) {}};
                     }});
  }
#endif

  if (!json) std::printf("%-26s %8s %12s %9s\n", "case", "threads", "median (s)", "speed-up");
  std::vector<std::string> rows;
  for (const Case& c : cases) {
    if (c.name.rfind(only, 0) != 0) continue;  // the cases starting with it
    BigSetThreads(0);
    const Timed timed = c.make();
    std::vector<std::vector<double>> times(threadCounts.size());
    for (int rep = 0; rep < repetitions; ++rep) {
      for (size_t t = 0; t < threadCounts.size(); ++t) {
        BigSetThreads(threadCounts[t]);
#if defined(QUORVANE_FLINT_ANCHOR)
        flint_set_num_threads(threadCounts[t]);
#endif
        if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        const long faults = PageFaults();
        const Clock::time_point start = Clock::now();
        if (scope) {
          TOperationMemory operation;
          timed.run();
        } else {
          timed.run();
        }
        times[t].push_back(std::chrono::duration<double>(Clock::now() - start).count());
        if (each)
          std::fprintf(stderr, "%s, %d threads: %.4f s, %ld page faults, %.0f MB resident\n", c.name.c_str(),
                       threadCounts[t], times[t].back(), PageFaults() - faults, ResidentMb());
        timed.keep(rep > 0 || t > 0);
      }
    }
    const double single = Median(times[0]);
    for (size_t t = 0; t < threadCounts.size(); ++t) {
      const double m = Median(times[t]);
      if (json)
        rows.push_back("{\"case\": \"" + c.name + "\", \"threads\": " + std::to_string(threadCounts[t]) +
                       ", \"seconds\": " + std::to_string(m) + "}");
      else
        std::printf("%-26s %8d %12.3f %8.2fx\n", c.name.c_str(), threadCounts[t], m, single / m);
      std::fflush(stdout);
    }
  }
  BigSetThreads(0);
  if (json) {
    std::printf("[");
    for (size_t i = 0; i < rows.size(); ++i) std::printf("%s%s", i ? ",\n " : "", rows[i].c_str());
    std::printf("]\n");
  }
  return 0;
}
