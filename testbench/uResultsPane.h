// The results pane: a multi-line, editable plain-text pane that shows result
// lines of hundreds of millions of digits whole and stays quick with them.
//
// The text is kept in a TPaneText (one byte a character for the digits, edits
// as pieces, rows by arithmetic); the pane paints only the rows in view, each
// laid out by Qt's text layout on its own, so a paint, a scroll step, a key,
// a resize or a new font costs the rows in view and at most a pass over the
// lines' row counts, never the length of a line.
//
// It looks and behaves as the plain-text edit it replaced: a margin of four
// pixels round the text (at the top only while the view is at the start),
// lines broken anywhere at the pane's width, rows as high as the font's line
// with its leading, the vertical scroll bar only, scrolling by rows, and the
// view following each appended line. Positions count a line break as one
// character, as a text cursor does.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QClipboard>
#include <QString>
#include <string>
#include <vector>

#include "uPaneText.h"

class QMenu;
class QTextLayout;

class TResultsPane : public QAbstractScrollArea {
  Q_OBJECT
  Q_PROPERTY(QString plainText READ toPlainText WRITE setPlainText USER true)

 public:
  explicit TResultsPane(QWidget* parent = nullptr);
  ~TResultsPane() override;

  // One line at the end (it may contain line breaks, '\n' or CR LF); text the
  // user typed into the last line stays a line of its own. The cursor goes
  // to the end and the view follows it. The UTF-8 text is moved in: a line
  // of digits is kept as it is, at one byte a character.
  void AppendLine(std::string utf8Line);

  QString toPlainText() const { return FText.PlainText(); }
  void setPlainText(const QString& text);
  void clear();
  bool IsEmpty() const { return FText.IsEmpty(); }
  const TPaneText& Text() const { return FText; }

  bool isReadOnly() const { return FReadOnly; }
  void setReadOnly(bool readOnly) { FReadOnly = readOnly; }

  // The selection runs from the anchor to the cursor; without one they meet.
  qsizetype CursorPosition() const { return FCursor; }
  qsizetype AnchorPosition() const { return FAnchor; }
  void SetSelection(qsizetype anchor, qsizetype cursor);
  bool HasSelection() const { return FAnchor != FCursor; }
  qsizetype SelectionStart() const { return std::min(FAnchor, FCursor); }
  qsizetype SelectionEnd() const { return std::max(FAnchor, FCursor); }
  QString SelectedText() const { return FText.Text(SelectionStart(), SelectionEnd()); }
  // The selection's characters as a reader counts them, each line break
  // counting lineBreak.
  qsizetype SelectedReaderCount(qsizetype lineBreak) const;

  // The row at the top of the view and the number of rows fully in view.
  int64_t TopRow() const;
  int64_t VisibleRows() const;
  int RowHeight() const { return FRowHeight; }

  void selectAll();
  void copy();
  void cut();
  void paste();
  void undo();
  void redo();
  bool CanUndo() const { return !FUndo.empty(); }
  bool CanRedo() const { return !FRedo.empty(); }

  // The pane's own entries (the caller owns the menu). The context menu adds
  // a separator and the pane's actions() after them, when there are any.
  QMenu* createStandardContextMenu();

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  enum class TEditKind { Typed, Backspace, Delete, Other };
  // One undoable edit: at Position, Removed was replaced by Inserted.
  struct TEdit {
    qsizetype Position = 0;
    TTextFragment Removed;
    TTextFragment Inserted;
    qsizetype RemovedLength = 0;
    qsizetype InsertedLength = 0;
    TEditKind Kind = TEditKind::Other;
    qsizetype AnchorBefore = 0;
    qsizetype CursorBefore = 0;
  };

  // Metrics of the font and the width: the rows of every line again, the top
  // line kept at the top (or the view kept at the end).
  void Relayout();
  void UpdateScrollBar();
  qreal TopOffset() const;  // the y of the top row in the viewport
  // The row of the view a position is shown in.
  int64_t RowOfPosition(qsizetype position) const;
  // The row's characters laid out as one line at (0, 0).
  void LayOutRow(int64_t row, QTextLayout& layout, qsizetype* rowStart) const;
  qsizetype PositionAt(const QPoint& viewportPoint) const;
  qreal XOfPosition(qsizetype position) const;
  qsizetype PositionInRow(int64_t row, qreal x) const;
  void EnsureCursorVisible();

  void MoveCursor(qsizetype position, bool keepAnchor, bool keepGoalX = false);
  void Replace(qsizetype from, qsizetype to, const TTextFragment& fragment, TEditKind kind);
  void InsertText(const QString& text, TEditKind kind);
  void DeleteSelection(TEditKind kind);
  void SelectWordAt(qsizetype position);
  void SelectLineAt(qsizetype position);
  void SetPrimarySelection();
  void PutOnClipboard(QClipboard::Mode mode) const;
  qsizetype NextPosition(qsizetype position) const;
  qsizetype PreviousPosition(qsizetype position) const;
  qsizetype NextWord(qsizetype position) const;
  qsizetype PreviousWord(qsizetype position) const;
  void RestartBlink();
  void SelectionChanged();

  TPaneText FText;
  bool FReadOnly = false;
  qsizetype FCursor = 0;
  qsizetype FAnchor = 0;
  qreal FGoalX = -1;  // the x Up and Down keep, -1 when none
  int FRowHeight = 1;
  int FViewportWidth = -1;
  std::vector<TEdit> FUndo;
  std::vector<TEdit> FRedo;
  bool FSeparate = true;  // the next edit starts an undo step of its own
  QBasicTimer FBlink;
  bool FCursorOn = false;
  bool FSelecting = false;
  QBasicTimer FAutoScroll;
  QPoint FLastMouse;
  QBasicTimer FTripleClick;
  QPoint FTripleClickPoint;
};
