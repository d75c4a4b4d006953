// How the results pane and fields a and b cope with a result line of N
// digits, measured through the real window on a real X server, with the
// measures the pane is built to meet: its memory per character, appending
// the line, a paint, a scroll step, keys inside the huge line, a resize, a
// text-height change, select all with "Länge Markierung", copying the line,
// the tools that move the number through field a and b, editing field a, and
// "random(a)" with its Abbruch. Steps run three times where they can be
// repeated; the median is reported.
//
//   pane_bench [digits ...]      default: 1000000 10000000
//   pane_bench power N           "2ⁿ" with n = N through the window: the
//                                 time, the line's ends, the peak memory
//   pane_bench random N          "random(a)" with n = N, and Abbruch
//   pane_bench fields N          fields a and b alone with N digits
//
// Run it on the display in DISPLAY; scripts/pane-bench.sh builds it and
// starts an Xvfb of its own when there is none.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "WindowBenchSupport.h"
#include "uResultsPane.h"

using namespace windowbench;

namespace {

// Resident and peak resident memory in bytes, from /proc/self/status.
double StatusBytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == key) {
      double kib = 0;
      status >> kib;
      return kib * 1024;
    }
    status.ignore(1 << 20, '\n');
  }
  return 0;
}
double Resident() { return StatusBytes("VmRSS:"); }
double Peak() { return StatusBytes("VmHWM:"); }

void Report(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  if (times.size() == 1) {
    std::printf("  %s %8.4f s\n", Label(what).c_str(), times[0]);
    return;
  }
  std::printf("  %s %8.4f s median of %zu (%.4f .. %.4f)\n", Label(what).c_str(), times[times.size() / 2],
              times.size(), times.front(), times.back());
}

void ReportBytes(const char* what, double bytesPerCharacter) {
  std::printf("  %s %8.3f bytes a character\n", Label(what).c_str(), bytesPerCharacter);
}

std::vector<double> Three(TForm1& form, const std::function<void()>& step) {
  std::vector<double> times;
  for (int i = 0; i < 3; ++i) times.push_back(Time(form, step));
  return times;
}

// Closes every message box that opens and counts them.
struct TBoxCounter {
  TBoxCounter() {
    FTimer.setInterval(20);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        std::printf("  (message box: %s)\n", box->text().toUtf8().constData());
        ++Count;
        box->accept();
      }
    });
    FTimer.start();
  }
  int Count = 0;
  QTimer FTimer;
};

// The number of 'digits' through fields a and b: the tools that move it,
// Start reading it, and editing field a that holds it.
void MeasureFields(TForm1& form, const std::string& digits) {
  const double characters = double(digits.size());
  // The number through fields a and b.
  StrToBig(ErgBig, digits);
  const double fieldBefore = Resident();
  Report("\"Ergebnis → a\"", {Time(form, [&] { form.BitBtnErgebnis_nach_a->click(); })});
  ReportBytes("field a memory (resident growth / characters)", (Resident() - fieldBefore) / characters);
  Report("\"a ↔ b\" (a read into aBig on the way)", {Time(form, [&] { form.BitBtnSwap_a_b->click(); })});
  Report("\"a ↔ b\" back", {Time(form, [&] { form.BitBtnSwap_a_b->click(); })});
  form.RadioGroupOps->Item(0)->click();  // "a + b"
  Report("Start \"a + b\" (field b read, the sum's line appended)", {Time(form, [&] { form.BitBtnBerechne->click(); })});

  QLineEdit* a = form.EditBigInt1;
  a->setFocus();
  QCoreApplication::processEvents();
  const double editBefore = Resident();
  Report("field a: Ctrl+A", {Time(form, [&] { QTest::keyClick(a, Qt::Key_A, Qt::ControlModifier); })});
  Report("field a: Backspace on all", {Time(form, [&] { QTest::keyClick(a, Qt::Key_Backspace); })});
  Report("field a: typing a digit", {Time(form, [&] { QTest::keyClick(a, Qt::Key_5); })});
  Report("field a: undo (twice, the text is back)", {Time(form, [&] {
           for (int i = 0; i < 2; ++i) {
             QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, QString(QChar(0x1a)));
             QCoreApplication::sendEvent(a, &undo);
           }
         })});
  if (a->text().size() != qsizetype(digits.size())) std::printf("  (field a: the undo did not bring the text back)\n");
  Report("field a: Ctrl+C on all", {Time(form, [&] { QTest::keyClick(a, Qt::Key_C, Qt::ControlModifier); })});
  Report("field a: Ctrl+V over all", {Time(form, [&] { QTest::keyClick(a, Qt::Key_V, Qt::ControlModifier); })});
  if (a->text().size() != qsizetype(digits.size())) std::printf("  (field a: the paste did not give the text)\n");
  a->setCursorPosition(int(digits.size() / 2));
  Report("field a: typing a digit in the middle", Three(form, [&] { QTest::keyClick(a, Qt::Key_7); }));
  Report("field a: Backspace in the middle", Three(form, [&] { QTest::keyClick(a, Qt::Key_Backspace); }));
  QTest::keyClick(a, Qt::Key_End);
  Report("field a: typing a digit at the end", Three(form, [&] { QTest::keyClick(a, Qt::Key_7); }));
  ReportBytes("field a memory growth by these edits", (Resident() - editBefore) / characters);
}

void Measure(long digits) {
  std::printf("%ld digits\n", digits);
  TForm1 form;
  ShowActive(form);
  TBoxCounter boxes;
  TResultsPane* pane = form.MemoErgebnisse;
  form.AppendLine("3104 + 996 = 4100");
  QCoreApplication::processEvents();

  std::string copy = "x = ";  // kept for the checks
  copy.reserve(size_t(digits) + 4);
  for (long i = 0; i < digits; ++i) copy += char('1' + i % 9);
  const double before = Resident();
  std::string text = copy;

  // The row's line goes in as it was built (moved, as the rows do).
  Report("appending the line (and painting it)", {Time(form, [&] {
           form.AppendLine(std::move(text));
           form.AppendLine("y");
         })});
  // The line's own text, moved into the pane, and what the pane adds to it.
  ReportBytes("pane memory (resident growth / characters)", (Resident() - before) / double(digits));

  QScrollBar* bar = pane->verticalScrollBar();
  Report("a paint of the pane", Three(form, [&] { pane->viewport()->repaint(); }));
  Report("scroll step up (one row)", Three(form, [&] { bar->setValue(bar->value() - 1); }));
  Report("scroll bar to the top", Three(form, [&] {
           bar->setValue(0);
           QCoreApplication::processEvents();
           bar->setValue(bar->maximum() / 2);
         }));
  Report("scroll bar to the end", Three(form, [&] { bar->setValue(bar->maximum()); }));
  QComboBox* combo = form.ComboBoxTextHoehe;
  std::vector<double> font;
  for (int i = 0; i < 3; ++i) font.push_back(Time(form, [&] { combo->setCurrentIndex(i % 2 == 0 ? 8 : 1); }));
  Report("text height through the selector", font);
  const int w = form.width();
  std::vector<double> width;
  for (int i = 0; i < 3; ++i) width.push_back(Time(form, [&] { form.resize(i % 2 == 0 ? w + 120 : w, form.height()); }));
  Report("window width", width);

  pane->setFocus();
  const qsizetype middle = 4 + digits / 2;
  pane->SetSelection(middle, middle);
  QCoreApplication::processEvents();
  Report("a key typed in the middle of the long line", Three(form, [&] { QTest::keyClick(pane, Qt::Key_7); }));
  Report("cursor Right in the middle of the long line", Three(form, [&] { QTest::keyClick(pane, Qt::Key_Right); }));
  Report("cursor Down in the middle of the long line", Three(form, [&] { QTest::keyClick(pane, Qt::Key_Down); }));
  for (int i = 0; i < 3; ++i) QTest::keyClick(pane, Qt::Key_Up);
  for (int i = 0; i < 3; ++i) QTest::keyClick(pane, Qt::Key_Left);
  Report("Backspace in the middle of the long line", Three(form, [&] { QTest::keyClick(pane, Qt::Key_Backspace); }));
  Report("Ctrl+Z in the middle of the long line", Three(form, [&] {
           QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
         }));
  for (int i = 0; i < 3; ++i) QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
  Report("Ctrl+End", Three(form, [&] {
           QTest::keyClick(pane, Qt::Key_Home, Qt::ControlModifier);
           QTest::keyClick(pane, Qt::Key_End, Qt::ControlModifier);
         }));
  Report("select all, then \"Länge Markierung\"", Three(form, [&] {
           pane->setFocus();
           QTest::keyClick(pane, Qt::Key_A, Qt::ControlModifier);
           form.BitBtnLenMarkierung->click();
         }));
  std::vector<double> clip;
  for (int i = 0; i < 3; ++i) {
    const qsizetype start = pane->Text().LineStart(1);
    pane->SetSelection(start, start + pane->Text().LineLength(1));
    clip.push_back(Time(form, [&] {
      pane->copy();
      if (QGuiApplication::clipboard()->text().size() != qsizetype(digits) + 4) std::printf("  (copy: wrong text)\n");
    }));
  }
  Report("copying the line to the clipboard and reading it", clip);
  QGuiApplication::clipboard()->clear();
  if (pane->Text().Mid(1, 0, pane->Text().LineLength(1)) != QLatin1String(copy.data(), qsizetype(copy.size())))
    std::printf("  (the long line did not come back as it was)\n");

  MeasureFields(form, copy.substr(4));
  std::printf("  peak resident memory %.2f GB, %d message boxes\n", Peak() / 1e9, boxes.Count);
}

// "2ⁿ" through the window: how long until the line is shown, its ends, no
// box, the peak memory.
void MeasurePower(long n) {
  std::printf("2^n, n = %ld\n", n);
  TForm1 form;
  ShowActive(form);
  TBoxCounter boxes;
  form.Editn->setText(QString::number(n));
  form.RadioGroupOps->Item(6)->click();
  form.Editn->setFocus();
  QCoreApplication::processEvents();
  Report("Start until the line is shown", {Time(form, [&] { form.BitBtnBerechne->click(); })});
  const TPaneText& text = form.MemoErgebnisse->Text();
  const qsizetype line = text.LineCount() - 2;
  const qsizetype length = text.LineLength(line);
  std::printf("  line %lld characters: %s ... %s\n", (long long)length, text.Mid(line, 0, 30).toUtf8().constData(),
              text.Mid(line, length - 18, 18).toUtf8().constData());
  form.MemoErgebnisse->setFocus();
  Report("a paint of the pane", Three(form, [&] { form.MemoErgebnisse->viewport()->repaint(); }));
  std::printf("  peak resident memory %.2f GB, %d message boxes\n", Peak() / 1e9, boxes.Count);
}

// "random(a)" through the window: all lines shown, and Abbruch on a list too
// long to finish.
void MeasureRandom(long n) {
  std::printf("random(a), n = %ld\n", n);
  TForm1 form;
  ShowActive(form);
  form.EditBigInt1->setText(QStringLiteral("1000000000000"));
  form.Editn->setText(QString::number(n));
  form.RadioGroupOps->Item(27)->click();
  form.Editn->setFocus();
  QCoreApplication::processEvents();
  form.EditBigInt1->setFocus();  // n is read on the way
  QCoreApplication::processEvents();
  std::vector<double> all;
  for (int i = 0; i < 3; ++i) {
    form.BitBtnClear->click();
    all.push_back(Time(form, [&] { form.BitBtnBerechne->click(); }));
    if (form.MemoErgebnisse->Text().LineCount() != n + 2) std::printf("  (wrong number of lines)\n");
  }
  Report("all lines shown", all);
  // The same draws and texts without the window, for the share of the pane.
  std::vector<double> bare;
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer t;
    t.start();
    TRegFeld value, bound;
    StrToBig(bound, "1000000000000");
    BigSeedFromClock(value);
    std::string number, block;
    for (long k = 0; k < n; ++k) {
      BigRandomNext(value, value, bound);
      BigToStr(number, value);
      block += number;
      block += '\n';
    }
    bare.push_back(Seconds(t));
  }
  Report("the draws and their texts alone", bare);

  form.Editn->setText(QStringLiteral("2000000000"));
  form.Editn->setFocus();
  QCoreApplication::processEvents();
  form.EditBigInt1->setFocus();
  QCoreApplication::processEvents();
  // The click waits for the list's next look at the events: how late the
  // click's timer fires, and how long the list then takes to stop.
  std::vector<double> abort;
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer started;
    QElapsedTimer clicked;
    double late = 0;
    constexpr int kClickAfterMs = 300;
    form.BitBtnClear->click();
    started.start();
    QTimer::singleShot(kClickAfterMs, &form, [&] {
      late = Seconds(started) - kClickAfterMs * 1e-3;
      form.Abbruch->click();
      clicked.start();
    });
    form.BitBtnBerechne->click();
    abort.push_back(late + Seconds(clicked));
  }
  Report("Abbruch until the list has stopped", abort);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode == "power" || mode == "random" || mode == "fields") {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    const long n = std::stol(argv[2]);
    if (mode == "power") {
      MeasurePower(n);
    } else if (mode == "random") {
      MeasureRandom(n);
    } else {
      std::printf("fields a and b, %ld digits\n", n);
      TForm1 form;
      ShowActive(form);
      std::string digits;
      digits.reserve(size_t(n));
      for (long i = 0; i < n; ++i) digits += char('1' + i % 9);
      MeasureFields(form, digits);
      std::printf("  peak resident memory %.2f GB\n", Peak() / 1e9);
    }
    return 0;
  }
  return RunForSizes(argc, argv, Measure);
}
