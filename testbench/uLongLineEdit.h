// A single-line editor that stays quick with texts of millions of characters.
//
// QLineEdit lays out its whole text after every change and draws all of it on
// every paint, the blinking cursor's paints included: with a million digits a
// key costs a good part of a second and an idle focused field keeps a core
// busy. TLongLineEdit is a QLineEdit to everyone who uses it (text, selection,
// typing, Backspace, paste, its signals, the focus and whatever filters an
// owner installs), but the line edit's own layout is kept empty by running it
// without echo, and this class paints and hit-tests only the characters in
// view. What the empty layout cannot serve, or what the line edit refuses to
// do without echo, is done here: painting, moving the cursor by characters and
// words, Delete, the mouse, copying and cutting, undo and redo, the context
// menu and the blinking cursor.
//
// The view is kept as the index of the first character shown, so painting,
// scrolling and placing the cursor cost the characters in view, however long
// the text. Only an edit itself touches the whole text (the line edit moves
// the characters behind it; the undo record finds what changed).
#pragma once

#include <QBasicTimer>
#include <QClipboard>
#include <QLineEdit>
#include <array>
#include <vector>

#include "uEditHistory.h"

class QTextLayout;

class TLongLineEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TLongLineEdit(const QString& text, QWidget* parent = nullptr);
  ~TLongLineEdit() override;

  // The first character in view, as the field was last painted or asked.
  qsizetype FirstVisible();
  // Where a click at the point (widget coordinates) puts the cursor; beyond
  // either edge it reaches the characters out of view by the same distance.
  int PositionAt(const QPoint& point);

  // The clipboard commands; the line edit's own copy() and cut() do nothing
  // without echo.
  void CopySelection(QClipboard::Mode mode = QClipboard::Clipboard) const;
  void CutSelection();
  // The clipboard's text in place of the selection (or at the cursor), and
  // the selection taken out: edits of this class, so the text is changed in
  // place instead of copied (the line edit's own paste() and del() work too,
  // at the cost of a copy of the text).
  void Paste(QClipboard::Mode mode = QClipboard::Clipboard);
  void RemoveSelectedText();
  bool CanUndo() const { return FHistory.CanUndo(); }
  bool CanRedo() const { return FHistory.CanRedo(); }
  void Undo();
  void Redo();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  using TEditKind = TEditHistory::TEditKind;
  using TChange = TEditHistory::TChange;
  // The change from 'old' to 'now' as the selection (or the cursor) before
  // the edit places it; from the texts alone where that does not fit.
  TChange ChangeFrom(const QString& old, const QString& now) const;

  QRect LineRect() const;
  qreal Advance(const QString& text, qsizetype at, qsizetype* length) const;
  // From 'from' onwards: how far the characters reach within 'width' pixels.
  qsizetype EndWithin(const QString& text, qsizetype from, qreal width) const;
  // Backwards from 'end': the first character of the run that fits 'width'.
  qsizetype StartWithin(const QString& text, qsizetype end, qreal width) const;
  // Scrolls so the cursor is in view, as the line edit does it in its paint.
  void UpdateView(const QString& text);
  // The characters in view laid out; FFirst is index 0 of the layout.
  void LayOutView(const QString& text, QTextLayout& layout) const;

  int NextPosition(qsizetype pos) const;
  int PreviousPosition(qsizetype pos) const;
  int NextWord(qsizetype pos) const;
  int PreviousWord(qsizetype pos) const;
  void MoveTo(int pos);
  void SelectTo(int pos);
  void SelectWordAt(int pos);
  // Deletes [from, to) as the line edit deletes a selection.
  void DeleteRange(int from, int to);

  void RestartBlink();
  bool ShowsCursor() const;

  // A user's edit: [from, to) replaced by 'inserted', recorded as one change
  // of its kind, the cursor after the inserted text. A result longer than
  // maxLength() is refused with a beep, never cut.
  void Edit(qsizetype from, qsizetype to, const QString& inserted, TEditKind kind);
  // The text with [from, to) replaced, changed in place where no one else
  // holds it (the line edit lets go of its copy first), then set as the
  // line edit's text; the history is not touched.
  void ReplaceText(qsizetype from, qsizetype to, const QString& inserted);
  void RecordEdit(const QString& now);
  void RememberSelection();
  void CursorMoved(int old, int now);
  void SelectionMade();
  void TextReplaced(const QString& now);
  void Apply(qsizetype from, qsizetype to, const QString& inserted, int selectFrom, int selectTo);

  qsizetype FFirst = 0;
  std::array<qreal, 128> FAsciiAdvance{};
  QBasicTimer FBlink;
  bool FCursorOn = false;
  bool FSelecting = false;  // the left button is down after a press in the text
  int FAnchor = 0;
  QBasicTimer FTripleClick;
  QPoint FDoubleClickPoint;

  TEditHistory FHistory;
  QString FLastText;
  bool FEditRecorded = false;
  TEditKind FKeyEdit = TEditKind::Other;  // the kind of edit the key being handled makes
  // The cursor and the selection as they were before the edit under way.
  int FCursorBefore = 0;
  int FSelectionStartBefore = -1;
  int FSelectionLengthBefore = 0;
  bool FSelectingToDelete = false;  // Delete's selection is no cursor move
  qsizetype FCursorAfterEdit = -1;
  bool FApplying = false;
  bool FOwnEdit = false;  // an edit of this class, recorded by Edit itself
};
