// Products of runs of consecutive integers by a balanced product tree: the
// two halves of a run are multiplied recursively and then with each other,
// so the long products meet operands of equal length, where the transform is
// at its best, instead of one long number growing by a word at a time.
#include "MagInternal.h"
#include "MagThresholds.h"

namespace mag {

namespace {

// Runs up to this many factors are multiplied one word at a time.
constexpr uint64_t kLeafFactors = 32;
// The caller is asked whether to go on after each run of this many factors.
constexpr uint64_t kFactorsPerCheck = 2048;

bool TreeProduct(Mag& result, uint64_t lo, uint64_t hi, const std::function<bool()>& proceed) {
  if (hi - lo < kLeafFactors) {
    Mag r{1};
    for (uint64_t f = lo; f <= hi; ++f) r = MulSmall(r, uint32_t(f));
    result = std::move(r);
    return true;
  }
  const uint64_t mid = lo + (hi - lo) / 2;
  Mag left, right;
  if (!TreeProduct(left, lo, mid, proceed) || !TreeProduct(right, mid + 1, hi, proceed))
    return false;
  result = Mul(left, right);
  return hi - lo + 1 < kFactorsPerCheck || !proceed || proceed();
}

}  // namespace

bool RangeProduct(Mag& result, uint64_t lo, uint64_t hi, const std::function<bool()>& proceed) {
  if (lo > hi) {
    result = Mag{1};
    return true;
  }
  if (lo == 0) {
    result.clear();
    return true;
  }
  return TreeProduct(result, lo, hi, proceed);
}

}  // namespace mag
