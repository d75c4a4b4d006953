// The long-text line editor; see uLongLineEdit.h.
#include "uLongLineEdit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

namespace {

// The line edit's own gap between the contents rectangle and the text.
constexpr int kHorizontalMargin = 2;
// Characters laid out beyond the last one that fits completely, so the one
// cut by the right edge is drawn too.
constexpr qsizetype kCharactersPastTheEdge = 2;

// Characters the line edit shows as a blank instead of a box.
bool ShownAsBlank(char16_t c) {
  return c < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
         c == QChar::ObjectReplacementCharacter;
}

// 0 blank, 1 part of a word (letter, digit, mark, underscore), 2 anything else.
int CharClass(QChar c) {
  if (c.isSpace()) return 0;
  if (c.isLetterOrNumber() || c.isMark() || c == u'_') return 1;
  return 2;
}

// A key that types its text or is Backspace, as the line edit takes them
// (no Ctrl, Alt or Meta with it).
bool TypesOrErases(const QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  if (mods != Qt::NoModifier) return false;
  if (e->key() == Qt::Key_Backspace) return true;
  const QString t = e->text();
  return !t.isEmpty() && t.at(0).isPrint();
}

// Whether Left and Right with a selection go to its edge (most desktops) or
// one character from the cursor (the Windows way). The platform's line edit
// knows its keyboard scheme; a hidden one is asked once.
bool ArrowGoesToSelectionEdge() {
  static const bool edge = [] {
    QLineEdit probe(QStringLiteral("ab"));
    probe.setSelection(0, 1);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(&probe, &right);
    return probe.cursorPosition() == 1;
  }();
  return edge;
}

// Without echo the line edit tells assistive tools it is a password field
// and hides its text; this one is an ordinary editable text.
class TLongLineEditAccessible : public QAccessibleWidget {
 public:
  explicit TLongLineEditAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::EditableText) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return static_cast<const QLineEdit*>(widget())->text();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    s.focusable = true;
    return s;
  }
};

QAccessibleInterface* LongLineEditAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String("TLongLineEdit") && object && object->isWidgetType())
    return new TLongLineEditAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

TLongLineEdit::TLongLineEdit(const QString& text, QWidget* parent) : QLineEdit(parent) {
  // Without echo the line edit keeps its layout empty; the text is drawn here.
  setEchoMode(QLineEdit::NoEcho);
  // No echo also tells input methods that the text is secret; it is not.
  setInputMethodHints(Qt::ImhNone);
  // A drop would land where the empty layout says, at the start.
  setAcceptDrops(false);
  setMaxLength(INT_MAX);
  changeEvent(nullptr);
  static const bool accessibleInstalled = (QAccessible::installFactory(LongLineEditAccessible), true);
  (void)accessibleInstalled;

  connect(this, &QLineEdit::textEdited, this, &TLongLineEdit::RecordEdit);
  connect(this, &QLineEdit::textChanged, this, &TLongLineEdit::TextReplaced);
  // The line edit repaints only where its empty layout has the cursor.
  connect(this, &QLineEdit::cursorPositionChanged, this, &TLongLineEdit::RestartBlink);
  connect(this, &QLineEdit::cursorPositionChanged, this, &TLongLineEdit::CursorMoved);
  connect(this, &QLineEdit::selectionChanged, this, &TLongLineEdit::RestartBlink);
  connect(this, &QLineEdit::textChanged, this, qOverload<>(&QWidget::update));
  // Reported after the edit itself, so at an edit they still tell where the
  // cursor and the selection were before it.
  connect(this, &QLineEdit::cursorPositionChanged, this, &TLongLineEdit::RememberSelection);
  connect(this, &QLineEdit::selectionChanged, this, &TLongLineEdit::RememberSelection);
  connect(this, &QLineEdit::selectionChanged, this, &TLongLineEdit::SelectionMade);
  setText(text);
}

TLongLineEdit::~TLongLineEdit() = default;

// ---------------------------------------------------------------------------
// Geometry of the characters in view.

QRect TLongLineEdit::LineRect() const {
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
  const int height = fontMetrics().height();
  return {r.x() + kHorizontalMargin, r.y() + (r.height() - height + 1) / 2, r.width() - 2 * kHorizontalMargin,
          height};
}

qreal TLongLineEdit::Advance(const QString& text, qsizetype at, qsizetype* length) const {
  const char16_t c = text.at(at).unicode();
  if (QChar::isHighSurrogate(c) && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
    *length = 2;
    return QFontMetricsF(font()).horizontalAdvance(text.mid(at, 2));
  }
  *length = 1;
  if (c < FAsciiAdvance.size()) return FAsciiAdvance[c];
  return ShownAsBlank(c) ? FAsciiAdvance[' '] : QFontMetricsF(font()).horizontalAdvance(QChar(c));
}

qsizetype TLongLineEdit::EndWithin(const QString& text, qsizetype from, qreal width) const {
  qreal x = 0;
  qsizetype i = from;
  while (i < text.size()) {
    qsizetype n = 1;
    const qreal w = Advance(text, i, &n);
    if (x + w > width) break;
    x += w;
    i += n;
  }
  return i;
}

qsizetype TLongLineEdit::StartWithin(const QString& text, qsizetype end, qreal width) const {
  qreal x = 0;
  qsizetype i = end;
  while (i > 0) {
    qsizetype j = i - 1;
    if (j > 0 && text.at(j).isLowSurrogate() && text.at(j - 1).isHighSurrogate()) --j;
    qsizetype n = 1;
    const qreal w = Advance(text, j, &n);
    if (x + w > width) break;
    x += w;
    i = j;
  }
  return i;
}

// The line edit's own rule, with the first character in view in place of a
// pixel offset: a text that fits starts at the left; otherwise the cursor is
// kept in view, and a text whose end is in view fills the field up to it.
void TLongLineEdit::UpdateView(const QString& text) {
  const qreal width = LineRect().width() - 1;  // room for the cursor after the last character
  const qsizetype length = text.size();
  const qsizetype cursor = cursorPosition();
  FFirst = std::clamp<qsizetype>(FFirst, 0, length);
  if (EndWithin(text, 0, width) == length) {
    FFirst = 0;
    return;
  }
  if (cursor < FFirst) {
    FFirst = cursor;
  } else {
    const qsizetype end = EndWithin(text, FFirst, width);
    if (end < cursor)
      FFirst = StartWithin(text, cursor, width);
    else if (end == length)
      FFirst = StartWithin(text, length, width);
  }
  if (FFirst > 0 && FFirst < length && text.at(FFirst).isLowSurrogate() && text.at(FFirst - 1).isHighSurrogate())
    --FFirst;
}

void TLongLineEdit::LayOutView(const QString& text, QTextLayout& layout) const {
  const qsizetype first = std::min(FFirst, text.size());
  const qsizetype end = std::min(EndWithin(text, first, LineRect().width()) + kCharactersPastTheEdge, text.size());
  QString shown = text.mid(first, end - first);
  for (QChar& c : shown)
    if (ShownAsBlank(c.unicode())) c = u' ';
  layout.setText(shown);
  layout.setFont(font());
  QTextOption option;
  option.setTextDirection(Qt::LeftToRight);
  option.setFlags(QTextOption::IncludeTrailingSpaces);
  layout.setTextOption(option);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
}

qsizetype TLongLineEdit::FirstVisible() {
  UpdateView(text());
  return FFirst;
}

int TLongLineEdit::PositionAt(const QPoint& point) {
  const QString t = text();
  FFirst = std::min(FFirst, t.size());
  const QRect line = LineRect();
  const qreal x = point.x() - line.x();
  if (x < 0) return int(StartWithin(t, FFirst, -x));
  QTextLayout layout;
  LayOutView(t, layout);
  const QTextLine l = layout.lineAt(0);
  const qsizetype shownEnd = FFirst + layout.text().size();
  if (x > l.naturalTextWidth() && shownEnd < t.size())
    return int(EndWithin(t, shownEnd, x - l.naturalTextWidth()));
  return int(FFirst + l.xToCursor(x, QTextLine::CursorBetweenCharacters));
}

// ---------------------------------------------------------------------------
// Painting.

void TLongLineEdit::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);
  p.setClipRect(style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins()));

  const QString t = text();
  UpdateView(t);
  QTextLayout layout;
  LayOutView(t, layout);
  const QPalette pal = palette();
  QList<QTextLayout::FormatRange> selections;
  if (hasSelectedText()) {
    const qsizetype from = std::max<qsizetype>(selectionStart() - FFirst, 0);
    const qsizetype to = std::min<qsizetype>(selectionEnd() - FFirst, layout.text().size());
    if (from < to) {
      QTextLayout::FormatRange range;
      range.start = int(from);
      range.length = int(to - from);
      range.format.setBackground(pal.brush(QPalette::Highlight));
      range.format.setForeground(pal.brush(QPalette::HighlightedText));
      selections << range;
    }
  }
  const QRect line = LineRect();
  const QPointF origin(line.x(), line.y());
  p.setPen(pal.text().color());
  layout.draw(&p, origin, selections);
  if (FCursorOn && ShowsCursor()) {
    const qsizetype at = cursorPosition() - FFirst;
    if (at >= 0 && at <= layout.text().size())
      layout.drawCursor(&p, origin, int(at), style()->pixelMetric(QStyle::PM_TextCursorWidth, &panel, this));
  }
}

bool TLongLineEdit::ShowsCursor() const {
  if (!hasFocus() || isReadOnly()) return false;
  if (!hasSelectedText()) return true;
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  return style()->styleHint(QStyle::SH_BlinkCursorWhenTextSelected, &panel, this) != 0;
}

void TLongLineEdit::RestartBlink() {
  FCursorOn = true;
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  if (hasFocus() && flash >= 2)
    FBlink.start(flash / 2, this);
  else
    FBlink.stop();
  update();
}

void TLongLineEdit::timerEvent(QTimerEvent* e) {
  if (e->timerId() == FBlink.timerId()) {
    FCursorOn = !FCursorOn;
    update();
    return;
  }
  if (e->timerId() == FTripleClick.timerId()) {
    FTripleClick.stop();
    return;
  }
  QLineEdit::timerEvent(e);
}

void TLongLineEdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  RestartBlink();
}

void TLongLineEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  FBlink.stop();
  FCursorOn = false;
  FSelecting = false;
  update();
}

void TLongLineEdit::changeEvent(QEvent* e) {
  if (e) QLineEdit::changeEvent(e);
  if (!e || e->type() == QEvent::FontChange) {
    const QFontMetricsF fm(font());
    for (size_t c = 0; c < FAsciiAdvance.size(); ++c)
      FAsciiAdvance[c] = fm.horizontalAdvance(QChar(ShownAsBlank(char16_t(c)) ? u' ' : char16_t(c)));
  }
}

// ---------------------------------------------------------------------------
// Moving the cursor and selecting.

int TLongLineEdit::NextPosition(qsizetype pos) const {
  const QString t = text();
  if (pos >= t.size()) return int(t.size());
  ++pos;
  if (pos < t.size() && t.at(pos).isLowSurrogate() && t.at(pos - 1).isHighSurrogate()) ++pos;
  while (pos < t.size() && t.at(pos).isMark()) ++pos;  // a letter keeps its accents
  return int(pos);
}

int TLongLineEdit::PreviousPosition(qsizetype pos) const {
  const QString t = text();
  if (pos <= 0) return 0;
  --pos;
  if (pos > 0 && t.at(pos).isLowSurrogate() && t.at(pos - 1).isHighSurrogate()) --pos;
  while (pos > 0 && t.at(pos).isMark()) --pos;
  return int(pos);
}

// To the start of the next word: over the rest of this one, then the blanks.
int TLongLineEdit::NextWord(qsizetype pos) const {
  const QString t = text();
  if (pos < t.size() && CharClass(t.at(pos)) != 0) {
    const int kind = CharClass(t.at(pos));
    while (pos < t.size() && CharClass(t.at(pos)) == kind) ++pos;
  }
  while (pos < t.size() && CharClass(t.at(pos)) == 0) ++pos;
  return int(pos);
}

int TLongLineEdit::PreviousWord(qsizetype pos) const {
  const QString t = text();
  while (pos > 0 && CharClass(t.at(pos - 1)) == 0) --pos;
  if (pos > 0) {
    const int kind = CharClass(t.at(pos - 1));
    while (pos > 0 && CharClass(t.at(pos - 1)) == kind) --pos;
  }
  return int(pos);
}

void TLongLineEdit::MoveTo(int pos) {
  setCursorPosition(pos);  // also ends a selection
  FAnchor = pos;
}

// Moves the cursor end of the selection (or starts one at the cursor).
void TLongLineEdit::SelectTo(int pos) {
  int anchor = cursorPosition();
  if (hasSelectedText()) anchor = cursorPosition() == selectionStart() ? selectionEnd() : selectionStart();
  setSelection(anchor, pos - anchor);
  FAnchor = anchor;
}

void TLongLineEdit::SelectWordAt(int pos) {
  const QString t = text();
  if (t.isEmpty()) return;
  const qsizetype at = std::min<qsizetype>(pos, t.size() - 1);
  const int kind = CharClass(t.at(at));
  qsizetype from = at, to = at + 1;
  while (from > 0 && CharClass(t.at(from - 1)) == kind) --from;
  while (to < t.size() && CharClass(t.at(to)) == kind) ++to;
  setSelection(int(from), int(to - from));
  FAnchor = int(from);
}

void TLongLineEdit::DeleteRange(int from, int to) {
  if (to <= from || isReadOnly()) return;
  Edit(from, to, QString(), FKeyEdit == TEditKind::Delete ? TEditKind::Delete : TEditKind::Other);
}

// ---------------------------------------------------------------------------
// Keys and mouse.

void TLongLineEdit::keyPressEvent(QKeyEvent* e) {
  const int cursor = cursorPosition();
  if (e->matches(QKeySequence::MoveToNextChar)) {
    MoveTo(hasSelectedText() && ArrowGoesToSelectionEdge() ? selectionEnd() : NextPosition(cursor));
  } else if (e->matches(QKeySequence::MoveToPreviousChar)) {
    MoveTo(hasSelectedText() && ArrowGoesToSelectionEdge() ? selectionStart() : PreviousPosition(cursor));
  } else if (e->matches(QKeySequence::SelectNextChar)) {
    SelectTo(NextPosition(cursor));
  } else if (e->matches(QKeySequence::SelectPreviousChar)) {
    SelectTo(PreviousPosition(cursor));
  } else if (e->matches(QKeySequence::MoveToNextWord)) {
    MoveTo(NextWord(cursor));
  } else if (e->matches(QKeySequence::MoveToPreviousWord)) {
    MoveTo(PreviousWord(cursor));
  } else if (e->matches(QKeySequence::SelectNextWord)) {
    SelectTo(NextWord(cursor));
  } else if (e->matches(QKeySequence::SelectPreviousWord)) {
    SelectTo(PreviousWord(cursor));
  } else if (e->matches(QKeySequence::Delete)) {
    if (hasSelectedText()) {
      DeleteRange(selectionStart(), selectionEnd());
    } else {
      FKeyEdit = TEditKind::Delete;
      DeleteRange(cursor, NextPosition(cursor));
      FKeyEdit = TEditKind::Other;
    }
  } else if (e->matches(QKeySequence::DeleteEndOfWord)) {
    if (!hasSelectedText()) SelectTo(NextWord(cursor));
    if (hasSelectedText()) DeleteRange(selectionStart(), selectionEnd());
  } else if (e->matches(QKeySequence::DeleteStartOfWord)) {
    if (!hasSelectedText()) SelectTo(PreviousWord(cursor));
    if (hasSelectedText()) DeleteRange(selectionStart(), selectionEnd());
  } else if (e->matches(QKeySequence::DeleteEndOfLine)) {
    if (!isReadOnly()) {
      setSelection(cursor, int(text().size()) - cursor);
      CutSelection();
    }
  } else if (e->matches(QKeySequence::DeleteCompleteLine)) {
    if (!isReadOnly()) {
      selectAll();
      CutSelection();
    }
  } else if (e->matches(QKeySequence::Copy)) {
    CopySelection();
  } else if (e->matches(QKeySequence::Cut)) {
    CutSelection();
  } else if (e->matches(QKeySequence::Paste)) {
    Paste();
  } else if (e->matches(QKeySequence::Undo)) {
    Undo();
  } else if (e->matches(QKeySequence::Redo)) {
    Redo();
  } else if (TypesOrErases(e)) {
    // Typing and Backspace are this class's edits: the text changes in place.
    const int from = hasSelectedText() ? selectionStart() : cursor;
    const int to = hasSelectedText() ? selectionEnd() : cursor;
    if (e->key() != Qt::Key_Backspace)
      Edit(from, to, e->text(), TEditKind::Typed);
    else if (to > from)
      Edit(from, to, QString(), TEditKind::Other);
    else if (cursor > 0)
      Edit(PreviousPosition(cursor), cursor, QString(), TEditKind::Backspace);
  } else {
    // Home, End, select all, Enter and the rest: the line edit's own.
    FKeyEdit = TEditKind::Typed;
    QLineEdit::keyPressEvent(e);
    FKeyEdit = TEditKind::Other;
    return;
  }
  e->accept();
}

void TLongLineEdit::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    if (FTripleClick.isActive() &&
        (e->position().toPoint() - FDoubleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
      FTripleClick.stop();
      selectAll();
      FSelecting = false;
    } else {
      const int pos = PositionAt(e->position().toPoint());
      if (e->modifiers() & Qt::ShiftModifier)
        SelectTo(pos);
      else
        MoveTo(pos);
      FSelecting = true;
    }
    e->accept();
    return;
  }
  if (e->button() == Qt::MiddleButton) {
    e->accept();  // pasted on release, as the line edit does
    return;
  }
  QLineEdit::mousePressEvent(e);
}

void TLongLineEdit::mouseMoveEvent(QMouseEvent* e) {
  if (FSelecting && (e->buttons() & Qt::LeftButton)) {
    // Beyond an edge the cursor reaches out of view and the next paint
    // scrolls after it, so dragging further keeps scrolling.
    const int pos = PositionAt(e->position().toPoint());
    setSelection(FAnchor, pos - FAnchor);
  }
  e->accept();
}

void TLongLineEdit::mouseReleaseEvent(QMouseEvent* e) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (e->button() == Qt::LeftButton) {
    FSelecting = false;
    if (clipboard->supportsSelection() && hasSelectedText()) CopySelection(QClipboard::Selection);
  } else if (e->button() == Qt::MiddleButton && clipboard->supportsSelection() && !isReadOnly()) {
    deselect();
    Paste(QClipboard::Selection);
  }
  e->accept();
}

void TLongLineEdit::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    e->ignore();
    return;
  }
  SelectWordAt(PositionAt(e->position().toPoint()));
  FSelecting = false;
  FDoubleClickPoint = e->position().toPoint();
  FTripleClick.start(QApplication::doubleClickInterval(), this);
  e->accept();
}

void TLongLineEdit::contextMenuEvent(QContextMenuEvent* e) {
  // The line edit's own entries, in its words and order; its own menu would
  // offer copying and redoing only with echo.
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const bool editable = !isReadOnly();
  const bool selected = hasSelectedText();
  const auto entry = [this, menu](const char* text, QKeySequence::StandardKey key, bool enabled,
                                  const std::function<void()>& command) {
    QString caption = QLineEdit::tr(text);
    if (key != QKeySequence::UnknownKey && QGuiApplication::styleHints()->showShortcutsInContextMenus())
      caption += u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
    QAction* action = menu->addAction(caption);
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, command);
  };
  entry("&Undo", QKeySequence::Undo, editable && CanUndo(), [this] { Undo(); });
  entry("&Redo", QKeySequence::Redo, editable && CanRedo(), [this] { Redo(); });
  menu->addSeparator();
  entry("Cu&t", QKeySequence::Cut, editable && selected, [this] { CutSelection(); });
  entry("&Copy", QKeySequence::Copy, selected, [this] { CopySelection(); });
  entry("&Paste", QKeySequence::Paste, editable && !QGuiApplication::clipboard()->text().isEmpty(), [this] { Paste(); });
  entry("Delete", QKeySequence::UnknownKey, editable && selected,
        [this] { DeleteRange(selectionStart(), selectionEnd()); });
  menu->addSeparator();
  entry("Select All", QKeySequence::SelectAll, !text().isEmpty(), [this] { selectAll(); });
  // Then the commands the window added to the field (addAction), if any.
  if (!actions().isEmpty()) {
    menu->addSeparator();
    menu->addActions(actions());
  }
  menu->popup(e->globalPos());
}

// ---------------------------------------------------------------------------
// Clipboard.

void TLongLineEdit::CopySelection(QClipboard::Mode mode) const {
  if (hasSelectedText()) QGuiApplication::clipboard()->setText(selectedText(), mode);
}

void TLongLineEdit::CutSelection() {
  if (!hasSelectedText() || isReadOnly()) return;
  CopySelection();
  RemoveSelectedText();
}

void TLongLineEdit::RemoveSelectedText() {
  if (hasSelectedText() && !isReadOnly()) Edit(selectionStart(), selectionEnd(), QString(), TEditKind::Other);
}

void TLongLineEdit::Paste(QClipboard::Mode mode) {
  if (isReadOnly()) return;
  const QString clip = QGuiApplication::clipboard()->text(mode);
  if (clip.isEmpty() && !hasSelectedText()) return;
  const int from = hasSelectedText() ? selectionStart() : cursorPosition();
  const int to = hasSelectedText() ? selectionEnd() : cursorPosition();
  // A paste is a step of its own, as in the line edit.
  FHistory.EndRun();
  Edit(from, to, clip, TEditKind::Other);
}

// ---------------------------------------------------------------------------
// Undo and redo. Every user edit of the line edit is recorded as the stretch
// that changed; a text set by the program starts a new history, as it does in
// the line edit.

TLongLineEdit::TChange TLongLineEdit::ChangeFrom(const QString& old, const QString& now) const {
  // A selection is replaced (by what was typed or pasted, or by nothing); a
  // cursor alone has the insertion after it, Delete's removal after it and
  // Backspace's before it.
  qsizetype pos = FCursorBefore;
  qsizetype removed = 0;
  if (FSelectionLengthBefore > 0) {
    pos = FSelectionStartBefore;
    removed = FSelectionLengthBefore;
  } else if (now.size() < old.size()) {
    removed = old.size() - now.size();
    if (cursorPosition() != FCursorBefore) pos -= removed;
  }
  const qsizetype inserted = now.size() - old.size() + removed;
  const bool fits = pos >= 0 && inserted >= 0 && pos + removed <= old.size() &&
                    CommonPrefix(old, now) >= pos &&
                    CommonSuffix(old, now, old.size() - pos - removed) == old.size() - pos - removed;
  if (!fits) return TEditHistory::Difference(old, now, cursorPosition());
  return {pos, old.mid(pos, removed), now.mid(pos, inserted)};
}

void TLongLineEdit::ReplaceText(qsizetype from, qsizetype to, const QString& inserted) {
  QString t = text();
  // Nobody but t holds the text now, unless the undo history shares it.
  FLastText = QString();
  {
    const QSignalBlocker quiet(this);
    QLineEdit::setText(QString());
  }
  if (from == 0 && to == t.size()) {
    t = inserted;
  } else {
    const qsizetype size = t.size() - (to - from) + inserted.size();
    // Room to grow by a sixteenth: a unique text grows in place (realloc),
    // and a run of typing at the end costs its characters.
    if (t.capacity() < size) t.reserve(size + std::max<qsizetype>(4096, size / 16));
    t.replace(from, to - from, inserted);
  }
  FApplying = true;
  setText(t);
  FApplying = false;
}

void TLongLineEdit::Edit(qsizetype from, qsizetype to, const QString& inserted, TEditKind kind) {
  if (isReadOnly()) return;
  if (text().size() - (to - from) + inserted.size() > maxLength()) {
    QApplication::beep();
    return;
  }
  const bool separate = FHistory.RunEnded();
  TChange change{from, text().mid(from, to - from), inserted, kind};
  ReplaceText(from, to, inserted);
  FCursorAfterEdit = from + inserted.size();
  setCursorPosition(int(FCursorAfterEdit));
  FAnchor = int(FCursorAfterEdit);
  setModified(true);
  FHistory.SetRunEnded(separate);
  FHistory.Record(std::move(change));
  RememberSelection();
  FOwnEdit = true;
  emit textEdited(text());
  FOwnEdit = false;
}

void TLongLineEdit::RecordEdit(const QString& now) {
  if (FOwnEdit) return;
  TChange change = ChangeFrom(FLastText, now);
  // The key tells the kind (Backspace and Delete count only without a
  // selection of the user's); an edit outside a key press, such as a paste
  // through the clipboard commands, is of no kind that joins a run.
  if (FKeyEdit == TEditKind::Typed ? !change.Inserted.isEmpty() : change.Inserted.isEmpty())
    change.Kind = FKeyEdit;
  FHistory.Record(std::move(change));
  FLastText = now;
  FCursorAfterEdit = cursorPosition();
  FEditRecorded = true;
}

void TLongLineEdit::RememberSelection() {
  FCursorBefore = cursorPosition();
  FSelectionStartBefore = selectionStart();
  FSelectionLengthBefore = selectionLength();
}

void TLongLineEdit::CursorMoved(int, int now) {
  if (now != FCursorAfterEdit && !FSelectingToDelete) FHistory.EndRun();
}

// Selecting ends a run too, also where the cursor stays (select all with the
// cursor at the end).
void TLongLineEdit::SelectionMade() {
  if (hasSelectedText() && !FSelectingToDelete) FHistory.EndRun();
}

void TLongLineEdit::TextReplaced(const QString& now) {
  // The line edit reports a user edit first as edited, then as changed.
  if (FEditRecorded) {
    FEditRecorded = false;
    return;
  }
  FLastText = now;
  FHistory.EndRun();
  RememberSelection();
  if (!FApplying) FHistory.Clear();
}

void TLongLineEdit::Apply(qsizetype from, qsizetype to, const QString& inserted, int selectFrom, int selectTo) {
  ReplaceText(from, to, inserted);
  if (selectTo > selectFrom)
    setSelection(selectFrom, selectTo - selectFrom);
  else
    setCursorPosition(selectFrom);
}

void TLongLineEdit::Undo() {
  if (!FHistory.CanUndo() || isReadOnly()) return;
  // Applying leaves the history alone (FApplying), so the step stays put.
  const TChange& change = FHistory.Undo();
  Apply(change.Pos, change.Pos + change.Inserted.size(), change.Removed, int(change.Pos),
        int(change.Pos + change.Removed.size()));
}

void TLongLineEdit::Redo() {
  if (!FHistory.CanRedo() || isReadOnly()) return;
  const TChange& change = FHistory.Redo();
  const int end = int(change.Pos + change.Inserted.size());
  Apply(change.Pos, change.Pos + change.Removed.size(), change.Inserted, end, end);
}
