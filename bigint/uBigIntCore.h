// uBigIntCore — a decimal big-integer library.
//
// A number (TRegFeld) is a vector of signed 32-bit limbs in base 10^9, least
// significant limb first. The sign sits on the top limb alone; every lower limb
// lies in 0 .. 999999999. Zero is the single limb 0; there is no negative zero.
// Leading zero limbs are allowed (the text "000000000123" keeps one), the normal
// form has none; BigNorm produces it.
//
// Conventions shared by every operation:
//  * Procedures write their result into the first parameter. The result may be
//    the same variable as an operand (BigAdd(x, x, y) is fine): operations build
//    into a temporary and move it in at the end.
//  * Operands are never changed. The operations that run the event pump take
//    their number operands by value, so a caller that replaces its variable
//    while the pump runs changes nothing under a running computation.
//  * Failures are exceptions derived from std::runtime_error (below).
//
// This header never includes a GUI library; the program installs its event
// pump with SetEventPump.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using TRegFeld = std::vector<int32_t>;
using TBigIntArray = std::vector<TRegFeld>;

constexpr int32_t BigBase = 1000000000;

// The numbers 0 .. 10, one limb each, built before main runs and only read.
extern const TRegFeld BigConst[11];

// ---------------------------------------------------------------------------
// Errors. what() is the text the test bench shows.

// Malformed decimal text: what() is the offending chunk in double quotes
// followed by " is an invalid integer".
class ConvertError : public std::runtime_error {
 public:
  explicit ConvertError(const std::string& chunk);
};
class DivByZeroError : public std::runtime_error {
 public:
  DivByZeroError();  // "Division by zero"
};
class FloatZeroDivideError : public std::runtime_error {
 public:
  FloatZeroDivideError();  // "Floating point division by zero"
};
class FloatInvalidOpError : public std::runtime_error {
 public:
  FloatInvalidOpError();  // "Invalid floating point operation"
};
class FloatOverflowError : public std::runtime_error {
 public:
  FloatOverflowError();  // "Floating point overflow"
};
// A check inside the library found its own result wrong (a product whose
// residues disagree, a size past what a kernel can take): the result is
// dropped rather than handed out. what() is "Interner Rechenfehler: " and
// the check's name, e.g. "Interner Rechenfehler: Produktprüfung fehlgeschlagen".
class InternalError : public std::runtime_error {
 public:
  explicit InternalError(const std::string& check);
};
// A count the interface gives as a signed 32-bit value would not fit in one:
// what() is "Größengrenze überschritten: ", the operation and the count.
class SizeLimitError : public std::runtime_error {
 public:
  explicit SizeLimitError(const std::string& what);
};

// ---------------------------------------------------------------------------
// Event pump. BigPower, BigPowerOf2, BigFactorial, BigNCr and the roots call it
// after each step and then read their abort flag. None is installed by default.
void SetEventPump(std::function<void()> pump);

// ---------------------------------------------------------------------------
// Threads. Products of long numbers, and the operations built on them, spread
// their work over this many threads; 1 means no threads. The default is the
// environment variable QUORVANE_THREADS when it holds a positive count, else
// the number of processors the program may run on; n < 1 restores it. The
// event pump always runs on the calling thread, and results do not depend
// on the count.
void BigSetThreads(int32_t n);
int32_t BigThreads();

// ---------------------------------------------------------------------------
// Representation and decimal text.
int32_t LimbCountForDigits(const std::string& text);
void StrToBig(TRegFeld& result, const std::string& text);
void IntToBig(TRegFeld& result, int32_t value, int32_t count);
void TenPowerToBig(TRegFeld& result, int32_t n);
void BigCopy(TRegFeld& result, const TRegFeld& a);
void BigSwap(TRegFeld& a, TRegFeld& b);
void BigNorm(TRegFeld& result, const TRegFeld& a);
void BigPad(TRegFeld& result, const TRegFeld& a, int32_t count);
void BigToStr(std::string& result, const TRegFeld& a);
// The text of BigToStr handed to write in consecutive pieces (each at most
// about half a megabyte), without building the whole text.
void BigToStrPieces(const TRegFeld& a, const std::function<void(const char* data, size_t size)>& write);
void BigToRegisterStr(std::string& result, const TRegFeld& a);

// ---------------------------------------------------------------------------
// Sign, parity and comparison.
bool BigIsEven(const TRegFeld& a);
bool BigIsOdd(const TRegFeld& a);
bool BigIsPositive(const TRegFeld& a);
bool BigIsNegative(const TRegFeld& a);
bool BigIsZero(const TRegFeld& a);
bool BigLess(const TRegFeld& a, const TRegFeld& b);
bool BigGreater(const TRegFeld& a, const TRegFeld& b);
bool BigEqual(const TRegFeld& a, const TRegFeld& b);
void BigAbs(TRegFeld& result, const TRegFeld& a);
void BigNeg(TRegFeld& result, const TRegFeld& a);

// ---------------------------------------------------------------------------
// Addition and subtraction.
void BigAdd(TRegFeld& result, const TRegFeld& a, const TRegFeld& b);
void BigSub(TRegFeld& result, const TRegFeld& a, const TRegFeld& b);
void BigInc(TRegFeld& result, const TRegFeld& a);
void BigDec(TRegFeld& result, const TRegFeld& a);

// ---------------------------------------------------------------------------
// Small factors and limb shifts.
void BigMulInt(TRegFeld& result, const TRegFeld& a, int32_t m);
void BigTimes2(TRegFeld& result, const TRegFeld& a);
void BigDiv2(TRegFeld& result, const TRegFeld& a);
int32_t BigLowBit(const TRegFeld& a);
void BigDivModInt(TRegFeld& quotient, const TRegFeld& a, int32_t d, int32_t& remainder);
void BigDivInt(TRegFeld& result, const TRegFeld& a, int32_t d);
void BigShiftLeft(TRegFeld& result, const TRegFeld& a);
void BigShiftRight(TRegFeld& result, const TRegFeld& a);

// ---------------------------------------------------------------------------
// Multiplication and division.
void BigMul(TRegFeld& result, const TRegFeld& a, const TRegFeld& b);
void BigSqr(TRegFeld& result, const TRegFeld& a);
void BigDivMod(TRegFeld& quotient, const TRegFeld& a, const TRegFeld& b, TRegFeld& remainder);
void BigDiv(TRegFeld& result, const TRegFeld& a, const TRegFeld& b);
void BigMod(TRegFeld& result, const TRegFeld& a, const TRegFeld& b);

// ---------------------------------------------------------------------------
// Powers, factorial, binomial coefficient, gcd.
void BigPower(TRegFeld& result, TRegFeld a, int32_t n, bool& abortFlag);
void BigPowerOf2(TRegFeld& result, int32_t n, bool& abortFlag);
void BigPowerMod(TRegFeld& result, const TRegFeld& a, int32_t n, const TRegFeld& m);
void BigFactorial(TRegFeld& result, int32_t n, bool& abortFlag);
void BigNCr(TRegFeld& result, int32_t n, int32_t k, bool& abortFlag);
void BigGcd(TRegFeld& result, const TRegFeld& a, const TRegFeld& b);

// ---------------------------------------------------------------------------
// Integer roots.
void BigSqrtApprox(TRegFeld& result, const TRegFeld& a);
void BigSqrtRem(TBigIntArray& result, TRegFeld a, bool& negative, bool& abortFlag);
void BigRootApprox(TRegFeld& result, const TRegFeld& a, int32_t n);
void BigRoot(TRegFeld& result, TRegFeld a, int32_t n, bool& exponentTooSmall, bool& negative,
             bool& abortFlag);

// ---------------------------------------------------------------------------
// Binary text and bitwise operations (on magnitudes).
void BigToDual(std::string& result, const TRegFeld& a);
void DualToBig(TRegFeld& result, const std::string& s);
void BigAnd(TRegFeld& result, const TRegFeld& a, const TRegFeld& b);
void BigOr(TRegFeld& result, const TRegFeld& a, const TRegFeld& b);
void BigXor(TRegFeld& result, const TRegFeld& a, const TRegFeld& b);

// ---------------------------------------------------------------------------
// Floating-point approximations.
int64_t BigToInt64(const TRegFeld& a);
double BigToDouble(const TRegFeld& a);
double BigLog10(const TRegFeld& a);
double BigLog10Root(const TRegFeld& a, int32_t n);
void BigApproxStr(std::string& result, const TRegFeld& a, int32_t d);

// ---------------------------------------------------------------------------
// Pseudo-random numbers.
void BigSeedFromClock(TRegFeld& result);
void BigRandomNext(TRegFeld& result, const TRegFeld& x, const TRegFeld& bound);
