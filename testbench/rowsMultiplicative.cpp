// Rows of the Start command: product, quotient, remainder, square, the powers,
// the modular power, factorial, binomial coefficient, gcd and lcm; see
// OperationRows.h.
//
// Every row computes into a local number first and stores it into ErgBig only
// once the library returned, so a division by zero leaves ErgBig as it was.
// The long rows hand the library copies of the operands taken when they
// start: a field left while the event pump runs must not change them.
#include <string>

#include "OperationRows.h"
#include "uBenchState.h"
#include "uNumberTexts.h"
#include "uPowerSize.h"

namespace {

// The size of an interrupted power x^n as m·10^e. The base is shown as its
// own decimal text, and the size is taken from all of it. 0^n is 0 for n > 0
// (and 1 otherwise, as the power gives); a negative base gives a negative
// value for odd n.
std::string NaeherungsZeile(const TRegFeld& x, int32_t n) {
  std::string value;
  if (BigIsZero(x)) {
    value.assign(1, n > 0 ? '0' : '1');
  } else {
    const TPowerSize size = PowerSize(x, n);
    std::string mantissa = FloatToGeneralStr(size.Mantissa);
    int64_t exponent = size.Exponent;
    // A mantissa just below 10 can round up to 10 in its 15 digits.
    if (mantissa == "10") {
      mantissa = "1";
      ++exponent;
    }
    const bool negative = BigIsNegative(x) && n % 2 != 0;
    value = (negative ? "-" : "") + mantissa + "\u00B710^" + IntToDecStr(exponent);
  }
  return "N\u00E4herungsl\u00F6sung:  " + DecimalText(x) + "^" + IntToDecStr(n) + " = " + value;
}

}  // namespace

// "a · b"
void RowProduct(TRowServices& window, const TOperandTexts& t) {
  TRegFeld r;
  BigMul(r, aBig, bBig);
  ErgBig = std::move(r);
  window.AppendLine(t.A + " \u00B7 " + t.B + " = " + DecimalText(ErgBig));
}

// "a div b"
void RowQuotient(TRowServices& window, const TOperandTexts& t) {
  TRegFeld r;
  BigDiv(r, aBig, bBig);
  ErgBig = std::move(r);
  window.AppendLine(t.A + " div " + t.B + " = " + DecimalText(ErgBig));
}

// "a mod b"
void RowRemainder(TRowServices& window, const TOperandTexts& t) {
  TRegFeld r;
  BigMod(r, aBig, bBig);
  ErgBig = std::move(r);
  window.AppendLine(t.A + " mod " + t.B + " = " + DecimalText(ErgBig));
}

// "2ⁿ"
void RowPowerOf2(TRowServices& window, const TOperandTexts&) {
  const int32_t n = nInt;
  window.RunTimed([n] {
    TRegFeld r;
    BigPowerOf2(r, n, AbbruchFlag);
    ErgBig = std::move(r);
  });
  if (AbbruchFlag) {
    window.AppendLine(NaeherungsZeile(BigConst[2], n));
  } else {
    window.AppendLine("2^" + IntToDecStr(n) + " = " + DecimalText(ErgBig));
  }
}

// "a²"
void RowSquare(TRowServices& window, const TOperandTexts& t) {
  TRegFeld r;
  BigSqr(r, aBig);
  ErgBig = std::move(r);
  window.AppendLine(t.A + "\u00B2 = " + DecimalText(ErgBig));
}

// "aⁿ"
void RowPower(TRowServices& window, const TOperandTexts& t) {
  // The base for the line after an abort, as the power took it (a field
  // left while the pump runs may replace aBig). By BigCopy: this copy comes
  // before the power's first pump, and for a long base BigCopy's is several
  // times quicker than a plain one.
  TRegFeld a;
  BigCopy(a, aBig);
  const int32_t n = nInt;
  window.RunTimed([&a, n] {
    TRegFeld r;
    BigPower(r, a, n, AbbruchFlag);
    ErgBig = std::move(r);
  });
  if (AbbruchFlag) {
    window.AppendLine(NaeherungsZeile(a, n));
  } else {
    window.AppendLine(t.A + "^" + t.N + " = " + DecimalText(ErgBig));
  }
}

// "aⁿ mod b"
void RowPowerMod(TRowServices& window, const TOperandTexts& t) {
  TRegFeld r;
  BigPowerMod(r, aBig, nInt, bBig);
  ErgBig = std::move(r);
  window.AppendLine(t.A + "^" + t.N + " mod " + t.B + " = " + DecimalText(ErgBig));
}

// "n !"
void RowFactorial(TRowServices& window, const TOperandTexts& t) {
  const int32_t n = nInt;
  window.RunTimed([n] {
    TRegFeld r;
    BigFactorial(r, n, AbbruchFlag);
    ErgBig = std::move(r);
  });
  if (AbbruchFlag) {
    window.AppendLine("Rechnung abgebrochen !");
  } else {
    window.AppendLine(t.N + "! = " + DecimalText(ErgBig));
  }
}

// "nCr(n,k)"
void RowBinomial(TRowServices& window, const TOperandTexts& t) {
  const int32_t n = nInt;
  const int32_t k = kInt;
  window.RunTimed([n, k] {
    TRegFeld r;
    BigNCr(r, n, k, AbbruchFlag);
    ErgBig = std::move(r);
  });
  if (AbbruchFlag) {
    window.AppendLine("Rechnung abgebrochen !");
  } else {
    window.AppendLine("nCr(" + t.N + "," + t.K + ") = " + DecimalText(ErgBig));
  }
}

// "ggT(a,b) , kgV(a,b)": the lcm is |a · b| / gcd, and 0 when a or b is
// 0 (the gcd is then |b| or |a|, and 0 for both).
void RowGcdLcm(TRowServices& window, const TOperandTexts& t) {
  TRegFeld gcd;
  BigGcd(gcd, aBig, bBig);
  ErgBig = gcd;
  window.AppendLine("ggT(" + t.A + "," + t.B + ") = " + DecimalText(ErgBig));
  TRegFeld lcm = BigConst[0];
  if (!BigIsZero(aBig) && !BigIsZero(bBig)) {
    TRegFeld product;
    BigMul(product, aBig, bBig);
    BigAbs(product, product);
    BigDiv(lcm, product, gcd);
  }
  ErgBig = std::move(lcm);
  window.AppendLine("kgV(" + t.A + "," + t.B + ") = " + DecimalText(ErgBig));
}
