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

#include "MagInternal.h"
#include "MagThresholds.h"

namespace mag::detail {

namespace {

// d = |x - y| over h limbs, where x has h limbs and y has yn <= h limbs (the
// missing top limbs of y are zero). Returns true when x < y.
bool AbsDiff(Limb* d, const Limb* x, const Limb* y, size_t yn, size_t h) {
  auto yAt = [&](size_t i) -> int64_t { return i < yn ? y[i] : 0; };
  bool less = false;
  for (size_t i = h; i-- > 0;) {
    if (x[i] != yAt(i)) {
      less = x[i] < yAt(i);
      break;
    }
  }
  int64_t borrow = 0;
  for (size_t i = 0; i < h; ++i) {
    int64_t t = less ? yAt(i) - x[i] : x[i] - yAt(i);
    t -= borrow;
    borrow = t < 0;
    d[i] = Limb(borrow ? t + kBase : t);
  }
  assert(borrow == 0);
  return less;
}

// Longest scratch a Karatsuba step of n limbs takes from the heap at once.
struct Scratch {
  explicit Scratch(size_t n) : limbs(n) {}
  Mag limbs;
  Limb* data() { return limbs.data(); }
};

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
  // scratch: da (h), db (h) and one more limb, then d (2h); the middle term t
  // (2h + 1) takes the place of da and db once d = da db is formed.
  Scratch scratch(4 * h + 1);
  Limb* da = scratch.data();
  Limb* db = da + h;
  Limb* t = da;
  Limb* d = da + 2 * h + 1;

  MulRaw(r, a, h, b, h);                      // z0 into r[0 .. 2h)
  MulRaw(r + 2 * h, a + h, la1, b + h, lb1);  // z2 into r[2h .. n)
  const bool negA = AbsDiff(da, a, a + h, la1, h);
  const bool negB = AbsDiff(db, b, b + h, lb1, h);
  MulRaw(d, da, h, db, h);

  std::memcpy(t, r, 2 * h * sizeof(Limb));
  t[2 * h] = 0;
  // z0 + z2 < 2 B^2h: the limb above holds the carry.
  [[maybe_unused]] const Limb sumCarry = AddTo(t, 2 * h + 1, r + 2 * h, n - 2 * h);
  assert(sumCarry == 0);
  if (negA == negB) {
    [[maybe_unused]] Limb borrow = SubFrom(t, 2 * h + 1, d, 2 * h);
    assert(borrow == 0);
  } else {
    [[maybe_unused]] Limb carry = AddTo(t, 2 * h + 1, d, 2 * h);
    assert(carry == 0);
  }
  size_t tn = 2 * h + 1;
  while (tn > 0 && t[tn - 1] == 0) --tn;
  [[maybe_unused]] Limb carry = AddTo(r + h, n - h, t, std::min(tn, n - h));
  assert(carry == 0);
}

void SqrKaratsubaStep(Limb* r, const Limb* a, size_t n) {
  assert(n >= 2);
  const size_t h = (n + 1) / 2;
  const size_t la1 = n - h;
  const size_t m = 2 * n;
  // scratch: da (h) with room for t (2h + 1) in its place once d = da^2 is
  // formed, then d (2h).
  Scratch scratch(4 * h + 1);
  Limb* da = scratch.data();
  Limb* t = da;
  Limb* d = da + 2 * h + 1;

  SqrRaw(r, a, h);
  SqrRaw(r + 2 * h, a + h, la1);
  AbsDiff(da, a, a + h, la1, h);
  SqrRaw(d, da, h);

  std::memcpy(t, r, 2 * h * sizeof(Limb));
  t[2 * h] = 0;
  [[maybe_unused]] const Limb sumCarry = AddTo(t, 2 * h + 1, r + 2 * h, m - 2 * h);
  assert(sumCarry == 0);
  [[maybe_unused]] Limb borrow = SubFrom(t, 2 * h + 1, d, 2 * h);
  assert(borrow == 0);
  size_t tn = 2 * h + 1;
  while (tn > 0 && t[tn - 1] == 0) --tn;
  [[maybe_unused]] Limb carry = AddTo(r + h, m - h, t, std::min(tn, m - h));
  assert(carry == 0);
}

namespace {

// a (na limbs) times b (nb limbs, nb <= na) with a cut into pieces of at most
// `piece` limbs, each product added in at its place.
void MulPieces(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb, size_t piece) {
  std::fill(r, r + na + nb, Limb(0));
  Mag part(piece + nb);
  for (size_t at = 0; at < na; at += piece) {
    const size_t len = std::min(piece, na - at);
    MulRaw(part.data(), a + at, len, b, nb);
    // The sum so far is (a mod B^(at + len)) b, below B^(na + nb): the carry
    // runs out within r, never out of its top.
    [[maybe_unused]] const Limb carry = AddTo(r + at, na + nb - at, part.data(), len + nb);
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
  if (UseTransform(na, nb)) {
    // A short operand against a very long one: pieces of 3 nb limbs of the
    // long one, so that each piece's product fills a transform of about 4 nb,
    // four times the short operand.
    if (na > cut.nttPiecesFrom * nb) {
      const size_t piece = cut.nttPieceFactor * nb;
      if (piece + nb <= NttMaxLength()) return MulPieces(r, a, na, b, nb, piece);
    }
    if (na + nb <= NttMaxLength()) return MulNtt(r, a, na, b, nb);
  }
  // Above the longest transform, Karatsuba steps split the product until its
  // parts fit; the joins are checked by residues like the transform's.
  const bool aboveTransform = na + nb > NttMaxLength();
  const uint64_t ra = aboveTransform ? ResidueM61(a, na) : 0;
  const uint64_t rb = aboveTransform ? ResidueM61(b, nb) : 0;
  if (nb <= (na + 1) / 2) {
    MulPieces(r, a, na, b, nb, nb);
  } else {
    MulKaratsubaStep(r, a, na, b, nb);
  }
  if (aboveTransform) CheckProduct(r, na + nb, ra, rb);
}

void SqrRaw(Limb* r, const Limb* a, size_t n) {
  const Cutoffs& cut = CurrentCutoffs();
  if (n < cut.karatsubaSqr) return SqrSchoolbook(r, a, n);
  if (2 * n >= cut.nttSqr && 2 * n <= NttMaxLength()) return SqrNtt(r, a, n);
  const bool aboveTransform = 2 * n > NttMaxLength();
  const uint64_t ra = aboveTransform ? ResidueM61(a, n) : 0;
  SqrKaratsubaStep(r, a, n);
  if (aboveTransform) CheckProduct(r, 2 * n, ra, ra);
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
