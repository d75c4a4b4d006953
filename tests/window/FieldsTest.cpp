// The input fields: key filters, clipboard keys, reading a field when it is
// left, and "Fehler im Term !".
#include <QMenu>

#include "WindowTestSupport.h"

using namespace windowtest;

namespace {

QStringList FieldNames() { return {"EditBigInt1", "EditBigInt2", "Editn", "Editk", "EditDezimalen"}; }

QLineEdit* FieldNamed(TForm1* form, const QString& name) { return form->findChild<QLineEdit*>(name); }

}  // namespace

class FieldsTest : public QObject {
  Q_OBJECT

 private slots:
  void FilterSetsHoldExactlyTheirMembers() {
    const std::string digitMembers = std::string("\b\r\x1b#$.0123456789");
    const std::string bigMembers = digitMembers + "-";
    for (uint32_t code = 0; code < 300; ++code) {
      uint32_t digitKey = code;
      uint32_t bigKey = code;
      FilterDigitKey(digitKey);
      FilterBigIntKey(bigKey);
      const bool inDigit = code < 256 && digitMembers.find(char(code)) != std::string::npos;
      const bool inBig = code < 256 && bigMembers.find(char(code)) != std::string::npos;
      QCOMPARE(digitKey, inDigit ? code : 0u);
      QCOMPARE(bigKey, inBig ? code : 0u);
    }
    uint32_t cyrillic = 0x416;
    FilterBigIntKey(cyrillic);
    QCOMPARE(cyrillic, 0u);
  }

  // What typing the characters leaves in each field.
  void TypingPassesOnlyTheFiltersCharacters_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("big");     // fields a and b
    QTest::addColumn<QString>("digits");  // n, k, decimals
    QTest::newRow("letters, plus, blank, comma") << "a+ ,Z" << "" << "";
    QTest::newRow("minus") << "-5" << "-5" << "5";
    QTest::newRow("signs that pass") << "#$.1" << "#$.1" << "#$.1";
    QTest::newRow("digits") << "0123456789" << "0123456789" << "0123456789";
    QTest::newRow("non-Latin and beyond one byte") << "ж€²" << "" << "";
  }
  void TypingPassesOnlyTheFiltersCharacters() {
    QFETCH(QString, typed);
    QFETCH(QString, big);
    QFETCH(QString, digits);
    FormHolder form;
    MessageBoxCloser boxes;
    for (const QString& name : FieldNames()) {
      QLineEdit* field = FieldNamed(form, name);
      field->setFocus();
      field->clear();
      for (QChar c : typed) QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
      QCOMPARE(field->text(), name.startsWith("EditBigInt") ? big : digits);
    }
  }

  // Backspace keeps its effect; the editing keys that type nothing work.
  void ControlKeysKeepTheirEffect() {
    FormHolder form;
    QLineEdit* field = form->Editn;
    field->setFocus();
    field->end(false);
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(field->text(), QString("1"));
    QTest::keyClick(field, Qt::Key_Left);
    QTest::keyClick(field, Qt::Key_Delete);
    QCOMPARE(field->text(), QString(""));
  }

  // Only Ctrl alone does a clipboard command, and exactly once.
  void ClipboardKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");       // the field afterwards
    QTest::addColumn<QString>("clipboard");  // the clipboard afterwards
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << ctrl << "12345" << "45";
    QTest::newRow("Ctrl+X") << int(Qt::Key_X) << ctrl << "123" << "45";
    QTest::newRow("Ctrl+V") << int(Qt::Key_V) << ctrl << "123a b" << "a b";
    QTest::newRow("Ctrl+Shift+C") << int(Qt::Key_C) << int(ctrl | Qt::ShiftModifier) << "12345" << "a b";
    QTest::newRow("Alt+Ctrl+C") << int(Qt::Key_C) << int(ctrl | Qt::AltModifier) << "12345" << "a b";
    QTest::newRow("Ctrl+Shift+X") << int(Qt::Key_X) << int(ctrl | Qt::ShiftModifier) << "12345" << "a b";
    QTest::newRow("Ctrl+Shift+V") << int(Qt::Key_V) << int(ctrl | Qt::ShiftModifier) << "12345" << "a b";
    QTest::newRow("Alt+Ctrl+V") << int(Qt::Key_V) << int(ctrl | Qt::AltModifier) << "12345" << "a b";
  }
  void ClipboardKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QString, clipboard);
    FormHolder form;
    for (const QString& name : FieldNames()) {
      QLineEdit* field = FieldNamed(form, name);
      field->setFocus();
      field->setText("12345");
      field->setSelection(3, 2);
      QApplication::clipboard()->setText("a b");
      QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
      QCOMPARE(field->text(), text);
      QCOMPARE(QApplication::clipboard()->text(), clipboard);
      field->setText("1");
    }
  }

  // A bad text: the message, the variable zero, the text kept, the focus
  // back in the field, and the same again at each further attempt.
  void LeavingABadFieldReportsAndReturns() {
    FormHolder form;
    MessageBoxCloser boxes;
    EnterField(form, form->EditBigInt1, "12");
    QCOMPARE(aBig, TRegFeld{12});
    EnterField(form, form->Editn, "1.5");
    QCOMPARE(boxes.Texts(), QStringList{"Fehler im Term !"});
    QCOMPARE(nInt, 0);
    QCOMPARE(form->Editn->text(), QString("1.5"));
    QTRY_COMPARE(QApplication::focusWidget(), form->Editn);

    QTest::keyClick(form->Editn, Qt::Key_Tab);
    QCOMPARE(boxes.Texts().size(), 2);
    QTRY_COMPARE(QApplication::focusWidget(), form->Editn);
    QTest::keyClick(form->Editn, Qt::Key_Backtab);
    QCOMPARE(boxes.Texts().size(), 3);
    QTRY_COMPARE(QApplication::focusWidget(), form->Editn);

    form->Editn->setText("$10");
    form->Editk->setFocus();  // a move made by the program
    QCOMPARE(boxes.Texts().size(), 4);
    QTRY_COMPARE(QApplication::focusWidget(), form->Editn);

    form->Editn->setText("7");
    QTest::keyClick(form->Editn, Qt::Key_Tab);
    QCOMPARE(boxes.Texts().size(), 4);
    QCOMPARE(nInt, 7);
    QCOMPARE(QApplication::focusWidget(), form->Editk);
  }

  // A message box of another kind, a context menu and losing the activation
  // do not leave the field; coming back to the window moves the focus to
  // Start, which does.
  void OnlyRealMovesLeaveAField() {
    FormHolder form;
    MessageBoxCloser boxes;
    form->EditBigInt2->setFocus();
    form->EditBigInt2->setText("");

    form->ShowMessageBox("anderes");
    QTRY_COMPARE(QApplication::focusWidget(), form->EditBigInt2);
    QMenu menu;
    menu.addAction("x");
    QTimer::singleShot(50, &menu, &QMenu::close);
    menu.exec(form->EditBigInt2->mapToGlobal(QPoint(5, 5)));
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QCOMPARE(boxes.Texts(), QStringList{"anderes"});
    QCOMPARE(bBig, TRegFeld{996});

    form->activateWindow();
    QTRY_COMPARE(boxes.Texts(), (QStringList{"anderes", "Fehler im Term !"}));
    QCOMPARE(bBig, BigConst[0]);
    QTRY_COMPARE(QApplication::focusWidget(), form->EditBigInt2);

    QTest::mouseClick(form->Editk, Qt::LeftButton);
    QCOMPARE(boxes.Texts().size(), 3);
    QTRY_COMPARE(QApplication::focusWidget(), form->EditBigInt2);
  }

  void ClosingWithABadFieldSaysNothing() {
    FormHolder form;
    MessageBoxCloser boxes;
    form->Editk->setFocus();
    form->Editk->setText("#");
    QVERIFY(form->close());
    QTest::qWait(50);
    QVERIFY(boxes.Texts().isEmpty());
  }

  // Clicking Start while a field holds a bad text: the message, and no click.
  void ClickAfterABadFieldDoesNotClick() {
    FormHolder form;
    MessageBoxCloser boxes;
    SelectOperation(form, 33);
    EnterField(form, form->EditBigInt1, "3104");
    form->EditBigInt1->setFocus();
    form->EditBigInt1->setText("12a");
    PressStart(form);
    QCOMPARE(boxes.Texts(), QStringList{"Fehler im Term !"});
    QVERIFY(!form->BitBtnBerechne->isDown());
    QVERIFY(PaneLines(form).isEmpty());
    QTRY_COMPARE(QApplication::focusWidget(), form->EditBigInt1);

    form->EditBigInt1->setText("99");
    PressStart(form);
    QCOMPARE(PaneLines(form), QStringList{"99 "});
  }

  // Enter and Alt+S from inside an edited field read it first, so the line
  // and its number agree; a bad text stops the command.
  void StartFromInsideAFieldReadsItFirst() {
    FormHolder form;
    MessageBoxCloser boxes;
    form->EditBigInt1->setFocus();
    form->EditBigInt1->selectAll();
    QTest::keyClicks(form->EditBigInt1, "12");
    QTest::keyClick(form->EditBigInt1, Qt::Key_Return);
    QCOMPARE(PaneLines(form), QStringList{"12 + 996 = 1008"});

    QTest::keyClicks(form->EditBigInt1, "#");
    QTest::keyClick(form->EditBigInt1, Qt::Key_S, Qt::AltModifier);
    QCOMPARE(boxes.Texts(), QStringList{"Fehler im Term !"});
    QCOMPARE(PaneLines(form).size(), 1);
    QCOMPARE(aBig, BigConst[0]);
    QTRY_COMPARE(QApplication::focusWidget(), form->EditBigInt1);
  }
};

QTEST_MAIN(FieldsTest)
#include "FieldsTest.moc"
