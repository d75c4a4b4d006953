// The half-gcd: Euclid's reduction of two long numbers by about half their
// length, at the cost of a few products, from the top halves of the numbers.
//
// The path. Subtracting the smaller number from the larger one, again and
// again, leads from (A, B) through every pair of Euclid's remainder sequence
// and through the pairs inside each quotient. A pair (a, b) lies on that path
// exactly when (A; B) = M (a; b) for a matrix M of non-negative integers with
// determinant +1 or -1 and a, b >= 0: such an M is a product of the matrices
// [[1, 1], [0, 1]] and [[1, 0], [1, 1]] (times a swap), each of which is one
// subtraction undone. The reduction keeps that M beside the pair.
//
// The target. Reduce(a, b, s) moves along the path to its last pair whose
// numbers are both at least B^s. There the difference of the two is below
// B^s: no subtraction can be made without leaving the bound.
//
// From the top. Cut a = a1 B^p + a0 and b = b1 B^p + b0 (a0, b0 < B^p), let
// the top parts (a1, b1) of n1 limbs be reduced to (x1, y1), both at least
// B^s1, with the matrix M. Then the whole numbers reduce by the same M to
//     M^-1 (a; b) = B^p (x1; y1) + M^-1 (a0; b0).
// The entries of M are below B^(n1 - s1) (a1 = m00 x1 + m01 y1 with
// x1, y1 >= B^s1), so each part of M^-1 (a0; b0), a difference of two
// products each below B^(n1 - s1 + p), is smaller than that in size. When
// 2 s1 >= n1 + 1, the results are above B^(p + s1) - B^(p + s1 - 1): both
// non-negative (still on the path) and at least B^(p + s1 - 1). With
// p + s1 >= s + 1 they have not passed the target.
//
// The recursion. For a of n limbs and s about n / 2, d = n - s limbs are to
// be removed. The first call reduces the top d limbs (p = s) by half their
// length, which leaves the numbers within a limb of B^(s + d/2), after at most
// two divisions for a large quotient in between. The second call takes the
// top 2 d2 limbs of what remains, d2 = its length - s, cut at p2 = s - d2, and
// reduces them down to B^(d2 + 1), so p2 + s1 = s + 1 again: the numbers end
// within a limb of B^s, and a few of Lehmer's steps reach the target. Both
// calls are on numbers of about n / 2 limbs; everything else is a bounded
// number of products of n limbs, which gives the M(n) log n of the whole.
//
// Lehmer's steps at the bottom take the bound into account (a step is taken
// only when the leading limbs prove that its remainder stays at least B^s),
// and a division in full precision takes over where they cannot: the largest
// q with a - q b >= B^s, which is the full quotient or one less.
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <functional>
#include <vector>
#include <utility>

#include "MagInternal.h"
#include "MagThresholds.h"
#include "MagWide.h"

namespace mag::detail {

namespace {

// Independent products side by side. Below the top of the recursion the
// products are shorter than the threads' size, so each ran on one thread,
// one after the other: where there are several and they come to
// parallelProducts limbs together, they go to the threads side by side, each
// on one thread. Longer ones run one after the other, each taking the threads.
bool SideBySide(size_t eachLimbs, size_t allLimbs) {
  return Threads() > 1 && allLimbs >= CurrentCutoffs().parallelProducts && ParallelPieces(eachLimbs) <= 1;
}

// body(i) for i < count, side by side when SideBySide says so.
void Each(size_t count, size_t eachLimbs, const std::function<void(size_t)>& body) {
  if (SideBySide(eachLimbs, count * eachLimbs)) return ParallelFor(count, body);
  for (size_t i = 0; i < count; ++i) body(i);
}

// out[i] = x f[i] for i < count. Where these products go to the transform,
// x's transform is taken once and kept: each product then transforms only
// its other factor and the result, two transforms where it would take three.
// The factors f[i] are padded to the longest of them for that. Kept, the
// transform pays from the shorter products on where a lone product would
// still take Karatsuba's steps (2 to 3 per cent of the gcd at 3000 to 11112
// limbs against the lone products' cut-off).
void MulShared(const Mag& x, const Mag* const* f, Mag* const* out, size_t count) {
  size_t n = 0;
  for (size_t i = 0; i < count; ++i) n = std::max(n, f[i]->size());
  const Cutoffs& cut = CurrentCutoffs();
  const size_t shorter = std::min(n, x.size()), longer = std::max(n, x.size());
  const bool keep = count >= 2 && UseTransform(n, x.size()) &&
                    longer <= cut.nttPiecesFrom * shorter && n + x.size() <= TransformCeiling();
  if (!keep) {
    for (size_t i = 0; i < count; ++i) *out[i] = Mul(x, *f[i]);
    return;
  }
  KeptFactor kept;
  kept.Prepare(x.data(), x.size(), n, cut.nttWrap);
  Mag padded;
  for (size_t i = 0; i < count; ++i) {
    if (f[i]->empty()) {
      out[i]->clear();
      continue;
    }
    padded.assign(f[i]->begin(), f[i]->end());
    padded.resize(n, 0);
    Mag r(n + x.size());
    kept.Multiply(r.data(), padded.data());
    Trim(r);
    *out[i] = std::move(r);
  }
}

// out[i][j] = x[i][0] y[0][j] + x[i][1] y[1][j], the product of two 2 x 2
// matrices, where the transform takes the products: every entry is
// transformed once, and each sum of two products takes one inverse
// transform, 12 transforms where products by one kept factor take 20. The
// cycle is a little shorter than the sums, the limbs past it come back from
// the sums' low limbs by rows (as KeptFactor does). False, out untouched,
// where the transform does not take them.
bool MulMatricesKept(const Mag (&x)[2][2], const Mag (&y)[2][2], Mag (&out)[2][2]) {
  size_t nx = 0, ny = 0;
  for (size_t i = 0; i < 2; ++i)
    for (size_t j = 0; j < 2; ++j) {
      nx = std::max(nx, x[i][j].size());
      ny = std::max(ny, y[i][j].size());
    }
  const Cutoffs& cut = CurrentCutoffs();
  // A sum of two products may carry into one limb more than each.
  const size_t sum = nx + ny + 1;
  if (!UseTransform(nx, ny) || std::max(nx, ny) > cut.nttPiecesFrom * std::min(nx, ny) ||
      sum > TransformCeiling())
    return false;
  const size_t length = std::max(WrappedLength(sum, cut.nttWrap), CyclicLength(std::max(nx, ny)));
  const size_t wrap = sum > length ? sum - length : 0;
  // A zero entry goes in as one zero limb: the loads copy from the limbs.
  static const Limb kZero = 0;
  auto prepare = [&](LimbTransform& t, const Mag& e) {
    t.Prepare(e.empty() ? &kZero : e.data(), std::max<size_t>(e.size(), 1), length);
  };
  LimbTransform tx[2][2], ty[2][2];
  Each(8, length, [&](size_t e) {
    const size_t i = e / 4, j = e / 2 % 2;
    if (e % 2 == 0)
      prepare(tx[i][j], x[i][j]);
    else
      prepare(ty[i][j], y[i][j]);
  });
  Mag r[2][2];
  Each(4, length, [&](size_t entry) {
    const size_t i = entry / 2, j = entry % 2;
    std::vector<Limb> cyclic(length), low(wrap), part(wrap);
    MulCyclicSum(cyclic.data(), tx[i][0], ty[0][j], tx[i][1], ty[1][j]);
    std::fill(low.begin(), low.end(), 0);
    for (size_t k = 0; k < 2 && wrap > 0; ++k) {
      const Mag &f = x[i][k], &g = y[k][j];
      if (f.empty() || g.empty()) continue;
      SchoolbookCopy().low(part.data(), f.data(), std::min(f.size(), wrap), g.data(),
                           std::min(g.size(), wrap), wrap);
      (void)AddTo(low.data(), wrap, part.data(), wrap);  // modulo B^wrap: no carry out
    }
    Mag& e = r[i][j];
    e.assign(length + wrap, 0);
    if (wrap == 0) {
      std::copy(cyclic.begin(), cyclic.end(), e.begin());
    } else if (!JoinWrapped(e.data(), cyclic.data(), length, low.data(), wrap)) {
      e = Add(Mul(x[i][0], y[0][j]), Mul(x[i][1], y[1][j]));  // the rare open case
    }
    Trim(e);
  });
  for (size_t i = 0; i < 2; ++i)
    for (size_t j = 0; j < 2; ++j) out[i][j] = std::move(r[i][j]);
  return true;
}

// The steps on binary words pay in the half-gcd's base from this many limbs
// above the floor (fewer: the conversions cost more than the passes save).
constexpr size_t kBinaryBaseFrom = 8;

// (A; B) = M (a; b) between the pair a reduction started from and the pair
// it reached; non-negative entries, determinant -1 when `negative`.
struct Matrix {
  Mag m[2][2] = {{Mag{1}, Mag{}}, {Mag{}, Mag{1}}};
  bool negative = false;

  // With non-negative entries and determinant +-1, zeros off the diagonal
  // leave only the identity.
  bool IsIdentity() const { return m[0][1].empty() && m[1][0].empty(); }

  // The pair swapped: M [[0, 1], [1, 0]].
  void SwapColumns() {
    std::swap(m[0][0], m[0][1]);
    std::swap(m[1][0], m[1][1]);
    negative = !negative;
  }

  // a replaced by a - q b: M [[1, q], [0, 1]].
  void AddMultipleToSecondColumn(const Mag& q) {
    const bool one = q.size() == 1 && q[0] == 1;
    for (auto& row : m) row[1] = one ? Add(row[1], row[0]) : Add(row[1], Mul(row[0], q));
  }

  // M T for T = [[t00, t01], [t10, t11]], entries below 2^31: both entries
  // of a row in one pass, in place. A term t u_i + t' v_i is below
  // 2 * 2^31 * 10^9, the carry below 2^33: 64 bits hold the sum, and the
  // last carry takes at most two more limbs.
  void MulRight(uint64_t t00, uint64_t t01, uint64_t t10, uint64_t t11) {
    for (auto& row : m) {
      Mag& u = row[0];
      Mag& v = row[1];
      const size_t n = std::max(u.size(), v.size());
      u.resize(n + 2, 0);
      v.resize(n + 2, 0);
      uint64_t cu = 0, cv = 0;
      for (size_t i = 0; i < n + 2; ++i) {
        const uint64_t ui = u[i], vi = v[i];
        const uint64_t tu = t00 * ui + t10 * vi + cu, tv = t01 * ui + t11 * vi + cv;
        cu = tu / kBase;
        cv = tv / kBase;
        u[i] = Limb(tu - cu * kBase);
        v[i] = Limb(tv - cv * kBase);
      }
      assert(cu == 0 && cv == 0);
      Trim(u);
      Trim(v);
    }
    if (t00 * t11 < t01 * t10) negative = !negative;
  }

  // Each entry of t meets both rows: its transform serves two products.
  void MulRight(const Matrix& t) {
    if (MulMatricesKept(m, t.m, m)) {
      negative = negative != t.negative;
      return;
    }
    Mag p[2][2][2];  // p[k][j][i] = m[i][k] t[k][j]
    size_t longest = 0;
    for (const auto& row : m)
      for (const Mag& e : row) longest = std::max(longest, e.size());
    for (const auto& row : t.m)
      for (const Mag& e : row) longest = std::max(longest, 2 * e.size());
    Each(4, 2 * longest, [&](size_t kj) {
      const size_t k = kj / 2, j = kj % 2;
      const Mag* f[2] = {&m[0][k], &m[1][k]};
      Mag* out[2] = {&p[k][j][0], &p[k][j][1]};
      MulShared(t.m[k][j], f, out, 2);
    });
    for (size_t i = 0; i < 2; ++i)
      for (size_t j = 0; j < 2; ++j) m[i][j] = Add(p[0][j][i], p[1][j][i]);
    negative = negative != t.negative;
  }
};

// One division step on a >= b, both at least B^s: a is replaced by a - q b
// for the largest q that keeps it at least B^s. True when that was the full
// quotient (the pair is then swapped into order and may go on); false when
// the pair has reached its target (q one less than the quotient, or none).
bool StepAbove(Mag& a, Mag& b, size_t s, Matrix* m) {
  Mag q, r;
  // The commonest quotient, 1 (four in ten of Euclid's), by one subtraction
  // where the top limbs make it likely; the division otherwise.
  if (a.size() == b.size() && a.back() / 2 < b.back()) {
    r = Sub(a, b);
    if (Compare(r, b) < 0)
      q = Mag{1};
    else
      DivMod(q, r, a, b);
  } else {
    DivMod(q, r, a, b);
  }
  if (r.size() > s) {
    if (m) {
      m->AddMultipleToSecondColumn(q);
      m->SwapColumns();
    }
    a = std::move(b);
    b = std::move(r);
    return true;
  }
  // r < B^s: with one multiple of b less, a - q b = r + b >= b. Its
  // difference to b is r, so no further subtraction keeps the bound.
  q = Sub(q, Mag{1});
  if (!q.empty()) {
    if (m) m->AddMultipleToSecondColumn(q);
    a = Add(r, b);
  }
  return false;
}

// Lehmer's steps kept at least B^s, then divisions, until the target. Long
// enough numbers take the steps on binary words first (62-bit cofactors, no
// split of the terms at the base), as far as those prove the floor; the steps
// in limbs take the last few and every large quotient.
void ReduceBase(Mag& a, Mag& b, size_t s, Matrix* m, const GcdCutoffs& cutoffs) {
  bool wordsTried = false;
  for (;;) {
    assert(b.size() > s && Compare(a, b) >= 0);
    if (!wordsTried && cutoffs.binaryGcdBelow != 0 && b.size() >= cutoffs.binaryGcdFrom &&
        b.size() >= s + kBinaryBaseFrom) {
      wordsTried = true;
      Matrix t;
      if (GcdReduceBinaryAbove(a, b, s, t.m, t.negative)) {
        if (m) {
          if (m->IsIdentity())
            *m = std::move(t);
          else
            m->MulRight(t);
        }
        continue;
      }
    }
    LehmerCofactors f;
    if (FindLehmerCofactors(a, b, s, f)) {
      ApplyLehmerCofactors(a, b, f);
      // (a; b) = [[|D|, |B|], [|C|, |A|]] (a'; b') undoes (A a + B b, C a + D b).
      if (m)
        m->MulRight(uint64_t(std::llabs(f.d)), uint64_t(std::llabs(f.b)), uint64_t(std::llabs(f.c)),
                    uint64_t(std::llabs(f.a)));
      continue;
    }
    if (!StepAbove(a, b, s, m)) return;
    wordsTried = false;
  }
}

// B^p h + u - v, known to be non-negative: in one number, without the
// shifted copy and the sum between.
Mag ShiftedSum(const Mag& h, size_t p, const Mag& u, const Mag& v) {
  const size_t n = std::max({h.empty() ? 0 : h.size() + p, u.size(), v.size()}) + 1;
  Mag r(n, 0);
  std::copy(u.begin(), u.end(), r.begin());
  if (!h.empty()) {
    [[maybe_unused]] const Limb carry = AddTo(r.data() + p, n - p, h.data(), h.size());
    assert(carry == 0);
  }
  [[maybe_unused]] const Limb borrow = SubFrom(r.data(), n, v.data(), v.size());
  assert(borrow == 0);
  Trim(r);
  Checkpoint(2 * n);
  return r;
}

// x <- x + B^p h modulo B^L - 1 (x of L limbs, p <= L, h shorter than
// 2 L - p): the limbs of h past the top come round to the bottom, and so does
// each carry out of the top, as B^L is 1 there.
void AddRotated(Limb* x, size_t length, const Mag& h, size_t p) {
  const size_t first = std::min(h.size(), length - p);
  Limb carry = first == 0 ? 0 : AddTo(x + p, length - p, h.data(), first);
  if (h.size() > first) carry += AddTo(x, length, h.data() + first, h.size() - first);
  while (carry != 0) {
    const Limb c = carry;
    carry = AddTo(x, length, &c, 1);
  }
}

// (a'; b') = B^p (x1; y1) + t^-1 (a0; b0) where the transform takes the
// products. Each number is B^p h + u f - v g, and -g is B^L - 1 - g modulo
// B^L - 1: with the two subtracted entries given as those complements, each
// number is one summed product whose coefficients are all non-negative (and
// within the bound the summed product takes: a factor of L limbs meets one of
// p). Six forward transforms (a0, b0 and the
// four entries, each entry in one product) and two inverse ones, where the
// products by the kept a0 and b0 take ten. The cycle covers the numbers'
// bound, the limbs past it come back from the low limbs as in KeptFactor.
// False, outputs untouched, where the transform does not take the products
// or in the rare open case of the join.
bool ApplyInverseSummed(const Mag& a0, const Mag& b0, size_t p, const Mag& x1, const Mag& y1,
                        const Matrix& t, size_t old, Mag& ra, Mag& rb) {
  size_t e = 0;
  for (const auto& row : t.m)
    for (const Mag& x : row) e = std::max(e, x.size());
  const Cutoffs& cut = CurrentCutoffs();
  const size_t shorter = std::min(e, p), longer = std::max(e, p);
  if (shorter == 0 || !UseTransform(e, p) || longer > cut.nttPiecesFrom * shorter) return false;
  // Both numbers are at most the larger one before (no step of the path
  // makes the pair's larger number grow), and below B^p (h + 1) + B^(p + e).
  const size_t bound = std::min(old, std::max({x1.size(), y1.size(), e}) + p + 1);
  if (bound > TransformCeiling()) return false;
  const size_t length = std::max(WrappedLength(bound, cut.nttWrap), CyclicLength(longer));
  const size_t wrap = bound > length ? bound - length : 0;

  // The six transforms, and then the two numbers, are independent: side by
  // side on the threads where Each would take them so, each side with its
  // own buffers (one set, shared in turn, on one thread).
  const bool apart = SideBySide(length, 6 * length);
  auto each = [&](size_t count, const std::function<void(size_t)>& body) {
    if (apart) return ParallelFor(count, body);
    for (size_t i = 0; i < count; ++i) body(i);
  };
  struct Buffers {
    std::vector<Limb> scratch, low, part;
  };
  Buffers sets[2];
  for (size_t i = 0; i < (apart ? 2 : 1); ++i) sets[i] = {std::vector<Limb>(length), std::vector<Limb>(wrap),
                                                         std::vector<Limb>(wrap)};
  auto buffers = [&](size_t i) -> Buffers& { return sets[apart ? i : 0]; };

  static const Limb kZero = 0;
  auto prepare = [&](LimbTransform& tr, const Mag& x) {
    tr.Prepare(x.empty() ? &kZero : x.data(), std::max<size_t>(x.size(), 1), length);
  };
  auto prepareNegated = [&](LimbTransform& tr, const Mag& x, std::vector<Limb>& scratch) {
    std::fill(scratch.begin(), scratch.end(), kBase - 1);
    for (size_t i = 0; i < x.size(); ++i) scratch[i] = kBase - 1 - x[i];
    tr.Prepare(scratch.data(), length, length);
  };
  // Without the sign: a' = B^p x1 + a0 t11 - b0 t01, b' = B^p y1 + b0 t00 -
  // a0 t10; with it, each difference turned round. The two negated entries
  // are the off-diagonal ones (without the sign) or the diagonal ones (with
  // it), one in each row: the one in row i takes buffer set i.
  LimbTransform ta0, tb0, te[2][2];
  const bool negative = t.negative;
  each(6, [&](size_t k) {
    if (k == 0) return prepare(ta0, a0);
    if (k == 1) return prepare(tb0, b0);
    const size_t i = (k - 2) / 2, j = (k - 2) % 2;
    if ((i != j) != negative)
      prepareNegated(te[i][j], t.m[i][j], buffers(i).scratch);
    else
      prepare(te[i][j], t.m[i][j]);
  });
  struct Term {
    const Mag& x;
    const LimbTransform& tx;
    uint64_t rx;
    const Mag& entry;
    const LimbTransform& te;
  };
  const uint64_t r0 = ResidueM61(a0.data(), a0.size()), r1 = ResidueM61(b0.data(), b0.size());
  auto lowProduct = [&](const Term& term, std::vector<Limb>& part) {
    std::fill(part.begin(), part.end(), 0);
    const Mag &x = term.x, &y = term.entry;
    if (!x.empty() && !y.empty())
      SchoolbookCopy().low(part.data(), x.data(), std::min(x.size(), wrap), y.data(),
                           std::min(y.size(), wrap), wrap);
  };
  // B^p h + x f - y g from the cyclic sum x f + y (B^L - 1 - g) and the low
  // limbs of the same, formed apart modulo B^wrap.
  auto side = [&](const Mag& h, const Term& plus, const Term& minus, Buffers& set, Mag& out) {
    std::vector<Limb>& scratch = set.scratch;
    std::vector<Limb>& low = set.low;
    std::vector<Limb>& part = set.part;
    MulCyclicSum(scratch.data(), plus.tx, plus.te, minus.tx, minus.te);
    AddRotated(scratch.data(), length, h, p);
    if (wrap > 0) {
      lowProduct(plus, part);
      std::copy(part.begin(), part.end(), low.begin());
      lowProduct(minus, part);
      (void)SubFrom(low.data(), wrap, part.data(), wrap);  // modulo B^wrap
      if (p < wrap && !h.empty())
        (void)AddTo(low.data() + p, wrap - p, h.data(), std::min(h.size(), wrap - p));
    }
    Mag r(length + wrap, 0);
    if (!JoinWrapped(r.data(), scratch.data(), length, low.data(), wrap)) return false;
    Trim(r);
    CheckShiftedDifference(r, ResidueM61(h.data(), h.size()), p, plus.rx,
                           ResidueM61(plus.entry.data(), plus.entry.size()), minus.rx,
                           ResidueM61(minus.entry.data(), minus.entry.size()));
    out = std::move(r);
    return true;
  };
  const Term a11{a0, ta0, r0, t.m[1][1], te[1][1]}, b01{b0, tb0, r1, t.m[0][1], te[0][1]};
  const Term b00{b0, tb0, r1, t.m[0][0], te[0][0]}, a10{a0, ta0, r0, t.m[1][0], te[1][0]};
  Mag x, y;
  bool joined[2] = {false, false};
  each(2, [&](size_t k) {
    if (k == 0)
      joined[0] = negative ? side(x1, b01, a11, buffers(0), x) : side(x1, a11, b01, buffers(0), x);
    else
      joined[1] = negative ? side(y1, a10, b00, buffers(1), y) : side(y1, b00, a10, buffers(1), y);
  });
  if (!joined[0] || !joined[1]) return false;
  ra = std::move(x);
  rb = std::move(y);
  return true;
}

// The whole numbers (a, b) reduced by the matrix t that took their top parts
// (above B^p) to (x1, y1): B^p (x1; y1) + t^-1 (a0; b0), where
// t^-1 = +-[[t11, -t01], [-t10, t00]]. Put back in order, with t's columns.
void ApplyInverse(Mag& a, Mag& b, size_t p, const Mag& x1, const Mag& y1, Matrix& t) {
  const Mag a0 = Slice(a, 0, p), b0 = Slice(b, 0, p);
  Mag ra, rb;
  if (ApplyInverseSummed(a0, b0, p, x1, y1, t, a.size(), ra, rb)) {
    a = std::move(ra);
    b = std::move(rb);
  } else {
    // a0 and b0 meet two entries each: their transforms serve both.
    Mag a11, a10, b01, b00;
    size_t longest = 0;
    for (const auto& row : t.m)
      for (const Mag& e : row) longest = std::max(longest, e.size());
    Each(2, 2 * (p + longest), [&](size_t half) {
      if (half == 0) {
        const Mag* f[2] = {&t.m[1][1], &t.m[1][0]};
        Mag* out[2] = {&a11, &a10};
        MulShared(a0, f, out, 2);
      } else {
        const Mag* f[2] = {&t.m[0][1], &t.m[0][0]};
        Mag* out[2] = {&b01, &b00};
        MulShared(b0, f, out, 2);
      }
    });
    // Both results are non-negative (see the bound at the top of the file).
    if (!t.negative) {
      a = ShiftedSum(x1, p, a11, b01);
      b = ShiftedSum(y1, p, b00, a10);
    } else {
      a = ShiftedSum(x1, p, b01, a11);
      b = ShiftedSum(y1, p, a10, b00);
    }
  }
  if (Compare(a, b) < 0) {
    std::swap(a, b);
    t.SwapColumns();
  }
}

// The reduction to the target of s; m, when given, starts as the identity
// and ends as the matrix of the reduction.
void Reduce(Mag& a, Mag& b, size_t s, Matrix* m, const GcdCutoffs& cutoffs) {
  assert(Compare(a, b) >= 0);
  if (b.size() <= s) return;
  const size_t d = a.size() - s;
  if (d < cutoffs.halfGcdBase) {
    ReduceBase(a, b, s, m, cutoffs);
    return;
  }

  // The top d limbs by half their length: p = s, s1 = d / 2 + 1.
  const size_t s1 = d / 2 + 1;
  {
    Mag a1 = DropLow(a, s), b1 = DropLow(b, s);
    Matrix m1;
    Reduce(a1, b1, s1, &m1, cutoffs);
    if (!m1.IsIdentity()) {
      ApplyInverse(a, b, s, a1, b1, m1);
      if (m) *m = std::move(m1);
    }
  }
  // The numbers differ by less than about B^(s + s1); a large quotient
  // between them is taken by division.
  while (a.size() > s + s1 + 1) {
    if (!StepAbove(a, b, s, m)) return;
  }

  // The top 2 d2 limbs down to d2 + 1: p2 + s1 = s + 1.
  const size_t d2 = a.size() - s;
  if (d2 >= 2 && d2 <= s) {
    const size_t p2 = s - d2;
    Mag a1 = DropLow(a, p2), b1 = DropLow(b, p2);
    Matrix m2;
    Reduce(a1, b1, d2 + 1, &m2, cutoffs);
    if (!m2.IsIdentity()) {
      ApplyInverse(a, b, p2, a1, b1, m2);
      if (m) m->MulRight(m2);
    }
  }
  ReduceBase(a, b, s, m, cutoffs);
}

}  // namespace

void HalfGcdReduce(Mag& a, Mag& b, size_t s, const GcdCutoffs& cutoffs) {
  Reduce(a, b, s, nullptr, cutoffs);
}

}  // namespace mag::detail
