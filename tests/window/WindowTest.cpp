// The main window: its state at start, the resize rule, the text height of
// the pane, the focus, the keys of the window and closing it while busy.
#include <QTextLayout>

#include "WindowTestSupport.h"

using namespace windowtest;

namespace {

// True when every character of the text is drawn with a real glyph of some
// font (font fallback included), not with the empty box of a missing one.
bool HasRealGlyphs(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  int glyphs = 0;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    for (quint32 index : run.glyphIndexes()) {
      if (index == 0) return false;
      ++glyphs;
    }
  }
  return glyphs > 0;
}

QStringList TabSequence(QWidget* start, int steps) {
  start->setFocus(Qt::TabFocusReason);
  QStringList names;
  for (int i = 0; i < steps; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    names << QApplication::focusWidget()->objectName();
  }
  return names;
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void DesignStateAtStart() {
    AbbruchFlag = true;
    ErgBig = BigConst[9];
    FormHolder form;
    QCOMPARE(form->windowTitle(), QString("Quorvane  Ov 02-2021"));
    QCOMPARE(form->size(), QSize(945, 800));
    QCOMPARE(form->EditBigInt1->text(), QString("3104"));
    QCOMPARE(form->EditBigInt2->text(), QString("996"));
    QCOMPARE(form->Editn->text(), QString("12"));
    QCOMPARE(form->Editk->text(), QString("5"));
    QCOMPARE(form->EditDezimalen->text(), QString("10"));
    QCOMPARE(aBig, TRegFeld{3104});
    QCOMPARE(bBig, TRegFeld{996});
    QCOMPARE(nInt, 12);
    QCOMPARE(kInt, 5);
    QCOMPARE(DezimalenInt, 10);
    QCOMPARE(ErgBig, BigConst[0]);
    QVERIFY(!AbbruchFlag);
    QCOMPARE(form->RadioGroupOps->ItemIndex(), 0);
    QVERIFY(PaneLines(form).isEmpty());
    QCOMPARE(form->LabelRechenzeit->text(), QString("Rechenzeit"));
    QCOMPARE(form->ComboBoxTextHoehe->count(), 9);
    QCOMPARE(form->ComboBoxTextHoehe->currentText(), QString("11"));
    QCOMPARE(QApplication::focusWidget(), form->BitBtnBerechne);
    QCOMPARE(form->EditBigInt1->geometry(), QRect(49, 16, 945 - 60, 24));  // the resize rule's width
    QCOMPARE(form->MemoErgebnisse->geometry(), QRect(3, 360, 940, 800 - 365));
    QVERIFY(!form->MemoErgebnisse->isReadOnly());
  }

  // Five columns, filled left to right and then downwards.
  void OperationsStandInFiveColumns() {
    FormHolder form;
    TRadioGroup* ops = form->RadioGroupOps;
    QCOMPARE(ops->Count(), 35);
    const QStringList expected = {"a + b", "ggT(a,b) , kgV(a,b)", "√(a)  ApproxBig", "ⁿ√a  ApproxBig",
                                  "Register(a)", "2·a"};
    const int indices[] = {0, 12, 31, 32, 33, 34};
    for (int i = 0; i < 6; ++i) QCOMPARE(ops->Item(indices[i])->text(), expected[i]);
    for (int i = 0; i < 35; ++i) {
      const QRect r = ops->Item(i)->geometry();
      if (i % 5 != 0) {
        const QRect left = ops->Item(i - 1)->geometry();
        QCOMPARE(r.top(), left.top());
        QVERIFY(r.left() > left.right());
      }
      if (i >= 5) QVERIFY(r.top() > ops->Item(i - 5)->geometry().bottom());
    }
    QVERIFY(ops->Item(34)->geometry().bottom() < ops->height());
    QCOMPARE(ops->findChild<QRadioButton*>("RadioGroupOps_21"), ops->Item(21));
  }

  void CaptionsAndFieldsHaveRealFonts() {
    FormHolder form;
    QVERIFY(!QFontInfo(form->font()).fixedPitch());
    QVERIFY(QFontInfo(form->MemoErgebnisse->font()).fixedPitch());
    QCOMPARE(QFontInfo(form->font()).pixelSize(), 13);
    QCOMPARE(QFontInfo(form->MemoErgebnisse->font()).pixelSize(), 15);
    for (const QString& text : {QString("10ⁿ →  a"), QString("a ↔ b"), QString("Länge Ergebnis"),
                                QString("TextHöhe"), QString("ⁿ√(a) √ a · b a²")})
      QVERIFY2(HasRealGlyphs(text, form->font()), qPrintable(text));
    QVERIFY(HasRealGlyphs("0123456789 + - =", form->MemoErgebnisse->font()));
  }

  // One stop for the radio group: the selected item.
  void TabOrderAsDesigned() {
    FormHolder form;
    const QStringList order = {"EditBigInt2", "Editn", "Editk", "MemoErgebnisse", "RadioGroupOps_0",
                               "BitBtnBerechne", "EditDezimalen", "Abbruch", "BitBtnSwap_a_b", "BitBtnClear",
                               "BitBtnErgebnis_nach_a", "NormiereErgebnis", "BitBtnLenErgebnis",
                               "BitBtnLenMarkierung", "ComboBoxTextHoehe", "BitBtn10HochnNacha", "EditBigInt1"};
    QCOMPARE(TabSequence(form->EditBigInt1, int(order.size())), order);
    SelectOperation(form, 8);
    QCOMPARE(TabSequence(form->MemoErgebnisse, 2), (QStringList{"RadioGroupOps_8", "BitBtnBerechne"}));
  }

  void ResizeKeepsTheMinimumAndSizesThePane() {
    FormHolder form;
    form->resize(700, 500);
    QTRY_COMPARE(form->size(), QSize(945, 600));
    QCOMPARE(form->MemoErgebnisse->size(), QSize(940, 235));
    QCOMPARE(form->EditBigInt1->width(), 885);
    QCOMPARE(form->EditBigInt2->width(), 885);

    form->resize(1200, 500);
    QTRY_COMPARE(form->size(), QSize(1200, 600));
    QCOMPARE(form->MemoErgebnisse->size(), QSize(1195, 235));
    QCOMPARE(form->EditBigInt2->width(), 1140);

    form->resize(800, 1000);
    QTRY_COMPARE(form->size(), QSize(945, 1000));
    QCOMPARE(form->MemoErgebnisse->size(), QSize(940, 635));
  }

  // The selector gives the pane's character cell: position + 16 pixels, 15
  // when the text matches no item.
  void TextHeightSelectorSetsThePaneCell_data() {
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("cell");
    QTest::newRow("10") << "10" << 16;
    QTest::newRow("14") << "14" << 20;
    QTest::newRow("18") << "18" << 24;
    QTest::newRow("no item") << "7" << 15;
  }
  void TextHeightSelectorSetsThePaneCell() {
    QFETCH(QString, choice);
    QFETCH(int, cell);
    FormHolder form;
    form->ComboBoxTextHoehe->setFocus();
    form->ComboBoxTextHoehe->setEditText(choice);
    QFont font = form->MemoErgebnisse->font();
    const int height = QFontMetrics(font).height();
    QVERIFY2(height <= cell, qPrintable(QString::number(height)));
    font.setPixelSize(font.pixelSize() + 1);
    QVERIFY(QFontMetrics(font).height() > cell);  // the largest that fits
    QVERIFY(QFontInfo(form->MemoErgebnisse->font()).fixedPitch());
  }

  void ActivationFocusesStart() {
    FormHolder form;
    form->Editn->setFocus();
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
    QCOMPARE(QApplication::focusWidget(), form->BitBtnBerechne);
  }

  // Enter starts from a field, a radio button and the combo box; a focused
  // push button answers Enter itself; the pane takes it as a line break; Esc
  // aborts; Alt+S starts without moving the focus.
  void EnterAndEscape() {
    FormHolder form;
    SelectOperation(form, 33);
    int swaps = 0;
    connect(form->BitBtnSwap_a_b, &QPushButton::clicked, [&] { ++swaps; });

    for (QWidget* w : std::initializer_list<QWidget*>{form->EditBigInt2, form->RadioGroupOps->Item(33),
                                                      form->ComboBoxTextHoehe}) {
      w->setFocus();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    QTest::keyClick(form->Editk, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(PaneLines(form), QStringList(4, "3104 "));

    form->BitBtnSwap_a_b->setFocus();
    QTest::keyClick(form->BitBtnSwap_a_b, Qt::Key_Return);
    QCOMPARE(swaps, 1);
    QCOMPARE(PaneLines(form).size(), 4);

    form->MemoErgebnisse->setFocus();
    QTest::keyClick(form->MemoErgebnisse, Qt::Key_Return);
    QCOMPARE(PaneLines(form), QStringList(4, "3104 ") << "");

    AbbruchFlag = false;
    form->Editn->setFocus();
    QTest::keyClick(form->Editn, Qt::Key_Escape);
    QVERIFY(AbbruchFlag);

    form->EditBigInt1->setFocus();
    QTest::keyClick(form->EditBigInt1, Qt::Key_S, Qt::AltModifier);
    QCOMPARE(PaneLines(form).size(), 6);
    QCOMPARE(QApplication::focusWidget(), form->EditBigInt1);
  }

  // Line edits cut at 32767 characters unless told otherwise.
  void FieldsTakeTextsOfAnyLength() {
    FormHolder form;
    MessageBoxCloser boxes;  // n, k and the decimals cannot hold 40000 digits
    const QString digits(40000, '7');
    for (QLineEdit* field : {form->EditBigInt1, form->EditBigInt2, form->Editn, form->Editk, form->EditDezimalen}) {
      field->setText(digits);
      QCOMPARE(field->text().size(), 40000);
      field->setFocus();
      field->end(false);
      QTest::keyClick(field, Qt::Key_1);
      QCOMPARE(field->text().size(), 40001);
      field->clear();
      QApplication::clipboard()->setText(digits);
      field->paste();
      QCOMPARE(field->text(), digits);
    }
  }

  // Closing while a command computes stops it; the window closes when the
  // command has returned, and the command still wrote its line.
  void CloseWhileBusyWaitsForTheCommand() {
    FormHolder form;
    bool visibleAfterClose = false;
    form->OperationRows()[0] = [&](TRowServices& services, const TOperandTexts&) {
      TForm1& f = static_cast<TForm1&>(services);  // the window runs its own rows
      QTimer::singleShot(20, &f, [&f] { f.close(); });
      f.RunTimed([] { BigFactorial(ErgBig, 100000000, AbbruchFlag); });
      visibleAfterClose = f.isVisible();
      f.AppendLine(AbbruchFlag ? "Rechnung abgebrochen !" : "fertig");
    };
    PressStart(form);
    QVERIFY(visibleAfterClose);
    QCOMPARE(PaneLines(form), QStringList{"Rechnung abgebrochen !"});
    QTRY_VERIFY(!form->isVisible());
    QVERIFY(!form->IsBusy());
  }

  // A Start pressed inside the pump of a running command runs to its end
  // first; the outer command then goes on.
  void NestedStartRunsInsideThePump() {
    FormHolder form;
    form->OperationRows()[0] = [](TRowServices& services, const TOperandTexts& texts) {
      TForm1& f = static_cast<TForm1&>(services);
      QTimer::singleShot(0, &f, [&f] {
        SelectOperation(&f, 33);
        f.BitBtnBerechne->click();
      });
      bool never = false;
      TRegFeld power;
      BigPower(power, aBig, 3, never);  // pumps events between its steps
      f.AppendLine("outer " + texts.A);
    };
    PressStart(form);
    QCOMPARE(PaneLines(form), (QStringList{"3104 ", "outer 3104"}));
  }
};

QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
