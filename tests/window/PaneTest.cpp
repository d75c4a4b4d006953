// The results pane through the window: it looks like the plain-text edit it
// replaced, pixel for pixel, and keeps its behaviour (lines at the end, the
// view following, editing with undo, selection by keys and mouse, the
// clipboard, the context menu, the wheel), also with a line of 10⁸ digits.
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include "WindowTestSupport.h"

using namespace windowtest;

namespace {

// The pane as it was: Qt's plain-text edit set up as the old results pane
// was, with lines appended as it appended them.
class TOldPane : public QPlainTextEdit {
 public:
  explicit TOldPane(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QTextOption option = document()->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    document()->setDefaultTextOption(option);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
  }
  void AppendLine(QString line) {
    line.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (!cursor.block().text().isEmpty()) cursor.insertBlock();
    cursor.insertBlock();
    cursor.movePosition(QTextCursor::PreviousBlock);
    cursor.insertText(line);
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  }
};

QImage Grab(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The number of pixels in which two images differ.
int Differences(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) ++n;
  return n;
}

void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(w, key, mods); }

}  // namespace

class PaneTest : public QObject {
  Q_OBJECT

 private slots:
  // The old pane beside the new one in the same window, with the same font,
  // size and lines: every pixel the same. Scrolled to the end or the top,
  // after a new text height, with lines that wrap and with a selection.
  void LooksLikeTheOldPane_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("height");
    QTest::addColumn<bool>("top");
    QTest::addColumn<int>("selectFrom");
    QTest::addColumn<int>("selectTo");
    QTest::addColumn<bool>("focused");
    const QStringList few = {"3104 + 996 = 4100", "√3104 = 55\r\nRest = 79", "Länge der Markierung = 5 Zeichen",
                             "2^12 = 4096"};
    QStringList many;
    for (int i = 0; i < 60; ++i) many << QString("%1 · 3 = %2").arg(i).arg(i * 3);
    QStringList wrapped = {"x", QString(300, '7'), "aⁿ mod b = " + QString(250, '3'), "y"};
    QTest::newRow("a few lines") << few << "" << false << 0 << 0 << false;
    QTest::newRow("many lines, at the end") << many << "" << false << 0 << 0 << false;
    QTest::newRow("many lines, at the top") << many << "" << true << 0 << 0 << false;
    QTest::newRow("many lines, height 18") << many << "18" << false << 0 << 0 << false;
    QTest::newRow("many lines, height 10") << many << "10" << false << 0 << 0 << false;
    QTest::newRow("many lines, height 14, at the top") << many << "14" << true << 0 << 0 << false;
    QTest::newRow("wrapped lines") << wrapped << "" << false << 0 << 0 << false;
    QTest::newRow("wrapped lines, height 18") << wrapped << "18" << false << 0 << 0 << false;
    QTest::newRow("height 10") << few << "10" << false << 0 << 0 << false;
    QTest::newRow("selection in a line") << few << "" << false << 2 << 9 << false;
    QTest::newRow("selection in a wrapped line") << wrapped << "" << false << 5 << 200 << false;
    QTest::newRow("focused, cursor at the end") << few << "" << false << 0 << 0 << true;
    QTest::newRow("focused, cursor in a wrapped line") << wrapped << "" << false << 130 << 130 << true;
    QTest::newRow("focused, selection over a line break") << few << "" << false << 5 << 30 << true;
  }
  void LooksLikeTheOldPane() {
    QFETCH(QStringList, lines);
    QFETCH(QString, height);
    QFETCH(bool, top);
    QFETCH(int, selectFrom);
    QFETCH(int, selectTo);
    QFETCH(bool, focused);
    QGuiApplication::styleHints()->setCursorFlashTime(0);  // a steady cursor
    FormHolder form;
    if (!height.isEmpty()) form->ComboBoxTextHoehe->setEditText(height);
    TResultsPane* pane = form->MemoErgebnisse;
    auto* old = new TOldPane(form);
    old->setGeometry(pane->geometry());
    old->setFont(pane->font());
    old->show();
    for (const QString& line : lines) {
      form->AppendLine(line.toStdString());
      old->AppendLine(line);
    }
    if (top) {
      pane->verticalScrollBar()->setValue(0);
      old->verticalScrollBar()->setValue(0);
    }
    if (selectTo > selectFrom || focused) {
      if (selectTo > selectFrom || selectFrom > 0) {
        pane->SetSelection(selectFrom, selectTo);
        QTextCursor cursor = old->textCursor();
        cursor.setPosition(selectFrom);
        cursor.setPosition(selectTo, QTextCursor::KeepAnchor);
        old->setTextCursor(cursor);
      }
    }
    QCOMPARE(pane->verticalScrollBar()->maximum(), old->verticalScrollBar()->maximum());
    QCOMPARE(pane->verticalScrollBar()->value(), old->verticalScrollBar()->value());
    QCOMPARE(pane->toPlainText(), old->toPlainText());
    if (focused) {
      pane->setFocus();
      QTRY_VERIFY(pane->hasFocus());
    }
    const QImage a = Grab(pane);
    if (focused) {
      old->setFocus();
      QTRY_VERIFY(old->hasFocus());
    }
    const QImage b = Grab(old);
    if (Differences(a, b) != 0) {
      a.save(QDir::temp().filePath("pane-new.png"));
      b.save(QDir::temp().filePath("pane-old.png"));
    }
    QCOMPARE(Differences(a, b), 0);
  }

  // A CR LF inside a line shows as a line break; text typed into the pane's
  // last line stays a line of its own; the plainText property is the text.
  void LinesAndTypedText() {
    FormHolder form;
    TResultsPane* pane = form->MemoErgebnisse;
    QCOMPARE(pane->objectName(), QString("MemoErgebnisse"));
    form->AppendLine("root = 55\r\nRest = 79");
    QCOMPARE(PaneLines(form), (QStringList{"root = 55", "Rest = 79"}));
    pane->setFocus();
    Key(pane, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(pane, "typed");
    form->AppendLine("next");
    QCOMPARE(PaneLines(form), (QStringList{"root = 55", "Rest = 79", "typed", "next"}));
    QCOMPARE(pane->property("plainText").toString(), QString("root = 55\nRest = 79\ntyped\nnext\n"));
    pane->setProperty("plainText", QString("a\nb"));
    QCOMPARE(PaneLines(form), (QStringList{"a", "b"}));
    form->BitBtnClear->click();
    QVERIFY(pane->IsEmpty());
    QVERIFY(!pane->CanUndo());
  }

  // Typing, Backspace, Delete, Enter and paste; undo takes back a run of
  // typing or of Backspace as one step, and redo brings it again.
  void EditingWithUndoAndRedo() {
    FormHolder form;
    TResultsPane* pane = form->MemoErgebnisse;
    form->AppendLine("3104 + 996 = 4100");
    pane->setFocus();
    Key(pane, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 4; ++i) Key(pane, Qt::Key_Right);
    QTest::keyClicks(pane, "55");
    QCOMPARE(PaneLines(form), QStringList{"310455 + 996 = 4100"});
    Key(pane, Qt::Key_Backspace);
    Key(pane, Qt::Key_Backspace);
    Key(pane, Qt::Key_Backspace);
    Key(pane, Qt::Key_Delete);
    QCOMPARE(PaneLines(form), QStringList{"310+ 996 = 4100"});
    Key(pane, Qt::Key_Return);
    QCOMPARE(PaneLines(form), (QStringList{"310", "+ 996 = 4100"}));
    QGuiApplication::clipboard()->setText("x\ny");
    Key(pane, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(PaneLines(form), (QStringList{"310", "x", "y+ 996 = 4100"}));

    const QStringList steps[] = {{"310", "+ 996 = 4100"},
                                 {"310+ 996 = 4100"},
                                 {"310 + 996 = 4100"},
                                 {"310455 + 996 = 4100"},
                                 {"3104 + 996 = 4100"}};
    for (const QStringList& expected : steps) {
      Key(pane, Qt::Key_Z, Qt::ControlModifier);
      QCOMPARE(PaneLines(form), expected);
    }
    QVERIFY(!pane->CanUndo());
    Key(pane, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(PaneLines(form), QStringList{"310455 + 996 = 4100"});
    Key(pane, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(PaneLines(form), QStringList{"310 + 996 = 4100"});
  }

  // Shift with the arrows, Home, End and the Page keys, Ctrl+A; a line break
  // in the selection counts two for "Länge Markierung".
  void SelectionByKeys() {
    FormHolder form;
    TResultsPane* pane = form->MemoErgebnisse;
    for (int i = 0; i < 50; ++i) form->AppendLine(std::to_string(1000 + i));
    pane->setFocus();
    Key(pane, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(pane->verticalScrollBar()->value(), 0);
    Key(pane, Qt::Key_Right, Qt::ShiftModifier);
    Key(pane, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(pane->SelectedText(), QString("10"));
    Key(pane, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(pane->SelectedText(), QString("1000"));
    Key(pane, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(pane->SelectedText(), QString("1000\n1001"));
    Key(pane, Qt::Key_Home);
    QVERIFY(!pane->HasSelection());
    QCOMPARE(pane->CursorPosition(), 5);
    Key(pane, Qt::Key_PageDown, Qt::ShiftModifier);
    const int64_t page = pane->VisibleRows();
    QCOMPARE(pane->CursorPosition(), 5 * (1 + page));
    QVERIFY(pane->verticalScrollBar()->value() > 0);
    Key(pane, Qt::Key_PageUp);
    QCOMPARE(pane->CursorPosition(), 5);
    QCOMPARE(pane->verticalScrollBar()->value(), 0);

    pane->SetSelection(2, 12);  // "00\n1001\n10"
    form->BitBtnLenMarkierung->click();
    QCOMPARE(PaneLines(form).back(), QString("Länge der Markierung = 12 Zeichen"));
    pane->setFocus();
    Key(pane, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(pane->SelectionStart(), 0);
    QCOMPARE(pane->SelectionEnd(), pane->Text().Length());
  }

  // A click puts the cursor, a drag selects, a double click selects a
  // number, a triple click its line.
  void SelectionByMouse() {
    FormHolder form;
    TResultsPane* pane = form->MemoErgebnisse;
    form->AppendLine("3104 + 996 = 4100");
    form->AppendLine("12345");
    QWidget* view = pane->viewport();
    const int w = QFontMetrics(pane->font()).horizontalAdvance('0');
    const int row = pane->RowHeight();
    const auto at = [&](int column, int line) { return QPoint(4 + column * w + w / 4, 4 + line * row + row / 2); };
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at(7, 0));
    QCOMPARE(pane->CursorPosition(), 7);
    QVERIFY(!pane->HasSelection());
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at(1, 0));
    QTest::mouseMove(view, at(3, 1));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at(3, 1));
    QCOMPARE(pane->SelectedText(), QString("104 + 996 = 4100\n123"));
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, at(8, 0));
    QCOMPARE(pane->SelectedText(), QString("996"));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at(8, 0));
    QCOMPARE(pane->SelectedText(), QString("3104 + 996 = 4100\n"));
  }

  // Copying hands out the selected text as plain text alone, lines ending in
  // line breaks; cut takes the text out; the context menu holds the pane's
  // entries and, after a separator, the actions the window gave the pane.
  void ClipboardAndContextMenu() {
    FormHolder form;
    TResultsPane* pane = form->MemoErgebnisse;
    form->AppendLine("root = 55\r\nRest = 79");
    form->AppendLine("3104 + 996 = 4100");
    pane->SetSelection(7, pane->Text().Length());
    pane->copy();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    QVERIFY(copied);
    QCOMPARE(copied->formats(), QStringList{"text/plain"});
    QCOMPARE(copied->text(), QString("55\nRest = 79\n3104 + 996 = 4100\n"));
    pane->SetSelection(0, 5);
    pane->cut();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("root "));
    QCOMPARE(PaneLines(form).front(), QString("= 55"));

    const auto captions = [](QMenu* menu) {
      QStringList list;
      for (QAction* a : menu->actions()) list << (a->isSeparator() ? QString("-") : a->text().section('\t', 0, 0));
      return list;
    };
    const QStringList standard = {"&Undo", "&Redo", "-", "Cu&t", "&Copy", "&Paste", "Delete", "-", "Select All"};
    std::unique_ptr<QMenu> menu(pane->createStandardContextMenu());
    QCOMPARE(captions(menu.get()), standard);
    QVERIFY(menu->actions()[0]->isEnabled());  // the cut can be undone

    const auto shownMenu = [](TResultsPane* p) {
      QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), p->viewport()->mapToGlobal(QPoint(10, 10)));
      QApplication::sendEvent(p->viewport(), &event);
      QMenu* shown = nullptr;
      [&] { QTRY_VERIFY((shown = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr); }();
      return shown;
    };
    // A pane without actions: its own entries alone.
    {
      TResultsPane alone(form);
      alone.show();
      QMenu* shown = shownMenu(&alone);
      QVERIFY(shown);
      QCOMPARE(captions(shown), standard);
      shown->close();
    }
    // The window's actions on the pane and one more: after a separator.
    QAction extra("Noch eins", pane);
    pane->addAction(&extra);
    QStringList added;
    for (QAction* a : pane->actions()) added << a->text();
    QVERIFY(added.size() >= 1);
    QMenu* shown = shownMenu(pane);
    QVERIFY(shown);
    QCOMPARE(captions(shown), standard + QStringList("-") + added);
    shown->close();
  }

  // The wheel scrolls by rows and leaves the focus where it was.
  void WheelScrollsWithoutTheFocus() {
    FormHolder form;
    TResultsPane* pane = form->MemoErgebnisse;
    for (int i = 0; i < 80; ++i) form->AppendLine(std::to_string(i));
    form->EditBigInt1->setFocus();
    QScrollBar* bar = pane->verticalScrollBar();
    const int end = bar->value();
    QVERIFY(end > 0);
    const QPoint centre = pane->viewport()->rect().center();
    QWheelEvent wheel(centre, pane->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pane->viewport(), &wheel);
    QCOMPARE(bar->value(), end - QApplication::wheelScrollLines());
    QCOMPARE(QApplication::focusWidget(), form->EditBigInt1);
  }

  // A line of 10⁸ digits: appended, rewrapped at a new width and a new text
  // height, scrolled to its end, typed into in its middle and the typing
  // undone, selected whole and counted. Each of these costs the rows in view
  // (or a pass over the lines), so the test is quick.
  void LineOfAHundredMillionDigits() {
    FormHolder form;
    TResultsPane* pane = form->MemoErgebnisse;
    constexpr qsizetype kDigits = 100000000;
    std::string line(size_t(kDigits), '0');
    for (size_t i = 0; i < line.size(); i += 1000) line[i] = char('1' + (i / 1000) % 9);
    line.back() = '7';
    form->AppendLine(std::string("x = ") + line);
    const TPaneText& text = pane->Text();
    QCOMPARE(text.LineCount(), 2);
    QCOMPARE(text.LineLength(0), kDigits + 4);
    const qsizetype perRow = text.Wrap().PerRow();
    QCOMPARE(text.Rows(0), (kDigits + 4 + perRow - 1) / perRow);
    QCOMPARE(text.Mid(0, kDigits + 4 - 3, 3), QString("007"));
    pane->viewport()->repaint();

    form->resize(form->width() + 130, form->height());
    QVERIFY(text.Wrap().PerRow() > perRow);
    QCOMPARE(text.Rows(0), (kDigits + 4 + text.Wrap().PerRow() - 1) / text.Wrap().PerRow());
    QCOMPARE(pane->verticalScrollBar()->value(), pane->verticalScrollBar()->maximum());
    form->ComboBoxTextHoehe->setEditText("18");
    QCOMPARE(pane->verticalScrollBar()->value(), pane->verticalScrollBar()->maximum());
    pane->viewport()->repaint();

    pane->setFocus();
    pane->SetSelection(4 + kDigits / 2, 4 + kDigits / 2);
    QTest::keyClicks(pane, "55");
    QCOMPARE(text.LineLength(0), kDigits + 6);
    const QChar next = QLatin1Char(line[kDigits / 2]);
    QCOMPARE(text.Mid(0, 4 + kDigits / 2 - 1, 4), QString("055") + next);
    Key(pane, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(text.LineLength(0), kDigits + 4);
    QCOMPARE(text.Mid(0, 4 + kDigits / 2 - 1, 2), QString("0") + next);

    Key(pane, Qt::Key_A, Qt::ControlModifier);
    form->BitBtnLenMarkierung->click();
    QCOMPARE(PaneLines(form).back(), QString("Länge der Markierung = %1 Zeichen").arg(kDigits + 4 + 2));
  }
};

QTEST_MAIN(PaneTest)
#include "PaneTest.moc"
