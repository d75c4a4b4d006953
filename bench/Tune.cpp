// Reruns the sweeps behind the cut-offs of bigint/kernels/MagThresholds.h on
// this machine, one thread, and prints each sweep's table and the value it
// points to, then all the cut-offs in the header's form:
//
//   build/bench/tune            every sweep (7 s on the development machine)
//   build/bench/tune --quick    fewer sizes and runs (under a second)
//
// Each figure is the fastest of several runs (a shared machine adds time,
// never takes it away), in microseconds. The cut-offs are moved at run time
// (mag::SetCutoffs), so nothing is rebuilt between the columns. Where two
// algorithms cross, the value is the first size from which the faster one
// wins at every larger size of the sweep; where a value is chosen among
// candidates, the one whose times summed over the sizes, each relative to the
// best at its size, are least. The threads' cut-off has its own sweep in
// kernel_bench (--benchmark_filter=Sweep/Threads), as it needs several
// threads; the gcd hand-over of the signed layer (fastGcd) is left as it is.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "RandomMag.h"
#include "kernels/BigMag.h"
#include "kernels/MagInternal.h"
#include "kernels/MagThresholds.h"

namespace {

using mag::Cutoffs;
using mag::Mag;
using testsupport::RandomMag;

constexpr size_t kNever = std::numeric_limits<size_t>::max() / 4;

bool quick = false;

// The fastest of several runs of call, each run repeated until it takes at
// least a millisecond, in microseconds per call.
double Time(const std::function<void()>& call) {
  using Clock = std::chrono::steady_clock;
  const int runs = quick ? 3 : 7;
  double best = 1e300;
  for (int run = 0; run < runs; ++run) {
    size_t reps = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
      call();
      ++reps;
      elapsed = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    } while (elapsed < 1000.0);
    best = std::min(best, elapsed / double(reps));
  }
  return best;
}

// Times call with the cut-offs changed by move, and puts them back.
double TimeWith(const std::function<void(Cutoffs&)>& move, const std::function<void()>& call) {
  Cutoffs c = mag::CurrentCutoffs();
  move(c);
  mag::ScopedCutoffs scope(c);
  return Time(call);
}

void Heading(const char* what) { std::printf("\n== %s\n", what); }

// The first size from which `second` is faster at it and every larger size;
// kNever when it never is.
size_t Crossing(const std::vector<size_t>& sizes, const std::vector<double>& first,
                const std::vector<double>& second) {
  size_t from = kNever;
  for (size_t i = sizes.size(); i-- > 0;) {
    if (second[i] < first[i]) from = sizes[i];
    else break;
  }
  return from;
}

void PrintRow(const char* label, const std::vector<double>& values) {
  std::printf("  %-24s", label);
  for (double v : values) std::printf(" %9.1f", v);
  std::printf("\n");
}

void PrintSizes(const char* label, const std::vector<size_t>& sizes) {
  std::printf("  %-24s", label);
  for (size_t n : sizes) std::printf(" %9zu", n);
  std::printf("\n");
}

void PrintChoice(const char* name, size_t chosen, size_t now) {
  if (chosen == kNever) std::printf("  %s: no crossing in this sweep (now %zu)\n", name, now);
  else std::printf("  %s: %zu (now %zu)\n", name, chosen, now);
}

// Between two algorithms: times of `call(n)` with the cut-off at kNever
// (the first) and at n (the second) for each size.
size_t CrossingSweep(const char* name, const char* first, const char* second, std::vector<size_t> sizes,
                     size_t Cutoffs::*field, const std::function<size_t(size_t)>& cutoffAt,
                     const std::function<std::function<void()>(size_t)>& call) {
  std::vector<double> a, b;
  for (size_t n : sizes) {
    const auto work = call(n);
    a.push_back(TimeWith([&](Cutoffs& c) { c.*field = kNever; }, work));
    b.push_back(TimeWith([&](Cutoffs& c) { c.*field = cutoffAt(n); }, work));
  }
  PrintSizes("limbs", sizes);
  PrintRow(first, a);
  PrintRow(second, b);
  // The cut-off is in the field's own measure (the product length for the
  // transform), which cutoffAt gives for the size where the crossing is.
  const size_t from = Crossing(sizes, a, b);
  const size_t chosen = from == kNever ? kNever : cutoffAt(from);
  PrintChoice(name, chosen, mag::thresholds::kDefaults.*field);
  return chosen;
}

// Among candidate values: a row per candidate over the sizes.
size_t ChoiceSweep(const char* name, const char* sizeLabel, const std::vector<size_t>& sizes,
                   const std::vector<size_t>& candidates, size_t Cutoffs::*field,
                   const std::function<std::function<void()>(size_t)>& call) {
  std::vector<std::vector<double>> rows;
  for (size_t value : candidates) {
    std::vector<double> row;
    for (size_t n : sizes) row.push_back(TimeWith([&](Cutoffs& c) { c.*field = value; }, call(n)));
    rows.push_back(row);
  }
  PrintSizes(sizeLabel, sizes);
  size_t best = 0;
  double bestScore = 1e300;
  for (size_t i = 0; i < candidates.size(); ++i) {
    double score = 0;
    for (size_t j = 0; j < sizes.size(); ++j) {
      double least = 1e300;
      for (const auto& row : rows) least = std::min(least, row[j]);
      score += rows[i][j] / least;
    }
    if (score < bestScore) {
      bestScore = score;
      best = i;
    }
    const std::string label = std::string(name) + " " + std::to_string(candidates[i]);
    PrintRow(label.c_str(), rows[i]);
  }
  PrintChoice(name, candidates[best], mag::thresholds::kDefaults.*field);
  return candidates[best];
}

std::vector<size_t> Pick(std::vector<size_t> full, std::vector<size_t> small) { return quick ? small : full; }

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else {
      std::fprintf(stderr, "usage: tune [--quick]\n");
      return 2;
    }
  }
  mag::SetThreads(1);
  Cutoffs found = mag::thresholds::kDefaults;
  auto keep = [](size_t value, size_t now) { return value == kNever ? now : value; };

  auto product = [](size_t n) {
    auto a = std::make_shared<Mag>(RandomMag(n, 1)), b = std::make_shared<Mag>(RandomMag(n, 2));
    return std::function<void()>([a, b] { Mag r = mag::Mul(*a, *b); });
  };
  auto square = [](size_t n) {
    auto a = std::make_shared<Mag>(RandomMag(n, 1));
    return std::function<void()>([a] { Mag r = mag::Sqr(*a); });
  };
  auto division = [](size_t n) {
    auto a = std::make_shared<Mag>(RandomMag(2 * n, 3)), b = std::make_shared<Mag>(RandomMag(n, 4));
    return std::function<void()>([a, b] {
      Mag q, r;
      mag::DivMod(q, r, *a, *b);
    });
  };

  Heading("karatsubaMul: n by n limbs, microseconds");
  found.karatsubaMul = keep(CrossingSweep("karatsubaMul", "schoolbook", "Karatsuba step",
                                          Pick({64, 128, 192, 224, 256, 288, 320, 384}, {64, 128, 256, 384}),
                                          &Cutoffs::karatsubaMul, [](size_t n) { return n; }, product),
                            found.karatsubaMul);
  Heading("karatsubaSqr: squares of n limbs, microseconds");
  found.karatsubaSqr = keep(CrossingSweep("karatsubaSqr", "schoolbook", "Karatsuba step",
                                          Pick({128, 192, 256, 320, 384, 448, 512}, {128, 256, 384, 512}),
                                          &Cutoffs::karatsubaSqr, [](size_t n) { return n; }, square),
                            found.karatsubaSqr);
  Heading("nttLoneMul: n by n limbs (product length 2n), microseconds");
  found.nttLoneMul = keep(CrossingSweep("nttLoneMul", "Karatsuba", "transform",
                                        Pick({512, 768, 1024, 1112, 1280, 1450, 1600, 2048}, {512, 1024, 1450, 2048}),
                                        &Cutoffs::nttLoneMul, [](size_t n) { return 2 * n; }, product),
                          found.nttLoneMul);
  // The division's products keep transforms of their operands, so their
  // cut-off goes by the division itself.
  Heading("nttMul: 2n by n limbs, microseconds");
  found.nttMul = keep(CrossingSweep("nttMul", "Karatsuba", "transform",
                                    Pick({256, 384, 512, 768, 1024, 1536}, {256, 512, 1024}),
                                    &Cutoffs::nttMul, [](size_t n) { return 2 * n; }, division),
                      found.nttMul);
  Heading("nttSqr: squares of n limbs (length 2n), microseconds");
  found.nttSqr = keep(CrossingSweep("nttSqr", "Karatsuba", "transform",
                                    Pick({512, 768, 1024, 1280, 1450, 1600, 2048}, {512, 1024, 1450, 2048}),
                                    &Cutoffs::nttSqr, [](size_t n) { return 2 * n; }, square),
                      found.nttSqr);
  Heading("newtonDiv: 2n by n limbs, microseconds");
  found.newtonDiv = keep(CrossingSweep("newtonDiv", "long division", "Newton",
                                       Pick({111, 556, 1112, 1500, 1800, 2000, 2500, 4000}, {556, 1112, 2000, 4000}),
                                       &Cutoffs::newtonDiv, [](size_t n) { return n; }, division),
                         found.newtonDiv);
  // The long division takes these sizes by default: the Newton division is
  // forced for the chunks' sweep.
  auto newtonDivision = [](size_t n) {
    auto a = std::make_shared<Mag>(RandomMag(2 * n, 3)), b = std::make_shared<Mag>(RandomMag(n, 4));
    return std::function<void()>([a, b] {
      Cutoffs c = mag::CurrentCutoffs();
      c.newtonDiv = 16;
      const mag::ScopedCutoffs scope(c);
      Mag q, r;
      mag::DivMod(q, r, *a, *b);
    });
  };
  Heading("rowChunks: the quotient's chunks where products go by rows, 2n by n limbs, Newton division, microseconds");
  found.rowChunks = ChoiceSweep("rowChunks", "limbs", Pick({100, 200, 400, 600}, {200, 400}), {1, 2, 3, 4},
                                &Cutoffs::rowChunks, newtonDivision);
  Heading("keepReciprocalChunks: chunks from which the reciprocal's transform is kept, 2n by n, microseconds");
  found.keepReciprocalChunks = ChoiceSweep("keepReciprocalChunks", "limbs",
                                           Pick({2000, 8000, 32000}, {4000, 16000}), {2, 3, 4, 6},
                                           &Cutoffs::keepReciprocalChunks, division);

  auto toWords = [](size_t n) {
    auto a = std::make_shared<Mag>(RandomMag(n, 5));
    return std::function<void()>([a] {
      mag::detail::ForgetKeptRadixPowers();
      std::vector<uint32_t> w = mag::ToBinaryWords(*a);
    });
  };
  auto toLimbs = [](size_t n) {
    auto w = std::make_shared<std::vector<uint32_t>>(mag::ToBinaryWords(RandomMag(n, 6)));
    return std::function<void()>([w] {
      mag::detail::ForgetKeptRadixPowers();
      Mag a = mag::FromBinaryWords(*w);
    });
  };
  Heading("radixChunk: limbs to words (kept factors dropped each time), microseconds");
  found.radixChunk = ChoiceSweep("radixChunk", "limbs", Pick({11112, 111112}, {11112}), {40, 80, 160, 320},
                                 &Cutoffs::radixChunk, toWords);
  Heading("binaryNtt: limbs to words, microseconds");
  found.binaryNtt = ChoiceSweep("binaryNtt", "limbs", Pick({11112, 111112}, {11112}), {64, 128, 256},
                                &Cutoffs::binaryNtt, toWords);
  Heading("wordChunk: words to limbs of numbers of n limbs, microseconds");
  found.wordChunk = ChoiceSweep("wordChunk", "limbs", Pick({11112, 111112}, {11112}), {14, 29, 59, 119},
                                &Cutoffs::wordChunk, toLimbs);
  Heading("limbNttRadix: words to limbs, microseconds");
  found.limbNttRadix = ChoiceSweep("limbNttRadix", "limbs", Pick({11112, 111112}, {11112}), {128, 200, 256},
                                   &Cutoffs::limbNttRadix, toLimbs);

  auto gcd = [](size_t n) {
    auto a = std::make_shared<Mag>(RandomMag(n, 7)), b = std::make_shared<Mag>(RandomMag(n, 8));
    return std::function<void()>([a, b] {
      Mag x = *a, y = *b;
      mag::GcdReduce(x, y, 1);
    });
  };
  Heading("halfGcd: the whole gcd of two numbers of n limbs, microseconds");
  found.halfGcd = ChoiceSweep("halfGcd", "limbs", Pick({300, 600, 1112, 4000}, {600, 1112}),
                              {100, 150, 200, 300, 400, 600}, &Cutoffs::halfGcd, gcd);
  Heading("halfGcdBase: the whole gcd, microseconds");
  found.halfGcdBase = ChoiceSweep("halfGcdBase", "limbs", Pick({1112, 11112}, {1112}), {16, 24, 32, 48, 64},
                                  &Cutoffs::halfGcdBase, gcd);

  // x^e mod m for m prime to 10 of n limbs, a random base one limb shorter
  // and a 31-bit exponent, as the window's modular power takes them:
  // Montgomery products (montgomeryMax at n), the reciprocal with its
  // transforms kept (keptTransformPowMod at n) and without them.
  auto power = [](size_t n) {
    Mag m = RandomMag(n, 9);
    m[0] = m[0] - m[0] % 10 + 7;  // prime to 10
    auto mm = std::make_shared<Mag>(std::move(m));
    auto base = std::make_shared<Mag>(RandomMag(n - 1, 10));
    return std::function<void()>([mm, base] { Mag r = mag::PowMod(*base, 0x5a3c96e1, *mm); });
  };
  Heading("montgomeryMax, keptTransformPowMod: x^e mod m of n limbs, microseconds");
  {
    const std::vector<size_t> sizes =
        Pick({300, 400, 500, 556, 600, 650, 700, 800, 900, 1000, 1112, 1400, 2223}, {400, 556, 800, 1112});
    std::vector<double> montgomery, kept, reciprocal;
    for (size_t n : sizes) {
      const auto work = power(n);
      montgomery.push_back(TimeWith([&](Cutoffs& c) { c.montgomeryMax = n; }, work));
      kept.push_back(TimeWith([&](Cutoffs& c) {
        c.montgomeryMax = n - 1;
        c.keptTransformPowMod = n;
      }, work));
      reciprocal.push_back(TimeWith([&](Cutoffs& c) {
        c.montgomeryMax = n - 1;
        c.keptTransformPowMod = kNever;
      }, work));
    }
    PrintSizes("limbs", sizes);
    PrintRow("Montgomery", montgomery);
    PrintRow("kept transforms", kept);
    PrintRow("reciprocal", reciprocal);
    // Montgomery up to the last size before the kept transforms win from
    // there on; the kept transforms from where they beat the reciprocal.
    const size_t from = Crossing(sizes, montgomery, kept);
    size_t chosen = kNever;
    if (from != kNever) {
      const size_t i = size_t(std::find(sizes.begin(), sizes.end(), from) - sizes.begin());
      chosen = i == 0 ? 0 : sizes[i - 1];
    }
    PrintChoice("montgomeryMax", chosen, mag::thresholds::kDefaults.montgomeryMax);
    found.montgomeryMax = keep(chosen, found.montgomeryMax);
    const size_t keptFrom = Crossing(sizes, reciprocal, kept);
    PrintChoice("keptTransformPowMod", keptFrom, mag::thresholds::kDefaults.keptTransformPowMod);
    found.keptTransformPowMod = keep(keptFrom, found.keptTransformPowMod);
  }

  std::printf("\n== The cut-offs as this machine measured them (MagThresholds.h, struct Cutoffs)\n");
  const struct {
    const char* name;
    size_t Cutoffs::*field;
  } fields[] = {
      {"karatsubaMul", &Cutoffs::karatsubaMul},   {"karatsubaSqr", &Cutoffs::karatsubaSqr},
      {"nttMul", &Cutoffs::nttMul},               {"nttSqr", &Cutoffs::nttSqr},
      {"nttLoneMul", &Cutoffs::nttLoneMul},       {"nttLoneMulTwo", &Cutoffs::nttLoneMulTwo},
      {"nttSqrTwo", &Cutoffs::nttSqrTwo},
      {"newtonDiv", &Cutoffs::newtonDiv},         {"rowChunks", &Cutoffs::rowChunks},
      {"newtonLongDiv", &Cutoffs::newtonLongDiv},
      {"keepReciprocalChunks", &Cutoffs::keepReciprocalChunks},
      {"radixChunk", &Cutoffs::radixChunk},       {"binaryNtt", &Cutoffs::binaryNtt},
      {"wordChunk", &Cutoffs::wordChunk},         {"limbNttRadix", &Cutoffs::limbNttRadix},
      {"halfGcd", &Cutoffs::halfGcd},             {"halfGcdBase", &Cutoffs::halfGcdBase},
      {"montgomeryMax", &Cutoffs::montgomeryMax},
      {"keptTransformPowMod", &Cutoffs::keptTransformPowMod},
  };
  for (const auto& f : fields) {
    const size_t now = mag::thresholds::kDefaults.*f.field;
    std::printf("  size_t %s = %zu;%s\n", f.name, found.*f.field,
                found.*f.field == now ? "" : ("  // now " + std::to_string(now)).c_str());
  }
  std::printf("(The others stay as they are; each value's table belongs beside it in the header.)\n");
  return 0;
}
