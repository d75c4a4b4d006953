// The seven tool buttons through the window: each one's line or effect, where
// the focus ends, and how the texts they write reach aBig and bBig through the
// fields' exit handling.
#include "WindowTestSupport.h"

using namespace windowtest;

namespace {

void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// Selects the characters [from, to) of the pane's plain text.
void SelectInPane(TForm1* form, int from, int to) { form->MemoErgebnisse->SetSelection(from, to); }

}  // namespace

class ToolsTest : public QObject {
  Q_OBJECT

 private slots:
  // The result's text goes into field a, which takes the focus; aBig follows
  // only when the focus leaves the field.
  void ResultToFieldA_data() {
    QTest::addColumn<TRegFeld>("result");
    QTest::addColumn<QString>("text");
    QTest::newRow("several limbs, negative") << Num("-1234567890123") << "-1234567890123";
    QTest::newRow("zero") << BigConst[0] << "0";
    QTest::newRow("leading zero limbs") << TRegFeld{5, 0, 0} << "5";
  }
  void ResultToFieldA() {
    QFETCH(TRegFeld, result);
    QFETCH(QString, text);
    FormHolder form;
    ErgBig = result;
    Click(form->BitBtnErgebnis_nach_a);
    QCOMPARE(form->EditBigInt1->text(), text);
    QVERIFY(form->EditBigInt1->hasFocus());
    QCOMPARE(aBig, Num("3104"));
    QCOMPARE(ErgBig, result);

    form->EditBigInt2->setFocus(Qt::TabFocusReason);
    QCOMPARE(aBig, Num(text.toLatin1().constData()));
  }

  // A result of a million digits: into field a whole, read back on leaving,
  // and counted.
  void MillionDigitResult() {
    FormHolder form;
    QString digits;
    for (int i = 0; i < 100000; ++i) digits += QStringLiteral("1234567890");
    digits[0] = u'-';
    ErgBig = Num(digits.toLatin1().constData());
    Click(form->BitBtnErgebnis_nach_a);
    QCOMPARE(form->EditBigInt1->text(), digits);
    form->EditBigInt2->setFocus(Qt::TabFocusReason);
    QCOMPARE(aBig, ErgBig);
    form->AppendLine("x");
    Click(form->BitBtnLenErgebnis);
    QCOMPARE(PaneLines(form).last(), QString("Länge des Ergebnisses = 1000000 Zeichen"));
  }

  void TenPowerToFieldA_data() {
    QTest::addColumn<QString>("n");
    QTest::addColumn<QString>("text");
    QTest::newRow("3") << "3" << "1000";
    QTest::newRow("0") << "0" << "1";
    QTest::newRow("negative") << "-4" << "1";
    QTest::newRow("one limb full") << "8" << "100000000";
    QTest::newRow("second limb") << "9" << "1000000000";
    QTest::newRow("many limbs") << "40" << "1" + QString(40, '0');
  }
  void TenPowerToFieldA() {
    QFETCH(QString, n);
    QFETCH(QString, text);
    FormHolder form;
    // Negative n cannot be typed into field n but can be pasted.
    EnterField(form, form->Editn, n);
    Click(form->BitBtn10HochnNacha);
    QCOMPARE(form->EditBigInt1->text(), text);
    QVERIFY(form->EditBigInt1->hasFocus());
    QCOMPARE(aBig, Num("3104"));

    form->Editn->setFocus(Qt::TabFocusReason);
    QCOMPARE(aBig, Num(text.toLatin1().constData()));
  }

  // a = 3104, b = 996 at start. Moving on to field b reads field a at once;
  // bBig follows when the focus leaves field b.
  void SwapExchangesTheTextsAndReadsFieldAOnTheWay() {
    FormHolder form;
    MessageBoxCloser boxes;
    Click(form->BitBtnSwap_a_b);
    QCOMPARE(form->EditBigInt1->text(), QString("996"));
    QCOMPARE(form->EditBigInt2->text(), QString("3104"));
    QVERIFY(form->EditBigInt2->hasFocus());
    QCOMPARE(aBig, Num("996"));
    QCOMPARE(bBig, Num("996"));

    Click(form->BitBtnBerechne);
    QCOMPARE(bBig, Num("3104"));
    QVERIFY(boxes.Texts().isEmpty());

    // Swapping back from inside field b: leaving b first reads 3104 into
    // bBig, then the texts change places again.
    Click(form->BitBtnSwap_a_b);
    QCOMPARE(form->EditBigInt1->text(), QString("3104"));
    QCOMPARE(form->EditBigInt2->text(), QString("996"));
    QCOMPARE(aBig, Num("3104"));
  }

  // Field b shows a text that does not convert. The swap carries it into
  // field a as it is; when the focus moves on to field b, field a reports it,
  // aBig becomes zero and the focus goes back to field a.
  void SwapWithATextThatDoesNotConvert() {
    FormHolder form;
    MessageBoxCloser boxes;
    form->EditBigInt2->setText("1.5");
    Click(form->BitBtnSwap_a_b);
    QCOMPARE(form->EditBigInt1->text(), QString("1.5"));
    QCOMPARE(form->EditBigInt2->text(), QString("3104"));
    QCOMPARE(aBig, BigConst[0]);
    QCOMPARE(bBig, Num("996"));
    QCOMPARE(form->focusWidget(), form->EditBigInt1);
    QVERIFY(!boxes.Texts().isEmpty());
    QCOMPARE(boxes.Texts().constFirst(), QString("Fehler im Term !"));
    QCOMPARE(boxes.Texts().size(), 1);
  }

  void ApproximationLine_data() {
    QTest::addColumn<TRegFeld>("result");
    QTest::addColumn<QString>("decimals");
    QTest::addColumn<QString>("line");
    const QString prefix = "Dezimale Approximation des Ergebnisses = ";
    QTest::newRow("123456789, 3 decimals") << Num("123456789") << "3" << prefix + "1,234·10^8";
    QTest::newRow("negative, cut not rounded") << Num("-98765") << "2" << prefix + "-9,87·10^4";
    QTest::newRow("0 decimals keep one") << Num("1000000000") << "0" << prefix + "1,0·10^9";
  }
  void ApproximationLine() {
    QFETCH(TRegFeld, result);
    QFETCH(QString, decimals);
    QFETCH(QString, line);
    FormHolder form;
    EnterField(form, form->EditDezimalen, decimals);
    ErgBig = result;
    Click(form->NormiereErgebnis);
    QCOMPARE(PaneLines(form), QStringList{line});
    QVERIFY(form->NormiereErgebnis->hasFocus());
    QCOMPARE(ErgBig, result);
  }

  // Right after start: ErgBig is zero and the pane empty. The approximation
  // is written all the same; the length of the result is not.
  void AtStartTheApproximationIsWrittenAndTheLengthIsNot() {
    FormHolder form;
    MessageBoxCloser boxes;
    Click(form->BitBtnLenErgebnis);
    QVERIFY(PaneLines(form).isEmpty());
    QVERIFY(form->BitBtnLenErgebnis->hasFocus());
    Click(form->NormiereErgebnis);
    QCOMPARE(PaneLines(form), QStringList{"Dezimale Approximation des Ergebnisses = 0,0·10^0"});
    Click(form->BitBtnLenErgebnis);
    QCOMPARE(PaneLines(form), (QStringList{"Dezimale Approximation des Ergebnisses = 0,0·10^0",
                                           "Länge des Ergebnisses = 1 Zeichen"}));
    QVERIFY(boxes.Texts().isEmpty());
  }

  void ResultLength_data() {
    QTest::addColumn<TRegFeld>("result");
    QTest::addColumn<int>("count");
    QTest::newRow("minus counts") << Num("-1000000000") << 11;
    QTest::newRow("10^9") << Num("1000000000") << 10;
    QTest::newRow("leading zero limbs") << TRegFeld{5, 0} << 1;
    QTest::newRow("18 digits") << Num("999999999999999999") << 18;
  }
  void ResultLength() {
    QFETCH(TRegFeld, result);
    QFETCH(int, count);
    FormHolder form;
    form->AppendLine("x");
    ErgBig = result;
    Click(form->BitBtnLenErgebnis);
    QCOMPARE(PaneLines(form), (QStringList{"x", QString("Länge des Ergebnisses = %1 Zeichen").arg(count)}));
    QVERIFY(form->BitBtnLenErgebnis->hasFocus());
  }

  // Characters as a reader sees them; a line break counts two, as CR LF.
  void SelectionLength_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("count");
    QTest::newRow("digits of a line") << QStringList{"a = 12345 !"} << 4 << 9 << 5;
    QTest::newRow("across a line break") << QStringList{"ab", "cd"} << 0 << 5 << 6;
    QTest::newRow("two breaks, empty line between") << QStringList{"1", "", "2"} << 0 << 4 << 6;
    QTest::newRow("the break alone") << QStringList{"ab", "cd"} << 2 << 3 << 2;
    QTest::newRow("root sign and superscript") << QStringList{"ⁿ√3104 = 1"} << 0 << 6 << 6;
    QTest::newRow("combining accent") << QStringList{"e\u0301e"} << 0 << 3 << 2;
    QTest::newRow("outside 16 bits") << QStringList{"x\U0001D7D9y"} << 0 << 4 << 3;
  }
  void SelectionLength() {
    QFETCH(QStringList, lines);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, count);
    FormHolder form;
    for (const QString& line : lines) form->AppendLine(line.toStdString());
    SelectInPane(form, from, to);
    Click(form->BitBtnLenMarkierung);
    QCOMPARE(PaneLines(form), lines + QStringList{QString("Länge der Markierung = %1 Zeichen").arg(count)});
    QVERIFY(form->BitBtnLenMarkierung->hasFocus());
  }

  void SelectionLengthWithoutSelectionIsSilent() {
    FormHolder form;
    MessageBoxCloser boxes;
    form->AppendLine("12345");
    SelectInPane(form, 2, 2);
    Click(form->BitBtnLenMarkierung);
    QCOMPARE(PaneLines(form), QStringList{"12345"});
    form->MemoErgebnisse->clear();
    Click(form->BitBtnLenMarkierung);
    QVERIFY(PaneLines(form).isEmpty());
    QVERIFY(boxes.Texts().isEmpty());
  }

  // The clear button empties the pane and touches nothing else.
  void ClearEmptiesThePaneOnly() {
    FormHolder form;
    SelectOperation(form, 21);  // timed, stores ErgBig
    EnterField(form, form->Editn, "3");
    PressStart(form);
    QCOMPARE(PaneLines(form), QStringList{"ⁿ√3104 = 14"});
    const QString caption = form->LabelRechenzeit->text();
    QVERIFY(caption.startsWith("Rechenzeit = "));

    Click(form->BitBtnClear);
    QVERIFY(PaneLines(form).isEmpty());
    QCOMPARE(ErgBig, Num("14"));
    QCOMPARE(form->LabelRechenzeit->text(), caption);
    QCOMPARE(form->EditBigInt1->text(), QString("3104"));
    QVERIFY(form->BitBtnClear->hasFocus());

    Click(form->BitBtnClear);
    QVERIFY(PaneLines(form).isEmpty());
    // The pane takes lines again as before.
    Click(form->NormiereErgebnis);
    QCOMPARE(PaneLines(form).size(), 1);
  }

  // A text longer than field a can hold is never cut: a box says it would
  // not fit, before the text is built, and the field keeps its text.
  void TextTooLongForTheFieldIsRefused() {
    FormHolder form;
    EnterField(form, form->Editn, "2147483647");
    MessageBoxCloser boxes;
    Click(form->BitBtn10HochnNacha);
    QCOMPARE(boxes.Texts(),
             QStringList{"Zahl zu lang für das Feld: 2147483648 Zeichen, höchstens 2147483647"});
    QCOMPARE(form->EditBigInt1->text(), QString("3104"));

    // The result's length is known from its limbs.
    form->EditBigInt1->setMaxLength(10);
    ErgBig = Num("-1234567890");
    Click(form->BitBtnErgebnis_nach_a);
    QCOMPARE(boxes.Texts().size(), 2);
    QCOMPARE(boxes.Texts()[1], QString("Zahl zu lang für das Feld: 11 Zeichen, höchstens 10"));
    QCOMPARE(form->EditBigInt1->text(), QString("3104"));
    ErgBig = Num("-123456789");
    Click(form->BitBtnErgebnis_nach_a);
    QCOMPARE(form->EditBigInt1->text(), QString("-123456789"));
    ErgBig = TRegFeld{0, 1000000000 - 1, 0, 0};
    form->EditBigInt1->setMaxLength(18);
    Click(form->BitBtnErgebnis_nach_a);
    QCOMPARE(form->EditBigInt1->text(), QString("999999999000000000"));
    QCOMPARE(boxes.Texts().size(), 2);
  }
};

QTEST_MAIN(ToolsTest)
#include "ToolsTest.moc"
