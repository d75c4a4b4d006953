// How fields a and b cope with results of millions of digits, measured
// through the real window on a real X server: the tools that fill them,
// paints, typing, cursor keys, focus moves with their exit handling, typing
// through the X server itself (xdotool) and the processor time of an idle
// window whose field a has the focus.
//
//   field_bench [digits ...]      default: 1000000 10000000
//
// Run it on the display in DISPLAY; scripts/field-bench.sh builds it and
// starts an Xvfb of its own when there is none.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "WindowBenchSupport.h"

using namespace windowbench;

namespace {

double CpuSeconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
}

void Report(const char* what, const std::vector<double>& times) {
  double sum = 0, worst = 0;
  for (double s : times) {
    sum += s;
    worst = std::max(worst, s);
  }
  if (times.size() == 1)
    std::printf("  %s %8.4f s\n", Label(what).c_str(), worst);
  else
    std::printf("  %s %8.4f s mean, %.4f s worst of %zu\n", Label(what).c_str(), sum / double(times.size()), worst,
                times.size());
}

std::vector<double> Repeat(TForm1& form, int count, const std::function<void()>& step) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) times.push_back(Time(form, step));
  return times;
}

void Measure(long digits) {
  std::printf("%ld digits\n", digits);
  TForm1 form;
  ShowActive(form);

  std::string text;
  text.reserve(size_t(digits));
  for (long i = 0; i < digits; ++i) text += char('1' + i % 9);
  StrToBig(ErgBig, text);
  form.AppendLine("x");
  QLineEdit* a = form.EditBigInt1;
  QLineEdit* b = form.EditBigInt2;

  Report("\"Ergebnis → a\" (text into field a, focus there)", {Time(form, [&] { form.BitBtnErgebnis_nach_a->click(); })});
  Report("paint of field a", Repeat(form, 5, [&] { a->repaint(); }));
  Report("paint of the whole window", Repeat(form, 3, [&] { form.repaint(); }));
  Report("End key", {Time(form, [&] { QTest::keyClick(a, Qt::Key_End); })});
  Report("typing a digit at the end", Repeat(form, 10, [&] { QTest::keyClick(a, Qt::Key_5); }));
  Report("Backspace at the end", Repeat(form, 10, [&] { QTest::keyClick(a, Qt::Key_Backspace); }));
  a->setCursorPosition(int(digits / 2));
  Report("typing a digit in the middle", Repeat(form, 10, [&] { QTest::keyClick(a, Qt::Key_7); }));
  Report("cursor Left in the middle", Repeat(form, 10, [&] { QTest::keyClick(a, Qt::Key_Left); }));
  // As the X server delivers it: with the control character as its text (a
  // test key click would carry a "z", which the field's filter refuses).
  const qsizetype typedIn = a->text().size();
  Report("Ctrl+Z (undo the typed run)", {Time(form, [&] {
           QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, QString(QChar(0x1a)));
           QCoreApplication::sendEvent(a, &undo);
         })});
  if (a->text().size() != typedIn - 10) std::printf("  (the undo did not take the typed run back)\n");
  Report("Home key", {Time(form, [&] { QTest::keyClick(a, Qt::Key_Home); })});
  Report("focus a → b by Tab (a read into aBig)", {Time(form, [&] { QTest::keyClick(a, Qt::Key_Tab); })});
  Report("focus b → a by Shift+Tab (b read)", {Time(form, [&] { QTest::keyClick(b, Qt::Key_Backtab, Qt::ShiftModifier); })});
  Report("\"a ↔ b\" (both focus moves, a read)", {Time(form, [&] { form.BitBtnSwap_a_b->click(); })});
  Report("\"a ↔ b\" back", {Time(form, [&] { form.BitBtnSwap_a_b->click(); })});
  Report("\"Länge Ergebnis\"", {Time(form, [&] { form.BitBtnLenErgebnis->click(); })});
  Report("\"Normiere Ergebnis\"", {Time(form, [&] { form.NormiereErgebnis->click(); })});

  // Typing through the X server: twenty keys 50 ms apart; how long after the
  // last one the field has them all.
  a->setFocus(Qt::TabFocusReason);
  QTest::keyClick(a, Qt::Key_End);
  QCoreApplication::processEvents();
  const qsizetype before = a->text().size();
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"),
                                            QStringLiteral("12345678901234567890")});
  if (xdotool.waitForStarted(2000)) {
    QElapsedTimer t;
    t.start();
    double typed = -1;
    while (Seconds(t) < 60) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (typed < 0 && xdotool.state() == QProcess::NotRunning) typed = Seconds(t);
      if (a->text().size() >= before + 20) break;
    }
    const double all = Seconds(t);
    if (typed < 0) typed = all;
    std::printf("  %s %8.4f s for all, %.4f s after the last key\n", Label("xdotool: 20 keys 50 ms apart").c_str(),
                all, std::max(0.0, all - typed));
  } else {
    std::printf("  (xdotool not found: typing through the X server not measured)\n");
  }

  // Idle: the field has the focus and its cursor blinks.
  a->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  const double cpu = CpuSeconds();
  QElapsedTimer idle;
  idle.start();
  QEventLoop loop;
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  loop.exec();
  std::printf("  %s %8.4f of a core\n", Label("processor while idle, field a focused (5 s)").c_str(),
              (CpuSeconds() - cpu) / Seconds(idle));
}

}  // namespace

int main(int argc, char** argv) { return RunForSizes(argc, argv, Measure); }
