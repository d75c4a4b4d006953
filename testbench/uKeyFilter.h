// Key filters of the input fields and their clipboard keys.
//
// A filter is a fixed set over the 256 single-byte character codes, kept as
// 32 bytes: code c is a member when bit c mod 8 of byte c div 8 is set. A
// typed character that is not a member becomes the null character, which the
// field then discards.
#pragma once

#include <array>
#include <cstdint>

class QLineEdit;

using TCharSet = std::array<uint8_t, 32>;

// Backspace, Enter, Escape, "#", "$", ".", "0" .. "9".
extern const TCharSet DigitKeySet;
// The same and "-".
extern const TCharSet BigIntKeySet;

bool CharSetContains(const TCharSet& set, uint32_t code);

// Each takes the typed character (its code, which may lie beyond the
// single-byte range) and turns it into 0 unless it is a member.
void FilterDigitKey(uint32_t& key);
void FilterBigIntKey(uint32_t& key);

// The shift state of a key event.
enum TShiftFlag : uint32_t {
  ssShift = 1u << 0,
  ssAlt = 1u << 1,
  ssCtrl = 1u << 2,
  ssMeta = 1u << 3,
  ssLeft = 1u << 4,
  ssMiddle = 1u << 5,
  ssRight = 1u << 6,
};
using TShiftState = uint32_t;

constexpr uint16_t VK_C = 67;
constexpr uint16_t VK_V = 86;
constexpr uint16_t VK_X = 88;

// With Ctrl alone held: C copies the field's selection, X cuts it, V pastes
// the clipboard over it. The key code is only read.
void EditClipboardKeyDown(QLineEdit* field, TShiftState shift, const uint16_t& key);
