// Rows of the Start command; see OperationRows.h.
//
// Sum, difference, increment, decrement, the parity, sign and order
// questions, the limb shifts, doubling, the timed halving and the register
// view of a. Each line echoes the field texts captured when Start was pressed.
#include <string>

#include "OperationRows.h"
#include "uBenchState.h"
#include "uBigIntCore.h"
#include "uNumberTexts.h"

namespace {

std::string ResultText() { return DecimalText(ErgBig); }

}  // namespace

void RowSum(TRowServices& window, const TOperandTexts& t) {
  BigAdd(ErgBig, aBig, bBig);
  window.AppendLine(t.A + " + " + t.B + " = " + ResultText());
}

void RowDifference(TRowServices& window, const TOperandTexts& t) {
  BigSub(ErgBig, aBig, bBig);
  window.AppendLine(t.A + " - " + t.B + " = " + ResultText());
}

void RowHalf(TRowServices& window, const TOperandTexts& t) {
  window.RunTimed([] { BigDiv2(ErgBig, aBig); });
  window.AppendLine(t.A + " div 2 = " + ResultText());
}

void RowIncrement(TRowServices& window, const TOperandTexts& t) {
  BigInc(ErgBig, aBig);
  window.AppendLine("inc " + t.A + " = " + ResultText());
}

void RowDecrement(TRowServices& window, const TOperandTexts& t) {
  BigDec(ErgBig, aBig);
  window.AppendLine("dec " + t.A + " = " + ResultText());
}

void RowShiftLeft(TRowServices& window, const TOperandTexts& t) {
  BigShiftLeft(ErgBig, aBig);
  window.AppendLine("shiftLeft " + t.A + " = " + ResultText());
}

void RowShiftRight(TRowServices& window, const TOperandTexts& t) {
  BigShiftRight(ErgBig, aBig);
  window.AppendLine("shiftRight " + t.A + " = " + ResultText());
}

void RowIsEven(TRowServices& window, const TOperandTexts& t) {
  window.AppendLine(t.A + (BigIsEven(aBig) ? " ist gerade" : " ist ungerade"));
}

void RowSign(TRowServices& window, const TOperandTexts& t) {
  const char* verdict = BigIsPositive(aBig) ? " > 0" : BigIsZero(aBig) ? " = 0" : " < 0";
  window.AppendLine(t.A + verdict);
}

void RowOrder(TRowServices& window, const TOperandTexts& t) {
  const char* verdict = BigGreater(aBig, bBig) ? " > " : BigEqual(aBig, bBig) ? " = " : " < ";
  window.AppendLine(t.A + verdict + t.B);
}

void RowDouble(TRowServices& window, const TOperandTexts& /*t*/) {
  BigTimes2(ErgBig, aBig);
  window.AppendLine(ResultText());
}

void RowRegister(TRowServices& window, const TOperandTexts& /*t*/) {
  std::string line;
  BigToRegisterStr(line, aBig);
  window.AppendLine(line);
}
