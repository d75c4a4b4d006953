// The result tools of the window: the last result into field a, 10ⁿ into
// field a, a and b exchanged, the result's approximation and length, the
// length of the pane's selection, and the clear button.
//
// The tools never write aBig or bBig: they set a field's text and move the
// focus, and the field's own exit handling reads the text when the focus
// leaves it (also when a tool moves the focus on).
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <string>

#include "mBigIntDefUndTest.h"

namespace {

QString BigText(const TRegFeld& a) {
  std::string s;
  BigToStr(s, a);
  // Digits and a sign only: no decoding needed, and ten million of them
  // convert in a few milliseconds.
  return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// Line breaks count as on the platform the tools come from, where a break in
// the pane is CR LF: two characters.
constexpr qsizetype kCharactersPerLineBreak = 2;

// Characters as a reader sees them: a letter with its combining accents is
// one, so is a character outside the 16-bit range; each line break counts
// kCharactersPerLineBreak.
qsizetype VisibleCharacterCount(const QString& selection) {
  qsizetype count = 0;
  qsizetype breaks = 0;
  // A selection of the pane separates its paragraphs with U+2029.
  qsizetype start = 0;
  for (;;) {
    const qsizetype end = selection.indexOf(QChar::ParagraphSeparator, start);
    const QStringView paragraph = QStringView(selection).mid(start, (end < 0 ? selection.size() : end) - start);
    bool simple = true;
    for (QChar c : paragraph) {
      // Below the combining marks and no surrogates: one code unit, one
      // character, which saves the boundary search for digits.
      if (c.unicode() >= 0x0300) {
        simple = false;
        break;
      }
    }
    if (simple) {
      count += paragraph.size();
    } else {
      QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, paragraph.toString());
      while (graphemes.toNextBoundary() > 0) ++count;
    }
    if (end < 0) break;
    ++breaks;
    start = end + 1;
  }
  return count + breaks * kCharactersPerLineBreak;
}

}  // namespace

void TForm1::BitBtnErgebnis_nach_aClick(QObject*) {
  EditBigInt1->setText(BigText(ErgBig));
  EditBigInt1->setFocus(Qt::OtherFocusReason);
}

void TForm1::BitBtn10HochnNachaClick(QObject*) {
  TRegFeld power;
  TenPowerToBig(power, nInt);
  EditBigInt1->setText(BigText(power));
  EditBigInt1->setFocus(Qt::OtherFocusReason);
}

void TForm1::BitBtnSwap_a_bClick(QObject*) {
  const QString oldA = EditBigInt1->text();
  const QString oldB = EditBigInt2->text();
  EditBigInt1->setText(oldB);
  EditBigInt1->setFocus(Qt::OtherFocusReason);
  EditBigInt2->setText(oldA);
  // Leaving field a here reads it into aBig at once; a text that does not
  // convert is reported and the focus goes back to field a.
  EditBigInt2->setFocus(Qt::OtherFocusReason);
}

void TForm1::NormiereErgebnisClick(QObject*) {
  std::string approximation;
  BigApproxStr(approximation, ErgBig, DezimalenInt);
  AppendLine("Dezimale Approximation des Ergebnisses = " + approximation);
}

void TForm1::BitBtnLenErgebnisClick(QObject*) {
  // Asking the document spares building the whole text of a large pane.
  if (MemoErgebnisse->document()->isEmpty()) return;
  std::string text;
  BigToStr(text, ErgBig);
  AppendLine("Länge des Ergebnisses = " + std::to_string(text.size()) + " Zeichen");
}

void TForm1::BitBtnLenMarkierungClick(QObject*) {
  const qsizetype count = VisibleCharacterCount(MemoErgebnisse->textCursor().selectedText());
  if (count == 0) return;
  AppendLine("Länge der Markierung = " + std::to_string(count) + " Zeichen");
}

void TForm1::BitBtnClearClick(QObject*) { MemoErgebnisse->clear(); }
