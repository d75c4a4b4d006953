// Reading the texts of the input fields into the test-bench state. No GUI
// here, so the readers can be driven by tests and fuzzers alone.
#pragma once

#include <cstdint>
#include <string>

#include "uBigIntCore.h"

// The decimal text of a big integer into target. An empty or malformed text
// gives false and leaves target zero; a partly converted number never reaches
// it.
bool ReadBigField(const std::string& text, TRegFeld& target);

// Leading blanks and tabs, an optional sign, one or more decimal digits and
// nothing else, within the signed 32-bit range. No base prefixes. On failure
// target becomes 0 and the result is false.
bool ReadIntField(const std::string& text, int32_t& target);
