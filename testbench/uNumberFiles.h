// Numbers to and from text files: the decimal text of a number written in
// pieces, and a file's decimal text read for a field.
#pragma once

#include <QString>
#include <cstdint>

#include "uBigIntCore.h"

// Writes BigToStr's text of a (no line break after it) to path. The text goes
// in pieces into a temporary file beside the target, which replaces the
// target only once all of it is written: a full disk or a failed write never
// leaves a cut-off number under the target's name. Returns the reason of a
// failure, or an empty text.
QString SaveNumberText(const QString& path, const TRegFeld& a);

// What a field holding a number of this many characters needs in memory as
// it is loaded and then read: its text, the text the field's reader converts
// and the limbs.
int64_t LoadedNumberBytes(int64_t characters);

struct TLoadedNumber {
  enum TOutcome { Loaded, NotANumber, TooLarge, Unreadable };
  TOutcome Outcome = Unreadable;
  QString Text;    // Loaded: the number for the field: a minus sign if any, then the digits
  QString Reason;  // TooLarge, Unreadable: why, for the message
};

// Reads a decimal text from path: blanks or tabs, an optional sign, one or
// more digits, then only blanks, tabs and line breaks. A file whose size
// needs more than availableBytes (see LoadedNumberBytes; negative: no
// bound) is refused before any of it is read.
TLoadedNumber LoadNumberText(const QString& path, int64_t availableBytes);

// The memory the system can still hand out, in bytes, or -1 where it does
// not say.
int64_t AvailableMemoryBytes();
