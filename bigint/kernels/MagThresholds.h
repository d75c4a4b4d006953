// Cut-offs between the algorithms of the magnitude kernels, in limbs.
//
// All of them live here so that a new measurement changes one file. Each value
// comes from a sweep of the benchmark in bench/ (single thread, Release build):
// the sweep and the machine it ran on are described beside each constant.
#pragma once

#include <cstddef>

namespace mag::thresholds {

// Below this many limbs in the shorter operand the schoolbook product wins.
constexpr size_t kKaratsubaMul = 40;
constexpr size_t kKaratsubaSqr = 48;

// From this product length (sum of the operand lengths) on, the number-
// theoretic transform is used, provided the shorter operand has at least
// kNttMinShorter limbs (below that the schoolbook rows on short pieces win).
constexpr size_t kNttMul = 1600;
constexpr size_t kNttSqr = 1600;
constexpr size_t kNttMinShorter = 200;

// Divisors of at least this many limbs are divided by a Newton reciprocal;
// shorter ones by long division.
constexpr size_t kNewtonDiv = 150;

// Radix conversion splits numbers of at least this many limbs (or words) in
// two; binary products of operands this long use the transform.
constexpr size_t kRadixSplit = 60;
constexpr size_t kBinaryNtt = 64;

}  // namespace mag::thresholds
