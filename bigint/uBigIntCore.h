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
//  * Operands are never changed. The operations that run the event pump copy
//    their number operands before they first run it, so a caller that
//    replaces its variable while the pump runs changes nothing under a
//    running computation. They take them by reference and copy them
//    themselves, in one pass into memory made ready for it: a copy made at
//    the call would be a long stretch before the first pump.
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

// What the shared library exports: only the declarations marked QUORVANE_API;
// everything else is built with hidden visibility. On Windows a program that
// links the static library defines QUORVANE_STATIC (the CMake target and the
// pkg-config file --static do it).
#if defined(_WIN32) && !defined(QUORVANE_STATIC)
#if defined(QUORVANE_BUILDING)
#define QUORVANE_API __declspec(dllexport)
#else
#define QUORVANE_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define QUORVANE_API __attribute__((visibility("default")))
#else
#define QUORVANE_API
#endif

using TRegFeld = std::vector<int32_t>;
using TBigIntArray = std::vector<TRegFeld>;

constexpr int32_t BigBase = 1000000000;

// The numbers 0 .. 10, one limb each, built before main runs and only read.
extern QUORVANE_API const TRegFeld BigConst[11];

// ---------------------------------------------------------------------------
// Errors. what() is the text the test bench shows.

// Malformed decimal text: what() is the offending chunk in double quotes
// followed by " is an invalid integer".
class QUORVANE_API ConvertError : public std::runtime_error {
 public:
  explicit ConvertError(const std::string& chunk);
};
class QUORVANE_API DivByZeroError : public std::runtime_error {
 public:
  DivByZeroError();  // "Division by zero"
};
class QUORVANE_API FloatZeroDivideError : public std::runtime_error {
 public:
  FloatZeroDivideError();  // "Floating point division by zero"
};
class QUORVANE_API FloatInvalidOpError : public std::runtime_error {
 public:
  FloatInvalidOpError();  // "Invalid floating point operation"
};
class QUORVANE_API FloatOverflowError : public std::runtime_error {
 public:
  FloatOverflowError();  // "Floating point overflow"
};
// A check inside the library found its own result wrong (a product whose
// residues disagree, a size past what a kernel can take): the result is
// dropped rather than handed out. what() is "Interner Rechenfehler: " and
// the check's name, e.g. "Interner Rechenfehler: Produktprüfung fehlgeschlagen".
class QUORVANE_API InternalError : public std::runtime_error {
 public:
  explicit InternalError(const std::string& check);
};
// A count the interface gives as a signed 32-bit value would not fit in one:
// what() is "Größengrenze überschritten: ", the operation and the count.
class QUORVANE_API SizeLimitError : public std::runtime_error {
 public:
  explicit SizeLimitError(const std::string& what);
};

// ---------------------------------------------------------------------------
// Event pump. BigPower, BigPowerOf2, BigFactorial, BigNCr and the roots call it
// after each step and then read their abort flag. None is installed by default.
QUORVANE_API void SetEventPump(std::function<void()> pump);

// ---------------------------------------------------------------------------
// Threads. Products of long numbers, and the operations built on them, spread
// their work over this many threads; 1 means no threads. The default is the
// environment variable QUORVANE_THREADS when it holds a positive count, else
// the number of processors the program may run on; n < 1 restores it. The
// event pump always runs on the calling thread, and results do not depend
// on the count.
QUORVANE_API void BigSetThreads(int32_t n);
QUORVANE_API int32_t BigThreads();

// ---------------------------------------------------------------------------
// Representation and decimal text.
QUORVANE_API int32_t LimbCountForDigits(const std::string& text);
QUORVANE_API void StrToBig(TRegFeld& result, const std::string& text);
QUORVANE_API void IntToBig(TRegFeld& result, int32_t value, int32_t count);
QUORVANE_API void TenPowerToBig(TRegFeld& result, int32_t n);
QUORVANE_API void BigCopy(TRegFeld& result, const TRegFeld& a);
QUORVANE_API void BigSwap(TRegFeld& a, TRegFeld& b);
QUORVANE_API void BigNorm(TRegFeld& result, const TRegFeld& a);
QUORVANE_API void BigPad(TRegFeld& result, const TRegFeld& a, int32_t count);
QUORVANE_API void BigToStr(std::string& result, const TRegFeld& a);
// The text of BigToStr handed to write in consecutive pieces (each at most
// about half a megabyte), without building the whole text.
QUORVANE_API void BigToStrPieces(const TRegFeld& a,
                                 const std::function<void(const char* data, size_t size)>& write);
QUORVANE_API void BigToRegisterStr(std::string& result, const TRegFeld& a);

// ---------------------------------------------------------------------------
// Sign, parity and comparison.
QUORVANE_API bool BigIsEven(const TRegFeld& a);
QUORVANE_API bool BigIsOdd(const TRegFeld& a);
QUORVANE_API bool BigIsPositive(const TRegFeld& a);
QUORVANE_API bool BigIsNegative(const TRegFeld& a);
QUORVANE_API bool BigIsZero(const TRegFeld& a);
QUORVANE_API bool BigLess(const TRegFeld& a, const TRegFeld& b);
QUORVANE_API bool BigGreater(const TRegFeld& a, const TRegFeld& b);
QUORVANE_API bool BigEqual(const TRegFeld& a, const TRegFeld& b);
QUORVANE_API void BigAbs(TRegFeld& result, const TRegFeld& a);
QUORVANE_API void BigNeg(TRegFeld& result, const TRegFeld& a);

// ---------------------------------------------------------------------------
// Addition and subtraction.
QUORVANE_API void BigAdd(TRegFeld& result, const TRegFeld& a, const TRegFeld& b);
QUORVANE_API void BigSub(TRegFeld& result, const TRegFeld& a, const TRegFeld& b);
QUORVANE_API void BigInc(TRegFeld& result, const TRegFeld& a);
QUORVANE_API void BigDec(TRegFeld& result, const TRegFeld& a);

// ---------------------------------------------------------------------------
// Small factors and limb shifts.
QUORVANE_API void BigMulInt(TRegFeld& result, const TRegFeld& a, int32_t m);
QUORVANE_API void BigTimes2(TRegFeld& result, const TRegFeld& a);
QUORVANE_API void BigDiv2(TRegFeld& result, const TRegFeld& a);
QUORVANE_API int32_t BigLowBit(const TRegFeld& a);
QUORVANE_API void BigDivModInt(TRegFeld& quotient, const TRegFeld& a, int32_t d, int32_t& remainder);
QUORVANE_API void BigDivInt(TRegFeld& result, const TRegFeld& a, int32_t d);
QUORVANE_API void BigShiftLeft(TRegFeld& result, const TRegFeld& a);
QUORVANE_API void BigShiftRight(TRegFeld& result, const TRegFeld& a);

// ---------------------------------------------------------------------------
// Multiplication and division.
QUORVANE_API void BigMul(TRegFeld& result, const TRegFeld& a, const TRegFeld& b);
QUORVANE_API void BigSqr(TRegFeld& result, const TRegFeld& a);
QUORVANE_API void BigDivMod(TRegFeld& quotient, const TRegFeld& a, const TRegFeld& b, TRegFeld& remainder);
QUORVANE_API void BigDiv(TRegFeld& result, const TRegFeld& a, const TRegFeld& b);
QUORVANE_API void BigMod(TRegFeld& result, const TRegFeld& a, const TRegFeld& b);

// ---------------------------------------------------------------------------
// Powers, factorial, binomial coefficient, gcd.
QUORVANE_API void BigPower(TRegFeld& result, const TRegFeld& a, int32_t n, bool& abortFlag);
QUORVANE_API void BigPowerOf2(TRegFeld& result, int32_t n, bool& abortFlag);
QUORVANE_API void BigPowerMod(TRegFeld& result, const TRegFeld& a, int32_t n, const TRegFeld& m);
QUORVANE_API void BigFactorial(TRegFeld& result, int32_t n, bool& abortFlag);
QUORVANE_API void BigNCr(TRegFeld& result, int32_t n, int32_t k, bool& abortFlag);
QUORVANE_API void BigGcd(TRegFeld& result, const TRegFeld& a, const TRegFeld& b);

// ---------------------------------------------------------------------------
// Integer roots.
QUORVANE_API void BigSqrtApprox(TRegFeld& result, const TRegFeld& a);
QUORVANE_API void BigSqrtRem(TBigIntArray& result, const TRegFeld& a, bool& negative, bool& abortFlag);
QUORVANE_API void BigRootApprox(TRegFeld& result, const TRegFeld& a, int32_t n);
QUORVANE_API void BigRoot(TRegFeld& result, const TRegFeld& a, int32_t n, bool& exponentTooSmall, bool& negative,
             bool& abortFlag);

// ---------------------------------------------------------------------------
// Binary text and bitwise operations (on magnitudes).
QUORVANE_API void BigToDual(std::string& result, const TRegFeld& a);
QUORVANE_API void DualToBig(TRegFeld& result, const std::string& s);
QUORVANE_API void BigAnd(TRegFeld& result, const TRegFeld& a, const TRegFeld& b);
QUORVANE_API void BigOr(TRegFeld& result, const TRegFeld& a, const TRegFeld& b);
QUORVANE_API void BigXor(TRegFeld& result, const TRegFeld& a, const TRegFeld& b);

// ---------------------------------------------------------------------------
// Floating-point approximations.
QUORVANE_API int64_t BigToInt64(const TRegFeld& a);
QUORVANE_API double BigToDouble(const TRegFeld& a);
QUORVANE_API double BigLog10(const TRegFeld& a);
QUORVANE_API double BigLog10Root(const TRegFeld& a, int32_t n);
QUORVANE_API void BigApproxStr(std::string& result, const TRegFeld& a, int32_t d);

// ---------------------------------------------------------------------------
// Pseudo-random numbers.
QUORVANE_API void BigSeedFromClock(TRegFeld& result);
QUORVANE_API void BigRandomNext(TRegFeld& result, const TRegFeld& x, const TRegFeld& bound);
