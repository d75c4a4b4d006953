// How long Abbruch takes to be honoured by each cancellable operation.
//
// A click on Abbruch is handled inside the event pump, which the long
// operations run between their steps; the click waits for the next pump call,
// and the operation then returns its partial result. The user waits from the
// click to that return. This program starts each operation at a size where
// its steps are slow, "clicks" at a fixed moment after the start (the test
// pump sets the flag at its first call after that moment), and reports the
// time from the click to the return, with the longest gap between two pump
// calls seen until then, which bounds the wait for a click at any moment.
// The factorial and the binomial coefficient, whose steps should stay short
// however long they have run, are clicked at 10 s and 30 s as well. The
// thread count is the library's (QUORVANE_THREADS sets it).
//
//   abort_latency_bench [--only TEXT] [CLICK_SECONDS ...]
//       default clicks: 0.2 1 3 (and 10 30 for n! and nCr); --only runs the
//       operations whose name contains TEXT.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "uBigIntCore.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Operation {
  std::string name;
  std::function<void(bool& abortFlag)> run;
  std::vector<double> laterClicks = {};  // beyond the default ones
};

TRegFeld Digits(size_t count, char digit) {
  TRegFeld r;
  StrToBig(r, std::string(count, digit));
  return r;
}

std::vector<Operation> Operations() {
  const TRegFeld radicand = Digits(10000000, '7');
  const TRegFeld longRadicand = Digits(100000000, '7');
  const TRegFeld base = Digits(1000, '7');
  return {
      {"2^n, n = 2147483647", [](bool& f) { TRegFeld r; BigPowerOf2(r, 2147483647, f); }},
      // Its squarings pass the longest transform after a few seconds: the
      // later clicks land in the Karatsuba steps above it.
      {"a^n, a = 3104, n = 2147483647", [](bool& f) { TRegFeld r; BigPower(r, TRegFeld{3104}, 2147483647, f); },
       {6, 10}},
      {"a^n, a of 1000 digits, n = 2147483647", [base](bool& f) { TRegFeld r; BigPower(r, base, 2147483647, f); }},
      {"n!, n = 2147483647", [](bool& f) { TRegFeld r; BigFactorial(r, 2147483647, f); }, {10, 30}},
      {"nCr(n,k), n = 2147483647, k = 1073741823",
       [](bool& f) { TRegFeld r; BigNCr(r, 2147483647, 1073741823, f); }, {10, 30}},
      {"cube root of 10000000 digits", [radicand](bool& f) {
         TRegFeld r;
         bool tooSmall = false, negative = false;
         BigRoot(r, radicand, 3, tooSmall, negative, f);
       }},
      {"7th root of 10000000 digits", [radicand](bool& f) {
         TRegFeld r;
         bool tooSmall = false, negative = false;
         BigRoot(r, radicand, 7, tooSmall, negative, f);
       }},
      {"square root of 10000000 digits", [radicand](bool& f) {
         TBigIntArray r;
         bool negative = false;
         BigSqrtRem(r, radicand, negative, f);
       }},
      // Roots that take seconds: their single products and divisions are
      // long steps.
      {"cube root of 100000000 digits", [longRadicand](bool& f) {
         TRegFeld r;
         bool tooSmall = false, negative = false;
         BigRoot(r, longRadicand, 3, tooSmall, negative, f);
       }},
      {"square root of 100000000 digits", [longRadicand](bool& f) {
         TBigIntArray r;
         bool negative = false;
         BigSqrtRem(r, longRadicand, negative, f);
       }},
  };
}

struct Measurement {
  bool clicked = false;
  double latency = 0;     // click to return
  double total = 0;       // start to return
  double longestGap = 0;  // between pump calls (and from the start to the first)
  long pumps = 0;
};

Measurement Measure(const Operation& op, double clickAfter) {
  Measurement m;
  bool abortFlag = false;
  const Clock::time_point start = Clock::now();
  Clock::time_point lastPump = start;
  Clock::time_point click{};
  SetEventPump([&] {
    const Clock::time_point now = Clock::now();
    m.longestGap = std::max(m.longestGap, Seconds(now - lastPump));
    lastPump = now;
    ++m.pumps;
    if (!m.clicked && Seconds(now - start) >= clickAfter) {
      m.clicked = true;
      click = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(clickAfter));
      abortFlag = true;
    }
  });
  op.run(abortFlag);
  const Clock::time_point end = Clock::now();
  SetEventPump(nullptr);
  m.total = Seconds(end - start);
  if (m.clicked) m.latency = Seconds(end - click);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> givenClicks;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--only" && i + 1 < argc)
      only = argv[++i];
    else
      givenClicks.push_back(std::atof(argv[i]));
  }

  std::printf("%-40s %9s %12s %12s %7s\n", "operation", "click (s)", "latency (ms)", "longest step", "pumps");
  for (const Operation& op : Operations()) {
    if (op.name.find(only) == std::string::npos) continue;
    std::vector<double> clicks = givenClicks;
    if (clicks.empty()) {
      clicks = {0.2, 1.0, 3.0};
      clicks.insert(clicks.end(), op.laterClicks.begin(), op.laterClicks.end());
    }
    for (double clickAfter : clicks) {
      const Measurement m = Measure(op, clickAfter);
      if (m.clicked) {
        std::printf("%-40s %9.2f %12.1f %9.1f ms %7ld\n", op.name.c_str(), clickAfter, m.latency * 1e3,
                    m.longestGap * 1e3, m.pumps);
      } else {
        std::printf("%-40s %9.2f %12s %9.1f ms %7ld   (finished in %.2f s, before the click)\n", op.name.c_str(),
                    clickAfter, "-", m.longestGap * 1e3, m.pumps, m.total);
      }
      std::fflush(stdout);
      if (!m.clicked) break;  // later clicks would come too late as well
    }
  }
  return 0;
}
