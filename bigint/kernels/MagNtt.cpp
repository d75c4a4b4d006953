// Multiplication by number-theoretic transforms: the portable copy of the
// transform code and the choice, once per process, of the copy the processor
// runs fastest. The copies built for wider vector units (MagNttAvx2.cpp,
// MagNttAvx512.cpp) exist only where the build enables them.
#define MAG_NTT_VARIANT portable
#include "MagNttCore.h"
#include "MagSchoolbookCore.h"

namespace mag::detail {

#if defined(MAG_NTT_X86_VARIANTS)
namespace avx2 {
void MulNttImpl(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb);
void SqrNttImpl(Limb* r, const Limb* a, size_t n);
void MulNttBinaryImpl(uint32_t* r, const uint32_t* a, size_t na, const uint32_t* b, size_t nb);
void MulCyclicImpl(Limb* r, size_t n, const Limb* a, size_t na, const Limb* b, size_t nb);
void PrepareBinaryImpl(uint32_t* out, const uint32_t* b, size_t nb, size_t n);
void MulPreparedBinaryImpl(uint32_t* r, const uint32_t* a, size_t na, const uint32_t* prepared,
                           size_t nb, size_t n);
void MulSchoolbookImpl(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb);
void SqrSchoolbookImpl(Limb* r, const Limb* a, size_t n);
void MulLowImpl(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb, size_t k);
}  // namespace avx2
namespace avx512 {
void MulNttImpl(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb);
void SqrNttImpl(Limb* r, const Limb* a, size_t n);
void MulNttBinaryImpl(uint32_t* r, const uint32_t* a, size_t na, const uint32_t* b, size_t nb);
void MulCyclicImpl(Limb* r, size_t n, const Limb* a, size_t na, const Limb* b, size_t nb);
void PrepareBinaryImpl(uint32_t* out, const uint32_t* b, size_t nb, size_t n);
void MulPreparedBinaryImpl(uint32_t* r, const uint32_t* a, size_t na, const uint32_t* prepared,
                           size_t nb, size_t n);
void MulSchoolbookImpl(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb);
void SqrSchoolbookImpl(Limb* r, const Limb* a, size_t n);
void MulLowImpl(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb, size_t k);
}  // namespace avx512
#endif

// The products with a prepared decimal factor, in a table of their own.
#if defined(MAG_NTT_X86_VARIANTS)
namespace avx2 {
void PrepareLimbsImpl(uint32_t* out, const Limb* b, size_t nb, size_t n);
void MulPreparedCyclicImpl(Limb* r, size_t n, const Limb* a, size_t na, const uint32_t* prepared);
void MulHighImpl(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb, size_t from);
}  // namespace avx2
namespace avx512 {
void PrepareLimbsImpl(uint32_t* out, const Limb* b, size_t nb, size_t n);
void MulPreparedCyclicImpl(Limb* r, size_t n, const Limb* a, size_t na, const uint32_t* prepared);
void MulHighImpl(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb, size_t from);
}  // namespace avx512
#endif

namespace {

struct PreparedCopy {
  void (*prepare)(uint32_t*, const Limb*, size_t, size_t);
  void (*cyclic)(Limb*, size_t, const Limb*, size_t, const uint32_t*);
  void (*high)(Limb*, const Limb*, size_t, const Limb*, size_t, size_t);
};

bool HasAvx512() {
#if defined(MAG_NTT_X86_VARIANTS)
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
#else
  return false;
#endif
}

// The copy for an instruction set, or false when it cannot run here.
bool PreparedFor(NttInstructionSet set, PreparedCopy& copy) {
#if defined(MAG_NTT_X86_VARIANTS)
  __builtin_cpu_init();
  if (set == NttInstructionSet::kBest)
    set = HasAvx512()                        ? NttInstructionSet::kAvx512
          : __builtin_cpu_supports("avx2") ? NttInstructionSet::kAvx2
                                             : NttInstructionSet::kPortable;
  if (set == NttInstructionSet::kAvx512) {
    if (!HasAvx512()) return false;
    copy = {avx512::PrepareLimbsImpl, avx512::MulPreparedCyclicImpl, avx512::MulHighImpl};
    return true;
  }
  if (set == NttInstructionSet::kAvx2) {
    if (!__builtin_cpu_supports("avx2")) return false;
    copy = {avx2::PrepareLimbsImpl, avx2::MulPreparedCyclicImpl, avx2::MulHighImpl};
    return true;
  }
#else
  if (set == NttInstructionSet::kBest) set = NttInstructionSet::kPortable;
#endif
  if (set != NttInstructionSet::kPortable) return false;
  copy = {portable::PrepareLimbsImpl, portable::MulPreparedCyclicImpl, portable::MulHighImpl};
  return true;
}

PreparedCopy& Prepared() {
  static PreparedCopy copy = [] {
    PreparedCopy c{};
    PreparedFor(NttInstructionSet::kBest, c);
    return c;
  }();
  return copy;
}

struct NttCopy {
  void (*mul)(Limb*, const Limb*, size_t, const Limb*, size_t);
  void (*sqr)(Limb*, const Limb*, size_t);
  void (*binary)(uint32_t*, const uint32_t*, size_t, const uint32_t*, size_t);
  SchoolbookFunctions schoolbook;
  void (*cyclic)(Limb*, size_t, const Limb*, size_t, const Limb*, size_t);
  void (*prepare)(uint32_t*, const uint32_t*, size_t, size_t);
  void (*prepared)(uint32_t*, const uint32_t*, size_t, const uint32_t*, size_t, size_t);
};

NttCopy ChooseCopy() {
#if defined(MAG_NTT_X86_VARIANTS)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw"))
    return {avx512::MulNttImpl,
            avx512::SqrNttImpl,
            avx512::MulNttBinaryImpl,
            {avx512::MulSchoolbookImpl, avx512::SqrSchoolbookImpl, avx512::MulLowImpl},
            avx512::MulCyclicImpl, avx512::PrepareBinaryImpl, avx512::MulPreparedBinaryImpl};
  if (__builtin_cpu_supports("avx2"))
    return {avx2::MulNttImpl,
            avx2::SqrNttImpl,
            avx2::MulNttBinaryImpl,
            {avx2::MulSchoolbookImpl, avx2::SqrSchoolbookImpl, avx2::MulLowImpl},
            avx2::MulCyclicImpl, avx2::PrepareBinaryImpl, avx2::MulPreparedBinaryImpl};
#endif
  return {portable::MulNttImpl,
          portable::SqrNttImpl,
          portable::MulNttBinaryImpl,
          {portable::MulSchoolbookImpl, portable::SqrSchoolbookImpl, portable::MulLowImpl},
          portable::MulCyclicImpl, portable::PrepareBinaryImpl, portable::MulPreparedBinaryImpl};
}

NttCopy& Copy() {
  static NttCopy copy = ChooseCopy();
  return copy;
}

}  // namespace

bool UseNttCopy(NttInstructionSet set) {
  if (!PreparedFor(set, Prepared())) return false;
  switch (set) {
    case NttInstructionSet::kBest:
      Copy() = ChooseCopy();
      return true;
    case NttInstructionSet::kPortable:
      Copy() = {portable::MulNttImpl,
                portable::SqrNttImpl,
                portable::MulNttBinaryImpl,
                {portable::MulSchoolbookImpl, portable::SqrSchoolbookImpl, portable::MulLowImpl},
                portable::MulCyclicImpl, portable::PrepareBinaryImpl, portable::MulPreparedBinaryImpl};
      return true;
#if defined(MAG_NTT_X86_VARIANTS)
    case NttInstructionSet::kAvx2:
      if (!__builtin_cpu_supports("avx2")) return false;
      Copy() = {avx2::MulNttImpl,
                avx2::SqrNttImpl,
                avx2::MulNttBinaryImpl,
                {avx2::MulSchoolbookImpl, avx2::SqrSchoolbookImpl, avx2::MulLowImpl},
                avx2::MulCyclicImpl, avx2::PrepareBinaryImpl, avx2::MulPreparedBinaryImpl};
      return true;
    case NttInstructionSet::kAvx512:
      if (!(__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw")))
        return false;
      Copy() = {avx512::MulNttImpl,
                avx512::SqrNttImpl,
                avx512::MulNttBinaryImpl,
                {avx512::MulSchoolbookImpl, avx512::SqrSchoolbookImpl, avx512::MulLowImpl},
                avx512::MulCyclicImpl, avx512::PrepareBinaryImpl, avx512::MulPreparedBinaryImpl};
      return true;
#else
    default:
      return false;
#endif
  }
  return false;
}

const SchoolbookFunctions& SchoolbookCopy() { return Copy().schoolbook; }

void MulCyclic(Limb* r, size_t n, const Limb* a, size_t na, const Limb* b, size_t nb) {
  Copy().cyclic(r, n, a, na, b, nb);
}

size_t CyclicLength(size_t atLeast) { return portable::CyclicLengthImpl(atLeast); }

void BinaryTransform::Prepare(const std::vector<uint32_t>& b, size_t productWords) {
  words = b.size();
  length = CyclicLength(productWords - 1);
  residues.assign(3 * length, 0);
  Copy().prepare(residues.data(), b.data(), b.size(), length);
}

void BinaryTransform::Multiply(uint32_t* r, const uint32_t* a, size_t na) const {
  Copy().prepared(r, a, na, residues.data(), words, length);
}

void LimbTransform::Prepare(const Limb* b, size_t nb, size_t cycle) {
  length = cycle;
  residues.reset(new uint32_t[3 * length]);
  Prepared().prepare(residues.get(), b, nb, length);
}

void LimbTransform::MulCyclic(Limb* r, const Limb* a, size_t na) const {
  Prepared().cyclic(r, length, a, na, residues.get());
}

void MulHighSchoolbook(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb, size_t from) {
  Prepared().high(r, a, na, b, nb, from);
}

size_t NttMaxLength() { return size_t(3) << portable::kMaxLog; }

void MulNtt(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb) {
  Copy().mul(r, a, na, b, nb);
}

void SqrNtt(Limb* r, const Limb* a, size_t n) { Copy().sqr(r, a, n); }

void MulNttBinary(uint32_t* r, const uint32_t* a, size_t na, const uint32_t* b, size_t nb) {
  Copy().binary(r, a, na, b, nb);
}

}  // namespace mag::detail
