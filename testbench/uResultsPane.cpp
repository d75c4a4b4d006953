// The results pane; see uResultsPane.h.
#include "uResultsPane.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <algorithm>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <stdexcept>
#include <string>

// Rides on the block whose layout keeps its glyphs; the block deletes it with
// itself (pane cleared, line deleted by the user), which ends the pane's hold.
class TLayoutCacheMark : public QTextBlockUserData {
 public:
  TLayoutCacheMark(TResultsPane* pane, QTextLayout* layout) : Pane(pane), Layout(layout) {}
  ~TLayoutCacheMark() override {
    if (Pane && Pane->FCached == this) Pane->FCached = nullptr;
  }
  TResultsPane* Pane;
  QTextLayout* Layout;
};

TResultsPane::TResultsPane(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  QTextOption option = document()->defaultTextOption();
  // Breaking anywhere keeps the layout of a line without blanks linear in its
  // length; breaking at word boundaries searches back for a blank on every row
  // and turns quadratic.
  option.setWrapMode(QTextOption::WrapAnywhere);
  // Digits carry no writing direction, so with an automatic direction every
  // change scans a whole digit line for a letter that decides it.
  option.setTextDirection(Qt::LeftToRight);
  document()->setDefaultTextOption(option);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setTabChangesFocus(true);
  // Scrolling with the wheel leaves the focus where it is (in a field, whose
  // text is read only when the focus really moves on).
  setFocusPolicy(Qt::StrongFocus);
}

TResultsPane::~TResultsPane() {
  if (FCached) FCached->Pane = nullptr;
}

namespace {

// The length of the longest part of a text between line breaks.
qsizetype LongestLine(const QString& text) {
  qsizetype longest = 0;
  qsizetype start = 0;
  for (;;) {
    const qsizetype end = text.indexOf(u'\n', start);
    longest = std::max(longest, (end < 0 ? text.size() : end) - start);
    if (end < 0) return longest;
    start = end + 1;
  }
}

}  // namespace

void TResultsPane::AppendLine(const QString& line) {
  if (const qsizetype longest = LongestLine(line); longest > kMaxLineLength)
    throw std::length_error("Zeile zu lang für die Anzeige: " + std::to_string(longest) + " Zeichen, höchstens " +
                            std::to_string(kMaxLineLength));
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  // Text the user typed into the last line stays a line of its own.
  if (!cursor.block().text().isEmpty()) cursor.insertBlock();
  cursor.insertBlock();
  cursor.movePosition(QTextCursor::PreviousBlock);
  if (line.size() >= kCachedLayoutMinLength) {
    ReleaseCachedLayout();
    QTextBlock block = cursor.block();
    block.layout()->setCacheEnabled(true);
    FCached = new TLayoutCacheMark(this, block.layout());
    block.setUserData(FCached);
  }
  cursor.insertText(line);

  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  setTextCursor(end);
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QMimeData* TResultsPane::createMimeDataFromSelection() const {
  QString text = textCursor().selectedText();
  // The selection separates lines with the paragraph separator; the
  // clipboard has line breaks.
  for (QChar& c : text) {
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
      c = u'\n';
    else if (c == QChar::Nbsp)
      c = u' ';
  }
  auto* data = new QMimeData;
  data->setText(text);
  return data;
}

void TResultsPane::insertFromMimeData(const QMimeData* source) {
  if (source && source->hasText()) {
    QString text = source->text();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (textCursor().block().length() + LongestLine(text) > kMaxLineLength) {
      QApplication::beep();
      return;
    }
  }
  QPlainTextEdit::insertFromMimeData(source);
}

void TResultsPane::contextMenuEvent(QContextMenuEvent* e) {
  QMenu* menu = createStandardContextMenu(e->pos());
  if (!actions().isEmpty()) {
    menu->addSeparator();
    menu->addActions(actions());
  }
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(e->globalPos());
}

void TResultsPane::ReleaseCachedLayout() {
  if (!FCached) return;
  QTextLayout* layout = FCached->Layout;
  FCached->Pane = nullptr;
  FCached = nullptr;
  layout->setCacheEnabled(false);
  // A layout without its cache frees its glyphs at the end of a draw; this one
  // draws no line (the clip lies above the first) and keeps its line breaks.
  QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&scratch);
  layout->draw(&painter, QPointF(0, 0), {}, QRectF(0, -2, 1, 1));
}
