// Magnitude kernels: unsigned numbers in base 10^9, knowing nothing of signs
// or of the limb shapes the public operations promise.
//
// A Mag holds limbs 0 .. 999999999, least significant first, with no leading
// zero limbs; zero is the empty vector. Every kernel takes trimmed operands and
// returns a trimmed result. The signed layer (the Big* operations) converts to
// and from TRegFeld and decides the shape of each result, so a faster
// algorithm replaces one kernel here without touching the public API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace mag {

using Limb = uint32_t;
using Mag = std::vector<Limb>;

constexpr Limb kBase = 1000000000;

// Raises the library's InternalError for a failed check of the kernels
// (named in German, as the window shows it); never returns.
[[noreturn]] void ReportFault(const char* check);

// Drops leading zero limbs.
void Trim(Mag& a);

// -1, 0 or +1 as a <, =, > b.
int Compare(const Mag& a, const Mag& b);

Mag Add(const Mag& a, const Mag& b);
// a - b; requires a >= b.
Mag Sub(const Mag& a, const Mag& b);

// a * m for any m < 2^32.
Mag MulSmall(const Mag& a, uint32_t m);
// q = a div d, returns a mod d; d in 1 .. 2^32.
uint64_t DivModSmall(Mag& q, const Mag& a, uint64_t d);

Mag Mul(const Mag& a, const Mag& b);
Mag Sqr(const Mag& a);

// q = a div b, r = a mod b; b must not be zero.
void DivMod(Mag& q, Mag& r, const Mag& a, const Mag& b);

// s = floor(sqrt(a)), r = a - s^2.
void SqrtRem(Mag& s, Mag& r, const Mag& a);
// The same for the n limbs at a (the caller's own array, read in place).
void SqrtRem(Mag& s, Mag& r, const Limb* a, size_t n);

// root = floor(a^(1/n)) for n >= 3 (0 for a = 0). proceed, when given, is
// called after each multiplication of every power the iteration takes (once
// per one-bit of its exponent) and after each power's last product, and
// asked every few milliseconds inside long products and divisions; once it
// says no, the function returns false and root is unspecified.
bool NthRoot(Mag& root, const Mag& a, uint32_t n, const std::function<bool()>& proceed = nullptr);

// Euclid's steps on x >= y (Lehmer's way, by half-gcd reductions for long
// numbers) while y has at least stopBelow limbs; (x, y) is then a later pair
// of the same remainder sequence.
void GcdReduce(Mag& x, Mag& y, size_t stopBelow);

// result = lo * (lo + 1) * ... * hi (1 when lo > hi), every factor below
// 2^32. proceed, when given, is asked now and then whether to go on; once it
// says no, the function returns false and result is unspecified.
bool RangeProduct(Mag& result, uint64_t lo, uint64_t hi,
                  const std::function<bool()>& proceed = nullptr);

// The threads the kernels use for long operands (at least 1; 1 means no
// threads): by default QUORVANE_THREADS when it is set to a positive count,
// else the processors this process may run on. SetThreads(0) returns to the
// default. Results never depend on the count.
size_t Threads();
void SetThreads(size_t n);

// result = n! and nCr(n, k) (0 for k > n), from the prime factorisations.
// proceed, when given, is asked every few milliseconds of work; once it says
// no, the function returns false and result is unspecified.
bool FactorialByPrimes(Mag& result, uint32_t n, const std::function<bool()>& proceed = nullptr);
bool BinomialByPrimes(Mag& result, uint32_t n, uint32_t k,
                      const std::function<bool()>& proceed = nullptr);

// Runs work and returns true, unless proceed said no: then work is abandoned
// where it stood and false is returned (whatever work was writing into is then
// unspecified). The transform products inside work, and the divisions, roots
// and other operations built on them, ask proceed every few milliseconds of
// their work whether to go on; shorter operations do not ask. Nested calls
// ask the innermost proceed.
bool RunInterruptible(const std::function<void()>& work, const std::function<bool()>& proceed);

// Remainders modulo one m, many times: the reciprocal of the scaled m is
// found once, so each remainder costs two products instead of a division.
class Modulus {
 public:
  explicit Modulus(const Mag& m);  // m must not be zero
  // a mod m for a < m^2 (any a below m B^n, n the limbs of m).
  Mag Reduce(const Mag& a) const;
  // A number below f m congruent to a modulo m, for a below (f m)^2, where
  // f m is the multiple of m whose top limb is at least B / 2: a chain of
  // products can stay in this wider range and take Finish once at the end.
  Mag ReduceWide(const Mag& a) const;
  // a mod m for a below f m.
  Mag Finish(const Mag& a) const;

 private:
  Mag m_, v_, x_;
  uint32_t scale_;
};

// a^n mod m for any a and m != 0 (a^0 = 1, reduced too).
Mag PowMod(const Mag& a, uint64_t n, const Mag& m);

// Radix conversion to and from base 2^32 words, least significant first,
// without leading zero words (zero is empty).
std::vector<uint32_t> ToBinaryWords(const Mag& a);
Mag FromBinaryWords(const std::vector<uint32_t>& words);

}  // namespace mag
