// The transform product built for processors with AVX2 (chosen at run time
// in MagNtt.cpp).
#if defined(MAG_NTT_X86_VARIANTS)
#define MAG_NTT_VARIANT avx2
#include "MagNttCore.h"
#include "MagSchoolbookCore.h"
#endif
