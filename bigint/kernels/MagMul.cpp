// Multiplication of magnitudes: the ladder from the schoolbook product through
// Karatsuba to the number-theoretic transform (MagNtt.cpp).
//
// The dispatcher MulRaw is a flat ladder of rungs on the operand lengths:
//  * a short operand below Cutoffs::karatsubaMul limbs: schoolbook rows;
//  * long products with both operands of some size: the transform, for a
//    long operand more than four times the short one piece by piece (pieces
//    of three times the short operand, one transform each);
//  * operands of very different length below the transform or above its
//    longest length: the long one is cut into pieces as long as the short
//    one, each piece a balanced product;
//  * otherwise one Karatsuba step, whose three half products come back here.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>

#include "MagInternal.h"
#include "MagThresholds.h"

namespace mag::detail {

namespace {

// x < y for x of h limbs and y of yn <= h limbs (the missing top limbs of y
// are zero).
bool LessPadded(const Limb* x, const Limb* y, size_t yn, size_t h) {
  for (size_t i = h; i-- > 0;) {
    const Limb yi = i < yn ? y[i] : 0;
    if (x[i] != yi) return x[i] < yi;
  }
  return false;
}

// d = |x - y| over h limbs, where x has h limbs and y has yn <= h limbs (the
// missing top limbs of y are zero). Returns true when x < y.
//
// Each limb of the difference takes its own borrow and gives one on from
// the limbs below it alone, in a loop the compiler spreads over vectors;
// only a zero limb under a borrow passes the borrow further, which needs the
// chain from limb to limb, and only then does it run.
bool AbsDiff(Limb* d, const Limb* x, const Limb* y, size_t yn, size_t h) {
  assert(yn <= h);
  const bool less = LessPadded(x, y, yn, h);
  // big - small, small's limbs past sn zero; when x < y, x's limbs past yn
  // are zero too, so the difference ends there.
  const Limb* big = less ? y : x;
  const Limb* small = less ? x : y;
  const size_t n = less ? yn : h, sn = yn;
  const int32_t b = int32_t(kBase);
  auto low = [&](size_t j) { return j < sn ? small[j] : Limb(0); };
  const size_t both = std::min(n, sn);
  uint32_t bad = 0;
  if (both > 0) {
    const int32_t t = int32_t(big[0]) - int32_t(small[0]);
    d[0] = Limb(t < 0 ? t + b : t);
  }
  for (size_t j = 1; j < both; ++j) {
    const int32_t t = int32_t(big[j]) - int32_t(small[j]);
    const int32_t w = t + (t < 0 ? b : 0) - int32_t(big[j - 1] < small[j - 1]);
    bad |= uint32_t(w) >= uint32_t(b) ? 1u : 0u;
    d[j] = Limb(w);
  }
  if (both > 0 && both < n) {
    const int32_t w = int32_t(big[both]) - int32_t(big[both - 1] < small[both - 1]);
    bad |= uint32_t(w) >= uint32_t(b) ? 1u : 0u;
    d[both] = Limb(w);
  }
  for (size_t j = std::max<size_t>(both + 1, 1); j < n; ++j) {
    // Limbs above the short one: a borrow comes in only through the chain.
    d[j] = big[j];
  }
  if (both == 0)
    for (size_t j = 0; j < n; ++j) d[j] = big[j];
  if (bad != 0) {
    int32_t borrow = 0;
    for (size_t j = 0; j < n; ++j) {
      int32_t t = int32_t(big[j]) - int32_t(low(j)) - borrow;
      borrow = t < 0;
      d[j] = Limb(borrow ? t + b : t);
    }
    assert(borrow == 0);
  }
  std::fill(d + n, d + h, Limb(0));
  return less;
}

// The scratch of a Karatsuba step with halves of h limbs: the differences
// (h limbs each, later the middle term's limbs), their product (2h limbs)
// and the middle term's carries (2h words). On the stack up to kStackHalf,
// where the products are short enough that a heap allocation would show.
class StepScratch {
 public:
  static constexpr size_t kStackHalf = 256;
  explicit StepScratch(size_t h) {
    if (h > kStackHalf) {
      heapLimbs_.reset(new Limb[4 * h]);
      heapCarries_.reset(new int32_t[2 * h]);
      limbs = heapLimbs_.get();
      carries = heapCarries_.get();
    }
  }
  Limb* limbs = stackLimbs_;
  int32_t* carries = stackCarries_;

 private:
  Limb stackLimbs_[4 * kStackHalf];
  int32_t stackCarries_[2 * kStackHalf];
  std::unique_ptr<Limb[]> heapLimbs_;
  std::unique_ptr<int32_t[]> heapCarries_;
};

// Words [from, to) of the join below: u[j] and carries[j] from r[h + j]
// (when kWithR), z0[j], z2[j] (when kWithZ2) and d[j], added when kAdd and
// subtracted otherwise.
template <bool kAdd, bool kWithZ2, bool kWithR>
void SplitMiddle(const Limb* r, size_t h, const Limb* z0, const Limb* z2, const Limb* d, Limb* u,
                 int32_t* carries, size_t from, size_t to) {
  const int32_t b = int32_t(kBase);
  for (size_t j = from; j < to; ++j) {
    const int32_t dd = kAdd ? int32_t(d[j]) - b : -int32_t(d[j]);
    const int32_t x = int32_t((kWithR ? r[h + j] : 0) + z0[j]) + dd;
    // Selects, not products with the carries: the baseline vector set has
    // no 32-bit multiply.
    const bool over = x >= b, under = x < 0;
    const int32_t y = x + (under ? b : 0) - (over ? b : 0) + int32_t(kWithZ2 ? z2[j] : 0);  // [0, 2B)
    const bool over2 = y >= b;
    u[j] = Limb(y - (over2 ? b : 0));
    carries[j] = int32_t(over) - int32_t(under) + int32_t(over2) + (kAdd ? 1 : 0);
  }
}

// The join of a Karatsuba step: r[h ..) += (z0 + z2 + sign d) B^h, where z0
// = r[0 .. 2h) and z2 = r[2h .. n) are the outer products, d is the
// differences' product (2h limbs) and the sum is known to fit in r's n
// limbs. u and carries are scratch of 2h words each.
//
// A carry chain from limb to limb would cost a comparison's latency per
// limb, so each word r[h + j] + z0[j] + z2[j] + sign d[j] is split into a
// limb and the carry it passes up (-1 .. 3) on its own, in 32-bit lanes the
// compiler spreads over vectors; a limb plus the carry from below then
// leaves [0, B) only rarely (a zero under a carry of -1, or a limb close to
// B under a positive one), and only then does a chain run.
void JoinMiddle(Limb* r, size_t n, size_t h, const Limb* d, int sign, Limb* u, int32_t* carries) {
  const int32_t b = int32_t(kBase);
  const Limb* z0 = r;
  const Limb* z2 = r + 2 * h;
  const size_t z2n = n - 2 * h, rn = n - h, tn = 2 * h;
  // With d added, B is taken off first and given back in the carry, so
  // that the first sum lies in (-B, 2B) either way and fits in 32 bits.
  if (sign > 0) {
    SplitMiddle<true, true, true>(r, h, z0, z2, d, u, carries, 0, std::min(z2n, tn));
    SplitMiddle<true, false, true>(r, h, z0, z2, d, u, carries, std::min(z2n, tn), std::min(rn, tn));
    SplitMiddle<true, false, false>(r, h, z0, z2, d, u, carries, std::min(rn, tn), tn);
  } else {
    SplitMiddle<false, true, true>(r, h, z0, z2, d, u, carries, 0, std::min(z2n, tn));
    SplitMiddle<false, false, true>(r, h, z0, z2, d, u, carries, std::min(z2n, tn), std::min(rn, tn));
    SplitMiddle<false, false, false>(r, h, z0, z2, d, u, carries, std::min(rn, tn), tn);
  }
  const size_t inside = std::min(rn, tn);
  uint32_t bad = uint32_t(u[0]) >= uint32_t(b) ? 1u : 0u;
  r[h] = u[0];
  for (size_t j = 1; j < inside; ++j) {
    const int32_t w = int32_t(u[j]) + carries[j - 1];
    bad |= uint32_t(w) >= uint32_t(b) ? 1u : 0u;
    r[h + j] = Limb(w);
  }
  // Words past r's top sum to nothing with their carries.
  for (size_t j = std::max<size_t>(inside, 1); j < tn; ++j) bad |= int32_t(u[j]) + carries[j - 1] != 0 ? 1u : 0u;
  const bool settled = bad == 0;
  int64_t carry = carries[tn - 1];  // into limb h + tn
  if (!settled) {
    int64_t c = 0;
    for (size_t j = 0; j < tn; ++j) {
      const int64_t v = int64_t(u[j]) + (j > 0 ? carries[j - 1] : 0) + c;
      c = v >= int64_t(b) ? 1 : v < 0 ? -1 : 0;
      if (j < inside) {
        r[h + j] = Limb(v - c * b);
      } else {
        assert(v - c * b == 0);
      }
    }
    carry += c;
  }
  for (size_t k = h + tn; carry != 0 && k < n; ++k) {
    const int64_t v = int64_t(r[k]) + carry;
    carry = v >= int64_t(b) ? 1 : v < 0 ? -1 : 0;
    r[k] = Limb(v - carry * b);
  }
  assert(carry == 0);
}

}  // namespace

Limb AddTo(Limb* r, size_t rn, const Limb* x, size_t xn) {
  assert(xn <= rn);
  Limb carry = 0;
  size_t i = 0;
  for (; i < xn; ++i) {
    const Limb s = r[i] + x[i] + carry;  // below 2^31
    carry = s >= kBase;
    r[i] = carry ? s - kBase : s;
  }
  for (; carry != 0 && i < rn; ++i) {
    const Limb s = r[i] + 1;
    carry = s == kBase;
    r[i] = carry ? 0 : s;
  }
  return carry;
}

Limb SubFrom(Limb* r, size_t rn, const Limb* x, size_t xn) {
  assert(xn <= rn);
  Limb borrow = 0;
  size_t i = 0;
  for (; i < xn; ++i) {
    const int64_t t = int64_t(r[i]) - x[i] - borrow;
    borrow = t < 0;
    r[i] = Limb(borrow ? t + kBase : t);
  }
  for (; borrow != 0 && i < rn; ++i) {
    borrow = r[i] == 0;
    r[i] = borrow ? kBase - 1 : r[i] - 1;
  }
  return borrow;
}

void MulSchoolbook(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb) {
  SchoolbookCopy().mul(r, a, na, b, nb);
}

void SqrSchoolbook(Limb* r, const Limb* a, size_t n) { SchoolbookCopy().sqr(r, a, n); }

// a = a0 + a1 B^h, b = b0 + b1 B^h with h = ceil(na / 2); then
// a b = z0 + (z0 + z2 - (a0 - a1)(b0 - b1)) B^h + z2 B^2h with z0 = a0 b0 and
// z2 = a1 b1. The middle term equals a0 b1 + a1 b0, so it is never negative
// and fits in 2h + 1 limbs.
void MulKaratsubaStep(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb) {
  assert(na >= nb && nb > (na + 1) / 2 && nb >= 2);
  const size_t h = (na + 1) / 2;
  const size_t la1 = na - h, lb1 = nb - h;
  const size_t n = na + nb;
  StepScratch scratch(h);
  Limb* da = scratch.limbs;
  Limb* db = da + h;
  Limb* d = da + 2 * h;

  MulRaw(r, a, h, b, h);                      // z0 into r[0 .. 2h)
  MulRaw(r + 2 * h, a + h, la1, b + h, lb1);  // z2 into r[2h .. n)
  const bool negA = AbsDiff(da, a, a + h, la1, h);
  const bool negB = AbsDiff(db, b, b + h, lb1, h);
  MulRaw(d, da, h, db, h);

  // The differences' product has the sign of (a0 - a1)(b0 - b1), which the
  // middle term takes off.
  JoinMiddle(r, n, h, d, negA == negB ? -1 : 1, da, scratch.carries);
}

void SqrKaratsubaStep(Limb* r, const Limb* a, size_t n) {
  assert(n >= 2);
  const size_t h = (n + 1) / 2;
  const size_t la1 = n - h;
  const size_t m = 2 * n;
  StepScratch scratch(h);
  Limb* da = scratch.limbs;
  Limb* d = da + 2 * h;

  SqrRaw(r, a, h);
  SqrRaw(r + 2 * h, a + h, la1);
  AbsDiff(da, a, a + h, la1, h);
  SqrRaw(d, da, h);

  JoinMiddle(r, m, h, d, -1, da, scratch.carries);
}

bool JoinWrapped(Limb* r, const Limb* s, size_t length, const Limb* low, size_t wrap) {
  // P = H B^L + Lo with H < B^w and Lo < B^L, so H + Lo = S + d (B^L - 1) for
  // S taken below B^L - 1 and d 0 or 1 (H + Lo < 2 (B^L - 1) as w < L).
  // With d = 0, H = (S - low) mod B^w = H0 and Lo = S - H0 >= 0; with d = 1,
  // H = H0 - 1 and Lo = S + B^L - H0 < B^L, so S < H0 -- unless H0 = 0, when
  // H = B^w - 1 and Lo = S + B^L - B^w needs S < B^w, that is S = low: the
  // one case that stays open. So the borrow of S - H0 is d.
  assert(wrap < length);
  const auto nine = [](Limb x) { return x == kBase - 1; };
  const bool zero = std::all_of(s, s + length, nine);  // B^L - 1 stands for zero
  bool same = true;
  for (size_t j = 0; j < length && same; ++j) same = (zero ? 0 : s[j]) == (j < wrap ? low[j] : 0);
  if (same) return false;
  if (zero)
    std::fill(r, r + length, Limb(0));
  else if (r != s)
    std::copy(s, s + length, r);
  Limb* high = r + length;
  std::copy(r, r + wrap, high);
  SubFrom(high, wrap, low, wrap);  // H0, the borrow out of the top dropped: mod B^w
  const Limb one = 1;
  if (SubFrom(r, length, high, wrap) != 0) {
    [[maybe_unused]] const Limb below = SubFrom(high, wrap, &one, 1);
    assert(below == 0);  // H0 = 0 with d = 1 is the open case
  }
  return true;
}

namespace {

// r[0 .. w) = a^2 mod B^w for a of at least w limbs. With x = a mod B^w =
// x0 + x1 B^h, h = ceil(w / 2): x^2 = x0^2 + 2 x0 x1 B^h mod B^w, as x1^2
// B^2h has no limbs below B^w: a square and the low columns of a product of
// half the length, about half the rows of the whole low product.
void SqrLow(Limb* r, const Limb* a, size_t w) {
  const size_t h = (w + 1) / 2, k = w - h;  // k <= h
  const std::unique_ptr<Limb[]> scratch(new Limb[2 * h + k]);
  Limb* square = scratch.get();
  Limb* cross = square + 2 * h;
  SqrSchoolbook(square, a, h);
  if (k > 0) {
    SchoolbookCopy().low(cross, a, h, a + h, k, k);
    // Twice the cross term from limb h on; the carries out of limb w - 1 go.
    AddTo(square + h, k, cross, k);
    AddTo(square + h, k, cross, k);
  }
  std::copy(square, square + w, r);
}

// The transform length below the one that holds a product of m limbs, when
// the product wraps onto it (MulWrapped), or 0.
size_t WrapLength(size_t m) {
  const size_t whole = CyclicLength(m - 1);
  // The length below: 3/4 of a power of two, or 2/3 of three times one.
  const size_t n = whole % 3 == 0 ? whole / 3 * 2 : whole / 4 * 3;
  if (n == 0 || n >= m || CyclicLength(n) != n) return 0;
  const size_t w = m - n;
  const Cutoffs& cut = CurrentCutoffs();
  if (w > cut.nttWrap || w > n / (n % 3 == 0 ? cut.nttWrapPartThree : cut.nttWrapPart)) return 0;
  return n;
}

// Whether the transform a product of m limbs takes on the ladder, wrapped
// or not, has a power of two for its length.
bool OnPowerOfTwo(size_t m) {
  size_t n = WrapLength(m);
  if (n == 0) n = CyclicLength(m - 1);
  return (n & (n - 1)) == 0;
}

// The transform product at a length just past one of the transform's
// lengths. The lengths step by 4/3 or 3/2 (2^j, 3 2^(j-1), 2^(j+1), ...), so
// a product of m = n + w limbs a little longer than the length n below
// would fill the next length, which costs 1.3 to 1.5 times as much. The
// product modulo B^n - 1 by the shorter transform and the product modulo B^w
// by the rows' first columns give it together (JoinWrapped).
//
// Returns false where the next length up is taken instead; r then holds
// nothing of use. b null for the square of a.
bool MulWrapped(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb) {
  const size_t m = b != nullptr ? na + nb : 2 * na;
  const size_t n = WrapLength(m);
  // The cyclic product takes operands of at most n limbs; with the wrap up
  // to half of n, a long operand against a short one may have more.
  if (n == 0 || na > n || (b != nullptr && nb > n)) return false;
  const size_t w = m - n;  // at most n / 2

  constexpr size_t kStackLow = 512;
  Limb lowStack[kStackLow];
  const std::unique_ptr<Limb[]> lowHeap(w > kStackLow ? new Limb[w] : nullptr);
  Limb* low = w > kStackLow ? lowHeap.get() : lowStack;
  if (b != nullptr)
    SchoolbookCopy().low(low, a, na, b, nb, w);  // P mod B^w
  else
    SqrLow(low, a, w);
  MulCyclic(r, n, a, na, b, nb);
  // The join's open case would need P below B^w, a zero factor, or P from
  // B^m - B^w up, while a product of an na- and an nb-limb number lies at
  // least B^max(na, nb) > B^w below B^m.
  return JoinWrapped(r, r, n, low, w);
}

}  // namespace

// Above the longest transform. The joins of a Karatsuba step there are
// passes over hundreds of millions of limbs, each a good part of a second on
// one thread: they go in runs with a checkpoint after each, so a stop asked
// for meanwhile is honoured within a run, not after the whole step.
namespace {

constexpr size_t kJoinRun = size_t(1) << 20;

// AddTo or SubFrom run by run: each run's carry (borrow) runs up through r
// at once, so the sum is the same, and the carries out of the top add up.
template <Limb (*kStep)(Limb*, size_t, const Limb*, size_t)>
Limb InRuns(Limb* r, size_t rn, const Limb* x, size_t xn) {
  Limb carry = 0;
  for (size_t at = 0; at < xn; at += kJoinRun) {
    const size_t len = std::min(kJoinRun, xn - at);
    carry += kStep(r + at, rn - at, x + at, len);
    Checkpoint(2 * len);
  }
  return carry;
}

Limb AddToInRuns(Limb* r, size_t rn, const Limb* x, size_t xn) { return InRuns<AddTo>(r, rn, x, xn); }
Limb SubFromInRuns(Limb* r, size_t rn, const Limb* x, size_t xn) { return InRuns<SubFrom>(r, rn, x, xn); }

void CopyInRuns(Limb* d, const Limb* x, size_t n) {
  for (size_t at = 0; at < n; at += kJoinRun) {
    const size_t len = std::min(kJoinRun, n - at);
    std::memcpy(d + at, x + at, len * sizeof(Limb));
    Checkpoint(2 * len);
  }
}

// AbsDiff with the subtraction in runs.
bool AbsDiffInRuns(Limb* d, const Limb* x, const Limb* y, size_t yn, size_t h) {
  const bool less = LessPadded(x, y, yn, h);
  const Limb* big = less ? y : x;
  const Limb* small = less ? x : y;
  const size_t bigN = less ? yn : h, smallN = less ? h : yn;
  int64_t borrow = 0;
  for (size_t at = 0; at < h; at += kJoinRun) {
    const size_t end = std::min(h, at + kJoinRun);
    for (size_t i = at; i < end; ++i) {
      int64_t t = int64_t(i < bigN ? big[i] : 0) - (i < smallN ? small[i] : 0) - borrow;
      borrow = t < 0;
      d[i] = Limb(borrow ? t + kBase : t);
    }
    Checkpoint(2 * (end - at));
  }
  assert(borrow == 0);
  return less;
}

// The middle term's join of a step with halves of h limbs, product of n
// limbs in r (z0 and z2 in place), d = the product (or square) of the
// halves' differences in d[0 .. 2h), t the room of 2h + 1 limbs for the
// middle term: r += (z0 + z2 -/+ d) B^h.
void JoinInRuns(Limb* r, size_t n, size_t h, Limb* t, const Limb* d, bool subtract) {
  CopyInRuns(t, r, 2 * h);
  t[2 * h] = 0;
  [[maybe_unused]] const Limb sumCarry = AddToInRuns(t, 2 * h + 1, r + 2 * h, n - 2 * h);
  assert(sumCarry == 0);
  if (subtract) {
    [[maybe_unused]] const Limb borrow = SubFromInRuns(t, 2 * h + 1, d, 2 * h);
    assert(borrow == 0);
  } else {
    [[maybe_unused]] const Limb carry = AddToInRuns(t, 2 * h + 1, d, 2 * h);
    assert(carry == 0);
  }
  size_t tn = 2 * h + 1;
  while (tn > 0 && t[tn - 1] == 0) --tn;
  [[maybe_unused]] const Limb carry = AddToInRuns(r + h, n - h, t, std::min(tn, n - h));
  assert(carry == 0);
}

// MulKaratsubaStep's product above the longest transform, its joins in runs.
void MulKaratsubaAbove(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb) {
  const size_t h = (na + 1) / 2;
  const size_t la1 = na - h, lb1 = nb - h;
  // Fresh, not zeroed: every limb is written before it is read (the
  // products at this size come from the transform or from steps like this
  // one, which write all of theirs), and zeroing would be one more serial pass.
  const std::unique_ptr<Limb[]> scratch = FreshWords(4 * h + 1);
  Limb* da = scratch.get();
  Limb* db = da + h;
  Limb* d = da + 2 * h + 1;
  MulRaw(r, a, h, b, h);
  MulRaw(r + 2 * h, a + h, la1, b + h, lb1);
  const bool negA = AbsDiffInRuns(da, a, a + h, la1, h);
  const bool negB = AbsDiffInRuns(db, b, b + h, lb1, h);
  MulRaw(d, da, h, db, h);
  JoinInRuns(r, na + nb, h, da, d, negA == negB);
}

void SqrKaratsubaAbove(Limb* r, const Limb* a, size_t n) {
  const size_t h = (n + 1) / 2;
  const std::unique_ptr<Limb[]> scratch = FreshWords(4 * h + 1);
  Limb* da = scratch.get();
  Limb* d = da + 2 * h + 1;
  SqrRaw(r, a, h);
  SqrRaw(r + 2 * h, a + h, n - h);
  AbsDiffInRuns(da, a, a + h, n - h, h);
  SqrRaw(d, da, h);
  JoinInRuns(r, 2 * n, h, da, d, true);
}

// a (na limbs) times b (nb limbs, nb <= na) with a cut into pieces of at most
// `piece` limbs, each product added in at its place. Above the longest
// transform the zeroing and the sums go in runs, as the joins do.
void MulPieces(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb, size_t piece) {
  const bool inRuns = na + nb > NttMaxLength();
  for (size_t at = 0, run = inRuns ? kJoinRun : na + nb; at < na + nb; at += run) {
    const size_t len = std::min(run, na + nb - at);
    std::fill(r + at, r + at + len, Limb(0));
    if (inRuns) Checkpoint(len);
  }
  const std::unique_ptr<Limb[]> part = FreshWords(piece + nb);  // each product writes all of its limbs
  for (size_t at = 0; at < na; at += piece) {
    const size_t len = std::min(piece, na - at);
    MulRaw(part.get(), a + at, len, b, nb);
    // The sum so far is (a mod B^(at + len)) b, below B^(na + nb): the carry
    // runs out within r, never out of its top.
    [[maybe_unused]] const Limb carry = inRuns ? AddToInRuns(r + at, na + nb - at, part.get(), len + nb)
                                               : AddTo(r + at, na + nb - at, part.get(), len + nb);
    assert(carry == 0);
  }
}

}  // namespace

void MulRaw(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb) {
  if (na < nb) {
    std::swap(a, b);
    std::swap(na, nb);
  }
  assert(nb >= 1);
  const Cutoffs& cut = CurrentCutoffs();
  if (nb < cut.karatsubaMul) return MulSchoolbook(r, a, na, b, nb);
  // Operands of about the same length (a Karatsuba step otherwise) go to
  // the transform below nttLoneMul where its length is a power of two.
  const bool twoLength = nb > (na + 1) / 2 && na + nb >= cut.nttLoneMulTwo && na + nb < cut.nttLoneMul &&
                         na + nb <= NttMaxLength() && OnPowerOfTwo(na + nb);
  if (UseTransform(na, nb) && (na + nb >= cut.nttLoneMul || twoLength)) {
    // A short operand against a very long one: pieces of 3 nb limbs of the
    // long one, so that each piece's product fills a transform of about 4 nb,
    // four times the short operand.
    if (na > cut.nttPiecesFrom * nb) {
      const size_t piece = cut.nttPieceFactor * nb;
      if (piece + nb <= NttMaxLength()) return MulPieces(r, a, na, b, nb, piece);
    }
    if (na + nb <= NttMaxLength()) {
      if (!MulWrapped(r, a, na, b, nb)) MulNtt(r, a, na, b, nb);
      return;
    }
  }
  // Above the longest transform, Karatsuba steps split the product until its
  // parts fit; the joins are checked by residues like the transform's.
  if (na + nb > NttMaxLength()) {
    const uint64_t ra = ResidueM61(a, na), rb = ResidueM61(b, nb);
    if (nb <= (na + 1) / 2)
      MulPieces(r, a, na, b, nb, nb);
    else
      MulKaratsubaAbove(r, a, na, b, nb);
    CheckProduct(r, na + nb, ra, rb);
    return;
  }
  if (nb <= (na + 1) / 2) {
    MulPieces(r, a, na, b, nb, nb);
  } else {
    MulKaratsubaStep(r, a, na, b, nb);
  }
}

void SqrRaw(Limb* r, const Limb* a, size_t n) {
  const Cutoffs& cut = CurrentCutoffs();
  if (n < cut.karatsubaSqr) return SqrSchoolbook(r, a, n);
  const bool twoLength =
      2 * n >= cut.nttSqrTwo && 2 * n < cut.nttSqr && 2 * n <= NttMaxLength() && OnPowerOfTwo(2 * n);
  if ((2 * n >= cut.nttSqr || twoLength) && 2 * n <= NttMaxLength()) {
    if (!MulWrapped(r, a, n, nullptr, 0)) SqrNtt(r, a, n);
    return;
  }
  if (2 * n > NttMaxLength()) {
    const uint64_t ra = ResidueM61(a, n);
    SqrKaratsubaAbove(r, a, n);
    CheckProduct(r, 2 * n, ra, ra);
    return;
  }
  SqrKaratsubaStep(r, a, n);
}

Mag MulWith(MulAlgorithm algorithm, const Mag& a, const Mag& b) {
  if (a.empty() || b.empty()) return {};
  Mag r(a.size() + b.size());
  const Mag& longer = a.size() >= b.size() ? a : b;
  const Mag& shorter = a.size() >= b.size() ? b : a;
  switch (algorithm) {
    case MulAlgorithm::kSchoolbook:
      MulSchoolbook(r.data(), a.data(), a.size(), b.data(), b.size());
      break;
    case MulAlgorithm::kKaratsuba:
      if (shorter.size() >= 2 && shorter.size() > (longer.size() + 1) / 2)
        MulKaratsubaStep(r.data(), longer.data(), longer.size(), shorter.data(), shorter.size());
      else
        MulRaw(r.data(), a.data(), a.size(), b.data(), b.size());
      break;
    case MulAlgorithm::kNtt:
      MulNtt(r.data(), a.data(), a.size(), b.data(), b.size());
      break;
  }
  Trim(r);
  return r;
}

Mag SqrWith(MulAlgorithm algorithm, const Mag& a) {
  if (a.empty()) return {};
  Mag r(2 * a.size());
  switch (algorithm) {
    case MulAlgorithm::kSchoolbook:
      SqrSchoolbook(r.data(), a.data(), a.size());
      break;
    case MulAlgorithm::kKaratsuba:
      if (a.size() >= 2)
        SqrKaratsubaStep(r.data(), a.data(), a.size());
      else
        SqrSchoolbook(r.data(), a.data(), a.size());
      break;
    case MulAlgorithm::kNtt:
      SqrNtt(r.data(), a.data(), a.size());
      break;
  }
  Trim(r);
  return r;
}

}  // namespace mag::detail

namespace mag {

Mag Mul(const Mag& a, const Mag& b) {
  if (a.empty() || b.empty()) return {};
  if (b.size() == 1) return MulSmall(a, b[0]);
  if (a.size() == 1) return MulSmall(b, a[0]);
  Mag r = detail::ZeroLimbs(a.size() + b.size());
  detail::MulRaw(r.data(), a.data(), a.size(), b.data(), b.size());
  Trim(r);
  return r;
}

Mag Sqr(const Mag& a) {
  if (a.empty()) return {};
  if (a.size() == 1) return MulSmall(a, a[0]);
  Mag r = detail::ZeroLimbs(2 * a.size());
  detail::SqrRaw(r.data(), a.data(), a.size());
  Trim(r);
  return r;
}

}  // namespace mag
