// While Start runs a row, a freed large block stays in the process (it is
// taken again warm, not faulted in afresh); once the row has ended, also
// through an error box, the memory goes back to the system as before.
#include <QTimer>

#include "WindowTestSupport.h"
#include "uOperationMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#endif

using namespace windowtest;

namespace {

#if defined(__GLIBC__) && !defined(QUORVANE_ADDRESS_SANITIZER)
void* volatile gSink = nullptr;  // keeps the block's allocation from being elided

// Whether a freed block of 8 MB is kept by the allocator (counted as free
// memory of its heap) instead of being given back to the system.
bool FreedBlockStays() {
  constexpr size_t kBytes = size_t(8) << 20;
  gSink = std::malloc(kBytes);
  if (!gSink) return false;
  std::memset(gSink, 1, kBytes);
  const size_t before = mallinfo2().fordblks;
  std::free(gSink);
  gSink = nullptr;
  return mallinfo2().fordblks >= before + kBytes;
}
#endif

}  // namespace

class OperationMemoryTest : public QObject {
  Q_OBJECT

 private slots:
  void KeptWhileTheRowRunsGivenBackAfterIt_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("n");
    QTest::addColumn<QString>("box");
    // The factorial pumps after its steps, where the check inside runs.
    QTest::newRow("n!") << 10 << "3104" << "996" << "200000" << "";
    QTest::newRow("division ending with a box") << 3 << "7" << "0" << "12" << "Division by zero";
  }

  void KeptWhileTheRowRunsGivenBackAfterIt() {
#if !defined(__GLIBC__)
    QSKIP("the scope changes nothing outside glibc");
#elif defined(QUORVANE_ADDRESS_SANITIZER)
    QSKIP("the sanitizer's allocator replaces glibc's: its settings and counts are not the ones used");
#else
    QFETCH(int, row);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, n);
    QFETCH(QString, box);
    FormHolder form;
    QVERIFY(!FreedBlockStays());
    EnterField(form, form->EditBigInt1, a);
    EnterField(form, form->EditBigInt2, b);
    EnterField(form, form->Editn, n);
    SelectOperation(form, row);
    bool checked = false;
    bool activeInside = false;
    bool staysInside = false;
    QTimer::singleShot(0, form, [&] {
      checked = true;
      activeInside = TOperationMemory::Active();
      staysInside = FreedBlockStays();
    });
    {
      MessageBoxCloser boxes;
      PressStart(form);
      QCOMPARE(boxes.Texts(), box.isEmpty() ? QStringList{} : QStringList{box});
    }
    if (box.isEmpty()) {
      QVERIFY(checked);
      QVERIFY(activeInside);
      QVERIFY(staysInside);
    }
    QVERIFY(!TOperationMemory::Active());
    QVERIFY(!FreedBlockStays());
#endif
  }
};

QTEST_MAIN(OperationMemoryTest)
#include "OperationMemoryTest.moc"
