// The modular power a^n mod m on magnitudes: exponentiation from the top bit
// in windows of a few bits, with Montgomery products (MagModPowCore.h) for
// moduli prime to 10 of up to Cutoffs::montgomeryMax limbs and with
// remainders through the modulus's reciprocal otherwise, from
// Cutoffs::keptTransformPowMod limbs on with the transforms of the reciprocal
// and of the modulus made once for all steps. This file also
// holds the portable copy of the Montgomery products and the choice of the
// copy the processor runs.
#define MAG_NTT_VARIANT portable
#include "MagModPowCore.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>
#include <vector>

#include "MagThresholds.h"
#include "MagVariants.h"
#include "MagWide.h"

namespace mag::detail {

#if defined(MAG_NTT_X86_VARIANTS)
#define MAG_DECLARE_MONTGOMERY_COPY(ns) \
  namespace ns {                        \
  MAG_MONTGOMERY_ENTRY_POINTS(MAG_DECLARE_ENTRY_POINT)        \
  }
MAG_X86_VARIANTS(MAG_DECLARE_MONTGOMERY_COPY)
#undef MAG_DECLARE_MONTGOMERY_COPY
#endif

namespace montgomery {

namespace {

#define MAG_MONTGOMERY_COPY(ns) \
  Functions { ns::MontMulImpl, ns::MontSqrImpl, ns::MulSmallImpl, ns::MontReduceImpl }

// The copy for an instruction set, or false when it cannot run here.
bool CopyFor(NttInstructionSet set, Functions& copy) {
  if (!ResolveInstructionSet(set)) return false;
#if defined(MAG_NTT_X86_VARIANTS)
  if (set == NttInstructionSet::kAvx512) {
    copy = MAG_MONTGOMERY_COPY(avx512);
    return true;
  }
  if (set == NttInstructionSet::kAvx2) {
    copy = MAG_MONTGOMERY_COPY(avx2);
    return true;
  }
#endif
  copy = MAG_MONTGOMERY_COPY(portable);
  return true;
}

#undef MAG_MONTGOMERY_COPY

Functions Best() {
  Functions copy{};
  CopyFor(NttInstructionSet::kBest, copy);
  return copy;
}

Functions& Chosen() {
  static Functions chosen = Best();
  return chosen;
}

}  // namespace

const Functions& Copy() { return Chosen(); }

bool UseCopy(NttInstructionSet set) { return CopyFor(set, Chosen()); }

void BuildModulusCopies(std::vector<uint64_t>& storage, const uint64_t*& copies, const Limb* n, size_t k) {
  const size_t length = CopyLength(k);
  storage.assign(8 * length + 8, 0);
  uint64_t* p = reinterpret_cast<uint64_t*>((reinterpret_cast<uintptr_t>(storage.data()) + 63) & ~uintptr_t(63));
  for (size_t s = 0; s < 8; ++s) std::copy(n, n + k, p + s * length + 8 + s);
  copies = p;
}

uint32_t NegInverse(uint32_t x) {
  assert(x % 2 != 0 && x % 5 != 0);
  // Newton's step y <- y (2 - x y) doubles the decimal digits of the inverse
  // that are right: one digit from the table, then 2, 4, 8, 16 >= 9.
  static constexpr uint64_t kInverseMod10[10] = {0, 1, 0, 7, 0, 0, 0, 3, 0, 9};
  const uint64_t xm = x % kBase;
  uint64_t y = kInverseMod10[xm % 10];
  for (int i = 0; i < 4; ++i) {
    const uint64_t xy = xm * y % kBase;
    y = y * ((kBase + 2 - xy) % kBase) % kBase;
  }
  assert(xm * y % kBase == 1);
  return uint32_t((kBase - y) % kBase);
}

Mag FriendlyMultiple(const Mag& m) {
  // Newton's step w <- w (2 + m w) keeps m w = -1 and doubles the limbs
  // where it holds: from one limb to two, then four.
  const auto low = [](const Mag& x, size_t limbs) { return Slice(x, 0, limbs); };
  Mag w{NegInverse(m[0])};
  for (size_t limbs = 2; limbs <= 4; limbs *= 2)
    w = low(Mul(w, low(Add(Mul(low(m, limbs), w), Mag{2}), limbs)), limbs);
  Mag n = Mul(m, w);
  assert(n.size() >= 4 && n[0] == kBase - 1 && n[1] == kBase - 1 && n[2] == kBase - 1 &&
         n[3] == kBase - 1);
  return n;
}

}  // namespace montgomery

namespace {

// r[0 .. n) = x - y - borrow over n limbs each, returning the borrow out;
// without branches, as the borrows of random limbs come at random. r may be
// x or y.
uint32_t SubInto(Limb* r, const Limb* x, const Limb* y, size_t n, uint32_t borrow = 0) {
  for (size_t j = 0; j < n; ++j) {
    const int64_t d = int64_t(x[j]) - int64_t(y[j]) - int64_t(borrow);
    borrow = uint32_t(uint64_t(d) >> 63);
    r[j] = Limb(d + (int64_t(kBase) & -int64_t(borrow)));
  }
  return borrow;
}

// r[0 .. n) = x + y + carry, returning the carry out; r may be x or y.
uint32_t AddInto(Limb* r, const Limb* x, const Limb* y, size_t n, uint32_t carry = 0) {
  for (size_t j = 0; j < n; ++j) {
    const uint32_t v = x[j] + y[j] + carry;
    carry = v >= kBase;
    r[j] = v - (kBase & -carry);
  }
  return carry;
}

// x[0 .. n) -= borrow (0 or 1) rippling up; returns the borrow out.
uint32_t Decrement(Limb* x, size_t n, uint32_t borrow) {
  for (size_t j = 0; j < n && borrow; ++j) {
    borrow = x[j] == 0;
    x[j] = borrow ? kBase - 1 : x[j] - 1;
  }
  return borrow;
}

}  // namespace

namespace {

// x <- x s mod d for x below d (k limbs, leading zeros allowed) and one limb
// s: the quotient, below B, is guessed from the top three limbs in double
// precision (within one of the true one, as those limbs carry the value of d
// to better than 1 in B^2), x s - q d is formed in one pass with a signed
// carry, and the guess is put right by adding or subtracting d.
class SmallFactorReducer {
 public:
  SmallFactorReducer(const Limb* d, size_t k) : d_(d), k_(k) {
    if (k_ >= 3) {
      const double top = (double(d[k - 1]) * kBase + d[k - 2]) * kBase + d[k - 3];
      inverse_ = 1.0 / top;
    } else {
      value_ = k_ == 2 ? uint64_t(d[1]) * kBase + d[0] : d[0];
    }
  }

  void Apply(Limb* x, Limb s) const {
    if (k_ < 3) {
      // d < 10^18: exact in 128 bits.
      uint64_t v = k_ == 2 ? uint64_t(x[1]) * kBase + x[0] : x[0];
      v = uint64_t(U128(v) * s % value_);
      x[0] = Limb(v % kBase);
      if (k_ == 2) x[1] = Limb(v / kBase);
      return;
    }
    const size_t k = k_;
    const double top = (double(x[k - 1]) * kBase + x[k - 2]) * kBase + x[k - 3];
    double guess = std::floor(top * s * inverse_);
    guess = std::min(std::max(guess, 0.0), double(kBase - 1));
    const uint64_t q = uint64_t(guess);
    // Each limb of x s - q d lies within 10^18 of zero, the carry within
    // 2 * 10^9, so the sum stays far inside int64.
    int64_t carry = 0;
    for (size_t j = 0; j < k; ++j) {
      x[j] = FloorAtBase(int64_t(uint64_t(x[j]) * s) - int64_t(q * d_[j]) + carry, carry);
    }
    // x + carry B^k is x s - q d; a guess one too large leaves it below zero,
    // one too small leaves it at d or above.
    while (carry < 0) carry += AddTo(x, k, d_, k);
    while (carry > 0 || !Below(x)) carry -= SubFrom(x, k, d_, k);
  }

 private:
  bool Below(const Limb* x) const {
    for (size_t j = k_; j-- > 0;)
      if (x[j] != d_[j]) return x[j] < d_[j];
    return false;
  }

  const Limb* d_;
  size_t k_;
  double inverse_ = 0;
  uint64_t value_ = 0;
};

// The arithmetic modulo m in two forms, for one exponentiation loop. Each
// keeps its numbers in a form of its own (Enter, Leave) and offers the
// square, the product, and the product with one limb.

// Numbers modulo N = m (-1/m mod B^4), a multiple of m with N = -1 mod B^4, in
// Montgomery form x B^k mod N (k the limbs of N), always below N; Leave
// reduces modulo m.
class MontgomeryArithmetic {
 public:
  using Number = std::vector<Limb>;

  explicit MontgomeryArithmetic(const Mag& m)
      : m_(m),
        n_(montgomery::FriendlyMultiple(m)),
        work_(montgomery::WorkWords(n_.size())),
        f_(montgomery::Copy()) {
    c_.k = n_.size();
    c_.n = n_.data();
    c_.copyLength = montgomery::CopyLength(c_.k);
    c_.topInverse = 1.0 / ((double(n_[c_.k - 1]) * kBase + n_[c_.k - 2]) * kBase + n_[c_.k - 3]);
    montgomery::BuildModulusCopies(copies_, c_.copies, n_.data(), c_.k);
  }

  Number Enter(const Mag& x) {
    if (x.size() == 1) {
      // x R mod N from R mod N = (B^(k-1) B/2 mod N) 2 mod N, by products
      // with one limb.
      Number r(c_.k, 0);
      r[c_.k - 1] = 1;
      f_.mulSmall(r.data(), kBase / 2, c_, work_.data());
      f_.mulSmall(r.data(), 2, c_, work_.data());
      f_.mulSmall(r.data(), x[0], c_, work_.data());
      return r;
    }
    Mag q, r;
    DivMod(q, r, ShiftUp(x, c_.k), n_);
    r.resize(c_.k, 0);
    return r;
  }
  Mag Leave(const Number& x) {
    Number r(c_.k);
    f_.reduce(r.data(), x.data(), c_, work_.data());
    Trim(r);
    Mag q, rem;
    DivMod(q, rem, r, m_);  // a quotient below B
    return rem;
  }
  void Square(Number& x) { f_.sqr(x.data(), x.data(), c_, work_.data()); }
  void Multiply(Number& x, const Number& y) { f_.mul(x.data(), x.data(), y.data(), c_, work_.data()); }
  // x s B^k / B^k: the form keeps a factor of one limb as it is.
  void MultiplySmall(Number& x, Limb s) { f_.mulSmall(x.data(), s, c_, work_.data()); }

 private:
  Mag m_, n_;
  std::vector<uint64_t> copies_;
  std::vector<uint64_t> work_;
  montgomery::Context c_;
  const montgomery::Functions& f_;
};

// Plain residues below the multiple v = f m of the modulus whose top limb is
// at least B / 2, the wide range of the Modulus that keeps the reciprocal;
// Leave reduces them below m.
class ReciprocalArithmetic {
 public:
  using Number = Mag;

  explicit ReciprocalArithmetic(const Mag& m)
      : m_(m), mod_(m), v_(MulSmall(m, kBase / (m.back() + 1))), small_(v_.data(), v_.size()) {}
  Number Enter(const Mag& x) const {
    Mag q, r;
    DivMod(q, r, x, m_);
    return r;
  }
  Mag Leave(const Number& x) const { return mod_.Finish(x); }
  void Square(Number& x) const { x = mod_.ReduceWide(Sqr(x)); }
  void Multiply(Number& x, const Number& y) const { x = mod_.ReduceWide(Mul(x, y)); }
  void MultiplySmall(Number& x, Limb s) const {
    x.resize(v_.size(), 0);
    small_.Apply(x.data(), s);
    Trim(x);
  }

 private:
  Mag m_;
  Modulus mod_;
  Mag v_;
  SmallFactorReducer small_;
};

// x[0 .. length) folded modulo B^L - 1 for L = length: the limbs from L up
// added onto the bottom, a carry out of the top going round again.
void FoldInto(Limb* r, size_t length, const Limb* x, size_t nx) {
  const size_t first = std::min(nx, length);
  std::copy(x, x + first, r);
  std::fill(r + first, r + length, 0u);
  for (size_t at = length; at < nx; at += length) {
    const size_t here = std::min(length, nx - at);
    uint32_t carry = AddInto(r, r, x + at, here);
    for (size_t j = here; j < length && carry; ++j) {
      carry = r[j] == kBase - 1;
      r[j] = carry ? 0 : r[j] + 1;
    }
    // The carry out of the top is B^L = 1: it goes round to the bottom,
    // and only once (the sum less B^L is at most B^L - 2).
    for (size_t j = 0; j < length && carry; ++j) {
      carry = r[j] == kBase - 1;
      r[j] = carry ? 0 : r[j] + 1;
    }
  }
}

// a = a - b modulo B^L - 1 for a, b of L limbs: a borrow out of the top takes
// one from the bottom, which then cannot borrow again (a + B^L - b >= 1).
void SubCyclic(Limb* a, const Limb* b, size_t length) {
  if (SubInto(a, a, b, length) != 0) Decrement(a, length, 1);
}

// Residues below the same multiple v = f m as ReciprocalArithmetic's, each
// of exactly n limbs (v's), reduced with the reciprocal X of v: of a product
// T < v^2, the quotient estimate q = ((T div B^(n-1)) X) div B^(n+1) is at
// most three below T div v (DivBlock), so the remainder T - q v is below 4v
// < B^(n+1). Both products have a fixed factor, X and v, whose transforms are
// made once, and neither is formed in full: the first at a cyclic length
// below its own with the wrapped limbs from a short product by rows
// (KeptFactor), the second the same way from the remainder's bound, as
// (T - q v) mod (B^L - 1) and (T - q v) mod B^w with L + w = n + 1. The
// squares and products themselves are the ladder's (which wraps them onto a
// shorter transform length by itself).
class KeptTransformArithmetic {
 public:
  using Number = std::vector<Limb>;

  explicit KeptTransformArithmetic(const Mag& m)
      : m_(m), v_(MulSmall(m, kBase / (m.back() + 1))), n_(v_.size()), small_(v_.data(), n_) {
    const size_t n = n_;
    const Mag x = Reciprocal(v_);
    reciprocal_.Prepare(x.data(), x.size(), n + 1, n);
    ring_ = WrappedLength(n + 1, n);
    ringWrap_ = n + 1 > ring_ ? n + 1 - ring_ : 0;
    std::vector<Limb> folded(ring_);  // v may be longer than the cycle
    FoldInto(folded.data(), ring_, v_.data(), n);
    modulus_.Prepare(folded.data(), ring_, ring_);
    product_.resize(2 * n);
    low_.resize(ringWrap_);
    quotient_.resize(n + 1 + x.size());
    rest_.resize(ring_);
    qv_.resize(ring_);
    qFolded_.resize(ring_);
    remainder_.resize(ring_ + ringWrap_);
    qvLow_.resize(ringWrap_);
  }

  // Whether the transform takes every product of a modulus of n limbs.
  static bool Fits(size_t n) {
    const size_t longest = TransformCeiling();
    return 2 * n + 2 <= longest && CyclicLength(2 * n + 2) <= longest;
  }

  Number Enter(const Mag& x) const {
    Mag q, r;
    DivMod(q, r, x, m_);
    r.resize(n_, 0);
    return r;
  }
  Mag Leave(const Number& x) const {
    Mag r(x.begin(), x.end());
    Trim(r);
    if (Compare(r, m_) < 0) return r;
    Mag q, rem;
    DivMod(q, rem, r, m_);  // a quotient below f: one limb
    return rem;
  }
  void Square(Number& x) {
    SqrRaw(product_.data(), x.data(), n_);
    Reduce(x);
  }
  void Multiply(Number& x, const Number& y) {
    MulRaw(product_.data(), x.data(), n_, y.data(), n_);
    Reduce(x);
  }
  void MultiplySmall(Number& x, Limb s) const { small_.Apply(x.data(), s); }

 private:
  // x = product_ mod v, below v.
  void Reduce(Number& x) {
    const size_t n = n_, ring = ring_, w = ringWrap_;
    const Limb* t = product_.data();
    if (std::all_of(t + n, t + 2 * n, [](Limb l) { return l == 0; }) && Below(t)) {
      // Below v already (the first squares of a small power): nothing to
      // reduce, and a quotient product that small would take JoinWrapped's
      // open case.
      std::copy(t, t + n, x.begin());
      return;
    }
    reciprocal_.Multiply(quotient_.data(), t + (n - 1));
    const Limb* q = quotient_.data() + (n + 1);
    size_t nq = quotient_.size() - (n + 1);
    while (nq > 0 && q[nq - 1] == 0) --nq;
    // (T - q v) mod (B^L - 1), q folded below L limbs first.
    Limb* rest = rest_.data();
    FoldInto(rest, ring, t, 2 * n);
    if (nq > 0) {
      FoldInto(qFolded_.data(), ring, q, nq);
      modulus_.MulCyclic(qv_.data(), qFolded_.data(), ring);
      SubCyclic(rest, qv_.data(), ring);
    }
    // (T - q v) mod B^w from the low limbs of q v, and the remainder below
    // B^(L+w) from both.
    Limb* low = low_.data();
    std::copy(t, t + w, low);
    if (w > 0 && nq > 0) {
      SchoolbookCopy().low(qvLow_.data(), q, std::min(nq, w), v_.data(), std::min(n, w), w);
      SubInto(low, low, qvLow_.data(), w);  // the borrow out is dropped: mod B^w
    }
    Limb* r = remainder_.data();
    if (!JoinWrapped(r, rest, ring, low, w)) {
      // The open case has one reading here: the other one, all limbs from w
      // up nines, lies above B^(n+1) - B^w > 4v.
      std::copy(low, low + w, r);
      std::fill(r + w, r + ring + w, 0u);
    }
    assert(std::all_of(r + n + 1, r + ring + w, [](Limb l) { return l == 0; }));
    // At most three subtractions; more would mean a fault in the products,
    // reported rather than looped on.
    int steps = 0;
    while (r[n] != 0 || !Below(r)) {
      if (++steps > 3) ReportFault("Potenzrest außerhalb seines Bereichs");
      r[n] -= SubFrom(r, n, v_.data(), n);
    }
    std::copy(r, r + n, x.begin());
  }
  bool Below(const Limb* r) const {
    for (size_t j = n_; j-- > 0;)
      if (r[j] != v_[j]) return r[j] < v_[j];
    return false;
  }

  Mag m_, v_;
  size_t n_;
  SmallFactorReducer small_;
  KeptFactor reciprocal_;
  LimbTransform modulus_;
  size_t ring_ = 0, ringWrap_ = 0;
  std::vector<Limb> product_, low_, quotient_, rest_, qv_, qFolded_, qvLow_, remainder_;
};

// The window for a long base and an exponent of `bits` bits: the table of
// odd powers costs 2^(w-1) products (x^2 and the odd ones above x), the
// windows about bits / (w + 1) more, so for the exponents of up to 31 bits
// the window tools take, w = 3 beats the w = 4 that suits 64 bits.
int LongBaseWindow(int bits) {
  int best = 1;
  double bestCost = bits / 2.0;
  for (int w = 2; w <= 5; ++w) {
    const double cost = double(1 << (w - 1)) + double(bits) / (w + 1);
    if (cost < bestCost) {
      best = w;
      bestCost = cost;
    }
  }
  return best;
}

// x^n for n > 0 and 0 < x < m, from the top bit down in windows of up to w
// bits that end in a one, each multiplied in as an odd power x^v. For a
// long base the odd powers x^1 .. x^(2^w - 1) come from a table, w chosen
// by the exponent's length; for a base of one limb they are numbers of one
// limb themselves, as long as x^(2^w - 1) < B, and take the cheap product
// with one limb.
template <class Arithmetic>
Mag Exponentiate(Arithmetic& ar, const Mag& x, uint64_t n) {
  assert(n > 0 && !x.empty());
  using Number = typename Arithmetic::Number;
  const bool small = x.size() == 1;
  int window = LongBaseWindow(64 - std::countl_zero(n));
  std::vector<Number> odd;
  std::vector<Limb> smallPowers{1};
  if (small) {
    // The powers x^0 .. x^(2^w - 1) while they stay below B, w up to 5.
    window = 0;
    while (window < 5) {
      const size_t want = size_t(1) << (window + 1);
      std::vector<Limb> powers = smallPowers;
      while (powers.size() < want && uint64_t(powers.back()) * x[0] < kBase)
        powers.push_back(Limb(uint64_t(powers.back()) * x[0]));
      if (powers.size() < want) break;
      smallPowers = std::move(powers);
      ++window;
    }
    assert(window >= 1);  // x^1 < B
  } else {
    odd.push_back(ar.Enter(x));
    Number x2 = odd[0];
    if (window > 1) ar.Square(x2);
    for (int i = 1; i < (1 << (window - 1)); ++i) {
      odd.push_back(odd.back());
      ar.Multiply(odd.back(), x2);
    }
  }
  Number acc;
  bool accIsOne = true;
  int bit = 63 - std::countl_zero(n);
  while (bit >= 0) {
    if (((n >> bit) & 1) == 0) {
      ar.Square(acc);  // acc holds a power already: the top bit is a one
      --bit;
      continue;
    }
    int low = std::max(bit - window + 1, 0);
    while (((n >> low) & 1) == 0) ++low;
    const uint64_t v = (n >> low) & ((uint64_t(1) << (bit - low + 1)) - 1);
    if (accIsOne) {
      acc = small ? ar.Enter(Mag{smallPowers[v]}) : odd[v / 2];
      accIsOne = false;
    } else {
      for (int k = bit; k >= low; --k) ar.Square(acc);
      if (small)
        ar.MultiplySmall(acc, smallPowers[v]);
      else
        ar.Multiply(acc, odd[v / 2]);
    }
    bit = low - 1;
  }
  return ar.Leave(acc);
}

}  // namespace

Mag PowModMontgomery(const Mag& a, uint64_t n, const Mag& m) {
  MontgomeryArithmetic ar(m);
  return Exponentiate(ar, a, n);
}

Mag PowModReciprocal(const Mag& a, uint64_t n, const Mag& m) {
  ReciprocalArithmetic ar(m);
  return Exponentiate(ar, a, n);
}

bool KeptTransformsFit(size_t n) { return KeptTransformArithmetic::Fits(n); }

Mag PowModKeptTransforms(const Mag& a, uint64_t n, const Mag& m) {
  KeptTransformArithmetic ar(m);
  return Exponentiate(ar, a, n);
}

}  // namespace mag::detail

namespace mag {

namespace {

using u128 = U128;

// The part 2^i 5^j of m that Montgomery products cannot take, split off while
// it stays below this bound (a random modulus has a small one; a larger one
// sends the whole modulus to the reciprocal). Such a part divides 10^63, so
// a remainder modulo it depends on the lowest kSplitLimbs limbs alone.
constexpr uint64_t kMaxSplitFactor = uint64_t(1) << 60;
constexpr size_t kSplitLimbs = 7;  // 10^63 = B^7

// a mod d for d a divisor of 10^63 (at most twice or five times a split
// part).
uint64_t ModSplit(const Mag& a, uint64_t d) {
  u128 r = 0;
  for (size_t i = std::min(a.size(), kSplitLimbs); i-- > 0;) r = (r * kBase + a[i]) % d;
  return uint64_t(r);
}

uint64_t PowMod64(uint64_t x, uint64_t n, uint64_t d) {
  uint64_t r = 1 % d;
  x %= d;
  for (; n > 0; n /= 2) {
    if (n & 1) r = uint64_t(u128(r) * x % d);
    x = uint64_t(u128(x) * x % d);
  }
  return r;
}

// 1 / x mod d for x prime to d, by the extended Euclidean algorithm.
uint64_t Inverse64(uint64_t x, uint64_t d) {
  I128 r0 = d, r1 = x % d, s0 = 0, s1 = 1;
  while (r1 != 0) {
    const I128 q = r0 / r1;
    const I128 r2 = r0 - q * r1, s2 = s0 - q * s1;
    r0 = r1;
    r1 = r2;
    s0 = s1;
    s1 = s2;
  }
  assert(r0 == 1);
  return uint64_t(s0 < 0 ? s0 + I128(d) : s0);
}

// The reciprocal's way, with its transforms kept from keptTransformPowMod
// limbs on (as long as the transform takes the products).
Mag ByReciprocal(const Mag& x, uint64_t e, const Mag& m) {
  const size_t n = m.size();
  if (n >= std::max<size_t>(CurrentCutoffs().keptTransformPowMod, 3) && detail::KeptTransformsFit(n))
    return detail::PowModKeptTransforms(x, e, m);
  return detail::PowModReciprocal(x, e, m);
}

Mag FromU64(uint64_t v) {
  Mag r;
  for (; v > 0; v /= kBase) r.push_back(Limb(v % kBase));
  return r;
}

}  // namespace

Mag PowMod(const Mag& a, uint64_t n, const Mag& m) {
  assert(!m.empty());
  Mag q, x;
  DivMod(q, x, a, m);
  const bool mIsOne = m.size() == 1 && m[0] == 1;
  if (mIsOne) return {};
  if (n == 0) return Mag{1};
  if (x.empty()) return {};
  if (m.size() > CurrentCutoffs().montgomeryMax) return ByReciprocal(x, n, m);

  // m = s t with s = 2^i 5^j and t prime to 10: B^k is invertible modulo t,
  // so x^n mod t comes from Montgomery products, x^n mod s in 64 bits, and
  // the Chinese remainder theorem joins them.
  uint64_t split = 1;
  for (;;) {
    const uint64_t factor = ModSplit(m, split * 2) == 0 ? 2 : ModSplit(m, split * 5) == 0 ? 5 : 1;
    if (factor == 1) break;
    if (split > kMaxSplitFactor / factor) return ByReciprocal(x, n, m);
    split *= factor;
  }
  Mag t = m;
  if (split > 1) {
    Mag rest;
    DivMod(t, rest, m, FromU64(split));
    assert(rest.empty());
  }
  if (t.size() == 1 && t[0] == 1) return FromU64(PowMod64(ModSplit(x, split), n, split));
  Mag xt;
  DivMod(q, xt, x, t);
  Mag rt = xt.empty() ? Mag{} : detail::PowModMontgomery(xt, n, t);
  if (split == 1) return rt;
  // r = rt + t c with c = (rs - rt) / t mod s, so r = rt mod t, r = rs mod s
  // and r < t s = m.
  const uint64_t rs = PowMod64(ModSplit(x, split), n, split);
  const uint64_t diff = (rs + split - ModSplit(rt, split)) % split;
  const uint64_t c = uint64_t(u128(diff) * Inverse64(ModSplit(t, split), split) % split);
  return Add(rt, Mul(t, FromU64(c)));
}

}  // namespace mag
