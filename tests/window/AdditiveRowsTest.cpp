// The sum, difference, step, parity, sign, order, shift, doubling and halving
// rows of the Start command, through the window: the exact line each appends,
// what it leaves in ErgBig, and the time label.
#include "WindowTestSupport.h"

using namespace windowtest;

namespace {

// Renders the global ErgBig as decimal text, so a failed comparison shows readable numbers.
QString ErgText() {
  std::string s;
  BigToStr(s, ErgBig);
  return QString::fromStdString(s);
}

}  // namespace

class AdditiveRowsTest : public QObject {
  Q_OBJECT

 private slots:
  // result: the decimal text ErgBig must hold afterwards; empty for the
  // question rows, which must leave it alone.
  void RowAppendsItsLine_data() {
    // The operation number is what SelectOperation receives; a and b are the texts typed into the
    // two fields.
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("result");
    // The design state.
    QTest::newRow("a + b") << 0 << "3104" << "996" << "3104 + 996 = 4100" << "4100";
    QTest::newRow("a - b") << 1 << "3104" << "996" << "3104 - 996 = 2108" << "2108";
    QTest::newRow("a div 2") << 5 << "3104" << "996" << "3104 div 2 = 1552" << "1552";
    QTest::newRow("inc") << 13 << "3104" << "996" << "inc 3104 = 3105" << "3105";
    QTest::newRow("dec") << 14 << "3104" << "996" << "dec 3104 = 3103" << "3103";
    // The shifts move by one limb of nine decimal digits, so shifting left multiplies by
    // 1000000000.
    QTest::newRow("shiftLeft") << 15 << "3104" << "996" << "shiftLeft 3104 = 3104000000000"
                               << "3104000000000";
    // 3104 fits in one limb, so shifting it right leaves nothing but 0.
    QTest::newRow("shiftRight") << 16 << "3104" << "996" << "shiftRight 3104 = 0" << "0";
    QTest::newRow("gerade") << 17 << "3104" << "996" << "3104 ist gerade" << "";
    QTest::newRow("a > 0") << 18 << "3104" << "996" << "3104 > 0" << "";
    QTest::newRow("a > b") << 19 << "3104" << "996" << "3104 > 996" << "";
    // Doubling appends the bare result, without echoing the operand or naming the operation.
    QTest::newRow("2a") << 34 << "3104" << "996" << "6208" << "6208";

    // The line echoes the field texts as typed.
    QTest::newRow("leading zeros") << 0 << "007" << "996" << "007 + 996 = 1003" << "1003";
    // The value 12345678901 has limbs 12 and 345678901; the lower one is dropped, while the echoed
    // text keeps its leading zeros.
    QTest::newRow("shiftRight long") << 16 << "0012345678901" << "1"
                                     << "shiftRight 0012345678901 = 12" << "12";

    // Results crossing zero and negative operands.
    QTest::newRow("negative difference") << 1 << "996" << "3104" << "996 - 3104 = -2108" << "-2108";
    QTest::newRow("dec 0") << 14 << "0" << "996" << "dec 0 = -1" << "-1";
    QTest::newRow("negative sum") << 0 << "-1234567890" << "1" << "-1234567890 + 1 = -1234567889"
                                  << "-1234567889";
    QTest::newRow("minus a negative") << 1 << "1" << "-1000000000" << "1 - -1000000000 = 1000000001"
                                      << "1000000001";
    // Adding 1 moves toward zero here, so the magnitude borrows across the limb boundary and
    // shrinks from two limbs to one.
    QTest::newRow("inc negative") << 13 << "-1000000000" << "1" << "inc -1000000000 = -999999999"
                                  << "-999999999";
    // Halving truncates toward zero: -7 gives -3, where rounding down would give -4.
    QTest::newRow("negative halved") << 5 << "-7" << "1" << "-7 div 2 = -3" << "-3";
    QTest::newRow("odd halved") << 5 << "3105" << "1" << "3105 div 2 = 1552" << "1552";
    // 999999999 is the largest one-limb magnitude, so doubling it must carry into a second limb.
    QTest::newRow("negative doubled") << 34 << "-999999999" << "1" << "-1999999998" << "-1999999998";
    QTest::newRow("negative shifted left") << 15 << "-12" << "1" << "shiftLeft -12 = -12000000000"
                                           << "-12000000000";
    // The shift works on the magnitude and keeps the sign: 5000000007 loses its lower limb,
    // leaving -5 and not -6.
    QTest::newRow("negative shifted right") << 16 << "-5000000007" << "1"
                                            << "shiftRight -5000000007 = -5" << "-5";

    // The questions.
    QTest::newRow("odd across limbs") << 17 << "1000000001" << "1" << "1000000001 ist ungerade" << "";
    QTest::newRow("odd negative") << 17 << "-3" << "1" << "-3 ist ungerade" << "";
    QTest::newRow("zero") << 18 << "0" << "1" << "0 = 0" << "";
    // Ten digits need a second limb, so this zero arrives with more digits than one limb holds and
    // must still compare as zero.
    QTest::newRow("zero in two limbs") << 18 << "0000000000" << "1" << "0000000000 = 0" << "";
    QTest::newRow("negative") << 18 << "-1000000000" << "1" << "-1000000000 < 0" << "";
    QTest::newRow("equal") << 19 << "5" << "5" << "5 = 5" << "";
    QTest::newRow("equal with zeros") << 19 << "0000000005" << "5" << "0000000005 = 5" << "";
    // One limb against two, with the larger digits on the smaller number: the order has to come
    // from the value, not from the leading digits.
    QTest::newRow("less") << 19 << "999999999" << "1000000000" << "999999999 < 1000000000" << "";
    QTest::newRow("negative below positive") << 19 << "-1000000000" << "5" << "-1000000000 < 5" << "";
    // The upper limbs are equal, so the lower ones decide, and the negative sign reverses their
    // order: 5 > 1 makes a the smaller number.
    QTest::newRow("two negatives") << 19 << "-1000000005" << "-1000000001"
                                   << "-1000000005 < -1000000001" << "";
    QTest::newRow("negative above negative") << 19 << "-7" << "-1000000000" << "-7 > -1000000000"
                                             << "";
  }
  void RowAppendsItsLine() {
    QFETCH(int, operation);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, line);
    QFETCH(QString, result);
    FormHolder form;
    EnterField(form, form->EditBigInt1, a);
    EnterField(form, form->EditBigInt2, b);
    // Plants a known 7 before the row runs. A question row that wrote to ErgBig would replace it
    // and fail the last comparison.
    ErgBig = BigConst[7];
    SelectOperation(form, operation);
    PressStart(form);
    // The form is new for each data row, so the pane must hold this one line and nothing else.
    QCOMPARE(PaneLines(form), QStringList{line});
    QCOMPARE(ErgText(), result.isEmpty() ? QString("7") : result);
  }

  // Only the halving is timed.
  void OnlyTheHalvingWritesTheTime() {
    FormHolder form;
    // Runs the other ten rows of this test on one form, leaving out 5, so a time written by any of
    // them would still show in the label below.
    for (int operation : {0, 1, 13, 14, 15, 16, 17, 18, 19, 34}) {
      SelectOperation(form, operation);
      PressStart(form);
    }
    QCOMPARE(form->LabelRechenzeit->text(), QString("Rechenzeit"));
    SelectOperation(form, 5);
    PressStart(form);
    const QString caption = form->LabelRechenzeit->text();
    // Accepts a point or a comma as decimal separator and any number of seconds, but exactly two
    // decimals.
    QVERIFY2(QRegularExpression("^Rechenzeit = \\d+[.,]\\d\\d s$").match(caption).hasMatch(),
             qPrintable(caption));
    // Ten untimed rows plus the halving make 11 lines, which also proves that none of the earlier
    // presses was lost.
    QCOMPARE(PaneLines(form).size(), 11);
    QCOMPARE(PaneLines(form).last(), QString("3104 div 2 = 1552"));
  }
};

// Widgets need a running QApplication, which this macro creates. The moc include after it supplies
// the meta-object code for a Q_OBJECT class declared in a source file.
QTEST_MAIN(AdditiveRowsTest)
#include "AdditiveRowsTest.moc"
