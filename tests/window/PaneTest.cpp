// The results pane: lines at the end, exactly as given, however long.
#include <QTextBlock>
#include <QTextLayout>

#include "WindowTestSupport.h"

using namespace windowtest;

class PaneTest : public QObject {
  Q_OBJECT

 private slots:
  // Long lines keep their glyphs only while they are the latest; every line
  // stays exactly as appended, also after the pane was cleared under them.
  void LinesStayExactAcrossLongLinesAndClearing() {
    FormHolder form;
    const QString longA(TResultsPane::kCachedLayoutMinLength + 7, '1');
    const QString longB(TResultsPane::kCachedLayoutMinLength * 2, '2');
    const QStringList lines = {"3104 + 996 = 4100", longA, "x", longB, "", "y"};
    for (const QString& line : lines) form->AppendLine(line.toStdString());
    QCOMPARE(PaneLines(form), lines);
    form->MemoErgebnisse->viewport()->repaint();

    form->MemoErgebnisse->clear();
    form->AppendLine(longA.toStdString());
    form->AppendLine("z");
    QCOMPARE(PaneLines(form), (QStringList{longA, "z"}));

    // A line the user deletes takes its kept layout with it.
    QTextCursor cursor(form->MemoErgebnisse->document());
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    form->AppendLine(longB.toStdString());
    QCOMPARE(PaneLines(form), QStringList{longB});
  }

  // A CR LF inside a line shows as a line break; text typed into the pane's
  // last line stays a line of its own.
  void LineBreaksAndTypedText() {
    FormHolder form;
    form->AppendLine("root = 55\r\nRest = 79");
    QCOMPARE(PaneLines(form), (QStringList{"root = 55", "Rest = 79"}));

    form->MemoErgebnisse->setFocus();
    form->MemoErgebnisse->moveCursor(QTextCursor::End);
    QTest::keyClicks(form->MemoErgebnisse, "typed");
    form->AppendLine("next");
    QCOMPARE(PaneLines(form), (QStringList{"root = 55", "Rest = 79", "typed", "next"}));
  }

  // A line longer than the text layout can take (its glyph memory is counted
  // in 32-bit integers) is refused with one message box instead of taking the
  // program down, also as the second part of a line with a break; the pane
  // keeps what it had, and a paste of such a text into the pane is refused.
  void LineBeyondTheLayoutIsRefused() {
    FormHolder form;
    const std::string tooLong(size_t(TResultsPane::kMaxLineLength) + 1, '7');
    for (const std::string& line : {tooLong, "root = 55\r\n" + tooLong}) {
      form->MemoErgebnisse->clear();
      form->OperationRows()[0] = [&line](TForm1& f, const TOperandTexts&) {
        f.AppendLine("before");
        f.AppendLine(line);
        f.AppendLine("never");
      };
      MessageBoxCloser boxes;
      PressStart(form);
      QCOMPARE(boxes.Texts().size(), 1);
      QVERIFY2(boxes.Texts()[0].startsWith("Zeile zu lang"), qPrintable(boxes.Texts()[0]));
      QCOMPARE(PaneLines(form), QStringList{"before"});
    }

    QGuiApplication::clipboard()->setText(QString(TResultsPane::kMaxLineLength, u'1'));
    form->MemoErgebnisse->moveCursor(QTextCursor::End);
    form->MemoErgebnisse->insertPlainText("2");
    form->MemoErgebnisse->paste();
    QCOMPARE(PaneLines(form), (QStringList{"before", "2"}));
  }

  // Copying from the pane hands out the selected text as plain text alone,
  // lines ending in line breaks. (The text edit's usual rich forms, HTML,
  // Markdown and an office document, take minutes to build for a line of
  // millions of digits, and an X client asks for them lazily, freezing the
  // window at a paste somewhere else.)
  void CopyGivesPlainTextOnly() {
    FormHolder form;
    form->AppendLine("root = 55\r\nRest = 79");
    form->AppendLine("3104 + 996 = 4100");
    QTextCursor cursor(form->MemoErgebnisse->document());
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 7);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    form->MemoErgebnisse->setTextCursor(cursor);
    form->MemoErgebnisse->copy();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    QVERIFY(copied);
    QCOMPARE(copied->formats(), QStringList{"text/plain"});
    QCOMPARE(copied->text(), QString("55\nRest = 79\n3104 + 996 = 4100\n"));
  }

  // A line without blanks wraps at the pane's width; the view follows the end.
  void LongLinesWrapAndTheViewFollows() {
    FormHolder form;
    for (int i = 0; i < 60; ++i) form->AppendLine(std::string(300, char('0' + i % 10)));
    QTextBlock first = form->MemoErgebnisse->document()->firstBlock();
    QVERIFY(first.layout()->lineCount() > 1);
    QCOMPARE(form->MemoErgebnisse->horizontalScrollBar()->maximum(), 0);
    QScrollBar* bar = form->MemoErgebnisse->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
  }
};

QTEST_MAIN(PaneTest)
#include "PaneTest.moc"
