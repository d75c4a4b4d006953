// The Montgomery products built for processors with AVX2 (chosen at run time
// in MagModPow.cpp).
#if defined(MAG_NTT_X86_VARIANTS)
#define MAG_NTT_VARIANT avx2
#include "MagModPowCore.h"
#endif
