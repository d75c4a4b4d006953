// Cut-offs between the algorithms of the magnitude kernels, in limbs.
//
// All of them live here so that a new measurement changes one file. Each value
// comes from a sweep of bench/kernel_bench (filter "Sweep/"), single thread,
// Release build, on the development machine: a 15-core Xeon at 2.6 GHz with
// AVX-512 (the library runs the AVX-512 copies of the schoolbook and transform
// code there), shared with other work, so the figures carry some noise. Times
// in microseconds for two operands of the given length (one for squares).
//
//   limbs   schoolbook  Karatsuba  transform | square: schoolbook Karatsuba transform
//      64       1.0        1.5        5.0    |           1.0        1.6       4.2
//     128       3.1        3.7        9.0    |           3.0        3.8       7.7
//     192       6.7        7.1       18.5    |           6.4        6.5      18.3
//     256        -        13.8       18.9    |            -        10.4      14.6
//     384        -        22.2       33.4    |            -        20.9      25.4
//     512        -        34.8       34.5    |            -        32.7      27.6
//     768        -        71.6       70.7    |            -        81.4      55.4
//    1024        -       108         76.4    |            -        87.5      60.0
//    4096        -       462        297      |            -       368       238
//
// ("Karatsuba" is one Karatsuba step over the ladder below; the schoolbook
// sweep ends at 192 limbs.) The schoolbook rows run four at a
// time on AVX-512 vectors, so Karatsuba pays only between about 200 and 500
// limbs before the transform takes over; on a machine with only the portable
// copies the rows are slower and Karatsuba's range wider, which a new sweep
// there would show.
#pragma once

#include <cstddef>

namespace mag::thresholds {

// Below this many limbs in the shorter operand the schoolbook product wins.
constexpr size_t kKaratsubaMul = 192;
constexpr size_t kKaratsubaSqr = 192;

// From this product length (sum of the operand lengths) on, the number-
// theoretic transform is used, provided the shorter operand has at least
// kNttMinShorter limbs (below that the schoolbook rows on short pieces win:
// their cost grows with the short length, the transform's does not).
constexpr size_t kNttMul = 1024;
constexpr size_t kNttSqr = 896;
constexpr size_t kNttMinShorter = 256;

// Divisors of at least this many limbs are divided by a Newton reciprocal;
// shorter ones by long division. 2n by n limbs, microseconds:
//
//   limbs       50     75    100    125    150    200    300     600
//   long div   9.7   21.6   38.0   60.3   86.4    153    336    1443
//   Newton    10.2   19.3   22.5   36.4   52.7   71.5    123     276
constexpr size_t kNewtonDiv = 64;

// A division in at least this many chunks keeps the transform of the
// reciprocal for all of them (the transform of the divisor is always kept).
constexpr size_t kKeepReciprocalChunks = 3;

// Radix conversion takes numbers of at least this many limbs (or words) by
// halves instead of one limb (word) at a time; binary products of operands
// this long use the transform. Not swept: both only decide where a quadratic
// base case of a few dozen limbs ends.
constexpr size_t kRadixSplit = 60;
constexpr size_t kBinaryNtt = 64;

// The gcd: rounds of half-gcd reduction while the smaller number has at
// least kHalfGcd limbs, Lehmer's steps below; inside the half-gcd, a
// reduction by fewer than kHalfGcdBase limbs is done by Lehmer's steps.
constexpr size_t kHalfGcd = 200;
constexpr size_t kHalfGcdBase = 60;

}  // namespace mag::thresholds
