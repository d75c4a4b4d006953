// The window on a real X server, driven by the real pointer and keyboard
// (xdotool): what offscreen tests cannot show, because there the press and
// release of a click never meet a modal box's event loop.
#include <QProcess>

#include "WindowTestSupport.h"

using namespace windowtest;

namespace {

// Runs xdotool with the arguments and lets the window handle what it did.
bool Xdotool(const QStringList& arguments) {
  const int status = QProcess::execute("xdotool", arguments);
  QTest::qWait(150);
  return status == 0;
}

bool ClickAt(QWidget* w) {
  const QPoint p = w->mapToGlobal(w->rect().center());
  return Xdotool({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()), "click", "1"});
}

}  // namespace

class RealPointerTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
    QVERIFY2(QProcess::execute("xdotool", {"version"}) == 0, "xdotool is needed");
  }

  // The field's message box opens inside the click on Start and takes its
  // release. Afterwards no button is left pressed and no half click fires.
  void ClickOnStartWithABadFieldLeavesNothingPressed() {
    FormHolder form;
    MessageBoxCloser boxes;
    SelectOperation(form, 33);
    QVERIFY(ClickAt(form->EditBigInt1));
    QTRY_COMPARE(QApplication::focusWidget(), form->EditBigInt1);
    form->EditBigInt1->setText("12a");

    QVERIFY(ClickAt(form->BitBtnBerechne));
    QTRY_COMPARE(boxes.Texts(), QStringList{"Fehler im Term !"});
    QTRY_COMPARE(QApplication::focusWidget(), form->EditBigInt1);
    QTest::qWait(300);
    QVERIFY(!form->BitBtnBerechne->isDown());
    QVERIFY(PaneLines(form).isEmpty());

    // Moving on and clicking elsewhere completes no click on Start.
    QVERIFY(ClickAt(form->MemoErgebnisse));
    QTRY_COMPARE(boxes.Texts().size(), 2);
    QTest::qWait(300);
    QVERIFY(PaneLines(form).isEmpty());
    QVERIFY(!form->BitBtnBerechne->isDown());

    form->EditBigInt1->setText("99");
    QVERIFY(ClickAt(form->BitBtnBerechne));
    QTRY_COMPARE(PaneLines(form), QStringList{"99 "});
    QTest::qWait(200);
    QCOMPARE(PaneLines(form), QStringList{"99 "});
    QCOMPARE(boxes.Texts().size(), 2);
  }

  // Turning the wheel over the text-height selector or the results pane does
  // not leave the field: no message, the focus and the field's value stay.
  void WheelElsewhereDoesNotLeaveAField() {
    FormHolder form;
    MessageBoxCloser boxes;
    for (int i = 0; i < 40; ++i) form->AppendLine(std::to_string(i));
    QVERIFY(ClickAt(form->EditBigInt1));
    QTRY_COMPARE(QApplication::focusWidget(), form->EditBigInt1);
    form->EditBigInt1->setText("12#");

    for (QWidget* w : {static_cast<QWidget*>(form->ComboBoxTextHoehe), static_cast<QWidget*>(form->MemoErgebnisse)}) {
      const QPoint p = w->mapToGlobal(w->rect().center());
      QVERIFY(Xdotool({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()), "click", "4"}));
      QVERIFY(Xdotool({"click", "5"}));
    }
    QTest::qWait(200);
    QCOMPARE(boxes.Texts(), QStringList{});
    QCOMPARE(QApplication::focusWidget(), form->EditBigInt1);
    QCOMPARE(aBig, TRegFeld{3104});
  }

  // Typed characters go through the filter, Ctrl+V pastes once, Enter in the
  // field reads it and starts.
  void KeyboardInAField() {
    FormHolder form;
    MessageBoxCloser boxes;
    SelectOperation(form, 33);
    QVERIFY(ClickAt(form->EditBigInt1));
    QTRY_COMPARE(QApplication::focusWidget(), form->EditBigInt1);
    QVERIFY(Xdotool({"key", "ctrl+a", "BackSpace"}));
    QVERIFY(Xdotool({"type", "--delay", "20", "a1+ 2,-x3"}));
    QCOMPARE(form->EditBigInt1->text(), QString("12-3"));

    form->EditBigInt1->clear();
    QApplication::clipboard()->setText("45");
    QVERIFY(Xdotool({"key", "ctrl+v"}));
    QCOMPARE(form->EditBigInt1->text(), QString("45"));
    QVERIFY(Xdotool({"key", "ctrl+shift+v"}));
    QCOMPARE(form->EditBigInt1->text(), QString("45"));

    QVERIFY(Xdotool({"key", "Return"}));
    QTRY_COMPARE(PaneLines(form), QStringList{"45 "});
    QVERIFY(Xdotool({"key", "alt+s"}));
    QTRY_COMPARE(PaneLines(form), (QStringList{"45 ", "45 "}));
    QCOMPARE(QApplication::focusWidget(), form->EditBigInt1);
    QVERIFY(boxes.Texts().isEmpty());
  }

  // The pane's selection becomes the X primary selection, which a middle
  // click pastes (here into the pane itself, at the pointer).
  void PanePrimarySelection() {
    FormHolder form;
    TResultsPane* pane = form->MemoErgebnisse;
    form->AppendLine("3104 + 996 = 4100");
    form->AppendLine("x");
    QVERIFY(QGuiApplication::clipboard()->supportsSelection());
    // A drag over "996" with the real pointer.
    const int w = QFontMetrics(pane->font()).horizontalAdvance('0');
    const int row = pane->RowHeight();
    const QPoint from = pane->viewport()->mapToGlobal(QPoint(4 + 7 * w + 1, 4 + row / 2));
    const QPoint to = pane->viewport()->mapToGlobal(QPoint(4 + 10 * w + 1, 4 + row / 2));
    QVERIFY(Xdotool({"mousemove", "--sync", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"}));
    QVERIFY(Xdotool({"mousemove", "--sync", QString::number(to.x()), QString::number(to.y()), "mouseup", "1"}));
    QTRY_COMPARE(pane->SelectedText(), QString("996"));
    QTRY_COMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection), QString("996"));
    const QPoint end = pane->viewport()->mapToGlobal(QPoint(4 + 1 * w + 1, 4 + row + row / 2));
    QVERIFY(Xdotool({"mousemove", "--sync", QString::number(end.x()), QString::number(end.y()), "click", "2"}));
    QTRY_COMPARE(PaneLines(form), (QStringList{"3104 + 996 = 4100", "x996"}));
  }
};

QTEST_MAIN(RealPointerTest)
#include "RealPointerTest.moc"
