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
//      64       2.4        2.7        5.0    |           1.9        2.2       3.9
//     128       8.3        8.8        9.1    |           7.0        7.2       6.9
//     160      12.0       12.5       17.2    |          10.0       10.5      12.9
//     192      17.1       18.9       18.3    |          14.2       16.5      13.9
//     256        -        28.0       18.7    |            -        22.7      14.7
//     512        -        87.3       34.4    |            -        71.4      27.8
//    1024        -       266         75.8    |            -       217        60.1
//
// ("Karatsuba" is one Karatsuba step over the ladder below.) With the vector
// schoolbook rows, Karatsuba never wins on this machine before the transform
// does, so its cut-offs sit at the transform's; on a machine with only the
// portable copies the rows are slower and Karatsuba takes the middle, which
// a new sweep there would show.
#pragma once

#include <cstddef>

namespace mag::thresholds {

// Below this many limbs in the shorter operand the schoolbook product wins.
constexpr size_t kKaratsubaMul = 160;
constexpr size_t kKaratsubaSqr = 160;

// From this product length (sum of the operand lengths) on, the number-
// theoretic transform is used, provided the shorter operand has at least
// kNttMinShorter limbs (below that the schoolbook rows on short pieces win:
// their cost grows with the short length, the transform's does not).
constexpr size_t kNttMul = 384;
constexpr size_t kNttSqr = 384;
constexpr size_t kNttMinShorter = 160;

// Divisors of at least this many limbs are divided by a Newton reciprocal;
// shorter ones by long division. 2n by n limbs, microseconds:
//
//   limbs       50     75    100    125    150    200    300     600
//   long div   9.7   21.6   38.0   60.3   86.4    153    336    1443
//   Newton    10.2   19.3   22.5   36.4   52.7   71.5    123     276
constexpr size_t kNewtonDiv = 64;

// Radix conversion splits numbers of at least this many limbs (or words) in
// two; binary products of operands this long use the transform. Not swept:
// both only decide where a quadratic base case of a few dozen limbs ends.
constexpr size_t kRadixSplit = 60;
constexpr size_t kBinaryNtt = 64;

}  // namespace mag::thresholds
