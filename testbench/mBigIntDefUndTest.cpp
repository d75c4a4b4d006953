// The test bench window; see mBigIntDefUndTest.h.
#include "mBigIntDefUndTest.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>
#include <utility>

#include "uBusyPointer.h"
#include "uResultsPane.h"
#include "uLongLineEdit.h"
#include "uStopwatch.h"

TForm1* Form1 = nullptr;

namespace {

constexpr int kDesignClientWidth = 945;
constexpr int kDesignClientHeight = 800;
constexpr int kMinClientWidth = 945;
constexpr int kMinClientHeight = 600;
constexpr int kDesignLeft = 1102;
constexpr int kDesignTop = 152;

const QColor kWindowColour(0xF9, 0xEE, 0xF9);
const QColor kRadioGroupColour(0xFE, 0xF4, 0xD6);
const QColor kComboColour(0xFA, 0xFD, 0xCE);
const QColor kTeal(0x00, 0x80, 0x80);

QFont DesignFont() {
  QFont font(QStringLiteral("Arial"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(13);
  return font;
}

QFont PaneDesignFont() {
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(15);
  // Digit lines of millions of characters need no shaping or kerning; both
  // would only slow their layout.
  font.setKerning(false);
  font.setStyleStrategy(QFont::PreferNoShaping);
  return font;
}

// The pane's font whose character cell (ascent plus descent) is at most
// cellHeight pixels, as large as that allows.
QFont PaneFontForCellHeight(int cellHeight) {
  QFont font = PaneDesignFont();
  for (int pixels = cellHeight; pixels > 1; --pixels) {
    font.setPixelSize(pixels);
    if (QFontMetrics(font).height() <= cellHeight) break;
  }
  return font;
}

std::string TextOf(const QLineEdit* field) { return field->text().toStdString(); }

// The combo box's list with rows of a fixed height.
class TFixedRowDelegate : public QStyledItemDelegate {
 public:
  TFixedRowDelegate(int rowHeight, QObject* parent) : QStyledItemDelegate(parent), FHeight(rowHeight) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), FHeight};
  }

 private:
  int FHeight;
};

uint16_t KeyCodeOf(const QKeyEvent* e) {
  const int key = e->key();
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
    return uint16_t(key);  // the key codes of letters and digits are their upper-case codes
  switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
  }
}

TShiftState ShiftStateOf(const QKeyEvent* e) {
  const Qt::KeyboardModifiers m = e->modifiers();
  TShiftState s = 0;
  if (m & Qt::ShiftModifier) s |= ssShift;
  if (m & Qt::ControlModifier) s |= ssCtrl;
  if (m & Qt::AltModifier) s |= ssAlt;
  if (m & Qt::MetaModifier) s |= ssMeta;
  const Qt::MouseButtons b = QGuiApplication::mouseButtons();
  if (b & Qt::LeftButton) s |= ssLeft;
  if (b & Qt::MiddleButton) s |= ssMiddle;
  if (b & Qt::RightButton) s |= ssRight;
  return s;
}

bool IsFieldExitReason(Qt::FocusReason reason) {
  // A real move of the focus within the window. Losing the activation (a
  // message box opening, another program) and popups (a context menu) are
  // not leaving the field.
  switch (reason) {
    case Qt::MouseFocusReason:
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
      return true;
    default:
      return false;
  }
}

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

void TForm1::BuildControls() {
  setWindowTitle(QStringLiteral("Quorvane  Ov 02-2021"));
  setFont(DesignFont());
  QPalette windowPalette = palette();
  windowPalette.setColor(QPalette::Window, kWindowColour);
  setPalette(windowPalette);
  setAutoFillBackground(true);
  resize(kDesignClientWidth, kDesignClientHeight);

  QPoint position(kDesignLeft, kDesignTop);
  if (QScreen* s = screen()) {
    // Kept on the screen where it is smaller than the designed position needs.
    const QRect avail = s->availableGeometry();
    position.setX(std::max(avail.left(), std::min(position.x(), avail.right() + 1 - kDesignClientWidth)));
    position.setY(std::max(avail.top(), std::min(position.y(), avail.bottom() + 1 - kDesignClientHeight)));
  }
  move(position);

  // Fields a and b take results of millions of digits.
  auto edit = [this](const char* name, int x, int y, int w, int h, const char* text, bool longText = false) {
    QLineEdit* e = longText ? new TLongLineEdit(QString::fromUtf8(text), this) : new QLineEdit(QString::fromUtf8(text), this);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(x, y, w, h);
    e->setMaxLength(INT_MAX);  // no input is ever cut
    e->setAttribute(Qt::WA_InputMethodEnabled, false);  // every character comes as a key
    QFont digits = DesignFont();
    digits.setKerning(false);
    digits.setStyleStrategy(QFont::PreferNoShaping);  // faster on a field of a million digits
    e->setFont(digits);
    return e;
  };
  auto label = [this](const char* name, int x, int y, int w, int h, const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    l->setObjectName(QLatin1String(name));
    // At its designed place; wider or taller only where its text needs it.
    const QSize need = l->sizeHint();
    l->setGeometry(x, y, std::max(w, need.width()), std::max(h, need.height()));
    return l;
  };
  auto button = [this](const char* name, int x, int y, int w, int h, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, y, w, h);
    b->setAutoDefault(true);  // a focused button answers Enter itself
    return b;
  };

  EditBigInt1 = edit("EditBigInt1", 49, 16, 888, 24, "3104", true);
  EditBigInt2 = edit("EditBigInt2", 48, 46, 888, 24, "996", true);
  LabelaBig = label("LabelaBig", 8, 20, 42, 16, "aBig = ");
  LabelbBig = label("LabelbBig", 7, 52, 42, 16, "bBig = ");
  Editn = edit("Editn", 80, 80, 80, 24, "12");
  Editk = edit("Editk", 80, 110, 80, 24, "5");
  LabelnInt = label("LabelnInt", 53, 81, 23, 16, "n = ");
  LabelkInt = label("LabelkInt", 53, 112, 23, 16, "k = ");
  BitBtn10HochnNacha = button("BitBtn10HochnNacha", 480, 81, 80, 25, "10ⁿ →  a");
  BitBtnSwap_a_b = button("BitBtnSwap_a_b", 656, 80, 75, 25, "a ↔ b");

  QStringList captions;
  for (const TOperation& operation : OperationTable()) captions << QString::fromUtf8(operation.Caption);
  RadioGroupOps = new TRadioGroup(QStringLiteral("RadioGroupOps"), QStringLiteral("  Operationen  "),
                                  captions, 5, this);
  RadioGroupOps->setGeometry(8, 140, 928, 152);
  QPalette groupPalette = RadioGroupOps->palette();
  groupPalette.setColor(QPalette::Window, kRadioGroupColour);
  RadioGroupOps->setPalette(groupPalette);
  RadioGroupOps->setAutoFillBackground(true);
  RadioGroupOps->SetItemIndex(0);

  BitBtnBerechne = button("BitBtnBerechne", 32, 296, 80, 30, "&Start");
  BitBtnBerechne->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  BitBtnBerechne->setDefault(true);
  LabelRechenzeit = label("LabelRechenzeit", 120, 304, 61, 15, "Rechenzeit");
  QFont timeFont = DesignFont();
  timeFont.setPixelSize(12);
  LabelRechenzeit->setFont(timeFont);
  QPalette timePalette = LabelRechenzeit->palette();
  timePalette.setColor(QPalette::WindowText, kTeal);
  LabelRechenzeit->setPalette(timePalette);

  NormiereErgebnis = button("NormiereErgebnis", 270, 296, 120, 25, "Normiere Ergebnis");
  EditDezimalen = edit("EditDezimalen", 392, 296, 48, 24, "10");
  LabelDezimalen = label("LabelDezimalen", 448, 304, 55, 15, "Dezimalen");
  LabelDezimalen->setFont(QApplication::font());
  Abbruch = button("Abbruch", 32, 328, 80, 22, "Abbruch");
  Abbruch->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  BitBtnErgebnis_nach_a = button("BitBtnErgebnis_nach_a", 272, 328, 90, 25, "Ergebnis → a");
  BitBtnLenErgebnis = button("BitBtnLenErgebnis", 392, 328, 120, 25, "Länge Ergebnis");
  BitBtnLenMarkierung = button("BitBtnLenMarkierung", 544, 328, 120, 25, "Länge Markierung");
  LabelTextHoehe = label("LabelTextHoehe", 800, 312, 50, 15, "TextHöhe");
  LabelTextHoehe->setFont(QApplication::font());

  ComboBoxTextHoehe = new QComboBox(this);
  ComboBoxTextHoehe->setObjectName(QStringLiteral("ComboBoxTextHoehe"));
  ComboBoxTextHoehe->setGeometry(800, 330, 50, 24);
  ComboBoxTextHoehe->setEditable(true);
  // The wheel over it changes the height without taking the focus, so it
  // never leaves a field (nor reports one) on the way.
  ComboBoxTextHoehe->setFocusPolicy(Qt::StrongFocus);
  ComboBoxTextHoehe->setInsertPolicy(QComboBox::NoInsert);
  ComboBoxTextHoehe->addItems({"10", "11", "12", "13", "14", "15", "16", "17", "18"});
  ComboBoxTextHoehe->setCurrentIndex(1);
  ComboBoxTextHoehe->setItemDelegate(new TFixedRowDelegate(16, ComboBoxTextHoehe));
  QPalette comboPalette = ComboBoxTextHoehe->palette();
  comboPalette.setColor(QPalette::Base, kComboColour);
  comboPalette.setColor(QPalette::Button, kComboColour);
  ComboBoxTextHoehe->setPalette(comboPalette);

  BitBtnClear = button("BitBtnClear", 888, 328, 40, 30, "");
  BitBtnClear->setFont(QApplication::font());
  QIcon abortGlyph = style()->standardIcon(QStyle::SP_DialogAbortButton);
  if (abortGlyph.isNull()) abortGlyph = style()->standardIcon(QStyle::SP_BrowserStop);  // styles without one
  BitBtnClear->setIcon(abortGlyph);

  MemoErgebnisse = new TResultsPane(this);
  MemoErgebnisse->setObjectName(QStringLiteral("MemoErgebnisse"));
  MemoErgebnisse->setGeometry(3, 360, 940, 432);
  MemoErgebnisse->setFont(PaneDesignFont());

  // The tab order as designed; the radio group is one stop.
  std::vector<QWidget*> order = {EditBigInt1, EditBigInt2, Editn, Editk, MemoErgebnisse};
  for (int i = 0; i < RadioGroupOps->Count(); ++i) order.push_back(RadioGroupOps->Item(i));
  for (QWidget* w : {static_cast<QWidget*>(BitBtnBerechne), static_cast<QWidget*>(EditDezimalen),
                     static_cast<QWidget*>(Abbruch), static_cast<QWidget*>(BitBtnSwap_a_b),
                     static_cast<QWidget*>(BitBtnClear), static_cast<QWidget*>(BitBtnErgebnis_nach_a),
                     static_cast<QWidget*>(NormiereErgebnis), static_cast<QWidget*>(BitBtnLenErgebnis),
                     static_cast<QWidget*>(BitBtnLenMarkierung), static_cast<QWidget*>(ComboBoxTextHoehe),
                     static_cast<QWidget*>(BitBtn10HochnNacha)})
    order.push_back(w);
  for (size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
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

void TForm1::FormResize(QObject*) {
  const int w = std::max(width(), kMinClientWidth);
  const int h = std::max(height(), kMinClientHeight);
  if (w != width() || h != height()) resize(w, h);
  MemoErgebnisse->resize(w - 5, h - 365);
  EditBigInt1->resize(w - 60, EditBigInt1->height());
  EditBigInt2->resize(w - 60, EditBigInt2->height());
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

void TForm1::ComboBoxTextHoeheChange(QObject*) {
  const int position = ComboBoxTextHoehe->findText(ComboBoxTextHoehe->currentText(), Qt::MatchExactly);
  MemoErgebnisse->setFont(PaneFontForCellHeight(position + 16));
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
// The input fields.

bool TForm1::ReadFieldIntoState(QLineEdit* field) {
  const std::string text = TextOf(field);
  if (field == EditBigInt1) return ReadBigField(text, aBig);
  if (field == EditBigInt2) return ReadBigField(text, bBig);
  if (field == Editn) return ReadIntField(text, nInt);
  if (field == Editk) return ReadIntField(text, kInt);
  return ReadIntField(text, DezimalenInt);
}

bool TForm1::LeaveField(QLineEdit* field) {
  if (ReadFieldIntoState(field)) return true;
  ShowMessageBox("Fehler im Term !");
  field->setFocus();
  FEnteredField = field;
  return false;
}

void TForm1::EditBigInt1Exit(QObject*) { LeaveField(EditBigInt1); }
void TForm1::EditBigInt2Exit(QObject*) { LeaveField(EditBigInt2); }
void TForm1::EditnExit(QObject*) { LeaveField(Editn); }
void TForm1::EditkExit(QObject*) { LeaveField(Editk); }
void TForm1::EditDezimalenExit(QObject*) { LeaveField(EditDezimalen); }

void TForm1::EditBigInt1KeyDown(QObject*, uint16_t& Key, TShiftState Shift) {
  EditClipboardKeyDown(EditBigInt1, Shift, Key);
}
void TForm1::EditBigInt2KeyDown(QObject*, uint16_t& Key, TShiftState Shift) {
  EditClipboardKeyDown(EditBigInt2, Shift, Key);
}
void TForm1::EditnKeyDown(QObject*, uint16_t& Key, TShiftState Shift) { EditClipboardKeyDown(Editn, Shift, Key); }
void TForm1::EditkKeyDown(QObject*, uint16_t& Key, TShiftState Shift) { EditClipboardKeyDown(Editk, Shift, Key); }
void TForm1::EditDezimalenKeyDown(QObject*, uint16_t& Key, TShiftState Shift) {
  EditClipboardKeyDown(EditDezimalen, Shift, Key);
}

void TForm1::EditBigInt1KeyPress(QObject*, uint32_t& Key) { FilterBigIntKey(Key); }
void TForm1::EditBigInt2KeyPress(QObject*, uint32_t& Key) { FilterBigIntKey(Key); }
void TForm1::EditnKeyPress(QObject*, uint32_t& Key) { FilterDigitKey(Key); }
void TForm1::EditkKeyPress(QObject*, uint32_t& Key) { FilterDigitKey(Key); }
void TForm1::EditDezimalenKeyPress(QObject*, uint32_t& Key) { FilterDigitKey(Key); }

const TForm1::TFieldHandlers* TForm1::HandlersOf(QObject* field) const {
  for (const TFieldHandlers& h : FFields)
    if (h.Field == field) return &h;
  return nullptr;
}

// Key down, then key press, as the field's handlers expect them. Returns true
// when the event must not reach the field.
bool TForm1::FilterFieldKey(const TFieldHandlers& h, QKeyEvent* e) {
  uint16_t key = KeyCodeOf(e);
  const TShiftState shift = ShiftStateOf(e);
  (this->*h.KeyDown)(h.Field, key, shift);
  // The clipboard command has been carried out; the field's own binding of
  // the same keys must not do it a second time.
  if (shift == ssCtrl && (key == VK_C || key == VK_X || key == VK_V)) return true;

  if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) return false;  // moves the focus, types nothing
  const QString text = e->text();
  if (text.isEmpty()) return false;  // arrows, Delete, Home, End: no character
  for (char32_t c : text.toUcs4()) {
    // The field's editing commands on Ctrl keys (select all, undo) type no
    // character; only characters the field would insert are judged.
    const bool typed = QChar::isPrint(c) || c == 8 || c == 13 || c == 27;
    if (!typed) return false;
  }
  for (char32_t c : text.toUcs4()) {
    uint32_t character = c;
    (this->*h.KeyPress)(h.Field, character);
    if (character == 0) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Events.

bool TForm1::event(QEvent* e) {
  bool handled = false;
  Guarded([&] { handled = QWidget::event(e); });
  return handled;
}

bool TForm1::eventFilter(QObject* watched, QEvent* e) {
  bool eat = false;
  Guarded([&] {
    if (watched == BitBtnBerechne && e->type() == QEvent::Shortcut) {
      // Alt+S starts without taking the focus, like Enter.
      BitBtnBerechne->click();
      eat = true;
      return;
    }
    const TFieldHandlers* h = HandlersOf(watched);
    if (!h) return;
    switch (e->type()) {
      case QEvent::FocusIn:
        FEnteredField = h->Field;
        break;
      case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        if (FEnteredField == h->Field && IsFieldExitReason(reason)) {
          FEnteredField = nullptr;
          (this->*h->Exit)(h->Field);
          if (reason == Qt::MouseFocusReason && FEnteredField == h->Field) {
            FSwallowMousePress = true;
            QTimer::singleShot(0, this, [this] { FSwallowMousePress = false; });
          }
        }
        break;
      }
      case QEvent::KeyPress:
        eat = FilterFieldKey(*h, static_cast<QKeyEvent*>(e));
        break;
      default:
        break;
    }
  });
  return eat || QWidget::eventFilter(watched, e);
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
