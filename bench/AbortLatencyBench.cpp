// How long Abbruch takes to be honoured by each cancellable operation.
//
// A click on Abbruch is handled inside the event pump, which the long
// operations run between their steps and from inside their long steps; the
// click waits for the next pump call, and the operation then returns its
// partial result. The user waits from the click to that return. This program
// starts each operation at the largest sizes the window takes, "clicks" at a
// fixed moment after the start (the test pump sets the flag at its first call
// after that moment), and reports:
//   latency   the time from the click to the return;
//   gap       the longest stretch without a pump up to the click (from the
//             start to the first pump included, and, when the operation ended
//             before the click, from its last pump to its return), which
//             bounds the wait for a click at any moment until then;
//   at        when that stretch began, in seconds after the start;
//   first     the start to the first pump;
//   lag       the pump that saw the click to the return (when the operation
//             ended before the click: its last pump to the return).
// The operands are handed over as the window hands them, as variables of the
// caller, so the copies an operation takes of them count. The factorial and
// the binomial coefficient, whose steps should stay short however long they
// have run, are clicked at 10 s and 30 s as well. The thread count is the
// library's (QUORVANE_THREADS sets it, --threads overrides it).
//
//   abort_latency_bench [--only TEXT] [--threads N] [--gaps MS] [CLICK_SECONDS ...]
//       default clicks: 0.2 1 3 (and more for some operations); --only runs
//       the operations whose name contains TEXT; --gaps lists every stretch
//       without a pump longer than MS milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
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

std::shared_ptr<const TRegFeld> Digits(size_t count, char digit) {
  auto r = std::make_shared<TRegFeld>();
  StrToBig(*r, std::string(count, digit));
  return r;
}

Operation NthRootOf(const char* name, std::shared_ptr<const TRegFeld> radicand, int32_t n,
                    std::vector<double> later = {}) {
  return {name,
          [radicand, n](bool& f) {
            TRegFeld r;
            bool tooSmall = false, negative = false;
            BigRoot(r, *radicand, n, tooSmall, negative, f);
          },
          std::move(later)};
}

Operation SquareRootOf(const char* name, std::shared_ptr<const TRegFeld> radicand) {
  return {name, [radicand](bool& f) {
            TBigIntArray r;
            bool negative = false;
            BigSqrtRem(r, *radicand, negative, f);
          }};
}

Operation PowerOf(const char* name, std::shared_ptr<const TRegFeld> base, int32_t n,
                  std::vector<double> later = {}) {
  return {name,
          [base, n](bool& f) {
            TRegFeld r;
            BigPower(r, *base, n, f);
          },
          std::move(later)};
}

std::vector<Operation> Operations() {
  const auto radicand = Digits(10000000, '7');
  const auto longRadicand = Digits(100000000, '7');
  const auto longBase = Digits(100000000, '3');
  return {
      {"2^n, n = 2147483647", [](bool& f) { TRegFeld r; BigPowerOf2(r, 2147483647, f); }},
      // Its squarings pass the longest transform after a few seconds: the
      // later clicks land in the Karatsuba steps above it.
      PowerOf("a^n, a = 3104, n = 2147483647", std::make_shared<const TRegFeld>(TRegFeld{3104}), 2147483647,
              {6, 10}),
      PowerOf("a^n, a of 1000 digits, n = 2147483647", Digits(1000, '7'), 2147483647),
      // The longest operand the window takes: one squaring and one product.
      PowerOf("a^n, a of 100000000 digits, n = 3", longBase, 3),
      {"n!, n = 2147483647", [](bool& f) { TRegFeld r; BigFactorial(r, 2147483647, f); }, {10, 30}},
      {"nCr(n,k), n = 2147483647, k = 1073741823",
       [](bool& f) { TRegFeld r; BigNCr(r, 2147483647, 1073741823, f); }, {10, 30}},
      {"nCr(n,k), n = 2147483647, k = 100000000",
       [](bool& f) { TRegFeld r; BigNCr(r, 2147483647, 100000000, f); }, {10}},
      NthRootOf("cube root of 10000000 digits", radicand, 3),
      NthRootOf("7th root of 10000000 digits", radicand, 7),
      SquareRootOf("square root of 10000000 digits", radicand),
      // Roots that take seconds: their single products and divisions are
      // long steps.
      NthRootOf("cube root of 100000000 digits", longRadicand, 3),
      NthRootOf("1000th root of 100000000 digits", longRadicand, 1000, {6}),
      NthRootOf("2147483647th root of 100000000 digits", longRadicand, 2147483647),
      SquareRootOf("square root of 100000000 digits", longRadicand),
  };
}

struct Measurement {
  bool clicked = false;
  double latency = 0;     // click to return
  double total = 0;       // start to return
  double longestGap = 0;  // between pump calls, and from the start to the first
  double longestGapAt = 0;
  double firstPump = -1;
  double lag = 0;  // the pump that saw the click (or the last one) to the return
  long pumps = 0;
};

Measurement Measure(const Operation& op, double clickAfter, double listGapsOver) {
  Measurement m;
  bool abortFlag = false;
  const Clock::time_point start = Clock::now();
  Clock::time_point lastPump = start;
  Clock::time_point click{};
  auto noteGap = [&](Clock::time_point now) {
    const double gap = Seconds(now - lastPump);
    if (gap > m.longestGap) {
      m.longestGap = gap;
      m.longestGapAt = Seconds(lastPump - start);
    }
    if (listGapsOver > 0 && gap * 1e3 > listGapsOver)
      std::printf("    gap %8.1f ms from %7.3f s (after pump %ld)\n", gap * 1e3, Seconds(lastPump - start), m.pumps);
  };
  SetEventPump([&] {
    const Clock::time_point now = Clock::now();
    if (m.clicked) return;  // pumps after the click: the way out
    noteGap(now);
    if (m.pumps == 0) m.firstPump = Seconds(now - start);
    lastPump = now;
    ++m.pumps;
    if (Seconds(now - start) >= clickAfter) {
      m.clicked = true;
      click = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(clickAfter));
      abortFlag = true;
    }
  });
  op.run(abortFlag);
  const Clock::time_point end = Clock::now();
  SetEventPump(nullptr);
  if (!m.clicked) noteGap(end);  // the stretch after the last pump is a wait as well
  m.total = Seconds(end - start);
  m.lag = Seconds(end - lastPump);
  if (m.clicked) m.latency = Seconds(end - click);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> givenClicks;
  std::string only;
  double listGapsOver = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--only" && i + 1 < argc)
      only = argv[++i];
    else if (arg == "--threads" && i + 1 < argc)
      BigSetThreads(std::atoi(argv[++i]));
    else if (arg == "--gaps" && i + 1 < argc)
      listGapsOver = std::atof(argv[++i]);
    else
      givenClicks.push_back(std::atof(argv[i]));
  }

  std::printf("%-42s %7s %9s %12s %8s %7s %9s %8s %7s\n", "operation", "threads", "click (s)", "latency (ms)",
              "gap (ms)", "at (s)", "first (ms)", "lag (ms)", "pumps");
  std::vector<Operation> operations = Operations();
  for (const Operation& op : operations) {
    if (op.name.find(only) == std::string::npos) continue;
    std::vector<double> clicks = givenClicks;
    if (clicks.empty()) {
      clicks = {0.2, 1.0, 3.0};
      clicks.insert(clicks.end(), op.laterClicks.begin(), op.laterClicks.end());
    }
    for (double clickAfter : clicks) {
      const Measurement m = Measure(op, clickAfter, listGapsOver);
      char latency[32];
      if (m.clicked)
        std::snprintf(latency, sizeof latency, "%.1f", m.latency * 1e3);
      else
        std::snprintf(latency, sizeof latency, "-");
      std::printf("%-42s %7d %9.2f %12s %8.1f %7.3f %9.1f %8.1f %7ld", op.name.c_str(), BigThreads(), clickAfter,
                  latency, m.longestGap * 1e3, m.longestGapAt, m.firstPump * 1e3, m.lag * 1e3, m.pumps);
      if (!m.clicked) std::printf("   (done in %.2f s, before the click)", m.total);
      std::printf("\n");
      std::fflush(stdout);
      if (!m.clicked) break;  // later clicks would come too late as well
    }
  }
  return 0;
}
