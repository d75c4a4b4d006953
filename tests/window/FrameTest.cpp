// The Start command frame: dispatch, the guard, the services of the rows.
#include "WindowTestSupport.h"

using namespace windowtest;

class FrameTest : public QObject {
  Q_OBJECT

 private slots:
  // Also shows how a number splits into limbs, each followed by a blank.
  void RegisterRowAppendsTheLimbsAndLeavesTheTimeLabel() {
    FormHolder form;
    SelectOperation(form, 33);
    PressStart(form);
    QCOMPARE(PaneLines(form), QStringList{"3104 "});
    QCOMPARE(form->LabelRechenzeit->text(), QString("Rechenzeit"));

    EnterField(form, form->EditBigInt1, "-1234567890123");
    PressStart(form);
    // 1234567890123 = 1234 * 1000000000 + 567890123, with the sign only on the first limb. The
    // second press appends and keeps the first line.
    QCOMPARE(PaneLines(form), (QStringList{"3104 ", "-1234 567890123 "}));
  }

  // A row that fails: its text in one box, the lines appended before the
  // failure stay, ErgBig keeps what the row stored, and the window goes on.
  void GuardShowsTheErrorTextAndKeepsEarlierLines_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("division by zero") << 0 << "Division by zero";
    QTest::newRow("floating overflow") << 1 << "Floating point overflow";
    QTest::newRow("invalid floating operation") << 2 << "Invalid floating point operation";
    QTest::newRow("out of memory") << 3 << "Out of memory";
  }
  void GuardShowsTheErrorTextAndKeepsEarlierLines() {
    QFETCH(int, kind);
    QFETCH(QString, message);
    FormHolder form;
    // Replaces row 0, which a new form runs when no operation has been selected. The row appends
    // and stores before it throws, so both effects can be checked afterwards.
    form->OperationRows()[0] = [kind](TRowServices& f, const TOperandTexts&) {
      f.AppendLine("before");
      ErgBig = BigConst[7];
      switch (kind) {
        case 0: throw DivByZeroError();
        case 1: throw FloatOverflowError();
        case 2: throw FloatInvalidOpError();
        // Kind 3 lands here; a standard library exception must be reported just like the program's
        // own error types.
        default: throw std::bad_alloc();
      }
    };
    MessageBoxCloser boxes;
    PressStart(form);
    QCOMPARE(boxes.Texts(), QStringList{message});
    QCOMPARE(PaneLines(form), QStringList{"before"});
    QCOMPARE(ErgBig, BigConst[7]);

    // Runs an untouched row on the same form, to show that the failure did not block later
    // commands.
    SelectOperation(form, 33);
    PressStart(form);
    QCOMPARE(PaneLines(form), (QStringList{"before", "3104 "}));
  }

  void TimedRowWritesTheSecondsAfterTheCall() {
    FormHolder form;
    QString captionDuringCall;
    TForm1* window = form;
    // The row reads the label inside the timed call, since the waiting text is replaced before
    // PressStart returns. It writes to a local by reference, so that local must outlive the press.
    form->OperationRows()[0] = [&captionDuringCall, window](TRowServices& f, const TOperandTexts& texts) {
      f.RunTimed([&] { captionDuringCall = window->LabelRechenzeit->text(); });
      f.AppendLine(texts.A + " ok");
    };
    PressStart(form);
    QCOMPARE(captionDuringCall, QString("Ich rechne ... "));
    // The timed call only copies a caption, so its duration is expected to show as 0.00.
    QCOMPARE(form->LabelRechenzeit->text(), QString("Rechenzeit = 0.00 s"));
    const QLabel* label = form->LabelRechenzeit;
    // Compares the label's width with the space its text needs in the current font, because the
    // finished caption is longer than the initial one.
    QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()),
             "the seconds are cut off");
    QCOMPARE(PaneLines(form), QStringList{"3104 ok"});
  }

  // An empty entry of the table does nothing.
  void EmptyRowDoesNothing() {
    FormHolder form;
    // Clears the entry for operation 5, normally the timed halving, so an unchanged label also
    // shows that no timing started.
    form->OperationRows()[5] = nullptr;
    SelectOperation(form, 5);
    PressStart(form);
    QVERIFY(PaneLines(form).isEmpty());
    QCOMPARE(form->LabelRechenzeit->text(), QString("Rechenzeit"));
  }
};

QTEST_MAIN(FrameTest)
#include "FrameTest.moc"
