// Rows of the Start command; see OperationRows.h.
//
// Sum, difference, increment, decrement, the parity, sign and order
// questions, the limb shifts, doubling and the timed halving. Each line
// echoes the field texts captured when Start was pressed.
#include <string>

#include "OperationRows.h"
#include "mBigIntDefUndTest.h"
#include "uBigIntCore.h"

namespace {

std::string ResultText() {
  std::string r;
  BigToStr(r, ErgBig);
  return r;
}

void AddRow(TForm1& form, const TOperandTexts& t) {
  BigAdd(ErgBig, aBig, bBig);
  form.AppendLine(t.A + " + " + t.B + " = " + ResultText());
}

void SubRow(TForm1& form, const TOperandTexts& t) {
  BigSub(ErgBig, aBig, bBig);
  form.AppendLine(t.A + " - " + t.B + " = " + ResultText());
}

void Div2Row(TForm1& form, const TOperandTexts& t) {
  form.RunTimed([] { BigDiv2(ErgBig, aBig); });
  form.AppendLine(t.A + " div 2 = " + ResultText());
}

void IncRow(TForm1& form, const TOperandTexts& t) {
  BigInc(ErgBig, aBig);
  form.AppendLine("inc " + t.A + " = " + ResultText());
}

void DecRow(TForm1& form, const TOperandTexts& t) {
  BigDec(ErgBig, aBig);
  form.AppendLine("dec " + t.A + " = " + ResultText());
}

void ShiftLeftRow(TForm1& form, const TOperandTexts& t) {
  BigShiftLeft(ErgBig, aBig);
  form.AppendLine("shiftLeft " + t.A + " = " + ResultText());
}

void ShiftRightRow(TForm1& form, const TOperandTexts& t) {
  BigShiftRight(ErgBig, aBig);
  form.AppendLine("shiftRight " + t.A + " = " + ResultText());
}

void EvenRow(TForm1& form, const TOperandTexts& t) {
  form.AppendLine(t.A + (BigIsEven(aBig) ? " ist gerade" : " ist ungerade"));
}

void SignRow(TForm1& form, const TOperandTexts& t) {
  const char* verdict = BigIsPositive(aBig) ? " > 0" : BigIsZero(aBig) ? " = 0" : " < 0";
  form.AppendLine(t.A + verdict);
}

void OrderRow(TForm1& form, const TOperandTexts& t) {
  const char* verdict = BigGreater(aBig, bBig) ? " > " : BigEqual(aBig, bBig) ? " = " : " < ";
  form.AppendLine(t.A + verdict + t.B);
}

void Times2Row(TForm1& form, const TOperandTexts& /*t*/) {
  BigTimes2(ErgBig, aBig);
  form.AppendLine(ResultText());
}

}  // namespace

void RegisterAdditiveRows(TOperationRows& rows) {
  rows[0] = AddRow;
  rows[1] = SubRow;
  rows[5] = Div2Row;
  rows[13] = IncRow;
  rows[14] = DecRow;
  rows[15] = ShiftLeftRow;
  rows[16] = ShiftRightRow;
  rows[17] = EvenRow;
  rows[18] = SignRow;
  rows[19] = OrderRow;
  rows[34] = Times2Row;
}
