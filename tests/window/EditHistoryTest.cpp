// The undo history of the long line edit on its own, without a widget: which
// changes join into one step, what undo and redo hand back, and where a
// change between two texts is placed.
#include <QtTest>

#include "uEditHistory.h"

using Kind = TEditHistory::TEditKind;
using Change = TEditHistory::TChange;

namespace {

Change Typed(qsizetype pos, const char* text) { return {pos, QString(), QString(text), Kind::Typed}; }
Change Backspaced(qsizetype pos, const char* removed) { return {pos, QString(removed), QString(), Kind::Backspace}; }
Change Deleted(qsizetype pos, const char* removed) { return {pos, QString(removed), QString(), Kind::Delete}; }

}  // namespace

class EditHistoryTest : public QObject {
  Q_OBJECT

 private slots:
  // Typing on at the end of a run joins it; once the run is ended (the
  // cursor moved), the next character is a step of its own.
  void TypingJoinsUntilTheRunEnds() {
    TEditHistory h;
    h.Record(Typed(0, "3"));
    h.Record(Typed(1, "1"));
    h.Record(Typed(2, "0"));
    h.EndRun();
    h.Record(Typed(3, "4"));
    const Change& last = h.Undo();
    QCOMPARE(last.Pos, qsizetype(3));
    QCOMPARE(last.Inserted, QString("4"));
    const Change& run = h.Undo();
    QCOMPARE(run.Pos, qsizetype(0));
    QCOMPARE(run.Inserted, QString("310"));
    QVERIFY(!h.CanUndo());
    QVERIFY(h.CanRedo());
  }

  // Backspace pressed again and again grows the step to the left, Delete at
  // the same place to the right; a change of another kind or place starts a
  // new step, and a change of no kind stands alone.
  void BackspaceAndDeleteRuns() {
    TEditHistory h;
    h.Record(Backspaced(5, "4"));
    h.Record(Backspaced(4, "0"));
    h.Record(Deleted(4, "9"));
    h.Record(Deleted(4, "9"));
    h.Record({2, QString("12"), QString("7"), Kind::Other});
    h.Record(Typed(3, "8"));
    QCOMPARE(h.Undo().Inserted, QString("8"));
    const Change& other = h.Undo();
    QCOMPARE(other.Removed, QString("12"));
    QCOMPARE(other.Inserted, QString("7"));
    const Change& deletes = h.Undo();
    QCOMPARE(deletes.Pos, qsizetype(4));
    QCOMPARE(deletes.Removed, QString("99"));
    const Change& backspaces = h.Undo();
    QCOMPARE(backspaces.Pos, qsizetype(4));
    QCOMPARE(backspaces.Removed, QString("04"));
    QVERIFY(!h.CanUndo());
  }

  // Redo hands back the undone steps in turn; a new change drops them.
  void RedoAndANewChange() {
    TEditHistory h;
    h.Record({0, QString(), QString("a"), Kind::Other});
    h.Record({1, QString(), QString("b"), Kind::Other});
    h.Undo();
    h.Undo();
    QCOMPARE(h.Redo().Inserted, QString("a"));
    QVERIFY(h.CanRedo());
    h.Record({1, QString(), QString("c"), Kind::Other});
    QVERIFY(!h.CanRedo());
    QCOMPARE(h.Undo().Inserted, QString("c"));
    h.Clear();
    QVERIFY(!h.CanUndo());
    QVERIFY(!h.CanRedo());
  }

  void Difference_data() {
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("now");
    QTest::addColumn<qsizetype>("cursor");
    QTest::addColumn<qsizetype>("pos");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("inserted");
    // A 3 typed into 33: the cursor after it says which place.
    QTest::newRow("typed first") << "33" << "333" << qsizetype(1) << qsizetype(0) << "" << "3";
    QTest::newRow("typed last") << "33" << "333" << qsizetype(3) << qsizetype(2) << "" << "3";
    QTest::newRow("removed") << "3104" << "304" << qsizetype(1) << qsizetype(1) << "1" << "";
    QTest::newRow("replaced") << "3104" << "3774" << qsizetype(3) << qsizetype(1) << "10" << "77";
  }
  void Difference() {
    QFETCH(QString, old);
    QFETCH(QString, now);
    QFETCH(qsizetype, cursor);
    QFETCH(qsizetype, pos);
    QFETCH(QString, removed);
    QFETCH(QString, inserted);
    const Change c = TEditHistory::Difference(old, now, cursor);
    QCOMPARE(c.Pos, pos);
    QCOMPARE(c.Removed, removed);
    QCOMPARE(c.Inserted, inserted);
  }
};

QTEST_APPLESS_MAIN(EditHistoryTest)
#include "EditHistoryTest.moc"
