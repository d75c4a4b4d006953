// The transform itself: the butterflies of a level, the cached blocks, the
// top and radix-3 levels, the loads of the operands and the forward and
// inverse transforms over the threads. Part of the transform product of
// MagNttCore.h.
#pragma once

#include <utility>

#include "MagNttVectors.h"

namespace mag::detail::MAG_NTT_VARIANT {

namespace {

// The radix-4 butterflies on the quarters y0 .. y3 of one block, j < count,
// with the twiddles of each j in wq, w2 and w3.
template <class F, bool kDif>
void Span4(uint32_t* y0, uint32_t* y1, uint32_t* y2, uint32_t* y3, const uint32_t* wq,
           const uint32_t* w2, const uint32_t* w3, size_t count) {
  size_t j = 0;
#if defined(MAG_NTT_SIMD)
  using V = VecField<F>;
  for (; j + Vec::kLanes <= count; j += Vec::kLanes) {
    auto a0 = Vec::Load(y0 + j), a1 = Vec::Load(y1 + j);
    auto a2 = Vec::Load(y2 + j), a3 = Vec::Load(y3 + j);
    if (kDif)
      DifCore<F, V>(a0, a1, a2, a3, Vec::Load(wq + j), Vec::Load(w2 + j), Vec::Load(w3 + j));
    else
      DitCore<F, V>(a0, a1, a2, a3, Vec::Load(wq + j), Vec::Load(w2 + j), Vec::Load(w3 + j));
    Vec::Store(y0 + j, a0);
    Vec::Store(y1 + j, a1);
    Vec::Store(y2 + j, a2);
    Vec::Store(y3 + j, a3);
  }
#endif
  for (; j < count; ++j) {
    uint32_t a0 = y0[j], a1 = y1[j], a2 = y2[j], a3 = y3[j];
    if (kDif)
      DifCore<F, ScalarOps<F>>(a0, a1, a2, a3, wq[j], w2[j], w3[j]);
    else
      DitCore<F, ScalarOps<F>>(a0, a1, a2, a3, wq[j], w2[j], w3[j]);
    y0[j] = a0;
    y1[j] = a1;
    y2[j] = a2;
    y3[j] = a3;
  }
}

// One radix-4 stage (two levels) with quarter q over all blocks of x[0 .. n).
// Quarters of a vector's width and more run along the block; q = 4 and q = 1
// run across blocks, after a transposition.
template <class F, bool kDif>
void Stage4(uint32_t* x, size_t n, size_t q, const uint32_t* tw) {
  size_t s = 0;
#if defined(MAG_NTT_SIMD)
  using V = VecField<F>;
  constexpr size_t L = Vec::kLanes;
  if (q < L && (q == 4 || q == 1)) {
    const Vec::T wq = q == 4 ? BroadcastFour(tw + 4) : Vec::Set(tw[1]);
    const Vec::T w2 = q == 4 ? BroadcastFour(tw + 8) : Vec::Set(tw[2]);
    const Vec::T w3 = q == 4 ? BroadcastFour(tw + 12) : Vec::Set(tw[3]);
    for (; s + 4 * L <= n; s += 4 * L) {
      auto v0 = Vec::Load(x + s), v1 = Vec::Load(x + s + L);
      auto v2 = Vec::Load(x + s + 2 * L), v3 = Vec::Load(x + s + 3 * L);
      if (q == 4)
        GatherQuarters(v0, v1, v2, v3);
      else
        Transpose32(v0, v1, v2, v3);
      if (kDif)
        DifCore<F, V>(v0, v1, v2, v3, wq, w2, w3);
      else
        DitCore<F, V>(v0, v1, v2, v3, wq, w2, w3);
      if (q == 4)
        ScatterQuarters(v0, v1, v2, v3);
      else
        Transpose32(v0, v1, v2, v3);
      Vec::Store(x + s, v0);
      Vec::Store(x + s + L, v1);
      Vec::Store(x + s + 2 * L, v2);
      Vec::Store(x + s + 3 * L, v3);
    }
  }
#endif
  for (; s < n; s += 4 * q) {
    uint32_t* y = x + s;
    Span4<F, kDif>(y, y + q, y + 2 * q, y + 3 * q, tw + q, tw + 2 * q, tw + 3 * q, q);
  }
}

// The radix-2 butterflies on the halves x, y of one block, j < count.
template <class F, bool kDif>
void Span2(uint32_t* x, uint32_t* y, const uint32_t* w, size_t count) {
  size_t j = 0;
#if defined(MAG_NTT_SIMD)
  using V = VecField<F>;
  for (; j + Vec::kLanes <= count; j += Vec::kLanes) {
    const auto u = Vec::Load(x + j), v = Vec::Load(y + j), wj = Vec::Load(w + j);
    if (kDif) {
      Vec::Store(x + j, V::Add(u, v));
      Vec::Store(y + j, V::Mul(V::Sub(u, v), wj));
    } else {
      const auto t = V::Mul(v, wj);
      Vec::Store(x + j, V::Add(u, t));
      Vec::Store(y + j, V::Sub(u, t));
    }
  }
#endif
  for (; j < count; ++j) {
    const uint32_t u = x[j], v = y[j];
    if (kDif) {
      x[j] = F::Add(u, v);
      y[j] = F::Mul(F::Sub(u, v), w[j]);
    } else {
      const uint32_t t = F::Mul(v, w[j]);
      x[j] = F::Add(u, t);
      y[j] = F::Sub(u, t);
    }
  }
}

// The twiddles of the top level of a transform of length n, w^j for j < n/2
// with w a primitive n-th root of unity, made a chunk at a time as they are
// used, so the table need only hold the levels below (half the length).
template <class F>
class TopTwiddles {
 public:
  static constexpr size_t kChunk = 1024;
  // For the powers w^j, start <= j < count (start a multiple of kChunk).
  TopTwiddles(size_t n, size_t count, size_t start = 0) {
    const uint32_t wMont = F::RootOfUnity(n);
    // The first powers in sequence, the rest in strides that do not wait for
    // each other.
    constexpr size_t kRun = 16;
    const size_t fill = std::min(kChunk, count);
    small_[0] = F::kR;
    for (size_t r = 1; r < std::min(fill, kRun); ++r) small_[r] = F::Mul(small_[r - 1], wMont);
    const uint32_t stride = F::Pow(wMont, kRun);
    for (size_t r = kRun; r < fill; ++r) small_[r] = F::Mul(small_[r - kRun], stride);
    step_ = F::Pow(wMont, kChunk);
    quarter_ = n >= 4 ? F::RootOfUnity(4) : F::kR;
    base_ = start == 0 ? F::kR : F::Pow(wMont, start);
  }
  // The next chunk: w^(j0 + r) into out[r], and w^(n/4) times it into
  // times (when given), for r < count; j0 advances by kChunk.
  void Next(uint32_t* out, uint32_t* times, size_t count) {
    for (size_t r = 0; r < count; ++r) out[r] = F::Mul(base_, small_[r]);
    if (times != nullptr)
      for (size_t r = 0; r < count; ++r) times[r] = F::Mul(out[r], quarter_);
    base_ = F::Mul(base_, step_);
  }

 private:
  uint32_t small_[kChunk];
  uint32_t step_, quarter_, base_;
};

int Log2(size_t n) {
  int k = 0;
  while ((size_t(1) << k) < n) ++k;
  return k;
}

// The top level of one block of len: a radix-2 span where the block has an
// odd number of levels, else a radix-4 stage.
template <class F, bool kForward>
void BlockLevel(uint32_t* x, size_t len, bool radix2, const uint32_t* tw) {
  if (radix2)
    Span2<F, kForward>(x, x + len / 2, tw + len / 2, len / 2);
  else
    Stage4<F, kForward>(x, len, len / 4, tw);
}

// The full transform of length len (natural order in, bit-reversed out) on
// each block of len in x[0 .. total), with the twiddles of the table. Levels
// longer than the cached block pass over all of x; the shorter ones run on
// groups of blocks that fill the cached block, one group after the other,
// so the short quarters of small blocks still fill whole vectors. An odd
// number of levels takes its single radix-2 level first, so the stages
// always end with quarters 4 and 1.
template <class F>
void ForwardBlocks(uint32_t* x, size_t total, size_t len, const uint32_t* tw) {
  if (len < 2) return;
  const bool radix2 = Log2(len) % 2 == 1;
  if (len > kCachedBlock) {
    // Block by block, each down to its last level before the next one: once
    // a block's quarters fit the core's own cache, all their levels below run
    // there, where level after level over the whole range would pass over
    // main memory each time (the eight threads of a long product wait on
    // memory, not on the arithmetic).
    const size_t below = radix2 ? len / 2 : len / 4;
    for (size_t b = 0; b < total; b += len) {
      BlockLevel<F, true>(x + b, len, radix2, tw);
      Checkpoint(len);
      ForwardBlocks<F>(x + b, len, below, tw);
    }
    return;
  }
  if (radix2) {
    for (size_t b = 0; b < total; b += len)
      Span2<F, true>(x + b, x + b + len / 2, tw + len / 2, len / 2);
    Checkpoint(total);
    ForwardBlocks<F>(x, total, len / 2, tw);
    return;
  }
  for (size_t g = 0; g < total; g += kCachedBlock) {
    const size_t size = std::min(kCachedBlock, total - g);
    for (size_t q = len / 4; q >= 1; q /= 4) Stage4<F, true>(x + g, size, q, tw);
    Checkpoint(size * size_t(Log2(len) / 2));
  }
}

// Bit-reversed order in, natural out, on each block: the forward transform
// by decimation in time (its output read at index -k gives the inverse).
template <class F>
void InverseBlocks(uint32_t* x, size_t total, size_t len, const uint32_t* tw) {
  if (len < 2) return;
  const bool radix2 = Log2(len) % 2 == 1;
  if (len > kCachedBlock) {
    // Block by block, as in ForwardBlocks.
    const size_t below = radix2 ? len / 2 : len / 4;
    for (size_t b = 0; b < total; b += len) {
      InverseBlocks<F>(x + b, len, below, tw);
      BlockLevel<F, false>(x + b, len, radix2, tw);
      Checkpoint(len);
    }
    return;
  }
  if (radix2) {
    InverseBlocks<F>(x, total, len / 2, tw);
    for (size_t b = 0; b < total; b += len)
      Span2<F, false>(x + b, x + b + len / 2, tw + len / 2, len / 2);
    Checkpoint(total);
    return;
  }
  for (size_t g = 0; g < total; g += kCachedBlock) {
    const size_t size = std::min(kCachedBlock, total - g);
    for (size_t q = 1; q < len; q *= 4) Stage4<F, false>(x + g, size, q, tw);
    Checkpoint(size * size_t(Log2(len) / 2));
  }
}

// The top level of a transform of length n, its twiddles from TopTwiddles;
// the levels below come from the table tw (of length n / 2). Returns the
// length of the blocks it leaves for the levels below.
template <class F, bool kDif>
size_t TopLevel(uint32_t* x, size_t n, const uint32_t* tw) {
  if (n < 2) return n;
  const bool radix2 = Log2(n) % 2 == 1;
  const size_t count = radix2 ? n / 2 : n / 4;
  constexpr size_t kChunk = TopTwiddles<F>::kChunk;
  ParallelRanges(count, ParallelPieces(n), kChunk, [&](size_t from, size_t to) {
    TopTwiddles<F> top(n, count, from);
    uint32_t w[kChunk], w3[kChunk];
    for (size_t j = from; j < to; j += kChunk) {
      const size_t c = std::min(kChunk, to - j);
      if (radix2) {
        top.Next(w, nullptr, c);
        Span2<F, kDif>(x + j, x + n / 2 + j, w, c);
      } else {
        top.Next(w, w3, c);
        const size_t q = n / 4;
        Span4<F, kDif>(x + j, x + q + j, x + 2 * q + j, x + 3 * q + j, tw + q + j, w, w3, c);
      }
      Checkpoint(n / count * c);
    }
  });
  return count;
}

// Lengths n = 3m with m a power of two: as 3 and m are coprime, x^i ->
// y^(i mod 3) z^(i mod m) maps the polynomials modulo x^n - 1 onto those
// modulo y^3 - 1 and z^m - 1, products onto products, so the cyclic
// convolution of length n is the two-dimensional one of 3 x m: the
// three-point transform along y, the transforms of length m along z, and no
// twiddles between them (a radix-3 level on top of the power of two would
// take two products by twiddles per word, more than all the other levels
// together at these lengths). The thirds of x are the rows y^0, y^1, y^2:
// word i goes to third i mod 3 at column i mod m, so column o takes the
// words o, o + m, o + 2m, which land in the thirds (o + t m) mod 3. With e a
// cube root of unity and e^2 = -1 - e, the three-point transform is
//     x0 + x1 + x2,  x0 - x2 + e (x1 - x2),  x0 - x1 - e (x1 - x2),
// one product per column.
template <class Ops, class T>
inline void ThreePoint(T& x0, T& x1, T& x2, T e) {
  const T d = Ops::Mul(Ops::Sub(x1, x2), e);
  const T y0 = Ops::Add(Ops::Add(x0, x1), x2);
  const T y1 = Ops::Add(Ops::Sub(x0, x2), d);
  const T y2 = Ops::Sub(Ops::Sub(x0, x1), d);
  x0 = y0;
  x1 = y1;
  x2 = y2;
}

// Word k of an operand of na words as a residue (zero from na on). Decimal
// limbs are below every prime; a binary word is below 3p: at most two
// subtractions, each kept only when it does not wrap (the wrapped difference
// is the larger number).
template <class F, bool kBinary>
uint32_t WordAt(const uint32_t* a, size_t na, size_t k) {
  if (k >= na) return 0;
  if (!kBinary) return a[k];
  const uint32_t once = std::min(a[k], uint32_t(a[k] - F::kP));
  return std::min(once, uint32_t(once - F::kP));
}

// Runs of columns with checkpoints between them, over the threads.
template <class Body>
void ColumnRuns(size_t from, size_t count, size_t n, const Body& body) {
  constexpr size_t kRun = size_t(1) << 16;
  ParallelRanges(count, ParallelPieces(n), size_t(1) << 12, [&](size_t rangeFrom, size_t rangeTo) {
    for (size_t at = rangeFrom; at < rangeTo; at += kRun) {
      const size_t to = std::min(rangeTo, at + kRun);
      body(from + at, from + to);
      Checkpoint(6 * (to - at));
    }
  });
}

// Coefficient o + t m (third t of column o) of the product is row
// -(o + t mu) mod 3 of column -o of the spectrum's back transform.
constexpr size_t UnloadRow(size_t mu, size_t o, size_t t) { return (3 - (o + t * mu) % 3) % 3; }

#if defined(MAG_NTT_SIMD)
template <class F, bool kBinary>
Vec::T WordsAt(const uint32_t* a, size_t na, size_t k) {
  constexpr size_t L = Vec::kLanes;
  if (k >= na) return Vec::Set(0);
  Vec::T v;
  if (k + L <= na) {
    v = Vec::Load(a + k);
  } else {
    uint32_t part[L] = {};
    std::memcpy(part, a + k, (na - k) * sizeof(uint32_t));
    v = Vec::Load(part);
  }
  if (kBinary) {
    const Vec::T p = Vec::Set(F::kP);
    const Vec::T once = Vec::Min32(v, Vec::Sub32(v, p));
    v = Vec::Min32(once, Vec::Sub32(once, p));
  }
  return v;
}

// Lane masks that pick one of three vectors per lane by the column's
// residue modulo 3: for a vector whose first column is phase modulo 3,
// masks[phase][row][0] marks the lanes taking the second vector and
// masks[phase][row][1] those taking the third, where choice(rho, row) names
// the vector (0, 1, 2) for a column rho modulo 3. The tables depend only on
// m modulo 3 (ThirdsMasks): built once by the compiler, where building them
// at each call cost as much as the pass they serve at the short lengths.
struct LaneMasks {
  uint32_t masks[3][3][2][Vec::kLanes] = {};
  template <class Choice>
  constexpr explicit LaneMasks(const Choice& choice) {
    for (size_t phase = 0; phase < 3; ++phase)
      for (size_t row = 0; row < 3; ++row)
        for (size_t lane = 0; lane < Vec::kLanes; ++lane) {
          const size_t c = choice((phase + lane) % 3, row);
          masks[phase][row][0][lane] = c == 1 ? ~0u : 0u;
          masks[phase][row][1][lane] = c == 2 ? ~0u : 0u;
        }
  }
  Vec::T Choose(const Vec::T (&v)[3], size_t phase, size_t row) const {
    return Vec::Pick(Vec::Pick(v[0], v[1], Vec::Load(masks[phase][row][0])), v[2],
                     Vec::Load(masks[phase][row][1]));
  }
};

// The lane masks of the loads and the unloads for m = mu modulo 3.
template <size_t kMu>
struct ThirdsMasks {
  // Third s takes word o + t m with s = (o + t mu) mod 3, t = (s - o) mu.
  static constexpr LaneMasks kLoad{[](size_t rho, size_t s) { return (s + 3 - rho) * kMu % 3; }};
  // The own columns o of an unload by lane, and the partners m - o reversed
  // into the same lanes: the partner of a column rho modulo 3 is mu - rho.
  static constexpr LaneMasks kOwn{[](size_t rho, size_t t) { return UnloadRow(kMu, rho, t); }};
  static constexpr LaneMasks kPartner{
      [](size_t rho, size_t t) { return UnloadRow(kMu, (kMu + 3 - rho) % 3, t); }};
};

#endif

// The columns from <= o < to of LoadThirds: the three-point transform of
// the words o, o + m, o + 2m into column o - base of the thirds.
template <class F, bool kBinary>
void LoadThirdsRange(uint32_t* const (&third)[3], size_t m, const uint32_t* a, size_t na, size_t from,
                     size_t to, size_t base) {
  const uint32_t e = F::RootOfUnity(3);
  const size_t mu = m % 3;  // 1 or 2, its own inverse modulo 3
  size_t o = from;
#if defined(MAG_NTT_SIMD)
  const LaneMasks& masks = mu == 1 ? ThirdsMasks<1>::kLoad : ThirdsMasks<2>::kLoad;
  constexpr size_t L = Vec::kLanes;
  const Vec::T eV = Vec::Set(e);
  for (; o + L <= to; o += L) {
    const Vec::T v[3] = {WordsAt<F, kBinary>(a, na, o), WordsAt<F, kBinary>(a, na, o + m),
                         WordsAt<F, kBinary>(a, na, o + 2 * m)};
    const size_t phase = o % 3;
    Vec::T y0 = masks.Choose(v, phase, 0), y1 = masks.Choose(v, phase, 1), y2 = masks.Choose(v, phase, 2);
    ThreePoint<VecField<F>>(y0, y1, y2, eV);
    Vec::Store(third[0] + (o - base), y0);
    Vec::Store(third[1] + (o - base), y1);
    Vec::Store(third[2] + (o - base), y2);
  }
#endif
  for (; o < to; ++o) {
    uint32_t y[3];
    for (size_t t = 0; t < 3; ++t) y[(o + t * mu) % 3] = WordAt<F, kBinary>(a, na, o + t * m);
    ThreePoint<ScalarOps<F>>(y[0], y[1], y[2], e);
    for (size_t s = 0; s < 3; ++s) third[s][o - base] = y[s];
  }
}

// Loads the operand a of na <= 3m words into the thirds of x and takes the
// three-point transform of each column.
template <class F, bool kBinary>
void LoadThirds(uint32_t* x, size_t m, const uint32_t* a, size_t na) {
  uint32_t* const third[3] = {x, x + m, x + 2 * m};
  ColumnRuns(0, m, 3 * m, [&](size_t from, size_t to) { LoadThirdsRange<F, kBinary>(third, m, a, na, from, to, 0); });
}

// Whether the top levels of a transform of length n run over columns
// (ColumnLevels): with threads, from kColumnsFrom on. There several cores
// share main memory, and the passes the columns save are what the product
// waits for. One core alone streams its passes at full speed, and the column
// copies cost it more than they save (squares of 10^7 digits took 1.5 times
// as long), so one thread keeps the level passes. The residues are the same
// either way. A transform decides this once and passes it to both its halves
// and to its twiddle table.
inline bool ColumnsPay(size_t n) {
  const size_t m = n % 3 == 0 ? n / 3 : n;
  return m >= kColumnsFrom && ParallelPieces(n) > 1;
}

// The length of the blocks that the top levels of a transform of length m
// leave when they run over columns.
inline size_t ColumnBlockLength(size_t m) {
  size_t len = m;
  while (len > kColumnBlock) len = Log2(len) % 2 == 1 ? len / 2 : len / 4;
  return len;
}

// out[c] = in[c] s for c < count.
template <class F>
void MulByScalar(uint32_t* out, const uint32_t* in, uint32_t s, size_t count) {
  size_t c = 0;
#if defined(MAG_NTT_SIMD)
  using V = VecField<F>;
  const auto sV = Vec::Set(s);
  for (; c + Vec::kLanes <= count; c += Vec::kLanes) Vec::Store(out + c, V::Mul(Vec::Load(in + c), sV));
#endif
  for (; c < count; ++c) out[c] = F::Mul(in[c], s);
}

// The width of the column chunks for `parts` transforms whose top levels
// leave `rows` rows: kColumnChunk while the chunk buffer stays within
// kColumnChunkBytes, else half of it, so that the buffer and its twiddle rows
// stay near the core's own cache.
inline size_t ColumnChunkWidth(size_t parts, size_t rows) {
  return parts * rows * kColumnChunk * sizeof(uint32_t) > kColumnChunkBytes ? kColumnChunk / 2 : kColumnChunk;
}

// The count words of an operand of na words from word `from` on, as residues
// (zero from na on); count is a whole number of vectors.
template <class F, bool kBinary>
void LoadChunk(uint32_t* out, const uint32_t* a, size_t na, size_t from, size_t count) {
#if defined(MAG_NTT_SIMD)
  static_assert((kColumnChunk / 2) % Vec::kLanes == 0);
  for (size_t c = 0; c < count; c += Vec::kLanes) Vec::Store(out + c, WordsAt<F, kBinary>(a, na, from + c));
#else
  for (size_t c = 0; c < count; ++c) out[c] = WordAt<F, kBinary>(a, na, from + c);
#endif
}

// out[c] = a[c] b[c] for c < count.
template <class F>
void MulWords(uint32_t* out, const uint32_t* a, const uint32_t* b, size_t count) {
  size_t c = 0;
#if defined(MAG_NTT_SIMD)
  using V = VecField<F>;
  for (; c + Vec::kLanes <= count; c += Vec::kLanes) Vec::Store(out + c, V::Mul(Vec::Load(a + c), Vec::Load(b + c)));
#endif
  for (; c < count; ++c) out[c] = F::Mul(a[c], b[c]);
}

// The levels of the transforms of length m on x[part m .. (part + 1) m) for
// part < parts, from the top down to blocks of lb words (kDif), or for the
// inverse from blocks of lb up to the top. These levels only combine words
// whose indices agree modulo lb, so they run on columns: words c0 .. c0 + C - 1
// of each of the m / lb rows of lb words are copied into a small buffer, all
// the levels run there while it stays in the core's cache, and it is copied
// back. That is one pass over main memory where level by level (two at a time)
// took three or four, and at 8 threads those passes are what the product waits
// for. The copy also keeps the rows, lb words apart, from meeting in the same
// few cache sets. The butterflies are the level passes' own, so the residues
// are the same.
//
// Their twiddles are made per chunk, w^(j lb + c) = w^(j lb) w^c for row j
// and column c, once for all the parts, and not read from a table: such a
// table would be as long as half the transform, built for each call, and
// read from main memory beside the data. The table then only serves the
// blocks below (TableLength).
//
// With an operand a given (forward only), the columns are loaded from it as
// Load and LoadThirds would have put them in x, so x is written once and not
// read at all.
template <class F, bool kDif, bool kBinary = false>
void ColumnLevels(uint32_t* x, size_t parts, size_t m, size_t lb, const uint32_t* a = nullptr, size_t na = 0) {
  const size_t rows = m / lb;
  // The chunk's width as the spans take it: a count, which they run in whole
  // vectors (lb is a power of two of at least kColumnChunk, C one of at most).
  const size_t C = std::min(ColumnChunkWidth(parts, rows), lb);
  assert(lb % C == 0 && C >= kColumnChunk / 2 && rows >= 2 && (kDif || a == nullptr));
  // Each level from the top down: its length, the rows its butterflies span
  // (a half or a quarter of its blocks), and the powers w^(j lb) and w^c of
  // its root w.
  struct Level {
    size_t len, span;
    uint32_t root;
    std::vector<uint32_t> rowPow, colPow;
  };
  std::vector<Level> levels;
  size_t widest = 0;
  for (size_t len = m; len > lb; len = Log2(len) % 2 == 1 ? len / 2 : len / 4) {
    Level level{len, (Log2(len) % 2 == 1 ? len / 2 : len / 4) / lb, F::RootOfUnity(len), {}, {}};
    level.rowPow.resize(level.span);
    level.colPow.resize(C);
    const uint32_t rowStep = F::Pow(level.root, lb);
    level.rowPow[0] = level.colPow[0] = F::kR;
    for (size_t j = 1; j < level.span; ++j) level.rowPow[j] = F::Mul(level.rowPow[j - 1], rowStep);
    for (size_t c = 1; c < C; ++c) level.colPow[c] = F::Mul(level.colPow[c - 1], level.root);
    widest = std::max(widest, level.span);
    levels.push_back(std::move(level));
  }
  const uint32_t quarter = F::RootOfUnity(4);
  ParallelRanges(lb, ParallelPieces(parts * m), C, [&](size_t from, size_t to) {
    // The parts' columns one after the other: rows words of C each; then a
    // level's twiddle rows.
    std::unique_ptr<uint32_t[]> buffer(new uint32_t[parts * rows * C]);
    std::unique_ptr<uint32_t[]> made(new uint32_t[3 * widest * C]);
    auto run = [&](const Level& level, size_t c0) {
      const size_t span = level.span;
      uint32_t* const w = made.get();
      uint32_t col[kColumnChunk];
      MulByScalar<F>(col, level.colPow.data(), F::Pow(level.root, c0), C);
      const bool radix2 = Log2(level.len) % 2 == 1;
      // Radix 2: w^k. Radix 4 (the spans' order): w^2k, w^k, w^k w^(len / 4).
      for (size_t j = 0; j < span; ++j) {
        uint32_t* const wk = w + (radix2 ? j : span + j) * C;
        MulByScalar<F>(wk, col, level.rowPow[j], C);
        if (!radix2) {
          MulWords<F>(w + j * C, wk, wk, C);
          MulByScalar<F>(w + (2 * span + j) * C, wk, quarter, C);
        }
      }
      for (size_t part = 0; part < parts; ++part) {
        uint32_t* const buf = buffer.get() + part * rows * C;
        for (size_t s = 0; s < rows; s += (radix2 ? 2 : 4) * span)
          for (size_t j = 0; j < span; ++j) {
            uint32_t* y = buf + (s + j) * C;
            if (radix2)
              Span2<F, kDif>(y, y + span * C, w + j * C, C);
            else
              Span4<F, kDif>(y, y + span * C, y + 2 * span * C, y + 3 * span * C, w + j * C,
                             w + (span + j) * C, w + (2 * span + j) * C, C);
          }
      }
    };
    for (size_t c0 = from; c0 < to; c0 += C) {
      for (size_t r = 0; r < rows; ++r) {
        const size_t o = r * lb + c0;
        if (a == nullptr) {
          for (size_t part = 0; part < parts; ++part)
            std::memcpy(buffer.get() + (part * rows + r) * C, x + part * m + o, C * sizeof(uint32_t));
        } else if (parts == 3) {
          uint32_t* const third[3] = {buffer.get() + r * C, buffer.get() + (rows + r) * C,
                                      buffer.get() + (2 * rows + r) * C};
          LoadThirdsRange<F, kBinary>(third, m, a, na, o, o + C, o);
        } else {
          LoadChunk<F, kBinary>(buffer.get() + r * C, a, na, o, C);
        }
      }
      if (kDif)
        for (const Level& level : levels) run(level, c0);
      else
        for (size_t l = levels.size(); l-- > 0;) run(levels[l], c0);
      for (size_t part = 0; part < parts; ++part)
        for (size_t r = 0; r < rows; ++r)
          std::memcpy(x + part * m + r * lb + c0, buffer.get() + (part * rows + r) * C, C * sizeof(uint32_t));
      Checkpoint(parts * rows * C * (levels.size() + 1));
    }
  });
}

// The length of the blocks that the top of a transform of length n (a
// power of two or three times one) leaves for the levels below: the column
// pass's blocks, or below the top level made by TopLevel, or the whole
// length.
inline size_t TableLength(size_t n, bool columns);
inline size_t TopBlockLength(size_t n, bool columns) {
  const size_t m = n % 3 == 0 ? n / 3 : n;
  if (columns) return ColumnBlockLength(m);
  if (TableLength(n, false) < m) return m < 2 ? m : (Log2(m) % 2 == 1 ? m / 2 : m / 4);
  return m;
}

// The inverse side: with the transforms of length m taken back, the
// three-point transform of each column, and the words put back in their
// order. As for the powers of two, the forward transform of the spectrum
// gives the product read backwards: coefficient i sits in third -i mod 3 at
// column -i mod m, so columns o and m - o trade places, each pair in one go.
template <class F>
void UnloadThirds(uint32_t* x, size_t m) {
  const uint32_t e = F::RootOfUnity(3);
  const size_t mu = m % 3;
  uint32_t* const third[3] = {x, x + m, x + 2 * m};
  auto row = [mu](size_t o, size_t t) { return UnloadRow(mu, o, t); };
  auto pair = [&](size_t o) {
    const size_t p = (m - o) % m;
    uint32_t zo[3] = {third[0][o], third[1][o], third[2][o]};
    uint32_t zp[3] = {third[0][p], third[1][p], third[2][p]};
    ThreePoint<ScalarOps<F>>(zo[0], zo[1], zo[2], e);
    ThreePoint<ScalarOps<F>>(zp[0], zp[1], zp[2], e);
    for (size_t t = 0; t < 3; ++t) {
      third[t][o] = zp[row(o % 3, t)];
      third[t][p] = zo[row(p % 3, t)];
    }
  };
  pair(0);
  if (m < 4) {
    if (m >= 2) pair(m / 2);
    return;
  }
#if defined(MAG_NTT_SIMD)
  constexpr size_t L = Vec::kLanes;
  const LaneMasks& own = mu == 1 ? ThirdsMasks<1>::kOwn : ThirdsMasks<2>::kOwn;
  const LaneMasks& partner = mu == 1 ? ThirdsMasks<1>::kPartner : ThirdsMasks<2>::kPartner;
  const Vec::T eV = Vec::Set(e);
#endif
  // The columns 1 .. m / 2 with their partners m - 1 .. m / 2. The pairs of
  // 1 .. m / 2 - 1 are never a whole number of vectors: the run that ends
  // at the middle takes its last L - 1 pairs and the middle in one vector,
  // where they would otherwise go one by one.
  ColumnRuns(1, m / 2 - 1, 3 * m, [&](size_t from, size_t to) {
    size_t end = to, o = from;
#if defined(MAG_NTT_SIMD)
    const bool middle = to == m / 2 && to - from >= L - 1;
    if (middle) end = to - (L - 1);
    for (;;) {
      if (o + L > end) {
        for (; o < end; ++o) pair(o);
        if (!middle || o != end) break;
      }
      // The columns o .. o + L - 1 and their partners, all loaded before any
      // is stored: where the last lane is the middle column, it is its own
      // partner and both stores write the same words.
      const size_t p0 = m - o - (L - 1);
      Vec::T zo[3], zr[3];
      for (size_t s = 0; s < 3; ++s) {
        zo[s] = Vec::Load(third[s] + o);
        zr[s] = Vec::Reverse(Vec::Load(third[s] + p0));
      }
      ThreePoint<VecField<F>>(zo[0], zo[1], zo[2], eV);
      ThreePoint<VecField<F>>(zr[0], zr[1], zr[2], eV);
      const size_t phase = o % 3;
      for (size_t t = 0; t < 3; ++t) {
        Vec::Store(third[t] + o, own.Choose(zr, phase, t));
        Vec::Store(third[t] + p0, Vec::Reverse(partner.Choose(zo, phase, t)));
      }
      o += L;
    }
    if (to == m / 2 && !middle) pair(m / 2);
#else
    for (; o < end; ++o) pair(o);
    if (to == m / 2) pair(m / 2);
#endif
  });
}

// Decimal limbs are below every prime; binary words are reduced first.
template <class F, bool kBinary>
void Load(uint32_t* x, size_t n, const uint32_t* a, size_t na) {
  // In runs with checkpoints between them: x is often fresh memory, whose
  // first touch costs more than the copy.
  constexpr size_t kRun = size_t(1) << 18;
  ParallelRanges(n, ParallelPieces(n), size_t(1) << 12, [&](size_t rangeFrom, size_t rangeTo) {
    for (size_t from = rangeFrom; from < rangeTo; from += kRun) {
      const size_t to = std::min(rangeTo, from + kRun), copied = std::clamp(na, from, to);
      if (kBinary) {
        // A word is below 3p: at most two subtractions, each kept only when it
        // does not wrap (the wrapped difference is the larger number).
        for (size_t k = from; k < copied; ++k) {
          const uint32_t once = std::min(a[k], uint32_t(a[k] - F::kP));
          x[k] = std::min(once, uint32_t(once - F::kP));
        }
      } else {
        std::memcpy(x + from, a + from, (copied - from) * sizeof(uint32_t));
      }
      std::fill(x + copied, x + to, 0u);
      Checkpoint(2 * (to - from));
    }
  });
}

// dst[0 .. n) = src[0 .. n), in runs with checkpoints between them.
void CopyWords(uint32_t* dst, const uint32_t* src, size_t n) {
  constexpr size_t kRun = size_t(1) << 18;
  ParallelRanges(n, ParallelPieces(n), size_t(1) << 12, [&](size_t rangeFrom, size_t rangeTo) {
    for (size_t from = rangeFrom; from < rangeTo; from += kRun) {
      const size_t count = std::min(kRun, rangeTo - from);
      std::memcpy(dst + from, src + from, count * sizeof(uint32_t));
      Checkpoint(2 * count);
    }
  });
}

// The span of j < q in each block of len: ranges of the blocks x span
// index space (blocks * q) for the threads, block b's part [j0, j0 + c)
// handed to body(b, j0, c) in pieces of at most 2^16 between checkpoints.
template <class Body>
void SharedSpans(size_t total, size_t len, size_t q, size_t pieces, size_t wordsPerJ, const Body& body) {
  const size_t blocks = total / len;
  ParallelRanges(blocks * q, pieces, std::min<size_t>(q, 512), [&](size_t from, size_t to) {
    constexpr size_t kSpan = size_t(1) << 16;
    for (size_t at = from; at < to;) {
      const size_t b = at / q, j0 = at % q;
      const size_t c = std::min({to - at, q - j0, kSpan});
      body(b * len, j0, c);
      Checkpoint(wordsPerJ * c);
      at += c;
    }
  });
}

// ForwardBlocks and InverseBlocks with the threads: while the blocks are
// fewer than the pieces, each level's butterflies are cut along the blocks;
// below, groups of whole blocks go to the threads. The shared levels of the
// forward transform return the length of the blocks they leave.
template <class F>
size_t ForwardSharedLevels(uint32_t* x, size_t total, size_t len, const uint32_t* tw, size_t pieces) {
  for (; pieces > 1 && len >= 64 && total / len < pieces;) {
    if (Log2(len) % 2 == 1) {
      const size_t h = len / 2;
      SharedSpans(total, len, h, pieces, 2, [&](size_t b, size_t j0, size_t c) {
        Span2<F, true>(x + b + j0, x + b + h + j0, tw + h + j0, c);
      });
      len = h;
    } else {
      const size_t q = len / 4;
      SharedSpans(total, len, q, pieces, 4, [&](size_t b, size_t j0, size_t c) {
        uint32_t* y = x + b + j0;
        Span4<F, true>(y, y + q, y + 2 * q, y + 3 * q, tw + q + j0, tw + 2 * q + j0, tw + 3 * q + j0, c);
      });
      len = q;
    }
  }
  return len;
}

// The inverse of the shared levels that ForwardSharedLevels takes from
// blocks of len on: the same levels, upwards from the blocks they leave.
template <class F>
void InverseSharedLevels(uint32_t* x, size_t total, size_t len, const uint32_t* tw, size_t pieces) {
  size_t levels[64];
  int count = 0;
  for (; pieces > 1 && len >= 64 && total / len < pieces; ++count) {
    levels[count] = len;
    len = Log2(len) % 2 == 1 ? len / 2 : len / 4;
  }
  while (count > 0) {
    len = levels[--count];
    if (Log2(len) % 2 == 1) {
      const size_t h = len / 2;
      SharedSpans(total, len, h, pieces, 2, [&](size_t b, size_t j0, size_t c) {
        Span2<F, false>(x + b + j0, x + b + h + j0, tw + h + j0, c);
      });
    } else {
      const size_t q = len / 4;
      SharedSpans(total, len, q, pieces, 4, [&](size_t b, size_t j0, size_t c) {
        uint32_t* y = x + b + j0;
        Span4<F, false>(y, y + q, y + 2 * q, y + 3 * q, tw + q + j0, tw + 2 * q + j0, tw + 3 * q + j0, c);
      });
    }
  }
}

// The length of the blocks below the shared levels of blocks of len.
inline size_t SharedBlockLength(size_t total, size_t len, size_t pieces) {
  while (pieces > 1 && len >= 64 && total / len < pieces) len = Log2(len) % 2 == 1 ? len / 2 : len / 4;
  return len;
}

template <class F>
void ForwardShared(uint32_t* x, size_t total, size_t len, const uint32_t* tw) {
  const size_t pieces = ParallelPieces(total);
  len = ForwardSharedLevels<F>(x, total, len, tw, pieces);
  ParallelRanges(total, pieces, len, [&](size_t from, size_t to) {
    ForwardBlocks<F>(x + from, to - from, len, tw);
  });
}

// x[k] = x[k] other[k] scale for k < count.
template <class F>
void PointwiseProduct(uint32_t* x, const uint32_t* other, size_t count, uint32_t scale) {
  size_t k = 0;
#if defined(MAG_NTT_SIMD)
  using V = VecField<F>;
  const auto scaleV = Vec::Set(scale);
  for (; k + Vec::kLanes <= count; k += Vec::kLanes)
    Vec::Store(x + k, V::Mul(V::Mul(Vec::Load(x + k), Vec::Load(other + k)), scaleV));
#endif
  for (; k < count; ++k) x[k] = F::Mul(F::Mul(x[k], other[k]), scale);
}

// On each block of len in x[0 .. total): the rest of the forward transform
// (ForwardBlocks), the product with the same words of other (the other
// factor's transform), and the inverse transform's levels up to len
// (InverseBlocks), block by block: a block that fits the core's cache is
// transformed, multiplied and transformed back while it is there, where the
// three steps one after the other pass over main memory twice more.
template <class F>
void ForwardProductInverseBlocks(uint32_t* x, const uint32_t* other, size_t total, size_t len,
                                 const uint32_t* tw, uint32_t scale) {
  if (len > kCachedBlock) {
    const bool radix2 = Log2(len) % 2 == 1;
    const size_t below = radix2 ? len / 2 : len / 4;
    for (size_t b = 0; b < total; b += len) {
      BlockLevel<F, true>(x + b, len, radix2, tw);
      Checkpoint(len);
      ForwardProductInverseBlocks<F>(x + b, other + b, len, below, tw, scale);
      BlockLevel<F, false>(x + b, len, radix2, tw);
      Checkpoint(len);
    }
    return;
  }
  for (size_t g = 0; g < total; g += kCachedBlock) {
    const size_t size = std::min(kCachedBlock, total - g);
    ForwardBlocks<F>(x + g, size, len, tw);
    PointwiseProduct<F>(x + g, other + g, size, scale);
    Checkpoint(size);
    InverseBlocks<F>(x + g, size, len, tw);
  }
}

template <class F>
void InverseShared(uint32_t* x, size_t total, size_t len, const uint32_t* tw) {
  const size_t pieces = ParallelPieces(total);
  const size_t blocks = SharedBlockLength(total, len, pieces);
  ParallelRanges(total, pieces, blocks, [&](size_t from, size_t to) {
    InverseBlocks<F>(x + from, to - from, blocks, tw);
  });
  InverseSharedLevels<F>(x, total, len, tw, pieces);
}

// The length of the twiddle table for transforms of length n (a power of
// two or three times one): up to the kept tables' length the table holds the
// top level as well, so that it runs like the levels below from the table;
// above, the table holds the levels below the top, whose twiddles are made a
// chunk at a time (TopTwiddles), which halves the table of a long transform.
//
// With the top levels over columns (which make their own twiddles) the table
// serves only the blocks they leave.
inline size_t TableLength(size_t n, bool columns) {
  const size_t m = n % 3 == 0 ? n / 3 : n;
  if (columns) return ColumnBlockLength(m);
  return m <= kKeptTableLength ? std::max<size_t>(m, 2) : m / 2;
}

// The top of the forward transform (kDif) or the inverse's of length n on x,
// down to (or up from) the blocks of TopBlockLength(n, columns).
template <class F, bool kDif>
void TopLevels(uint32_t* x, size_t n, const uint32_t* tw, bool columns) {
  const size_t parts = n % 3 == 0 ? 3 : 1;
  const size_t m = n / parts;
  if (columns) {
    ColumnLevels<F, kDif>(x, parts, m, ColumnBlockLength(m));
  } else if (TableLength(n, false) < m) {
    for (size_t part = 0; part < parts; ++part) TopLevel<F, kDif>(x + part * m, m, tw);
  }
}

// The operand a of na words loaded into x and transformed, at length n (a
// power of two or three times one), with the table of TableLength(n, columns): for 3m
// the three-point transforms as the words come in, then the transforms of
// length m of the thirds. With the levels of the cached blocks left out
// (whole false), returns the length of the blocks that the levels above
// leave; whole, it runs them too and returns 1.
template <class F, bool kBinary>
size_t LoadForward(uint32_t* x, size_t n, const uint32_t* a, size_t na, const uint32_t* tw,
                   bool whole = true, bool columns = false) {
  const size_t parts = n % 3 == 0 ? 3 : 1;
  const size_t m = n / parts;
  if (columns) {
    // The column pass loads the words as it goes. Each chunk writes a piece
    // of every row, so where x is fresh memory the first chunk would fault
    // in nearly all of it at once, for a long stretch without a checkpoint:
    // its pages are faulted in first, in ranges over the threads (on memory
    // already there this costs next to nothing).
    PrepareFresh(x, n * sizeof(uint32_t));
    ColumnLevels<F, true, kBinary>(x, parts, m, ColumnBlockLength(m), a, na);
  } else {
    if (parts == 3)
      LoadThirds<F, kBinary>(x, m, a, na);
    else
      Load<F, kBinary>(x, n, a, na);
    TopLevels<F, true>(x, n, tw, false);
  }
  const size_t below = TopBlockLength(n, columns);
  if (whole) {
    ForwardShared<F>(x, n, below, tw);
    return 1;
  }
  return ForwardSharedLevels<F>(x, n, below, tw, ParallelPieces(n));
}

// The inverse transforms above the blocks of len, the words left in their
// order.
template <class F>
void InverseAbove(uint32_t* x, size_t n, const uint32_t* tw, bool columns) {
  const size_t parts = n % 3 == 0 ? 3 : 1;
  const size_t m = n / parts;
  InverseSharedLevels<F>(x, n, TopBlockLength(n, columns), tw, ParallelPieces(n));
  TopLevels<F, false>(x, n, tw, columns);
  if (parts == 3) return UnloadThirds<F>(x, m);
  // The inverse transform is the forward one read backwards: c_k sits at -k.
  ParallelRanges((n - 1) / 2, ParallelPieces(n), 1024, [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) std::swap(x[1 + i], x[n - 1 - i]);
    Checkpoint(2 * (to - from));
  });
}

// The cyclic convolution modulo F of a and b (or of a with itself when b is
// null), left in x[0 .. n); y is a second buffer of n words. n is a power of
// two or three times one. The other factor is transformed first, so that
// the levels of a's cached blocks, the pointwise product and the inverse
// levels of those blocks run block by block.
template <class F, bool kBinary>
void Convolve(uint32_t* x, uint32_t* y, size_t n, const uint32_t* a, size_t na, const uint32_t* b,
              size_t nb, const uint32_t* transformedB = nullptr) {
  const bool columns = ColumnsPay(n);
  Twiddles<F> twiddles;
  const uint32_t* tw = twiddles.For(TableLength(n, columns));
  // Two Montgomery products divide by R^2; the factor R^2 / n also undoes the
  // length the inverse transform multiplies by.
  const uint32_t scale = F::InverseScale(n);
  const uint32_t* other = x;
  if (transformedB != nullptr) {
    other = transformedB;
  } else if (b != nullptr) {
    LoadForward<F, kBinary>(y, n, b, nb, tw, true, columns);
    other = y;
  }
  const size_t len = LoadForward<F, kBinary>(x, n, a, na, tw, false, columns);
  ParallelRanges(n, ParallelPieces(n), len, [&](size_t from, size_t to) {
    ForwardProductInverseBlocks<F>(x + from, other + from, to - from, len, tw, scale);
  });
  InverseAbove<F>(x, n, tw, columns);
}

}  // namespace

}  // namespace mag::detail::MAG_NTT_VARIANT
