// Key filters and clipboard keys; see uKeyFilter.h.
#include "uKeyFilter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <initializer_list>

#include "uLongLineEdit.h"

namespace {

constexpr TCharSet MakeSet(std::initializer_list<uint8_t> members) {
  TCharSet set{};
  for (uint8_t c : members) set[c / 8] = uint8_t(set[c / 8] | (1u << (c % 8)));
  return set;
}

}  // namespace

const TCharSet DigitKeySet =
    MakeSet({8, 13, 27, '#', '$', '.', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
const TCharSet BigIntKeySet =
    MakeSet({8, 13, 27, '#', '$', '-', '.', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});

bool CharSetContains(const TCharSet& set, uint32_t code) {
  return code < 256 && (set[code / 8] >> (code % 8) & 1u) != 0;
}

void FilterDigitKey(uint32_t& key) {
  if (!CharSetContains(DigitKeySet, key)) key = 0;
}

void FilterBigIntKey(uint32_t& key) {
  if (!CharSetContains(BigIntKeySet, key)) key = 0;
}

void EditClipboardKeyDown(QLineEdit* field, TShiftState shift, const uint16_t& key) {
  if (shift != ssCtrl) return;
  switch (key) {
    // Through the clipboard itself: a field that draws its own text runs the
    // line edit without echo, and then its copy() and cut() refuse.
    case VK_C:
      if (field->hasSelectedText()) QGuiApplication::clipboard()->setText(field->selectedText());
      break;
    case VK_X:
      if (field->hasSelectedText() && !field->isReadOnly()) {
        QGuiApplication::clipboard()->setText(field->selectedText());
        if (auto* longField = qobject_cast<TLongLineEdit*>(field))
          longField->RemoveSelectedText();  // in place, without a copy of the text
        else
          field->del();
      }
      break;
    case VK_V:
      if (auto* longField = qobject_cast<TLongLineEdit*>(field))
        longField->Paste();
      else
        field->paste();
      break;
    default: break;
  }
}
