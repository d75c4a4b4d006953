// The test-bench state the window's handlers and the operation rows share:
// the operands read from the fields, the last result and the abort flag.
// Free of Qt, so the rows can be run and tested without a window.
#pragma once

#include <cstdint>

#include "uBigIntCore.h"

extern TRegFeld aBig;    // field a (EditBigInt1)
extern TRegFeld bBig;    // field b (EditBigInt2)
extern TRegFeld ErgBig;  // the last result
extern int32_t nInt;     // field n (Editn)
extern int32_t kInt;     // field k (Editk)
extern int32_t DezimalenInt;  // the decimals of the result's approximation (EditDezimalen)
extern bool AbbruchFlag;      // set by Abbruch, read by the long operations
