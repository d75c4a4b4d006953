// The long-text line editor of fields a and b, beside a plain QLineEdit: what
// it shows, where keys and clicks put the cursor, the clipboard, undo and
// redo, and that a text of a million characters behaves as a short one.
#include <QtTest>
#include <QtWidgets>
#include <functional>

#include "uLongLineEdit.h"

namespace {

// A plain line edit and the long-text one, equal in size and font, side by
// side in one active window.
class TPair {
 public:
  explicit TPair(const QString& text) {
    FWindow.resize(900, 80);
    FPlain = new QLineEdit(text, &FWindow);
    FLong = new TLongLineEdit(text, &FWindow);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    for (QLineEdit* e : {FPlain, static_cast<QLineEdit*>(FLong)}) {
      e->setFont(font);
      e->setMaxLength(INT_MAX);
    }
    FPlain->setGeometry(10, 10, 300, 24);
    FLong->setGeometry(10, 44, 300, 24);
    auto* elsewhere = new QPushButton(QStringLiteral("elsewhere"), &FWindow);
    elsewhere->setGeometry(400, 10, 100, 24);
    FWindow.show();
    FWindow.activateWindow();
    if (!QTest::qWaitForWindowActive(&FWindow)) qWarning("the test window did not become active");
    elsewhere->setFocus();
  }
  QLineEdit* Plain() const { return FPlain; }
  TLongLineEdit* Long() const { return FLong; }
  QList<QLineEdit*> Both() const { return {FPlain, FLong}; }

 private:
  QWidget FWindow;
  QLineEdit* FPlain;
  TLongLineEdit* FLong;
};

struct TState {
  QString Text;
  int Cursor;
  QString Selected;
  bool operator==(const TState&) const = default;
};

TState StateOf(const QLineEdit* e) { return {e->text(), e->cursorPosition(), e->selectedText()}; }

char* toString(const TState& s) {
  return QTest::toString(QString("\"%1\" cursor %2 selected \"%3\"").arg(s.Text).arg(s.Cursor).arg(s.Selected));
}

// A key given as text: "Left", "Shift+Right", "Ctrl+Backspace", or one
// character to type.
void Press(QLineEdit* e, const QString& key) {
  const QKeySequence sequence(key);
  if (key.size() == 1 || sequence.isEmpty()) {
    QTest::keyClicks(e, key);
    return;
  }
  const QKeyCombination combination = sequence[0];
  QTest::keyClick(e, combination.key(), combination.keyboardModifiers());
}

QImage Shot(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

}  // namespace

class LongLineEditTest : public QObject {
  Q_OBJECT

 private slots:
  // A steady cursor, so pictures of a focused field can be compared.
  void initTestCase() { QGuiApplication::styleHints()->setCursorFlashTime(0); }

  // The same pixels as the plain line edit: unfocused, focused with the
  // cursor inside, and with a selection.
  void ShowsTheTextAsTheLineEditDoes_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("digits") << "3104";
    QTest::newRow("all the field's characters") << "-#$.0123456789";
    QTest::newRow("letters and blanks") << "Fehler im Term !";
    QTest::newRow("accents and symbols") << "ⁿ√ e\u0301 ·10^";
  }
  void ShowsTheTextAsTheLineEditDoes() {
    QFETCH(QString, text);
    TPair pair(text);
    QCOMPARE(Shot(pair.Long()), Shot(pair.Plain()));
    QList<QImage> cursorInside, selected;
    for (QLineEdit* e : pair.Both()) {
      e->setFocus(Qt::MouseFocusReason);
      e->setCursorPosition(2);
      cursorInside << Shot(e);
      e->setSelection(1, 2);
      selected << Shot(e);
    }
    QCOMPARE(cursorInside[1], cursorInside[0]);
    QCOMPARE(selected[1], selected[0]);
  }

  // The same keys on both editors give the same text, cursor and selection.
  void KeysActAsInTheLineEdit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QStringList>("keys");
    const QString t = "-123 456#789";
    QTest::newRow("left and right") << t << 5 << QStringList{"Left", "Left", "Right"};
    QTest::newRow("at the ends") << t << 0 << QStringList{"Left", "End", "Right"};
    QTest::newRow("select right, then left collapses") << t << 2 << QStringList{"Shift+Right", "Shift+Right", "Left"};
    QTest::newRow("select left, then right collapses") << t << 6 << QStringList{"Shift+Left", "Shift+Left", "Right"};
    QTest::newRow("selection shrinks back") << t << 3 << QStringList{"Shift+Right", "Shift+Right", "Shift+Left"};
    QTest::newRow("selection turns over") << t << 3 << QStringList{"Shift+Right", "Shift+Left", "Shift+Left"};
    QTest::newRow("words right") << t << 0 << QStringList{"Ctrl+Right", "Ctrl+Right", "Ctrl+Right"};
    QTest::newRow("words left") << t << 12 << QStringList{"Ctrl+Left", "Ctrl+Left", "Ctrl+Left"};
    QTest::newRow("select words") << t << 1 << QStringList{"Ctrl+Shift+Right", "Ctrl+Shift+Right"};
    QTest::newRow("delete") << t << 4 << QStringList{"Delete", "Delete", "7"};
    QTest::newRow("delete at the end") << t << 12 << QStringList{"Delete"};
    QTest::newRow("delete a selection") << t << 1 << QStringList{"Shift+Right", "Shift+Right", "Delete"};
    QTest::newRow("backspace") << t << 4 << QStringList{"Backspace", "Backspace"};
    QTest::newRow("delete word forward") << t << 1 << QStringList{"Ctrl+Delete"};
    QTest::newRow("delete word back") << t << 8 << QStringList{"Ctrl+Backspace"};
    QTest::newRow("home, end, select to start") << t << 6 << QStringList{"Home", "End", "Shift+Home"};
    QTest::newRow("typing over a selection") << t << 0 << QStringList{"Shift+End", "4", "2"};
    QTest::newRow("past a pair of surrogates") << "1\U0001D7D92" << 0 << QStringList{"Right", "Right", "Delete"};
    QTest::newRow("back over a pair of surrogates") << "1\U0001D7D92" << 3 << QStringList{"Left", "Shift+Left"};
  }
  void KeysActAsInTheLineEdit() {
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(QStringList, keys);
    TPair pair(text);
    QList<TState> states;
    for (QLineEdit* e : pair.Both()) {
      e->setFocus(Qt::MouseFocusReason);
      e->setCursorPosition(cursor);
      for (const QString& key : keys) Press(e, key);
      states << StateOf(e);  // before the other one takes the focus and the selection goes
    }
    QCOMPARE(states[1], states[0]);
  }

  // Undo takes back what was typed, deleted or pasted, in the same steps as
  // the plain line edit, and redo brings it again.
  void UndoAndRedoAsInTheLineEdit_data() {
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("typed run") << QStringList{"End", "5", "6", "7", "Ctrl+Z"};
    QTest::newRow("typed, moved, typed") << QStringList{"End", "5", "Home", "6", "Ctrl+Z"};
    QTest::newRow("typed in a run of equal digits") << QStringList{"Home", "3", "3", "Left", "3", "Ctrl+Z"};
    QTest::newRow("backspace run") << QStringList{"End", "Backspace", "Backspace", "Ctrl+Z"};
    QTest::newRow("delete run") << QStringList{"Home", "Delete", "Delete", "Ctrl+Z"};
    QTest::newRow("typed, then backspace") << QStringList{"End", "5", "Backspace", "Ctrl+Z"};
    QTest::newRow("backspace, then delete") << QStringList{"End", "Left", "Left", "Backspace", "Delete", "Ctrl+Z"};
    QTest::newRow("delete, then backspace") << QStringList{"Home", "Right", "Right", "Delete", "Backspace", "Ctrl+Z"};
    QTest::newRow("typed over a selection that starts alike")
        << QStringList{"Home", "Shift+End", "3", "5", "Ctrl+Z"};
    QTest::newRow("pasted over a selection, then typed")
        << QStringList{"Home", "Shift+Right", "Ctrl+V", "5", "Ctrl+Z"};
    QTest::newRow("select all between typed runs") << QStringList{"End", "5", "Ctrl+A", "End", "6", "Ctrl+Z"};
    QTest::newRow("pasted one character, then typed")
        << QStringList{"End", "Shift+Left", "Ctrl+C", "End", "Ctrl+V", "5", "Ctrl+Z"};
    QTest::newRow("replaced selection") << QStringList{"Home", "Shift+End", "9", "8", "Ctrl+Z"};
    QTest::newRow("two steps back") << QStringList{"End", "5", "Home", "6", "Ctrl+Z", "Ctrl+Z"};
    QTest::newRow("pasted") << QStringList{"End", "5", "Ctrl+V", "Ctrl+Z"};
    QTest::newRow("redo") << QStringList{"End", "5", "6", "Ctrl+Z", "Ctrl+Shift+Z"};
    QTest::newRow("redo after delete") << QStringList{"Home", "Delete", "Ctrl+Z", "Ctrl+Y"};
    QTest::newRow("edit drops the redo") << QStringList{"End", "5", "Ctrl+Z", "7", "Ctrl+Y"};
    QTest::newRow("nothing to undo") << QStringList{"Ctrl+Z", "Ctrl+Z"};
  }
  void UndoAndRedoAsInTheLineEdit() {
    QFETCH(QStringList, keys);
    TPair pair("3104");
    QGuiApplication::clipboard()->setText("42");
    QStringList texts;
    for (QLineEdit* e : pair.Both()) {
      e->setFocus(Qt::MouseFocusReason);
      for (const QString& key : keys) Press(e, key);
      texts << e->text();
    }
    QCOMPARE(texts[1], texts[0]);
  }

  void ProgramTextStartsANewHistory() {
    TPair pair("3104");
    TLongLineEdit* e = pair.Long();
    e->setFocus(Qt::MouseFocusReason);
    Press(e, "End");
    Press(e, "5");
    e->setText("996");
    Press(e, "Ctrl+Z");
    QCOMPARE(e->text(), QString("996"));
    QVERIFY(!e->CanUndo());
  }

  // The clipboard keys that reach the field and the context menu's entries.
  void CopyAndCut() {
    TPair pair("-123 456");
    TLongLineEdit* e = pair.Long();
    e->setFocus(Qt::MouseFocusReason);
    e->setSelection(1, 3);
    QGuiApplication::clipboard()->clear();
    Press(e, "Ctrl+Insert");
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("123"));
    e->setSelection(4, 4);
    Press(e, "Shift+Delete");
    QCOMPARE(QGuiApplication::clipboard()->text(), QString(" 456"));
    QCOMPARE(e->text(), QString("-123"));
    Press(e, "Shift+Insert");
    QCOMPARE(e->text(), QString("-123 456"));
  }

  void ContextMenuCopiesAndUndoes() {
    TPair pair("-123 456");
    TLongLineEdit* e = pair.Long();
    e->setFocus(Qt::MouseFocusReason);
    Press(e, "End");
    Press(e, "7");
    e->setSelection(1, 3);
    // The entries of the menu in order: undo, redo, cut, copy, paste,
    // delete, select all, with separators between the groups.
    const auto trigger = [e](int entry) {
      QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), e->mapToGlobal(QPoint(5, 5)));
      QCoreApplication::sendEvent(e, &event);
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QVERIFY(menu);
      QList<QAction*> entries;
      for (QAction* a : menu->actions())
        if (!a->isSeparator()) entries << a;
      QCOMPARE(entries.size(), 7);
      QVERIFY(entries[entry]->isEnabled());
      entries[entry]->trigger();
      menu->close();
    };
    QGuiApplication::clipboard()->clear();
    trigger(3);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("123"));
    trigger(0);
    QCOMPARE(e->text(), QString("-123 456"));
  }

  // A click puts the cursor where the plain line edit puts it; a drag
  // selects, a double click takes a word, a third click all.
  void ClicksActAsInTheLineEdit() {
    TPair pair("-123 456#789 0");
    // The clicks on each editor, and its state afterwards.
    const auto onBoth = [&](const std::function<void(QLineEdit*, int y)>& clicks) {
      QList<TState> states;
      for (QLineEdit* e : pair.Both()) {
        clicks(e, e->height() / 2);
        states << StateOf(e);
      }
      QCOMPARE(states[1], states[0]);
    };
    for (int x : {1, 4, 9, 15, 22, 30, 41, 60, 75, 200})
      onBoth([x](QLineEdit* e, int y) { QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(x, y)); });
    onBoth([](QLineEdit* e, int y) {
      QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(9, y));
      QTest::mouseClick(e, Qt::LeftButton, Qt::ShiftModifier, QPoint(40, y));
    });
    onBoth([](QLineEdit* e, int y) {
      QTest::mousePress(e, Qt::LeftButton, {}, QPoint(9, y));
      QTest::mouseMove(e, QPoint(45, y));
      QTest::mouseRelease(e, Qt::LeftButton, {}, QPoint(45, y));
    });

    TLongLineEdit* e = pair.Long();
    const QPoint inSecondNumber(40, e->height() / 2);
    QTest::mouseDClick(e, Qt::LeftButton, {}, inSecondNumber);
    QCOMPARE(e->selectedText(), QString("456"));
    QTest::mouseClick(e, Qt::LeftButton, {}, inSecondNumber);
    QCOMPARE(e->selectedText(), e->text());
  }

  // Assistive tools see an editable text with its value, not a password.
  void AssistiveToolsSeeTheText() {
    TPair pair("-3104");
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(pair.Long());
    QVERIFY(field);
    QCOMPARE(field->role(), QAccessible::EditableText);
    QCOMPARE(field->text(QAccessible::Value), QString("-3104"));
    QVERIFY(!field->state().passwordEdit);
    QVERIFY(field->state().editable);
  }

  // A million digits: the end is in view after End, the start after Home;
  // typing, deleting and undo work there as in a short text.
  void MillionCharacters() {
    const QString digits = QString(1000000, u'7');
    TPair pair(digits);
    TLongLineEdit* e = pair.Long();
    e->setFocus(Qt::MouseFocusReason);
    Press(e, "End");
    QCOMPARE(e->cursorPosition(), 1000000);
    const qsizetype first = e->FirstVisible();
    QVERIFY(first > 1000000 - 100);
    QVERIFY(first < 1000000 - 10);
    QCOMPARE(e->PositionAt(QPoint(e->width() - 3, e->height() / 2)), 1000000);
    QCOMPARE(e->PositionAt(QPoint(3, e->height() / 2)), int(first));

    Press(e, "5");
    Press(e, "Home");
    QCOMPARE(e->FirstVisible(), 0);
    Press(e, "Delete");
    Press(e, "Ctrl+Right");
    QCOMPARE(e->cursorPosition(), 1000000);
    QCOMPARE(e->text(), digits.mid(1) + u'5');
    Press(e, "Ctrl+Z");
    Press(e, "Ctrl+Z");
    QCOMPARE(e->text(), digits);

    // Dragging past the right edge reaches characters out of view.
    Press(e, "Home");
    e->repaint();
    const int y = e->height() / 2;
    QTest::mousePress(e, Qt::LeftButton, {}, QPoint(5, y));
    QTest::mouseMove(e, QPoint(e->width() + 200, y));
    QVERIFY(e->cursorPosition() > e->PositionAt(QPoint(e->width() - 3, y)));
    QTest::mouseRelease(e, Qt::LeftButton, {}, QPoint(e->width() + 200, y));
  }
};

QTEST_MAIN(LongLineEditTest)
#include "LongLineEditTest.moc"
