// The test bench window: its creation, the services to the rows, the Start
// command and the other handlers, the events; see mBigIntDefUndTest.h. The
// layout is in mBigIntDefUndTestLayout.cpp, the input fields and their focus
// handling in mBigIntDefUndTestFields.cpp, the result tools in
// mBigIntDefUndTestTools.cpp.
#include "mBigIntDefUndTest.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

#include "uBusyPointer.h"
#include "uResultsPane.h"
#include "uLongLineEdit.h"
#include "uOperationMemory.h"
#include "uStopwatch.h"

TForm1* Form1 = nullptr;

namespace {

// An event filter made of a function.
class TFunctionFilter : public QObject {
 public:
  TFunctionFilter(std::function<bool(QObject*, QEvent*)> filter, QObject* parent)
      : QObject(parent), FFilter(std::move(filter)) {}
  bool eventFilter(QObject* watched, QEvent* e) override { return FFilter(watched, e); }

 private:
  std::function<bool(QObject*, QEvent*)> FFilter;
};

}  // namespace

// ---------------------------------------------------------------------------

TForm1::TForm1() : QWidget(nullptr) {
  Form1 = this;
  setObjectName(QStringLiteral("Form1"));
  BuildControls();
  BuildFileCommands();
  WireHandlers();

  for (size_t i = 0; i < kOperationCount; ++i) FRows[i] = OperationTable()[i].Row;

  // The long operations of the library let the window answer while they run.
  SetEventPump([this] { PumpEvents(); });

  FormCreate(this);
}

TForm1::~TForm1() {
  delete FAppFilter;  // it reads this window's state; the children outlive this body
  SetEventPump({});
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::WireHandlers() {
  FFields = {
      {EditBigInt1, &TForm1::EditBigInt1Exit, &TForm1::EditBigInt1KeyDown, &TForm1::EditBigInt1KeyPress},
      {EditBigInt2, &TForm1::EditBigInt2Exit, &TForm1::EditBigInt2KeyDown, &TForm1::EditBigInt2KeyPress},
      {Editn, &TForm1::EditnExit, &TForm1::EditnKeyDown, &TForm1::EditnKeyPress},
      {Editk, &TForm1::EditkExit, &TForm1::EditkKeyDown, &TForm1::EditkKeyPress},
      {EditDezimalen, &TForm1::EditDezimalenExit, &TForm1::EditDezimalenKeyDown,
       &TForm1::EditDezimalenKeyPress},
  };
  for (const TFieldHandlers& h : FFields) h.Field->installEventFilter(this);
  BitBtnBerechne->installEventFilter(this);
  // Sees every event before its receiver, so a mouse press can be stopped
  // after the focus change it caused and before it reaches the button.
  FAppFilter = new TFunctionFilter(
      [this](QObject*, QEvent* e) {
        if (!FSwallowMousePress) return false;
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick) return false;
        // The press that moved the focus out of a field with a bad text; the
        // message box took its release, so the press must not start a click.
        FSwallowMousePress = false;
        return true;
      },
      nullptr);
  qApp->installEventFilter(FAppFilter);

  connect(BitBtnBerechne, &QPushButton::clicked, this,
          [this] { Guarded([this] { BitBtnBerechneClick(BitBtnBerechne); }); });
  connect(Abbruch, &QPushButton::clicked, this, [this] { Guarded([this] { AbbruchClick(Abbruch); }); });
  for (const auto& tool : {std::pair{BitBtnErgebnis_nach_a, &TForm1::BitBtnErgebnis_nach_aClick},
                            std::pair{BitBtn10HochnNacha, &TForm1::BitBtn10HochnNachaClick},
                            std::pair{BitBtnSwap_a_b, &TForm1::BitBtnSwap_a_bClick},
                            std::pair{NormiereErgebnis, &TForm1::NormiereErgebnisClick},
                            std::pair{BitBtnLenErgebnis, &TForm1::BitBtnLenErgebnisClick},
                            std::pair{BitBtnLenMarkierung, &TForm1::BitBtnLenMarkierungClick},
                            std::pair{BitBtnClear, &TForm1::BitBtnClearClick}}) {
    // Plain variables, not a structured binding: clang before 16 cannot
    // capture those.
    QPushButton* button = tool.first;
    void (TForm1::*handler)(QObject*) = tool.second;
    connect(button, &QPushButton::clicked, this, [this, button, handler] {
      Guarded([this, button, handler] {
        TBusyPointer busy;
        (this->*handler)(button);
      });
    });
  }
  connect(ComboBoxTextHoehe, &QComboBox::currentTextChanged, this,
          [this] { Guarded([this] { ComboBoxTextHoeheChange(ComboBoxTextHoehe); }); });
}

// ---------------------------------------------------------------------------
// Services to the rows.

void TForm1::AppendLine(const std::string& utf8Line) { MemoErgebnisse->AppendLine(utf8Line); }

// A line built for the pane goes in as it is: the digits are not copied again.
void TForm1::AppendLine(std::string&& utf8Line) { MemoErgebnisse->AppendLine(std::move(utf8Line)); }

void TForm1::RunTimed(const std::function<void()>& call) {
  SetTimeCaption(QStringLiteral("Ich rechne ... "));
  TimerStart();
  call();
  TimerElapsedMs();
  SetTimeCaption(QStringLiteral("Rechenzeit = ") + QString::fromStdString(TimerElapsedStr()));
}

void TForm1::PumpEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// The time label is designed for "Rechenzeit" alone; like the other labels it
// grows with its caption, so the seconds are never cut off.
void TForm1::SetTimeCaption(const QString& caption) {
  LabelRechenzeit->setText(caption);
  LabelRechenzeit->adjustSize();
}

void TForm1::ShowMessageBox(const std::string& utf8Text) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Quorvane"),
                  QString::fromStdString(utf8Text), QMessageBox::Ok, this);
  TNormalPointer pointer;  // also when the box opens during a run
  ++FModalDepth;
  box.exec();
  --FModalDepth;
  // Back to the window that opened the box, also where no window manager
  // hands the activation back.
  if (isVisible()) activateWindow();
}

// ---------------------------------------------------------------------------
// Handlers of the window.

void TForm1::FormCreate(QObject*) {
  StrToBig(aBig, TextOf(EditBigInt1));
  StrToBig(bBig, TextOf(EditBigInt2));
  ReadIntField(TextOf(Editn), nInt);
  ReadIntField(TextOf(Editk), kInt);
  ErgBig = BigConst[0];
  ReadIntField(TextOf(EditDezimalen), DezimalenInt);
  AbbruchFlag = false;
}

void TForm1::FormActivate(QObject*) {
  QLineEdit* entered = FEnteredField;
  BitBtnBerechne->setFocus();
  // The focus leaves the field the window was left in. Where the window
  // system restored the focus only after this move, no focus-out came from
  // the field, and its exit handling is done here.
  if (entered && FEnteredField == entered && QApplication::focusWidget() != entered) {
    FEnteredField = nullptr;
    LeaveField(entered);
  }
}

void TForm1::BitBtnBerechneClick(QObject*) {
  // A command started from inside a field (Enter, Alt+S) first reads that
  // field, so the line's text and the value it was computed from agree.
  if (const TFieldHandlers* h = HandlersOf(QApplication::focusWidget()); h && FEnteredField == h->Field) {
    if (!LeaveField(h->Field)) return;
  }

  AbbruchFlag = false;
  const int index = RadioGroupOps->ItemIndex();
  const TOperandTexts texts{TextOf(EditBigInt1), TextOf(EditBigInt2), TextOf(Editn), TextOf(Editk)};
  ++FBusyDepth;
  try {
    // Only while the row runs: an error box afterwards has the normal pointer.
    TBusyPointer busy;
    // The row's freed blocks are taken again warm, not faulted in afresh;
    // the memory goes back when the row ends, also when it throws.
    TOperationMemory memory;
    if (index >= 0 && index < int(FRows.size()) && FRows[size_t(index)]) FRows[size_t(index)](*this, texts);
  } catch (...) {
    // Division by zero and floating overflow are the arithmetic's own
    // reports; anything else (other floating errors, a number too large for
    // memory) is shown the same way instead of ending the program. Lines
    // already appended stay; ErgBig keeps what the row had stored.
    ShowUncaughtError(std::current_exception());
  }
  --FBusyDepth;
  if (FBusyDepth == 0 && FClosePending) {
    FClosePending = false;
    QTimer::singleShot(0, this, &QWidget::close);
  }
}

void TForm1::AbbruchClick(QObject*) { AbbruchFlag = true; }

// ---------------------------------------------------------------------------
// Events.

bool TForm1::event(QEvent* e) {
  bool handled = false;
  Guarded([&] { handled = QWidget::event(e); });
  return handled;
}

void TForm1::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  FormResize(this);
}

void TForm1::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() != QEvent::ActivationChange) return;
  if (!isActiveWindow()) {
    if (FModalDepth > 0) FReturnFromOwnBox = true;
    return;
  }
  // Coming back from one of our own message boxes is no new activation: the
  // focus stays where the box's handler put it.
  if (FReturnFromOwnBox) {
    FReturnFromOwnBox = false;
    return;
  }
  FormActivate(this);
}

void TForm1::keyPressEvent(QKeyEvent* e) {
  // Keys the focused control did not use: Enter starts, Esc aborts.
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  if (mods == Qt::NoModifier && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
    BitBtnBerechne->click();
    return;
  }
  if (mods == Qt::NoModifier && e->key() == Qt::Key_Escape) {
    Abbruch->click();
    return;
  }
  QWidget::keyPressEvent(e);
}

void TForm1::closeEvent(QCloseEvent* e) {
  if (FBusyDepth > 0) {
    // The running command still writes to the window: stop it and close when
    // it has returned.
    AbbruchFlag = true;
    FClosePending = true;
    e->ignore();
    return;
  }
  e->accept();
}

void TForm1::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    ShowUncaughtError(std::current_exception());
  }
}

void ShowUncaughtError(const std::exception_ptr& error) {
  std::string text;
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    text = "Out of memory";
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "Unknown error";
  }
  try {
    if (Form1) {
      Form1->ShowMessageBox(text);
    } else {
      QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Quorvane"), QString::fromStdString(text),
                      QMessageBox::Ok);
      box.exec();
    }
  } catch (...) {
    // Nothing more can be shown.
  }
}
