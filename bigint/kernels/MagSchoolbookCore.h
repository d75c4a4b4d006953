// The schoolbook products, compiled once per instruction set like the
// transform (MagNtt.cpp and its siblings include this file with
// MAG_NTT_VARIANT naming the copy): the rows are long runs of independent
// 32 x 32 -> 64-bit products, which the compiler spreads over the vector unit.
#include <algorithm>
#include <cassert>
#include <memory>
#include <utility>
#include <vector>

#include "MagInternal.h"
#include "MagThresholds.h"
#include "MagVariantCore.h"

namespace mag::detail::MAG_NTT_VARIANT {

namespace {

// Rows of the schoolbook product added into 64-bit accumulators before their
// carries are moved up: 18 * (10^9 - 1)^2 plus a value below 2 * 10^10 left
// by the carry step stays below 2^64. Blocks of 16 rows, a multiple of the
// four taken at once, leave room for the two extra products a square adds.
constexpr size_t kRowsPerCarry = 16;

// Squares shorter than this take the whole product's rows (SqrSchoolbookImpl).
constexpr size_t kSquareByRowsFrom = 64;

// Accumulators on the stack for small products, on the heap above.
constexpr size_t kStackAccumulators = 512;
// Spare accumulators and zero limbs past the ends, for the vector loops.
constexpr size_t kSlack = 16;

// acc[from..n) reduced to limbs, the carries moved up; returns the carry out
// of acc[n - 1].
uint64_t Normalise(uint64_t* acc, size_t from, size_t n) {
  uint64_t carry = 0;
  for (size_t k = from; k < n; ++k) {
    const uint64_t v = acc[k] + carry;
    acc[k] = v % kBase;
    carry = v / kBase;
  }
  return carry;
}

// The carry step between blocks of rows, without a chain from limb to limb:
// every accumulator keeps its value mod 10^9 and passes its quotient one
// place up, so each ends below 10^9 + 1.9 * 10^10 and the loops run over
// whole vectors. The top accumulator of the range passes nothing on: the
// callers end the range above every column their rows reached so far, where
// it still holds zero, or, for a product cut at B^k (dropTop), where its
// carry is not wanted. The range is never empty: the quotient of its top
// accumulator is written here, not left from an earlier step.
void CarrySave(uint64_t* acc, uint64_t* quotient, size_t from, size_t n, bool dropTop) {
  assert(from < n);
  SplitAtBase(acc, quotient, from, n);
  for (size_t k = from; k + 1 < n; ++k) acc[k + 1] += quotient[k];
  assert(dropTop || quotient[n - 1] == 0);
  (void)dropTop;
}

// row[j] += a[j] * b for j < n: products of two 32-bit numbers, which the
// vector units form on 64-bit lanes in one instruction.
inline void AddRow(uint64_t* row, const uint32_t* a, size_t n, uint32_t b) {
  size_t j = 0;
#if defined(__AVX512F__)
  const __m512i vb = _mm512_set1_epi64(int64_t(b));
  for (; j + 8 <= n; j += 8) {
    const __m512i va =
        _mm512_cvtepu32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + j)));
    const __m512i sum = _mm512_add_epi64(_mm512_loadu_si512(row + j), _mm512_mul_epu32(va, vb));
    _mm512_storeu_si512(row + j, sum);
  }
#elif defined(__AVX2__)
  const __m256i vb = _mm256_set1_epi64x(int64_t(b));
  for (; j + 4 <= n; j += 4) {
    const __m256i va = _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j)));
    const __m256i sum = _mm256_add_epi64(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + j)), _mm256_mul_epu32(va, vb));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + j), sum);
  }
#endif
  for (; j < n; ++j) row[j] += uint64_t(a[j]) * b;
}

// Four rows at once: row[j] += a[j] b0 + a[j-1] b1 + a[j-2] b2 + a[j-3] b3
// for j < na + 3, where pad holds a behind three zeros and ahead of at least
// eight (pad[j + 3] = a[j]). One pass over the accumulators serves four rows,
// so they are loaded and stored a quarter as often.
inline void AddRows4(uint64_t* row, const uint32_t* pad, size_t na, const uint32_t* b) {
  // The vector loops run on to a whole vector past the end: the callers
  // leave kSlack accumulators and zero limbs beyond both arrays, so the
  // extra lanes add zero products to spare accumulators.
  const size_t len = na + 3;
  size_t j = 0;
#if defined(__AVX512F__)
  const __m512i b0 = _mm512_set1_epi64(int64_t(b[0])), b1 = _mm512_set1_epi64(int64_t(b[1]));
  const __m512i b2 = _mm512_set1_epi64(int64_t(b[2])), b3 = _mm512_set1_epi64(int64_t(b[3]));
  auto load = [pad](size_t at) {
    return _mm512_cvtepu32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pad + at)));
  };
  for (; j < len; j += 8) {
    __m512i t = _mm512_add_epi64(_mm512_mul_epu32(load(j + 3), b0), _mm512_mul_epu32(load(j + 2), b1));
    t = _mm512_add_epi64(t, _mm512_add_epi64(_mm512_mul_epu32(load(j + 1), b2),
                                             _mm512_mul_epu32(load(j), b3)));
    _mm512_storeu_si512(row + j, _mm512_add_epi64(_mm512_loadu_si512(row + j), t));
  }
#elif defined(__AVX2__)
  const __m256i b0 = _mm256_set1_epi64x(int64_t(b[0])), b1 = _mm256_set1_epi64x(int64_t(b[1]));
  const __m256i b2 = _mm256_set1_epi64x(int64_t(b[2])), b3 = _mm256_set1_epi64x(int64_t(b[3]));
  auto load = [pad](size_t at) {
    return _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pad + at)));
  };
  for (; j < len; j += 4) {
    __m256i t = _mm256_add_epi64(_mm256_mul_epu32(load(j + 3), b0), _mm256_mul_epu32(load(j + 2), b1));
    t = _mm256_add_epi64(t, _mm256_add_epi64(_mm256_mul_epu32(load(j + 1), b2),
                                             _mm256_mul_epu32(load(j), b3)));
    auto* at = reinterpret_cast<__m256i*>(row + j);
    _mm256_storeu_si256(at, _mm256_add_epi64(_mm256_loadu_si256(at), t));
  }
#endif
  for (; j < len; ++j) {
    row[j] += uint64_t(pad[j + 3]) * b[0] + uint64_t(pad[j + 2]) * b[1] +
              uint64_t(pad[j + 1]) * b[2] + uint64_t(pad[j]) * b[3];
  }
}

struct Accumulators {
  // n accumulators and n words for the carry step.
  explicit Accumulators(size_t n)
      : data(2 * (n + kSlack) <= kStackAccumulators ? stack : new uint64_t[2 * (n + kSlack)]),
        spare(data + n + kSlack) {
    std::fill(data, data + n + kSlack, uint64_t(0));
  }
  ~Accumulators() {
    if (data != stack) delete[] data;
  }
  Accumulators(const Accumulators&) = delete;
  Accumulators& operator=(const Accumulators&) = delete;
  uint64_t stack[kStackAccumulators];
  uint64_t* data;
  uint64_t* spare;
};

// a behind three zeros and ahead of 8 + 2 kSlack of them (pad[j + 3] = a[j]),
// for the four-row passes; on the stack for short operands, on the heap above.
struct PaddedLimbs {
  PaddedLimbs(const uint32_t* a, size_t n) {
    if (n + 11 + 2 * kSlack > kStackAccumulators) {
      heap.resize(n + 11 + 2 * kSlack);
      data = heap.data();
    }
    std::fill(data, data + 3, 0u);
    std::copy(a, a + n, data + 3);
    std::fill(data + 3 + n, data + n + 11 + 2 * kSlack, 0u);
  }
  PaddedLimbs(const PaddedLimbs&) = delete;
  PaddedLimbs& operator=(const PaddedLimbs&) = delete;
  uint32_t stack[kStackAccumulators];
  std::vector<uint32_t> heap;
  uint32_t* data = stack;
};

// The tiled rows of the whole product and the square. A block of up to
// kRowsPerCarry rows of the short operand is added into the accumulators a
// tile of columns at a time: the tile's accumulators stay in registers for
// every row of the block, so each is loaded and stored once per block. The
// long operand, widened to 64-bit words once, is read at a shift of one
// word per row; around it the widened copy holds zeros, so a tile needs no
// edge cases at the operand's ends.
#if defined(__AVX512F__)
using TileVector = __m512i;
constexpr size_t kTileLanes = 8;
inline TileVector TileLoad(const uint64_t* p) { return _mm512_loadu_si512(p); }
inline void TileStore(uint64_t* p, TileVector v) { _mm512_storeu_si512(p, v); }
// The broadcast leaves the high half of each lane as it may: the product
// reads the low 32 bits of its operands' lanes only.
inline TileVector TileBroadcast(uint32_t x) { return _mm512_set1_epi32(int32_t(x)); }
inline TileVector TileMulAdd(TileVector s, TileVector a, TileVector b) {
  return _mm512_add_epi64(s, _mm512_mul_epu32(a, b));
}
#elif defined(__AVX2__)
using TileVector = __m256i;
constexpr size_t kTileLanes = 4;
inline TileVector TileLoad(const uint64_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void TileStore(uint64_t* p, TileVector v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline TileVector TileBroadcast(uint32_t x) { return _mm256_set1_epi32(int32_t(x)); }
inline TileVector TileMulAdd(TileVector s, TileVector a, TileVector b) {
  return _mm256_add_epi64(s, _mm256_mul_epu32(a, b));
}
#else
using TileVector = uint64_t;
constexpr size_t kTileLanes = 1;
inline TileVector TileLoad(const uint64_t* p) { return *p; }
inline void TileStore(uint64_t* p, TileVector v) { *p = v; }
inline TileVector TileBroadcast(uint32_t x) { return x; }
inline TileVector TileMulAdd(TileVector s, TileVector a, TileVector b) { return s + uint64_t(uint32_t(a)) * b; }
#endif

// p[0 .. n) = 0.
inline void ZeroWords(uint64_t* p, size_t n) {
  size_t k = 0;
#if defined(__AVX512F__)
  for (; k + 8 <= n; k += 8) _mm512_storeu_si512(p + k, _mm512_setzero_si512());
#elif defined(__AVX2__)
  for (; k + 4 <= n; k += 4) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + k), _mm256_setzero_si256());
#endif
  for (; k < n; ++k) p[k] = 0;
}

// p[0 .. n) = a[0 .. n), widened to 64 bits.
inline void Widen(uint64_t* p, const uint32_t* a, size_t n) {
  size_t k = 0;
#if defined(__AVX512F__)
  for (; k + 8 <= n; k += 8)
    _mm512_storeu_si512(p + k, _mm512_cvtepu32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k))));
#elif defined(__AVX2__)
  for (; k + 4 <= n; k += 4)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + k),
                        _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k))));
#endif
  for (; k < n; ++k) p[k] = a[k];
}

// The operand a widened to 64-bit words, zeros before and after it: a
// vector load then takes four or eight limbs as they are, where loading
// 32-bit limbs would cost a widening shuffle each. (Eight copies shifted by
// one word each, so that every row's loads are aligned, took longer to
// build than the loads that cross a cache line cost.)
class WideOperand {
 public:
  // Zeros before the operand, for rows reading up to kRowsPerCarry - 1 words
  // before it, and after it, for a block's last vector, which runs up to
  // kRowsPerCarry + kTileLanes - 2 words past its end.
  static constexpr size_t kFront = kRowsPerCarry;
  static constexpr size_t kBack = kRowsPerCarry + kTileLanes;
  static size_t Words(size_t na) { return kFront + na + kBack; }

  WideOperand(uint64_t* storage, const uint32_t* a, size_t na) : data_(storage) {
    ZeroWords(data_, kFront);
    Widen(data_ + kFront, a, na);
    ZeroWords(data_ + kFront + na, kBack);
  }

  // Where row i reads for column 0 of a view of the operand from a[x0] on:
  // a[x0 + col - i] sits at the returned pointer plus col.
  uint64_t* Row(size_t x0, size_t i) const { return data_ + kFront + x0 - i; }

 private:
  uint64_t* data_;
};

// acc[col] += sum over i < rows of b[i] a[x0 + col - i] for the R vectors of
// columns from col0 on.
//
// Rows i and i + kTileLanes read the same words, one vector apart: row
// i + kTileLanes's vector r is row i's vector r - 1. With AVX-512, where the
// 32 registers hold the tile, both vectors and the loads between, such pairs
// of rows go together, so a load serves two products: the loads, which
// cross a cache line in seven rows of eight, bound the loop otherwise.
template <size_t R>
inline void AddTile(uint64_t* acc, const WideOperand& a, size_t x0, size_t col0, const uint32_t* b,
                    size_t rows) {
  TileVector s[R];
  for (size_t r = 0; r < R; ++r) s[r] = TileLoad(acc + col0 + r * kTileLanes);
  size_t i = 0;
#if defined(__AVX512F__)
  if (rows > kTileLanes) {
    for (; i + kTileLanes < rows; ++i) {
      const TileVector low = TileBroadcast(b[i]), high = TileBroadcast(b[i + kTileLanes]);
      const uint64_t* p = a.Row(x0, i) + col0;
      TileVector before = TileLoad(p - kTileLanes);  // row i + kTileLanes's vector 0
      for (size_t r = 0; r < R; ++r) {
        TileVector v = TileLoad(p + r * kTileLanes);
        // Kept in a register: folded into both multiplies, the load would
        // run twice, and the loads (most of them across a cache line)
        // rather than the multiplies bound the loop.
        asm("" : "+v"(v));
        s[r] = TileMulAdd(TileMulAdd(s[r], v, low), before, high);
        before = v;
      }
    }
    // The rows from here to kTileLanes have no partner below rows.
    for (; i < kTileLanes; ++i) {
      const TileVector bi = TileBroadcast(b[i]);
      const uint64_t* p = a.Row(x0, i) + col0;
      for (size_t r = 0; r < R; ++r) s[r] = TileMulAdd(s[r], TileLoad(p + r * kTileLanes), bi);
    }
    for (size_t r = 0; r < R; ++r) TileStore(acc + col0 + r * kTileLanes, s[r]);
    return;
  }
#endif
  for (; i < rows; ++i) {
    const TileVector bi = TileBroadcast(b[i]);
    const uint64_t* p = a.Row(x0, i) + col0;
    for (size_t r = 0; r < R; ++r) s[r] = TileMulAdd(s[r], TileLoad(p + r * kTileLanes), bi);
  }
  for (size_t r = 0; r < R; ++r) TileStore(acc + col0 + r * kTileLanes, s[r]);
}

// acc[i + col] += b[i] a[x0 + col] for i < rows <= kRowsPerCarry and
// 0 <= col < len, where the widened copy holds zeros for kFront words
// before a[x0] and kBack words from a[x0 + len] on. Columns up to a vector
// past len + rows - 1 get zero products: the callers leave kSlack spare
// accumulators.
// The widest tile: with AVX-512's 32 registers a tile of 16 vectors and
// the loads between still fit, and a wide tile spreads each row's broadcasts
// and loop over more products. The 16 registers of AVX2 hold 8.
#if defined(__AVX512F__)
constexpr size_t kWidestTile = 16;
#else
constexpr size_t kWidestTile = 8;
#endif

template <size_t R = kWidestTile>
inline void AddTileOf(size_t width, uint64_t* acc, const WideOperand& a, size_t x0, size_t col0,
                      const uint32_t* b, size_t rows) {
  if constexpr (R > 0) {
    if (width == R) return AddTile<R>(acc, a, x0, col0, b, rows);
    AddTileOf<R - 1>(width, acc, a, x0, col0, b, rows);
  }
}

void AddBlock(uint64_t* acc, const WideOperand& a, size_t x0, size_t len, const uint32_t* b,
              size_t rows) {
  assert(rows >= 1 && rows <= kRowsPerCarry);
  const size_t vectors = (len + rows - 1 + kTileLanes - 1) / kTileLanes;
  // Tiles of about the same width: a narrow last tile would pay a whole
  // row's broadcasts and loop for a few products.
  const size_t tiles = (vectors + kWidestTile - 1) / kWidestTile;
  const size_t narrow = vectors / tiles, wider = vectors % tiles;
  size_t v = 0;
  for (size_t t = 0; t < tiles; ++t) {
    const size_t width = narrow + (t < wider ? 1 : 0);
    AddTileOf(width, acc, a, x0, v * kTileLanes, b, rows);
    v += width;
  }
}

// The carry step of the tiled products, in one pass: each accumulator in
// [from, to) keeps v - q 10^9 and passes q one place up, with q = v div 10^9
// or, unless kExact, one less (a double estimate scaled down a little, so
// that it never comes out too large). A value below 2^64 leaves below
// 2 * 10^9 (10^9 if kExact) plus the quotient from below, at most
// 1.85 * 10^10, and 16 more rows' products of (10^9 - 1)^2 still fit. As
// with CarrySave, the range's top accumulator holds zero (or its carry is
// not wanted); the vectors run on past `to` into accumulators that hold
// zero, which the callers leave.
template <bool kExact>
void CarryStep(uint64_t* acc, uint64_t* spare, size_t from, size_t to) {
#if defined(__AVX512F__) && defined(__AVX512DQ__)
  (void)spare;
  const __m512d scale = _mm512_set1_pd(1e-9 * (1.0 - 0x1p-45));
  const __m512i base = _mm512_set1_epi64(int64_t(kBase));
  const __m512i one = _mm512_set1_epi64(1);
  __m512i below = _mm512_setzero_si512();
  for (size_t k = from; k < to; k += 8) {
    const __m512i v = _mm512_loadu_si512(acc + k);
    __m512i q = _mm512_cvttpd_epu64(_mm512_mul_pd(_mm512_cvtepu64_pd(v), scale));
    __m512i r = _mm512_sub_epi64(v, _mm512_mullo_epi64(q, base));
    if (kExact) {
      const __mmask8 over = _mm512_cmpge_epu64_mask(r, base);
      r = _mm512_mask_sub_epi64(r, over, r, base);
      q = _mm512_mask_add_epi64(q, over, q, one);
    }
    // Lane j takes the quotient of lane j - 1, lane 0 that of the vector below.
    _mm512_storeu_si512(acc + k, _mm512_add_epi64(r, _mm512_alignr_epi64(q, below, 7)));
    below = q;
  }
#else
  CarrySave(acc, spare, from, to, false);
#endif
}

// The accumulators' carries moved up and the limbs written; acc[n - 1] ends
// below B, as the product is below B^n. After the two steps each limb is
// below 10^9 + 20 and almost always below 10^9 (it is r + q for r below
// 10^9 and the quotient q of the step below), so the chain from limb to
// limb runs only where one is not.
void FinishCarries(Limb* r, uint64_t* acc, uint64_t* spare, size_t n) {
  CarryStep<false>(acc, spare, 0, n);
  CarryStep<true>(acc, spare, 0, n);
  bool settled = true;
  size_t k = 0;
#if defined(__AVX512F__)
  const __m512i base = _mm512_set1_epi64(int64_t(kBase));
  for (; k + 8 <= n; k += 8) {
    const __m512i v = _mm512_loadu_si512(acc + k);
    settled = settled && _mm512_cmpge_epu64_mask(v, base) == 0;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + k), _mm512_cvtepi64_epi32(v));
  }
#endif
  for (; k < n; ++k) {
    settled = settled && acc[k] < kBase;
    r[k] = Limb(acc[k]);
  }
  if (settled) return;
  uint64_t carry = 0;
  for (k = 0; k < n; ++k) {
    const uint64_t v = acc[k] + carry;
    carry = uint64_t(v >= kBase) + uint64_t(v >= 2 * uint64_t(kBase));
    r[k] = Limb(v - carry * kBase);
  }
  assert(carry == 0);
}

// The work space of a tiled product: n + kSlack accumulators, as many words
// for the carry step, and the widened operand of na limbs; on
// the stack for short operands.
class TiledWork {
 public:
  TiledWork(size_t n, const uint32_t* a, size_t na)
      : data_(Storage(n, na) <= kStackWords ? stack_ : Heap(Storage(n, na))),
        acc(data_),
        spare(data_ + n + kSlack),
        wide(data_ + 2 * (n + kSlack), a, na) {
    ZeroWords(acc, n + kSlack);
  }
  TiledWork(const TiledWork&) = delete;
  TiledWork& operator=(const TiledWork&) = delete;

 private:
  static constexpr size_t kStackWords = 4096;
  static size_t Storage(size_t n, size_t na) { return 2 * (n + kSlack) + WideOperand::Words(na); }
  uint64_t* Heap(size_t words) {
    heap_.resize(words);
    return heap_.data();
  }
  uint64_t stack_[kStackWords];
  std::vector<uint64_t> heap_;
  uint64_t* data_;

 public:
  uint64_t* const acc;
  uint64_t* const spare;
  const WideOperand wide;
};

}  // namespace

void MulSchoolbookImpl(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb) {
  // Rows run over the shorter operand, so the tiles are long.
  if (na < nb) {
    std::swap(a, b);
    std::swap(na, nb);
  }
  const size_t n = na + nb;
  TiledWork work(n, a, na);
  uint64_t* acc = work.acc;
  for (size_t i0 = 0; i0 < nb; i0 += kRowsPerCarry) {
    const size_t i1 = std::min(nb, i0 + kRowsPerCarry);
    AddBlock(acc + i0, work.wide, 0, na, b + i0, i1 - i0);
    // The block's columns end at i1 + na - 2; the one above still holds zero.
    if (i1 < nb) CarryStep<false>(acc, work.spare, i0, std::min(n, i1 + na));
  }
  FinishCarries(r, acc, work.spare, n);
}

// r[0 .. k) = a b mod B^k: only the rows' first columns, about half the work
// of the whole product when k is about the operands' length. The four-row
// passes run a few columns past k; those are dropped.
void MulLowImpl(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb, size_t k) {
  // Rows over the shorter operand, as for the whole product.
  if (na < nb) {
    std::swap(a, b);
    std::swap(na, nb);
  }
  nb = std::min(nb, k);
  na = std::min(na, k);
  const size_t n = k + 4;
  Accumulators accs(n);
  uint64_t* acc = accs.data;
  PaddedLimbs padded(a, na);
  const uint32_t* pad = padded.data;
  for (size_t i0 = 0; i0 < nb; i0 += kRowsPerCarry) {
    const size_t i1 = std::min(nb, i0 + kRowsPerCarry);
    size_t i = i0;
    for (; i + 4 <= i1; i += 4) AddRows4(acc + i, pad, std::min(na, k - i), b + i);
    for (; i < i1; ++i) AddRow(acc + i, a, std::min(na, k - i), b[i]);
    // Only the columns these rows reached hold anything to carry.
    const size_t end = std::min(n, i1 + na + 4);
    if (i1 < nb) CarrySave(acc, accs.spare, i0, end, end == n);
  }
  Normalise(acc, 0, n);
  for (size_t j = 0; j < k; ++j) r[j] = Limb(acc[j]);
}

// r[0 .. na + nb - from) = S div B^from for S the sum of the products
// a_i b_j B^(i+j) with i + j >= from: each row starts at the column from, so
// this is about half the work of the whole product when from is about the
// operands' length. The columns left out sum to a b - S < from B^(from+1).
void MulHighImpl(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb, size_t from) {
  if (na < nb) {
    std::swap(a, b);
    std::swap(na, nb);
  }
  const size_t n = na + nb;
  assert(from <= n);
  Accumulators accs(n);
  uint64_t* acc = accs.data;
  PaddedLimbs padded(a, na);
  const uint32_t* pad = padded.data;
  for (size_t i0 = 0; i0 < nb; i0 += kRowsPerCarry) {
    const size_t i1 = std::min(nb, i0 + kRowsPerCarry);
    size_t i = i0;
    // Row i from column i + skip on: a[skip ..) times b[i].
    for (; i + 4 <= i1; i += 4) {
      const size_t skip = std::min(na, from > i ? from - i : 0);
      AddRows4(acc + i + skip, pad + skip, na - skip, b + i);
    }
    for (; i < i1; ++i) {
      const size_t skip = std::min(na, from > i ? from - i : 0);
      AddRow(acc + i + skip, a + skip, na - skip, b[i]);
    }
    // The columns below from stay zero; while the rows have not reached
    // column from yet (a cut far above the short operand's rows), there is
    // nothing to carry.
    const size_t lo = std::max(i0, from), hi = std::min(n, i1 + na + 4);
    if (i1 < nb && lo < hi) CarrySave(acc, accs.spare, lo, hi, false);
  }
  [[maybe_unused]] const uint64_t carry = Normalise(acc, from, n);
  assert(carry == 0);
  for (size_t k = from; k < n; ++k) r[k - from] = Limb(acc[k]);
}

#if defined(__AVX512F__)
// AddOwnPairs's rows with AVX-512: columns c = i + j - 2 i0 of row i (i
// relative to i0) run over (2i, i + k - 1], at most four vectors of eight
// from out. With k known here, the loops unroll and the vectors stay in
// registers.
template <size_t kK>
inline void OwnPairsVector(uint64_t* out, const uint64_t* wide, size_t i0, size_t k) {
  static_assert(kK >= 2 && kK <= kRowsPerCarry);
  k = kK;
  constexpr size_t kVectors = (2 * kRowsPerCarry + kTileLanes - 1) / kTileLanes;
  const size_t vectors = (2 * k - 2) / kTileLanes + 1;
  TileVector s[kVectors];
#pragma GCC unroll 4
  for (size_t r = 0; r < kVectors; ++r)
    if (r < vectors) s[r] = TileLoad(out + r * kTileLanes);
#pragma GCC unroll 16
  for (size_t i = 0; i + 1 < kK; ++i) {
    const TileVector bi = TileBroadcast(uint32_t(wide[i0 + i]));
    const uint64_t* p = wide + i0 - i;  // p[c] = a[i0 + c - i]
    const size_t first = 2 * i + 1, last = i + k - 1;
#pragma GCC unroll 4
    for (size_t r = 0; r < kVectors; ++r) {
      const size_t c0 = r * kTileLanes;
      if (c0 + kTileLanes <= first || c0 > last) continue;
      const unsigned from = first > c0 ? unsigned(first - c0) : 0u;
      const unsigned to = unsigned(std::min(last - c0, kTileLanes - 1));
      const __mmask8 lanes = __mmask8((0xFFu << from) & (0xFFu >> (kTileLanes - 1 - to)));
      TileVector v = _mm512_maskz_loadu_epi64(lanes, p + c0);
      // Kept in a register: where the mask is full, GCC otherwise turns the
      // load into a plain one, stores it to the stack and multiplies from
      // there, a store and a second load for every vector.
      asm("" : "+v"(v));
      s[r] = TileMulAdd(s[r], v, bi);
    }
  }
#pragma GCC unroll 4
  for (size_t r = 0; r < kVectors; ++r)
    if (r < vectors) TileStore(out + r * kTileLanes, s[r]);
}
#endif

// acc[i + j] += a_i a_j for the pairs i0 <= i < j < i0 + k of a block of
// k <= kRowsPerCarry limbs (wide[x] = a[x]): the block's own triangle, at
// most k / 2 products in any column. With AVX-512 each row's few vectors are
// loaded under a mask that keeps the columns of its pairs only, so no
// product is formed twice and the words around the block need not be zero.
inline void AddOwnPairs(uint64_t* acc, const uint64_t* wide, size_t i0, size_t k) {
  assert(k >= 1 && k <= kRowsPerCarry);
  uint64_t* out = acc + 2 * i0;  // column 2 i0 + c for c = i + j - 2 i0
#if defined(__AVX512F__)
  // Each k its own copy: the runtime k's loops would keep the vectors in memory.
  switch (k) {
#define MAG_OWN_PAIRS(K) \
  case K:                \
    return OwnPairsVector<K>(out, wide, i0, k);
    MAG_OWN_PAIRS(2) MAG_OWN_PAIRS(3) MAG_OWN_PAIRS(4) MAG_OWN_PAIRS(5) MAG_OWN_PAIRS(6)
    MAG_OWN_PAIRS(7) MAG_OWN_PAIRS(8) MAG_OWN_PAIRS(9) MAG_OWN_PAIRS(10) MAG_OWN_PAIRS(11)
    MAG_OWN_PAIRS(12) MAG_OWN_PAIRS(13) MAG_OWN_PAIRS(14) MAG_OWN_PAIRS(15) MAG_OWN_PAIRS(16)
#undef MAG_OWN_PAIRS
    default:
      return;  // one limb: no pairs
  }
#else
  for (size_t i = 0; i + 1 < k; ++i) {
    const uint64_t ai = wide[i0 + i];
    for (size_t j = i + 1; j < k; ++j) out[i + j] += ai * wide[i0 + j];
  }
#endif
}

// a^2 = 2 (the products a_i a_j, i < j) + the squares a_i^2. The rows go
// in blocks of kRowsPerCarry: block [i0, i1) against the limbs above it,
// a[i1 ..), and the pairs inside the block (AddOwnPairs) give every pair
// once; at the end the sums are doubled and the squares added. For the
// block against a[i1 ..), the widened copy's words just below a[i1] are
// zeroed and put back, so its rows see the view's start as the operand's.
void SqrSchoolbookImpl(Limb* r, const Limb* a, size_t n) {
  // Below this the extra passes of the triangle (a carry step per block of
  // rows over a few columns, the doubling) cost what the halved rows save:
  // squares by the triangle against the whole product's rows, nanoseconds,
  // best of three runs, one process: 32 limbs 148 against 137, 48 limbs 216
  // against 233, 64 limbs 314 against 354, 96 limbs 548 against 713, 112
  // limbs 681 against 895 (lengths with a short last block, 24 or 40 limbs,
  // lose up to a quarter).
  if (n < kSquareByRowsFrom) return MulSchoolbookImpl(r, a, n, a, n);
  const size_t m = 2 * n;
  TiledWork work(m, a, n);
  uint64_t* acc = work.acc;
  uint64_t* wide = work.wide.Row(0, 0);  // wide[x] = a[x]
  constexpr size_t kFront = WideOperand::kFront;
  for (size_t i0 = 0; i0 < n; i0 += kRowsPerCarry) {
    const size_t i1 = std::min(n, i0 + kRowsPerCarry);
    if (i1 < n) {
      uint64_t kept[kFront];
      std::copy(wide + i1 - kFront, wide + i1, kept);
      ZeroWords(wide + i1 - kFront, kFront);
      AddBlock(acc + i0 + i1, work.wide, i1, n - i1, a + i0, i1 - i0);
      std::copy(kept, kept + kFront, wide + i1 - kFront);
    }
    AddOwnPairs(acc, wide, i0, i1 - i0);
    // A column gets at most one product from each row of the block: the
    // pairs (i, c - i) with i in the block and c - i above i. The block's
    // columns run from 2 i0 + 1 to i1 + n - 2; those below are done. The
    // step starts at 2 i0, where the vectors just stored start, so that its
    // loads take them straight from the stores.
    CarryStep<false>(acc, work.spare, 2 * i0, std::min(m, i1 + n));
  }
  // Every accumulator is below 2.1 * 10^10 now: doubled, and with a square
  // below 10^18 added, it stays far below 2^64.
  for (size_t i = 0; i < n; ++i) {
    acc[2 * i] = 2 * acc[2 * i] + uint64_t(a[i]) * a[i];
    acc[2 * i + 1] *= 2;
  }
  FinishCarries(r, acc, work.spare, m);
}


// The long division by rows. The running remainder lives in signed 64-bit
// accumulators whose carries wait: the quotient digits' rows are taken off
// four at a time by one vector pass over the divisor, acc[p] -= q1 v[x] +
// q2 v[x-1] + q3 v[x-2] + q4 v[x-3], and only every kDivRowsPerCarry rows does
// a carry step bring the accumulators back near [0, 10^9). Each digit comes
// from the top four accumulators of its window, with the rows not yet passed
// taken off them in registers, and the top three divisor limbs, in double
// precision, lowered by kDivMargin so that it never exceeds the true digit:
// the remainder then never goes negative and stays below (1 + 2 margin)
// times the divisor's window, and a digit may reach 10^9 + 10^6, which the
// quotient's final carry pass absorbs. One correction at the very end (the
// remainder at most just above v) finishes the division.
//
// The top two limbs of each row are not left to the pass: the top
// accumulator of a window folds into the one below (acc[top - 1] + B
// acc[top], the rows still pending taken off), which is then final, so the
// pass of the rows of digits j + 1 .. j + 4 ends below position j + n - 1.
namespace {

// Rows in the accumulators between carry steps (two passes): a digit's
// estimate sees at most eight of them (four passed, four pending), each
// taking at most (10^9 + 10^6) (10^9 - 1) from an accumulator that starts
// above -1.2 * 10^10, so they stay above -8.02 * 10^18, inside the signed range.
constexpr size_t kDivRowsPerCarry = 8;
constexpr size_t kDivRowsPerPass = 4;
// The digit's estimate is within 10^-5 of the true quotient of the remainder
// by the divisor's window w = v[n-1] + v[n-2] / B + v[n-3] / B^2 >= 1: the
// folded top is about the digit times w plus the waiting carries below
// (within 10^10), so its rounding is below 10^-6 of a unit once divided by w,
// and the accumulators below the top four add less than 10^-8. The divisor
// need not be scaled to a large top limb. The margin takes 1/4096 off.
constexpr double kDivMargin = 1.0 / 4096;
// Zero limbs ahead of the divisor's copy, for the shifted loads of the pass
// and the window's corrections.
constexpr size_t kDivPad = 8;
// From this many accumulators in a pass on, the pass first steps to a 64-byte
// boundary of the accumulators.
constexpr size_t kDivAlignFrom = 48;

// acc[i] -= q v[i] for i < n.
inline void SubRow(int64_t* acc, const uint32_t* v, size_t n, uint32_t q) {
  size_t i = 0;
#if defined(__AVX512F__)
  const __m512i vq = _mm512_set1_epi64(int64_t(q));
  for (; i + 8 <= n; i += 8) {
    const __m512i vv =
        _mm512_cvtepu32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i)));
    _mm512_storeu_si512(acc + i, _mm512_sub_epi64(_mm512_loadu_si512(acc + i), _mm512_mul_epu32(vv, vq)));
  }
#elif defined(__AVX2__)
  const __m256i vq = _mm256_set1_epi64x(int64_t(q));
  for (; i + 4 <= n; i += 4) {
    const __m256i vv = _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i)));
    auto* at = reinterpret_cast<__m256i*>(acc + i);
    _mm256_storeu_si256(at, _mm256_sub_epi64(_mm256_loadu_si256(at), _mm256_mul_epu32(vv, vq)));
  }
#endif
  for (; i < n; ++i) acc[i] -= int64_t(uint64_t(v[i]) * q);
}

// The carry step over acc[from .. to): each passes about its quotient by
// 10^9 one place up, into acc[to] for the last, and keeps the rest, which
// then lies within 3 * 10^9 of zero (the quotient from a double, off by at
// most two). No chain from column to column: the quotients go to a buffer
// first, so both loops run over whole vectors.
inline void CarrySigned(int64_t* acc, int64_t* quotient, size_t from, size_t to) {
  for (size_t k = from; k < to; ++k) {
    const int64_t h = int64_t(double(acc[k]) * 1e-9);
    quotient[k] = h;
    acc[k] -= h * int64_t(kBase);
  }
  for (size_t k = from; k < to; ++k) acc[k + 1] += quotient[k];
}

// One accumulator of the four-row pass, and with carry its carry step, the
// quotient of its value before the incoming carry going to carryIn.
template <bool carry>
inline void SubRows4At(int64_t* acc, const uint64_t* pad, ptrdiff_t at, const uint64_t* q, int64_t& carryIn) {
  const int64_t value =
      acc[at] - int64_t(q[0] * pad[at] + q[1] * pad[at - 1] + q[2] * pad[at - 2] + q[3] * pad[at - 3]);
  if constexpr (carry) {
    const int64_t h = int64_t(double(value) * 1e-9);
    acc[at] = value - h * int64_t(kBase) + carryIn;
    carryIn = h;
  } else {
    acc[at] = value;
  }
}

// Four rows at once: acc[x] -= q[0] pad[x] + q[1] pad[x-1] + q[2] pad[x-2] +
// q[3] pad[x-3] for x < n, where pad holds the divisor's limbs widened to
// 64 bits (the vector product reads their low halves without a conversion)
// behind at least eight zeros. Four products of 10^18 at most sum below 2^63.
// With carry, the carry step over acc[0 .. n) follows in the same pass (the
// carry out going to acc[n]), as CarrySigned does it.
// Without the 512-bit vectors, the carry step takes a pass of its own, its
// quotients in the buffer quotient[0 .. n).
template <bool carry>
inline void SubRows4(int64_t* acc, const uint64_t* pad, size_t n, const uint64_t* q, int64_t* quotient) {
  size_t x = 0;
  int64_t carryIn = 0;
#if defined(__AVX512F__) && defined(__AVX512DQ__)
  (void)quotient;
  // Loads of 64 bytes that straddle two cache lines cost twice: the
  // accumulators are taken from a 64-byte boundary on (the first few by
  // the scalar loop), and of the divisor one vector is loaded per step, the
  // three shifted ones formed from it and the one before.
  // Short divisors skip it: there the scalar steps to the boundary cost more
  // than the straddling loads.
  if (n >= kDivAlignFrom)
    for (; x < n && (reinterpret_cast<uintptr_t>(acc + x) & 63) != 0; ++x)
      SubRows4At<carry>(acc, pad, ptrdiff_t(x), q, carryIn);
  const __m512i q0 = _mm512_set1_epi64(int64_t(q[0])), q1 = _mm512_set1_epi64(int64_t(q[1]));
  const __m512i q2 = _mm512_set1_epi64(int64_t(q[2])), q3 = _mm512_set1_epi64(int64_t(q[3]));
  const __m512i base = _mm512_set1_epi64(int64_t(kBase));
  const __m512d scale = _mm512_set1_pd(1e-9);
  if (x + 8 <= n) {
    __m512i before = _mm512_loadu_si512(pad + ptrdiff_t(x) - 8);
    __m512i quotientsBefore = _mm512_set1_epi64(carryIn);
    for (; x + 8 <= n; x += 8) {
      const __m512i now = _mm512_loadu_si512(pad + x);
      const __m512i by1 = _mm512_alignr_epi64(now, before, 7);
      const __m512i by2 = _mm512_alignr_epi64(now, before, 6);
      const __m512i by3 = _mm512_alignr_epi64(now, before, 5);
      __m512i t = _mm512_add_epi64(_mm512_mul_epu32(now, q0), _mm512_mul_epu32(by1, q1));
      t = _mm512_add_epi64(t, _mm512_add_epi64(_mm512_mul_epu32(by2, q2), _mm512_mul_epu32(by3, q3)));
      __m512i value = _mm512_sub_epi64(_mm512_loadu_si512(acc + x), t);
      if constexpr (carry) {
        const __m512i h = _mm512_cvttpd_epi64(_mm512_mul_pd(_mm512_cvtepi64_pd(value), scale));
        value = _mm512_sub_epi64(value, _mm512_mullo_epi64(h, base));
        value = _mm512_add_epi64(value, _mm512_alignr_epi64(h, quotientsBefore, 7));
        quotientsBefore = h;
      }
      _mm512_storeu_si512(acc + x, value);
      before = now;
    }
    if constexpr (carry) {
      alignas(64) int64_t lanes[8];
      _mm512_store_si512(lanes, quotientsBefore);
      carryIn = lanes[7];
    }
  }
#else
  if constexpr (carry) {
    SubRows4<false>(acc, pad, n, q, quotient);
    CarrySigned(acc, quotient, 0, n);
    return;
  }
#if defined(__AVX2__)
  const __m256i q0 = _mm256_set1_epi64x(int64_t(q[0])), q1 = _mm256_set1_epi64x(int64_t(q[1]));
  const __m256i q2 = _mm256_set1_epi64x(int64_t(q[2])), q3 = _mm256_set1_epi64x(int64_t(q[3]));
  auto load = [pad](ptrdiff_t at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pad + at)); };
  for (; x + 4 <= n; x += 4) {
    const ptrdiff_t at = ptrdiff_t(x);
    __m256i t = _mm256_add_epi64(_mm256_mul_epu32(load(at), q0), _mm256_mul_epu32(load(at - 1), q1));
    t = _mm256_add_epi64(t, _mm256_add_epi64(_mm256_mul_epu32(load(at - 2), q2),
                                             _mm256_mul_epu32(load(at - 3), q3)));
    auto* p = reinterpret_cast<__m256i*>(acc + x);
    _mm256_storeu_si256(p, _mm256_sub_epi64(_mm256_loadu_si256(p), t));
  }
#endif
#endif
  for (; x < n; ++x) SubRows4At<carry>(acc, pad, ptrdiff_t(x), q, carryIn);
  if constexpr (carry) acc[n] += carryIn;
}

// The end of a long division: the remainder acc[0 .. n) in [0, (1 + 2
// margin) v), its carries still waiting, and the digits[0], digits[stride],
// .. digits[m stride] below 10^9 + 10^6, to r[0 .. n) and q[0 .. m]. The
// digits are overwritten.
template <typename Digit>
void FinishRows(int64_t* acc, Digit* digits, size_t stride, size_t m, const Limb* v, size_t n, Limb* q, Limb* r) {
  // Normalised, the remainder comes out at most once too large.
  int64_t carry = 0;
  for (size_t t = 0; t < n; ++t) r[t] = FloorAtBase(acc[t] + carry, carry);
  assert(carry == 0 || carry == 1);
  bool above = carry != 0;
  if (!above) {
    size_t t = n;
    while (t > 0 && r[t - 1] == v[t - 1]) --t;
    above = t == 0 || r[t - 1] > v[t - 1];
  }
  if (above) {
    Limb borrow = 0;
    for (size_t t = 0; t < n; ++t) {
      const int64_t d = int64_t(r[t]) - int64_t(v[t]) - borrow;
      borrow = d < 0;
      r[t] = Limb(d < 0 ? d + int64_t(kBase) : d);
    }
    assert(borrow == Limb(carry));
    ++digits[0];
  }
  // Digits below 2 * 10^9: each passes at most one up. Digits of 10^9 or
  // more are rare (a digit just below the true one before them), so the
  // carries go in a second loop, and the first, without a chain from digit
  // to digit, runs over whole vectors; digits[j] keeps the carry out of j.
  for (size_t j = 0; j <= m; ++j) {
    const uint32_t value = uint32_t(digits[j * stride]);
    const uint32_t over = value >= kBase;
    q[j] = Limb(value - over * kBase);
    digits[j * stride] = over;
  }
  for (size_t j = 0; j < m; ++j) {
    if (digits[j * stride] == 0) continue;
    size_t k = j + 1;
    while (++q[k] == kBase) q[k++] = 0;
    assert(k <= m);
  }
  assert(digits[m * stride] == 0);
}

#if defined(__AVX512F__) && defined(__AVX512DQ__)
// Long quotients of short divisors. The rows cost little there; what costs is
// the chain from digit to digit, and the instructions around it. So for a
// divisor of kWindowDivisorFrom to kWindowDivisor limbs the accumulators a digit still
// reaches stay in two vector registers, the top one at lane 15: a digit
// comes from lanes 15 .. 12, the top lane folds into lane 14 (as in the
// rows above), the digit's row is taken off, and the window moves up a lane,
// the next limb of the dividend coming in at lane 0. Every eighth digit a
// carry step brings lanes 0 .. 14 back near [0, 10^9), as the passes above
// do; the top lane passes nothing on, it is folded instead.
// Even then a digit waits on the one before for about forty cycles, with
// the core mostly idle. So the dividend is cut into kWindowPieces pieces of
// h limbs (the top one up to kWindowPieces limbs longer), each divided on
// its own from a zero remainder, together with B^h, in windows that step in
// turn; their chains overlap. The pieces are joined from the top: with c the
// remainder so far, c B^h + piece = c (W v + rho) + q' v + r' for W = B^h
// div v and rho = B^h mod v, so the piece's quotient is q' + c W + (c rho +
// r') div v, and the next c is (c rho + r') mod v. The product c W costs
// about as much as the piece's rows, far less than its chain.
constexpr size_t kWindowDivisor = 15;
// Below this the rows of one chain are short enough to keep up: three-limb
// divisors took 0-10 per cent longer in pieces (kernel_bench Sweep/DivPieces
// against Sweep/DivWhole), six-limb ones 25 per cent less from 600 limbs on.
constexpr size_t kWindowDivisorFrom = 6;
constexpr size_t kWindowPieces = 5;
constexpr size_t kWindowLanes = kWindowPieces + 1;
// Limbs of W taken at once in the product c W.
constexpr size_t kWindowProductPart = 768;

// The window's constants: the divisor's pair of registers, lane i holding
// v[i - 15 + n] (a row of digit j, whose window tops at j + n in lane 15,
// reaches lanes 15 - n .. 14), and its top limbs' reciprocal.
struct WindowDivisor {
  __m512i lo, hi;
  // Lanes 12 .. 15's weights in a digit's estimate: 10^-18, 10^-9, 1 and 0
  // times the reciprocal of the divisor's top limbs.
  __m256d weights;
};

// The next digit of a window, to *to: from lanes 15 .. 12, the fold of
// lane 15 into lane 14, the digit's row taken off, and the window moved up a
// lane, with lane 7 of incoming (the dividend's next limb, or zero) at lane
// 0. All of it in the vector unit: moves between it and the integer
// registers cost more here than the arithmetic.
[[gnu::always_inline]] inline void WindowStep(__m512i& lo, __m512i& hi, const WindowDivisor& d, uint32_t* to,
                                              __m512i incoming) {
  // Lanes 12 .. 15; the fold t1 + B t0 at lane 2, where t0 is lane 15 and
  // t1 lane 14. It may wrap in its products, not in its value (below about
  // 10^18, as in the rows above).
  const __m256i up = _mm512_extracti64x4_epi64(hi, 1);
  const __m256i scaled = _mm256_mullo_epi64(up, _mm256_set1_epi64x(int64_t(kBase)));
  const __m256i folded = _mm256_add_epi64(up, _mm256_alignr_epi64(scaled, scaled, 1));
  const __m256i window = _mm256_blend_epi32(up, folded, 0x30);
  // Lanes 12 .. 14 (the fold in 14) weighed in units of the digit, and
  // summed.
  const __m256d weighed = _mm256_mul_pd(_mm256_cvtepi64_pd(window), d.weights);
  const __m128d pair = _mm_add_pd(_mm256_castpd256_pd128(weighed), _mm256_extractf128_pd(weighed, 1));
  const __m128d estimate = _mm_sub_sd(_mm_add_sd(pair, _mm_unpackhi_pd(pair, pair)), _mm_set_sd(kDivMargin));
  assert(_mm_cvtsd_f64(estimate) > -1.0);
  const __m128i digit = _mm_cvttpd_epi64(estimate);
  assert(uint64_t(_mm_cvtsi128_si64(digit)) < kBase + kBase / 1000);
  _mm_storeu_si32(to, digit);
  const __m512i q = _mm512_broadcastq_epi64(digit);
  const __m512i h = _mm512_sub_epi64(_mm512_inserti64x4(hi, window, 1),
                                     _mm512_mul_epu32(d.hi, q));
  const __m512i l = _mm512_sub_epi64(lo, _mm512_mul_epu32(d.lo, q));
  hi = _mm512_alignr_epi64(h, l, 7);
  lo = _mm512_alignr_epi64(l, incoming, 7);
}

// A limb in every 64-bit lane, loaded straight into the vector unit.
inline __m512i WindowLimb(const Limb* at) { return _mm512_maskz_set1_epi32(0x5555, int32_t(*at)); }

// The carry step over lanes 0 .. 14, each passing about its quotient by
// 10^9 a lane up; lane 15 keeps its value.
[[gnu::always_inline]] inline void WindowCarry(__m512i& lo, __m512i& hi) {
  const __m512i base = _mm512_set1_epi64(int64_t(kBase));
  const __m512d scale = _mm512_set1_pd(1e-9);
  const __m512i hl = _mm512_cvttpd_epi64(_mm512_mul_pd(_mm512_cvtepi64_pd(lo), scale));
  const __m512i hh = _mm512_maskz_cvttpd_epi64(0x7f, _mm512_mul_pd(_mm512_cvtepi64_pd(hi), scale));
  lo = _mm512_add_epi64(_mm512_sub_epi64(lo, _mm512_mullo_epi64(hl, base)),
                        _mm512_alignr_epi64(hl, _mm512_setzero_si512(), 7));
  hi = _mm512_add_epi64(_mm512_sub_epi64(hi, _mm512_mullo_epi64(hh, base)), _mm512_alignr_epi64(hh, hl, 7));
}

// Divides the kWindowPieces pieces of u and B^h by v, all as if of L limbs
// (the top piece u[(P - 1) h .. nu) has L, the others h, B^h h + 1; the
// limbs above a dividend read as zero): digit j of window k goes to
// digits[8 j + k], and the remainder's accumulators, their carries waiting,
// to rest[16 k .. 16 k + 16) lanes 16 - n .. 15. The windows are named one
// by one so that they stay in registers; the digits of a step share one
// line.
void DivideInWindows(const Limb* u, size_t h, size_t L, const Limb* v, size_t n, uint32_t* digits,
                     int64_t* rest) {
  constexpr size_t P = kWindowPieces;
  static_assert(kWindowLanes == 6);
  assert(n >= 2 && n <= kWindowDivisor && L >= h + 1 && L - h < 16);
  alignas(64) int64_t lanes[16];
  for (size_t i = 0; i < 16; ++i) {
    const ptrdiff_t at = ptrdiff_t(i) - 15 + ptrdiff_t(n);
    lanes[i] = (i < 15 && at >= 0) ? int64_t(v[at]) : 0;
  }
  WindowDivisor d;
  d.lo = _mm512_load_si512(lanes);
  d.hi = _mm512_load_si512(lanes + 8);
  const double window = double(v[n - 1]) + double(v[n - 2]) * 1e-9 + (n >= 3 ? double(v[n - 3]) * 1e-18 : 0);
  const double inverse = 1.0 / window;
  d.weights = _mm256_set_pd(0, inverse, 1e-9 * inverse, 1e-18 * inverse);
  // Window k's first lanes: positions L - 15 .. L - 1 of its dividend, and
  // L (zero) at lane 15.
  auto load = [&](size_t k, __m512i& lo, __m512i& hi) {
    const size_t len = k == 0 ? L : k < P ? h : h + 1;
    for (size_t i = 0; i < 16; ++i) {
      const ptrdiff_t at = ptrdiff_t(L) - 15 + ptrdiff_t(i);
      int64_t limb = 0;
      if (i < 15 && at >= 0 && size_t(at) < len) limb = k < P ? int64_t(u[(P - 1 - k) * h + size_t(at)]) : at == ptrdiff_t(h);
      lanes[i] = limb;
    }
    lo = _mm512_load_si512(lanes);
    hi = _mm512_load_si512(lanes + 8);
  };
  __m512i lo0, hi0, lo1, hi1, lo2, hi2, lo3, hi3, lo4, hi4, lo5, hi5;
  load(0, lo0, hi0);
  load(1, lo1, hi1);
  load(2, lo2, hi2);
  load(3, lo3, hi3);
  load(4, lo4, hi4);
  load(5, lo5, hi5);
  // Piece k's limbs start at u + (P - 1 - k) h; B^h brings in only zeros.
  const Limb* u4 = u;
  const Limb* u3 = u4 + h;
  const Limb* u2 = u3 + h;
  const Limb* u1 = u2 + h;
  const Limb* u0 = u1 + h;
  size_t rows = 0;
  auto carry = [&] {
    if (++rows == kDivRowsPerCarry) {
      rows = 0;
      WindowCarry(lo0, hi0);
      WindowCarry(lo1, hi1);
      WindowCarry(lo2, hi2);
      WindowCarry(lo3, hi3);
      WindowCarry(lo4, hi4);
      WindowCarry(lo5, hi5);
    }
  };
  // The limb that comes in at lane 0 once the window has moved is limb
  // j + n - 16 of each dividend: below L - 15, so within each dividend, and
  // from j = 15 - n on below its start (zero).
  size_t j = L - n + 1;
  for (; j > 16 - n;) {
    --j;
    const size_t at = j + n - 16;
    uint32_t* to = digits + 8 * j;
    WindowStep(lo0, hi0, d, to, WindowLimb(u0 + at));
    WindowStep(lo1, hi1, d, to + 1, WindowLimb(u1 + at));
    WindowStep(lo2, hi2, d, to + 2, WindowLimb(u2 + at));
    WindowStep(lo3, hi3, d, to + 3, WindowLimb(u3 + at));
    WindowStep(lo4, hi4, d, to + 4, WindowLimb(u4 + at));
    WindowStep(lo5, hi5, d, to + 5, _mm512_setzero_si512());
    carry();
  }
  while (j > 0) {
    --j;
    uint32_t* to = digits + 8 * j;
    const __m512i zero = _mm512_setzero_si512();
    WindowStep(lo0, hi0, d, to, zero);
    WindowStep(lo1, hi1, d, to + 1, zero);
    WindowStep(lo2, hi2, d, to + 2, zero);
    WindowStep(lo3, hi3, d, to + 3, zero);
    WindowStep(lo4, hi4, d, to + 4, zero);
    WindowStep(lo5, hi5, d, to + 5, zero);
    carry();
  }
  // The windows now top at n - 1.
  _mm512_store_si512(rest, lo0);
  _mm512_store_si512(rest + 8, hi0);
  _mm512_store_si512(rest + 16, lo1);
  _mm512_store_si512(rest + 24, hi1);
  _mm512_store_si512(rest + 32, lo2);
  _mm512_store_si512(rest + 40, hi2);
  _mm512_store_si512(rest + 48, lo3);
  _mm512_store_si512(rest + 56, hi3);
  _mm512_store_si512(rest + 64, lo4);
  _mm512_store_si512(rest + 72, hi4);
  _mm512_store_si512(rest + 80, lo5);
  _mm512_store_si512(rest + 88, hi5);
}

// dst[0 .. len) += src[0 .. srcLen), srcLen <= len; the sum fits in len limbs.
void AddLimbsInto(Limb* dst, size_t len, const Limb* src, size_t srcLen) {
  assert(srcLen <= len);
  uint32_t carry = 0;
  size_t t = 0;
  for (; t < srcLen; ++t) {
    const uint32_t s = dst[t] + src[t] + carry;
    carry = s >= kBase;
    dst[t] = Limb(s - (carry ? kBase : 0));
  }
  for (; carry != 0 && t < len; ++t) {
    const uint32_t s = dst[t] + 1;
    carry = s >= kBase;
    dst[t] = Limb(s - (carry ? kBase : 0));
  }
  assert(carry == 0);
}

}  // namespace

void DivRowsImpl(Limb* q, Limb* r, const Limb* u, size_t nu, const Limb* v, size_t n);

namespace {

// The pieces in windows and their joining (above), h >= 2 n.
void DivideInPieces(Limb* q, Limb* r, const Limb* u, size_t nu, const Limb* v, size_t n, size_t h) {
  constexpr size_t P = kWindowPieces;
  const size_t L = nu - (P - 1) * h;  // the top piece, at most h + P limbs
  assert(h >= 2 * n && L >= h + 1 && L <= h + P);
  const size_t D = L - n + 1;       // digits of each window
  const size_t wLimbs = h - n + 2;  // B^h div v
  std::vector<Limb> limbs(wLimbs + n + n + (2 * n + 1) + (n + 2) + (n + kWindowProductPart) + D);
  Limb* w = limbs.data();
  Limb* rho = w + wLimbs;
  Limb* pieceRest = rho + n;
  Limb* joined = pieceRest + n;      // c rho + r', 2n + 1 limbs
  Limb* small = joined + 2 * n + 1;  // its quotient, n + 2 limbs
  Limb* product = small + n + 2;     // c times a part of W
  Limb* quotient = product + n + kWindowProductPart;  // a window's quotient, D limbs
  // The windows' accumulators at the end (aligned for the vector stores),
  // and their digits (below 2^32), those of a step side by side.
  std::unique_ptr<uint64_t[]> words(new uint64_t[16 * kWindowLanes + 8 + 4 * D]);
  int64_t* rest = reinterpret_cast<int64_t*>(words.get());
  while ((reinterpret_cast<uintptr_t>(rest) & 63) != 0) ++rest;
  uint32_t* digits = reinterpret_cast<uint32_t*>(rest + 16 * kWindowLanes);
  DivideInWindows(u, h, L, v, n, digits, rest);
  // Window k's quotient below B^len: its top digits came out zero.
  auto finish = [&](size_t k, Limb* to, size_t len, Limb* remainder) {
    FinishRows(rest + 16 * k + 16 - n, digits + k, 8, D - 1, v, n, quotient, remainder);
    assert(std::all_of(quotient + len, quotient + D, [](Limb x) { return x == 0; }));
    std::copy(quotient, quotient + len, to);
  };
  finish(P, w, wLimbs, rho);
  finish(0, q + (P - 1) * h, D, r);
  for (size_t k = 1; k < P; ++k) {
    Limb* piece = q + (P - 1 - k) * h;
    finish(k, piece, h - n + 1, pieceRest);
    std::fill(piece + (h - n + 1), piece + h, Limb(0));
    // c W < B^h, in parts of W short enough for the product's work space
    // to stay on the stack.
    for (size_t from = 0; from < wLimbs; from += kWindowProductPart) {
      const size_t part = std::min(kWindowProductPart, wLimbs - from);
      MulSchoolbookImpl(product, r, n, w + from, part);
      size_t len = n + part;
      while (len > h - from) {
        assert(product[len - 1] == 0);
        --len;
      }
      AddLimbsInto(piece + from, h - from, product, len);
    }
    MulSchoolbookImpl(joined, r, n, rho, n);
    joined[2 * n] = 0;
    AddLimbsInto(joined, 2 * n + 1, pieceRest, n);
    DivRowsImpl(small, r, joined, 2 * n + 1, v, n);
    AddLimbsInto(piece, h, small, n + 2);
  }
}
#endif

}  // namespace

// q[0 .. nu - n] = u div v and r[0 .. n) = u mod v (both with leading zero
// limbs where they are shorter) for u of nu >= n limbs and v of n >= 2 limbs
// with a top limb above zero.
void DivRowsImpl(Limb* q, Limb* r, const Limb* u, size_t nu, const Limb* v, size_t n) {
  assert(n >= 2 && nu >= n && v[n - 1] != 0);
  const size_t m = nu - n;
#if defined(__AVX512F__) && defined(__AVX512DQ__)
  if (n >= kWindowDivisorFrom && n <= kWindowDivisor) {
    const size_t h = (nu - 1) / kWindowPieces;
    if (h >= 2 * n && h >= CurrentCutoffs().lanePiece) return DivideInPieces(q, r, u, nu, v, n, h);
  }
#endif
  // The accumulators for u and one zero limb above it, the quotient digits
  // before their carries, the carry step's quotients, and the divisor behind
  // kDivPad zero limbs; on the stack for short operands, on the heap above.
  // Every word is written before it is read.
  const size_t words = (nu + 1) + (m + 1) + n + (n + kDivPad);
  uint64_t local[kStackAccumulators];
  std::unique_ptr<uint64_t[]> heap;
  if (words > kStackAccumulators) heap.reset(new uint64_t[words]);
  uint64_t* store = heap ? heap.get() : local;
  int64_t* acc = reinterpret_cast<int64_t*>(store);
  uint64_t* digits = store + nu + 1;
  int64_t* quotients = reinterpret_cast<int64_t*>(digits + m + 1);
  uint64_t* padded = digits + m + 1 + n;
  std::fill(padded, padded + kDivPad, uint64_t(0));
  std::copy(v, v + n, padded + kDivPad);
  const uint64_t* vp = padded + kDivPad;  // vp[i] = v[i], zero for -kDivPad <= i < 0
  for (size_t t = 0; t < nu; ++t) acc[t] = int64_t(u[t]);
  acc[nu] = 0;
  const double window = double(v[n - 1]) + double(v[n - 2]) * 1e-9 + (n >= 3 ? double(v[n - 3]) * 1e-18 : 0);
  const double inverse = 1.0 / window;
  const uint64_t topPair = uint64_t(v[n - 1]) * kBase + v[n - 2];
  const double belowPair = double(vp[ptrdiff_t(n) - 3]) * 1e-9 + double(vp[ptrdiff_t(n) - 4]) * 1e-18;
  // The newest digit's share of the two accumulators below the fold, already
  // in units of the digit: on the chain from digit to digit it then costs a
  // product and a difference.
  const double belowPairScaled = belowPair * inverse;
  const ptrdiff_t nn = ptrdiff_t(n);
  // pending[s - 1]: the digit of row j + s, not yet passed over the
  // accumulators (zero where there is none); a pass takes four of them.
  uint64_t pending[kDivRowsPerPass] = {0, 0, 0, 0};
  size_t waiting = 0, rows = 0;
  for (size_t j = m + 1; j-- > 0;) {
    const size_t top = j + n;
    // The pending rows' share of the window's accumulators top - d (d = 1 ..
    // 3): row j + s reaches them with v[n - d - s]. The top accumulator is
    // the last window's fold, which holds every row but the newest; and of
    // the newest row's the top two limbs go into this fold. All but the
    // newest row are known a digit ahead, off the chain from digit to digit.
    uint64_t older[4] = {0, 0, 0, 0};
    for (size_t s = 2; s <= kDivRowsPerPass; ++s) {
      const uint64_t digit = pending[s - 1];
      const ptrdiff_t at = nn - ptrdiff_t(s);
      older[1] += digit * vp[at - 1];
      older[2] += digit * vp[at - 2];
      older[3] += digit * vp[at - 3];
    }
    const uint64_t newest = pending[0];
    // The top accumulator folds into the one below; the products may wrap,
    // the sum does not: the remainder is below about B^top, so the folded
    // value is near [0, 10^18] however the carries wait.
    const uint64_t pair = uint64_t(acc[top]) * kBase + uint64_t(acc[top - 1]) - older[1];
    // The two accumulators below in double precision, scaled to the digit and
    // with the margin taken off before the newest digit is known; that
    // digit's row is taken off there, where the chain from digit to digit is
    // shorter, and off the fold. The estimate is above -1 (the true quotient
    // is not negative, the margin and the roundings are far below one), so
    // the conversion, which truncates towards zero, gives zero for a
    // negative one.
    const int64_t t2 = int64_t(uint64_t(acc[top - 2]) - older[2]);
    const int64_t t3 = top >= 3 ? int64_t(uint64_t(acc[top - 3]) - older[3]) : 0;
    const double low = (double(t2) * 1e-9 + double(t3) * 1e-18) * inverse - kDivMargin;
    const int64_t folded = int64_t(pair - newest * topPair);
    const double estimate = double(folded) * inverse + (low - double(newest) * belowPairScaled);
    assert(estimate > -1.0);
    const uint64_t digit = uint64_t(int64_t(estimate));
    assert(digit < kBase + kBase / 1000);
    digits[j] = digit;
    acc[top - 1] = folded;
    acc[top] = 0;
    if (waiting == kDivRowsPerPass) {
      // Rows j + 1 .. j + 4 over acc[j + 1 .. j + n - 1); above, the folds
      // hold them already.
      // Every second pass ends with the carry step, whose carry out
      // acc[top - 1] takes and folds into the next window.
      rows += kDivRowsPerPass;
      if (rows == kDivRowsPerCarry) {
        SubRows4<true>(acc + j + 1, vp, n - 2, pending, quotients);
        rows = 0;
      } else {
        SubRows4<false>(acc + j + 1, vp, n - 2, pending, quotients);
      }
      waiting = 0;
      std::fill(pending, pending + kDivRowsPerPass, uint64_t(0));
    }
    for (size_t s = kDivRowsPerPass - 1; s > 0; --s) pending[s] = pending[s - 1];
    pending[0] = digit;
    ++waiting;
  }
  // The rows still pending: row s below position n - 1, then row 0 whole.
  for (size_t s = 1; s < waiting; ++s)
    if (s + 1 < n) SubRow(acc + s, v, n - 1 - s, uint32_t(pending[s]));
  SubRow(acc, v, n, uint32_t(pending[0]));
  FinishRows(acc, digits, 1, m, v, n, q, r);
}

// Rows j = k .. k + count - 1 of the square root digit by digit
// (MagSqrt.cpp) below acc[end], then the carry step: acc[p] -= 2 root[j]
// root[p - j] for 2j + 1 <= p < end, and every acc[p], 2k <= p < end, keeps
// its value less q 10^9 and passes q (a double estimate of its quotient)
// one place up, the top's into acc[end]. The digits lie within 2^31 of
// zero (signed 32-bit products), each row's products within 2.1 * 10^18,
// the accumulators within 2 * 10^10 before: four rows stay inside the
// signed range.
void SqrtRowsImpl(int64_t* __restrict acc, const int64_t* __restrict root, size_t k, size_t count, size_t end) {
  assert(count >= 1 && count <= 4);
  int64_t twice[4] = {0, 0, 0, 0};
  for (size_t s = 0; s < count; ++s) twice[s] = 2 * root[k + s];
  // at(p)[-s] = root[p - k - s]: the digit row k + s takes at p (rows past
  // count take zero). From p >= 2k on, that reads at most three below root,
  // where the caller keeps zeros.
  auto at = [root, k](size_t p) { return root + (ptrdiff_t(p) - ptrdiff_t(k)); };
  int64_t carryIn = 0;
  // The carry step of one digit: the rest stays, the quotient goes up.
  auto settle = [&](size_t p, int64_t value) {
    const int64_t q = int64_t(double(value) * 1e-9);
    acc[p] = value - q * int64_t(kBase) + carryIn;
    carryIn = q;
  };
  size_t p = 2 * k;
  // Below 2 (k + count) - 1 not every row reaches: row by row.
  for (const size_t all = std::min(end, 2 * (k + count) - 1); p < all; ++p) {
    int64_t value = acc[p];
    for (size_t s = 0; s < count; ++s)
      if (p >= 2 * (k + s) + 1) value -= twice[s] * at(p)[-ptrdiff_t(s)];
    settle(p, value);
  }
#if defined(__AVX512F__) && defined(__AVX512DQ__)
  if (p + 8 <= end) {
    const __m512i t0 = _mm512_set1_epi64(twice[0]), t1 = _mm512_set1_epi64(twice[1]);
    const __m512i t2 = _mm512_set1_epi64(twice[2]), t3 = _mm512_set1_epi64(twice[3]);
    const __m512i base = _mm512_set1_epi64(int64_t(kBase));
    const __m512d scale = _mm512_set1_pd(1e-9);
    __m512i before = _mm512_set1_epi64(carryIn);
    for (; p + 8 <= end; p += 8) {
      const int64_t* r = at(p);
      __m512i t = _mm512_add_epi64(_mm512_mul_epi32(_mm512_loadu_si512(r), t0),
                                   _mm512_mul_epi32(_mm512_loadu_si512(r - 1), t1));
      t = _mm512_add_epi64(t, _mm512_add_epi64(_mm512_mul_epi32(_mm512_loadu_si512(r - 2), t2),
                                               _mm512_mul_epi32(_mm512_loadu_si512(r - 3), t3)));
      __m512i value = _mm512_sub_epi64(_mm512_loadu_si512(acc + p), t);
      const __m512i q = _mm512_cvttpd_epi64(_mm512_mul_pd(_mm512_cvtepi64_pd(value), scale));
      value = _mm512_sub_epi64(value, _mm512_mullo_epi64(q, base));
      // Lane i takes the quotient of lane i - 1, lane 0 that of the vector below.
      _mm512_storeu_si512(acc + p, _mm512_add_epi64(value, _mm512_alignr_epi64(q, before, 7)));
      before = q;
    }
    alignas(64) int64_t lanes[8];
    _mm512_store_si512(lanes, before);
    carryIn = lanes[7];
  }
#endif
  for (; p < end; ++p) {
    const int64_t* r = at(p);
    settle(p, acc[p] - (twice[0] * r[0] + twice[1] * r[-1] + twice[2] * r[-2] + twice[3] * r[-3]));
  }
  acc[end] += carryIn;
}

}  // namespace mag::detail::MAG_NTT_VARIANT
