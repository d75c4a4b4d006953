// Results too large for memory: the operation ends with one message box, and
// the window and its state stay usable.
//
// The failure is real, not simulated: while the command runs, the process's
// address space is limited to what it uses plus a small margin, so the
// library's allocations fail the way they would on a full machine.
#include <sys/resource.h>

#include <fstream>
#include <string>

#include "WindowTestSupport.h"

using namespace windowtest;

namespace {

// The process's virtual size in bytes, from /proc/self/status.
rlim_t VirtualSize() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmSize:") {
      rlim_t kib = 0;
      status >> kib;
      return kib * 1024;
    }
    status.ignore(1 << 20, '\n');
  }
  return 0;
}

// While it lives, the address space may grow by margin bytes only.
//
// Qt's raster engine fills large areas on a pool of threads that end after
// 30 s without work. A new one needs stack room the limit does not leave, and
// Qt then waits for it for ever: so the window is painted once just before,
// which keeps the pool's threads alive through the short limited stretch (on
// a loaded machine the test before can take longer than 30 s without a paint).
class AddressSpaceLimit {
 public:
  AddressSpaceLimit(QWidget* window, rlim_t margin) {
    window->grab();
    getrlimit(RLIMIT_AS, &FSaved);
    rlimit limited = FSaved;
    limited.rlim_cur = VirtualSize() + margin;
    if (FSaved.rlim_max != RLIM_INFINITY && limited.rlim_cur > FSaved.rlim_max) limited.rlim_cur = FSaved.rlim_max;
    FActive = VirtualSize() > 0 && setrlimit(RLIMIT_AS, &limited) == 0;
  }
  ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &FSaved); }
  AddressSpaceLimit(const AddressSpaceLimit&) = delete;
  AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;
  bool Active() const { return FActive; }

 private:
  rlimit FSaved{};
  bool FActive = false;
};

// Enough for the window's own small allocations while the command pumps
// events, far too little for the results below.
constexpr rlim_t kMargin = 24u << 20;

}  // namespace

class MemoryExhaustionTest : public QObject {
  Q_OBJECT

 private slots:
  void ResultBeyondMemoryEndsWithOneBoxAndTheWindowGoesOn_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("a");
    QTest::newRow("2^n") << 6 << "3104";
    QTest::newRow("a^n, a of a thousand digits") << 8 << QString(1000, QLatin1Char('7'));
    QTest::newRow("n!") << 10 << "3104";
    QTest::newRow("nCr(n, n/2)") << 11 << "3104";
  }

  void ResultBeyondMemoryEndsWithOneBoxAndTheWindowGoesOn() {
#ifdef QUORVANE_ADDRESS_SANITIZER
    QSKIP("the sanitizer's allocator reserves its memory up front and reports exhaustion itself");
#endif
    QFETCH(int, row);
    QFETCH(QString, a);
    FormHolder form;
    EnterField(form, form->EditBigInt1, a);
    EnterField(form, form->Editn, "2147483647");
    EnterField(form, form->Editk, "1073741823");
    ErgBig = BigConst[5];
    SelectOperation(form, row);
    {
      MessageBoxCloser boxes;
      AddressSpaceLimit limit(form, kMargin);
      QVERIFY(limit.Active());
      PressStart(form);
      QCOMPARE(boxes.Texts(), QStringList{"Out of memory"});
    }
    // The offscreen platform gives the activation back to no window when the
    // box closes; a window manager gives it to the window.
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
    // Nothing written, nothing stored, and the window computes on.
    QVERIFY(PaneLines(form).isEmpty());
    QCOMPARE(ErgBig, BigConst[5]);
    QVERIFY(!AbbruchFlag);
    EnterField(form, form->EditBigInt1, "3104");
    QCOMPARE(aBig, TRegFeld{3104});
    SelectOperation(form, 0);
    PressStart(form);
    QCOMPARE(PaneLines(form), QStringList{"3104 + 996 = 4100"});
    SelectOperation(form, 10);
    EnterField(form, form->Editn, "12");
    QCOMPARE(nInt, 12);
    PressStart(form);
    QCOMPARE(PaneLines(form), (QStringList{"3104 + 996 = 4100", "12! = 479001600"}));
  }

  // A result that fits but whose line the pane cannot hold in the memory
  // left: the same box, and the pane keeps its earlier lines.
  void LineBeyondMemoryEndsWithOneBox() {
#ifdef QUORVANE_ADDRESS_SANITIZER
    QSKIP("the sanitizer's allocator reserves its memory up front and reports exhaustion itself");
#endif
    FormHolder form;
    const std::string line(4 * kMargin, '7');
    form->OperationRows()[0] = [&line](TRowServices& f, const TOperandTexts&) {
      f.AppendLine("before");
      f.AppendLine(line);
    };
    {
      MessageBoxCloser boxes;
      AddressSpaceLimit limit(form, kMargin);
      QVERIFY(limit.Active());
      PressStart(form);
      QCOMPARE(boxes.Texts(), QStringList{"Out of memory"});
    }
    QCOMPARE(PaneLines(form), QStringList{"before"});
    form->OperationRows()[0] = [](TRowServices& f, const TOperandTexts&) { f.AppendLine("after"); };
    PressStart(form);
    QCOMPARE(PaneLines(form), (QStringList{"before", "after"}));
  }
};

QTEST_MAIN(MemoryExhaustionTest)
#include "MemoryExhaustionTest.moc"
