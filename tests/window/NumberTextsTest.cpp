// The number texts of the result lines and the seconds of the time label.
#include <QtTest>

#include "uNumberTexts.h"
#include "uStopwatch.h"

namespace {

// Runs with the given separators and restores the previous ones.
struct SeparatorScope {
  // The member initialiser copies the whole of FormatSettings before the body overwrites its two
  // separators, so the copy holds the caller's values.
  SeparatorScope(const char* decimal, const char* thousand) : saved(FormatSettings) {
    FormatSettings.DecimalSeparator = decimal;
    FormatSettings.ThousandSeparator = thousand;
  }
  // QCOMPARE returns from the test function when it fails; restoring in the destructor keeps a
  // failed row from leaving its separators to the next one.
  ~SeparatorScope() { FormatSettings = saved; }
  TFormatSettings saved;
};

}  // namespace

class NumberTextsTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row gives one value and its text under both decimal separators. The rows sit around the
  // switches of notation: positional from 0.00001 up to fifteen integer digits, an exponent
  // outside that.
  void GeneralFloatText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("point");
    QTest::addColumn<QString>("comma");
    QTest::newRow("integer") << 3104.0 << "3104" << "3104";
    QTest::newRow("half") << 0.5 << "0.5" << "0,5";
    QTest::newRow("large") << 1.5e20 << "1.5E20" << "1,5E20";
    QTest::newRow("small power") << 1e-6 << "1E-6" << "1E-6";
    QTest::newRow("smallest positional") << 0.000012345678 << "0.000012345678" << "0,000012345678";
    QTest::newRow("fifteen digits") << 3.49192171258615 << "3.49192171258615" << "3,49192171258615";
    QTest::newRow("rounded to fifteen") << 3.14159265358979323 << "3.14159265358979" << "3,14159265358979";
    QTest::newRow("negative") << -2.25 << "-2.25" << "-2,25";
    QTest::newRow("negative exponent form") << -1.5e-7 << "-1.5E-7" << "-1,5E-7";
    QTest::newRow("zero") << 0.0 << "0" << "0";
    QTest::newRow("largest positional") << 123456789012345.0 << "123456789012345" << "123456789012345";
    QTest::newRow("first exponent form") << 1e15 << "1E15" << "1E15";
    // Sixteen nines do not fit into fifteen digits, so the value rounds up to 10^15. The notation
    // has to follow the rounded value, or a sixteen-digit positional text would come out.
    QTest::newRow("rounds up to 1E15") << 999999999999999.9 << "1E15" << "1E15";
    QTest::newRow("rounds up within positional") << 9.9999999999999999 << "10" << "10";
    QTest::newRow("rounds up to 1E-5") << 0.0000099999999999999999 << "0.00001" << "0,00001";
    QTest::newRow("just below positional") << 0.0000012 << "1.2E-6" << "1,2E-6";
    QTest::newRow("exponent of three digits") << 1.7976931348623157e308 << "1.79769313486232E308"
                                              << "1,79769313486232E308";
    QTest::newRow("trailing zeros dropped") << 1200.5000 << "1200.5" << "1200,5";
  }
  void GeneralFloatText() {
    QFETCH(double, value);
    QFETCH(QString, point);
    QFETCH(QString, comma);
    {
      SeparatorScope english(".", ",");
      QCOMPARE(QString::fromStdString(FloatToGeneralStr(value)), point);
    }
    SeparatorScope german(",", ".");
    QCOMPARE(QString::fromStdString(FloatToGeneralStr(value)), comma);
  }

  void DecimalTextOfIntegers() {
    QCOMPARE(IntToDecStr(0), std::string("0"));
    QCOMPARE(IntToDecStr(-42), std::string("-42"));
    QCOMPARE(IntToDecStr(1234567890123), std::string("1234567890123"));
    // The magnitude of INT64_MIN does not fit into int64_t, so a conversion that simply negates
    // the number would overflow here.
    QCOMPARE(IntToDecStr(INT64_MIN), std::string("-9223372036854775808"));
  }

  void SecondsText_data() {
    QTest::addColumn<qint64>("counts");
    QTest::addColumn<qint64>("frequency");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");
    // 4 / 1000 = 0.004 s, which two decimals show as zero.
    QTest::newRow("short") << qint64(4) << qint64(1000) << "0.00 s" << "0,00 s";
    // 12345 / 10 = 1234.5 s: the thousands are grouped and the decimals filled up to two.
    QTest::newRow("over a thousand") << qint64(12345) << qint64(10) << "1,234.50 s" << "1.234,50 s";
    QTest::newRow("millions") << qint64(1234567891) << qint64(1000) << "1,234,567.89 s" << "1.234.567,89 s";
    QTest::newRow("nanosecond counter") << qint64(2500000000) << qint64(1000000000) << "2.50 s" << "2,50 s";
  }
  void SecondsText() {
    QFETCH(qint64, counts);
    QFETCH(qint64, frequency);
    QFETCH(QString, english);
    QFETCH(QString, german);
    // The stopwatch's globals are set by hand, so the elapsed time is exactly counts / frequency.
    // The start is not zero, so a text made from the stop count alone would be wrong.
    TimerFrequency = frequency;
    TimerStartCount = 1000;
    TimerStopCount = 1000 + counts;
    {
      SeparatorScope en(".", ",");
      QCOMPARE(QString::fromStdString(TimerElapsedStr()), english);
    }
    SeparatorScope de(",", ".");
    QCOMPARE(QString::fromStdString(TimerElapsedStr()), german);
  }

  // The stopwatch measures on the monotonic counter: a measurement spans at
  // least the time slept, in whole milliseconds.
  void ElapsedMillisecondsFollowTheCounter() {
    TimerStart();
    QTest::qSleep(30);
    // No stop is called before this; the last check needs TimerStopCount to be the count this
    // result was computed from.
    const int64_t ms = TimerElapsedMs();
    QVERIFY2(ms >= 30, qPrintable(QString::number(ms)));
    // Multiplying first keeps the milliseconds: 30500000 counts at 1000000000 per second give 30,
    // while dividing first would give 0.
    QCOMPARE(ms, (TimerStopCount - TimerStartCount) * 1000 / TimerFrequency);
  }
};

QTEST_APPLESS_MAIN(NumberTextsTest)
#include "NumberTextsTest.moc"
