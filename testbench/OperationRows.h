// The operation rows of the Start command, and the one table of the 35
// operations: each one's caption (the radio button's text) beside its row.
//
// The Start command captures the texts of the operand fields, takes the row of
// the selected operation and runs it inside its guard. The rows live in three
// files by kind:
//   rowsAdditive.cpp        sum, difference, halving, inc/dec, the shifts, the
//                           questions, doubling, Register(a)
//   rowsMultiplicative.cpp  product, quotient, remainder, the powers, the
//                           modular power, factorial, nCr, gcd and lcm
//   rowsRootsBits.cpp       the roots and their start values, the bitwise
//                           operations, the binary text, random(a), the
//                           floating approximations
// and OperationTable.cpp lists them in the order of the radio group.
//
// A row reads the test-bench state (aBig, bBig, nInt, kInt, AbbruchFlag, in
// uBenchState.h), stores into ErgBig where it produces a number, and builds
// its lines from the captured texts. It reaches the window only through
// TRowServices, so the rows build and run without Qt.
#pragma once

#include <array>
#include <functional>
#include <string>

// The operand texts (UTF-8) as they stood in the fields when Start was
// pressed: a field edited while a long operation pumps events must not
// relabel a result computed from the old value.
struct TOperandTexts {
  std::string A;  // EditBigInt1
  std::string B;  // EditBigInt2
  std::string N;  // Editn
  std::string K;  // Editk
};

// What a row may ask of the window.
class TRowServices {
 public:
  virtual ~TRowServices() = default;
  // One line at the end of the results pane ("\r\n" or "\n" inside breaks
  // it); the second form takes over the text without a copy.
  virtual void AppendLine(const std::string& utf8Line) = 0;
  virtual void AppendLine(std::string&& utf8Line) = 0;
  // "Ich rechne ... ", stopwatch start, call (which stores into ErgBig),
  // stopwatch stop, "Rechenzeit = " and the seconds.
  virtual void RunTimed(const std::function<void()>& call) = 0;
  // A modal message box with the text and one OK button.
  virtual void ShowMessageBox(const std::string& utf8Text) = 0;
  // Lets the window handle its pending events (Abbruch among them).
  virtual void PumpEvents() = 0;
};

using TOperationRow = std::function<void(TRowServices& services, const TOperandTexts& texts)>;

constexpr size_t kOperationCount = 35;
using TOperationRows = std::array<TOperationRow, kOperationCount>;

struct TOperation {
  const char* Caption;  // UTF-8, as the radio button shows it
  TOperationRow Row;
};

// The operations in the order of the radio group (item i is operation i).
const std::array<TOperation, kOperationCount>& OperationTable();

// rowsAdditive.cpp
void RowSum(TRowServices&, const TOperandTexts&);
void RowDifference(TRowServices&, const TOperandTexts&);
void RowHalf(TRowServices&, const TOperandTexts&);
void RowIncrement(TRowServices&, const TOperandTexts&);
void RowDecrement(TRowServices&, const TOperandTexts&);
void RowShiftLeft(TRowServices&, const TOperandTexts&);
void RowShiftRight(TRowServices&, const TOperandTexts&);
void RowIsEven(TRowServices&, const TOperandTexts&);
void RowSign(TRowServices&, const TOperandTexts&);
void RowOrder(TRowServices&, const TOperandTexts&);
void RowRegister(TRowServices&, const TOperandTexts&);
void RowDouble(TRowServices&, const TOperandTexts&);

// rowsMultiplicative.cpp
void RowProduct(TRowServices&, const TOperandTexts&);
void RowQuotient(TRowServices&, const TOperandTexts&);
void RowRemainder(TRowServices&, const TOperandTexts&);
void RowPowerOf2(TRowServices&, const TOperandTexts&);
void RowSquare(TRowServices&, const TOperandTexts&);
void RowPower(TRowServices&, const TOperandTexts&);
void RowPowerMod(TRowServices&, const TOperandTexts&);
void RowFactorial(TRowServices&, const TOperandTexts&);
void RowBinomial(TRowServices&, const TOperandTexts&);
void RowGcdLcm(TRowServices&, const TOperandTexts&);

// rowsRootsBits.cpp
void RowSquareRoot(TRowServices&, const TOperandTexts&);
void RowNthRoot(TRowServices&, const TOperandTexts&);
void RowAnd(TRowServices&, const TOperandTexts&);
void RowOr(TRowServices&, const TOperandTexts&);
void RowXor(TRowServices&, const TOperandTexts&);
void RowDecimalToBinary(TRowServices&, const TOperandTexts&);
void RowBinaryToDecimal(TRowServices&, const TOperandTexts&);
void RowRandomList(TRowServices&, const TOperandTexts&);
void RowDoubleApprox(TRowServices&, const TOperandTexts&);
void RowLog10Approx(TRowServices&, const TOperandTexts&);
void RowLog10RootApprox(TRowServices&, const TOperandTexts&);
void RowSquareRootStartValue(TRowServices&, const TOperandTexts&);
void RowNthRootStartValue(TRowServices&, const TOperandTexts&);
