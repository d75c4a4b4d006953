// Internals of the magnitude kernels, shared by the kernel files and by the
// tests that check each fast algorithm against the simple one.
//
// The raw functions work on limb arrays the caller allocates. Operands may
// carry leading zero limbs and must have at least one limb; the product array
// r has exactly na + nb limbs, is fully written and must not overlap an
// operand.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BigMag.h"

namespace mag::detail {

// r = a * b by rows, carries deferred over blocks of rows.
void MulSchoolbook(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb);
// r = a * a (2n limbs): each cross product once, doubled, plus the squares.
void SqrSchoolbook(Limb* r, const Limb* a, size_t n);

// One Karatsuba step (requires na >= nb > (na + 1) / 2, nb >= 2), the three
// half products through the full ladder.
void MulKaratsubaStep(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb);
void SqrKaratsubaStep(Limb* r, const Limb* a, size_t n);

// The product by number-theoretic transforms modulo three primes below 2^31,
// joined by the Chinese remainder theorem. Requires na + nb <= kNttMaxLength.
void MulNtt(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb);
void SqrNtt(Limb* r, const Limb* a, size_t n);
// The same product of numbers in base 2^32 words (coefficients below 2^32,
// a convolution coefficient below 2^26 * 2^64, still below the primes' product).
void MulNttBinary(uint32_t* r, const uint32_t* a, size_t na, const uint32_t* b, size_t nb);
// r[0 .. n) = a b mod (B^n - 1), not reduced beyond that (the value B^n - 1
// itself may appear for zero), for n = CyclicLength(...) and na, nb <= n;
// b null for the square of a, two transforms per prime instead of three.
void MulCyclic(Limb* r, size_t n, const Limb* a, size_t na, const Limb* b, size_t nb);
// The shortest length at least atLeast the cyclic product takes.
size_t CyclicLength(size_t atLeast);
// The product P < B^(L + w) (w < L) from S = P mod (B^L - 1) (L limbs, where
// B^L - 1 may stand for zero) and low = P mod B^w: r[0 .. L + w) = P. False,
// r untouched, in the one case the two do not fix P: S equal to low, which
// fits both P = low and P = low + B^(L+w) - B^w (all limbs from w up nines).
bool JoinWrapped(Limb* r, const Limb* s, size_t length, const Limb* low, size_t wrap);

// A binary factor kept in its transformed form, for many products with it:
// each then takes two transforms per prime instead of three. Prepare for
// products of up to productWords words (a copy of the transform code chosen
// after Prepare must not be used with it).
struct BinaryTransform {
  void Prepare(const std::vector<uint32_t>& b, size_t productWords);
  // r[0 .. na + words) = a b, for na + words <= productWords.
  void Multiply(uint32_t* r, const uint32_t* a, size_t na) const;
  size_t words = 0, length = 0;
  std::unique_ptr<uint32_t[]> residues;  // 3 * length, null until prepared
  uint64_t check = 0;                    // b mod 2^61 - 1
};

// A decimal factor b kept in its transformed form for products modulo
// B^length - 1 (length = CyclicLength(...), nb <= length), each then taking
// two transforms per prime instead of three; a full product a b when
// na + nb <= length. The same caveat as for BinaryTransform on the copy.
struct LimbTransform {
  void Prepare(const Limb* b, size_t nb, size_t cycle);
  // r[0 .. length) = a b mod (B^length - 1), as MulCyclic; na <= length.
  void MulCyclic(Limb* r, const Limb* a, size_t na) const;
  size_t length = 0;
  std::unique_ptr<uint32_t[]> residues;  // 3 * length, null until prepared
  uint64_t check = 0;                    // b mod B^2 - 1
};

// Full products a b by a factor b kept in its transformed form, from a cyclic
// product modulo B^L - 1 somewhat shorter than the product: the w = na + nb -
// L limbs that wrap around come back from the low w limbs of a b, a short
// product by rows (see JoinWrapped). With its transforms kept and the length
// one power step below the full one, this costs about half the full product
// where the full length would have to round up to the next transform length.
class KeptFactor {
 public:
  // For products with factors a of na limbs, at most maxWrap limbs wrapped.
  void Prepare(const Limb* b, size_t nb, size_t na, size_t maxWrap);
  // r[0 .. na + nb) = a b, a of the na limbs given to Prepare.
  void Multiply(Limb* r, const Limb* a);
  size_t Length() const { return transform_.length; }
  size_t Wrap() const { return wrap_; }

 private:
  LimbTransform transform_;
  Mag b_;
  size_t na_ = 0;
  size_t wrap_ = 0;
  std::vector<Limb> cyclic_, low_, joined_;
};

// The cyclic length L for a product of `limbs` limbs that leaves at most
// maxWrap of them to wrap around (w = limbs - L < L): the transform length
// where the transform's and the rows' shares cost least.
size_t WrappedLength(size_t limbs, size_t maxWrap);

// r[0 .. L) = a b + c d mod (B^L - 1) for four factors kept at the same
// length L: one inverse transform per prime for the sum, where two products
// would take two.
void MulCyclicSum(Limb* r, const LimbTransform& a, const LimbTransform& b, const LimbTransform& c,
                  const LimbTransform& d);

// r[0 .. na + nb - from) = S div B^from, S the sum of the products
// a_i b_j B^(i+j) with i + j >= from, by rows: a b - S < from B^(from+1), so
// (S div B^(from+2)) is (a b) div B^(from+2) or one below (from < B).
void MulHighSchoolbook(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb, size_t from);

// q[0 .. nu - n] = u div v, r[0 .. n) = u mod v by long division (both may
// carry leading zero limbs) for nu >= n >= 2 and a top limb of v above zero.
void DivRows(Limb* q, Limb* r, const Limb* u, size_t nu, const Limb* v, size_t n);

// Rows k .. k + count - 1 (count <= 4) of the square root digit by digit
// (MagSqrt.cpp) taken off acc below end, acc[p] -= 2 root[j] root[p - j]
// for p >= 2j + 1, then the carry step over acc[2k .. end), into acc[end].
// root is read from root[k] - 3 on.
void SqrtRows(int64_t* acc, const int64_t* root, size_t k, size_t count, size_t end);

// The longest product the transform can form: three times the largest
// power-of-two length all three primes support.
size_t NttMaxLength();
// The longest cycle or product the division and the radix conversion give
// to their own transform products: NttMaxLength(), unless a test lowered it
// (SetTransformCeiling) to reach their ways beyond it at small sizes. Longer
// cycles are full products folded, longer binary products go in pieces.
size_t TransformCeiling();
// Lowers the ceiling to length, at least 1024 (0: back to NttMaxLength());
// returns the setting before. For the tests.
size_t SetTransformCeiling(size_t length);

// x = x * m + add in place, with m <= 2^32 and add < 2^32 (untrimmed x
// keeps its zero top limbs; a carry out of the top extends x).
void MulAddInPlace(Mag& x, uint64_t m, uint64_t add);

// Residues for the check of every transform product (MagResidue.cpp): x mod
// 2^61 - 1 for decimal limbs and for binary words, and x mod B^2 - 1, which
// a product modulo B^n - 1 (n even) keeps. Each Check* raises InternalError
// when the product's residue is not the product of the operands' ones.
uint64_t ResidueM61(const Limb* x, size_t n);
uint64_t ResidueM61Binary(const uint32_t* x, size_t n);
uint64_t ResidueCyclic(const Limb* x, size_t n);
// The residues of the operands are taken before the product is formed.
void CheckProduct(const Limb* r, size_t nr, uint64_t residueA, uint64_t residueB);
void CheckBinaryProduct(const uint32_t* r, size_t nr, uint64_t residueA, uint64_t residueB);
void CheckCyclicProduct(const Limb* r, size_t n, uint64_t residueA, uint64_t residueB);

// Chooses the copy of the transform code built for an instruction set (the
// best one the processor runs is the default); false when the processor or
// the build lacks it. For the tests, which check every copy; not thread-safe.
enum class NttInstructionSet { kBest, kPortable, kAvx2, kAvx512 };
bool UseNttCopy(NttInstructionSet set);
// The copy a choice stands for, for the transform's and the modular power's
// choices alike: kBest becomes the widest instruction set the processor runs
// (AVX-512 needs its F, DQ, VL and BW parts). False when the processor or
// the build lacks the copy.
bool ResolveInstructionSet(NttInstructionSet& set);
// The same for the leaves of the factorial's and the binomial coefficient's
// product trees (eight at a time in vector lanes with AVX-512, one at a time
// otherwise). For the tests; not thread-safe.
bool UsePrimeLeafCopy(NttInstructionSet set);
// The product of factors of at least 1 by those leaves and their tree (for
// the tests).
Mag ProductOfFactors(const std::vector<uint32_t>& factors);

// The schoolbook products of the copy chosen with the transform's.
struct SchoolbookFunctions {
  void (*mul)(Limb*, const Limb*, size_t, const Limb*, size_t);
  void (*sqr)(Limb*, const Limb*, size_t);
  // r[0 .. k) = a b mod B^k
  void (*low)(Limb*, const Limb*, size_t, const Limb*, size_t, size_t);
};
const SchoolbookFunctions& SchoolbookCopy();

// The full ladder on raw arrays.
void MulRaw(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb);
void SqrRaw(Limb* r, const Limb* a, size_t n);

// Raw helpers. AddTo: r[0..rn) += x[0..xn) (xn <= rn), returns the carry out.
// SubFrom: r[0..rn) -= x[0..xn), returns the borrow out.
Limb AddTo(Limb* r, size_t rn, const Limb* x, size_t xn);
Limb SubFrom(Limb* r, size_t rn, const Limb* x, size_t xn);

// Mag-level entries for the tests: one algorithm at the top, the ladder below.
enum class MulAlgorithm { kSchoolbook, kKaratsuba, kNtt };
Mag MulWith(MulAlgorithm algorithm, const Mag& a, const Mag& b);
Mag SqrWith(MulAlgorithm algorithm, const Mag& a);

// The Newton reciprocal X of d (top limb at least B / 2): d X < B^2n <=
// d (X + 2). And one block of the division by d with it: for R < d B^n,
// returns R div d and leaves R mod d in rem.
Mag Reciprocal(const Mag& d);
Mag DivBlock(Mag& rem, const Mag& d, const Mag& x);

// Whether a divisor of n limbs and a quotient of quotientLimbs limbs go to
// the long division rather than the Newton division.
bool LongDivisionFor(size_t n, size_t quotientLimbs);
// Division by long division alone (the reference for the fast division).
void DivModKnuth(Mag& q, Mag& r, const Mag& a, const Mag& b);
// Division through a Newton reciprocal at the top level.
void DivModNewton(Mag& q, Mag& r, const Mag& a, const Mag& b);

// A point where RunInterruptible may stop the computation: work is the number
// of words passed over since the last one. Outside RunInterruptible it does
// nothing; inside, it asks the caller's proceed once the work reported since
// it last asked reaches the interval, and unwinds when proceed says no.
void Checkpoint(size_t work);
// The checkpoint of a calling thread that has done its share of a pass and
// waits for the workers: it asks proceed once the last ask on this thread is
// long enough ago, so a pass held up by a worker (descheduled, or faulting
// in fresh memory) does not hold up the pump as well.
void CheckpointWhileWaiting();
// n zero limbs, zeroed in runs with checkpoints between them: the first touch
// of a long fresh block of memory is slower than a pass over it.
Mag ZeroLimbs(size_t n);
// A copy of x[0 .. n), made the same way: fresh memory made ready first,
// then runs with checkpoints between them.
Mag CopyLimbs(const Limb* x, size_t n);
// The interval in words (0: the default); returns the one before. Tests make
// it short so that small products stop at many points.
size_t SetCheckpointInterval(size_t work);

// Threads. A pass over `words` words is cut into this many pieces for the
// threads: 1 (the calling thread alone, no thread started) with one thread
// or below Cutoffs::parallelWords.
size_t ParallelPieces(size_t words);
// Moves the size from which passes go to the threads (0: back to
// the default of Cutoffs::parallelWords); returns the one before. For the
// sweep; SetCutoffs goes through it too.
size_t SetParallelWords(size_t words);
// body(i) for every i < count, spread over up to Threads() threads when
// count > 1 (on the calling thread alone inside another ParallelFor). Every
// piece runs exactly once unless a piece throws or the caller's proceed says
// no: then the pieces not yet started are skipped, the running ones stop at
// their next checkpoint, and the first exception is thrown on the calling
// thread. The pieces must not depend on each other's order.
void ParallelFor(size_t count, const std::function<void(size_t)>& body);
// body(from, to) on `pieces` consecutive ranges covering [0, n), each
// starting at a multiple of align.
template <class Body>
void ParallelRanges(size_t n, size_t pieces, size_t align, const Body& body) {
  if (pieces <= 1 || n <= align) {
    body(size_t(0), n);
    return;
  }
  const size_t units = (n + align - 1) / align;
  pieces = std::min(pieces, units);
  ParallelFor(pieces, [&](size_t i) {
    const size_t from = units * i / pieces * align;
    const size_t to = std::min(n, units * (i + 1) / pieces * align);
    if (from < to) body(from, to);
  });
}
// Asks the system to back a long fresh block (not yet touched) with large
// pages, where it has them: the first touch of a block of hundreds of
// megabytes then takes a few hundred page faults instead of tens of
// thousands, which otherwise cost more than the pass that touches it.
void AdviseLargePages(const void* p, size_t bytes);
// The same for a block that a serial pass (a fill, a copy) touches first:
// with threads and from parallelWords words on, its large pages are also
// faulted in over the threads (with checkpoints) where the system can.
void PrepareFresh(void* p, size_t bytes);
// A fresh block of n words so advised.
std::unique_ptr<uint32_t[]> FreshWords(size_t n);

// The stop signal a thread's checkpoints read (null: none); returns the one
// before. ParallelFor sets it for the threads of a pass.
const std::atomic<bool>* SetStopSignal(const std::atomic<bool>* stop);

// Radix conversion one word at a time (the reference for the fast one).
std::vector<uint32_t> ToBinaryWordsSimple(const Mag& a);
Mag FromBinaryWordsSimple(const std::vector<uint32_t>& words);
// Drops the factors of the levels that the radix conversion keeps between
// calls, so that the next conversion computes them again.
void ForgetKeptRadixPowers();

// The gcd's cut-offs, passed down so that the tests and the sweep can move
// them (mag::GcdReduce takes those of MagThresholds.h).
struct GcdCutoffs {
  // Rounds of half-gcd reduction while the smaller number has at least this
  // many limbs; Lehmer's steps below.
  size_t halfGcd;
  // Inside the half-gcd, a reduction by fewer limbs than this is done by
  // Lehmer's steps on the full numbers instead of by recursion.
  size_t halfGcdBase;
  // Lehmer's steps on binary words (GcdReduceBinary) while the smaller number
  // has at least binaryGcdFrom and fewer than binaryGcdBelow limbs; in limbs
  // elsewhere. Off unless given.
  size_t binaryGcdFrom = 0;
  size_t binaryGcdBelow = 0;
};
// mag::GcdReduce with the given cut-offs.
void GcdReduceWith(Mag& x, Mag& y, size_t stopBelow, const GcdCutoffs& cutoffs);

// Euclid's steps on x >= y (y not zero, x at most one limb longer) by
// Lehmer's steps on binary words, towards the pair where y has fewer than
// stopBelow limbs: (x, y) is then a later pair of the remainder sequence, not
// past that one, and the last few steps are left to the caller. False when
// not one step was taken (x and y as they were).
bool GcdReduceBinary(Mag& x, Mag& y, size_t stopBelow);

// Euclid's steps on a >= b (b of more than s limbs) by Lehmer's steps on
// binary words, each proven to keep both numbers at least B^s: (a, b) moves
// along the remainder sequence, not past the half-gcd's target, and
// (a; b)_before = m (a; b)_after with m's entries non-negative, its
// determinant -1 when `negative`. False when not one step was taken (a, b
// and m as they were).
bool GcdReduceBinaryAbove(Mag& a, Mag& b, size_t s, Mag m[2][2], bool& negative);

// Lehmer's cofactors for x >= y: (A x + B y, C x + D y) is a later pair of
// Euclid's remainder sequence; with keepAbove other than kNoFloor, both of
// its numbers are at least B^keepAbove (keepAbove < x.size()). False when
// not even one step can be taken from the leading limbs.
constexpr size_t kNoFloor = ~size_t(0);
struct LehmerCofactors {
  int64_t a, b, c, d;
};
bool FindLehmerCofactors(const Mag& x, const Mag& y, size_t keepAbove, LehmerCofactors& f);

// Lehmer's search on leading parts, shared by the steps in limbs and on
// binary words: the cofactors of the steps taken so far, (A, B; C, D) with
// (C, D) the row of the last remainder.
struct LehmerSearch {
  int64_t a = 1, b = 0, c = 0, d = 1;

  // u / v for u >= v > 0, with u - q v in r: the commonest quotient 1 by a
  // subtraction. (Quotients up to 3 by subtraction, seven in ten of Euclid's,
  // measured slower here: the branches miss more than a division costs.)
  static int64_t Quotient(int64_t u, int64_t v, int64_t& r) {
    r = u - v;
    if (r < v) return 1;
    const int64_t q = u / v;
    r = u - q * v;
    return q;
  }
  // The cofactors after one more step of quotient q, false when the
  // quotient or either new cofactor reaches limit in size.
  bool Next(int64_t q, int64_t limit, int64_t& nc, int64_t& nd) const {
    if (q >= limit) return false;
    nc = a - q * c;
    nd = b - q * d;
    return std::llabs(nc) < limit && std::llabs(nd) < limit;
  }
  void Take(int64_t nc, int64_t nd) {
    a = c;
    c = nc;
    b = d;
    d = nd;
  }
  // False when not one step was taken.
  bool Result(LehmerCofactors& f) const {
    if (b == 0) return false;
    f = {a, b, c, d};
    return true;
  }
};
void ApplyLehmerCofactors(Mag& x, Mag& y, const LehmerCofactors& f);

// Moves a >= b (b of more than s limbs) along Euclid's subtraction path to
// its last pair whose numbers both have more than s limbs (both at least
// B^s), kept in the order a >= b. For s = a.size() / 2 + 1 the cost is a few
// products of a's length.
void HalfGcdReduce(Mag& a, Mag& b, size_t s, const GcdCutoffs& cutoffs);
// Checks r = B^p h + u f - v g from the residues of h, u, f, v and g modulo
// 2^61 - 1 (ResidueM61); ReportFault when r's residue differs. The
// half-gcd's reduced numbers pass it.
void CheckShiftedDifference(const Mag& r, uint64_t h, size_t p, uint64_t u, uint64_t f, uint64_t v,
                            uint64_t g);

// x^e (1 for e = 0) by binary powering from the lowest bit, each number kept
// as pieces between runs of zero limbs and multiplied piece by piece (cheap
// for numbers like c B^k + 1). afterStep, when given, is called after each
// multiplication of the result, once per one-bit of e; once it returns false
// the loop ends and the power of the bits handled so far is returned.
Mag SparsePower(const Mag& x, uint32_t e, const std::function<bool()>& afterStep = nullptr);

// The start value of the n-th root (n >= 1) of a magnitude: it has
// m = ceil(L / n) limbs, only the top one non-zero. The top part t of a is
// taken so that its lowest limb has weight B^(n*(m-1)); then
// a^(1/n) ~ t^(1/n) * B^(m-1) and t^(1/n) < B, so the top limb is t^(1/n)
// rounded, halves to even. t has k = L - n*(m-1) limbs, 1 <= k <= n; up to
// two limbs it is read exactly as a 64-bit integer, beyond that from its top
// three limbs and the remaining weight B^(k-3), which keeps every double far
// from overflow. For n = 2 and squareRoot set, t^(1/2) is the double square
// root.
Mag RootStartValue(const Mag& a, uint32_t n, bool squareRoot);

// log10(m) for m >= 1, from its top three limbs (exact up to 18 digits).
double Log10(const Mag& m);

// power = x^e (x >= 1, e >= 1) for a comparison with a, calling proceed
// after each multiplication of the result (once per one-bit of e). When the
// logarithms show that x^e exceeds a by more than a factor 10^9, the
// comparison is decided, the power is not computed and proceed is called
// once. kStopped when proceed said no.
enum class RootPower { kComputed, kFarAbove, kStopped };
RootPower PowerForComparison(Mag& power, const Mag& x, uint32_t e, const Mag& a,
                             const std::function<bool()>& proceed);

// Limb windows of a magnitude, used by the recursive division and square root.
// Each is a copy, and a point to stop at (the top ones copy millions of limbs).
// x div B^k
inline Mag DropLow(const Mag& x, size_t k) {
  if (k >= x.size()) return {};
  Mag r(x.begin() + std::ptrdiff_t(k), x.end());
  Checkpoint(2 * r.size());
  return r;
}

// x[from .. from + len), trimmed
inline Mag Slice(const Mag& x, size_t from, size_t len) {
  if (from >= x.size()) return {};
  Mag r(x.begin() + std::ptrdiff_t(from), x.begin() + std::ptrdiff_t(std::min(x.size(), from + len)));
  Trim(r);
  Checkpoint(2 * r.size());
  return r;
}

// x * B^k
inline Mag ShiftUp(const Mag& x, size_t k) {
  if (x.empty()) return {};
  Mag r(k, 0);
  r.insert(r.end(), x.begin(), x.end());
  Checkpoint(2 * r.size());
  return r;
}

// A signed column value as value = carry B + limb, the limb in [0, B): the
// floor of the division, where C++'s own rounds toward zero.
inline Limb FloorAtBase(int64_t value, int64_t& carry) {
  int64_t c = value / int64_t(kBase);
  int64_t rest = value - c * int64_t(kBase);
  if (rest < 0) {
    rest += kBase;
    --c;
  }
  carry = c;
  return Limb(rest);
}

}  // namespace mag::detail
