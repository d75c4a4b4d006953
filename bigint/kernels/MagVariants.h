// The entry points every instruction set's copy of the kernels defines
// (MagNttCore.h, MagSchoolbookCore.h and MagModPowCore.h, compiled once per
// set), listed once, and the sets built beside the portable copy. MagNtt.cpp
// and MagModPow.cpp declare each set's copy from these lists; a new entry
// point or a new set is added here alone.
//
// The lists are X-macros: X(return type, name, (parameters)) for each entry
// point, X(namespace) for each set. Types are looked up where a list is
// expanded, so this file includes nothing.
#pragma once

// The instruction sets with a copy of their own (MagNttAvx2.cpp and its
// siblings), where the build enables them (MAG_NTT_X86_VARIANTS).
#define MAG_X86_VARIANTS(X) X(avx2) X(avx512)

// The transform and schoolbook products (MagNtt.cpp).
#define MAG_NTT_ENTRY_POINTS(X)                                                                  \
  X(void, MulNttImpl, (Limb * r, const Limb* a, size_t na, const Limb* b, size_t nb))            \
  X(void, SqrNttImpl, (Limb * r, const Limb* a, size_t n))                                       \
  X(void, MulNttBinaryImpl, (uint32_t * r, const uint32_t* a, size_t na, const uint32_t* b, size_t nb)) \
  X(void, MulCyclicImpl, (Limb * r, size_t n, const Limb* a, size_t na, const Limb* b, size_t nb)) \
  X(void, PrepareBinaryImpl, (uint32_t * out, const uint32_t* b, size_t nb, size_t n))           \
  X(void, MulPreparedBinaryImpl,                                                                 \
    (uint32_t * r, const uint32_t* a, size_t na, const uint32_t* prepared, size_t nb, size_t n)) \
  X(void, MulSchoolbookImpl, (Limb * r, const Limb* a, size_t na, const Limb* b, size_t nb))     \
  X(void, SqrSchoolbookImpl, (Limb * r, const Limb* a, size_t n))                                \
  X(void, MulLowImpl, (Limb * r, const Limb* a, size_t na, const Limb* b, size_t nb, size_t k))  \
  X(void, PrepareLimbsImpl, (uint32_t * out, const Limb* b, size_t nb, size_t n))                \
  X(void, MulPreparedCyclicImpl, (Limb * r, size_t n, const Limb* a, size_t na, const uint32_t* prepared)) \
  X(void, MulPreparedCyclicSumImpl,                                                             \
    (Limb * r, size_t n, const uint32_t* a, const uint32_t* b, const uint32_t* c, const uint32_t* d)) \
  X(void, MulHighImpl, (Limb * r, const Limb* a, size_t na, const Limb* b, size_t nb, size_t from)) \
  X(void, DivRowsImpl, (Limb * q, Limb* r, const Limb* u, size_t nu, const Limb* v, size_t n))     \
  X(void, SqrtRowsImpl,                                                                          \
    (int64_t * acc, const int64_t* root, size_t k, size_t count, size_t end))

// The Montgomery products (MagModPow.cpp).
#define MAG_MONTGOMERY_ENTRY_POINTS(X)                                                                     \
  X(void, MontMulImpl, (Limb * r, const Limb* a, const Limb* b, const montgomery::Context& c, uint64_t* work)) \
  X(void, MontSqrImpl, (Limb * r, const Limb* a, const montgomery::Context& c, uint64_t* work))            \
  X(void, MulSmallImpl, (Limb * x, uint32_t s, const montgomery::Context& c, uint64_t* work))              \
  X(void, MontReduceImpl, (Limb * r, const Limb* a, const montgomery::Context& c, uint64_t* work))

// A declaration, for expanding an entry-point list.
#define MAG_DECLARE_ENTRY_POINT(type, name, parameters) type name parameters;
