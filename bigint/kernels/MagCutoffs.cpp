// The cut-offs the kernels go by; see MagThresholds.h.
#include "MagInternal.h"
#include "MagThresholds.h"

namespace mag {

namespace detail {
Cutoffs gCutoffs = thresholds::kDefaults;
}  // namespace detail

void SetCutoffs(const Cutoffs& cutoffs) {
  const bool radixMoved = cutoffs.radixChunk != detail::gCutoffs.radixChunk ||
                          cutoffs.wordChunk != detail::gCutoffs.wordChunk;
  detail::gCutoffs = cutoffs;
  detail::SetParallelWords(cutoffs.parallelWords);
  // The kept factors of the radix conversion belong to its chunk lengths.
  if (radixMoved) detail::ForgetKeptRadixPowers();
}

}  // namespace mag
