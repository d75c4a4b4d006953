// Cut-offs between the algorithms of the kernels, in limbs (or words where
// said): the struct Cutoffs with the measured values as its defaults, which
// the kernels read through CurrentCutoffs(). This is the one place to change
// a cut-off; tests and bench/tune move them at run time with SetCutoffs.
// (The transform's inner block sizes, which choose no algorithm, stay beside
// its code in MagNttField.h.)
//
// bench/tune reruns the sweeps behind these values on the machine it runs on
// and prints its tables and the values they point to (the threads' cut-off
// has its sweep in bench/kernel_bench, "Sweep/Threads"). The tables below
// were taken with bench/kernel_bench (filter "Sweep/") or by hand, single
// thread, Release build, on the development machine: 15 cores of an AMD
// EPYC with AVX-512 (the library runs the AVX-512 copies of the schoolbook
// and transform code there), shared with other work, so the figures carry
// some noise. Times in microseconds for two operands of the given length
// (one for squares).
//
// The schoolbook rows against one Karatsuba step over the ladder below (the
// transform off), microseconds, kernel_bench "Sweep/Schoolbook",
// "Sweep/Karatsuba" and their squares, median of three, interleaved, load
// average 8 to 13 of the machine's 15 cores:
//
//   limbs                 160    192    224    256    288    320    384    448
//   rows                  1.18   1.63   2.10   2.68   3.50   3.94   5.74   7.64
//   one Karatsuba step    1.26   1.67   2.04   2.72   3.19   3.72   5.35   6.51
//   squares: rows         1.01   1.38   1.61   2.02   2.48   2.93   4.01   5.18
//   one Karatsuba step    1.40   1.69   2.04   2.44   3.01   3.28   4.31   5.14
//   (a second run, squares from 384: 416 4.48/4.72, 448 5.00/5.27,
//   480 5.78/6.04, 512 6.43/6.53)
//
// and Karatsuba's ladder against the transform, wrapped where nttWrap
// allows (kernel_bench "Sweep/Ladder"), microseconds, n by n limbs, median
// of three, interleaved, load average 8 to 13, so single cells carry a tenth
// of noise:
//
//   limbs        480   512   528   544   576   608   640   672   720   736   768   784   800   816   850
//   length      1024  1024  1024w 1024w 1024w 1024w 1024w 1536  1536  1536  1536  1536w 2048  1536w 2048
//   Karatsuba    7.1   9.0   9.9  10.0   9.9  11.5  11.9  13.5  15.4  16.0  18.5  17.2  26.1* 17.5  20.0
//   transform   11.4  11.8  11.2  12.4  12.0  13.4  14.8  15.4  19.2  19.3  22.6  20.2  20.8  20.3  22.1
//   squares:
//   Karatsuba    5.7   6.5   7.1   6.9   8.1  10.2   9.3  10.0  11.6  11.5  13.9  14.8  14.7  14.9  16.9
//   transform    8.4   8.8   9.2   8.9   9.5  12.0  11.4  11.7  13.1  14.4  14.9  15.7  16.7  16.4  16.6
//
// ("w": wrapped onto that length; "*" one slow run.) Since each row's vector
// is loaded once for both of its products, the rows take about three
// quarters of their old time, and Karatsuba over them beats the transform
// at every length of this sweep, the power-of-two lengths too: the window
// below the lone cut-offs where those took the transform is closed
// (nttLoneMulTwo = nttLoneMul, nttSqrTwo = nttSqr). Products stay on
// Karatsuba below 768 limbs each, squares below 800, where the lone cut-offs
// begin; Karatsuba still leads there by up to a fifth (products) and a tenth
// (squares). With the three-point loads and unloads in vectors the 1536
// transform costs about 0.75 of the 2048 one (it cost 0.9), and the lone
// cut-offs still hold against it: mag::Mul interleaved with the cut-offs
// moved (1366 against 1536 and 1600), microseconds, load average 10 to 11:
// products of 684, 720, 767 limbs 22.1/18.0, 21.6/18.8, 22.8/21.0 by the
// transform / Karatsuba, squares 16.5/13.3, 16.4/14.2, 16.9/15.4; at 768
// to 800 limbs a tie within a tenth (products 17.9 by the transform, 16.6 by
// Karatsuba at 768; 17.0/17.2 at 784), above it the transform. The
// squares' rows keep up with Karatsuba to about 450 to 500 limbs, the
// products' rows to about 230 to 260. On a machine with only the portable copies the rows are slower
// and Karatsuba's range wider, which a new sweep there would show.
#pragma once

#include <algorithm>
#include <cstddef>

namespace mag {

struct Cutoffs {
  // Below this many limbs in the shorter operand the schoolbook product wins
  // (squares: in the number).
  size_t karatsubaMul = 256;
  size_t karatsubaSqr = 448;

  // From this product length (sum of the operand lengths) on, the number-
  // theoretic transform is used, provided the shorter operand has at least
  // nttMinShorter limbs (below that the schoolbook rows on short pieces win:
  // their cost grows with the short length, the transform's does not).
  size_t nttMul = 1024;
  size_t nttSqr = 1600;
  size_t nttMinShorter = 256;
  // A lone product (Mul's ladder) goes to the transform from this length on,
  // where nttMul allows it too: the division keeps the transforms of its
  // divisor and reciprocal, which makes its products by transform pay from
  // nttMul on, but a product that transforms both operands for itself pays
  // only later, once Karatsuba's steps run over the tiled rows.
  size_t nttLoneMul = 1536;
  // Below nttLoneMul (nttSqr for squares), from these lengths on, a product
  // of two operands of about the same length (squares: any) goes to the
  // transform when the length the transform takes is a power of two, the
  // product wrapped onto it (nttWrap) or not: at these lengths such a
  // transform costs about half what three times a power of two costs. Over
  // the current rows Karatsuba wins there too, so the window is empty.
  size_t nttLoneMulTwo = 1536;
  size_t nttSqrTwo = 1600;
  // A transform product a little longer than one of the transform's lengths
  // takes that length cyclically, the limbs past it found from the product's
  // low limbs by rows (MulWrapped in MagMul.cpp), instead of the next length
  // up: when it is at most nttWrap limbs longer, and at most a part of the
  // length, 1 / nttWrapPart of a power of two, 1 / nttWrapPartThree of three
  // times one (the step from there to the next power of two is 4/3, from a
  // power of two to the next length 3/2). The low limbs' rows cost the square
  // of their number, so the limit is in limbs as well as in parts.
  // kernel_bench "Sweep/NttWrap": microseconds for products (squares) of
  // t + w limbs, wrapped onto t / at the next length up, median of three,
  // load average 14 to 16, so single cells carry up to a fifth of noise:
  //
  //   w              32          128          256          384          512          768
  //   t = 1024   16.0/23.3    17.8/23.9    14.8/19.2    18.0/17.3    22.2/17.6        -
  //     squares   9.0/12.3     9.9/12.5    17.0/12.9    13.2/18.8    15.8/13.6        -
  //   t = 1536   17.4/23.4    19.0/26.7    20.2/23.9    24.0/24.4    28.5/24.2    29.2/39.2
  //     squares  13.3/16.8    18.8/17.1    15.8/17.6    17.5/18.0    20.1/18.1    20.3/26.1
  //   t = 2048   23.5/33.8    24.9/34.8    26.7/35.5    29.9/35.9    34.0/36.2    46.7/36.3
  //     squares  17.9/26.0    18.5/25.2    20.5/27.5    23.2/26.7    27.1/27.9    31.9/27.2
  //   t = 3072   35.6/47.8    38.1/50.4    39.2/49.7    43.4/51.5    47.3/49.5    56.0/49.5
  //     squares  27.2/36.6    29.3/36.3    30.2/35.6    31.1/38.6    34.3/36.1    39.6/36.6
  //   t = 4096   47.9/68.6    50.2/71.1    53.1/73.1    55.5/72.5    65.9/72.4    78.3/75.2
  //     squares  36.6/51.3    37.1/51.6    39.5/52.5    41.0/53.1    42.8/52.2    50.1/53.4
  //   t = 8192    104/154      102/149      102/147      108/149      112/151      125/150
  //     squares    75/110       77/110       78/113       80/113       83/111       88/109
  //
  // With the lengths of three times a power of two at about 0.75 of the
  // next power of two, the step from a power of two to the next length (3/2)
  // pays back up to about a third of it: at t = 1024 the wrapped product
  // loses from w = 384 on (nttWrapPart 3 binds only there: from 2048 on
  // nttWrap binds); the step from three times one to the next power of two
  // (4/3) pays back about a fifth (1536: up to w = 256, 3072: up to 512;
  // at 1536, w = 768, the next length up is 3072).
  // A square's cell that contradicts its neighbours (t = 1024, w = 256 and
  // 384) is noise: the products of the same lengths agree with the rest.
  size_t nttWrap = 512;
  size_t nttWrapPart = 3;
  size_t nttWrapPartThree = 5;

  // A long operand more than nttPiecesFrom times the short one (above the
  // transform's cut-off) is multiplied in pieces of nttPieceFactor times the
  // short operand, so that each piece's product fills a transform of about
  // (nttPieceFactor + 1) times the short operand.
  size_t nttPiecesFrom = 4;
  size_t nttPieceFactor = 3;

  // Divisors of at least this many limbs are divided by a Newton reciprocal
  // when the quotient has at least newtonQuotient limbs; shorter ones by long
  // division, except for long quotients (below). The long division's rows run
  // four at a time on vectors with their carries waiting, so it holds out
  // long: 2n by n limbs, microseconds, one run each (load 6 to 12 on 15
  // cores; kernel_bench Sweep/DivKnuth and Sweep/DivNewton, the last two
  // columns by bench/tune's way of moving the cut-off):
  //
  //   limbs        111    556   1112   1500   2000   2500   2800   3000   4000
  //   long div     3.1     32    101    171    310    472    589    674   1139
  //   Newton       8.8     63    244    314    384    579    600    505    746
  size_t newtonDiv = 2800;
  // From newtonLongDiv divisor limbs on, a quotient of q limbs with
  // q n >= newtonLongQuotient newtonLongDiv^2 takes the Newton division too:
  // the reciprocal is found once for all the chunks, each of which then costs
  // less than the long division's pass. Below newtonDiv this also sends 2n by
  // n from 2000 limbs on to Newton. Dividend by divisor limbs, microseconds,
  // kernel_bench Sweep/DivKnuth and Sweep/DivNewton with two arguments,
  // interleaved, medians of 3 (one run, load 20 to 26 on 15 cores):
  //
  //                4500/900  9900/900  5000/1000  11000/1000  5560/1112  7784/1112  12232/1112
  //   long div        199       491        321         580         286        648         752
  //   Newton          232       471        216         453         293        372         552
  //
  //                6000/1200  5200/1300  3400/1700  4000/2000  5000/2500  111112/1112
  //   long div        329        409        167        220        458         7095
  //   Newton          310        259        184        202        322         5816
  //
  // The Newton division's figures move in steps with its cycles; where the
  // divisor is just above a cycle length (1112 limbs), its products take the
  // cycle below and the limbs it lacks by rows.
  size_t newtonLongDiv = 1000;
  size_t newtonLongQuotient = 4;

  // The long division of a divisor of 6 to 15 limbs (where the vector
  // registers hold its window) cuts a long quotient into five pieces whose
  // digit chains run side by side, once each piece has at least lanePiece
  // limbs (and twice the divisor's). Dividend limbs, microseconds, divisors
  // of 6 / 12 / 15 limbs, kernel_bench Sweep/DivPieces and Sweep/DivWhole,
  // one run at load 10-20:
  //                  400          600          800         1000         1112
  //   pieces  4.5/4.7/4.3  4.9/5.4/6.0  6.3/7.0/7.2  7.5/8.3/9.2  10.6/9.0/10.8
  //   whole   4.5/4.3/4.8  6.5/6.5/7.1  8.5/8.9/9.8  11.2/12.2/11.4  12.9/13.7/13.6
  size_t lanePiece = 120;

  // Four decisions inside the Newton division, once each at half of a
  // newtonDiv of 32 (where the reciprocal's recursion stops), not measured
  // apart since:
  // a reciprocal of at most this many limbs is found exactly by long division,
  // the base of its recursion (and of the chunk cost model's levels);
  size_t reciprocalBase = 16;
  // a quotient shorter than this goes to the long division whatever the
  // divisor's length;
  size_t newtonQuotient = 16;
  // where the products go by rows, chunks are kept at least this long;
  size_t shortestRowChunk = 16;
  // a short last chunk with a quotient below this is finished by long
  // division, cheaper than the reciprocal's two products.
  size_t longDivisionLastChunk = 16;

  // A quotient at least 1 / chunkedQuotientPart of the divisor is found in two
  // chunks or more (shorter reciprocals whose products pay for the extra
  // products with the divisor).
  size_t chunkedQuotientPart = 3;

  // The quotient in one, two or three chunks, 2n by n limbs, microseconds
  // (one sweep; the load of the machine moved single figures by up to a fifth):
  //
  //   limbs       100    200    400    600   1000   2000   4000
  //   1 chunk    14.6   40.4   76.0    223    267    475   1128
  //   2 chunks   11.2   27.4   74.6    117    193    462    803
  //   3 chunks    8.3   21.3   58.6    108    175    552    906
  //
  // A quotient at least a third as long as the divisor is found in this many
  // chunks where the products go by rows (divisors below about 700 limbs);
  // above, a cost model of the transforms chooses (MagDivNewton.cpp).
  size_t rowChunks = 3;

  // A division in at least this many chunks keeps the transform of the
  // reciprocal for all of them (the transform of the divisor is always kept);
  // with two chunks, at 2 * 10^6 by 10^6 digits, keeping it saved no time and
  // took the peak memory from 3.1 to 3.8 times that of operands and result.
  size_t keepReciprocalChunks = 3;

  // Conversion of limbs to words: chunks of radixChunk limbs go the quadratic
  // way, and binary products whose shorter factor has at least binaryNtt words
  // use the transform (below, products by columns of 64-bit digits). A part of
  // k limbs and the factor 5^(9k) of its level take 0.934 k + 0.653 k words
  // together, so with k = 40 times a power of two they fill 97 % of a transform
  // of 64 times that power of two (transforms of three times a power of two
  // cost about as much as the next power of two here, so they are no target).
  // Milliseconds for ToBinaryWords, minimum of 11 runs taken in turns in one
  // process (the machine was loaded, so only differences within a row count):
  //
  //   chunk, binaryNtt      40,128   80,64   80,128   80,256  160,128  320,128
  //   111112 limbs            37.5    36.0     36.7     40.5     35.5     36.2
  //    11112 limbs            1.94    1.91     1.92     2.23     1.93     1.92
  //
  // The chunk hardly matters between 40 and 320 limbs. With an 80-limb chunk
  // the factors of the levels have 53, 105, 209, ... words: the transform pays
  // from 105 or 209 on, not from 418.
  size_t radixChunk = 80;
  size_t binaryNtt = 128;

  // Conversion of words to limbs: chunks of wordChunk words go the quadratic
  // way (four side by side), and the products of a level share the transform
  // of their power 2^(32k) from limbNttRadix limbs of it on (below, the
  // ladder of Mul). A part of k words and the power take 2.14 k limbs, so with
  // k = 29 or 59 times a power of two they fill 97 or 99 % of a power-of-two
  // transform. Milliseconds for FromBinaryWords of 103800 words, minimum of 9
  // runs taken in turns in one process:
  //
  //   chunk, limbNttRadix    14,128  29,128  29,200  29,256  59,128  59,256  119,128
  //                           52.4    52.1    52.4    52.4    54.2    53.9    61.8
  //
  // The powers of the levels have 32, 63, 125, 249, ... limbs with a 29-word
  // chunk; whether 249 takes the shared transform or the ladder makes no
  // difference, 125 stays with the schoolbook rows.
  size_t wordChunk = 29;
  size_t limbNttRadix = 200;

  // The factors of the levels of both conversions are kept between calls up to
  // this many words for each way (16 MB): enough for numbers of about three
  // million limbs, whose later conversions then square no factor.
  size_t keptRadixPowerWords = size_t(1) << 22;

  // The gcd: rounds of half-gcd reduction while the smaller number has at
  // least halfGcd limbs, Lehmer's steps below; inside the half-gcd, a
  // reduction by fewer than halfGcdBase limbs is done by Lehmer's steps.
  // The whole gcd of two random numbers of n limbs (mag::GcdReduceWith down
  // to zero), microseconds, median of five, the machine shared (load 5 to 7
  // of 15 cores; neighbouring figures differ by up to 10 % by noise alone):
  //
  //   halfGcdBase                 16     24     32     48     64     96
  //   n = 600,  halfGcd 200      779    646    642    592    585    667
  //   n = 600,  halfGcd 300      773    620    629    569    577    679
  //   n = 1112, halfGcd 200     1937   1719   1652   1558   1594   1775
  //   n = 1112, halfGcd 300     1886   1640   1719   1616   1588   1652
  //   n = 3000, halfGcd 200     7211   6739   6604   6349   6431   7051
  //   n = 3000, halfGcd 300     7049   6727   6441   6350   6400   7053
  //
  //   halfGcd (halfGcdBase 32)   150    200    300    400    600    800   Lehmer alone
  //   n = 200                    128    126    111    114    114    114    113
  //   n = 300                    245    229    234    238    239    233    238
  //   n = 600                    711    677    649    675    661    853    869
  //   n = 1112                  1838   1776   1800   1784   1909   1926   2880
  //
  // The base is best at 48 to 64 limbs; the half-gcd pays from 200 to 300
  // limbs on and costs next to nothing from 200.
  size_t halfGcd = 200;
  size_t halfGcdBase = 48;

  // The gcd on binary words: while the smaller number has binaryGcdFrom to
  // binaryGcdBelow - 1 limbs, both go to 64-bit words and Lehmer's steps run
  // there (a pass with no split at 10^9, over fewer words than limbs, with
  // cofactors below 2^62); the pair comes back to limbs near the end.
  // Longer numbers take half-gcd rounds down to binaryGcdBelow first. BigGcd
  // of two random numbers of n limbs, ours / GMP's mpz_gcd in one process,
  // median of five (three from 600 limbs), load 18 to 21 of 15 cores:
  //
  //   n limbs                      8     20     30     40     50     80    111
  //   in limbs                  2.73   1.93   2.11   2.12   2.06   2.23   2.43
  //   binary from 2             3.26   2.07   2.06   2.04   1.81   1.81   1.93
  //
  //   n limbs                         600   1112   2000   3000  11112
  //   in limbs (half-gcd from 200)   2.33   1.86   1.90   1.98   2.02
  //   binaryGcdBelow  400            2.26   2.23   2.20   2.27   1.90
  //                   600            2.06   1.67   1.83   1.95   2.02
  //                   800            1.78   1.63   1.84   1.94   2.01
  //                  1112            1.78   1.66   1.74   1.90   2.00
  //                  1500            1.82   1.53   1.80   1.95   1.99
  //                  2000            1.77   1.55   1.78   1.98   2.03
  //                  unbounded       2.10   1.79   2.52   2.96      -
  //
  // The conversion costs two ToBinaryWords (2.5 us at 111 limbs, 120 us at
  // 1112: a fifth of GMP's gcd) and paid from 30 limbs; Lehmer's steps on
  // words beat the half-gcd in limbs up to some 1500 limbs.
  //
  // Since both rows of a pass run in one loop (about 1.5 times faster), and
  // the half-gcd's base takes its steps on words too, the same ratio, median
  // of seven (nine from 2000 limbs), in one process, load 6 of 15 cores:
  //
  //   n limbs                 12     16     20     25     30     40
  //   binaryGcdFrom  10     2.82   2.16   1.89   1.74   1.82   1.57
  //                  15     2.31   2.16   2.01   1.67   1.78   1.53
  //                  20     2.28   2.10   2.08   1.75   1.86   1.53
  //                  30     2.37   2.07   2.24   2.01   1.70   1.54
  //   in limbs              2.24   2.14   2.30   2.04   2.21   2.16
  //
  //   n limbs                       1499   2000   2800   3500   4500
  //   binaryGcdBelow  1500          1.16   1.42   1.42   1.54   1.41
  //                   2500          1.11   1.29   1.39   1.42   1.35
  //                   3500          1.12   1.19   1.42   1.42   1.37
  //                   5000          1.09   1.35   1.43   1.53   1.61
  //
  // The words pay from some 16 limbs now, and up to some 2500.
  size_t binaryGcdFrom = 16;
  size_t binaryGcdBelow = 2500;

  // The search on binary words takes every quotient by a division, without
  // the branch for quotient 1, while the numbers have at least this many
  // 64-bit words, and always in the half-gcd's base. That branch misses about
  // every other step, and between long passes (or the half-gcd's other work)
  // the misses cost more than the divisions they save. BigGcd of two random
  // numbers of n limbs, time against the branch at every size, paired in one
  // process (dlopen'ed copies of the library), median of 15 (second row of
  // each: median of 21 in a quieter moment), load 7 to 10 of 15 cores:
  //
  //   n limbs                   111     300     600    1112    2400
  //   division at every size  1.056   0.991   0.914   0.948   0.953
  //   from 64 words           1.060   0.992   0.936   0.891   0.938
  //                           1.005   1.010           0.920
  //   from 128 words          0.996   1.007   0.942   0.909   0.971
  //                           0.997   0.997           0.930
  //   from 256 words          0.997   0.964   0.972   0.978   0.978
  //
  // From 128 words and with the half-gcd's base dividing too, against the
  // branch everywhere: 3000 limbs 0.955, 11112 limbs 0.965.
  size_t binaryGcdDivideFromWords = 128;

  // Square roots of radicands up to twice this many limbs go digit by digit
  // (rows of products taken off four at a time, in one pass with their carry
  // step); longer ones by the recursion, whose levels stop there. Sweep
  // "Sweep/Sqrt": the root of n random limbs, microseconds, median of five,
  // interleaved, the machine loaded (load average 7 to 9 of its 15 cores):
  //
  //   cut-off     16     32     48     64     96    128    160    192    256
  //   n = 60     1.02   0.80   0.80   0.80   0.83   0.80   0.80   0.81   0.81
  //   n = 112    1.84   1.60   1.64   1.38   1.35   1.38   1.34   1.39   1.33
  //   n = 200    2.88   2.69   2.74   2.72   3.35   2.34   2.31   2.32   2.33
  //   n = 300    4.51   4.10   3.93   3.91   3.73   3.86   3.91   3.72   3.97
  //   n = 556    9.09   8.63   8.54   8.21   8.24   8.30   8.18   8.26   8.51
  //   n = 1112   20.4   20.0   19.9   19.8   19.8   20.0   19.7   20.0   19.8
  //   n = 11112   760    625    566    607    599    598    596    649    589
  //
  // The digit by digit root now pays up to some 256 limbs (n = 200: 15 %
  // below one level of recursion); above, flat within this machine's noise.
  size_t sqrtSchoolbook = 128;

  // The n-th root's correction levels divide by the top limbs of n y^(n-1)
  // through a reciprocal carried up from the level below once that divisor
  // has this many limbs; the lowest such level finds it by long division, and
  // only where two levels or more above carry it on (one alone does not pay
  // for it). Cube roots of random radicands, mag::NthRoot alone, time with
  // the reciprocal over time without it in the same process, medians of 7 to
  // 9 interleaved rounds (scratch loop, load average 5 to 6 of 15 cores; a
  // single figure moves by some 5 %):
  //
  //   digits          30000   60000   100000   150000   300000
  //   cut-off 100      1.08             0.93              1.11
  //   cut-off 200      1.00    1.01     0.84     0.90     0.83
  //   cut-off 300      0.98    0.99     0.86     0.87     0.85
  //   cut-off 500      0.99             0.98              0.84
  //   cut-off 1000     1.00             0.98              0.86
  //
  // Below some 250 limbs a level's three products cost more than its
  // division by rows (at 10^4 digits, divisors of 48 to 186 limbs, the
  // reciprocal made the root 10 % slower).
  size_t rootReciprocal = 300;

  // Cube roots of up to this many limbs run their levels on raw limbs with
  // one block of scratch (no vectors per level); longer ones run their top
  // levels on vectors and hand the lower ones down once they are this short.
  // Kept below where a level's divisor (about half the root) reaches
  // rootReciprocal, so the raw levels never stand where the reciprocal pays.
  // Cube roots of random radicands, mag::NthRoot alone, time with the raw
  // levels over time without them in the same process, medians of 9
  // interleaved rounds (scratch loop, load average 6 to 7 of 15 cores):
  //
  //   digits         1000    3000   10000   30000
  //   cut-off 128    0.65    0.78    0.92    0.98
  //   cut-off 256            0.78    0.92    0.98
  //   cut-off 400            0.79    0.91    0.98
  //   cut-off 700            0.84    0.89    0.96
  //
  // 10^4 digits (a root of 371 limbs) wants all its levels raw; above some
  // 400 limbs the gain is within the noise.
  size_t rootLean = 400;

  // The modular power takes Montgomery products (a square and its reduction in
  // one kernel) for moduli of up to montgomeryMax limbs (their part prime to
  // 10); longer ones take remainders through the reciprocal, with the
  // transforms of the reciprocal and of the modulus kept for every step from
  // keptTransformPowMod limbs on.
  // x^e mod m for m prime to 10, a random base one limb shorter and a 31-bit
  // exponent, time over GMP's mpz_powm in the same run (scratch loop, medians
  // of 11 interleaved rounds, the machine loaded: load average 8 of its 15
  // cores, so single figures move by a tenth):
  //
  //   limbs                    400    450    500    556    600    650    700    800    900   1000
  //   Montgomery              0.80   0.83   0.80   0.88   0.87   1.00   1.12   1.30   1.41   1.52
  //   kept transforms         1.16   1.15   1.01   0.98   0.89   0.96   0.93   0.96   0.84   0.77
  //   reciprocal              1.12   1.15   1.21   1.33   1.23   1.25   1.14   1.13   0.96   0.88
  //
  // (Before the ladder's wrapped products; with them, 15 rounds, load 16:
  // Montgomery 0.84 / 1.22 / 1.54 at 556 / 800 / 1000 limbs, kept 1.08 / 1.10
  // / 0.82. Of the 3^(2^31 - 1) sweep before the kept transforms, 112 .. 1000
  // limbs: Montgomery 0.09 .. 4.46 ms, the reciprocal 0.16 .. 2.56 ms.)
  //
  // With the Montgomery passes of sixteen rows in registers (AVX-512), the
  // same loop, 11 rounds per run, three runs at load 11 to 13 (Montgomery /
  // kept transforms):
  //
  //   limbs        556       600       620       650       680       700       720       740       760       800
  //   run 1  0.74/0.89           0.81/0.87           0.87/0.89                     0.94/0.85           1.05/0.94
  //   run 2            0.77/0.87           0.79/0.89 0.87/0.87 0.88/0.91 0.94/0.93           0.99/0.83
  //   run 3                                0.81/0.82           0.89/0.82
  size_t montgomeryMax = 680;
  size_t keptTransformPowMod = 460;

  // Threads: a pass over at least parallelWords words is spread over the
  // threads, in pieces of at least parallelPiece words; shorter passes, and
  // so every product of a shorter transform, start no thread. Sweep
  // "Sweep/Threads": the transform product of two numbers of n limbs on 1, 2
  // and 8 threads with every pass from 2^10 words on going to the threads,
  // microseconds, median of three, the machine loaded (load average 9 to 13
  // of its 15 cores, so single figures move by a third and more):
  //
  //   n limbs (transform)     4096 (2^13)  16384 (2^15)  32768 (2^16)  65536 (2^17)
  //   oneTBB   1 thread           148           976          2397          9444
  //            2 threads          151           816          1979          3918
  //            8 threads          177           975          2657          3765
  //   OpenMP   1 thread           170           825          2309          5126
  //            2 threads          170           851          1889          3847
  //            8 threads          169          1066          1869          2334
  //
  // (Below 2^14 words a pass is one piece, so nothing changes but the cost of
  // asking.) Two threads pay from 2^15 or 2^16 on, eight from 2^16 or 2^17.
  size_t parallelWords = size_t(1) << 16;
  size_t parallelPiece = size_t(1) << 13;
  // Independent products shorter than parallelWords (the half-gcd's matrix
  // products, the products of its inverse matrix, and the six transforms and
  // two summed products of the reduced numbers) go to the threads side by
  // side, each on one thread, once they come to this many limbs together.
  // Sweep: the reduction of two numbers of n digits with a common factor of
  // a tenth of them, ms, median of three, load 8, with the
  // products side by side from the given total on (never: as before):
  //
  //   total from              never    2^16    2^14    2^12
  //   10^5 digits, 1 thread    20.6    20.1    20.1    20.0
  //                2 threads   20.3    20.4    19.7    19.0
  //                8 threads   20.1    20.6    29.0    28.6
  //   10^6 digits, 1 thread     238     237     238     235
  //                2 threads    255     233     213     233
  //                8 threads    229     222     289     302
  //
  // Shorter ones cost eight threads more in waking and waiting than the
  // products take. (The gcd of 10^7 digits on 8 threads, thread_bench:
  // 2.90 s never, 2.73 s from 2^16.) With the reduced numbers' transforms
  // side by side too: the reduction of two random numbers, never and from
  // 2^16 in turns, medians of 5 to 9, load 7, from 2^16 / never paired:
  // 3 * 10^6 digits 8 threads 848 / 937 ms (0.905); 10^6 digits 8 threads
  // 0.925, 2 threads 0.905, 2 threads on 2 cores 0.975. The reduced
  // numbers' share at 11000 to 65536 limbs (3 * 10^6 digits): 84 ms a
  // reduction on 1 thread, 64 to 74 ms on 8.
  size_t parallelProducts = size_t(1) << 16;

  // The gcd of the signed layer (BigGcd) hands its pair to the fast gcd of the
  // kernels from this many limbs on, and takes it back below (its last steps
  // below 10^18 run in machine words either way). BigGcd of two random
  // numbers of n limbs, microseconds, median of nine:
  //
  //   fastGcd        2       4       8      16
  //   n = 3       1.09    5.59    5.54    5.53
  //   n = 10      2.73    3.85   36.44   72.01
  //   n = 20      5.64    5.13   43.28  113.61
  //   n = 111    43.86   47.01   69.52  127.70
  //
  // A division of the plain loop (about 0.4 us here) costs more than a whole
  // pass of Lehmer's steps on such numbers, which takes some eighteen of
  // Euclid's steps at once.
  size_t fastGcd = 2;
};

namespace thresholds {
// The measured values above.
inline constexpr Cutoffs kDefaults{};
}  // namespace thresholds

namespace detail {
extern Cutoffs gCutoffs;
}  // namespace detail

// The cut-offs the kernels go by: the defaults until SetCutoffs moves them.
inline const Cutoffs& CurrentCutoffs() { return detail::gCutoffs; }

// Whether a product of operands of na and nb limbs (in either order) goes to
// the transform, as far as the cut-offs go; its longest length is the
// caller's to check.
inline bool UseTransform(size_t na, size_t nb) {
  const Cutoffs& c = CurrentCutoffs();
  return na + nb >= c.nttMul && std::min(na, nb) >= c.nttMinShorter;
}

// Moves every cut-off at once, for the tests (which push each path down to
// small sizes) and for bench/tune. Not while another thread computes: the
// kernels read the cut-offs without a lock. Drops the kept factors of the
// radix conversion, which depend on its chunk lengths.
void SetCutoffs(const Cutoffs& cutoffs);

// Sets cut-offs for a scope and puts the previous ones back at its end.
class ScopedCutoffs {
 public:
  explicit ScopedCutoffs(const Cutoffs& cutoffs) : saved_(CurrentCutoffs()) { SetCutoffs(cutoffs); }
  ~ScopedCutoffs() { SetCutoffs(saved_); }
  ScopedCutoffs(const ScopedCutoffs&) = delete;
  ScopedCutoffs& operator=(const ScopedCutoffs&) = delete;

 private:
  Cutoffs saved_;
};

}  // namespace mag
