// The factorial and the binomial coefficient from their prime factorisations.
//
// n! and nCr(n, k) are products of prime powers p^e, with e from Legendre's
// formula (the sum of n div p^t) or from Kummer's (the carries when k and
// n - k are added in base p). Writing each e in binary, the number is
//   Q_0 * Q_1^2 * Q_2^4 * ...,  Q_t = the product of the primes whose e has bit t,
// which is evaluated from the top as ((Q_T^2 Q_{T-1})^2 ...)^2 Q_0: the long
// steps are squarings, and every Q_t is a product of distinct primes built in
// a balanced tree. A binomial coefficient's prime powers are all at most n
// (Kummer), so there each p^e is one factor of a single tree, and nothing is
// squared.
//
// The limbs are decimal from the first word on: the products never pass
// through another radix.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#if defined(MAG_NTT_X86_VARIANTS)
// The leaves in vector lanes are compiled for AVX-512 by a target
// attribute, and there GCC 12 takes the placeholder operands inside its own
// intrinsics for uninitialised variables once they are inlined; nothing here
// reads them.
#pragma GCC diagnostic ignored "-Wuninitialized"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#endif

#include "MagInternal.h"
#include "MagThresholds.h"

namespace mag {

namespace {

using detail::NttInstructionSet;
using detail::ResolveInstructionSet;

// A leaf of the product trees is the product of this many full words
// (factors packed below B^2), built by a fixed tree of column products in
// registers: words of 2 limbs to 4, to 8, to 16. Every column sum there waits
// for its carry until its product is complete, and a leaf costs less than the
// kernels' shortest products with their fixed setup would. (nCr(10^4, 5000)
// and nCr(10^5, 5 10^4): 9.7 and 250 us with 8 words, 11.0 and 264 us with 4;
// 16 words, with 16-limb column products, were slower again.)
constexpr size_t kLeafWords = 8;
constexpr size_t kLeafLimbs = 2 * kLeafWords;
// With AVX-512 the leaves are built this many at a time, one in each lane
// of the vectors: the same column products, each of its columns one vector
// for eight leaves. (The kernel of nCr(10^4, 5000): 12.1 against 13.6 us
// with the scalar leaves, medians of one interleaved run.)
constexpr size_t kLanes = 8;
// Factors share a 64-bit word while it stays below B^2.
constexpr uint64_t kWordLimit = uint64_t(kBase) * kBase;
// Products up to this many limbs lie in the tree's common buffer.
constexpr size_t kShortOperandLimbs = 4096;
// Odd numbers per sieve segment (the segment's bytes stay in the cache).
constexpr uint32_t kSegmentOdds = uint32_t(1) << 16;

// r = a b for n-limb a and b (limbs below B, one per 64-bit word), r of 2 n
// limbs. A column gathers at most n products below (B - 1)^2 and then a carry
// below 2^64 / B, which stays below 2^64 for n up to 16.
template <size_t N>
inline void MulColumns(uint64_t* r, const uint64_t* a, const uint64_t* b) {
  static_assert(N <= 16, "column sums would overflow");
  uint64_t s[2 * N] = {};
  for (size_t i = 0; i < N; ++i) {
    for (size_t j = 0; j < N; ++j) s[i + j] += a[i] * b[j];
  }
  uint64_t carry = 0;
  for (size_t k = 0; k < 2 * N; ++k) {
    const uint64_t t = s[k] + carry;
    r[k] = t % kBase;
    carry = t / kBase;
  }
}

// Whether the leaves are built in vector lanes (see UsePrimeLeafCopy).
bool& LaneLeafChoice() {
  static bool lanes = [] {
    NttInstructionSet set = NttInstructionSet::kBest;
    return ResolveInstructionSet(set) && set == NttInstructionSet::kAvx512;
  }();
  return lanes;
}

#if defined(MAG_NTT_X86_VARIANTS)
#define MAG_LANE_LEAVES __attribute__((target("avx512f,avx512dq")))

// q = v div B and r = v mod B in every lane, for v below 2^64: the quotient
// from double precision (within one of the true one) and put right by the
// remainder.
MAG_LANE_LEAVES inline void SplitAtBaseInLanes(__m512i v, __m512i& q, __m512i& r) {
  const __m512i base = _mm512_set1_epi64(int64_t(kBase)), one = _mm512_set1_epi64(1);
  q = _mm512_cvttpd_epu64(_mm512_mul_pd(_mm512_cvtepu64_pd(v), _mm512_set1_pd(1e-9)));
  r = _mm512_sub_epi64(v, _mm512_mullo_epi64(q, base));
  const __mmask8 negative = _mm512_cmplt_epi64_mask(r, _mm512_setzero_si512());
  r = _mm512_mask_add_epi64(r, negative, r, base);
  q = _mm512_mask_sub_epi64(q, negative, q, one);
  const __mmask8 above = _mm512_cmpge_epi64_mask(r, base);
  r = _mm512_mask_sub_epi64(r, above, r, base);
  q = _mm512_mask_add_epi64(q, above, q, one);
}

// The columns c[0 .. N) of numbers below B^N (one in each lane, each column
// at most 8 (B - 1)^2) into limbs below B. Two rounds split every column at
// once into its value mod B and its quotient, which goes one column up;
// after them a column is at most B + 7, and a chain of one-bit carries ends
// it. (A chain of full divisions, one waiting for the other, is what the
// scalar leaves spend most of their time on.)
template <size_t N>
MAG_LANE_LEAVES inline void NormaliseInLanes(__m512i (&c)[N]) {
  for (int round = 0; round < 2; ++round) {
    __m512i q[N], r[N];
    for (size_t k = 0; k < N; ++k) SplitAtBaseInLanes(c[k], q[k], r[k]);
    c[0] = r[0];
    for (size_t k = 1; k < N; ++k) c[k] = _mm512_add_epi64(r[k], q[k - 1]);
  }
  const __m512i base = _mm512_set1_epi64(int64_t(kBase)), one = _mm512_set1_epi64(1);
  __mmask8 carry = 0;
  for (size_t k = 0; k < N; ++k) {
    const __m512i t = _mm512_mask_add_epi64(c[k], carry, c[k], one);
    carry = _mm512_cmpge_epu64_mask(t, base);
    c[k] = _mm512_mask_sub_epi64(t, carry, t, base);
  }
}

// out = a b in every lane, a and b of N limbs below B.
template <size_t N>
MAG_LANE_LEAVES inline void MulInLanes(__m512i (&out)[2 * N], const __m512i* a, const __m512i* b) {
  for (size_t k = 0; k < 2 * N; ++k) out[k] = _mm512_setzero_si512();
  for (size_t i = 0; i < N; ++i) {
    for (size_t j = 0; j < N; ++j) out[i + j] = _mm512_add_epi64(out[i + j], _mm512_mul_epu32(a[i], b[j]));
  }
  NormaliseInLanes(out);
}

// The kLanes leaves of kLeafWords words each from words[0 .. kLanes
// kLeafWords): leaf l is the product of the words l, l + kLanes, ..., its
// limbs in leaves[l][0 .. kLeafLimbs).
MAG_LANE_LEAVES void LeavesInLanes(Limb (*leaves)[kLeafLimbs], const uint64_t* words) {
  static_assert(kLeafWords == 8 && kLanes == 8, "the levels below are written out for 8 words");
  __m512i x[kLeafLimbs];
  for (size_t j = 0; j < kLeafWords; ++j)
    SplitAtBaseInLanes(_mm512_loadu_si512(words + kLanes * j), x[2 * j + 1], x[2 * j]);
  __m512i two[4][4], four[2][8], eight[16];
  for (size_t p = 0; p < 4; ++p) MulInLanes<2>(two[p], x + 4 * p, x + 4 * p + 2);
  for (size_t p = 0; p < 2; ++p) MulInLanes<4>(four[p], two[2 * p], two[2 * p + 1]);
  MulInLanes<8>(eight, four[0], four[1]);
  alignas(32) Limb column[kLeafLimbs][kLanes];
  for (size_t k = 0; k < kLeafLimbs; ++k)
    _mm256_store_si256(reinterpret_cast<__m256i*>(column[k]), _mm512_cvtepi64_epi32(eight[k]));
  for (size_t l = 0; l < kLanes; ++l) {
    for (size_t k = 0; k < kLeafLimbs; ++k) leaves[l][k] = column[k][l];
  }
}

#undef MAG_LANE_LEAVES
#endif

// A product of many factors below 2^32, fed one at a time: factors share a
// word while it fits, kLeafWords words make a leaf, and the leaves are joined
// pairwise, like the digits of a binary counter, so each join meets two
// operands of about equal length. The short pending operands lie one after
// the other in one buffer, a join's product in the place of its first
// operand, so the many short joins allocate nothing.
class Product {
 public:
  void Factor(uint32_t f) {
    const unsigned __int128 t = static_cast<unsigned __int128>(word_) * f;
    if (t >= kWordLimit) {
      WordDone();
      word_ = f;
    } else {
      word_ = uint64_t(t);
    }
  }

  // The product of all factors so far; the object is empty afterwards.
  Mag Take() {
    WordDone();
#if defined(MAG_NTT_X86_VARIANTS)
    if (lanes_ && wordCount_ != 0) {
      // The last words in lanes too, lane l taking the words from
      // l kLeafWords on, the rest filled up with ones; the lanes of ones
      // alone are no leaves.
      uint64_t inLanes[kLanes * kLeafWords];
      for (size_t i = 0; i < kLanes * kLeafWords; ++i) {
        const size_t at = (i % kLanes) * kLeafWords + i / kLanes;
        inLanes[i] = at < wordCount_ ? words_[at] : 1;
      }
      Limb leaves[kLanes][kLeafLimbs];
      LeavesInLanes(leaves, inLanes);
      for (size_t l = 0; l * kLeafWords < wordCount_; ++l) PushLeaf(leaves[l]);
      wordCount_ = 0;
    }
#endif
    for (size_t from = 0; from < wordCount_; from += kLeafWords) {
      while (wordCount_ < from + kLeafWords) words_[wordCount_++] = 1;
      LeafFromWords(words_ + from);
    }
    wordCount_ = 0;
    Mag r;
    if (entries_.empty()) {
      r = Mag{1};
    } else {
      while (entries_.size() > 1) JoinTop();
      Entry& e = entries_[0];
      if (e.own.empty()) {
        r.assign(buf_.begin() + ptrdiff_t(e.off), buf_.begin() + ptrdiff_t(e.off + e.len));
      } else {
        r = std::move(e.own);
      }
    }
    entries_.clear();
    buf_.clear();
    return r;
  }

  bool Empty() const { return word_ == 1 && wordCount_ == 0 && entries_.empty(); }

 private:
  // A pending operand: a short one lies in buf_ from off on, a long one in
  // own (so that buf_ stays short, and growing it never copies long ones).
  struct Entry {
    size_t off, len;
    int level;
    Mag own;
  };
  const Limb* Data(const Entry& e) const { return e.own.empty() ? buf_.data() + e.off : e.own.data(); }

  // The two operands on top become their product, in the place of the first.
  void JoinTop() {
    Entry b = std::move(entries_.back());
    entries_.pop_back();
    Entry& a = entries_.back();
    // buf_ holds the short operands in the order of the stack: from the
    // first of a and b that lies in it on, it is free after the join.
    size_t end = buf_.size();
    if (b.own.empty()) end = b.off;
    if (a.own.empty()) end = a.off;
    const size_t n = a.len + b.len;
    Mag product;
    if (n > kShortOperandLimbs) {
      // In runs with checkpoints: a plain resize zeroes up to hundreds of
      // megabytes at the top of the tree with no pump between.
      product = detail::ZeroLimbs(n);
    } else if (scratch_.size() < n) {
      scratch_.resize(n);
    }
    Limb* const out = n > kShortOperandLimbs ? product.data() : scratch_.data();
    detail::MulRaw(out, Data(a), a.len, Data(b), b.len);
    size_t len = n;
    while (out[len - 1] == 0) --len;
    buf_.resize(end);
    if (n > kShortOperandLimbs) {
      product.resize(len);
      a.own = std::move(product);
    } else {
      buf_.insert(buf_.end(), out, out + len);
      a.own = Mag();
      a.off = end;
    }
    a.len = len;
    ++a.level;
    detail::Checkpoint(len);
  }

  // A full word waits for the others of its leaf.
  void WordDone() {
    if (word_ == 1) return;
    words_[wordCount_++] = word_;
    word_ = 1;
    if (wordCount_ == batchWords_) LeavesFromWords();
  }

  // The full batch of words into leaves (kept apart from the short path
  // above, which the prime loops take for every factor).
  [[gnu::noinline]] void LeavesFromWords() {
    wordCount_ = 0;
#if defined(MAG_NTT_X86_VARIANTS)
    if (lanes_) {
      Limb leaves[kLanes][kLeafLimbs];
      LeavesInLanes(leaves, words_);
      for (const Limb* leaf : leaves) PushLeaf(leaf);
      return;
    }
#endif
    LeafFromWords(words_);
  }

  // The operands of n limbs from, side by side, pairwise into those of 2 n
  // limbs in to, up to the leaf's length.
  template <size_t N>
  static void JoinPairs(uint64_t* to, const uint64_t* from) {
    if constexpr (2 * N <= kLeafLimbs) {
      for (size_t i = 0; i < kLeafLimbs; i += 2 * N) MulColumns<N>(to + i, from + i, from + i + N);
    }
  }

  // The kLeafWords words from `words` into one leaf, pairwise: 2 limbs, 4,
  // 8, ...
  void LeafFromWords(const uint64_t* words) {
    uint64_t x[kLeafLimbs], y[kLeafLimbs];
    for (size_t i = 0; i < kLeafWords; ++i) {
      x[2 * i] = words[i] % kBase;
      x[2 * i + 1] = words[i] / kBase;
    }
    JoinPairs<2>(y, x);
    JoinPairs<4>(x, y);
    JoinPairs<8>(y, x);
    JoinPairs<16>(x, y);
    // Each level that ran swapped the buffers: 2, 4, ... limbs end in y, x, ...
    const uint64_t* leaf = (kLeafWords == 2 || kLeafWords == 8) ? y : x;
    Limb limbs[kLeafLimbs];
    for (size_t i = 0; i < kLeafLimbs; ++i) limbs[i] = Limb(leaf[i]);
    PushLeaf(limbs);
  }

  // A leaf of kLeafLimbs limbs (leading zeros allowed, not all zero) onto
  // the counter.
  void PushLeaf(const Limb* leaf) {
    size_t len = kLeafLimbs;
    while (leaf[len - 1] == 0) --len;
    const size_t off = buf_.size();
    buf_.insert(buf_.end(), leaf, leaf + len);
    entries_.push_back(Entry{off, len, 0, Mag()});
    while (entries_.size() > 1 && entries_[entries_.size() - 2].level == entries_.back().level) JoinTop();
  }

  uint64_t word_ = 1;
  // The full words waiting for their leaves: kLanes leaves' worth with
  // AVX-512, one leaf's otherwise.
  uint64_t words_[kLanes * kLeafWords];
  size_t wordCount_ = 0;
#if defined(MAG_NTT_X86_VARIANTS)
  bool lanes_ = LaneLeafChoice();
#else
  bool lanes_ = false;
#endif
  size_t batchWords_ = lanes_ ? kLanes * kLeafWords : kLeafWords;
  std::vector<Entry> entries_;
  Mag buf_, scratch_;
};

// The primes up to sqrt(limit) (odd ones), for sieving segments.
std::vector<uint32_t> SmallOddPrimes(uint32_t limit) {
  std::vector<char> composite(limit + 1, 0);
  std::vector<uint32_t> primes;
  for (uint32_t p = 3; p <= limit; p += 2) {
    if (composite[p]) continue;
    primes.push_back(p);
    for (uint64_t q = uint64_t(p) * p; q <= limit; q += 2 * p) composite[q] = 1;
  }
  return primes;
}

// Clears every p-th byte from `from` on (the loop keeps its bounds in
// registers, which the byte stores could otherwise alias).
void MarkMultiples(unsigned char* bytes, uint32_t from, uint32_t count, uint32_t p) {
  for (uint32_t i = from; i < count; i += p) bytes[i] = 0;
}

// The odd primes below kCachedPrimes as bits (bit i of the table stands for
// 2 i + 1), sieved once for the life of the process: the short and medium
// arguments, where the sieve is a large share of the work, then only read
// them, 64 numbers a word. 128 KiB, about a millisecond to build.
constexpr uint32_t kCachedPrimes = uint32_t(1) << 21;
// Ranges ending below this are sieved directly, so that small arguments
// never pay for building the table.
constexpr uint32_t kCachedFrom = uint32_t(1) << 11;

// Built without checkpoints: a pump run from one could start another
// computation that needs the table while it is being built.
const std::vector<uint64_t>& CachedOddPrimes() {
  static const std::vector<uint64_t> bits = [] {
    constexpr uint32_t kOdds = kCachedPrimes / 2;
    std::vector<unsigned char> prime(kOdds, 1);  // index i: 2 i + 1
    prime[0] = 0;
    for (uint32_t i = 1; (2 * i + 1) * (2 * i + 1) < kCachedPrimes; ++i) {
      if (!prime[i]) continue;
      const uint32_t p = 2 * i + 1;
      MarkMultiples(prime.data(), p * p / 2, kOdds, p);
    }
    std::vector<uint64_t> b(kOdds / 64, 0);
    for (uint32_t i = 0; i < kOdds; ++i) b[i / 64] |= uint64_t(prime[i]) << (i % 64);
    return b;
  }();
  return bits;
}

// The same by sieving segments (below).
template <class F>
void ForEachPrimeSieved(uint32_t lo, uint32_t hi, F&& f);

// Calls f(p) for every prime p in [lo, hi], in ascending order, hi < 2^32.
template <class F>
void ForEachPrime(uint32_t lo, uint32_t hi, F&& f) {
  if (hi < kCachedFrom || hi >= kCachedPrimes) return ForEachPrimeSieved(lo, hi, f);
  if (lo > hi) return;
  if (lo <= 2) {
    f(uint32_t(2));
    lo = 3;
  }
  if (lo > hi) return;
  const std::vector<uint64_t>& bits = CachedOddPrimes();
  // The odd numbers lo .. hi are the bits first .. last.
  const uint32_t first = lo / 2, last = (hi - 1) / 2;
  for (uint32_t word = first / 64; word <= last / 64; ++word) {
    uint64_t w = bits[word];
    if (word == first / 64) w &= ~uint64_t(0) << (first % 64);
    if (word == last / 64 && last % 64 != 63) w &= (uint64_t(1) << (last % 64 + 1)) - 1;
    while (w != 0) {
      f(uint32_t(2 * (64 * word + uint32_t(__builtin_ctzll(w))) + 1));
      w &= w - 1;
    }
    if (word % 1024 == 1023) detail::Checkpoint(1024 * 64);
  }
}

template <class F>
void ForEachPrimeSieved(uint32_t lo, uint32_t hi, F&& f) {
  if (hi < 2 || lo > hi) return;
  if (lo <= 2) {
    f(uint32_t(2));
    lo = 3;
  }
  if (lo > hi) return;
  if ((lo & 1) == 0) ++lo;
  const uint32_t root = uint32_t(std::sqrt(double(hi))) + 1;
  const std::vector<uint32_t> base = SmallOddPrimes(root);
  std::vector<unsigned char> sieve(std::min<uint64_t>(kSegmentOdds, (uint64_t(hi) - lo) / 2 + 1));
  // Segment: the odd numbers start, start + 2, ..., start + 2 (count - 1).
  for (uint64_t start = lo; start <= hi; start += 2 * uint64_t(kSegmentOdds)) {
    const uint64_t last = std::min<uint64_t>(hi, start + 2 * (uint64_t(kSegmentOdds) - 1));
    const uint32_t count = uint32_t((last - start) / 2 + 1);
    // 1 marks a prime, 0 a multiple of a smaller one.
    unsigned char* const bytes = sieve.data();
    std::memset(bytes, 1, count);
    for (uint32_t p : base) {
      const uint64_t p2 = uint64_t(p) * p;
      if (p2 > last) break;
      uint64_t m = std::max<uint64_t>(p2, (start + p - 1) / p * p);
      if ((m & 1) == 0) m += p;
      MarkMultiples(bytes, uint32_t((m - start) / 2), count, p);
    }
    // Eight bytes at a time: most are multiples.
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
      uint64_t w;
      std::memcpy(&w, &sieve[i], 8);
      while (w != 0) {
        const uint32_t at = i + uint32_t(__builtin_ctzll(w) >> 3);
        f(uint32_t(start + 2 * uint64_t(at)));
        w &= w - 1;
      }
    }
    for (; i < count; ++i) {
      if (sieve[i]) f(uint32_t(start + 2 * uint64_t(i)));
    }
    detail::Checkpoint(count);
  }
}

// Below this length a factor Q_t is multiplied in by one pass of short rows.
constexpr size_t kShortFactorLimbs = 64;

// r^2 q, for a q that may be as long as r.
Mag SquareTimes(const Mag& r, const Mag& q) {
  // While r is squared by the schoolbook rows, the square costs half a
  // product and r^2 q wins (338 and 82 limbs: 8.7 against 9.9 us).
  if (q.size() >= kShortFactorLimbs && r.size() >= CurrentCutoffs().karatsubaSqr) {
    // r (r q) rather than r^2 q: the product of r^2 by the much shorter q
    // costs more than the squaring saves over a product (measured from a
    // few thousand limbs to millions).
    const Mag rq = Mul(r, q);
    detail::Checkpoint(rq.size());
    Mag out = Mul(r, rq);
    detail::Checkpoint(out.size());
    return out;
  }
  Mag out = Sqr(r);
  detail::Checkpoint(out.size());
  if (q.size() > 1 || q[0] != 1) out = Mul(out, q);
  detail::Checkpoint(out.size());
  return out;
}

// From this length of the part above the two lowest bits on, those bits are
// joined apart (see JoinByBits).
constexpr size_t kLowBitsApartLimbs = 256;

// Q_T, ..., Q_0 into the number: ((Q_T^2 Q_{T-1})^2 ...)^2 Q_0, for
// top = T + 1 and take(t) = Q_t, each taken once, from the top down.
template <class Take>
Mag JoinByBits(size_t top, Take&& take) {
  const size_t low = top >= 3 ? 2 : 0;
  Mag r = take(top - 1);
  for (size_t t = top - 1; t-- > low;) r = SquareTimes(r, take(t));
  if (low == 0) return r;
  if (r.size() < kLowBitsApartLimbs) {
    r = SquareTimes(r, take(1));
    return SquareTimes(r, take(0));
  }
  // A factorial's two lowest bits: (r^2)^2 (Q_1^2 Q_0) instead of
  // (r^2 Q_1)^2 Q_0. The last product then meets a factor about a quarter
  // of its length instead of a tenth (a product that unequal goes by
  // pieces, at nearly the cost of a balanced one), and r^2 is a squaring.
  const Mag q1 = take(1);
  const Mag q0 = take(0);
  Mag lowBits = Sqr(q1);
  detail::Checkpoint(lowBits.size());
  lowBits = Mul(lowBits, q0);
  detail::Checkpoint(lowBits.size());
  const Mag s = Sqr(r);
  detail::Checkpoint(s.size());
  return SquareTimes(s, lowBits);
}

Mag JoinByBits(std::vector<Product>& byBit) {
  size_t top = byBit.size();
  while (top > 1 && byBit[top - 1].Empty()) --top;
  return JoinByBits(top, [&](size_t t) { return byBit[t].Take(); });
}

// Threads. Once the number reaches parallelWords limbs, the primes up to n
// are cut into pieces of the number line, several per thread, and each
// piece's product tree is built on one thread: the many short products of
// the trees' lower levels are then side by side instead of one after the
// other (on one thread each, where the transform's own passes would be too
// short to share). The pieces' products are joined at the end, the longest
// joins taking the threads inside each product. The value is the same for
// every count: only the order of the factors differs.

// The pieces for a number of about `limbs` limbs: 1 with one thread or
// below parallelWords, where no thread is started.
size_t PrimePieces(double limbs) {
  const size_t pieces = detail::ParallelPieces(size_t(std::max(limbs, 0.0)));
  return pieces <= 1 ? 1 : 2 * pieces;
}

// Limbs of a number of about e^x, and of nCr(n, k).
double LimbsOfExp(double x) { return x / std::log(double(kBase)) + 1; }
double BinomialLimbs(uint32_t n, uint32_t k) {
  return LimbsOfExp(std::lgamma(double(n) + 1) - std::lgamma(double(k) + 1) - std::lgamma(double(n - k) + 1));
}

// Piece i of [2, n] cut into `pieces` runs, counted from the top: the runs
// near n hold the most factors, and a piece taken last should be a light one.
void PieceOfRange(uint32_t n, size_t pieces, size_t i, uint32_t& lo, uint32_t& hi) {
  const uint64_t j = pieces - 1 - i;
  lo = uint32_t(2 + uint64_t(n - 1) * j / pieces);
  hi = uint32_t(1 + uint64_t(n - 1) * (j + 1) / pieces);
}

// The product of the numbers in v, by a balanced tree, level by level. The
// joins of a level go side by side on the threads while there are at least
// as many as threads, or while they are too short for a product to take the
// threads; else one after the other, each product taking the threads.
Mag JoinPieces(std::vector<Mag> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](const Mag& m) { return m.size() == 1 && m[0] == 1; }), v.end());
  if (v.empty()) return Mag{1};
  while (v.size() > 1) {
    const size_t pairs = v.size() / 2;
    std::vector<Mag> next((v.size() + 1) / 2);
    if (v.size() % 2 != 0) next.back() = std::move(v.back());
    size_t longest = 0, total = 0;
    for (size_t i = 0; i < pairs; ++i) {
      longest = std::max(longest, v[2 * i].size() + v[2 * i + 1].size());
      total += v[2 * i].size() + v[2 * i + 1].size();
    }
    auto join = [&](size_t i) {
      next[i] = Mul(v[2 * i], v[2 * i + 1]);
      Mag().swap(v[2 * i]);
      Mag().swap(v[2 * i + 1]);
      detail::Checkpoint(next[i].size());
    };
    if (pairs > 1 && detail::ParallelPieces(total) > 1 &&
        (pairs >= Threads() || detail::ParallelPieces(longest) <= 1)) {
      detail::ParallelFor(pairs, join);
    } else {
      for (size_t i = 0; i < pairs; ++i) join(i);
    }
    v = std::move(next);
  }
  return std::move(v[0]);
}

void AddPrimePower(std::vector<Product>& byBit, uint32_t p, uint32_t e) {
  if (e <= 1) {
    if (e == 1) byBit[0].Factor(p);
    return;
  }
  for (size_t t = 0; e != 0; ++t, e >>= 1) {
    if (e & 1) {
      if (t >= byBit.size()) byBit.resize(t + 1);
      byBit[t].Factor(p);
    }
  }
}

// A prime power of a binomial coefficient nCr(n, k) as one factor: Kummer's
// exponent counts carries below the top digit of n in base p, so p^e <= n,
// and the whole number is one product tree of such factors (no squarings).
void AddSmallPrimePower(Product& q, uint32_t p, uint32_t e) {
  uint32_t f = 1;
  for (; e != 0; --e) f *= p;
  if (f != 1) q.Factor(f);
}

// A factor 10 = 2 * 5 costs nothing in decimal limbs: it is a shift. The
// powers of 2 and 5 are held back, and only what they have beyond their
// common part 10^z goes into the products (for n! that drops about n / 4
// digits of 4.3 n log10(n / e) from every product).
class TensAside {
 public:
  // Holds p^e back when p is 2 or 5.
  bool Hold(uint32_t p, uint32_t e) {
    if (p == 2) e2_ = e;
    if (p == 5) e5_ = e;
    return p == 2 || p == 5;
  }
  // Puts 2^(e2 - z) and 5^(e5 - z) into the products, with 10^(z mod 9),
  // and returns z div 9: the number is then the products' value shifted up
  // by that many limbs. A binomial coefficient's powers (oneTree) each go in
  // as one factor.
  uint32_t Release(std::vector<Product>& byBit, bool oneTree) const {
    const uint32_t z = std::min(e2_, e5_);
    if (oneTree) {
      AddSmallPrimePower(byBit[0], 2, e2_ - z);
      AddSmallPrimePower(byBit[0], 5, e5_ - z);
    } else {
      AddPrimePower(byBit, 2, e2_ - z);
      AddPrimePower(byBit, 5, e5_ - z);
    }
    uint32_t scale = 1;
    for (uint32_t i = 0; i < z % 9; ++i) scale *= 10;
    if (scale != 1) byBit[0].Factor(scale);
    return z / 9;
  }

 private:
  uint32_t e2_ = 0, e5_ = 0;
};

// r B^shift: the limbs of r copied above shift zero limbs, in runs with
// checkpoints between them (r may have hundreds of millions of limbs).
Mag ShiftedUp(Mag r, uint32_t shift) {
  if (shift == 0) return r;
  Mag out = detail::ZeroLimbs(shift + r.size());
  constexpr size_t kRun = size_t(1) << 18;
  for (size_t at = 0; at < r.size(); at += kRun) {
    const size_t len = std::min(r.size() - at, kRun);
    std::memcpy(out.data() + shift + at, r.data() + at, len * sizeof(Limb));
    detail::Checkpoint(len);
  }
  return out;
}

// Exponent of p in nCr(n, k): the carries of k + (n - k) in base p. In 32
// bits, where the divisions are short.
uint32_t BinomialExponent(uint32_t n, uint32_t k, uint32_t p) {
  uint32_t e = 0;
  const uint32_t j = n - k;
  uint32_t a = n, b = k, c = j;
  while (a >= p) {
    a /= p;
    b /= p;
    c /= p;
    e += a - b - c;
  }
  return e;
}

// a div p for the growing primes p a sieve hands out, above the square root
// of a: the quotient stays the same over runs of p (up to a div (a div p)),
// so it is divided anew only where a run ends.
class QuotientRun {
 public:
  explicit QuotientRun(uint32_t a) : a_(a) {}
  uint32_t Of(uint32_t p) {
    if (p > end_) {
      q_ = a_ / p;
      end_ = q_ == 0 ? ~uint32_t(0) : a_ / q_;
    }
    return q_;
  }
  // The last p with the same quotient.
  uint32_t End() const { return end_; }

 private:
  uint32_t a_;
  uint32_t q_ = 0, end_ = 0;
};

Mag FactorialWork(uint32_t n) {
  if (n < 2) return Mag{1};
  std::vector<Product> byBit(1);
  // Above the square root, Legendre's sum has the one term n div p; above
  // n / 2 that is 1.
  const uint32_t root = uint32_t(std::sqrt(double(n)));
  TensAside tens;
  // The primes of [lo, hi] into the products of their exponents' bits.
  auto primesOf = [&](uint32_t lo, uint32_t hi, std::vector<Product>& bits) {
    QuotientRun nByP(n);
    ForEachPrime(lo, std::min(hi, n / 2), [&](uint32_t p) {
      uint32_t e = 0;
      if (p > root) {
        e = nByP.Of(p);
      } else {
        for (uint32_t q = n / p; q != 0; q /= p) e += q;
      }
      if (!tens.Hold(p, e)) AddPrimePower(bits, p, e);
    });
    ForEachPrime(std::max(lo, n / 2 + 1), hi, [&](uint32_t p) {
      if (!tens.Hold(p, 1)) bits[0].Factor(p);
    });
  };
  const size_t pieces = PrimePieces(LimbsOfExp(std::lgamma(double(n) + 1)));
  if (pieces <= 1) {
    primesOf(2, n, byBit);
    const uint32_t shift = tens.Release(byBit, false);
    return ShiftedUp(JoinByBits(byBit), shift);
  }
  // Each piece's Q_t apart, then every Q_t joined over the pieces.
  std::vector<std::vector<Mag>> parts(pieces);
  detail::ParallelFor(pieces, [&](size_t i) {
    uint32_t lo, hi;
    PieceOfRange(n, pieces, i, lo, hi);
    std::vector<Product> bits(1);
    primesOf(lo, hi, bits);
    for (Product& q : bits) parts[i].push_back(q.Take());
  });
  const uint32_t shift = tens.Release(byBit, false);
  size_t top = byBit.size();
  for (const std::vector<Mag>& part : parts) top = std::max(top, part.size());
  std::vector<Mag> q(top);
  for (size_t t = 0; t < top; ++t) {
    std::vector<Mag> factors;
    for (std::vector<Mag>& part : parts) {
      if (t < part.size()) factors.push_back(std::move(part[t]));
    }
    if (t < byBit.size()) factors.push_back(byBit[t].Take());
    q[t] = JoinPieces(std::move(factors));
  }
  while (top > 1 && q[top - 1].size() == 1 && q[top - 1][0] == 1) --top;
  return ShiftedUp(JoinByBits(top, [&](size_t t) { return std::move(q[t]); }), shift);
}

// Below this share k / n the primes of (n - k, n] are found by removing the
// small primes from the numbers of that run instead of sieving all of 2 .. n,
// for runs up to kRunLimit numbers (the run is held whole, 4 bytes a number).
constexpr uint32_t kRunShare = 32;
constexpr uint32_t kRunLimit = uint32_t(1) << 24;

Mag BinomialWork(uint32_t n, uint32_t k) {
  if (k > n) return Mag{};
  if (k > n - k) k = n - k;
  if (k == 0) return Mag{1};
  std::vector<Product> byBit(1);
  TensAside tens;
  if (k >= n / kRunShare || k > kRunLimit) {
    // Sieve the primes to n / 2 and above n - k (every one of these divides
    // exactly once; between them none does). Above the square root of n an
    // exponent is the carry of the lowest digits alone.
    // There it is n div p - k div p - (n - k) div p, the same over the runs
    // where the three quotients are, and found anew only where one ends.
    const uint32_t root = uint32_t(std::sqrt(double(n)));
    // The primes of [lo, hi] into q.
    auto primesOf = [&](uint32_t lo, uint32_t hi, Product& q) {
      QuotientRun nByP(n), kByP(k), jByP(n - k);
      uint32_t runEnd = 0;
      bool divides = false;
      ForEachPrime(lo, std::min(hi, n / 2), [&](uint32_t p) {
        if (p > root) {
          if (p > runEnd) {
            divides = nByP.Of(p) - kByP.Of(p) - jByP.Of(p) == 1;
            runEnd = std::min({nByP.End(), kByP.End(), jByP.End()});
          }
          if (divides) q.Factor(p);
        } else {
          const uint32_t e = BinomialExponent(n, k, p);
          if (!tens.Hold(p, e)) AddSmallPrimePower(q, p, e);
        }
      });
      ForEachPrime(std::max(lo, std::max(n / 2, n - k) + 1), hi, [&](uint32_t p) { q.Factor(p); });
    };
    const size_t pieces = PrimePieces(BinomialLimbs(n, k));
    if (pieces <= 1) {
      primesOf(2, n, byBit[0]);
      const uint32_t shift = tens.Release(byBit, true);
      return ShiftedUp(byBit[0].Take(), shift);
    }
    std::vector<Mag> parts(pieces + 1);
    detail::ParallelFor(pieces, [&](size_t i) {
      uint32_t lo, hi;
      PieceOfRange(n, pieces, i, lo, hi);
      Product q;
      primesOf(lo, hi, q);
      parts[i] = q.Take();
    });
    const uint32_t shift = tens.Release(byBit, true);
    parts[pieces] = byBit[0].Take();
    return ShiftedUp(JoinPieces(std::move(parts)), shift);
  }
  // The run n - k + 1 .. n with the primes up to k divided out leaves the
  // part of its product made of primes above k, which nCr(n, k) takes whole
  // (k! has none of them); the primes up to k enter with Kummer's exponent.
  const uint32_t first = n - k + 1;
  constexpr uint32_t kRun = uint32_t(1) << 16;  // numbers between checkpoints
  const size_t pieces = PrimePieces(BinomialLimbs(n, k));
  if (pieces > 1) {
    // On the threads: each piece takes a share of the primes up to k (their
    // exponents) and a share of the run (its numbers with those primes
    // divided out), into a product of its own.
    std::vector<uint32_t> primes;
    ForEachPrime(2, k, [&](uint32_t p) { primes.push_back(p); });
    std::vector<Mag> parts(pieces + 1);
    detail::ParallelFor(pieces, [&](size_t piece) {
      Product q;
      for (size_t i = primes.size() * piece / pieces; i < primes.size() * (piece + 1) / pieces; ++i) {
        const uint32_t p = primes[i];
        const uint32_t e = BinomialExponent(n, k, p);
        if (!tens.Hold(p, e)) AddSmallPrimePower(q, p, e);
      }
      const uint32_t from = first + uint32_t(uint64_t(k) * piece / pieces);
      const uint32_t to = first + uint32_t(uint64_t(k) * (piece + 1) / pieces);  // past the last
      std::vector<uint32_t> part(to - from);
      for (uint32_t i = 0; i < to - from; ++i) {
        const uint32_t v = from + i;
        part[i] = v >> __builtin_ctz(v);
      }
      detail::Checkpoint(2 * part.size());
      uint64_t done = 0;
      for (const uint32_t p : primes) {
        if (p == 2) continue;
        for (uint64_t m = (uint64_t(from) + p - 1) / p * p; m < to; m += p) {
          uint32_t& v = part[m - from];
          do v /= p;
          while (v % p == 0);
        }
        done += 1 + (to - from) / p;
        if (done >= kRun) {
          detail::Checkpoint(4 * done);
          done = 0;
        }
      }
      for (const uint32_t v : part) {
        if (v != 1) q.Factor(v);
      }
      parts[piece] = q.Take();
    });
    const uint32_t shift = tens.Release(byBit, true);
    parts[pieces] = byBit[0].Take();
    return ShiftedUp(JoinPieces(std::move(parts)), shift);
  }
  std::vector<uint32_t> run(k);
  for (uint32_t i = 0; i < k; ++i) {
    run[i] = first + i;
    if (i % kRun == kRun - 1) detail::Checkpoint(kRun);
  }
  // The twos go by a shift; each other prime divides its multiples.
  for (uint32_t i = first % 2 == 0 ? 0 : 1; k >= 2 && i < k; i += 2) {
    run[i] >>= __builtin_ctz(run[i]);
    if (i % kRun >= kRun - 2) detail::Checkpoint(kRun);
  }
  ForEachPrime(2, k, [&](uint32_t p) {
    const uint32_t e = BinomialExponent(n, k, p);
    if (!tens.Hold(p, e)) AddSmallPrimePower(byBit[0], p, e);
    if (p == 2) return;
    uint32_t done = 0;
    for (uint64_t m = (uint64_t(first) + p - 1) / p * p; m <= n; m += p) {
      uint32_t& v = run[m - first];
      do v /= p;
      while (v % p == 0);
      if (++done == kRun) {
        detail::Checkpoint(4 * kRun);
        done = 0;
      }
    }
    detail::Checkpoint(4 * done);
  });
  for (uint32_t i = 0; i < k; ++i) {
    if (run[i] != 1) byBit[0].Factor(run[i]);
    if ((i & 0xFFFF) == 0xFFFF) detail::Checkpoint(0x10000);
  }
  const uint32_t shift = tens.Release(byBit, true);
  return ShiftedUp(byBit[0].Take(), shift);
}

}  // namespace

Mag detail::ProductOfFactors(const std::vector<uint32_t>& factors) {
  Product q;
  for (uint32_t f : factors) q.Factor(f);
  return q.Take();
}

bool detail::UsePrimeLeafCopy(NttInstructionSet set) {
  if (!ResolveInstructionSet(set)) return false;
  LaneLeafChoice() = set == NttInstructionSet::kAvx512;
  return true;
}

bool FactorialByPrimes(Mag& result, uint32_t n, const std::function<bool()>& proceed) {
  if (!proceed) {
    result = FactorialWork(n);
    return true;
  }
  return RunInterruptible([&] { result = FactorialWork(n); }, proceed);
}

bool BinomialByPrimes(Mag& result, uint32_t n, uint32_t k, const std::function<bool()>& proceed) {
  if (!proceed) {
    result = BinomialWork(n, k);
    return true;
  }
  return RunInterruptible([&] { result = BinomialWork(n, k); }, proceed);
}

}  // namespace mag
