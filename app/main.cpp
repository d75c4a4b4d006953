// The program: start-up of the test bench window.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QIcon>
#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "mBigIntDefUndTest.h"
#include "uNumberTexts.h"

namespace {

// Exceptions must not cross Qt's own frames, so every handler of the window
// catches at its edge. This is the last net for anything that still gets
// here: the program shows it and goes on.
class TApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* e) override {
    try {
      return QApplication::notify(receiver, e);
    } catch (...) {
      ShowUncaughtError(std::current_exception());
      return false;
    }
  }
};

// The number texts use the separators of the user's regional settings.
void LoadFormatSettings() {
  const QLocale locale;
  FormatSettings.DecimalSeparator = locale.decimalPoint().toStdString();
  FormatSettings.ThousandSeparator = locale.groupSeparator().toStdString();
}

bool HasDisplay() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  const auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
#else
  return true;
#endif
}

void DescribeProgram() {
  QCoreApplication::setApplicationName(QStringLiteral("quorvane"));
  QCoreApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
}

// --help and --version answer and end the program (QCommandLineParser exits);
// an unknown option ends it with a message and status 1.
void ParseCommandLine(const QCoreApplication& app) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Test bench of a decimal big-integer library: type two long integers, pick one of 35 "
      "operations and press Start."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.process(app);
}

QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/quorvane-%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace

int main(int argc, char** argv) {
  DescribeProgram();
  if (!HasDisplay()) {
    // Without a display the command line is still answered.
    const QCoreApplication core(argc, argv);
    ParseCommandLine(core);
    std::fprintf(stderr,
                 "quorvane: there is no display to open the window on (neither DISPLAY nor "
                 "WAYLAND_DISPLAY is set).\nRun it in a desktop session, or over ssh -X.\n");
    return 2;
  }
  TApplication app(argc, argv);
  ParseCommandLine(app);
  QApplication::setApplicationName(QStringLiteral("Quorvane"));
  QGuiApplication::setDesktopFileName(QStringLiteral("quorvane"));
  QApplication::setWindowIcon(ProgramIcon());
  LoadFormatSettings();

  auto* form = new TForm1();
  form->show();
  form->activateWindow();  // a bare X server has no window manager to do it
  const int result = app.exec();
  delete form;
  return result;
}
