// Helpers of the window tests (QtTest, offscreen).
//
//   windowtest::FormHolder form;        a new, shown and active window, as the
//                                       program builds it (state from the
//                                       fields, empty pane); deleted at scope end
//   EnterField(form, form->EditBigInt1, "12")
//                                       the field gets the text and is left,
//                                       so its exit handling reads it
//   SelectOperation(form, 8)            clicks operation 8 ("aⁿ")
//   PressStart(form)                    clicks Start
//   PaneLines(form)                     the pane's lines, top to bottom (the
//                                       empty line after the last one, where
//                                       the next line will go, left out)
//   MessageBoxCloser boxes;             while it lives, every message box that
//                                       opens is closed with OK; boxes.Texts()
//                                       lists their texts in order
//   RunRowAndCheck(8, {a, b, n, k}, {lines, boxes, erg}, timed)
//                                       one whole row run through a new window
//                                       and the checks of everything it leaves
//
// The operations are the radio buttons of RadioGroupOps: item i is
// form->RadioGroupOps->Item(i), objectName "RadioGroupOps_<i>", and
// form->RadioGroupOps->ItemIndex() is the selected index. Every control is
// also found by its name: form->findChild<QLineEdit*>("Editn").
// form->OperationRows()[i] is the row Start runs for operation i.
//
// A command or a field that opens a message box blocks until the box is
// closed: create a MessageBoxCloser before such a step.
#pragma once

#include <string>
#include <utility>

#include <QtTest>
#include <QtWidgets>

#include "mBigIntDefUndTest.h"

// Set where the address sanitizer replaces glibc's allocator: tests that
// limit or inspect the process's memory do not hold there.
#if defined(__SANITIZE_ADDRESS__)
#define QUORVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVANE_ADDRESS_SANITIZER 1
#endif
#endif

namespace windowtest {

class FormHolder {
 public:
  FormHolder() : FForm(new TForm1()) {
    FForm->show();
    FForm->activateWindow();
    if (!QTest::qWaitForWindowActive(FForm)) qWarning("the test window did not become active");
  }
  ~FormHolder() { delete FForm; }
  FormHolder(const FormHolder&) = delete;
  FormHolder& operator=(const FormHolder&) = delete;

  TForm1* operator->() const { return FForm; }
  operator TForm1*() const { return FForm; }

 private:
  TForm1* FForm;
};

// Enters the field, puts the text in and leaves it with Tab's focus move.
inline void EnterField(TForm1* form, QLineEdit* field, const QString& text) {
  field->setFocus(Qt::TabFocusReason);
  field->setText(text);
  form->BitBtnBerechne->setFocus(Qt::TabFocusReason);
}

inline void SelectOperation(TForm1* form, int index) { form->RadioGroupOps->Item(index)->click(); }

inline void PressStart(TForm1* form) { QTest::mouseClick(form->BitBtnBerechne, Qt::LeftButton); }

inline QStringList PaneLines(TForm1* form) {
  QStringList lines = form->MemoErgebnisse->toPlainText().split(QLatin1Char('\n'));
  if (lines.back().isEmpty()) lines.pop_back();
  return lines;
}

class MessageBoxCloser {
 public:
  MessageBoxCloser() {
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { CloseOpenBox(); });
    FTimer.start();
  }
  const QStringList& Texts() const { return FTexts; }

 private:
  void CloseOpenBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    FTexts << box->text();
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
      ok->click();
    else
      box->reject();
  }

  QTimer FTimer;
  QStringList FTexts;
};

inline TRegFeld Num(const char* text) {
  TRegFeld r;
  StrToBig(r, text);
  return r;
}

inline QString DecText(const TRegFeld& a) {
  std::string s;
  BigToStr(s, a);
  return QString::fromStdString(s);
}

// ErgBig before each row run, to show which rows leave it alone.
inline const TRegFeld kSentinel{424242};
inline const QString kUnchanged = QStringLiteral("unchanged");

// The texts typed into fields a, b, n and k before Start; a null text leaves
// its field at the design value.
struct RowInput {
  QString a, b, n, k;
};

// What a row run leaves: the pane's lines, the message boxes in order, and
// ErgBig's decimal text (kUnchanged: still kSentinel; empty: not checked).
struct RowOutcome {
  QStringList lines;
  QStringList boxes;
  QString erg;
};

// Runs operation in a new window with the input typed in and checks what the
// run leaves, and that the time caption shows a time exactly for timed rows.
inline void RunRowAndCheck(int operation, const RowInput& input, const RowOutcome& expected, bool timed) {
  FormHolder form;
  const std::pair<QLineEdit*, const QString*> fields[] = {{form->EditBigInt1, &input.a},
                                                          {form->EditBigInt2, &input.b},
                                                          {form->Editn, &input.n},
                                                          {form->Editk, &input.k}};
  for (const auto& [field, text] : fields)
    if (!text->isNull()) EnterField(form, field, *text);
  SelectOperation(form, operation);
  ErgBig = kSentinel;
  MessageBoxCloser closer;
  PressStart(form);

  QCOMPARE(PaneLines(form), expected.lines);
  QCOMPARE(closer.Texts(), expected.boxes);
  if (expected.erg == kUnchanged)
    QCOMPARE(ErgBig, kSentinel);
  else if (!expected.erg.isEmpty())
    QCOMPARE(DecText(ErgBig), expected.erg);
  const QString caption = form->LabelRechenzeit->text();
  if (timed)
    QVERIFY2(caption.startsWith("Rechenzeit = "), qPrintable(caption));
  else
    QCOMPARE(caption, QString("Rechenzeit"));
}

}  // namespace windowtest
