// Numbers saved to files and loaded from them through the window's context
// menus, and the busy pointer while a command or a tool runs.
#include <QTemporaryDir>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

#include "WindowTestSupport.h"

using namespace windowtest;

namespace {

QByteArray FileContents(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
  return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& contents) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(contents), contents.size());
}

// The file dialog answers with this path, and counts how often it was asked.
struct PathChooser {
  QString Path;
  QList<int> Asked;  // the TFileChoice of each call
  void InstallIn(TForm1* form) {
    form->ChooseFilePath = [this](TForm1::TFileChoice choice) {
      Asked << int(choice);
      return Path;
    };
  }
};

// A number of n digits without a pattern of nine: 3^k's digits would do, but
// building them costs; these are cheap and still differ from limb to limb.
QByteArray ManyDigits(qsizetype n) {
  QByteArray digits(n, '0');
  uint32_t x = 12345;
  for (qsizetype i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    digits[i] = char('0' + (x >> 16) % 10);
  }
  digits[0] = '7';
  return digits;
}

// The context menu that a right click on w opens, with the texts of its
// entries ("-" for a separator); the menu is closed again. A scroll area
// gets the click on its viewport.
QStringList ContextMenuEntries(QWidget* w) {
  if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) w = area->viewport();
  QContextMenuEvent event(QContextMenuEvent::Mouse, w->rect().center(), w->mapToGlobal(w->rect().center()));
  QCoreApplication::sendEvent(w, &event);
  QStringList entries;
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (!menu) return {"<no menu>"};
  for (QAction* a : menu->actions()) entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
  menu->close();
  return entries;
}

// Restores the file size limit and SIGXFSZ at scope end.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &FOld);
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails instead
    rlimit limit = FOld;
    limit.rlim_cur = bytes;
    FSet = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldHandler);
  }
  bool IsSet() const { return FSet; }

 private:
  rlimit FOld{};
  void (*FOldHandler)(int) = nullptr;
  bool FSet = false;
};

}  // namespace

class NumberFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
  }

  // Saved from ErgBig, loaded into field a or b, read back when the focus
  // leaves the field: the same number, and the file holds BigToStr's text.
  void SaveAndLoadRoundTrip_data() {
    QTest::addColumn<TRegFeld>("result");
    QTest::addColumn<bool>("intoB");
    QTest::newRow("negative, several limbs") << Num("-1234567890123456789012") << false;
    QTest::newRow("zero") << BigConst[0] << true;
    QTest::newRow("leading zero limbs") << TRegFeld{5, 0, 0} << false;
    QTest::newRow("negative top limb over zero limbs") << TRegFeld{0, 0, -3} << true;
    QTest::newRow("ten million digits") << Num(ManyDigits(10000000).constData()) << false;
  }
  void SaveAndLoadRoundTrip() {
    QFETCH(TRegFeld, result);
    QFETCH(bool, intoB);
    FormHolder form;
    PathChooser chooser{FDir->filePath("number.txt"), {}};
    chooser.InstallIn(form);
    MessageBoxCloser boxes;

    ErgBig = result;
    form->ActionErgebnisSpeichern->trigger();
    QCOMPARE(FileContents(chooser.Path), DecText(result).toLatin1());

    QLineEdit* field = intoB ? form->EditBigInt2 : form->EditBigInt1;
    (intoB ? form->ActionZahlLadenB : form->ActionZahlLadenA)->trigger();
    QCOMPARE(field->text(), DecText(result));
    QVERIFY(field->hasFocus());
    form->BitBtnBerechne->setFocus(Qt::TabFocusReason);
    QCOMPARE(DecText(intoB ? bBig : aBig), DecText(result));
    QCOMPARE(boxes.Texts(), QStringList());
    QCOMPARE(chooser.Asked, (QList<int>{int(TForm1::TFileChoice::SaveResult), int(TForm1::TFileChoice::LoadNumber)}));
  }

  // Texts written by hand: a sign, blanks around, a final line break, leading
  // zeros. The field gets the minus sign and the digits as they stand.
  void LoadsDecimalText_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("fieldText");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << QByteArray("123456789012") << "123456789012" << "123456789012";
    QTest::newRow("final line break") << QByteArray("42\n") << "42" << "42";
    QTest::newRow("CR LF") << QByteArray("-42\r\n") << "-42" << "-42";
    QTest::newRow("blanks around") << QByteArray(" \t-7  \n") << "-7" << "-7";
    QTest::newRow("plus sign") << QByteArray("+1234567890") << "1234567890" << "1234567890";
    QTest::newRow("leading zeros") << QByteArray("-000000000000123") << "-000000000000123" << "-123";
    QTest::newRow("minus zero") << QByteArray("-0") << "-0" << "0";
  }
  void LoadsDecimalText() {
    QFETCH(QByteArray, contents);
    QFETCH(QString, fieldText);
    QFETCH(QString, value);
    FormHolder form;
    PathChooser chooser{FDir->filePath("in.txt"), {}};
    chooser.InstallIn(form);
    WriteFile(chooser.Path, contents);
    MessageBoxCloser boxes;
    form->ActionZahlLadenA->trigger();
    QCOMPARE(form->EditBigInt1->text(), fieldText);
    form->BitBtnBerechne->setFocus(Qt::TabFocusReason);
    QCOMPARE(DecText(aBig), value);
    QCOMPARE(boxes.Texts(), QStringList());
  }

  // Not a number: the field's own message, the field and aBig as they were.
  void BadFileLeavesTheField_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("blanks only") << QByteArray("  \n");
    QTest::newRow("letter") << QByteArray("12a");
    QTest::newRow("blank inside") << QByteArray("1 2");
    QTest::newRow("two lines") << QByteArray("1\n2\n");
    QTest::newRow("sign alone") << QByteArray("-");
    QTest::newRow("two signs") << QByteArray("--5");
    QTest::newRow("decimal point") << QByteArray("1.5");
    QTest::newRow("bad character far in") << ManyDigits(3000000) + "x";
  }
  void BadFileLeavesTheField() {
    QFETCH(QByteArray, contents);
    FormHolder form;
    PathChooser chooser{FDir->filePath("bad.txt"), {}};
    chooser.InstallIn(form);
    WriteFile(chooser.Path, contents);
    EnterField(form, form->EditBigInt1, "55");
    MessageBoxCloser boxes;
    form->ActionZahlLadenA->trigger();
    QCOMPARE(boxes.Texts(), QStringList{"Fehler im Term !"});
    QCOMPARE(form->EditBigInt1->text(), QString("55"));
    QCOMPARE(aBig, Num("55"));
  }

  // Refused before reading when the memory left is too small, or when the
  // file cannot be opened; the field stays as it was.
  void LoadRefusals() {
    FormHolder form;
    PathChooser chooser{FDir->filePath("big.txt"), {}};
    chooser.InstallIn(form);
    WriteFile(chooser.Path, "123456");
    form->AvailableMemory = [] { return int64_t(10); };
    MessageBoxCloser boxes;
    form->ActionZahlLadenB->trigger();
    chooser.Path = FDir->filePath("missing.txt");
    form->ActionZahlLadenB->trigger();
    QCOMPARE(boxes.Texts().size(), 2);
    QVERIFY2(boxes.Texts()[0].startsWith("Die Datei ist zu groß für den Speicher: 6 Zeichen"), qPrintable(boxes.Texts()[0]));
    QVERIFY2(boxes.Texts()[1].startsWith("Die Datei lässt sich nicht lesen: "), qPrintable(boxes.Texts()[1]));
    QCOMPARE(form->EditBigInt2->text(), QString("996"));
  }

  // A cancelled dialog does nothing.
  void CancelledDialog() {
    FormHolder form;
    PathChooser chooser{QString(), {}};
    chooser.InstallIn(form);
    MessageBoxCloser boxes;
    form->ActionErgebnisSpeichern->trigger();
    form->ActionZahlLadenA->trigger();
    QCOMPARE(chooser.Asked.size(), 2);
    QCOMPARE(boxes.Texts(), QStringList());
    QCOMPARE(form->EditBigInt1->text(), QString("3104"));
    QCOMPARE(QDir(FDir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
  }

  // A write that fails keeps the old file under the target's name, leaves no
  // temporary file behind and says why.
  void FailedWriteLeavesTheTarget_data() {
    QTest::addColumn<bool>("sizeLimit");
    QTest::newRow("folder not writable") << false;
    QTest::newRow("file size limit midway") << true;
  }
  void FailedWriteLeavesTheTarget() {
    QFETCH(bool, sizeLimit);
    if (!sizeLimit && geteuid() == 0) QSKIP("root writes into any folder");
    FormHolder form;
    PathChooser chooser{FDir->filePath("target.txt"), {}};
    chooser.InstallIn(form);
    WriteFile(chooser.Path, "old number");
    ErgBig = Num(ManyDigits(1000000).constData());
    MessageBoxCloser boxes;
    {
      // The limit cuts the write after 64 KiB, several pieces in.
      FileSizeLimit limit(sizeLimit ? 65536 : RLIM_INFINITY);
      QVERIFY(limit.IsSet());
      if (!sizeLimit) QVERIFY(QFile::setPermissions(FDir->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
      form->ActionErgebnisSpeichern->trigger();
      QFile::setPermissions(FDir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QCOMPARE(boxes.Texts().size(), 1);
    QVERIFY2(boxes.Texts()[0].startsWith("Ergebnis nicht gespeichert: "), qPrintable(boxes.Texts()[0]));
    QVERIFY2(boxes.Texts()[0].size() > QString("Ergebnis nicht gespeichert: ").size(), "a reason is given");
    QCOMPARE(FileContents(chooser.Path), QByteArray("old number"));
    QCOMPARE(QDir(FDir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList{"target.txt"});
  }

  // The commands sit in the context menus after the standard entries; Ctrl+S
  // in the pane saves.
  void ContextMenusAndShortcut() {
    FormHolder form;
    const QStringList pane = ContextMenuEntries(form->MemoErgebnisse);
    QVERIFY2(pane.size() > 2, qPrintable(pane.join('|')));
    QCOMPARE(pane.mid(pane.size() - 2), (QStringList{"-", "Ergebnis speichern …"}));
    for (QLineEdit* field : {form->EditBigInt1, form->EditBigInt2}) {
      const QStringList entries = ContextMenuEntries(field);
      QVERIFY2(entries.size() > 2, qPrintable(entries.join('|')));
      QCOMPARE(entries.mid(entries.size() - 2), (QStringList{"-", "Zahl aus Datei laden …"}));
    }
    // The other fields keep their menus as they were.
    QVERIFY(!ContextMenuEntries(form->Editn).contains("Zahl aus Datei laden …"));

    PathChooser chooser{FDir->filePath("shortcut.txt"), {}};
    chooser.InstallIn(form);
    ErgBig = Num("-98765");
    form->MemoErgebnisse->setFocus();
    QTest::keyClick(form->MemoErgebnisse, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(FileContents(chooser.Path), QByteArray("-98765"));
    // Elsewhere Ctrl+S is no command of the window.
    form->Editk->setFocus();
    QTest::keyClick(form->Editk, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(chooser.Asked.size(), 1);
  }

  // The busy pointer while a row runs (seen from inside its event pump), the
  // normal one over a message box, and none left after each way out: done,
  // stopped with Abbruch, an error box, a tool, a failed load.
  void BusyPointer() {
    FormHolder form;
    QVERIFY(!QApplication::overrideCursor());

    // Stopped: 2ⁿ with the largest n pumps events; the first pump looks at
    // the pointer and clicks Abbruch.
    SelectOperation(form, 6);
    EnterField(form, form->Editn, "2147483647");
    int during = -1;
    QTimer::singleShot(0, form, [&] {
      during = QApplication::overrideCursor() ? int(QApplication::overrideCursor()->shape()) : -1;
      form->Abbruch->click();
    });
    PressStart(form);
    QCOMPARE(during, int(Qt::BusyCursor));
    QVERIFY(!QApplication::overrideCursor());

    // Done.
    SelectOperation(form, 0);
    PressStart(form);
    QVERIFY(!QApplication::overrideCursor());

    // An error box: "a div b" with b = 0. Over the box the pointer is normal.
    EnterField(form, form->EditBigInt2, "0");
    SelectOperation(form, 3);
    int overBox = -2;
    QStringList boxTexts;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      overBox = QApplication::overrideCursor() ? int(QApplication::overrideCursor()->shape()) : -1;
      boxTexts << box->text();
      box->button(QMessageBox::Ok)->click();
    });
    poll.start(1);
    PressStart(form);
    poll.stop();
    QCOMPARE(boxTexts, QStringList{"Division by zero"});
    QCOMPARE(overBox, -1);
    QVERIFY(!QApplication::overrideCursor());

    // A tool, a load that fails, a save.
    QTest::mouseClick(form->BitBtnLenErgebnis, Qt::LeftButton);
    QVERIFY(!QApplication::overrideCursor());
    PathChooser chooser{FDir->filePath("x.txt"), {}};
    chooser.InstallIn(form);
    WriteFile(chooser.Path, "x");
    {
      MessageBoxCloser boxes;
      form->ActionZahlLadenA->trigger();
      QCOMPARE(boxes.Texts(), QStringList{"Fehler im Term !"});
    }
    QVERIFY(!QApplication::overrideCursor());
    form->ActionErgebnisSpeichern->trigger();
    QVERIFY(!QApplication::overrideCursor());
  }

 private:
  std::unique_ptr<QTemporaryDir> FDir;
};

QTEST_MAIN(NumberFilesTest)
#include "NumberFilesTest.moc"
