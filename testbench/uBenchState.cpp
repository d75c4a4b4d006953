// The test-bench state; see uBenchState.h.
#include "uBenchState.h"

TRegFeld aBig;
TRegFeld bBig;
TRegFeld ErgBig;
int32_t nInt = 0;
int32_t kInt = 0;
int32_t DezimalenInt = 0;
bool AbbruchFlag = false;
