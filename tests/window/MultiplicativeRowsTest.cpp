// The multiplicative rows (2, 3, 4, 6 .. 12) through the window: their exact
// lines, the "Division by zero" box, what they leave in ErgBig, and the abort
// of the long rows with a pump that clicks Abbruch.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "WindowTestSupport.h"

using namespace windowtest;

namespace {

bool IsTimedRow(int operation) { return operation == 6 || operation == 8 || operation == 10 || operation == 11; }

// While it lives, the library's event pump runs the given step instead of the
// window's own pump (which the next window installs again).
class TestPump {
 public:
  explicit TestPump(std::function<void()> step) { SetEventPump(std::move(step)); }
  ~TestPump() { SetEventPump(nullptr); }
  TestPump(const TestPump&) = delete;
  TestPump& operator=(const TestPump&) = delete;
};

// The parts of an approximation line "Näherungslösung:  x^n = m·10^e".
struct Approximation {
  QString head;  // up to and including " = "
  double mantissa = 0;
  QString exponent;
};

Approximation Parse(const QString& line) {
  Approximation p;
  const qsizetype eq = line.indexOf(" = ");
  const qsizetype dot = line.indexOf("·10^");
  if (eq < 0 || dot < eq) return p;
  p.head = line.left(eq + 3);
  p.mantissa = line.mid(eq + 3, dot - eq - 3).toDouble();
  p.exponent = line.mid(dot + 4);
  return p;
}

}  // namespace

class MultiplicativeRowsTest : public QObject {
  Q_OBJECT

 private slots:
  void RowGivesItsLinesBoxesAndResult_data() {
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("n");
    QTest::addColumn<QString>("k");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("erg");  // ErgBig afterwards, or kUnchanged

    const QString a = "3104", b = "996", n = "12", k = "5";
    const QStringList none;
    const QStringList divByZero{"Division by zero"};
    const QString tenZeros(10, '0');

    QTest::newRow("mul design") << 2 << a << b << n << k << QStringList{"3104 · 996 = 3091584"} << none << "3091584";
    QTest::newRow("mul signed") << 2 << "-3104" << b << n << k << QStringList{"-3104 · 996 = -3091584"} << none
                                << "-3091584";
    QTest::newRow("mul by zero limbs") << 2 << "1234567890" << tenZeros << n << k
                                       << QStringList{"1234567890 · 0000000000 = 0"} << none << "0";

    QTest::newRow("div design") << 3 << a << b << n << k << QStringList{"3104 div 996 = 3"} << none << "3";
    QTest::newRow("div smaller") << 3 << "5" << "7" << n << k << QStringList{"5 div 7 = 0"} << none << "0";
    QTest::newRow("div signed") << 3 << "-7" << "2" << n << k << QStringList{"-7 div 2 = -3"} << none << "-3";
    QTest::newRow("div by zero") << 3 << "7" << "0" << n << k << none << divByZero << kUnchanged;
    QTest::newRow("div by ten zeros") << 3 << "7" << tenZeros << n << k << none << divByZero << kUnchanged;
    QTest::newRow("div zero by zero") << 3 << "0" << "0" << n << k << none << divByZero << kUnchanged;

    QTest::newRow("mod design") << 4 << a << b << n << k << QStringList{"3104 mod 996 = 116"} << none << "116";
    QTest::newRow("mod smaller") << 4 << "5" << "7" << n << k << QStringList{"5 mod 7 = 5"} << none << "5";
    QTest::newRow("mod signed") << 4 << "-7" << "2" << n << k << QStringList{"-7 mod 2 = -1"} << none << "-1";
    QTest::newRow("mod by ten zeros") << 4 << "7" << tenZeros << n << k << none << divByZero << kUnchanged;

    QTest::newRow("pow2 design") << 6 << a << b << n << k << QStringList{"2^12 = 4096"} << none << "4096";
    QTest::newRow("pow2 zero") << 6 << a << b << "0" << k << QStringList{"2^0 = 1"} << none << "1";
    QTest::newRow("pow2 leading zero") << 6 << a << b << "012" << k << QStringList{"2^12 = 4096"} << none << "4096";

    QTest::newRow("sqr design") << 7 << a << b << n << k << QStringList{"3104² = 9634816"} << none << "9634816";
    QTest::newRow("sqr negative") << 7 << "-5" << b << n << k << QStringList{"-5² = 25"} << none << "25";

    const QString power12 = "799945778798827455029693013736196738646016";
    QTest::newRow("pow design") << 8 << a << b << n << k << QStringList{"3104^12 = " + power12} << none << power12;
    QTest::newRow("pow field text") << 8 << a << b << "012" << k << QStringList{"3104^012 = " + power12} << none
                                    << power12;
    QTest::newRow("pow zero base") << 8 << "0" << b << n << k << QStringList{"0^12 = 0"} << none << "0";
    QTest::newRow("pow negative base") << 8 << "-2" << b << "3" << k << QStringList{"-2^3 = -8"} << none << "-8";

    QTest::newRow("powmod design") << 9 << a << b << n << k << QStringList{"3104^12 mod 996 = 16"} << none << "16";
    QTest::newRow("powmod n = 0") << 9 << "5" << "1" << "0" << k << QStringList{"5^0 mod 1 = 0"} << none << "0";
    QTest::newRow("powmod by zero") << 9 << a << "0" << n << k << none << divByZero << kUnchanged;
    QTest::newRow("powmod by ten zeros") << 9 << a << tenZeros << "0" << k << none << divByZero << kUnchanged;

    QTest::newRow("fac design") << 10 << a << b << n << k << QStringList{"12! = 479001600"} << none << "479001600";
    QTest::newRow("fac zero") << 10 << a << b << "0" << k << QStringList{"0! = 1"} << none << "1";

    QTest::newRow("ncr design") << 11 << a << b << n << k << QStringList{"nCr(12,5) = 792"} << none << "792";
    QTest::newRow("ncr k > n") << 11 << a << b << "5" << "7" << QStringList{"nCr(5,7) = 0"} << none << "0";

    QTest::newRow("gcd design") << 12 << a << b << n << k
                                << QStringList{"ggT(3104,996) = 4", "kgV(3104,996) = 772896"} << none << "772896";
    QTest::newRow("gcd signed") << 12 << "-12" << "18" << n << k << QStringList{"ggT(-12,18) = 6", "kgV(-12,18) = 36"}
                                << none << "36";
    QTest::newRow("gcd with zero") << 12 << "0" << b << n << k << QStringList{"ggT(0,996) = 996", "kgV(0,996) = 0"}
                                   << none << "0";
    QTest::newRow("gcd of zeros") << 12 << "0" << tenZeros << n << k
                                  << QStringList{"ggT(0,0000000000) = 0", "kgV(0,0000000000) = 0"} << none << "0";
  }

  void RowGivesItsLinesBoxesAndResult() {
    QFETCH(int, operation);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, n);
    QFETCH(QString, k);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, boxes);
    QFETCH(QString, erg);
    RunRowAndCheck(operation, {a, b, n, k}, {lines, boxes, erg}, IsTimedRow(operation));
  }


  // Abbruch clicked in the first pump of each long row: the powers write their
  // approximation line, the others "Rechnung abgebrochen !", and ErgBig holds
  // the partial result. The mantissas are the leading digits of the full
  // power (from exact big-integer arithmetic), and every one of the 15 shown
  // must be right.
  void AbortWritesOneReport_data() {
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("n");
    QTest::addColumn<QString>("k");
    QTest::addColumn<QString>("head");     // the line, or the approximation line up to " = "
    QTest::addColumn<double>("mantissa");  // 0 when the line has none
    QTest::addColumn<QString>("exponent");
    QTest::addColumn<QString>("erg");

    const QString nothing;
    // 100000000 = ...100000000b: the first step handles 2^8.
    QTest::newRow("pow2 10^8") << 6 << "3104" << "100000000" << "5" << "Näherungslösung:  2^100000000 = "
                               << 3.68466593698045876320909 << "30102999"
                               << "115792089237316195423570985008687907853269984665640564039457584007913129639936";
    // 12 = 1100b: the first step handles a^4.
    QTest::newRow("pow design") << 8 << "3104" << "12" << "5" << "Näherungslösung:  3104^12 = "
                                << 7.99945778798827455029693 << "41" << "92829679353856";
    // A base of more than 18 digits is shown and measured in full; the
    // exponent passes 32 bits.
    QTest::newRow("pow long base") << 8 << "1234567890123456789012345" << "100000000" << "5"
                                   << "Näherungslösung:  1234567890123456789012345^100000000 = "
                                   << 5.26344379296847081083229 << "2409151497" << nothing;
    // v = 38654705645.99999999907...: its fraction, 1 - 9.3 · 10^-10, needs
    // all 32 digits of v.
    QTest::newRow("pow nines") << 8 << "999999999999999999" << "2147483647" << "5"
                               << "Näherungslösung:  999999999999999999^2147483647 = " << 9.99999997852516355305843
                               << "38654705645" << nothing;
    // A power of ten: the mantissa is 1, never 10 with the exponent one short.
    QTest::newRow("pow ten") << 8 << "10" << "5" << "5" << "Näherungslösung:  10^5 = " << 1.0 << "5" << "10";
    // 9.999999999999996 rounds to 10 in 15 digits: shown as 1·10^16.
    QTest::newRow("pow rounds up to ten") << 8 << "9999999999999996" << "1" << "5"
                                          << "Näherungslösung:  9999999999999996^1 = " << 1.0 << "16"
                                          << "9999999999999996";
    QTest::newRow("pow negative odd") << 8 << "-2" << "3" << "5" << "Näherungslösung:  -2^3 = " << -8.0 << "0"
                                      << "-2";
    QTest::newRow("pow negative even") << 8 << "-2" << "6" << "5" << "Näherungslösung:  -2^6 = " << 6.4 << "1"
                                       << "4";
    QTest::newRow("pow zero base") << 8 << "0" << "12" << "5" << "Näherungslösung:  0^12 = 0" << 0.0 << nothing
                                   << "0";
    QTest::newRow("fac") << 10 << "3104" << "100000" << "5" << "Rechnung abgebrochen !" << 0.0 << nothing << "2";
    QTest::newRow("ncr") << 11 << "3104" << "100000" << "50000" << "Rechnung abgebrochen !" << 0.0 << nothing
                         << "4999950000";
  }

  void AbortWritesOneReport() {
    QFETCH(int, operation);
    QFETCH(QString, a);
    QFETCH(QString, n);
    QFETCH(QString, k);
    QFETCH(QString, head);
    QFETCH(double, mantissa);
    QFETCH(QString, exponent);
    QFETCH(QString, erg);

    FormHolder form;
    EnterField(form, form->EditBigInt1, a);
    EnterField(form, form->Editn, n);
    EnterField(form, form->Editk, k);
    SelectOperation(form, operation);
    int pumps = 0;
    TestPump pump([&] {
      ++pumps;
      QTest::mouseClick(form->Abbruch, Qt::LeftButton);
    });
    PressStart(form);

    QCOMPARE(pumps, 1);
    const QStringList lines = PaneLines(form);
    QCOMPARE(lines.size(), 1);
    if (mantissa == 0.0) {
      QCOMPARE(lines[0], head);
    } else {
      const Approximation p = Parse(lines[0]);
      QCOMPARE(p.head, head);
      // 15 significant digits of a mantissa below 10: at most half a unit of
      // the 15th digit away, and a little for the double it was rounded from.
      QVERIFY2(std::fabs(p.mantissa - mantissa) <= 0.6e-14 * std::fabs(mantissa), qPrintable(lines[0]));
      QCOMPARE(p.exponent, exponent);
    }
    if (!erg.isEmpty()) QCOMPARE(DecText(ErgBig), erg);
    QVERIFY(form->LabelRechenzeit->text().startsWith("Rechenzeit = "));
  }

  // A click on Abbruch while nothing runs is forgotten: Start clears the flag,
  // which the power of two itself never does.
  void AbbruchWhileIdleIsForgotten() {
    FormHolder form;
    QTest::mouseClick(form->Abbruch, Qt::LeftButton);
    SelectOperation(form, 6);
    PressStart(form);
    QCOMPARE(PaneLines(form), QStringList{"2^12 = 4096"});
  }

  // A second Start inside the pump runs to its end first; the interrupted
  // power then stores its own result and writes its line below.
  void NestedStartFinishesFirst() {
    FormHolder form;
    SelectOperation(form, 8);
    bool nested = false;
    TestPump pump([&] {
      if (nested) return;
      nested = true;
      SelectOperation(form, 0);
      PressStart(form);
    });
    PressStart(form);
    QCOMPARE(PaneLines(form), (QStringList{"3104 + 996 = 4100", "3104^12 = 799945778798827455029693013736196738646016"}));
    QCOMPARE(DecText(ErgBig), QString("799945778798827455029693013736196738646016"));
  }

  // A field left while a power runs changes neither the operand nor the line.
  void RunningPowerKeepsItsOperands() {
    FormHolder form;
    SelectOperation(form, 8);
    TestPump pump([&] { EnterField(form, form->EditBigInt1, "5"); });
    PressStart(form);
    QCOMPARE(PaneLines(form), QStringList{"3104^12 = 799945778798827455029693013736196738646016"});
    QCOMPARE(DecText(aBig), QString("5"));
  }
};

QTEST_MAIN(MultiplicativeRowsTest)
#include "MultiplicativeRowsTest.moc"
