// The root, bit, random and approximation rows (20 .. 32) through the window:
// their exact lines, their reports and boxes, and what they leave in ErgBig.
#include "WindowTestSupport.h"

using namespace windowtest;

// Drives the calculation rows by table and by scenario. The table feeds operand texts to a shared
// checker that compares pane lines, message boxes and ErgBig. The other tests build their own
// form, fill fields, choose a row, press Start and read the pane back. ErgBig is a global that
// outlives a form, so a test that needs to see it untouched stores kSentinel there first. Random
// lists are checked by feeding a printed number back into the generator, and the abort tests
// arrange the click on Abbruch before Start is pressed.
class RootBitRowsTest : public QObject {
  Q_OBJECT

 private slots:
  // The streamed values must follow the order and types of the columns declared here, and the
  // column names must match the QFETCH names in the test function. Qt Test checks both only at run
  // time.
  void RowGivesItsLinesBoxesAndResult_data() {
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("n");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("erg");  // ErgBig afterwards, or kUnchanged

    // Operands for the cases that don't need special ones; a row that ignores b or n still gets
    // them.
    const QString a = "3104", b = "996", n = "12";
    const QStringList none;

    // The rest is a minus the squared root: 55² = 3025 and 3104 - 3025 = 79.
    QTest::newRow("sqrt design") << 20 << a << b << n << QStringList{"√3104 = 55", "Rest = 79"} << none << kUnchanged;
    QTest::newRow("sqrt zero") << 20 << "0" << b << n << QStringList{"√0 = 0", "Rest = 0"} << none << kUnchanged;
    // The line echoes a as typed, zeros included, while the calculation uses its value: 11² = 121
    // leaves 2 of 123.
    QTest::newRow("sqrt leading zeros") << 20 << "000000000123" << b << n
                              << QStringList{"√000000000123 = 11", "Rest = 2"} << none << kUnchanged;
    QTest::newRow("sqrt negative") << 20 << "-4" << b << n << QStringList{"Radikand negativ !"} << none << kUnchanged;

    // 2^12 = 4096 is already above 3104, so the whole 12th root is 1.
    QTest::newRow("root design") << 21 << a << b << n << QStringList{"ⁿ√3104 = 1"} << none << "1";
    // A refused root still overwrites ErgBig, with zero. The square root row above leaves ErgBig
    // alone even when it succeeds.
    QTest::newRow("root n = 2") << 21 << a << b << "2" << QStringList{"n ≥ 3 vorausgesetzt !"} << none << "0";
    QTest::newRow("root odd negative") << 21 << "-27" << b << "3" << QStringList{"ⁿ√-27 = -3"} << none << "-3";
    QTest::newRow("root even negative") << 21 << "-16" << b << "4" << QStringList{"Radikand negativ !"} << none << "0";
    QTest::newRow("root 10^27") << 21 << "1000000000000000000000000000" << b << "3"
                      << QStringList{"ⁿ√1000000000000000000000000000 = 1000000000"} << none << "1000000000";

    // 3104 is 110000100000 and 996 is 1111100100 in binary; they share only the bit worth 32.
    // Hence or gives 3104 + 996 - 32 = 4068, and xor gives 4068 - 32 = 4036.
    QTest::newRow("and") << 22 << a << b << n << QStringList{"3104 & 996 = 32"} << none << "32";
    QTest::newRow("or") << 23 << a << b << n << QStringList{"3104 | 996 = 4068"} << none << "4068";
    QTest::newRow("xor") << 24 << a << b << n << QStringList{"3104 ^ 996 = 4036"} << none << "4036";
    // The sign is dropped before the bits are combined: 101 & 011 = 1. Two's complement would give
    // 3 here, and -5 instead of 7 for the or below.
    QTest::newRow("and of magnitudes") << 22 << "-5" << "3" << n << QStringList{"-5 & 3 = 1"} << none << "1";
    QTest::newRow("or of magnitudes") << 23 << "-5" << "3" << n << QStringList{"-5 | 3 = 7"} << none << "7";

    QTest::newRow("to binary") << 25 << a << b << n << QStringList{"a binär = 110000100000"} << none << kUnchanged;
    QTest::newRow("to binary zero") << 25 << "0" << b << n << QStringList{"a binär = 0"} << none << kUnchanged;
    // The sign is written before the binary digits of the magnitude. Row 26 refuses such a text,
    // so the two conversions are not inverses for negative numbers.
    QTest::newRow("to binary negative") << 25 << "-5" << b << n << QStringList{"a binär = -101"} << none << kUnchanged;

    QTest::newRow("from binary") << 26 << "1011" << b << n << QStringList{"a dez = 11"} << none << "11";
    QTest::newRow("from binary leading zeros") << 26 << "0011" << b << n << QStringList{"a dez = 3"} << none << "3";
    QTest::newRow("from binary refused") << 26 << "102" << b << n << none << QStringList{"a ist keine Binärzahl"}
                               << kUnchanged;
    QTest::newRow("from binary negative") << 26 << "-101" << b << n << none << QStringList{"a ist keine Binärzahl"}
                                << kUnchanged;

    // With n = 0 the heading is still written, with no number below it.
    QTest::newRow("random none") << 27 << a << b << "0" << QStringList{"Liste von n Zufallszahlen:"} << none
                       << QString();
    // Zero is the only value below a bound of 1, so this list is known without knowing the
    // generator's start.
    QTest::newRow("random below one") << 27 << "1" << b << "4"
                            << QStringList{"Liste von n Zufallszahlen:", "0", "0", "0", "0"} << none << "0";
    // The zero bound is reported before the heading, so the pane stays empty.
    QTest::newRow("random zero bound") << 27 << "0" << b << "3" << none << QStringList{"Division by zero"} << QString();

    QTest::newRow("double") << 28 << a << b << n << QStringList{"3104"} << none << kUnchanged;
    QTest::newRow("double negative") << 28 << "-5" << b << n << QStringList{"-5"} << none << kUnchanged;
    // 10^400 lies beyond the largest double, about 1.8·10^308.
    QTest::newRow("double overflow") << 28 << "1" + QString(400, '0') << b << n << none
                           << QStringList{"Floating point overflow"} << kUnchanged;
    QTest::newRow("log10") << 29 << a << b << n << QStringList{"3.49192171258615"} << none << kUnchanged;
    QTest::newRow("log10 of zero") << 29 << "0" << b << n << none << QStringList{"Floating point division by zero"}
                         << kUnchanged;
    QTest::newRow("log10 of negative") << 29 << "-5" << b << n << none
                             << QStringList{"Invalid floating point operation"} << kUnchanged;
    // This is log10(a) / n: 3.49192171258615 / 12 = 0.290993476048846.
    QTest::newRow("log10 root") << 30 << a << b << n << QStringList{"0.290993476048846"} << none << kUnchanged;
    QTest::newRow("log10 root n = 0") << 30 << a << b << "0" << none << QStringList{"Floating point division by zero"}
                            << kUnchanged;
    // log10(1) is 0, so this is 0 / 0, an invalid operation, whereas a nonzero logarithm over 0 is
    // a division by zero.
    QTest::newRow("log10 root of one, n = 0") << 30 << "1" << b << "0" << none
                                    << QStringList{"Invalid floating point operation"} << kUnchanged;

    // The start value is not the truncated root: √3104 is about 55.7 and gives 56, where row 20
    // gives 55.
    QTest::newRow("sqrt start") << 31 << a << b << n << QStringList{"56"} << none << "56";
    QTest::newRow("sqrt start 10^9") << 31 << "999999999999999999" << b << n << QStringList{"1000000000"} << none
                           << "1000000000";
    // A negative radicand ends in a box here; rows 20 and 21 report it as a line in the pane.
    QTest::newRow("sqrt start negative") << 31 << "-4" << b << n << none
                               << QStringList{"Invalid floating point operation"} << kUnchanged;
    // The 12th root of 3104 is about 1.95, which becomes 2, while row 21 gives 1.
    QTest::newRow("root start") << 32 << a << b << n << QStringList{"2"} << none << "2";
    QTest::newRow("root start cube") << 32 << "8000000000000000000000000000" << b << "3" << QStringList{"2000000000"}
                           << none << "2000000000";
    QTest::newRow("root start n = 0") << 32 << a << b << "0" << none << QStringList{"Invalid floating point operation"}
                            << kUnchanged;
    QTest::newRow("root start negative") << 32 << "-27" << b << "3" << none
                               << QStringList{"Invalid floating point operation"} << kUnchanged;
  }

  void RowGivesItsLinesBoxesAndResult() {
    QFETCH(int, operation);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, n);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, boxes);
    QFETCH(QString, erg);
    // The last argument is true just for the two exact root rows, 20 and 21.
    RunRowAndCheck(operation, {a, b, n, QString()}, {lines, boxes, erg}, operation == 20 || operation == 21);
  }


  // An empty a field never reaches the library as a binary number.
  void EmptyTextIsNoBinaryNumber() {
    FormHolder form;
    ErgBig = kSentinel;
    MessageBoxCloser closer;
    // Calls the row directly with its operand texts, so the empty string gets there without
    // passing through the input fields.
    form->OperationRows()[26](*form, TOperandTexts{"", "996", "12", "5"});
    QCOMPARE(closer.Texts(), QStringList{"a ist keine Binärzahl"});
    QVERIFY(PaneLines(form).isEmpty());
    QCOMPARE(ErgBig, kSentinel);
  }

  // Each listed number is the generator's next value after the one above it,
  // all below the bound; ErgBig ends on the last one.
  void RandomListFollowsTheGenerator() {
    FormHolder form;
    EnterField(form, form->EditBigInt1, "1000");
    EnterField(form, form->Editn, "30");
    SelectOperation(form, 27);
    PressStart(form);
    const QStringList lines = PaneLines(form);
    QCOMPARE(lines.size(), 31);
    QCOMPARE(lines.front(), QString("Liste von n Zufallszahlen:"));
    const TRegFeld bound = Num("1000");
    for (int i = 1; i < lines.size(); ++i) {
      // The temporary std::string lives until the end of the full expression, so the pointer stays
      // valid during the call.
      const TRegFeld value = Num(lines[i].toStdString().c_str());
      QVERIFY2(BigLess(value, bound) && !BigIsNegative(value), qPrintable(lines[i]));
      // The first number's predecessor is not in the pane, so only its range can be checked.
      if (i > 1) {
        TRegFeld expected;
        // This works because a printed number is all the state the generator needs, together with
        // the bound.
        BigRandomNext(expected, Num(lines[i - 1].toStdString().c_str()), bound);
        QCOMPARE(DecText(expected), lines[i]);
      }
    }
    QCOMPARE(DecText(ErgBig), lines.back());
  }

  // A list longer than one block of draws reaches the pane in blocks: every
  // line is there, in order, each the generator's next value.
  void RandomListInBlocks() {
    FormHolder form;
    EnterField(form, form->EditBigInt1, "1000000");
    EnterField(form, form->Editn, "1000");
    SelectOperation(form, 27);
    PressStart(form);
    const QStringList lines = PaneLines(form);
    QCOMPARE(lines.size(), 1001);
    const TRegFeld bound = Num("1000000");
    // Starts at the second number, as the first has no visible predecessor. A line lost, doubled
    // or swapped where two blocks meet would break the chain.
    for (int i = 2; i < lines.size(); ++i) {
      TRegFeld expected;
      BigRandomNext(expected, Num(lines[i - 1].toStdString().c_str()), bound);
      QCOMPARE(DecText(expected), lines[i]);
    }
    QCOMPARE(DecText(ErgBig), lines.back());
  }

  // A list of millions of numbers keeps the window answering: a click on
  // Abbruch ends it after the block of draws in progress.
  void AbbruchEndsALongRandomList() {
    FormHolder form;
    EnterField(form, form->EditBigInt1, "1000");
    EnterField(form, form->Editn, "2000000000");
    SelectOperation(form, 27);
    TForm1* window = form;
    // The zero timer cannot fire before events are processed, so the click lands once the running
    // row lets them through. Without that, the list would run on towards 2·10^9 numbers.
    QTimer::singleShot(0, window, [window] { window->Abbruch->click(); });
    PressStart(form);
    const QStringList lines = PaneLines(form);
    // More than two lines means that at least one number stands between the heading and the abort
    // report.
    QVERIFY2(lines.size() > 2 && lines.size() < 10000, qPrintable(QString::number(lines.size())));
    QCOMPARE(lines.front(), QString("Liste von n Zufallszahlen:"));
    QCOMPARE(lines.back(), QString("Rechnung abgebrochen !"));
    // The abort report is last, so the final number drawn is the line before it, and ErgBig must
    // hold that one.
    QCOMPARE(DecText(ErgBig), lines[lines.size() - 2]);
  }

  // A click on Abbruch while a root's power pumps events: the abort report
  // replaces the result line; the n-th root leaves its zero in ErgBig.
  void AbbruchStopsTheRoots_data() {
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("n");
    QTest::newRow("square root") << 20 << "12";
    QTest::newRow("n-th root") << 21 << "3";
  }
  void AbbruchStopsTheRoots() {
    QFETCH(int, operation);
    QFETCH(QString, n);
    FormHolder form;
    // Field a is not entered, so the roots work on the form's starting value. The n-th root needs
    // n of at least 3, or it would be refused before any power is calculated.
    EnterField(form, form->Editn, n);
    SelectOperation(form, operation);
    // Must come before Start: it tells a zero stored by the n-th root from a value never written.
    ErgBig = kSentinel;
    TForm1* window = form;
    SetEventPump([window] { window->Abbruch->click(); });
    PressStart(form);
    QCOMPARE(PaneLines(form), QStringList{"Rechnung abgebrochen !"});
    // The flag is still set after the run has ended, and the calculation time is shown for an
    // aborted run too.
    QVERIFY(AbbruchFlag);
    QVERIFY(form->LabelRechenzeit->text().startsWith("Rechenzeit = "));
    if (operation == 21)
      QCOMPARE(ErgBig, BigConst[0]);
    else
      QCOMPARE(ErgBig, kSentinel);
  }
};

QTEST_MAIN(RootBitRowsTest)
#include "RootBitRowsTest.moc"
