// Montgomery products in base 10^9, compiled once per instruction set like the
// schoolbook rows (MagModPow.cpp and its siblings include this file with
// MAG_NTT_VARIANT naming the copy).
//
// For a modulus N of k limbs and R = B^k, one step forms the product T = a b
// (or a^2) and then REDC(T) = (T + U N) / R, where the k limbs of U are
// chosen from the lowest limb up so that each column of T + U N becomes
// zero. The moduli here have N = -1 mod B^4 (the modular power makes such an
// N from any m prime to 10: N = m times -1/m mod B^4, four limbs longer).
// Then four rows at a time need no multiplication to find their limbs: for
// the value L of the next four columns (with the carry into them),
// L + (U mod B^4) N = L - (U mod B^4) mod B^4, so the four limbs of U are the
// four limbs of L, and the carry out of the four columns is L div B^4 plus
// their sum. The reduction is k rows of one limb times N, the same work as
// one row product, and for a, b < N the result is below 2N, so one
// subtraction ends it.
//
// Everything is summed in 64-bit accumulators whose carries are deferred, as
// in the schoolbook products: a product of two limbs is below 10^18, so a
// column takes 16 of them on top of a value below 1.27 * 10^18 before it must
// be carried, and the carry steps between blocks of rows run over whole
// vectors. Only the limbs of U need exact columns, so the carry out of the
// finished columns runs along in one scalar.
//
// The passes run over whole aligned blocks of eight columns, and each row
// reads its factor at a different offset, so every factor is kept in eight
// copies shifted by 0 .. 7 places: each row then finds its eight limbs in one
// aligned load (a load across two cache lines costs twice).
//
// With AVX-512 a pass takes sixteen rows with the accumulators of a tile of
// columns in registers and folds them before it stores them, so each
// accumulator is loaded and stored once per sixteen rows; the reduction then
// finds a block's sixteen limbs of U from its first sixteen columns, adding
// each group of four rows into the columns of the next group first.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>

#include "MagModPow.h"
#include "MagVariantCore.h"

namespace mag::detail::MAG_NTT_VARIANT {

namespace {

// Rows added into the accumulators between two carry steps (a multiple of
// the four rows taken at once): 16 products on top of a folded column; the
// square's blocks also add up to two products of pairs to a column.
constexpr size_t kRowsPerCarry = 16;
constexpr size_t kSquareRowsPerCarry = 12;

// The carry step without a chain: every accumulator in [from, to) keeps its
// value mod 10^9 and passes its quotient one place up, the top one into
// acc[to], so each ends below 10^9 + 1.9 * 10^10 (the one at to grows by at
// most that).
void CarrySave(uint64_t* acc, uint64_t* quotient, size_t from, size_t to) {
  SplitAtBase(acc, quotient, from, to);
  for (size_t k = from; k < to; ++k) acc[k + 1] += quotient[k];
}

// A cheaper carry step for the reduction's rows, with shifts in place of the
// division: the part of each accumulator from 2^32 up, h 2^32 = 4h B +
// h (2^32 - 4B), moves 4h one place up and keeps h (2^32 - 4B). Each ends
// below 2^32 + 2^32 (2^32 - 4B) + 2^34 < 1.27 * 10^18, which still takes 16
// products (1.83 * 10^19 < 2^64 with the chain's carry). With kTwice the
// accumulators are doubled on the way: 2 h 2^32 = 8h B + h (2^33 - 8B), each
// ending below 2^33 + 2^32 (2^33 - 8B) + 2^35 < 2^61.2.
template <bool kTwice = false>
void Fold(uint64_t* acc, uint64_t* quotient, size_t from, size_t to) {
  constexpr uint64_t kFactor = kTwice ? 2 : 1;
  constexpr uint32_t kRest = uint32_t(kFactor * ((uint64_t(1) << 32) - 4 * uint64_t(kBase)));
#if defined(__AVX512F__)
  // One pass over whole aligned blocks (the passes have just stored them
  // so; a load across two of those stores would wait for both): the lanes
  // in [from, to) fold, the others keep their value, the 4h of each lane
  // move one lane up (the top lane's into the next block), and every column
  // gets the 4h from below after its own fold, as in the loops below.
  (void)quotient;
  const __m512i rest = _mm512_set1_epi64(kRest), low = _mm512_set1_epi64(0xffffffff);
  const __m512i lane = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
  __m512i before = _mm512_setzero_si512();
  size_t k = from & ~size_t(7);
  for (; k < to; k += 8) {
    const __m512i at = _mm512_add_epi64(lane, _mm512_set1_epi64(int64_t(k)));
    const __mmask8 inside = _mm512_cmpge_epu64_mask(at, _mm512_set1_epi64(int64_t(from))) &
                            _mm512_cmplt_epu64_mask(at, _mm512_set1_epi64(int64_t(to)));
    const __m512i v = _mm512_load_si512(acc + k);
    const __m512i h = _mm512_maskz_srli_epi64(inside, v, 32);
    const __m512i up = _mm512_slli_epi64(h, kTwice ? 3 : 2);
    __m512i folded = _mm512_and_si512(v, low);
    if (kTwice) folded = _mm512_add_epi64(folded, folded);
    folded = _mm512_add_epi64(folded, _mm512_mul_epu32(h, rest));
    folded = _mm512_mask_blend_epi64(inside, v, folded);
    folded = _mm512_add_epi64(folded, _mm512_alignr_epi64(up, before, 7));
    _mm512_store_si512(acc + k, folded);
    before = up;
  }
  if (k == to) {  // the top lane's 4h, into the column above the last block
    alignas(64) uint64_t lanes[8];
    _mm512_store_si512(lanes, before);
    acc[k] += lanes[7];
  }
#else
  for (size_t k = from; k < to; ++k) {
    const uint64_t v = acc[k];
    const uint32_t h = uint32_t(v >> 32);
    acc[k] = kFactor * (v & 0xffffffffu) + uint64_t(h) * kRest;
    quotient[k] = uint64_t(h) * 4 * kFactor;
  }
  for (size_t k = from; k < to; ++k) acc[k + 1] += quotient[k];
#endif
}

// Four rows in one pass: acc[c] += u0 X[c-r] + u1 X[c-r-1] + u2 X[c-r-2] +
// u3 X[c-r-3] for the columns c in [from, to), widened to whole aligned
// blocks of eight, where the limbs of X outside it are zero (the extra
// columns get zero products). X is given by its shifted copies.
//
// With a rowStep (AVX-512 only), row t adds nothing to the columns below
// firstOfRow0 + t rowStep: the square's rows skip the limbs of X up to their
// own.
inline void AddRows4(uint64_t* acc, const uint64_t* copies, size_t copyLength, size_t r,
                     const uint32_t* u, size_t from, size_t to,
                     [[maybe_unused]] size_t firstOfRow0 = 0, [[maybe_unused]] size_t rowStep = 0) {
  // Row t finds X[c - r - t] in the copy shifted by s = (r + t) mod 8 at
  // c - r - t + 8 + s = c + 8 - ((r + t) rounded down to eight): aligned for
  // aligned c.
  const uint64_t* x[4];
  for (size_t t = 0; t < 4; ++t)
    x[t] = copies + ((r + t) & 7) * copyLength + 8 - ((r + t) & ~size_t(7));
  size_t c = from & ~size_t(7);
#if defined(__AVX512F__)
  const __m512i u0 = _mm512_set1_epi64(int64_t(u[0])), u1 = _mm512_set1_epi64(int64_t(u[1]));
  const __m512i u2 = _mm512_set1_epi64(int64_t(u[2])), u3 = _mm512_set1_epi64(int64_t(u[3]));
  // The blocks where some row has columns to skip, with masked loads.
  for (; rowStep > 0 && c < to && c < firstOfRow0 + 3 * rowStep; c += 8) {
    const auto mask = [c, firstOfRow0, rowStep](size_t t) {
      const size_t first = firstOfRow0 + t * rowStep;
      return first <= c ? __mmask8(0xff) : first >= c + 8 ? __mmask8(0) : __mmask8(0xff << (first - c));
    };
    __m512i s = _mm512_add_epi64(_mm512_mul_epu32(_mm512_maskz_load_epi64(mask(0), x[0] + c), u0),
                                 _mm512_mul_epu32(_mm512_maskz_load_epi64(mask(1), x[1] + c), u1));
    s = _mm512_add_epi64(s, _mm512_add_epi64(_mm512_mul_epu32(_mm512_maskz_load_epi64(mask(2), x[2] + c), u2),
                                             _mm512_mul_epu32(_mm512_maskz_load_epi64(mask(3), x[3] + c), u3)));
    _mm512_store_si512(acc + c, _mm512_add_epi64(_mm512_load_si512(acc + c), s));
  }
  for (; c < to; c += 8) {
    __m512i s = _mm512_add_epi64(_mm512_mul_epu32(_mm512_load_si512(x[0] + c), u0),
                                 _mm512_mul_epu32(_mm512_load_si512(x[1] + c), u1));
    s = _mm512_add_epi64(s, _mm512_add_epi64(_mm512_mul_epu32(_mm512_load_si512(x[2] + c), u2),
                                             _mm512_mul_epu32(_mm512_load_si512(x[3] + c), u3)));
    _mm512_store_si512(acc + c, _mm512_add_epi64(_mm512_load_si512(acc + c), s));
  }
#elif defined(__AVX2__)
  const __m256i u0 = _mm256_set1_epi64x(int64_t(u[0])), u1 = _mm256_set1_epi64x(int64_t(u[1]));
  const __m256i u2 = _mm256_set1_epi64x(int64_t(u[2])), u3 = _mm256_set1_epi64x(int64_t(u[3]));
  auto load = [](const uint64_t* at) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(at)); };
  for (; c < to; c += 4) {
    __m256i s = _mm256_add_epi64(_mm256_mul_epu32(load(x[0] + c), u0), _mm256_mul_epu32(load(x[1] + c), u1));
    s = _mm256_add_epi64(s, _mm256_add_epi64(_mm256_mul_epu32(load(x[2] + c), u2),
                                             _mm256_mul_epu32(load(x[3] + c), u3)));
    auto* at = reinterpret_cast<__m256i*>(acc + c);
    _mm256_store_si256(at, _mm256_add_epi64(_mm256_load_si256(at), s));
  }
#else
  for (; c < to; ++c)
    acc[c] += x[0][c] * u[0] + x[1][c] * u[1] + x[2][c] * u[2] + x[3][c] * u[3];
#endif
}

#if defined(__AVX512F__)
// Sixteen rows in one pass with the accumulators held in registers, as the
// product's tiles do: acc[c] += sum over t < 16 of u[t] X[c - r - t]. Rows t
// and t + 8 read the same shifted copy one vector apart, so one aligned load
// serves two products, and each accumulator is loaded and stored once per
// sixteen rows instead of once per four. Before the store the tile folds its
// columns as Fold does (unless kFold is false), the 4h of its top lane
// passed on in `below` to the next tile's first column.
struct Rows16 {
  const uint64_t* x[8];  // row t < 8 at x[t][c], row t + 8 at x[t][c - 8]
  uint64_t u[16];
};

// The pointers of rows r .. r + 7 into the shifted copies (see AddRows4).
inline void PointRows16(Rows16& rows, const uint64_t* copies, size_t copyLength, size_t r) {
  for (size_t t = 0; t < 8; ++t)
    rows.x[t] = copies + ((r + t) & 7) * copyLength + 8 - ((r + t) & ~size_t(7));
}

template <size_t R, bool kFold>
inline void AddTile16(uint64_t* acc, const Rows16& rows, size_t c0, __m512i& below) {
  __m512i s[R];
  for (size_t v = 0; v < R; ++v) s[v] = _mm512_load_si512(acc + c0 + 8 * v);
  for (size_t t = 0; t < 8; ++t) {
    const __m512i low = _mm512_set1_epi64(int64_t(rows.u[t])), high = _mm512_set1_epi64(int64_t(rows.u[t + 8]));
    const uint64_t* p = rows.x[t] + c0;
    __m512i before = _mm512_load_si512(p - 8);  // row t + 8's limbs for the first vector
    for (size_t v = 0; v < R; ++v) {
      __m512i here = _mm512_load_si512(p + 8 * v);
      asm("" : "+v"(here));  // one load for both products, not a folded load each
      s[v] = _mm512_add_epi64(_mm512_add_epi64(s[v], _mm512_mul_epu32(here, low)), _mm512_mul_epu32(before, high));
      before = here;
    }
  }
  if (kFold) {
    constexpr uint32_t kRest = uint32_t((uint64_t(1) << 32) - 4 * uint64_t(kBase));
    const __m512i rest = _mm512_set1_epi64(kRest), mask = _mm512_set1_epi64(0xffffffff);
    for (size_t v = 0; v < R; ++v) {
      const __m512i h = _mm512_srli_epi64(s[v], 32);
      const __m512i up = _mm512_slli_epi64(h, 2);
      __m512i folded = _mm512_add_epi64(_mm512_and_si512(s[v], mask), _mm512_mul_epu32(h, rest));
      s[v] = _mm512_add_epi64(folded, _mm512_alignr_epi64(up, below, 7));
      below = up;
    }
  }
  for (size_t v = 0; v < R; ++v) _mm512_store_si512(acc + c0 + 8 * v, s[v]);
}

// The square's first four vectors of columns for the block of sixteen rows
// from i0 (columns 2 i0 .. 2 i0 + 31), where row t starts at column
// 2 (i0 + t) + 1: in registers, each row masked below its start (and left out
// of the vectors it does not reach), folded as AddTile16 does; the top
// lane's 4h goes into column 2 i0 + 32.
inline void AddSquareHead16(uint64_t* acc, const Rows16& rows, size_t i0) {
  const size_t c0 = 2 * i0;
  __m512i s[4];
  for (size_t v = 0; v < 4; ++v) s[v] = _mm512_load_si512(acc + c0 + 8 * v);
#pragma GCC unroll 16
  for (size_t t = 0; t < 16; ++t) {
    const __m512i u = _mm512_set1_epi64(int64_t(rows.u[t]));
    const uint64_t* x = rows.x[t & 7] - (t & 8) + c0;
#pragma GCC unroll 4
    for (size_t v = t / 4; v < 4; ++v) {
      const size_t first = 2 * t + 1;  // of the row, counted from c0
      const __mmask8 mask = first <= 8 * v ? __mmask8(0xff) : __mmask8(0xff << (first - 8 * v));
      s[v] = _mm512_add_epi64(s[v], _mm512_mul_epu32(_mm512_maskz_load_epi64(mask, x + 8 * v), u));
    }
  }
  constexpr uint32_t kRest = uint32_t((uint64_t(1) << 32) - 4 * uint64_t(kBase));
  const __m512i rest = _mm512_set1_epi64(kRest), low = _mm512_set1_epi64(0xffffffff);
  __m512i below = _mm512_setzero_si512();
  for (size_t v = 0; v < 4; ++v) {
    const __m512i h = _mm512_srli_epi64(s[v], 32);
    const __m512i up = _mm512_slli_epi64(h, 2);
    const __m512i folded = _mm512_add_epi64(_mm512_and_si512(s[v], low), _mm512_mul_epu32(h, rest));
    _mm512_store_si512(acc + c0 + 8 * v, _mm512_add_epi64(folded, _mm512_alignr_epi64(up, below, 7)));
    below = up;
  }
  alignas(64) uint64_t lanes[8];
  _mm512_store_si512(lanes, below);
  acc[c0 + 32] += lanes[7];
}

template <bool kFold, size_t R = 16>
inline void AddTile16Of(size_t width, uint64_t* acc, const Rows16& rows, size_t c0, __m512i& below) {
  if constexpr (R > 0) {
    if (width == R) return AddTile16<R, kFold>(acc, rows, c0, below);
    AddTile16Of<kFold, R - 1>(width, acc, rows, c0, below);
  }
}

// The sixteen rows over the columns [from, to), from a multiple of eight,
// widened to whole blocks of eight (the limbs of X outside it are zero in
// the copies). With kFold every column of the blocks ends folded, the top
// lane's 4h going into the column above the last block; the column below
// `from` passes nothing up.
template <bool kFold>
void AddRows16(uint64_t* acc, const Rows16& rows, size_t from, size_t to) {
  assert(from % 8 == 0);
  if (to <= from) return;
  const size_t vectors = (to - from + 7) / 8;
  // Tiles of about the same width, as few as the registers allow.
  const size_t tiles = (vectors + 15) / 16;
  const size_t narrow = vectors / tiles, wider = vectors % tiles;
  __m512i below = _mm512_setzero_si512();
  size_t c = from;
  for (size_t t = 0; t < tiles; ++t) {
    const size_t width = narrow + (t < wider ? 1 : 0);
    AddTile16Of<kFold>(width, acc, rows, c, below);
    c += 8 * width;
  }
  if (kFold) {
    alignas(64) uint64_t lanes[8];
    _mm512_store_si512(lanes, below);
    acc[c] += lanes[7];
  }
}
#endif

// The shifted copies of x[0 .. len): copy s holds x[j] at j + 8 + s and
// zeros elsewhere. spare holds len + 32 limbs for a zero-padded x.
void BuildCopies(uint64_t* copies, size_t copyLength, const Limb* x, size_t len, Limb* spare) {
#if defined(__AVX512F__)
  // From x behind 16 zeros, every aligned block of eight in every copy is
  // one load and one store: position p of copy s holds x[p - 8 - s].
  std::fill(spare, spare + 16, 0u);
  std::copy(x, x + len, spare + 16);
  std::fill(spare + 16 + len, spare + len + 32, 0u);
  for (size_t s = 0; s < 8; ++s) {
    uint64_t* row = copies + s * copyLength;
    const size_t filled = std::min(copyLength, (len + 8 + s + 7) & ~size_t(7));
    size_t p = 0;
    for (; p < filled; p += 8) {
      const __m256i limbs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(spare + 16 + p - 8 - s));
      _mm512_store_si512(row + p, _mm512_cvtepu32_epi64(limbs));
    }
    std::fill(row + p, row + copyLength, uint64_t(0));
  }
#else
  (void)spare;
  for (size_t s = 0; s < 8; ++s) {
    uint64_t* row = copies + s * copyLength;
    std::fill(row, row + 8 + s, uint64_t(0));
    std::copy(x, x + len, row + 8 + s);
    std::fill(row + 8 + s + len, row + copyLength, uint64_t(0));
  }
#endif
}

#if !defined(__AVX512F__)
// Zeros x[from .. to) in the shifted copies.
void ZeroInCopies(uint64_t* copies, size_t copyLength, size_t from, size_t to) {
  for (size_t s = 0; s < 8; ++s)
    std::fill(copies + s * copyLength + 8 + s + from, copies + s * copyLength + 8 + s + to, uint64_t(0));
}
#endif

// The parts of the work space (see montgomery::WorkWords), 64-byte aligned.
struct Work {
  Work(uint64_t* words, size_t k, bool clear = true) {
    uint64_t* p = reinterpret_cast<uint64_t*>((reinterpret_cast<uintptr_t>(words) + 63) & ~uintptr_t(63));
    const size_t columns = montgomery::AccumulatorWords(k);
    acc = p;
    quotient = p + columns;
    copyLength = montgomery::CopyLength(k);
    copies = quotient + columns;
    result = reinterpret_cast<Limb*>(copies + 8 * copyLength);
    spare = reinterpret_cast<Limb*>(copies + 8 * copyLength + k / 2 + 1);
    if (clear) std::fill(acc, acc + columns, uint64_t(0));
  }
  uint64_t* acc;
  uint64_t* quotient;
  uint64_t* copies;
  size_t copyLength;
  Limb* result;  // k + 1 limbs
  Limb* spare;   // k + 32 limbs
};

#if defined(__AVX512F__)
// The limbs of U for the block of sixteen rows from column i (a multiple of
// sixteen): four at a time from the columns i .. i + 15, in which the block's
// earlier rows are added first (a small triangle, in registers: the rows'
// products in the columns already read are never read again). Those columns
// were folded after the last block, so with at most 12 such products and
// the carry they stay below 2^64. Rows from k on get zero. carry runs on as
// in the groups of four.
inline void BlockQuotients(Rows16& rows, const uint64_t* acc, size_t i, size_t k, uint64_t& carry) {
  __m512i a0 = _mm512_load_si512(acc + i), a1 = _mm512_load_si512(acc + i + 8);
  alignas(64) uint64_t column[16];
  for (size_t g = 0; g < 16; g += 4) {
    _mm512_store_si512(column, a0);
    _mm512_store_si512(column + 8, a1);
    uint64_t sum = 0;
    for (size_t t = g; t < g + 4; ++t) {
      uint64_t u = 0;
      if (i + t < k) {
        const uint64_t v = column[t] + carry;
        carry = v / kBase;
        u = v - carry * kBase;
      }
      rows.u[t] = u;
      sum += u;
    }
    carry += sum;
    if (g == 12) break;
    for (size_t t = g; t < g + 4; ++t) {
      const __m512i u = _mm512_set1_epi64(int64_t(rows.u[t]));
      const uint64_t* x = rows.x[t & 7] - (t & 8) + i;
      if (g == 0) a0 = _mm512_add_epi64(a0, _mm512_mul_epu32(_mm512_load_si512(x), u));
      a1 = _mm512_add_epi64(a1, _mm512_mul_epu32(_mm512_load_si512(x + 8), u));
    }
  }
}
#endif

// REDC of the sum in acc[0 .. 2k] (each column below 1.27 * 10^18, the
// column 2k zero, the sum below R N): adds the rows of U N from column 0 up and
// leaves the result, below 2N, in r[0 .. k] (the top limb 0 or 1). acc is
// used up.
void Reduce(Limb* r, uint64_t* acc, uint64_t* quotient, const montgomery::Context& c) {
  const size_t k = c.k;
  uint64_t carry = 0;  // into column i from the finished columns below
  size_t i = 0;
#if defined(__AVX512F__)
  // Sixteen rows per pass, folded in the pass: each column takes at most 16
  // products between folds, as below. The block that reaches column k or
  // beyond adds its rows from column i on (the columns from k up are the
  // result) and is not folded: no rows follow it.
  Rows16 block;
  for (; i < k; i += 16) {
    PointRows16(block, c.copies, c.copyLength, i);
    BlockQuotients(block, acc, i, k, carry);
    if (i + 16 < k)
      AddRows16<true>(acc, block, i + 16, i + k + 15);
    else
      AddRows16<false>(acc, block, i, i + k + 15);
  }
#else
  size_t rows = 0;
  for (; i < k;) {
    // The limbs of L, the value of the next columns with the carry into
    // them, are the limbs of U (see above); the pass adds the products of
    // all four rows, also to these columns, which are not read again. A
    // column stays below 2^64: at most 16 products since the last carry
    // step on a value below 1.27 * 10^18, and a carry below 2 * 10^10.
    const size_t here = std::min<size_t>(4, k - i);
    uint32_t u[4] = {};
    uint64_t sum = 0;
    for (size_t t = 0; t < here; ++t) {
      const uint64_t v = acc[i + t] + carry;
      carry = v / kBase;
      u[t] = uint32_t(v - carry * kBase);
      sum += u[t];
    }
    carry += sum;
    AddRows4(acc, c.copies, c.copyLength, i, u, i, i + k + 3);
    i += here;
    rows += here;
    // The rows so far reached column i + k - 2 at most.
    if (rows >= kRowsPerCarry && i < k) {
      Fold(acc, quotient, i, i + k - 1);
      rows = 0;
    }
  }
#endif
  // The result in acc[k .. 2k] plus the carry, below 2N: two carry steps
  // bring each column below B + 19, and one short ripple finishes the limbs
  // where needed.
  acc[k] += carry;
  CarrySave(acc, quotient, k, 2 * k + 1);
  CarrySave(acc, quotient, k, 2 * k + 1);
  bool settled = false;
#if defined(__AVX512F__)
  // A column reaches B only where its rest and the quotient from below sum
  // to it, which almost never happens: then the limbs are the columns as
  // they are, without the chain from limb to limb.
  settled = true;
  const __m512i base = _mm512_set1_epi64(int64_t(kBase));
  size_t j = k;
  for (; j + 8 <= 2 * k + 1; j += 8) {
    const __m512i v = _mm512_loadu_si512(acc + j);
    settled = settled && _mm512_cmpge_epu64_mask(v, base) == 0;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + (j - k)), _mm512_cvtepi64_epi32(v));
  }
  for (; j <= 2 * k; ++j) {
    settled = settled && acc[j] < kBase;
    r[j - k] = Limb(acc[j]);
  }
#endif
  if (!settled) {
    uint32_t up = 0;
    for (size_t j = k; j <= 2 * k; ++j) {
      const uint64_t v = acc[j] + up;
      up = v >= kBase;
      r[j - k] = Limb(up ? v - kBase : v);
    }
    assert(up == 0);
  }
  assert(acc[2 * k + 1] == 0 && r[k] <= 1);
}

// r = r - N if r >= N, for r[0 .. k] below 2N; leaves k limbs.
void SubtractOnce(Limb* r, const montgomery::Context& c) {
  const size_t k = c.k;
  const Limb* m = c.n;
  bool geq = r[k] != 0;
  if (!geq) {
    size_t j = k;
    while (j > 0 && r[j - 1] == m[j - 1]) --j;
    geq = j == 0 || r[j - 1] > m[j - 1];
  }
  if (!geq) return;
  int64_t borrow = 0;
  for (size_t j = 0; j < k; ++j) {
    int64_t d = int64_t(r[j]) - int64_t(m[j]) - borrow;
    borrow = d < 0;
    r[j] = Limb(d + (borrow ? int64_t(kBase) : 0));
  }
  r[k] = 0;
}

// r[0 .. k) = REDC of the sum in the work space's accumulators, below N.
void ReduceInto(Limb* r, const Work& w, const montgomery::Context& c) {
  Reduce(w.result, w.acc, w.quotient, c);
  SubtractOnce(w.result, c);
  std::copy(w.result, w.result + c.k, r);
}

// x += y (k limbs each), returns the carry out.
uint32_t AddLimbs(Limb* x, const Limb* y, size_t k) {
  uint32_t carry = 0;
  for (size_t j = 0; j < k; ++j) {
    const uint32_t v = x[j] + y[j] + carry;
    carry = v >= kBase;
    x[j] = carry ? v - kBase : v;
  }
  return carry;
}

// x -= y (k limbs each), returns the borrow out.
uint32_t SubLimbs(Limb* x, const Limb* y, size_t k) {
  uint32_t borrow = 0;
  for (size_t j = 0; j < k; ++j) {
    const uint32_t sub = y[j] + borrow;
    borrow = x[j] < sub;
    x[j] = borrow ? x[j] + kBase - sub : x[j] - sub;
  }
  return borrow;
}

}  // namespace

// x = x s mod N for x below N (k limbs, leading zeros allowed) and s below B.
// The quotient q, below B, is guessed from the top three limbs in double
// precision (within one of the true one: those limbs carry N to better than
// 1 in B^2). With the limbs of N's complement B^k - 1 - N, every column of
// x s + q (B^k - 1 - N) is a sum of two products, and x s - q N is that sum
// plus q - q B^k: the columns take two vector carry steps and a short ripple,
// and the guess is put right by adding or subtracting N.
void MulSmallImpl(Limb* x, uint32_t s, const montgomery::Context& c, uint64_t* words) {
  const size_t k = c.k;
  const Limb* n = c.n;
  Work w(words, k, false);
  uint64_t* acc = w.acc;
  acc[k] = 0;
  const double top = (double(x[k - 1]) * kBase + x[k - 2]) * kBase + x[k - 3];
  double guess = std::floor(top * s * c.topInverse);
  guess = std::min(std::max(guess, 0.0), double(kBase - 1));
  const uint32_t q = uint32_t(guess);
  for (size_t j = 0; j < k; ++j) acc[j] = uint64_t(x[j]) * s + uint64_t(q) * (kBase - 1 - n[j]);
  acc[0] += q;
  CarrySave(acc, w.quotient, 0, k);
  CarrySave(acc, w.quotient, 0, k);
  uint32_t up = 0;
  for (size_t j = 0; j < k; ++j) {
    const uint64_t v = acc[j] + up;
    up = v >= kBase;
    x[j] = Limb(up ? v - kBase : v);
  }
  // x s - q N = x + (acc[k] + up - q) B^k: a guess one too large leaves it
  // below zero, one too small at N or above.
  int64_t high = int64_t(acc[k] + up) - int64_t(q);
  const auto below = [x, n, k] {
    for (size_t j = k; j-- > 0;)
      if (x[j] != n[j]) return x[j] < n[j];
    return false;
  };
  while (high < 0) high += AddLimbs(x, n, k);
  while (high > 0 || !below()) high -= SubLimbs(x, n, k);
}

// r[0 .. k) = a b / R mod N, for a, b below N (k limbs each, leading zeros
// allowed). work holds montgomery::WorkWords(k) words.
void MontMulImpl(Limb* r, const Limb* a, const Limb* b, const montgomery::Context& c,
                 uint64_t* words) {
  const size_t k = c.k;
  Work w(words, k);
  BuildCopies(w.copies, w.copyLength, a, k, w.spare);
#if defined(__AVX512F__)
  Rows16 block;
  for (size_t i0 = 0; i0 < k; i0 += 16) {
    PointRows16(block, w.copies, w.copyLength, i0);
    for (size_t t = 0; t < 16; ++t) block.u[t] = i0 + t < k ? b[i0 + t] : 0;
    AddRows16<true>(w.acc, block, i0, i0 + k + 15);
  }
#else
  for (size_t i0 = 0; i0 < k; i0 += kRowsPerCarry) {
    const size_t i1 = std::min(k, i0 + kRowsPerCarry);
    for (size_t i = i0; i < i1; i += 4) {
      uint32_t u[4] = {};
      std::copy(b + i, b + std::min(i + 4, k), u);
      AddRows4(w.acc, w.copies, w.copyLength, i, u, i, i + k + 3);
    }
    Fold(w.acc, w.quotient, i0, i1 + k - 1);  // the columns these rows reached
  }
#endif
  ReduceInto(r, w, c);
}

// r[0 .. k) = a / R mod N, for a below N: the way out of the Montgomery form.
void MontReduceImpl(Limb* r, const Limb* a, const montgomery::Context& c, uint64_t* words) {
  const size_t k = c.k;
  Work w(words, k);
  std::copy(a, a + k, w.acc);
  ReduceInto(r, w, c);
}

// r[0 .. k) = a^2 / R mod N, for a below N.
void MontSqrImpl(Limb* r, const Limb* a, const montgomery::Context& c, uint64_t* words) {
  const size_t k = c.k;
  Work w(words, k);
  uint64_t* acc = w.acc;
  BuildCopies(w.copies, w.copyLength, a, k, w.spare);
  // The cross products a[i] a[j], i < j.
#if defined(__AVX512F__)
  // Blocks of sixteen rows: the first four vectors of columns, where the
  // rows start (row i + t at column 2(i + t) + 1), in registers with masked
  // loads, the rest (from 2 i0 + 32 on) all sixteen rows in one pass; the
  // last blocks, whose rows end within those four vectors, four rows at a
  // time through memory. A column gets at most 16 products from a block.
  Rows16 block;
  for (size_t i0 = 0; i0 < k; i0 += 16) {
    const size_t i1 = std::min(k, i0 + 16), end = i0 + k + 15, full = std::min(2 * i0 + 32, end);
    PointRows16(block, w.copies, w.copyLength, i0);
    for (size_t t = 0; t < 16; ++t) block.u[t] = i0 + t < k ? a[i0 + t] : 0;
    if (full < end) {
      AddSquareHead16(acc, block, i0);
      AddRows16<true>(acc, block, full, end);
      continue;
    }
    for (size_t i = i0; i < i1; i += 4) {
      uint32_t u[4] = {};
      std::copy(a + i, a + std::min(i + 4, k), u);
      AddRows4(acc, w.copies, w.copyLength, i, u, 2 * i + 1, full, 2 * i + 1, 2);
    }
    Fold(acc, w.quotient, 2 * i0, full);
  }
#else
  // Four rows i .. i+3 at a time: the pass takes the limbs j >= i + 4 (the
  // limbs below are zeroed in the copies by then) and the pairs inside the
  // four rows are added apart. A column gets at most 12 products from a
  // block of rows (and 2 from the pairs).
  for (size_t i0 = 0; i0 < k; i0 += kSquareRowsPerCarry) {
    const size_t i1 = std::min(k, i0 + kSquareRowsPerCarry);
    for (size_t i = i0; i < i1; i += 4) {
      const size_t here = std::min<size_t>(4, k - i);
      uint32_t u[4] = {};
      std::copy(a + i, a + i + here, u);
      if (i + 4 < k) {
        ZeroInCopies(w.copies, w.copyLength, i, i + 4);
        AddRows4(acc, w.copies, w.copyLength, i, u, 2 * i + 4, i + k + 3);
      }
      for (size_t x = 0; x < here; ++x)
        for (size_t y = x + 1; y < here; ++y) acc[2 * i + x + y] += uint64_t(a[i + x]) * a[i + y];
    }
    Fold(acc, w.quotient, 2 * i0, i1 + k - 1);  // the columns these rows reached
  }
#endif
  // Doubled and folded twice, each column is below 1.8 * 10^17; with the
  // squares added, below 1.2 * 10^18, which leaves room for the 16 rows of
  // the reduction's first carry block (the sum of the cross products is
  // below B^2k / 2, so nothing passes into column 2k).
  Fold<true>(acc, w.quotient, 0, 2 * k);
  Fold(acc, w.quotient, 0, 2 * k);
  for (size_t i = 0; i < k; ++i) acc[2 * i] += uint64_t(a[i]) * a[i];
  ReduceInto(r, w, c);
}

}  // namespace mag::detail::MAG_NTT_VARIANT
