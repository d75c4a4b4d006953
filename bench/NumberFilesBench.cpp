// A huge result saved to a file and loaded back into field a through the
// window: the times of "Ergebnis speichern …", "Zahl aus Datei laden …" and
// of leaving field a (its exit handling reads the number), and the memory
// each step takes beyond what the process held before it (the peak of the
// resident set, reset before each step).
//
//   number_files_bench [n [folder]]    the result 2^n, default n = 2147483647
//                                      (646456994 digits); the file goes into
//                                      folder (default: the temporary folder)
//
// Offscreen is enough (QT_QPA_PLATFORM=offscreen): the field paints only the
// characters in view. Needs about 3 GB of memory and the file's size on disk.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <fstream>
#include <string>

#include "WindowBenchSupport.h"

using namespace windowbench;

namespace {

// The resident set now and its peak, in MiB (Linux).
double ProcMiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::string(key).size())) / 1024.0;
  return -1;
}

void ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

void Step(TForm1& form, const char* what, const std::function<void()>& step) {
  const double before = ProcMiB("VmRSS:");
  ResetPeak();
  const double seconds = Time(form, step);
  std::printf("  %s %8.2f s, peak %7.0f MiB above the %7.0f MiB before\n", Label(what).c_str(), seconds,
              ProcMiB("VmHWM:") - before, before);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QApplication app(argc, argv);
  const int32_t n = argc > 1 ? int32_t(std::stol(argv[1])) : 2147483647;
  const QString path = QDir(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath())
                           .filePath(QStringLiteral("number_files_bench.txt"));

  TForm1 form;
  ShowActive(form);
  form.ChooseFilePath = [&](TForm1::TFileChoice) { return path; };

  bool never = false;
  QElapsedTimer t;
  t.start();
  BigPowerOf2(ErgBig, n, never);
  std::printf("2^%d: %zu limbs (%.0f MiB), computed in %.1f s\n", n, ErgBig.size(),
              double(ErgBig.size()) * 4 / 1048576, Seconds(t));

  Step(form, "Ergebnis speichern …", [&] { form.ActionErgebnisSpeichern->trigger(); });
  std::printf("  file: %lld bytes\n", static_cast<long long>(QFileInfo(path).size()));
  Step(form, "Zahl aus Datei laden … into field a", [&] { form.ActionZahlLadenA->trigger(); });
  Step(form, "leaving field a (aBig read)", [&] { form.BitBtnBerechne->setFocus(Qt::TabFocusReason); });
  std::printf("  aBig %s ErgBig\n", aBig == ErgBig ? "equals" : "DIFFERS FROM");
  QFile::remove(path);
  return aBig == ErgBig ? 0 : 1;
}
