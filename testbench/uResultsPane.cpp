// The results pane; see uResultsPane.h.
#include "uResultsPane.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHash>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// The gap round the text, as the plain-text edit's document keeps it.
constexpr int kMargin = 4;

// 0 blank, 1 part of a word (letter, digit, mark, underscore), 2 anything else.
int CharClass(char16_t c) {
  // The test sees one UTF-16 unit at a time. Either half of a surrogate pair falls in class 2, so
  // a run of one class does not end between the two halves.
  const QChar q(c);
  if (q.isSpace()) return 0;
  if (q.isLetterOrNumber() || q.isMark() || c == u'_') return 1;
  return 2;
}
bool IsBlank(char16_t c) { return CharClass(c) == 0; }
bool IsWordChar(char16_t c) { return CharClass(c) == 1; }
bool IsOtherChar(char16_t c) { return CharClass(c) == 2; }
bool (*ClassTest(int cls))(char16_t) { return cls == 0 ? IsBlank : cls == 1 ? IsWordChar : IsOtherChar; }

// Appends b to a, with b's first line continuing a's last one: lines "12", "3" plus "4", "5" give
// "12", "34", "5". a must already hold a line, because its last one is extended.
void Concat(TTextFragment& a, const TTextFragment& b) {
  for (size_t i = 0; i < b.Lines.size(); ++i) {
    if (i > 0) a.Lines.emplace_back();
    TLinePieces& line = a.Lines.back();
    for (const TPiece& p : b.Lines[i]) {
      // A piece that carries on in the same chunk where the last one ended only lengthens it, so a
      // long run of typing need not grow into one piece per key.
      if (!line.empty() && line.back().Chunk == p.Chunk && line.back().Start + line.back().Length == p.Start)
        line.back().Length += p.Length;
      else
        line.push_back(p);
    }
  }
}

// Joins the pieces into one string, with a newline between lines but none after the last. Narrow
// pieces are read as Latin-1, wide ones as UTF-16.
QString FragmentText(const TTextFragment& fragment) {
  QString text;
  text.reserve(fragment.Length());
  for (size_t i = 0; i < fragment.Lines.size(); ++i) {
    if (i > 0) text.append(u'\n');
    for (const TPiece& p : fragment.Lines[i]) {
      if (p.IsWide())
        text.append(QStringView(p.Wide(), p.Length));
      else
        text.append(QLatin1StringView(p.Narrow(), p.Length));
    }
  }
  return text;
}

// The selection as plain text alone, built only when someone asks for it:
// the pieces are held, not the text, so selecting or copying a line of
// hundreds of millions of digits costs nothing until it is pasted.
class TPaneMimeData : public QMimeData {
 public:
  explicit TPaneMimeData(TTextFragment fragment) : FFragment(std::move(fragment)) {}
  QStringList formats() const override { return {QStringLiteral("text/plain")}; }
  bool hasFormat(const QString& mimeType) const override { return mimeType == QLatin1String("text/plain"); }

 protected:
  // Called when a program asks for the data. The text is built on the first request and kept in
  // mutable members, since this method is const; later requests reuse it. A request for bytes gets
  // UTF-8, any other a QString.
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
    if (mimeType != QLatin1String("text/plain")) return {};
    if (!FBuilt) {
      FText = FragmentText(FFragment);
      FBuilt = true;
    }
    if (type.id() == QMetaType::QByteArray) return FText.toUtf8();
    return FText;
  }

 private:
  TTextFragment FFragment;
  mutable QString FText;
  mutable bool FBuilt = false;
};

}  // namespace

// The vertical bar is shown at all times, so text growing past the view does not narrow the
// viewport and force a new wrap. The bar counts in rows, hence the single step of 1. Relayout
// comes last, since it sets the row height and the wrap that the rest of the pane works with.
TResultsPane::TResultsPane(QWidget* parent) : QAbstractScrollArea(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The wheel scrolls without taking the focus (away from a field, whose
  // text is read only when the focus really moves on).
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  verticalScrollBar()->setSingleStep(1);
  Relayout();
}

TResultsPane::~TResultsPane() = default;

// ---------------------------------------------------------------------------
// Metrics and the view.

void TResultsPane::Relayout() {
  // Measures the row height from a one-character layout built with the leading included, as
  // LayOutRow builds the real rows, then rewraps the text for the current font and width. It must
  // run again whenever either of them changes.
  const QFont f = font();
  QTextLayout probe(QStringLiteral("0"), f);
  probe.beginLayout();
  QTextLine line = probe.createLine();
  line.setLeadingIncluded(true);
  probe.endLayout();
  // Rows have whole-pixel heights so that they stack evenly: 17.2 becomes 18. The tiny subtraction
  // keeps a height that is 17 but for rounding noise from becoming 18.
  FRowHeight = std::max(1, int(std::ceil(line.height() - 1e-9)));
  if (line.leading() < 0) FRowHeight += int(std::ceil(line.leading()));
  FRowHeight = std::max(1, FRowHeight);

  // Advances in 1/64 pixel, each character's once.
  auto metrics = std::make_shared<QFontMetricsF>(f);
  // The cache and the metrics are held by shared pointers, so copies of the function share one
  // cache and keep both alive after this method returns.
  auto cache = std::make_shared<QHash<char16_t, int32_t>>();
  auto advanceOf = [metrics, cache](char16_t c) -> int32_t {
    // A tab has the fixed width of eight spaces, wherever in the row it stands.
    if (c == u'\t') return int32_t(std::lround(metrics->horizontalAdvance(QLatin1Char(' ')) * 64)) * 8;
    // A surrogate pair is counted once, through its high half, which is measured as the
    // replacement character; the low half adds nothing.
    if (QChar::isLowSurrogate(c)) return 0;
    const auto found = cache->constFind(c);
    if (found != cache->constEnd()) return *found;
    const QChar q = QChar::isHighSurrogate(c) ? QChar(0xFFFD) : QChar(c);
    const int32_t a = int32_t(std::lround(metrics->horizontalAdvance(q) * 64));
    cache->insert(c, a);
    return a;
  };
  FViewportWidth = viewport()->width();
  // The width is in the same 1/64 pixel units as the advances: a viewport of 808 pixels leaves 800
  // between the margins, or 51200 units.
  const int64_t width = int64_t(std::max(1, FViewportWidth - 2 * kMargin)) * 64;

  const QScrollBar* bar = verticalScrollBar();
  // The place in view is noted before the wrap changes, because row numbers mean something else
  // afterwards. A line and a column in it survive the rewrap, and the row that then holds them
  // becomes the top one. A view that stood at the end stays at the end instead.
  const bool atEnd = bar->value() >= bar->maximum();
  const int64_t top = TopRow();
  const qsizetype topLine = FText.LineOfRow(top);
  const qsizetype topColumn = FText.RowStart(topLine, top - FText.FirstRow(topLine));

  FText.SetWrap(TRowWrap(width, advanceOf));
  UpdateScrollBar();
  if (atEnd)
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  else
    verticalScrollBar()->setValue(int(FText.FirstRow(topLine) + FText.RowOf(topLine, topColumn)));
  viewport()->update();
}

int64_t TResultsPane::VisibleRows() const {
  // As the plain-text edit counts them: the rows that fit between the
  // margins, less a pixel.
  return std::max<int64_t>(1, (viewport()->height() - 2 * kMargin - 1) / FRowHeight);
}

void TResultsPane::UpdateScrollBar() {
  const int64_t total = FText.TotalRows();
  const int64_t visible = VisibleRows();
  QScrollBar* bar = verticalScrollBar();
  // The value of the bar is the number of the top row, so the largest value leaves the last rows
  // just filling the view: 100 rows with 30 visible give 0 to 70. The bar holds an int, so larger
  // row counts are capped.
  bar->setRange(0, int(std::min<int64_t>(INT_MAX, std::max<int64_t>(0, total - visible))));
  bar->setPageStep(int(std::min(total, visible)));
}

int64_t TResultsPane::TopRow() const { return verticalScrollBar()->value(); }

// The top margin belongs to the text and scrolls away with it: it is there only while row 0 is the
// top row. Painting, hit testing and the input method rectangle must all use this same offset.
qreal TResultsPane::TopOffset() const { return TopRow() == 0 ? kMargin : 0; }

// Rows are drawn from the bar's value on each paint, so a repaint is all that scrolling takes.
void TResultsPane::scrollContentsBy(int, int) { viewport()->update(); }

// Turns a position in the whole text into a row in the whole text: the rows before its line, plus
// the row within the line that holds its column.
int64_t TResultsPane::RowOfPosition(qsizetype position) const {
  const qsizetype line = FText.LineOf(position);
  return FText.FirstRow(line) + FText.RowOf(line, position - FText.LineStart(line));
}

// Lays out one wrapped row by itself, so that the cost does not depend on the length of the line
// it comes from. rowStart, when given, receives the text position of the row's first character,
// which callers add to a column in the layout or subtract from a position.
void TResultsPane::LayOutRow(int64_t row, QTextLayout& layout, qsizetype* rowStart) const {
  const qsizetype line = FText.LineOfRow(row);
  const int64_t inLine = row - FText.FirstRow(line);
  const qsizetype start = FText.RowStart(line, inLine);
  const qsizetype length = FText.RowLength(line, inLine);
  if (rowStart) *rowStart = FText.LineStart(line) + start;
  layout.setText(FText.Mid(line, start, length));
  layout.setFont(font());
  QTextOption option;
  // The row is already cut to the width by the wrap of FText; a second wrap here would push its
  // end into a line that nobody draws. The fixed direction keeps columns running left to right.
  option.setWrapMode(QTextOption::NoWrap);
  option.setTextDirection(Qt::LeftToRight);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine textLine = layout.createLine();
  textLine.setLeadingIncluded(true);
  textLine.setLineWidth(qreal(std::max(1, viewport()->width() - 2 * kMargin)));
  textLine.setPosition(QPointF(0, 0));
  layout.endLayout();
}

qsizetype TResultsPane::PositionInRow(int64_t row, qreal x) const {
  QTextLayout layout;
  qsizetype start = 0;
  LayOutRow(row, layout, &start);
  // x is in viewport pixels, so the margin comes off first; XOfPosition adds it back. The layout
  // picks the cursor place nearest to x, and an x beyond the text gives the row's end.
  const int column = layout.lineAt(0).xToCursor(x - kMargin);
  return start + column;
}

qsizetype TResultsPane::PositionAt(const QPoint& point) const {
  const qreal y = point.y() - TopOffset();
  // Rounding goes down, not toward zero, so a point above the first row gives a negative row. With
  // rows of 18, y = 2 in the top margin is -2 after the offset and gives row -1, which the clamp
  // turns into 0. Points below the text go to the last row.
  int64_t row = TopRow() + int64_t(std::floor(y / FRowHeight));
  row = std::clamp<int64_t>(row, 0, FText.TotalRows() - 1);
  return PositionInRow(row, point.x());
}

qreal TResultsPane::XOfPosition(qsizetype position) const {
  QTextLayout layout;
  qsizetype start = 0;
  LayOutRow(RowOfPosition(position), layout, &start);
  return kMargin + layout.lineAt(0).cursorToX(int(position - start));
}

void TResultsPane::EnsureCursorVisible() {
  // Scrolls by the least that brings the cursor's row into view. With 30 visible rows, a cursor on
  // row 45 below the view makes 16 the top row, so that row 45 is the last one shown.
  const int64_t row = RowOfPosition(FCursor);
  const int64_t top = TopRow();
  const int64_t visible = VisibleRows();
  QScrollBar* bar = verticalScrollBar();
  if (row < top)
    bar->setValue(int(row));
  else if (row >= top + visible)
    bar->setValue(int(row - visible + 1));
}

void TResultsPane::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // Only a new width changes where rows break. A new height changes just how many rows fit, so the
  // range of the bar is enough, and the costlier rewrap is skipped.
  if (viewport()->width() != FViewportWidth) {
    Relayout();
    return;
  }
  // Read before the range changes; a view at the end then follows the new end as the pane grows or
  // shrinks.
  const bool atEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
  UpdateScrollBar();
  if (atEnd) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TResultsPane::changeEvent(QEvent* e) {
  QAbstractScrollArea::changeEvent(e);
  if (e->type() == QEvent::FontChange) Relayout();
}

// ---------------------------------------------------------------------------
// Painting: the rows in view, each laid out alone.

void TResultsPane::paintEvent(QPaintEvent* e) {
  QPainter painter(viewport());
  const QRect clip = e->rect();
  // The cursor is drawn, and the selection has its active colours, only while the pane has the
  // focus in the active window.
  const bool active = hasFocus() && isActiveWindow();
  const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;
  QTextCharFormat selected;
  selected.setBackground(palette().brush(group, QPalette::Highlight));
  selected.setForeground(palette().brush(group, QPalette::HighlightedText));
  const qsizetype selStart = SelectionStart();
  const qsizetype selEnd = SelectionEnd();
  painter.setPen(palette().color(QPalette::Text));

  const int64_t total = FText.TotalRows();
  qreal y = TopOffset();
  for (int64_t row = TopRow(); row < total && y < viewport()->height(); ++row, y += FRowHeight) {
    // Rows outside the area to repaint are passed over before the costly part, their layout.
    if (y + FRowHeight <= clip.top() || y > clip.bottom()) continue;
    QTextLayout layout;
    qsizetype start = 0;
    LayOutRow(row, layout, &start);
    const qsizetype length = layout.text().size();
    QList<QTextLayout::FormatRange> ranges;
    if (selStart < selEnd) {
      const qsizetype line = FText.LineOfRow(row);
      const bool lastRow = row == FText.FirstRow(line) + FText.Rows(line) - 1;
      // The line break counts as selected on the line's last row, which the
      // layout shows as a little more highlight after the text.
      const qsizetype reach = start + length + (lastRow ? 1 : 0);
      // The selection is cut to this row and made relative to its start. If the last row of a line
      // starts at 10 and holds 3 characters, reach is 14, and a selection from 5 to 20 becomes the
      // range 0 to 4, one past the text, for the line break.
      const qsizetype a = std::max(selStart, start);
      const qsizetype b = std::min(selEnd, reach);
      if (a < b) ranges.append({int(a - start), int(b - a), selected});
    }
    layout.draw(&painter, QPointF(kMargin, y), ranges, clip);
    if (active && FCursorOn && RowOfPosition(FCursor) == row)
      layout.drawCursor(&painter, QPointF(kMargin, y), int(FCursor - start), 1);
  }
}

// ---------------------------------------------------------------------------
// Text in and out.

void TResultsPane::AppendLine(std::string utf8Line) {
  // The new line starts on a line of its own even when the last line has text in it. The break put
  // after it leaves an empty last line, so the next call needs no extra break.
  if (FText.LineLength(FText.LineCount() - 1) > 0) FText.AppendBreak();
  FText.Append(std::move(utf8Line));
  FText.AppendBreak();
  // The cursor goes to the end and the selection is dropped. The undo entries are kept: adding at
  // the end moves no earlier text, so their positions still hold.
  FAnchor = FCursor = FText.Length();
  FSeparate = true;
  FGoalX = -1;
  UpdateScrollBar();
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  viewport()->update();
}

void TResultsPane::setPlainText(const QString& text) {
  clear();
  // The text goes straight into FText, not through Replace, so it leaves no undo entry. The cursor
  // stays at 0, where clear put it.
  FText.Insert(0, FText.FragmentOf(text));
  UpdateScrollBar();
  viewport()->update();
}

void TResultsPane::clear() {
  FText.Clear();
  FAnchor = FCursor = 0;
  FUndo.clear();
  FRedo.clear();
  FSeparate = true;
  FGoalX = -1;
  UpdateScrollBar();
  verticalScrollBar()->setValue(0);
  viewport()->update();
}

qsizetype TResultsPane::SelectedReaderCount(qsizetype lineBreak) const {
  return FText.ReaderCount(SelectionStart(), SelectionEnd(), lineBreak);
}

void TResultsPane::SetSelection(qsizetype anchor, qsizetype cursor) {
  const qsizetype length = FText.Length();
  // The anchor may lie after the cursor, as in a selection made backwards; both are brought into
  // the text separately. Like other cursor moves, this ends the current undo run and forgets the
  // goal x.
  FAnchor = std::clamp<qsizetype>(anchor, 0, length);
  FCursor = std::clamp<qsizetype>(cursor, 0, length);
  FSeparate = true;
  FGoalX = -1;
  EnsureCursorVisible();
  SelectionChanged();
}

void TResultsPane::SelectionChanged() {
  RestartBlink();
  viewport()->update();
}

void TResultsPane::selectAll() {
  FAnchor = 0;
  FCursor = FText.Length();
  FSeparate = true;
  SelectionChanged();
  SetPrimarySelection();
}

void TResultsPane::PutOnClipboard(QClipboard::Mode mode) const {
  if (!HasSelection()) return;
  // The clipboard takes ownership of the object. It holds a copy of the selected pieces, taken
  // now, and turns them into text when asked.
  QGuiApplication::clipboard()->setMimeData(new TPaneMimeData(FText.Copy(SelectionStart(), SelectionEnd())), mode);
}

void TResultsPane::SetPrimarySelection() {
  // Only some platforms, such as X11, have a second clipboard that follows the selection;
  // elsewhere this does nothing.
  if (QGuiApplication::clipboard()->supportsSelection()) PutOnClipboard(QClipboard::Selection);
}

void TResultsPane::copy() { PutOnClipboard(QClipboard::Clipboard); }

void TResultsPane::cut() {
  if (FReadOnly || !HasSelection()) return;
  // The copy must come first, as the deletion leaves nothing selected.
  copy();
  DeleteSelection(TEditKind::Other);
}

void TResultsPane::paste() {
  if (FReadOnly) return;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data || !data->hasText()) return;
  // A paste is an undo step by itself: it does not join the typing before it, and typing after it
  // starts a new entry.
  FSeparate = true;
  InsertText(data->text(), TEditKind::Other);
  FSeparate = true;
}

// ---------------------------------------------------------------------------
// Editing, and undo of the user's edits.

void TResultsPane::Replace(qsizetype from, qsizetype to, const TTextFragment& fragment, TEditKind kind) {
  // The user's edits all pass through here: from..to is replaced by the fragment, and the change
  // is recorded for undo. The anchor and cursor are saved first because the end of the method
  // overwrites them.
  const qsizetype anchorBefore = FAnchor;
  const qsizetype cursorBefore = FCursor;
  TTextFragment removed = FText.Remove(from, to);
  FText.Insert(from, fragment);
  const qsizetype inserted = fragment.Length();
  // A new edit makes the undone ones meaningless, since their positions refer to a text that no
  // longer exists.
  FRedo.clear();
  TEdit* last = FUndo.empty() || FSeparate ? nullptr : &FUndo.back();
  // Typing joins the last entry when it continues right where that one ended. A key at 5 and the
  // next at 6 become one entry at position 5 with two characters inserted, and one undo takes both
  // away.
  if (last && kind == TEditKind::Typed && last->Kind == kind && to == from &&
      last->Position + last->InsertedLength == from) {
    Concat(last->Inserted, fragment);
    last->InsertedLength += inserted;
  } else if (last && kind == TEditKind::Backspace && last->Kind == kind && inserted == 0 &&
             to == last->Position && last->InsertedLength == 0) {
    // Backspace runs toward the start, so the newly removed text goes before what the entry holds,
    // and its position moves back. Removing 7..8 and then 6..7 leaves one entry at 6 with two
    // characters.
    Concat(removed, last->Removed);
    last->Removed = std::move(removed);
    last->RemovedLength += to - from;
    last->Position = from;
  } else if (last && kind == TEditKind::Delete && last->Kind == kind && inserted == 0 &&
             from == last->Position && last->InsertedLength == 0) {
    // Delete removes again and again at the same position, so the new text goes after the old and
    // the position stays.
    Concat(last->Removed, removed);
    last->RemovedLength += to - from;
  } else {
    FUndo.push_back(TEdit{from, std::move(removed), fragment, to - from, inserted, kind, anchorBefore, cursorBefore});
  }
  // After an edit of kind Other the next one starts its own entry. After the other kinds it may
  // join, unless a cursor move sets the flag in between.
  FSeparate = kind == TEditKind::Other;
  FAnchor = FCursor = from + inserted;
  FGoalX = -1;
  UpdateScrollBar();
  EnsureCursorVisible();
  SelectionChanged();
}

void TResultsPane::InsertText(const QString& text, TEditKind kind) {
  Replace(SelectionStart(), SelectionEnd(), FText.FragmentOf(text), kind);
}

void TResultsPane::DeleteSelection(TEditKind kind) {
  if (HasSelection()) Replace(SelectionStart(), SelectionEnd(), TTextFragment{}, kind);
}

void TResultsPane::undo() {
  if (FUndo.empty() || FReadOnly) return;
  TEdit edit = std::move(FUndo.back());
  FUndo.pop_back();
  // Reverses the entry: with "abc" at 4 replaced by "12", it removes 4..6 and puts "abc" back.
  // redo then removes 4..7, inserts "12" and leaves the cursor at 6.
  FText.Remove(edit.Position, edit.Position + edit.InsertedLength);
  FText.Insert(edit.Position, edit.Removed);
  // The cursor and the selection as they were before the edit (before the
  // first key of a run of typing or of Backspace).
  FAnchor = edit.AnchorBefore;
  FCursor = edit.CursorBefore;
  FAnchor = std::clamp<qsizetype>(FAnchor, 0, FText.Length());
  FCursor = std::clamp<qsizetype>(FCursor, 0, FText.Length());
  FRedo.push_back(std::move(edit));
  // Without this, typing right after an undo could join the entry that is now on top of the stack.
  FSeparate = true;
  UpdateScrollBar();
  EnsureCursorVisible();
  SelectionChanged();
}

void TResultsPane::redo() {
  if (FRedo.empty() || FReadOnly) return;
  // The entry moves back to the undo stack unchanged, so undo and redo can alternate. Unlike a new
  // edit, this must not clear FRedo, which may hold later steps.
  TEdit edit = std::move(FRedo.back());
  FRedo.pop_back();
  FText.Remove(edit.Position, edit.Position + edit.RemovedLength);
  FText.Insert(edit.Position, edit.Inserted);
  FAnchor = FCursor = edit.Position + edit.InsertedLength;
  FUndo.push_back(std::move(edit));
  FSeparate = true;
  UpdateScrollBar();
  EnsureCursorVisible();
  SelectionChanged();
}

// ---------------------------------------------------------------------------
// The cursor.

qsizetype TResultsPane::NextPosition(qsizetype position) const {
  if (position >= FText.Length()) return position;
  const qsizetype line = FText.LineOf(position);
  const qsizetype column = position - FText.LineStart(line);
  // A surrogate pair is passed in one step, so the cursor does not stop inside a character. At the
  // end of a line the column equals the length, and the single step crosses the break to the next
  // line.
  if (column < FText.LineLength(line) && QChar::isHighSurrogate(FText.At(line, column)) &&
      column + 1 < FText.LineLength(line) && QChar::isLowSurrogate(FText.At(line, column + 1)))
    return position + 2;
  return position + 1;
}

qsizetype TResultsPane::PreviousPosition(qsizetype position) const {
  if (position <= 0) return 0;
  const qsizetype line = FText.LineOf(position);
  const qsizetype column = position - FText.LineStart(line);
  // The mirror of NextPosition: it looks at the two units before the cursor. In column 0 the
  // single step back crosses the break to the end of the line before.
  if (column >= 2 && QChar::isLowSurrogate(FText.At(line, column - 1)) &&
      QChar::isHighSurrogate(FText.At(line, column - 2)))
    return position - 2;
  return position - 1;
}

// The start of the next word, as a text cursor moves by words: past the rest
// of this run and the blanks after it; at a line's end to the next line.
qsizetype TResultsPane::NextWord(qsizetype position) const {
  const qsizetype line = FText.LineOf(position);
  const qsizetype end = FText.LineStart(line) + FText.LineLength(line);
  if (position >= end) return std::min(position + 1, FText.Length());
  const int cls = CharClass(FText.At(line, position - FText.LineStart(line)));
  // From a blank only the blanks are passed. In "12+34 5", position 0 leads to 2, before the sign,
  // and position 3 leads past the digits and the blank to 6.
  qsizetype p = cls == 0 ? position : FText.Scan(position, true, ClassTest(cls));
  if (p < end) p = FText.Scan(p, true, IsBlank);
  return p;
}

qsizetype TResultsPane::PreviousWord(qsizetype position) const {
  const qsizetype line = FText.LineOf(position);
  const qsizetype start = FText.LineStart(line);
  if (position <= start) return std::max<qsizetype>(position - 1, 0);
  // Blanks are passed first, then the run before them: in "12 + 34", position 5 goes back over the
  // blank to 4 and over the sign to 3. If only blanks precede, the line's start is the answer, and
  // there is no character before it to classify.
  qsizetype p = FText.Scan(position, false, IsBlank);
  if (p <= start) return start;
  const int cls = CharClass(FText.At(line, p - 1 - start));
  return FText.Scan(p, false, ClassTest(cls));
}

// Cursor moves by key and by mouse press come here. keepAnchor extends the selection; otherwise it
// collapses. keepGoalX is for moves by rows, which must remember the x they started from. Any move
// ends the current undo run.
void TResultsPane::MoveCursor(qsizetype position, bool keepAnchor, bool keepGoalX) {
  FCursor = std::clamp<qsizetype>(position, 0, FText.Length());
  if (!keepAnchor) FAnchor = FCursor;
  if (!keepGoalX) FGoalX = -1;
  FSeparate = true;
  EnsureCursorVisible();
  SelectionChanged();
  if (keepAnchor) SetPrimarySelection();
}

void TResultsPane::SelectWordAt(qsizetype position) {
  const qsizetype line = FText.LineOf(position);
  const qsizetype start = FText.LineStart(line);
  const qsizetype length = FText.LineLength(line);
  if (length == 0) {
    SetSelection(position, position);
    return;
  }
  // A position at the end of the line has no character, so the last one is taken. The run is then
  // followed both ways, so blanks or signs are selected as a run just like a word.
  const qsizetype column = std::min(position - start, length - 1);
  const int cls = CharClass(FText.At(line, column));
  const qsizetype from = FText.Scan(start + column, false, ClassTest(cls));
  const qsizetype to = FText.Scan(start + column, true, ClassTest(cls));
  SetSelection(from, to);
  SetPrimarySelection();
}

void TResultsPane::SelectLineAt(qsizetype position) {
  const qsizetype line = FText.LineOf(position);
  const qsizetype start = FText.LineStart(line);
  // The line break is selected too: a line of 5 characters at 10 gives 10..16. The last line has
  // no break, hence the limit.
  const qsizetype end = std::min(start + FText.LineLength(line) + 1, FText.Length());
  SetSelection(start, end);
  SetPrimarySelection();
}

void TResultsPane::RestartBlink() {
  // Shows the cursor at once and starts the interval afresh, so it stays solid while it moves. The
  // flash time is a full cycle, so 1000 ms toggles every 500; below 2 there is no blinking and the
  // cursor stays on.
  FCursorOn = true;
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  if (hasFocus() && flash >= 2)
    FBlink.start(flash / 2, this);
  else
    FBlink.stop();
}

// ---------------------------------------------------------------------------
// Keys.

bool TResultsPane::event(QEvent* e) {
  // Before Qt fires a shortcut it offers the key to the focus widget. Accepting makes it arrive in
  // keyPressEvent as a plain key, so a window shortcut on Copy or on a letter does not take it
  // away.
  if (e->type() == QEvent::ShortcutOverride) {
    // The editing keys are the pane's own while it has the focus.
    auto* k = static_cast<QKeyEvent*>(e);
    for (QKeySequence::StandardKey key :
         {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste, QKeySequence::Undo, QKeySequence::Redo,
          QKeySequence::SelectAll, QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument,
          QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument, QKeySequence::MoveToNextWord,
          QKeySequence::MoveToPreviousWord, QKeySequence::SelectNextWord, QKeySequence::SelectPreviousWord}) {
      if (k->matches(key)) {
        e->accept();
        return true;
      }
    }
    const Qt::KeyboardModifiers mods = k->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (mods == Qt::NoModifier && !k->text().isEmpty() && k->text().at(0).isPrint()) {
      e->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(e);
}

void TResultsPane::keyPressEvent(QKeyEvent* e) {
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  const auto rowMove = [this, shift](int64_t rows) {
    // Moves by rows aim for the x where the first of them began, so passing a short row does not
    // pull the cursor left for good. -1 means no x is remembered, and it is then measured anew.
    if (FGoalX < 0) FGoalX = XOfPosition(FCursor);
    const int64_t target = std::clamp<int64_t>(RowOfPosition(FCursor) + rows, 0, FText.TotalRows() - 1);
    MoveCursor(PositionInRow(target, FGoalX), shift, true);
  };
  if (e == QKeySequence::SelectAll) return selectAll();
  if (e == QKeySequence::Copy) return copy();
  if (e == QKeySequence::Cut) return cut();
  if (e == QKeySequence::Paste) return paste();
  if (e == QKeySequence::Undo) return undo();
  if (e == QKeySequence::Redo) return redo();
  if (e == QKeySequence::MoveToNextChar || e == QKeySequence::SelectNextChar) {
    // With a selection and no Shift, the arrow collapses it to the end on that side and moves no
    // further.
    if (HasSelection() && !shift) return MoveCursor(SelectionEnd(), false);
    return MoveCursor(NextPosition(FCursor), shift);
  }
  if (e == QKeySequence::MoveToPreviousChar || e == QKeySequence::SelectPreviousChar) {
    if (HasSelection() && !shift) return MoveCursor(SelectionStart(), false);
    return MoveCursor(PreviousPosition(FCursor), shift);
  }
  if (e == QKeySequence::MoveToNextWord || e == QKeySequence::SelectNextWord) return MoveCursor(NextWord(FCursor), shift);
  if (e == QKeySequence::MoveToPreviousWord || e == QKeySequence::SelectPreviousWord)
    return MoveCursor(PreviousWord(FCursor), shift);
  if (e == QKeySequence::MoveToNextLine || e == QKeySequence::SelectNextLine) return rowMove(1);
  if (e == QKeySequence::MoveToPreviousLine || e == QKeySequence::SelectPreviousLine) return rowMove(-1);
  if (e == QKeySequence::MoveToNextPage || e == QKeySequence::SelectNextPage) {
    const int64_t page = VisibleRows();
    // The view moves first and the cursor follows by the same number of rows, so the cursor keeps
    // its height in the view except near the ends of the text.
    verticalScrollBar()->setValue(int(std::min<int64_t>(TopRow() + page, verticalScrollBar()->maximum())));
    return rowMove(page);
  }
  if (e == QKeySequence::MoveToPreviousPage || e == QKeySequence::SelectPreviousPage) {
    const int64_t page = VisibleRows();
    verticalScrollBar()->setValue(int(std::max<int64_t>(TopRow() - page, 0)));
    return rowMove(-page);
  }
  if (e == QKeySequence::MoveToStartOfLine || e == QKeySequence::SelectStartOfLine) {
    const int64_t row = RowOfPosition(FCursor);
    const qsizetype line = FText.LineOfRow(row);
    return MoveCursor(FText.LineStart(line) + FText.RowStart(line, row - FText.FirstRow(line)), shift);
  }
  if (e == QKeySequence::MoveToEndOfLine || e == QKeySequence::SelectEndOfLine) {
    const int64_t row = RowOfPosition(FCursor);
    const qsizetype line = FText.LineOfRow(row);
    const int64_t inLine = row - FText.FirstRow(line);
    return MoveCursor(FText.LineStart(line) + FText.RowStart(line, inLine) + FText.RowLength(line, inLine), shift);
  }
  if (e == QKeySequence::MoveToStartOfDocument || e == QKeySequence::SelectStartOfDocument) return MoveCursor(0, shift);
  if (e == QKeySequence::MoveToEndOfDocument || e == QKeySequence::SelectEndOfDocument)
    return MoveCursor(FText.Length(), shift);
  if (e == QKeySequence::MoveToStartOfBlock || e == QKeySequence::SelectStartOfBlock)
    return MoveCursor(FText.LineStart(FText.LineOf(FCursor)), shift);
  if (e == QKeySequence::MoveToEndOfBlock || e == QKeySequence::SelectEndOfBlock) {
    const qsizetype line = FText.LineOf(FCursor);
    return MoveCursor(FText.LineStart(line) + FText.LineLength(line), shift);
  }

  // The keys above move, select and copy, or check FReadOnly themselves, so they come before this
  // test. An ignored key goes on to the parent widget.
  if (FReadOnly) {
    e->ignore();
    return;
  }
  if (e == QKeySequence::DeleteStartOfWord) {
    // With nothing selected, the anchor is moved over the part to delete, and the common deletion
    // does the rest. At the start of the text both ends meet and nothing is deleted.
    if (!HasSelection()) FAnchor = PreviousWord(FCursor);
    return DeleteSelection(TEditKind::Other);
  }
  if (e == QKeySequence::DeleteEndOfWord) {
    if (!HasSelection()) FAnchor = NextWord(FCursor);
    return DeleteSelection(TEditKind::Other);
  }
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  if (e->key() == Qt::Key_Backspace && !(mods & ~Qt::ShiftModifier)) {
    if (!HasSelection()) {
      if (FCursor == 0) return;
      FAnchor = PreviousPosition(FCursor);
      // Only a deletion of a single character has the kind that lets repeated keys form one undo
      // entry; deleting a selection stands alone.
      return DeleteSelection(TEditKind::Backspace);
    }
    return DeleteSelection(TEditKind::Other);
  }
  if (e == QKeySequence::Delete) {
    if (!HasSelection()) {
      if (FCursor == FText.Length()) return;
      FAnchor = NextPosition(FCursor);
      // After the swap the anchor is before the character and the cursor after it. Replace records
      // this pair, so undo brings the character back selected.
      std::swap(FAnchor, FCursor);
      return DeleteSelection(TEditKind::Delete);
    }
    return DeleteSelection(TEditKind::Other);
  }
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !(mods & ~Qt::ShiftModifier)) {
    FSeparate = true;
    return InsertText(QStringLiteral("\n"), TEditKind::Other);
  }
  const QString text = e->text();
  // Control characters such as Escape carry text too, but isPrint rejects them. Alt is let
  // through, as it may be part of how a character is typed.
  if (!text.isEmpty() && !(mods & (Qt::ControlModifier | Qt::MetaModifier)) && text.at(0).isPrint()) {
    // Typing over a selection opens a new undo entry; the keys after it join that entry, so one
    // undo brings back the selected text.
    if (HasSelection()) FSeparate = true;
    return InsertText(text, TEditKind::Typed);
  }
  e->ignore();
}

void TResultsPane::inputMethodEvent(QInputMethodEvent* e) {
  // Committed text counts as typing, so it joins an undo run in the same way as keys.
  if (!FReadOnly && !e->commitString().isEmpty()) InsertText(e->commitString(), TEditKind::Typed);
  e->accept();
}

QVariant TResultsPane::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled:
      return !FReadOnly;
    case Qt::ImCursorRectangle: {
      // The rectangle is in viewport coordinates, so that the input method can place its window by
      // the cursor: with row 10 on top and rows of 18, row 12 starts at 36.
      const qreal y = TopOffset() + qreal(RowOfPosition(FCursor) - TopRow()) * FRowHeight;
      return QRectF(XOfPosition(FCursor), y, 1, FRowHeight).toRect();
    }
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

// ---------------------------------------------------------------------------
// The mouse.

void TResultsPane::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection() && !FReadOnly) {
    // The middle button pastes the primary selection where it was pressed. The anchor is not kept,
    // so MoveCursor does not overwrite that selection before it is read.
    MoveCursor(PositionAt(e->position().toPoint()), false);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Selection);
    if (data && data->hasText()) {
      FSeparate = true;
      InsertText(data->text(), TEditKind::Other);
      FSeparate = true;
    }
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  const qsizetype at = PositionAt(e->position().toPoint());
  // A press soon after a double click, and near it, is the third click and selects the line.
  // FSelecting is not set here, so a small movement of the mouse leaves the line selected.
  if (FTripleClick.isActive() &&
      (e->position().toPoint() - FTripleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
    FTripleClick.stop();
    SelectLineAt(at);
    return;
  }
  MoveCursor(at, e->modifiers() & Qt::ShiftModifier);
  FSelecting = true;
}

void TResultsPane::mouseMoveEvent(QMouseEvent* e) {
  if (!FSelecting || !(e->buttons() & Qt::LeftButton)) return;
  FLastMouse = e->position().toPoint();
  const int y = FLastMouse.y();
  if (y < 0 || y >= viewport()->height()) {
    // Beyond the upper or lower edge a still mouse sends no more events, so a timer keeps
    // scrolling, using the last point seen. The cursor itself is placed on the nearest row inside
    // the view.
    if (!FAutoScroll.isActive()) FAutoScroll.start(50, this);
  } else {
    FAutoScroll.stop();
  }
  FCursor = PositionAt(QPoint(FLastMouse.x(), std::clamp(y, 0, viewport()->height() - 1)));
  SelectionChanged();
}

void TResultsPane::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  FAutoScroll.stop();
  // The primary selection is set once, when the drag ends, not at each movement.
  if (FSelecting && HasSelection()) SetPrimarySelection();
  FSelecting = false;
}

void TResultsPane::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  SelectWordAt(PositionAt(e->position().toPoint()));
  // The press of the first click may have begun a drag; ending it keeps the word selected. The
  // timer then sets how long a third click is waited for.
  FSelecting = false;
  FTripleClickPoint = e->position().toPoint();
  FTripleClick.start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this);
}

void TResultsPane::timerEvent(QTimerEvent* e) {
  if (e->timerId() == FBlink.timerId()) {
    FCursorOn = !FCursorOn;
    viewport()->update();
    return;
  }
  // This timer only marks a span of time, so it is stopped at its first tick; from then on a press
  // is an ordinary click.
  if (e->timerId() == FTripleClick.timerId()) {
    FTripleClick.stop();
    return;
  }
  if (e->timerId() == FAutoScroll.timerId()) {
    QScrollBar* bar = verticalScrollBar();
    // One row per tick. The scroll comes first, so that PositionAt finds the row that has just
    // come into view and the selection grows with it.
    bar->setValue(bar->value() + (FLastMouse.y() < 0 ? -1 : 1));
    const int y = std::clamp(FLastMouse.y(), 0, viewport()->height() - 1);
    FCursor = PositionAt(QPoint(FLastMouse.x(), y));
    SelectionChanged();
    return;
  }
  QAbstractScrollArea::timerEvent(e);
}

// ---------------------------------------------------------------------------
// Focus and the context menu.

void TResultsPane::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  RestartBlink();
  viewport()->update();
}

void TResultsPane::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  FBlink.stop();
  FCursorOn = false;
  viewport()->update();
}

QMenu* TResultsPane::createStandardContextMenu() {
  auto* menu = new QMenu(this);
  const bool editable = !FReadOnly;
  const bool selected = HasSelection();
  const auto entry = [this, menu](const char* text, QKeySequence::StandardKey key, bool enabled,
                                  void (TResultsPane::*command)()) {
    // The captions are looked up in the context of Qt's own text widgets, so the translations that
    // come with Qt apply to them.
    QString caption = QCoreApplication::translate("QWidgetTextControl", text);
    if (key != QKeySequence::UnknownKey && QGuiApplication::styleHints()->showShortcutsInContextMenus())
      caption += u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
    QAction* action = menu->addAction(caption);
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, command);
    return action;
  };
  entry("&Undo", QKeySequence::Undo, editable && CanUndo(), &TResultsPane::undo);
  entry("&Redo", QKeySequence::Redo, editable && CanRedo(), &TResultsPane::redo);
  menu->addSeparator();
  entry("Cu&t", QKeySequence::Cut, editable && selected, &TResultsPane::cut);
  entry("&Copy", QKeySequence::Copy, selected, &TResultsPane::copy);
  // Whether each entry is enabled is settled as the menu is built, so a fresh menu is needed for
  // each opening.
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  entry("&Paste", QKeySequence::Paste, editable && data && data->hasText(), &TResultsPane::paste);
  QAction* remove = menu->addAction(QCoreApplication::translate("QWidgetTextControl", "Delete"));
  remove->setEnabled(editable && selected);
  connect(remove, &QAction::triggered, this, [this] { DeleteSelection(TEditKind::Other); });
  menu->addSeparator();
  entry("Select All", QKeySequence::SelectAll, !FText.IsEmpty(), &TResultsPane::selectAll);
  return menu;
}

void TResultsPane::contextMenuEvent(QContextMenuEvent* e) {
  // popup returns at once, while the menu is still open, so the menu has to delete itself when it
  // closes.
  QMenu* menu = createStandardContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The window's own commands on the pane, added to it as actions.
  if (!actions().isEmpty()) {
    menu->addSeparator();
    menu->addActions(actions());
  }
  menu->popup(e->globalPos());
}
