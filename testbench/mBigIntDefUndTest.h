// The test bench window: five input fields, the 35 operations, the command
// and tool buttons and the results pane. The test-bench state its handlers
// and the rows share is in uBenchState.h; the operations and their rows in
// OperationRows.h.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "OperationRows.h"
#include "uBenchState.h"
#include "uBigIntCore.h"
#include "uFieldReaders.h"
#include "uKeyFilter.h"
#include "uRadioGroup.h"
#include "uResultsPane.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TForm1 : public QWidget, public TRowServices {
  Q_OBJECT

 public:
  TForm1();
  ~TForm1() override;

  // Controls, named as in the layout (each one's objectName is its name).
  QLineEdit* EditBigInt1;
  QLineEdit* EditBigInt2;
  QLabel* LabelaBig;
  QLabel* LabelbBig;
  QLineEdit* Editn;
  QLineEdit* Editk;
  QLabel* LabelnInt;
  QLabel* LabelkInt;
  QPushButton* BitBtn10HochnNacha;
  QPushButton* BitBtnSwap_a_b;
  TRadioGroup* RadioGroupOps;
  QPushButton* BitBtnBerechne;
  QLabel* LabelRechenzeit;
  QPushButton* NormiereErgebnis;
  QLineEdit* EditDezimalen;
  QLabel* LabelDezimalen;
  QPushButton* Abbruch;
  QPushButton* BitBtnErgebnis_nach_a;
  QPushButton* BitBtnLenErgebnis;
  QPushButton* BitBtnLenMarkierung;
  QLabel* LabelTextHoehe;
  QComboBox* ComboBoxTextHoehe;
  QPushButton* BitBtnClear;
  TResultsPane* MemoErgebnisse;
  // The context-menu commands: "Ergebnis speichern …" on the pane (Ctrl+S
  // while it has the focus), "Zahl aus Datei laden …" on fields a and b.
  QAction* ActionErgebnisSpeichern;
  QAction* ActionZahlLadenA;
  QAction* ActionZahlLadenB;

  // The file a command works on, as the user picks it in the standard file
  // dialog; an empty text when the dialog is cancelled. Tests put in their own.
  enum class TFileChoice { SaveResult, LoadNumber };
  std::function<QString(TFileChoice)> ChooseFilePath;
  // The memory still free for a number loaded from a file, in bytes (-1: not
  // known).
  std::function<int64_t()> AvailableMemory;

  // Services of the window to the operation rows (see OperationRows.h).
  void AppendLine(const std::string& utf8Line) override;
  void AppendLine(std::string&& utf8Line) override;
  void RunTimed(const std::function<void()>& call) override;
  void ShowMessageBox(const std::string& utf8Text) override;
  void PumpEvents() override;

  // The rows the Start command dispatches on, taken from OperationTable() at
  // creation; tests put in their own.
  TOperationRows& OperationRows() { return FRows; }
  // True while a Start command runs (possibly nested in an event pump).
  bool IsBusy() const { return FBusyDepth > 0; }

  // Handlers of the window.
  void FormCreate(QObject* Sender);
  void FormResize(QObject* Sender);
  void FormActivate(QObject* Sender);
  void ComboBoxTextHoeheChange(QObject* Sender);
  void BitBtnBerechneClick(QObject* Sender);
  void AbbruchClick(QObject* Sender);

  // The result tools (mBigIntDefUndTestTools.cpp).
  void BitBtnErgebnis_nach_aClick(QObject* Sender);
  void BitBtn10HochnNachaClick(QObject* Sender);
  void BitBtnSwap_a_bClick(QObject* Sender);
  void NormiereErgebnisClick(QObject* Sender);
  void BitBtnLenErgebnisClick(QObject* Sender);
  void BitBtnLenMarkierungClick(QObject* Sender);
  void BitBtnClearClick(QObject* Sender);
  // The numbers in files.
  void ErgebnisSpeichernClick(QObject* Sender);
  void ZahlLadenClick(QLineEdit* Field);

  void EditBigInt1Exit(QObject* Sender);
  void EditBigInt1KeyDown(QObject* Sender, uint16_t& Key, TShiftState Shift);
  void EditBigInt1KeyPress(QObject* Sender, uint32_t& Key);
  void EditBigInt2Exit(QObject* Sender);
  void EditBigInt2KeyDown(QObject* Sender, uint16_t& Key, TShiftState Shift);
  void EditBigInt2KeyPress(QObject* Sender, uint32_t& Key);
  void EditnExit(QObject* Sender);
  void EditnKeyDown(QObject* Sender, uint16_t& Key, TShiftState Shift);
  void EditnKeyPress(QObject* Sender, uint32_t& Key);
  void EditkExit(QObject* Sender);
  void EditkKeyDown(QObject* Sender, uint16_t& Key, TShiftState Shift);
  void EditkKeyPress(QObject* Sender, uint32_t& Key);
  void EditDezimalenExit(QObject* Sender);
  void EditDezimalenKeyDown(QObject* Sender, uint16_t& Key, TShiftState Shift);
  void EditDezimalenKeyPress(QObject* Sender, uint32_t& Key);

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  struct TFieldHandlers {
    QLineEdit* Field;
    void (TForm1::*Exit)(QObject*);
    void (TForm1::*KeyDown)(QObject*, uint16_t&, TShiftState);
    void (TForm1::*KeyPress)(QObject*, uint32_t&);
  };

  // A field's text in UTF-8.
  static std::string TextOf(const QLineEdit* field);
  void BuildControls();
  void BuildFileCommands();
  QString ChooseFile(TFileChoice choice);
  void SetTimeCaption(const QString& caption);
  void WireHandlers();
  const TFieldHandlers* HandlersOf(QObject* field) const;
  // Reads a field's text into its state variable through its reader.
  bool ReadFieldIntoState(QLineEdit* field);
  // The exit handling of a field: read it; on failure "Fehler im Term !" and
  // the focus goes back to the field. Returns whether the read succeeded.
  bool LeaveField(QLineEdit* field);
  bool FilterFieldKey(const TFieldHandlers& handlers, QKeyEvent* e);
  // Whether a text of this length fits into the field; if not, a box says so.
  bool FitsIntoField(QLineEdit* field, qint64 length);
  // Runs a handler so that no exception leaves it: its text goes into a
  // message box and the window stays usable.
  void Guarded(const std::function<void()>& handler);

  TOperationRows FRows;
  std::vector<TFieldHandlers> FFields;
  QLineEdit* FEnteredField = nullptr;  // the field whose exit handling is due
  int FBusyDepth = 0;
  int FModalDepth = 0;
  bool FClosePending = false;
  bool FReturnFromOwnBox = false;
  bool FSwallowMousePress = false;
  QObject* FAppFilter = nullptr;
};

extern TForm1* Form1;

// Every exception that reaches the edge of a handler ends up here: its text
// in a modal box. Used by the window and, as the last net, by the program's
// event dispatch.
void ShowUncaughtError(const std::exception_ptr& error);
