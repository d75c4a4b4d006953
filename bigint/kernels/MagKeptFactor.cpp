// Products by a factor kept in its transformed form, the cycle a little
// shorter than the products and the wrapped limbs rejoined from the low ones.
#include <algorithm>
#include <vector>

#include "MagInternal.h"

namespace mag::detail {

namespace {

// The time of a kept cyclic product of length L in units of a power-of-two
// length's time per limb: lengths three times a power of two cost more per
// limb at these sizes (kept products, microseconds: 384 11.4, 512 6.7, 768
// 16.7, 1024 12.8, 1536 30.1, 2048 31.7, 3072 49.4, 4096 66.8). The rows of
// a short product of w limbs take about w^2 / 200 of the same units (0.6 us
// at 64 limbs, 2.8 at 200, 7.8 at 400).
double CyclicCost(size_t length) {
  if (length % 3 != 0 || length >= 3072) return double(length);
  return double(length) * (length <= 384 ? 2.3 : length <= 768 ? 1.7 : 1.3);
}

}  // namespace

size_t WrappedLength(size_t limbs, size_t maxWrap) {
  const size_t full = CyclicLength(limbs);
  size_t best = full;
  double bestCost = CyclicCost(full);
  for (size_t power = 64; power < full; power *= 2) {
    for (size_t length : {power / 4 * 3, power}) {
      const size_t wrap = limbs > length ? limbs - length : 0;
      if (length < 48 || length >= full || wrap >= length || wrap > maxWrap) continue;
      const double cost = CyclicCost(length) + double(wrap) * double(wrap) / 200.0;
      if (cost < bestCost) {
        best = length;
        bestCost = cost;
      }
    }
  }
  return best;
}

void KeptFactor::Prepare(const Limb* b, size_t nb, size_t na, size_t maxWrap) {
  const size_t product = na + nb;
  const size_t length = std::max(WrappedLength(product, maxWrap), CyclicLength(std::max(na, nb)));
  wrap_ = product > length ? product - length : 0;
  b_.assign(b, b + nb);
  na_ = na;
  transform_.Prepare(b, nb, length);
  cyclic_.resize(length);
  low_.resize(wrap_);
  joined_.resize(length + wrap_);
}

void KeptFactor::Multiply(Limb* r, const Limb* a) {
  const size_t length = transform_.length, nb = b_.size();
  transform_.MulCyclic(cyclic_.data(), a, na_);
  if (wrap_ > 0)
    SchoolbookCopy().low(low_.data(), a, std::min(na_, wrap_), b_.data(), std::min(nb, wrap_), wrap_);
  // With a wrap the join fills r exactly; without, r is shorter than the
  // cycle, whose limbs past na + nb are zero.
  Limb* joined = wrap_ > 0 ? r : joined_.data();
  if (JoinWrapped(joined, cyclic_.data(), length, low_.data(), wrap_)) {
    if (joined != r) std::copy(joined, joined + (na_ + nb), r);
  } else {
    MulRaw(r, a, na_, b_.data(), nb);  // the rare open case: the plain product
  }
}

}  // namespace mag::detail
