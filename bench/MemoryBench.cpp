// Peak heap use of the multiplication and the division, against the size of
// their operands and results: counts every allocation through operator new
// (the library allocates nothing else) and prints the peak above what was
// live before the operation, and the ratio of the total (operands, result and
// that peak) to the operands and result. Each operation runs once before it
// is measured, so the twiddle tables the transform keeps between calls (at
// most 3 * 2^19 words, 6 MiB, per thread) are not counted as its working
// memory; the first line shows them.
//
//   memory_bench
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>

#include "RandomMag.h"
#include "kernels/BigMag.h"

namespace {

size_t live = 0, peak = 0;

struct Header {
  size_t size;
  size_t pad;
};

}  // namespace

void* operator new(size_t n) {
  auto* h = static_cast<Header*>(std::malloc(n + sizeof(Header)));
  if (h == nullptr) throw std::bad_alloc();
  h->size = n;
  live += n;
  if (live > peak) peak = live;
  return h + 1;
}

void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  Header* h = static_cast<Header*>(p) - 1;
  live -= h->size;
  std::free(h);
}

void operator delete(void* p, size_t) noexcept { operator delete(p); }
void* operator new[](size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace {

using testsupport::RandomMag;

void Report(const char* what, size_t operandBytes, size_t resultBytes, size_t before) {
  const size_t extra = peak - before;
  const double total = double(operandBytes + resultBytes + extra);
  std::printf("| %s | %.1f | %.1f | %.1f | %.2f |\n", what, operandBytes / 1048576.0,
              resultBytes / 1048576.0, extra / 1048576.0,
              total / double(operandBytes + resultBytes));
}

}  // namespace

int main() {
  std::printf(
      "| operation | operands (MiB) | result (MiB) | peak working (MiB) | total / (operands + "
      "result) |\n");
  std::printf("|---|--:|--:|--:|--:|\n");
  for (size_t limbs : {size_t(111112), size_t(1111112)}) {
    const mag::Mag a = RandomMag(limbs, 1), b = RandomMag(limbs, 2);
    const mag::Mag u = RandomMag(2 * limbs, 3);
    {
      const size_t warm = live;
      mag::Mag q, r;
      mag::DivMod(q, r, u, b);
      const mag::Mag p = mag::Mul(a, b);
      if (limbs == 111112)
        std::printf("| twiddle tables kept after the first calls | | | %.1f | |\n",
                    double(live - warm - 4 * (p.size() + q.size() + r.size())) / 1048576.0);
    }
    size_t before = live;
    peak = live;
    const mag::Mag p = mag::Mul(a, b);
    char name[96];
    std::snprintf(name, sizeof name, "product, %zu digits each", limbs * 9);
    // The result is counted as result, not as working memory.
    Report(name, 8 * limbs, 4 * p.size(), before + 4 * p.size());

    mag::Mag q, r;
    before = live;
    peak = live;
    mag::DivMod(q, r, u, b);
    std::snprintf(name, sizeof name, "division, %zu by %zu digits", 2 * limbs * 9, limbs * 9);
    Report(name, 4 * (u.size() + b.size()), 4 * (q.size() + r.size()),
           before + 4 * (q.size() + r.size()));
  }
  return 0;
}
