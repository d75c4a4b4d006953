// The operation rows of the Start command.
//
// The Start command captures the texts of the operand fields, looks up the row
// of the selected operation in a table of 35 entries and runs it inside its
// guard. Each group of rows lives in its own source file and enters its rows
// into the table:
//   rowsAdditive.cpp        0, 1, 5, 13 .. 19, 34
//   rowsMultiplicative.cpp  2, 3, 4, 6 .. 12
//   rowsRootsBits.cpp       20 .. 32
// Row 33 ("Register(a)") belongs to the command frame itself.
//
// A row reads the test-bench state (aBig, bBig, nInt, kInt, AbbruchFlag,
// declared in mBigIntDefUndTest.h), stores into ErgBig where it produces a
// number, and builds its lines from the captured texts. It uses the frame's
// services on TForm1:
//   void AppendLine(const std::string& utf8Line);   one line at the end of the pane
//   void RunTimed(const std::function<void()>& call);
//       "Ich rechne ... ", stopwatch start, call (which stores into ErgBig),
//       stopwatch stop, "Rechenzeit = " and the seconds
//   void ShowMessageBox(const std::string& utf8Text);  modal, one OK button
// and the number texts of uNumberTexts.h (IntToDecStr, FloatToGeneralStr).
#pragma once

#include <array>
#include <functional>
#include <string>

class TForm1;

// The operand texts (UTF-8) as they stood in the fields when Start was
// pressed: a field edited while a long operation pumps events must not
// relabel a result computed from the old value.
struct TOperandTexts {
  std::string A;  // EditBigInt1
  std::string B;  // EditBigInt2
  std::string N;  // Editn
  std::string K;  // Editk
};

using TOperationRow = std::function<void(TForm1& form, const TOperandTexts& texts)>;
using TOperationRows = std::array<TOperationRow, 35>;

void RegisterAdditiveRows(TOperationRows& rows);
void RegisterMultiplicativeRows(TOperationRows& rows);
void RegisterRootBitRows(TOperationRows& rows);
