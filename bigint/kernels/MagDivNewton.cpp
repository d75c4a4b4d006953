// Division of long magnitudes through a Newton reciprocal, and the division
// ladder behind mag::DivMod.
//
// Both operands are first scaled by f = 10^9 div (top limb + 1), as for the
// long division, so the divisor v (n limbs) has a top limb of at least 10^9/2;
// the remainder is divided by f at the end.
//
// The reciprocal X of v is an integer of n + 1 limbs with
//     v X < B^2n <= v (X + 2),
// found by Newton's iteration with the precision doubling from step to step:
// the reciprocal Xh of the top h limbs of v (h about n/2) is refined by
//     X = Xh B^l + Xh (B^(n+h) - v Xh) / B^(2h-l),     l = n - h,
// whose error analysis (the second-order term of Newton's step plus the
// truncations) keeps the result within two below the exact quotient
// B^2n div v. The shortest reciprocals come from the long division.
//
// With X, a block R < v B^n (at most 2n limbs) has the quotient estimate
//     qe = ((R div B^(n-1)) X) div B^(n+1),
// never above R div v (since X < B^2n / v) and at most three below it (the
// truncation of R costs below one unit of X / B^(n+1) <= 2 / B, the error of
// X below two units of R / B^2n < 1): the remainder R - qe v is brought below
// v by at most three subtractions. A dividend of m limbs is handled in blocks
// of n limbs from the top, each with the same reciprocal, like the digits of a
// long division in base B^n.
//
// A quotient much shorter than the divisor needs only the top limbs of both:
// with v' the top k + 2 limbs of v and u' the same cut of u, u' div v' is the
// quotient or one above it (the dropped limbs change the ratio by less than
// 2 / B), which one product with v decides.
#include <algorithm>
#include <cassert>

#include "MagInternal.h"
#include "MagThresholds.h"

namespace mag::detail {

namespace {

Mag PowerOfBase(size_t k) {
  Mag r(k + 1, 0);
  r[k] = 1;
  return r;
}

Mag Decrement(const Mag& x) { return Sub(x, Mag{1}); }

// B^N - 1
Mag AllNines(size_t n) { return Mag(n, kBase - 1); }

// x mod (B^N - 1): the N-limb pieces of x added up, until below B^N - 1.
Mag Fold(const Mag& x, size_t n) {
  Mag r = Slice(x, 0, n);
  for (size_t at = n; at < x.size(); at += n) r = Add(r, Slice(x, at, n));
  while (r.size() > n) r = Add(Slice(r, 0, n), DropLow(r, n));
  if (r.size() == n && Compare(r, AllNines(n)) == 0) r.clear();
  return r;
}

// a b mod (B^N - 1) for a, b below B^N: the cyclic transform product where
// it pays, else the full product folded.
Mag MulMod(const Mag& a, const Mag& b, size_t n) {
  if (a.empty() || b.empty()) return {};
  if (a.size() + b.size() < thresholds::kNttMul || b.size() < thresholds::kNttMinShorter ||
      a.size() < thresholds::kNttMinShorter)
    return Fold(Mul(a, b), n);
  Mag r(n);
  MulCyclic(r.data(), n, a.data(), a.size(), b.data(), b.size());
  Trim(r);
  if (r.size() == n && Compare(r, AllNines(n)) == 0) r.clear();
  return r;
}

// (a - b) mod (B^N - 1) for a, b below B^N - 1.
Mag SubMod(const Mag& a, const Mag& b, size_t n) {
  return Compare(a, b) >= 0 ? Sub(a, b) : Sub(Add(a, AllNines(n)), b);
}

}  // namespace

// X with d X < B^2n <= d (X + 2) for d of n limbs, top limb >= B / 2.
Mag Reciprocal(const Mag& d) {
  const size_t n = d.size();
  assert(n >= 1 && d.back() >= kBase / 2);
  if (n <= thresholds::kNewtonDiv / 2) {
    // (B^2n - 1) div d: exact, so d X <= B^2n - 1 and d (X + 1) >= B^2n.
    Mag allNines(2 * n, kBase - 1);
    Mag x, rest;
    DivModKnuth(x, rest, allNines, d);
    return x;
  }
  const size_t l = (n - 1) / 2, h = n - l;
  Mag xh = Reciprocal(DropLow(d, l));
  // e = d xh - B^(n+h) lies within 2 B^n of zero (both the error of xh and
  // the dropped limbs of d are that small), so it follows from d xh modulo
  // B^N - 1 for any B^N - 1 above 4 B^n: a cyclic product of about n limbs
  // instead of the full n + h.
  const size_t cycle = CyclicLength(n + 2);
  const Mag ring = SubMod(MulMod(d, xh, cycle), PowerOfBase((n + h) % cycle), cycle);
  bool eNonNegative = ring.size() < cycle;  // below B^(N-1) < (B^N - 1) / 2
  Mag e = eNonNegative ? ring : Sub(AllNines(cycle), ring);
  while (eNonNegative) {
    // d xh >= B^(n+h): xh is one too large.
    xh = Decrement(xh);
    if (Compare(e, d) >= 0) {
      e = Sub(e, d);
    } else {
      e = Sub(d, e);
      eNonNegative = false;
    }
  }
  // e = B^(n+h) - d xh > 0
  const Mag u = Mul(DropLow(e, l), xh);
  return Add(ShiftUp(xh, l), DropLow(u, 2 * h - l));
}

// q = R div v, R = R mod v for R < v B^n, with X the reciprocal of v.
Mag DivBlock(Mag& rem, const Mag& v, const Mag& x) {
  const size_t n = v.size();
  if (Compare(rem, v) < 0) return {};
  // (R div B^(n-1)) X, straight from the limbs of R, keeping only its top.
  Mag q;
  if (rem.size() >= n) {
    const size_t top = rem.size() - (n - 1);
    q.resize(top + x.size());
    MulRaw(q.data(), rem.data() + (n - 1), top, x.data(), x.size());
    q.erase(q.begin(), q.begin() + std::ptrdiff_t(std::min(q.size(), n + 1)));
    Trim(q);
  }
  // R - q v lies in [0, 4v), below B^(n+1): it follows from the products
  // modulo B^N - 1 for N >= n + 2, a cyclic product of half the length, or,
  // for short operands, modulo B^(n+2) from the low columns of the rows.
  if (q.size() + n < thresholds::kNttMul || q.size() < thresholds::kNttMinShorter) {
    const size_t k = n + 2;
    Mag low(k);
    if (!q.empty()) SchoolbookCopy().low(low.data(), q.data(), q.size(), v.data(), n, k);
    else std::fill(low.begin(), low.end(), 0u);
    Trim(low);
    const Mag top = Slice(rem, 0, k);
    rem = Compare(top, low) >= 0 ? Sub(top, low) : Sub(Add(top, PowerOfBase(k)), low);
  } else {
    const size_t cycle = CyclicLength(n + 2);
    rem = SubMod(Fold(rem, cycle), MulMod(q, v, cycle), cycle);
  }
  int steps = 0;
  while (Compare(rem, v) >= 0) {
    rem = Sub(rem, v);
    q = Add(q, Mag{1});
    ++steps;
  }
  assert(steps <= 3);
  (void)steps;
  return q;
}

namespace {

// Division of normalised operands (top limb of v at least B / 2). When u is
// the caller's own copy, ownedU points to it and it is released once less
// than a block of it is still to be read.
void DivNormalised(Mag& q, Mag& r, const Mag& u, const Mag& v, Mag* ownedU = nullptr) {
  const size_t n = v.size(), m = u.size();
  if (Compare(u, v) < 0) {
    q.clear();
    r = u;
    return;
  }
  const size_t quotientLimbs = m - n + 1;
  if (n < thresholds::kNewtonDiv || quotientLimbs < thresholds::kNewtonDiv / 2) {
    DivModKnuth(q, r, u, v);
    return;
  }
  if (quotientLimbs + 1 < n) {
    // Only the top quotientLimbs + 1 limbs of v matter for the quotient.
    const size_t cut = n - (quotientLimbs + 1);
    Mag qe, ignored;
    DivNormalised(qe, ignored, DropLow(u, cut), DropLow(v, cut));
    Mag product = Mul(qe, v);
    int steps = 0;
    while (Compare(product, u) > 0) {
      product = Sub(product, v);
      qe = Decrement(qe);
      ++steps;
    }
    assert(steps <= 2);
    (void)steps;
    q = std::move(qe);
    r = Sub(u, product);
    return;
  }

  const Mag x = Reciprocal(v);
  Mag quotient(quotientLimbs, 0);
  // The top n limbs first: below B^n <= 2 v, so their quotient is 0 or 1.
  size_t pos = m - n;
  Mag rem = Slice(u, pos, n);
  if (Compare(rem, v) >= 0) {
    rem = Sub(rem, v);
    quotient[pos] = 1;
  }
  while (pos > 0) {
    const size_t c = std::min(n, pos);
    pos -= c;
    // rem B^c + u[pos .. pos + c): the chunk is below B^c, so the limbs
    // just line up.
    Mag next(c + rem.size());
    std::copy(u.begin() + std::ptrdiff_t(pos), u.begin() + std::ptrdiff_t(pos + c), next.begin());
    std::copy(rem.begin(), rem.end(), next.begin() + std::ptrdiff_t(c));
    Trim(next);
    rem = std::move(next);
    // u above pos is not read again: once less than a block of it is left,
    // the rest moves to a small vector and the long one is released.
    if (ownedU != nullptr && pos < n)
      Mag(u.begin(), u.begin() + std::ptrdiff_t(pos)).swap(*ownedU);
    // A short last chunk has a short quotient, which the long division finds
    // for a few passes over v, cheaper than the reciprocal's two products.
    Mag qc;
    if (c < thresholds::kNewtonDiv / 2) {
      Mag r2;
      DivModKnuth(qc, r2, rem, v);
      rem = std::move(r2);
    } else {
      qc = DivBlock(rem, v, x);
    }
    assert(qc.size() <= c);
    std::copy(qc.begin(), qc.end(), quotient.begin() + std::ptrdiff_t(pos));
  }
  Trim(quotient);
  q = std::move(quotient);
  r = std::move(rem);
}

}  // namespace

void DivModNewton(Mag& q, Mag& r, const Mag& a, const Mag& b) {
  assert(!b.empty());
  if (b.size() == 1) return DivModKnuth(q, r, a, b);
  const uint32_t f = kBase / (b.back() + 1);
  Mag quotient, rem;
  if (f == 1) {
    DivNormalised(quotient, rem, a, b);
  } else {
    const Mag v = MulSmall(b, f);
    Mag u = MulSmall(a, f);
    DivNormalised(quotient, rem, u, v, &u);
  }
  if (f != 1) {
    [[maybe_unused]] const uint64_t rest = DivModSmall(rem, rem, f);
    assert(rest == 0);
  }
  q = std::move(quotient);
  r = std::move(rem);
}

}  // namespace mag::detail

namespace mag {

Modulus::Modulus(const Mag& m) : m_(m) {
  assert(!m.empty());
  scale_ = kBase / (m.back() + 1);
  v_ = scale_ == 1 ? m : MulSmall(m, scale_);
  x_ = detail::Reciprocal(v_);
}

Mag Modulus::Reduce(const Mag& a) const {
  if (Compare(a, m_) < 0) return a;
  // a f < m f B^n = v B^n, so a f is one block of the division by v.
  Mag rem = scale_ == 1 ? a : MulSmall(a, scale_);
  assert(rem.size() <= 2 * v_.size());
  detail::DivBlock(rem, v_, x_);
  if (scale_ != 1) {
    [[maybe_unused]] const uint64_t rest = DivModSmall(rem, rem, scale_);
    assert(rest == 0);
  }
  return rem;
}

Mag Modulus::ReduceWide(const Mag& a) const {
  if (Compare(a, v_) < 0) return a;
  Mag rem = a;
  detail::DivBlock(rem, v_, x_);  // a < v^2 < v B^n
  return rem;
}

Mag Modulus::Finish(const Mag& a) const {
  if (Compare(a, m_) < 0) return a;
  Mag q, r;
  DivMod(q, r, a, m_);  // a quotient below f: one limb
  return r;
}

void DivMod(Mag& q, Mag& r, const Mag& a, const Mag& b) {
  assert(!b.empty());
  const size_t quotientLimbs = a.size() >= b.size() ? a.size() - b.size() + 1 : 0;
  if (b.size() < thresholds::kNewtonDiv || quotientLimbs < thresholds::kNewtonDiv / 2)
    return detail::DivModKnuth(q, r, a, b);
  detail::DivModNewton(q, r, a, b);
}

}  // namespace mag
