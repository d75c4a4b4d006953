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
      if (radix2)
        Span2<F, true>(x + b, x + b + len / 2, tw + len / 2, len / 2);
      else
        Stage4<F, true>(x + b, len, len / 4, tw);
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
      if (radix2)
        Span2<F, false>(x + b, x + b + len / 2, tw + len / 2, len / 2);
      else
        Stage4<F, false>(x + b, len, len / 4, tw);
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

// Transforms of length 3m (m a power of two) take one radix-3 level at the
// top: with w a primitive 3m-th root of unity and e = w^m a cube root of
// unity, the forward one turns the thirds x0, x1, x2 into
//     x0 + x1 + x2,  (x0 + e x1 + e^2 x2) w^j,  (x0 + e^2 x1 + e x2) w^2j
// and transforms each third (length m, root w^3) as usual; the inverse
// side transforms each third back and joins them with the forward twiddles
//     f0 + f1 + f2,  f0 + e f1 + e^2 f2,  f0 + e^2 f1 + e f2   (f_s = w^sj x_s)
// which gives the forward transform of the spectrum, read backwards like the
// power-of-two one. e^2 = -1 - e saves two of the four products by e.
template <class F, bool kDif>
void Radix3Level(uint32_t* x, size_t m, size_t n) {
  const uint32_t e = F::RootOfUnity(3);
  uint32_t* x1 = x + m;
  uint32_t* x2 = x + 2 * m;
  constexpr size_t kChunk = TopTwiddles<F>::kChunk;
  ParallelRanges(m, ParallelPieces(n), kChunk, [&](size_t from, size_t to) {
  TopTwiddles<F> top(n, m, from);
  uint32_t w1[kChunk], w2[kChunk];
  for (size_t j0 = from; j0 < to; j0 += kChunk) {
    const size_t c = std::min(kChunk, to - j0);
    top.Next(w1, nullptr, c);
    for (size_t r = 0; r < c; ++r) w2[r] = F::Mul(w1[r], w1[r]);
    size_t r = 0;
    auto butterfly = [e](auto& a, auto& b, auto& d, auto t1, auto t2, auto ops) {
      using Ops = decltype(ops);
      if (!kDif) {
        b = Ops::Mul(b, t1);
        d = Ops::Mul(d, t2);
      }
      const auto eb = Ops::Mul(b, Ops::Set(e)), ed = Ops::Mul(d, Ops::Set(e));
      const auto sum = Ops::Add(b, d);
      const auto first = Ops::Sub(Ops::Sub(eb, d), ed);   // e b + e^2 d
      const auto second = Ops::Sub(Ops::Sub(ed, b), eb);  // e^2 b + e d
      const auto y0 = Ops::Add(a, sum);
      auto y1 = Ops::Add(a, first), y2 = Ops::Add(a, second);
      if (kDif) {
        y1 = Ops::Mul(y1, t1);
        y2 = Ops::Mul(y2, t2);
      }
      a = y0;
      b = y1;
      d = y2;
    };
#if defined(MAG_NTT_SIMD)
    struct VOps : VecField<F> {
      static Vec::T Set(uint32_t v) { return Vec::Set(v); }
    };
    for (; r + Vec::kLanes <= c; r += Vec::kLanes) {
      const size_t j = j0 + r;
      auto a = Vec::Load(x + j), b = Vec::Load(x1 + j), d = Vec::Load(x2 + j);
      butterfly(a, b, d, Vec::Load(w1 + r), Vec::Load(w2 + r), VOps{});
      Vec::Store(x + j, a);
      Vec::Store(x1 + j, b);
      Vec::Store(x2 + j, d);
    }
#endif
    struct SOps : ScalarOps<F> {
      static uint32_t Set(uint32_t v) { return v; }
    };
    for (; r < c; ++r) {
      const size_t j = j0 + r;
      butterfly(x[j], x1[j], x2[j], w1[r], w2[r], SOps{});
    }
    Checkpoint(3 * c);
  }
  });
}

// The radix-3 level and the top radix-2 level of each third in one pass, for
// n = 3m with m a power of two of an odd number of levels: each pass over
// the whole transform costs a trip through main memory for all threads
// together, which is what the threads of a long product wait for. With
// h = m / 2, j < h takes the six words x_s[j], x_s[j + h] (s = 0, 1, 2): the
// forward side does the radix-3 butterflies at j and j + h (twiddles w^j and
// w^2j there, w^(j+h) = w^j w^h, w^(2j+m) = w^2j w^m), then the radix-2
// butterfly of each third with W^j (W = w^3, as the third's own top level);
// the inverse side does the same in the opposite order. The same residues as
// Radix3Level with TopLevel on each third, one pass fewer.
template <class F, bool kDif>
void Radix3AndTop(uint32_t* x, size_t m, size_t n) {
  const uint32_t e = F::RootOfUnity(3);
  const size_t h = m / 2;
  uint32_t* const third[3] = {x, x + m, x + 2 * m};
  constexpr size_t kChunk = TopTwiddles<F>::kChunk;
  const uint32_t wRoot = F::RootOfUnity(n);
  const uint32_t wh = F::Pow(wRoot, h), wm = F::Pow(wRoot, m);
  ParallelRanges(h, ParallelPieces(n), kChunk, [&](size_t from, size_t to) {
    TopTwiddles<F> outer(n, h, from), inner(m, h, from);
    uint32_t w1[kChunk], w2[kChunk], w1h[kChunk], w2h[kChunk], top[kChunk];
    for (size_t j0 = from; j0 < to; j0 += kChunk) {
      const size_t c = std::min(kChunk, to - j0);
      outer.Next(w1, nullptr, c);
      inner.Next(top, nullptr, c);
      for (size_t r = 0; r < c; ++r) {
        w2[r] = F::Mul(w1[r], w1[r]);
        w1h[r] = F::Mul(w1[r], wh);
        w2h[r] = F::Mul(w2[r], wm);
      }
      auto radix3 = [e](auto& a, auto& b, auto& d, auto t1, auto t2, auto ops) {
        using Ops = decltype(ops);
        if (!kDif) {
          b = Ops::Mul(b, t1);
          d = Ops::Mul(d, t2);
        }
        const auto eb = Ops::Mul(b, Ops::Set(e)), ed = Ops::Mul(d, Ops::Set(e));
        const auto sum = Ops::Add(b, d);
        const auto first = Ops::Sub(Ops::Sub(eb, d), ed);   // e b + e^2 d
        const auto second = Ops::Sub(Ops::Sub(ed, b), eb);  // e^2 b + e d
        const auto y0 = Ops::Add(a, sum);
        auto y1 = Ops::Add(a, first), y2 = Ops::Add(a, second);
        if (kDif) {
          y1 = Ops::Mul(y1, t1);
          y2 = Ops::Mul(y2, t2);
        }
        a = y0;
        b = y1;
        d = y2;
      };
      auto radix2 = [](auto& u, auto& v, auto w, auto ops) {
        using Ops = decltype(ops);
        if (kDif) {
          const auto sum = Ops::Add(u, v);
          v = Ops::Mul(Ops::Sub(u, v), w);
          u = sum;
        } else {
          const auto t = Ops::Mul(v, w);
          v = Ops::Sub(u, t);
          u = Ops::Add(u, t);
        }
      };
      // Loads the six words at j, runs both levels in the direction's order,
      // stores them back.
      auto six = [&](auto load, auto store, size_t j, auto t1, auto t2, auto t1h, auto t2h, auto tw, auto ops) {
        auto a0 = load(third[0] + j), b0 = load(third[1] + j), d0 = load(third[2] + j);
        auto a1 = load(third[0] + j + h), b1 = load(third[1] + j + h), d1 = load(third[2] + j + h);
        if (kDif) {
          radix3(a0, b0, d0, t1, t2, ops);
          radix3(a1, b1, d1, t1h, t2h, ops);
        }
        radix2(a0, a1, tw, ops);
        radix2(b0, b1, tw, ops);
        radix2(d0, d1, tw, ops);
        if (!kDif) {
          radix3(a0, b0, d0, t1, t2, ops);
          radix3(a1, b1, d1, t1h, t2h, ops);
        }
        store(third[0] + j, a0), store(third[1] + j, b0), store(third[2] + j, d0);
        store(third[0] + j + h, a1), store(third[1] + j + h, b1), store(third[2] + j + h, d1);
      };
      size_t r = 0;
#if defined(MAG_NTT_SIMD)
      struct VOps : VecField<F> {
        static Vec::T Set(uint32_t v) { return Vec::Set(v); }
      };
      auto vload = [](const uint32_t* p) { return Vec::Load(p); };
      auto vstore = [](uint32_t* p, Vec::T v) { Vec::Store(p, v); };
      for (; r + Vec::kLanes <= c; r += Vec::kLanes)
        six(vload, vstore, j0 + r, Vec::Load(w1 + r), Vec::Load(w2 + r), Vec::Load(w1h + r), Vec::Load(w2h + r),
            Vec::Load(top + r), VOps{});
#endif
      struct SOps : ScalarOps<F> {
        static uint32_t Set(uint32_t v) { return v; }
      };
      auto sload = [](const uint32_t* p) { return *p; };
      auto sstore = [](uint32_t* p, uint32_t v) { *p = v; };
      for (; r < c; ++r) six(sload, sstore, j0 + r, w1[r], w2[r], w1h[r], w2h[r], top[r], SOps{});
      Checkpoint(12 * c);
    }
  });
}

// Decimal limbs are below every prime; binary words are reduced first.
template <class F, bool kBinary>
void Load(uint32_t* x, size_t n, const uint32_t* a, size_t na) {
  // In runs with checkpoints between them: x is often fresh memory, whose
  // first touch costs more than the copy.
  constexpr size_t kRun = size_t(1) << 20;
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
  constexpr size_t kRun = size_t(1) << 20;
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
// below, groups of whole blocks go to the threads.
template <class F>
void ForwardShared(uint32_t* x, size_t total, size_t len, const uint32_t* tw) {
  const size_t pieces = ParallelPieces(total);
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
  ParallelRanges(total, pieces, len, [&](size_t from, size_t to) {
    ForwardBlocks<F>(x + from, to - from, len, tw);
  });
}

template <class F>
void InverseShared(uint32_t* x, size_t total, size_t len, const uint32_t* tw) {
  const size_t pieces = ParallelPieces(total);
  size_t levels[64];
  int count = 0;
  for (; pieces > 1 && len >= 64 && total / len < pieces; ++count) {
    levels[count] = len;
    len = Log2(len) % 2 == 1 ? len / 2 : len / 4;
  }
  ParallelRanges(total, pieces, len, [&](size_t from, size_t to) {
    InverseBlocks<F>(x + from, to - from, len, tw);
  });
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

// Whether the radix-3 level and the top level go in one pass: lengths 3m
// with an odd number of levels in m, long enough for whole twiddle chunks.
inline bool FusedTop(size_t n) {
  if (n % 3 != 0) return false;
  const size_t m = n / 3;
  return m >= 2 * TopTwiddles<F1>::kChunk && Log2(m) % 2 == 1;
}

// The whole transforms of length n, a power of two or three times one.
template <class F>
void WholeForward(uint32_t* x, size_t n, const uint32_t* tw) {
  const size_t parts = n % 3 == 0 ? 3 : 1;
  const size_t m = n / parts;
  size_t below = m;
  if (FusedTop(n)) {
    Radix3AndTop<F, true>(x, m, n);
    below = m / 2;
  } else {
    if (parts == 3) Radix3Level<F, true>(x, m, n);
    for (size_t part = 0; part < parts; ++part) below = TopLevel<F, true>(x + part * m, m, tw);
  }
  // The top level leaves halves (radix 2) or quarters (radix 4) of m.
  ForwardShared<F>(x, n, below, tw);
}

template <class F>
void WholeInverse(uint32_t* x, size_t n, const uint32_t* tw) {
  const size_t parts = n % 3 == 0 ? 3 : 1;
  const size_t m = n / parts;
  const size_t below = m < 2 ? m : (Log2(m) % 2 == 1 ? m / 2 : m / 4);
  InverseShared<F>(x, n, below, tw);
  if (FusedTop(n)) return Radix3AndTop<F, false>(x, m, n);
  for (size_t part = 0; part < parts; ++part) TopLevel<F, false>(x + part * m, m, tw);
  if (parts == 3) Radix3Level<F, false>(x, m, n);
}

// The cyclic convolution modulo F of a and b (or of a with itself when b is
// null), left in x[0 .. n); y is a second buffer of n words. n is a power of
// two or three times one.
template <class F, bool kBinary>
void Convolve(uint32_t* x, uint32_t* y, size_t n, const uint32_t* a, size_t na, const uint32_t* b,
              size_t nb, const uint32_t* transformedB = nullptr) {
  const size_t powerOfTwo = n % 3 == 0 ? n / 3 : n;
  Twiddles<F> twiddles;
  const uint32_t* tw = twiddles.For(std::max<size_t>(powerOfTwo / 2, 1));
  Load<F, kBinary>(x, n, a, na);
  WholeForward<F>(x, n, tw);
  // Two Montgomery products divide by R^2; the factor R^2 / n also undoes the
  // length the inverse transform multiplies by.
  const uint32_t scale = F::InverseScale(n);
  const uint32_t* other = x;
  if (transformedB != nullptr) {
    other = transformedB;
  } else if (b != nullptr) {
    Load<F, kBinary>(y, n, b, nb);
    WholeForward<F>(y, n, tw);
    other = y;
  }
  const size_t pieces = ParallelPieces(n);
  ParallelRanges(n, pieces, 1024, [&](size_t from, size_t to) {
    size_t k = from;
#if defined(MAG_NTT_SIMD)
    using V = VecField<F>;
    const auto scaleV = Vec::Set(scale);
    for (; k + Vec::kLanes <= to; k += Vec::kLanes)
      Vec::Store(x + k, V::Mul(V::Mul(Vec::Load(x + k), Vec::Load(other + k)), scaleV));
#endif
    for (; k < to; ++k) x[k] = F::Mul(F::Mul(x[k], other[k]), scale);
    Checkpoint(to - from);
  });
  WholeInverse<F>(x, n, tw);
  // The inverse transform is the forward one read backwards: c_k sits at -k.
  ParallelRanges((n - 1) / 2, pieces, 1024, [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) std::swap(x[1 + i], x[n - 1 - i]);
    Checkpoint(2 * (to - from));
  });
}

}  // namespace

}  // namespace mag::detail::MAG_NTT_VARIANT
