// Helpers of the benchmarks that time the real window on an X server.
#pragma once

#include <QtTest>
#include <QtWidgets>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "mBigIntDefUndTest.h"

namespace windowbench {

inline double Seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) * 1e-9; }

// Runs the step, lets every posted event through and paints what changed, so
// the time is what a user waits for.
inline double Time(TForm1& form, const std::function<void()>& step) {
  QElapsedTimer t;
  t.start();
  step();
  QCoreApplication::processEvents();
  form.repaint();
  QCoreApplication::processEvents();
  return Seconds(t);
}

// The label padded to a column, counting characters rather than bytes.
inline std::string Label(const char* what) {
  constexpr int kWidth = 52;
  const int length = int(QString::fromUtf8(what).size());
  return std::string(what) + std::string(size_t(std::max(kWidth - length, 1)), ' ');
}

// Shows the window and waits until it is active, as a user finds it.
inline void ShowActive(TForm1& form) {
  form.show();
  form.activateWindow();
  if (!QTest::qWaitForWindowActive(&form)) std::printf("  (the window did not become active)\n");
}

// The benchmark's main: measure runs once for each number of digits given on
// the command line, by default a million and ten million. Lines go out at
// once, so a long run shows its progress.
inline int RunForSizes(int argc, char** argv, void (*measure)(long digits)) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QApplication app(argc, argv);
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::stol(argv[i]));
  if (sizes.empty()) sizes = {1000000, 10000000};
  for (long n : sizes) measure(n);
  return 0;
}

}  // namespace windowbench
