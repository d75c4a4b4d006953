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
// v by at most three subtractions. The modular reductions (Modulus) take
// blocks like this one.
//
// The division itself takes the quotient in chunks from the top, like the
// digits of a long division in base B^k, each with the same reciprocal: of
// all of v when the chunks are n limbs long, else of only its top k + 1
// limbs, which makes the reciprocal and the products shorter (the bounds are
// at ChunkDivider). How many chunks follows from the lengths of the products.
#include <algorithm>
#include <cassert>
#include <vector>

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

// The passes over whole operands (the scaling, the folds, the sums) are
// linear and memory-bound, but at millions of limbs they took the calling
// thread longer than the transforms around them took all threads: so from
// parallelWords on they go over the threads in consecutive ranges, each
// range with its own carry, and the few carries are put in afterwards.

// The ranges of a pass over n limbs cut into `pieces`.
size_t RangeStart(size_t n, size_t pieces, size_t i) { return n * i / pieces; }

// r[0 .. rn) += x[0 .. xn) or -= it (xn <= rn), as `step` (AddTo or SubFrom)
// does it; returns the carry or borrow out.
Limb StepInRanges(Limb* r, size_t rn, const Limb* x, size_t xn, Limb (*step)(Limb*, size_t, const Limb*, size_t)) {
  const size_t pieces = ParallelPieces(xn);
  if (pieces <= 1) return step(r, rn, x, xn);
  std::vector<Limb> carries(pieces);
  ParallelFor(pieces, [&](size_t i) {
    const size_t from = RangeStart(xn, pieces, i), to = RangeStart(xn, pieces, i + 1);
    carries[i] = step(r + from, to - from, x + from, to - from);
    Checkpoint(2 * (to - from));
  });
  // Each range's carry goes in where the next begins; one that runs on into
  // later ranges adds to them as well, which is the same sum.
  Limb out = 0;
  for (size_t i = 0; i < pieces; ++i) {
    if (carries[i] == 0) continue;
    const size_t at = RangeStart(xn, pieces, i + 1);
    const Limb one = 1;
    out += at < rn ? step(r + at, rn - at, &one, 1) : 1;
  }
  return out;
}

Limb AddInRanges(Limb* r, size_t rn, const Limb* x, size_t xn) { return StepInRanges(r, rn, x, xn, AddTo); }
Limb SubInRanges(Limb* r, size_t rn, const Limb* x, size_t xn) { return StepInRanges(r, rn, x, xn, SubFrom); }

// A copy of x[0 .. n) in a fresh block: its pages are faulted in over the
// threads first (a serial first touch of a long block costs many times the
// copy).
Mag FreshCopy(const Limb* x, size_t n) {
  Mag r;
  r.reserve(n);
  PrepareFresh(r.data(), n * sizeof(Limb));
  r.assign(x, x + n);
  return r;
}

// a f for a factor f < B.
Mag ScaledUp(const Mag& a, uint32_t f) {
  const size_t n = a.size();
  const size_t pieces = ParallelPieces(n);
  if (pieces <= 1) return MulSmall(a, f);
  Mag r = ZeroLimbs(n + 1);
  std::vector<Limb> carries(pieces);
  ParallelFor(pieces, [&](size_t i) {
    const size_t from = RangeStart(n, pieces, i), to = RangeStart(n, pieces, i + 1);
    uint64_t carry = 0;
    for (size_t j = from; j < to; ++j) {
      const uint64_t t = uint64_t(a[j]) * f + carry;
      r[j] = Limb(t % kBase);
      carry = t / kBase;
    }
    carries[i] = Limb(carry);  // below f
    Checkpoint(2 * (to - from));
  });
  for (size_t i = 0; i < pieces; ++i) {
    if (carries[i] != 0) AddTo(r.data() + RangeStart(n, pieces, i + 1), n + 1 - RangeStart(n, pieces, i + 1), &carries[i], 1);
  }
  Trim(r);
  return r;
}

// a / f for a multiple a of f, 1 < f < B. From the top down each limb
// waits for the remainder of the limbs above it; so each range's remainder
// is found first on its own, the one entering each range follows from those
// above it, and then every range is divided apart.
Mag ScaledDown(const Mag& a, uint32_t f) {
  const size_t n = a.size();
  const size_t pieces = ParallelPieces(n);
  if (pieces <= 1) {
    Mag q;
    [[maybe_unused]] const uint64_t rest = DivModSmall(q, a, f);
    assert(rest == 0);
    return q;
  }
  // t div f from a product with (2^64 - 1) div f, put right by one step.
  const uint64_t inv = ~uint64_t(0) / f;
  auto divide = [&](uint64_t t, uint64_t& rem) {
    uint64_t q = uint64_t((static_cast<unsigned __int128>(t) * inv) >> 64);
    rem = t - q * f;
    if (rem >= f) {
      ++q;
      rem -= f;
    }
    return q;
  };
  std::vector<uint64_t> own(pieces), entering(pieces, 0), power(pieces);
  ParallelFor(pieces, [&](size_t i) {
    const size_t from = RangeStart(n, pieces, i), to = RangeStart(n, pieces, i + 1);
    uint64_t rem = 0, p = 1;
    for (size_t j = to; j-- > from;) {
      divide(rem * kBase + a[j], rem);
      divide(p * kBase, p);
    }
    own[i] = rem;
    power[i] = p;  // B^(to - from) mod f
    Checkpoint(to - from);
  });
  for (size_t i = pieces - 1; i-- > 0;) divide(entering[i + 1] * power[i + 1] + own[i + 1], entering[i]);
  Mag q = ZeroLimbs(n);
  ParallelFor(pieces, [&](size_t i) {
    const size_t from = RangeStart(n, pieces, i), to = RangeStart(n, pieces, i + 1);
    uint64_t rem = entering[i];
    for (size_t j = to; j-- > from;) q[j] = Limb(divide(rem * kBase + a[j], rem));
    Checkpoint(2 * (to - from));
  });
  Trim(q);
  return q;
}

// B^N - 1 - x for x <= B^N - 1: the complement of every limb, no borrows.
Mag NinesMinus(Mag x, size_t n) {
  x.resize(n, 0);
  ParallelRanges(n, ParallelPieces(n), 1, [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) x[i] = kBase - 1 - x[i];
    Checkpoint(to - from);
  });
  Trim(x);
  return x;
}

// a - b for a >= b, in a's place.
Mag SubInPlace(Mag a, const Mag& b) {
  assert(Compare(a, b) >= 0);
  [[maybe_unused]] const Limb borrow = SubInRanges(a.data(), a.size(), b.data(), b.size());
  assert(borrow == 0);
  Trim(a);
  Checkpoint(2 * a.size());
  return a;
}

// A residue modulo B^N - 1 of at most N limbs trimmed, with B^N - 1 itself
// (which stands for zero, and which a cyclic product may leave) as zero.
void TrimResidue(Mag& r, size_t n) {
  Trim(r);
  if (r.size() == n && std::all_of(r.begin(), r.end(), [](Limb limb) { return limb == kBase - 1; })) r.clear();
}

// x mod (B^N - 1): the N-limb pieces of x added up, until below B^N - 1.
Mag Fold(const Mag& x, size_t n) {
  Mag r = FreshCopy(x.data(), std::min(n, x.size()));
  r.resize(n, 0);
  // B^N is 1 modulo B^N - 1: a carry out of the top goes in at the bottom.
  Limb carry = 0;
  for (size_t at = n; at < x.size(); at += n) carry += AddInRanges(r.data(), n, x.data() + at, std::min(n, x.size() - at));
  while (carry != 0) carry = AddTo(r.data(), n, &carry, 1);
  Checkpoint(x.size());
  TrimResidue(r, n);
  return r;
}

// The N of the residues modulo B^N - 1 that stand for a number known to lie
// in a window below B^(atLeast - 1): the transform's cyclic length where the
// transform takes it, else atLeast itself (the residues are then taken from
// full products, see MulMod).
size_t RingLength(size_t atLeast) {
  return atLeast <= TransformCeiling() ? CyclicLength(atLeast) : atLeast;
}

// Whether the transform takes cyclic products of length n.
bool CycleFits(size_t n) { return n <= TransformCeiling(); }

// a b mod (B^N - 1) for a, b below B^N: the cyclic transform product where
// it pays, else the full product folded (always beyond the longest cycle of
// the transform, where N is no transform length).
Mag MulMod(const Mag& a, const Mag& b, size_t n) {
  if (a.empty() || b.empty()) return {};
  if (!UseTransform(a.size(), b.size()) || !CycleFits(n))
    return Fold(Mul(a, b), n);
  Mag r(n);
  MulCyclic(r.data(), n, a.data(), a.size(), b.data(), b.size());
  TrimResidue(r, n);
  return r;
}

// (a - b) mod (B^N - 1) for a, b below B^N - 1.
Mag SubMod(Mag a, const Mag& b, size_t n) {
  if (Compare(a, b) >= 0) return SubInPlace(std::move(a), b);
  return NinesMinus(SubInPlace(FreshCopy(b.data(), b.size()), a), n);
}

}  // namespace

// X with d X < B^2n <= d (X + 2) for d of n limbs, top limb >= B / 2.
Mag Reciprocal(const Mag& d) {
  const size_t n = d.size();
  assert(n >= 1 && d.back() >= kBase / 2);
  if (n <= CurrentCutoffs().reciprocalBase) {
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
  // instead of the full n + h. The second product, of the top of e (h + 1
  // limbs) and xh (h + 1 limbs), fits the same cycle without wrapping, so
  // where the transform takes both, xh is transformed once for the two.
  const size_t cycle = RingLength(n + 5);  // 2h + 2 <= n + 4 limbs below it
  const bool shared = UseTransform(n, h + 1) && CycleFits(cycle);
  LimbTransform xhTransform;
  Mag ring;
  if (shared) {
    xhTransform.Prepare(xh.data(), xh.size(), cycle);
    ring.resize(cycle);
    xhTransform.MulCyclic(ring.data(), d.data(), d.size());
    TrimResidue(ring, cycle);
  } else {
    ring = MulMod(d, xh, cycle);
  }
  ring = SubMod(ring, PowerOfBase((n + h) % cycle), cycle);
  bool eNonNegative = ring.size() < cycle;  // below B^(N-1) < (B^N - 1) / 2
  Mag e = eNonNegative ? ring : NinesMinus(ring, cycle);
  uint32_t decrements = 0;
  while (eNonNegative) {
    // d xh >= B^(n+h): xh is one too large.
    xh = Decrement(xh);
    ++decrements;
    if (Compare(e, d) >= 0) {
      e = Sub(e, d);
    } else {
      e = Sub(d, e);
      eNonNegative = false;
    }
  }
  // e = B^(n+h) - d xh > 0
  const Mag eTop = DropLow(e, l);
  Mag u;
  if (shared && !eTop.empty()) {
    // The transform holds xh before the decrements: (xh + c) eTop - c eTop.
    assert(eTop.size() + h + 1 < cycle);
    u.resize(cycle);
    xhTransform.MulCyclic(u.data(), eTop.data(), eTop.size());
    Trim(u);
    if (decrements != 0) u = Sub(u, MulSmall(eTop, decrements));
  } else {
    u = Mul(eTop, xh);
  }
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
  if (!UseTransform(q.size(), n)) {
    const size_t k = n + 2;
    Mag low(k);
    if (!q.empty()) SchoolbookCopy().low(low.data(), q.data(), q.size(), v.data(), n, k);
    else std::fill(low.begin(), low.end(), 0u);
    Trim(low);
    const Mag top = Slice(rem, 0, k);
    rem = Compare(top, low) >= 0 ? Sub(top, low) : Sub(Add(top, PowerOfBase(k)), low);
  } else {
    const size_t cycle = RingLength(n + 2);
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

// Whether a divisor of n limbs and a quotient of quotientLimbs go to the
// long division (the cut-offs' figures in MagThresholds.h).
bool LongDivisionFor(size_t n, size_t quotientLimbs) {
  const Cutoffs& c = CurrentCutoffs();
  if (quotientLimbs < c.newtonQuotient) return true;
  if (n >= c.newtonDiv) return false;
  if (n < c.newtonLongDiv) return true;
  // Below newtonDiv the reciprocal pays once the quotient is long enough,
  // the sooner the longer the divisor: the long division's work q n against
  // newtonLongQuotient quotients of the divisor at newtonLongDiv.
  return quotientLimbs * n < c.newtonLongQuotient * c.newtonLongDiv * c.newtonLongDiv;
}

namespace {

// The quotient of a dividend of at most n + k limbs by v (n limbs) is found
// in chunks of k limbs, from a reciprocal of only the top j = k + 1 limbs of
// v (all n when k = n). With v_j = v div B^(n-j), X its reciprocal and Y =
// B^(n+j) / v, v_j B^(n-j) <= v gives B^2j / v_j >= Y, exceeding Y by below
// B^2j / v_j^2 <= 4, so X lies in (Y - 2, Y + 4) (in (Y - 2, Y] when j = n).
// For a chunk R < v B^kk (kk < j, or kk = j = n) and s = n - 1 - (j - kk),
//     qe = ((R div B^s) X) div B^(2j - kk + 1)
// differs from R Y / B^(n+j) = R / v by the dropped limbs of R (below
// 2 B^(kk-j-1)) and the error of X times R / B^(n+j) < B^(kk-j): with kk < j
// both are far below one, and qe is R div v or one off either way; with
// kk = j = n it is at most three below. A product by rows that leaves out the
// columns far below the shift (MulHighSchoolbook) costs at most one more
// below. So R - qe v lies in (-2v, 5v), which its residue modulo B^N - 1
// (N >= n + 2) or modulo B^(n+2) determines, sign included.
//
// Shorter reciprocals make cheaper products: a quotient of about n limbs in
// two chunks of n / 2 costs a reciprocal of n / 2 limbs and four products of
// about n limbs, against a reciprocal of n limbs and a product of 2n limbs.
// The transforms of v and, when it is used often enough to pay for its
// memory, of X are made once for all chunks.
class ChunkDivider {
 public:
  ChunkDivider(const Mag& v, size_t k, bool keepReciprocalTransform) : v_(v), n_(v.size()) {
    j_ = k < n_ ? k + 1 : n_;
    x_ = Reciprocal(DropLow(v, n_ - j_));
    // Beyond the transform's longest cycle, the residues come from full
    // products (MulMod) and nothing is kept transformed.
    if (UseTransform(k + 1, n_)) {
      cycle_ = RingLength(n_ + 2);
      if (CycleFits(cycle_)) {
        // Just above a cycle length (1112 limbs take 1536), the shorter cycle
        // below and the few limbs it lacks modulo B^w, by rows, cost less.
        // The rows cost w^2 / 2, so w stays within the products' own bound
        // for the same trade (a divisor of 10^7 digits lies 62538 limbs above
        // 2^20, where the rows would take three times the whole division).
        const size_t threeQuarters = cycle_ / 4 * 3;
        const size_t shorter = CyclicLength(threeQuarters) == threeQuarters ? threeQuarters : cycle_ / 3 * 2;
        const size_t mostLow = std::min(shorter / 8, CurrentCutoffs().nttWrap);
        Mag folded;  // v mod (B^N - 1): the cycle takes at most its length
        if (shorter < n_ + 2 && n_ + 2 - shorter <= mostLow && CyclicLength(shorter) == shorter)
          folded = Fold(v, shorter);
        if (!folded.empty()) {
          low_ = n_ + 2 - shorter;
          cycle_ = shorter;
          vTransform_.Prepare(folded.data(), folded.size(), cycle_);
        } else {
          vTransform_.Prepare(v.data(), n_, cycle_);
        }
      }
    }
    if (keepReciprocalTransform && UseTransform(j_ + 1, x_.size()) && CycleFits(2 * j_ + 3))
      xTransform_.Prepare(x_.data(), x_.size(), CyclicLength(2 * j_ + 3));
  }

  // For R < v B^kk, kk <= k: returns R div v and leaves R mod v in rem.
  Mag Divide(Mag& rem, size_t kk) {
    const size_t n = n_;
    if (Compare(rem, v_) < 0) return {};
    assert(kk < j_ || kk == n);
    const size_t s = n - 1 - (j_ - kk);
    Mag q = TopOfProduct(rem.data() + s, rem.size() - s, 2 * j_ - kk + 1);
    // diff = R - qe v modulo B^K (K = n + 2), in place over K limbs, or
    // modulo B^N - 1. Values below 5v leave the top limb zero; negative ones
    // of magnitude below 2v are at least B^K - 2v or B^N - 1 - 2v and fill it.
    bool negative;
    Mag diff;
    if (cycle_ == 0) {
      const size_t k = n + 2;
      diff.assign(k, 0);
      std::copy(rem.begin(), rem.begin() + std::ptrdiff_t(std::min(k, rem.size())), diff.begin());
      if (!q.empty()) {
        scratch_.resize(k);
        SchoolbookCopy().low(scratch_.data(), q.data(), q.size(), v_.data(), n, k);
        SubFrom(diff.data(), k, scratch_.data(), k);  // a borrow out is the wrap
      }
      negative = diff[k - 1] != 0;
      if (negative) {
        // B^K - diff: the complement of each limb, plus one.
        for (Limb& limb : diff) limb = kBase - 1 - limb;
        const Limb one = 1;
        AddTo(diff.data(), k, &one, 1);
      }
    } else {
      const size_t cycle = cycle_;
      Mag ring = Fold(rem, cycle);
      const size_t keptLow = std::min(low_, rem.size());
      const Mag lowOfRem(rem.begin(), rem.begin() + std::ptrdiff_t(keptLow));
      Mag().swap(rem);
      Mag product;
      if (!q.empty() && vTransform_.residues) {
        product = ZeroLimbs(cycle);
        if (q.size() <= cycle) {
          vTransform_.MulCyclic(product.data(), q.data(), q.size());
        } else {
          const Mag folded = Fold(q, cycle);
          vTransform_.MulCyclic(product.data(), folded.data(), folded.size());
        }
        TrimResidue(product, cycle);
      } else if (!q.empty()) {
        product = MulMod(q, v_, cycle);
      }
      diff = SubMod(std::move(ring), product, cycle);
      if (low_ == 0) {
        negative = diff.size() == cycle;  // at least B^N - 1 - 2v
        if (negative) diff = NinesMinus(std::move(diff), cycle);
      } else {
        // diff = X mod (B^N - 1) for X = R - qe v; its residue modulo B^w
        // from the low columns gives X modulo M = (B^N - 1) B^w > B^(n+1):
        // X = Xw + B^w Y with Y = (diff - Xw) B^-w, and B^-w = B^(N-w)
        // modulo B^N - 1 turns the limbs of diff - Xw w places down.
        const size_t w = low_;
        Mag xw(w, 0);
        std::copy(lowOfRem.begin(), lowOfRem.end(), xw.begin());
        if (!q.empty()) {
          scratch_.resize(w);
          SchoolbookCopy().low(scratch_.data(), q.data(), q.size(), v_.data(), n, w);
          SubFrom(xw.data(), w, scratch_.data(), w);  // a borrow out is the wrap
        }
        Mag t = xw;
        Trim(t);
        t = SubMod(diff, t, cycle);
        t.resize(cycle, 0);
        Mag z(w + cycle);
        std::copy(xw.begin(), xw.end(), z.begin());
        std::rotate_copy(t.begin(), t.begin() + std::ptrdiff_t(w), t.end(), z.begin() + std::ptrdiff_t(w));
        Trim(z);
        // Positive values are below 5v < B^(N+w-1); negative ones at least M - 2v.
        negative = z.size() == w + cycle;
        diff = negative ? Sub(ShiftUp(AllNines(cycle), w), z) : std::move(z);
      }
    }
    Trim(diff);
    int steps = 0;
    if (negative) {
      // R - qe v = -diff < 0: qe is too large.
      while (true) {
        q = Decrement(q);
        ++steps;
        if (Compare(diff, v_) <= 0) {
          diff = SubInPlace(FreshCopy(v_.data(), v_.size()), diff);
          break;
        }
        diff = SubInPlace(std::move(diff), v_);
      }
    }
    while (Compare(diff, v_) >= 0) {
      diff = SubInPlace(std::move(diff), v_);
      q = Add(q, Mag{1});
      ++steps;
    }
    assert(steps <= 4);
    (void)steps;
    rem = std::move(diff);
    return q;
  }

 private:
  // (t X) div B^shift for the limbs t[0 .. nt) (nt <= j + 1).
  Mag TopOfProduct(const Limb* t, size_t nt, size_t shift) const {
    const size_t length = nt + x_.size();
    Mag p;
    if (xTransform_.residues) {
      p = ZeroLimbs(xTransform_.length);
      xTransform_.MulCyclic(p.data(), t, nt);
      p.resize(length);  // the product is below B^length < B^N - 1: nothing wrapped
    } else if (shift >= 2 && std::min(nt, x_.size()) < CurrentCutoffs().karatsubaMul) {
      // By rows, only the columns from shift - 2 on: the estimate is then at
      // most one lower.
      const size_t from = shift - 2;
      if (from >= length) return {};
      p.resize(length - from);
      MulHighSchoolbook(p.data(), t, nt, x_.data(), x_.size(), from);
      p.erase(p.begin(), p.begin() + std::ptrdiff_t(std::min<size_t>(2, p.size())));
      Trim(p);
      return p;
    } else {
      p = ZeroLimbs(length);
      MulRaw(p.data(), t, nt, x_.data(), x_.size());
    }
    if (shift >= p.size()) return {};
    // The top part into a block of its own, not moved down within p.
    Mag top = FreshCopy(p.data() + shift, p.size() - shift);
    Trim(top);
    return top;
  }

  const Mag& v_;
  size_t n_, j_;
  Mag x_;
  Mag scratch_;  // the product with v by rows, reused from chunk to chunk
  size_t cycle_ = 0;  // 0: the products with v by their low columns
  size_t low_ = 0;    // w: the limbs below the cycle taken modulo B^w by rows
  LimbTransform vTransform_, xTransform_;
};

// The number of chunks for a quotient of L limbs below its top limb and a
// divisor of n limbs: chunks of at most n limbs, and more where the shorter
// reciprocal and products pay for the extra products with v, which they do
// from a quotient of about a third of the divisor on. Where the products go
// by rows, three chunks (the sweep in MagThresholds.h); where they take the
// transform, the count by a cost model: units of the forward transforms of
// one operand for the three primes, N log N for length N (a tenth more for
// lengths 3 * 2^k); measured, a product with one operand prepared costs 3.3
// such units and a plain product 4.2.
size_t ChooseChunks(size_t L, size_t n) {
  const size_t fewest = (L + n - 1) / n;
  const size_t least = CurrentCutoffs().chunkedQuotientPart * L >= n ? std::max<size_t>(fewest, 2) : fewest;
  if (!UseTransform(L / least + 1, n)) {
    size_t c = std::max<size_t>(least, CurrentCutoffs().rowChunks);
    while (c > fewest && L / c < CurrentCutoffs().shortestRowChunk) --c;
    return c;
  }
  auto transform = [](size_t length) {
    const size_t N = RingLength(length);
    double log = 0;
    for (size_t t = N; t > 1; t /= 2) ++log;
    return double(N) * log * (N % 3 == 0 ? 1.1 : 1.0);
  };
  constexpr double kPrepare = 1, kPrepared = 3.3, kPlain = 4.2;
  // The fewest chunks and a few more, and the counts whose chunks just fit
  // the next two shorter cycles of the reciprocal's products: a quotient of
  // many divisors' lengths in chunks of the divisor's length may leave the
  // cycle of 2n + 3 limbs half empty (1112 limbs take 3072), and chunks a
  // tenth shorter halve it.
  size_t candidates[6] = {least, least + 1, least + 2, least + 3, 0, 0};
  {
    const size_t kFewest = (L + least - 1) / least;
    size_t cycle = RingLength(2 * (kFewest < n ? kFewest + 1 : n) + 3);
    for (size_t i = 4; i < 6 && CycleFits(cycle); ++i) {
      const size_t threeQuarters = cycle / 4 * 3;
      cycle = CyclicLength(threeQuarters) == threeQuarters ? threeQuarters : cycle / 3 * 2;
      if (cycle < 16) break;
      const size_t k = (cycle - 5) / 2;  // 2 (k + 1) + 3 <= cycle
      candidates[i] = (L + k - 1) / k;
    }
  }
  size_t best = least;
  double bestCost = -1;
  for (const size_t c : candidates) {
    if (c == 0) continue;
    const size_t k = (L + c - 1) / c;
    if (!UseTransform(k + 1, n)) continue;
    const size_t j = k < n ? k + 1 : n;
    double cost = 0;
    for (size_t level = j; level > CurrentCutoffs().reciprocalBase; level -= (level - 1) / 2)
      cost += (kPrepare + 2 * kPrepared) * transform(level + 5);
    const bool keep = c >= CurrentCutoffs().keepReciprocalChunks;
    cost += (keep ? kPrepare + kPrepared * double(c) : kPlain * double(c)) * transform(2 * j + 3);
    cost += (kPrepare + kPrepared * double(c)) * transform(n + 2);
    if (bestCost < 0 || cost < bestCost) {
      best = c;
      bestCost = cost;
    }
  }
  return best;
}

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
  if (LongDivisionFor(n, quotientLimbs)) {
    DivModKnuth(q, r, u, v);
    return;
  }
  const size_t below = m - n;  // quotient limbs under the top one
  const size_t chunks = ChooseChunks(below, n);
  const size_t k = (below + chunks - 1) / chunks;
  ChunkDivider divider(v, k, chunks >= CurrentCutoffs().keepReciprocalChunks);
  Mag quotient = ZeroLimbs(quotientLimbs);
  // The top n limbs first: below B^n <= 2 v, so their quotient is 0 or 1.
  size_t pos = below;
  Mag rem = FreshCopy(u.data() + pos, n);
  Trim(rem);
  if (Compare(rem, v) >= 0) {
    rem = SubInPlace(std::move(rem), v);
    quotient[pos] = 1;
  }
  while (pos > 0) {
    const size_t c = std::min(k, pos);
    pos -= c;
    // rem B^c + u[pos .. pos + c): the chunk is below B^c, so the limbs
    // just line up.
    Mag next = ZeroLimbs(c + rem.size());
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
    if (c < CurrentCutoffs().longDivisionLastChunk) {
      Mag r2;
      DivModKnuth(qc, r2, rem, v);
      rem = std::move(r2);
    } else {
      qc = divider.Divide(rem, c);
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
    const Mag v = ScaledUp(b, f);
    Mag u = ScaledUp(a, f);
    DivNormalised(quotient, rem, u, v, &u);
  }
  if (f != 1) rem = ScaledDown(rem, f);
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
  if (detail::LongDivisionFor(b.size(), quotientLimbs)) return detail::DivModKnuth(q, r, a, b);
  detail::DivModNewton(q, r, a, b);
}

}  // namespace mag
