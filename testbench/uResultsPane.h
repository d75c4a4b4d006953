// The results pane: a plain-text pane that takes result lines of millions of
// digits without stalling the window.
//
// Each appended line is followed by a line break, so the document always ends
// in an empty line and a new line is written into that empty line. The text
// layout then never has to touch an earlier line again: splitting the last
// line to append after it would make the layout redo that whole line, which
// for a line of ten million digits costs as much as the append itself.
//
// A text layout normally drops its glyphs after laying out and builds them
// again, for the whole line, each time any part of it is painted: for a line
// of ten million digits a tenth of a second per paint. The layout of the
// latest long line keeps its glyphs (about 35 bytes per character); the one
// before it lets them go when a newer long line arrives.
#pragma once

#include <QPlainTextEdit>

class TLayoutCacheMark;

class TResultsPane : public QPlainTextEdit {
 public:
  explicit TResultsPane(QWidget* parent);
  ~TResultsPane() override;

  // One line (it may contain line breaks) at the end; the view follows it.
  // A part longer than kMaxLineLength is refused with std::length_error, and
  // nothing of the line is written.
  void AppendLine(const QString& line);

  // Lines at least this long keep their glyphs while they are the latest.
  static constexpr qsizetype kCachedLayoutMinLength = 100000;
  // The text layout counts a line's glyph memory in 32-bit integers and
  // overflows beyond about 68 million characters: the line is then left
  // blank, or the program is brought down. Lines stay below that.
  static constexpr qsizetype kMaxLineLength = qsizetype(1) << 26;

 protected:
  // The selection as plain text alone, for the clipboard, the X selection and
  // dragging. The text edit's own adds HTML, Markdown and an office document,
  // which for a line of millions of digits take minutes to build.
  QMimeData* createMimeDataFromSelection() const override;
  // A paste or drop that would make a line longer than kMaxLineLength is
  // refused.
  void insertFromMimeData(const QMimeData* source) override;
  // The text edit's own entries, then, after a separator, the commands the
  // window added to the pane (addAction), if any.
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  friend class TLayoutCacheMark;
  void ReleaseCachedLayout();
  TLayoutCacheMark* FCached = nullptr;
};
