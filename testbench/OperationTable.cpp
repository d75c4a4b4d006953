// The 35 operations of the radio group: caption and row, in the group's
// order; see OperationRows.h.
#include "OperationRows.h"

// Ties each caption to the function that carries the operation out, with the position in the list
// as the operation's number. The TForm1 constructor copies the row of entry i into FRows[i], and
// the Start command calls FRows at the radio group's item index: index 4 runs RowRemainder,
// captioned "a mod b". An entry that moves therefore changes its number, and caption and row must
// move together.
const std::array<TOperation, kOperationCount>& OperationTable() {
  // Built once, on the first call, and kept until the program ends, so the returned reference
  // stays valid. A surplus entry does not compile, but a missing one does: the last element then
  // has a null Caption and an empty Row, which the Start command skips without a message.
  static const std::array<TOperation, kOperationCount> table = {{
      {"a + b", RowSum},                                    // 0
      {"a - b", RowDifference},                             // 1
      {"a · b", RowProduct},                                // 2
      {"a div b", RowQuotient},                             // 3
      {"a mod b", RowRemainder},                            // 4
      {"a div 2", RowHalf},                                 // 5
      {"2ⁿ", RowPowerOf2},                                  // 6
      {"a²", RowSquare},                                    // 7
      {"aⁿ", RowPower},                                     // 8
      {"aⁿ mod b", RowPowerMod},                            // 9
      {"n !", RowFactorial},                                // 10
      {"nCr(n,k)", RowBinomial},                            // 11
      {"ggT(a,b) , kgV(a,b)", RowGcdLcm},                   // 12
      {"inc(a)", RowIncrement},                             // 13
      {"dec(a)", RowDecrement},                             // 14
      {"shiftLeft", RowShiftLeft},                          // 15
      {"shiftRight", RowShiftRight},                        // 16
      {"a gerade ?", RowIsEven},                            // 17
      {"a > 0 ?", RowSign},                                 // 18
      {"a > b ?", RowOrder},                                // 19
      {"√(a)", RowSquareRoot},                              // 20
      {"ⁿ√(a)", RowNthRoot},                                // 21
      {"a und b", RowAnd},                                  // 22
      {"a oder b", RowOr},                                  // 23
      {"a xor b", RowXor},                                  // 24
      {"a dez → dual", RowDecimalToBinary},                 // 25
      {"a dual → dez", RowBinaryToDecimal},                 // 26
      {"random(a)", RowRandomList},                         // 27
      {"a → doubleApprox", RowDoubleApprox},                // 28
      {"a → log10(a) doubleApprox", RowLog10Approx},        // 29
      {"a → log10(ⁿ√a) doubleApprox", RowLog10RootApprox},  // 30
      {"√(a)  ApproxBig", RowSquareRootStartValue},         // 31
      {"ⁿ√a  ApproxBig", RowNthRootStartValue},             // 32
      {"Register(a)", RowRegister},                         // 33
      {"2·a", RowDouble},                                   // 34
  }};
  // Callers share this one const table; a row replaced in the window's FRows leaves it unchanged.
  return table;
}
