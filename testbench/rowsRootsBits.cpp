// Rows of the Start command: the roots and their start values, the bitwise
// operations, the binary text, the random list and the floating
// approximations (20 .. 32); see OperationRows.h.
//
// Errors the library raises (a zero bound for the random list, floating errors
// of the approximations and start values) leave the row; the command frame
// shows their text in a message box.
#include <chrono>
#include <string>

#include "OperationRows.h"
#include "uBenchState.h"
#include "uNumberTexts.h"

namespace {

const char* const kNegativeRadicand = "Radikand negativ !";
const char* const kExponentTooSmall = "n ≥ 3 vorausgesetzt !";
const char* const kAborted = "Rechnung abgebrochen !";
const char* const kNoBinaryNumber = "a ist keine Binärzahl";

}  // namespace

// Row 20. The pair stays with the row; ErgBig keeps its value.
void RowSquareRoot(TRowServices& window, const TOperandTexts& texts) {
  TBigIntArray pair;
  bool negative = false;
  window.RunTimed([&] { BigSqrtRem(pair, aBig, negative, AbbruchFlag); });
  if (negative) {
    window.AppendLine(kNegativeRadicand);
  } else if (AbbruchFlag) {
    window.AppendLine(kAborted);
  } else {
    window.AppendLine("√" + texts.A + " = " + DecimalText(pair[0]) + "\r\nRest = " + DecimalText(pair[1]));
  }
}

// Row 21. The root is stored before any check, so after a domain report or an
// abort ErgBig is the zero the operation returned.
void RowNthRoot(TRowServices& window, const TOperandTexts& texts) {
  bool exponentTooSmall = false, negative = false;
  window.RunTimed([&] {
    TRegFeld root;
    BigRoot(root, aBig, nInt, exponentTooSmall, negative, AbbruchFlag);
    ErgBig = root;
  });
  if (exponentTooSmall) {
    window.AppendLine(kExponentTooSmall);
  } else if (negative) {
    window.AppendLine(kNegativeRadicand);
  } else if (AbbruchFlag) {
    window.AppendLine(kAborted);
  } else {
    window.AppendLine("ⁿ√" + texts.A + " = " + DecimalText(ErgBig));
  }
}

namespace {

using BitwiseOperation = void (*)(TRegFeld&, const TRegFeld&, const TRegFeld&);

void BitwiseRow(TRowServices& window, const TOperandTexts& texts, BitwiseOperation operation,
                const char* operatorPiece) {
  operation(ErgBig, aBig, bBig);
  window.AppendLine(texts.A + operatorPiece + texts.B + " = " + DecimalText(ErgBig));
}

}  // namespace

// Rows 22 .. 24.
void RowAnd(TRowServices& window, const TOperandTexts& texts) { BitwiseRow(window, texts, BigAnd, " & "); }
void RowOr(TRowServices& window, const TOperandTexts& texts) { BitwiseRow(window, texts, BigOr, " | "); }
void RowXor(TRowServices& window, const TOperandTexts& texts) { BitwiseRow(window, texts, BigXor, " ^ "); }

// Row 25.
void RowDecimalToBinary(TRowServices& window, const TOperandTexts&) {
  std::string dual;
  BigToDual(dual, aBig);
  window.AppendLine("a binär = " + dual);
}

// Row 26: reads the field's text itself, not aBig. An empty text is no
// binary number either.
void RowBinaryToDecimal(TRowServices& window, const TOperandTexts& texts) {
  bool binary = !texts.A.empty();
  for (char c : texts.A) {
    if (c != '0' && c != '1') {
      binary = false;
      break;
    }
  }
  if (!binary) {
    window.ShowMessageBox(kNoBinaryNumber);
    return;
  }
  DualToBig(ErgBig, texts.A);
  window.AppendLine("a dez = " + DecimalText(ErgBig));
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
void RowRandomList(TRowServices& window, const TOperandTexts&) {
  using Clock = std::chrono::steady_clock;
  constexpr int32_t kDrawsBetweenClockReadings = 256;
  constexpr auto kBetweenEvents = std::chrono::milliseconds(50);
  BigSeedFromClock(ErgBig);
  BigRandomNext(ErgBig, ErgBig, aBig);
  window.AppendLine("Liste von n Zufallszahlen:");
  std::string block;
  std::string number;
  Clock::time_point lastEvents = Clock::now();
  bool firstBlock = true;
  const auto flush = [&window, &block] {
    if (block.empty()) return;
    window.AppendLine(std::move(block));
    block = std::string();
  };
  for (int32_t i = 0; i < nInt; ++i) {
    BigRandomNext(ErgBig, ErgBig, aBig);
    BigToStr(number, ErgBig);
    if (!block.empty()) block += '\n';
    block += number;
    if ((i + 1) % kDrawsBetweenClockReadings == 0 &&
        (firstBlock || Clock::now() - lastEvents >= kBetweenEvents)) {
      firstBlock = false;
      flush();
      window.PumpEvents();
      lastEvents = Clock::now();
      if (AbbruchFlag) {
        window.AppendLine(kAborted);
        return;
      }
    }
  }
  flush();
}

// Rows 28 .. 30; ErgBig is not touched.
void RowDoubleApprox(TRowServices& window, const TOperandTexts&) {
  window.AppendLine(FloatToGeneralStr(BigToDouble(aBig)));
}

void RowLog10Approx(TRowServices& window, const TOperandTexts&) {
  window.AppendLine(FloatToGeneralStr(BigLog10(aBig)));
}

void RowLog10RootApprox(TRowServices& window, const TOperandTexts&) {
  window.AppendLine(FloatToGeneralStr(BigLog10Root(aBig, nInt)));
}

// Rows 31 and 32: the start values of the two root iterations.
void RowSquareRootStartValue(TRowServices& window, const TOperandTexts&) {
  BigSqrtApprox(ErgBig, aBig);
  window.AppendLine(DecimalText(ErgBig));
}

void RowNthRootStartValue(TRowServices& window, const TOperandTexts&) {
  BigRootApprox(ErgBig, aBig, nInt);
  window.AppendLine(DecimalText(ErgBig));
}
