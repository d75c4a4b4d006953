// The result tools of the window: the last result into field a, 10ⁿ into
// field a, a and b exchanged, the result's approximation and length, the
// length of the pane's selection, and the clear button.
//
// The tools never write aBig or bBig: they set a field's text and move the
// focus, and the field's own exit handling reads the text when the focus
// leaves it (also when a tool moves the focus on).
#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <algorithm>
#include <string>

#include "mBigIntDefUndTest.h"
#include "uBusyPointer.h"
#include "uNumberFiles.h"
#include "uNumberTexts.h"

namespace {

QString BigText(const TRegFeld& a) {
  const std::string s = DecimalText(a);
  // Digits and a sign only: no decoding needed, and ten million of them
  // convert in a few milliseconds.
  return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// Line breaks count as on the platform the tools come from, where a break in
// the pane is CR LF: two characters.
constexpr qsizetype kCharactersPerLineBreak = 2;

// The number of characters of BigToStr(a), from its limbs alone.
qint64 DecimalLength(const TRegFeld& a) {
  size_t top = a.size();
  while (top > 1 && a[top - 1] == 0) --top;
  if (top == 0) return 1;
  const int32_t lead = a[top - 1];
  int64_t magnitude = lead < 0 ? -int64_t(lead) : lead;
  qint64 digits = 1;
  while (magnitude >= 10) {
    magnitude /= 10;
    ++digits;
  }
  return qint64(top - 1) * 9 + digits + (lead < 0 ? 1 : 0);
}

}  // namespace

// A line edit holds at most maxLength() characters and cuts whatever is
// longer without a word. A text that would not fit is refused before it is
// built, with a box that says so; the field keeps its text.
bool TForm1::FitsIntoField(QLineEdit* field, qint64 length) {
  if (length <= field->maxLength()) return true;
  ShowMessageBox("Zahl zu lang für das Feld: " + std::to_string(length) + " Zeichen, höchstens " +
                 std::to_string(field->maxLength()));
  return false;
}

void TForm1::BitBtnErgebnis_nach_aClick(QObject*) {
  if (!FitsIntoField(EditBigInt1, DecimalLength(ErgBig))) return;
  EditBigInt1->setText(BigText(ErgBig));
  EditBigInt1->setFocus(Qt::OtherFocusReason);
}

void TForm1::BitBtn10HochnNachaClick(QObject*) {
  // 1 and nInt zeros; 1 for nInt <= 0.
  if (!FitsIntoField(EditBigInt1, qint64(std::max(nInt, 0)) + 1)) return;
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
  if (MemoErgebnisse->IsEmpty()) return;
  std::string text;
  BigToStr(text, ErgBig);
  AppendLine("Länge des Ergebnisses = " + std::to_string(text.size()) + " Zeichen");
}

void TForm1::BitBtnLenMarkierungClick(QObject*) {
  // Characters as a reader sees them: a letter with its combining accents is
  // one, so is a character outside the 16-bit range; each line break counts
  // kCharactersPerLineBreak. Counted on the pane's pieces, without building
  // the selected text.
  const qsizetype count = MemoErgebnisse->SelectedReaderCount(kCharactersPerLineBreak);
  if (count == 0) return;
  AppendLine("Länge der Markierung = " + std::to_string(count) + " Zeichen");
}

void TForm1::BitBtnClearClick(QObject*) { MemoErgebnisse->clear(); }

// ---------------------------------------------------------------------------
// Numbers in files.

void TForm1::BuildFileCommands() {
  ActionErgebnisSpeichern = new QAction(QStringLiteral("Ergebnis speichern …"), MemoErgebnisse);
  ActionErgebnisSpeichern->setObjectName(QStringLiteral("ActionErgebnisSpeichern"));
  ActionErgebnisSpeichern->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  ActionErgebnisSpeichern->setShortcutContext(Qt::WidgetShortcut);
  MemoErgebnisse->addAction(ActionErgebnisSpeichern);
  connect(ActionErgebnisSpeichern, &QAction::triggered, this,
          [this] { Guarded([this] { ErgebnisSpeichernClick(ActionErgebnisSpeichern); }); });

  const auto load = [this](QLineEdit* field, const char* name) {
    auto* action = new QAction(QStringLiteral("Zahl aus Datei laden …"), field);
    action->setObjectName(QLatin1String(name));
    field->addAction(action);
    connect(action, &QAction::triggered, this, [this, field] { Guarded([this, field] { ZahlLadenClick(field); }); });
    return action;
  };
  ActionZahlLadenA = load(EditBigInt1, "ActionZahlLadenA");
  ActionZahlLadenB = load(EditBigInt2, "ActionZahlLadenB");

  ChooseFilePath = [this](TFileChoice choice) {
    if (choice == TFileChoice::SaveResult)
      return QFileDialog::getSaveFileName(this, QStringLiteral("Ergebnis speichern"), QString(),
                                          QStringLiteral("Textdateien (*.txt);;Alle Dateien (*)"));
    return QFileDialog::getOpenFileName(this, QStringLiteral("Zahl aus Datei laden"), QString(),
                                        QStringLiteral("Textdateien (*.txt);;Alle Dateien (*)"));
  };
  AvailableMemory = [] { return AvailableMemoryBytes(); };
}

QString TForm1::ChooseFile(TFileChoice choice) {
  // The dialog takes the activation as a message box does; coming back from
  // it is no new activation of the window, so the field keeps the focus.
  ++FModalDepth;
  QString path;
  try {
    path = ChooseFilePath(choice);
  } catch (...) {
    --FModalDepth;
    throw;
  }
  --FModalDepth;
  if (isVisible()) activateWindow();
  return path;
}

void TForm1::ErgebnisSpeichernClick(QObject*) {
  const QString path = ChooseFile(TFileChoice::SaveResult);
  if (path.isEmpty()) return;
  QString failure;
  {
    TBusyPointer busy;
    failure = SaveNumberText(path, ErgBig);
  }
  if (!failure.isEmpty()) ShowMessageBox(("Ergebnis nicht gespeichert: " + failure).toStdString());
}

// The number becomes the field's text, as "Ergebnis → a" does it: the field
// takes the focus, and its value is read when the focus leaves it.
void TForm1::ZahlLadenClick(QLineEdit* field) {
  const QString path = ChooseFile(TFileChoice::LoadNumber);
  if (path.isEmpty()) return;
  TLoadedNumber loaded;
  {
    TBusyPointer busy;
    loaded = LoadNumberText(path, AvailableMemory ? AvailableMemory() : -1);
  }
  switch (loaded.Outcome) {
    case TLoadedNumber::Loaded: {
      TBusyPointer busy;
      field->setText(loaded.Text);
      loaded.Text.clear();
      field->setFocus(Qt::OtherFocusReason);
      break;
    }
    case TLoadedNumber::NotANumber:
      ShowMessageBox("Fehler im Term !");
      break;
    case TLoadedNumber::TooLarge:
      ShowMessageBox(("Die Datei ist zu groß für den Speicher: " + loaded.Reason).toStdString());
      break;
    case TLoadedNumber::Unreadable:
      ShowMessageBox(("Die Datei lässt sich nicht lesen: " + loaded.Reason).toStdString());
      break;
  }
}
