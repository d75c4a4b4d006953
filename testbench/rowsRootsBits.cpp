// Rows of the Start command: the roots and their start values, the bitwise
// operations, the binary text, the random list and the floating
// approximations (20 .. 32); see OperationRows.h.
//
// Errors the library raises (a zero bound for the random list, floating errors
// of the approximations and start values) leave the row; the command frame
// shows their text in a message box.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <string>

#include "OperationRows.h"
#include "mBigIntDefUndTest.h"
#include "uNumberTexts.h"

namespace {

std::string DecText(const TRegFeld& a) {
  std::string s;
  BigToStr(s, a);
  return s;
}

const char* const kNegativeRadicand = "Radikand negativ !";
const char* const kExponentTooSmall = "n ≥ 3 vorausgesetzt !";
const char* const kAborted = "Rechnung abgebrochen !";
const char* const kNoBinaryNumber = "a ist keine Binärzahl";

// Row 20. The pair stays with the row; ErgBig keeps its value.
void RowSquareRoot(TForm1& form, const TOperandTexts& texts) {
  TBigIntArray pair;
  bool negative = false;
  form.RunTimed([&] { BigSqrtRem(pair, aBig, negative, AbbruchFlag); });
  if (negative) {
    form.AppendLine(kNegativeRadicand);
  } else if (AbbruchFlag) {
    form.AppendLine(kAborted);
  } else {
    form.AppendLine("√" + texts.A + " = " + DecText(pair[0]) + "\r\nRest = " + DecText(pair[1]));
  }
}

// Row 21. The root is stored before any check, so after a domain report or an
// abort ErgBig is the zero the operation returned.
void RowNthRoot(TForm1& form, const TOperandTexts& texts) {
  bool exponentTooSmall = false, negative = false;
  form.RunTimed([&] {
    TRegFeld root;
    BigRoot(root, aBig, nInt, exponentTooSmall, negative, AbbruchFlag);
    ErgBig = root;
  });
  if (exponentTooSmall) {
    form.AppendLine(kExponentTooSmall);
  } else if (negative) {
    form.AppendLine(kNegativeRadicand);
  } else if (AbbruchFlag) {
    form.AppendLine(kAborted);
  } else {
    form.AppendLine("ⁿ√" + texts.A + " = " + DecText(ErgBig));
  }
}

using BitwiseOperation = void (*)(TRegFeld&, const TRegFeld&, const TRegFeld&);

// Rows 22 .. 24.
TOperationRow BitwiseRow(BitwiseOperation operation, const char* operatorPiece) {
  return [operation, operatorPiece](TForm1& form, const TOperandTexts& texts) {
    operation(ErgBig, aBig, bBig);
    form.AppendLine(texts.A + operatorPiece + texts.B + " = " + DecText(ErgBig));
  };
}

// Row 25.
void RowDecimalToBinary(TForm1& form, const TOperandTexts&) {
  std::string dual;
  BigToDual(dual, aBig);
  form.AppendLine("a binär = " + dual);
}

// Row 26: reads the field's text itself, not aBig. An empty text is no
// binary number either.
void RowBinaryToDecimal(TForm1& form, const TOperandTexts& texts) {
  bool binary = !texts.A.empty();
  for (char c : texts.A) {
    if (c != '0' && c != '1') {
      binary = false;
      break;
    }
  }
  if (!binary) {
    form.ShowMessageBox(kNoBinaryNumber);
    return;
  }
  DualToBig(ErgBig, texts.A);
  form.AppendLine("a dez = " + DecText(ErgBig));
}

// Row 27: the state is carried from draw to draw in ErgBig; the first draw
// after the seed is not shown. A list of millions of lines takes a while (n
// may be up to 2^31 - 1), so the window keeps handling events and Abbruch
// ends the list; ErgBig then holds the last number shown. The lines go to
// the pane in blocks, one append for all lines drawn since the last events
// (a line break between two lines is a line break in the pane), and events
// are let through after the first block of draws and then every 50 ms:
// often enough for Abbruch to stop the list within a tenth of a second,
// seldom enough that painting the pane costs next to nothing beside the
// draws (a million lines take about 0.8 s, nearly all of it the draws).
void RowRandomList(TForm1& form, const TOperandTexts&) {
  constexpr int32_t kDrawsBetweenClockReadings = 256;
  constexpr qint64 kMillisecondsBetweenEvents = 50;
  BigSeedFromClock(ErgBig);
  BigRandomNext(ErgBig, ErgBig, aBig);
  form.AppendLine("Liste von n Zufallszahlen:");
  std::string block;
  std::string number;
  QElapsedTimer sinceEvents;
  sinceEvents.start();
  bool firstBlock = true;
  const auto flush = [&form, &block] {
    if (block.empty()) return;
    form.AppendLine(std::move(block));
    block = std::string();
  };
  for (int32_t i = 0; i < nInt; ++i) {
    BigRandomNext(ErgBig, ErgBig, aBig);
    BigToStr(number, ErgBig);
    if (!block.empty()) block += '\n';
    block += number;
    if ((i + 1) % kDrawsBetweenClockReadings == 0 &&
        (firstBlock || sinceEvents.elapsed() >= kMillisecondsBetweenEvents)) {
      firstBlock = false;
      flush();
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      sinceEvents.restart();
      if (AbbruchFlag) {
        form.AppendLine(kAborted);
        return;
      }
    }
  }
  flush();
}

// Rows 28 .. 30; ErgBig is not touched.
void RowDoubleApprox(TForm1& form, const TOperandTexts&) {
  form.AppendLine(FloatToGeneralStr(BigToDouble(aBig)));
}

void RowLog10Approx(TForm1& form, const TOperandTexts&) {
  form.AppendLine(FloatToGeneralStr(BigLog10(aBig)));
}

void RowLog10RootApprox(TForm1& form, const TOperandTexts&) {
  form.AppendLine(FloatToGeneralStr(BigLog10Root(aBig, nInt)));
}

// Rows 31 and 32: the start values of the two root iterations.
void RowSquareRootStartValue(TForm1& form, const TOperandTexts&) {
  BigSqrtApprox(ErgBig, aBig);
  form.AppendLine(DecText(ErgBig));
}

void RowNthRootStartValue(TForm1& form, const TOperandTexts&) {
  BigRootApprox(ErgBig, aBig, nInt);
  form.AppendLine(DecText(ErgBig));
}

}  // namespace

void RegisterRootBitRows(TOperationRows& rows) {
  rows[20] = RowSquareRoot;
  rows[21] = RowNthRoot;
  rows[22] = BitwiseRow(BigAnd, " & ");
  rows[23] = BitwiseRow(BigOr, " | ");
  rows[24] = BitwiseRow(BigXor, " ^ ");
  rows[25] = RowDecimalToBinary;
  rows[26] = RowBinaryToDecimal;
  rows[27] = RowRandomList;
  rows[28] = RowDoubleApprox;
  rows[29] = RowLog10Approx;
  rows[30] = RowLog10RootApprox;
  rows[31] = RowSquareRootStartValue;
  rows[32] = RowNthRootStartValue;
}
