// The input fields of the test bench window: reading them into the
// test-bench state when the focus leaves them, their keys, and the focus
// handling that decides when a field is left; see mBigIntDefUndTest.h.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "mBigIntDefUndTest.h"
#include "uLongLineEdit.h"

namespace {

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

}  // namespace

std::string TForm1::TextOf(const QLineEdit* field) { return field->text().toStdString(); }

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
