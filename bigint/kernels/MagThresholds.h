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
//      64       1.1        1.5        5.0    |           1.1        1.4       4.0
//     128       3.4        3.8        8.5    |           3.4        3.8       7.0
//     192       7.4        8.6       18.2    |           7.0        7.1      13.9
//     256        -        12.8       17.8    |            -        12.4      14.5
//     384        -        27.5       32.1    |            -        22.4      25.2
//     512        -        41.3       33.2    |            -        39.4      27.4
//    1024        -       105         73.7    |            -        86.6      59.1
//    4096        -       436        279      |            -       364       230
//
// ("Karatsuba" is one Karatsuba step over the ladder below; the schoolbook
// sweep ends at 192 limbs.) The schoolbook rows run four at a
// time on AVX-512 vectors, so Karatsuba pays only between about 200 and 450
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
constexpr size_t kNttMul = 896;
constexpr size_t kNttSqr = 768;
constexpr size_t kNttMinShorter = 256;

// Divisors of at least this many limbs are divided by a Newton reciprocal;
// shorter ones by long division. 2n by n limbs, microseconds:
//
//   limbs       50     75    100    125    150    200    300     600
//   long div   9.7   21.6   38.0   60.3   86.4    153    336    1443
//   Newton    10.2   19.3   22.5   36.4   52.7   71.5    123     276
constexpr size_t kNewtonDiv = 64;

// Radix conversion takes numbers of at least this many limbs (or words) by
// halves instead of one limb (word) at a time; binary products of operands
// this long use the transform. Not swept: both only decide where a quadratic
// base case of a few dozen limbs ends.
constexpr size_t kRadixSplit = 60;
constexpr size_t kBinaryNtt = 64;

}  // namespace mag::thresholds
