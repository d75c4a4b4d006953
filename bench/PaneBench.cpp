// How the results pane copes with result lines of millions of digits,
// measured through the real window on a real X server: a change of the text
// height through its selector, a change of the window's width, scrolling to
// the end and a key typed inside the long line. Each step runs three times
// and the median is reported.
//
//   pane_bench [digits ...]      default: 1000000 10000000
//
// Run it on the display in DISPLAY; scripts/pane-bench.sh builds it and
// starts an Xvfb of its own when there is none.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "WindowBenchSupport.h"
#include "uResultsPane.h"

using namespace windowbench;

namespace {

void Report(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::printf("  %s %8.4f s median of %zu (%.4f .. %.4f)\n", Label(what).c_str(), times[times.size() / 2],
              times.size(), times.front(), times.back());
}

void Measure(long digits) {
  std::printf("%ld digits\n", digits);
  TForm1 form;
  ShowActive(form);
  std::string text = "x = ";
  text.reserve(size_t(digits) + 4);
  for (long i = 0; i < digits; ++i) text += char('1' + i % 9);

  QElapsedTimer t;
  t.start();
  form.AppendLine("3104 + 996 = 4100");
  form.AppendLine(text);
  form.AppendLine("y");
  QCoreApplication::processEvents();
  form.repaint();
  std::printf("  %-50s %8.4f s\n", "appending the line", Seconds(t));

  TResultsPane* pane = form.MemoErgebnisse;
  QComboBox* combo = form.ComboBoxTextHoehe;
  std::vector<double> font, width, end, top, key;
  for (int i = 0; i < 3; ++i) {
    const int index = i % 2 == 0 ? 8 : 1;
    font.push_back(Time(form, [&] { combo->setCurrentIndex(index); }));
  }
  Report("text height through the selector", font);
  const int w = form.width();
  for (int i = 0; i < 3; ++i) {
    const int to = i % 2 == 0 ? w + 120 : w;
    width.push_back(Time(form, [&] { form.resize(to, form.height()); }));
  }
  Report("window width", width);
  QScrollBar* bar = pane->verticalScrollBar();
  for (int i = 0; i < 3; ++i) {
    top.push_back(Time(form, [&] { bar->setValue(0); }));
    end.push_back(Time(form, [&] { bar->setValue(bar->maximum()); }));
  }
  Report("scroll bar to the top", top);
  Report("scroll bar to the end", end);
  pane->setFocus();
  std::vector<double> ctrlEnd;
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(pane, Qt::Key_Home, Qt::ControlModifier);
    QCoreApplication::processEvents();
    ctrlEnd.push_back(Time(form, [&] { QTest::keyClick(pane, Qt::Key_End, Qt::ControlModifier); }));
  }
  Report("Ctrl+End in the pane", ctrlEnd);
  QTextCursor cursor(pane->document());
  cursor.setPosition(pane->document()->findBlockByNumber(1).position() + int(digits / 2));
  pane->setTextCursor(cursor);
  QCoreApplication::processEvents();
  for (int i = 0; i < 3; ++i) key.push_back(Time(form, [&] { QTest::keyClick(pane, Qt::Key_7); }));
  Report("a key typed in the middle of the long line", key);
  std::vector<double> right;
  for (int i = 0; i < 3; ++i) right.push_back(Time(form, [&] { QTest::keyClick(pane, Qt::Key_Right); }));
  Report("cursor Right in the middle of the long line", right);
  for (int i = 0; i < 3; ++i) QTest::keyClick(pane, Qt::Key_Left);
  std::vector<double> back;
  for (int i = 0; i < 3; ++i) back.push_back(Time(form, [&] { QTest::keyClick(pane, Qt::Key_Backspace); }));
  Report("Backspace in the middle of the long line", back);
  if (pane->document()->findBlockByNumber(1).text() != QString::fromStdString(text))
    std::printf("  (the long line did not come back as it was)\n");
}

}  // namespace

int main(int argc, char** argv) { return RunForSizes(argc, argv, Measure); }
