// Multiplication by number-theoretic transforms: the portable copy of the
// transform code and the choice, once per process, of the copy for the widest
// instruction set the processor has (AVX-512, else AVX2, else the portable
// one); no copy is timed against another at run time. The copies built for
// wider vector units (MagNttAvx2.cpp, MagNttAvx512.cpp) exist only where the
// build enables them.
#define MAG_NTT_VARIANT portable
#include "MagNttCore.h"
#include "MagSchoolbookCore.h"
#include "MagVariants.h"

namespace mag::detail {

#if defined(MAG_NTT_X86_VARIANTS)
#define MAG_DECLARE_NTT_COPY(ns) \
  namespace ns {                 \
  MAG_NTT_ENTRY_POINTS(MAG_DECLARE_ENTRY_POINT)        \
  }
MAG_X86_VARIANTS(MAG_DECLARE_NTT_COPY)
#undef MAG_DECLARE_NTT_COPY
#endif

namespace {

bool ProcessorHasAvx2() {
#if defined(MAG_NTT_X86_VARIANTS)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

bool ProcessorHasAvx512() {
#if defined(MAG_NTT_X86_VARIANTS)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
#else
  return false;
#endif
}

}  // namespace

bool ResolveInstructionSet(NttInstructionSet& set) {
  if (set == NttInstructionSet::kBest)
    set = ProcessorHasAvx512() ? NttInstructionSet::kAvx512
          : ProcessorHasAvx2() ? NttInstructionSet::kAvx2
                               : NttInstructionSet::kPortable;
  switch (set) {
    case NttInstructionSet::kAvx2:
      return ProcessorHasAvx2();
    case NttInstructionSet::kAvx512:
      return ProcessorHasAvx512();
    default:
      return true;
  }
}

namespace {

// The entry points of one copy of the transform and schoolbook code.
struct NttCopy {
  void (*mul)(Limb*, const Limb*, size_t, const Limb*, size_t);
  void (*sqr)(Limb*, const Limb*, size_t);
  void (*binary)(uint32_t*, const uint32_t*, size_t, const uint32_t*, size_t);
  SchoolbookFunctions schoolbook;
  void (*cyclic)(Limb*, size_t, const Limb*, size_t, const Limb*, size_t);
  void (*prepare)(uint32_t*, const uint32_t*, size_t, size_t);
  void (*prepared)(uint32_t*, const uint32_t*, size_t, const uint32_t*, size_t, size_t);
  // The products with a prepared decimal factor, and the top of a product by rows.
  void (*prepareLimbs)(uint32_t*, const Limb*, size_t, size_t);
  void (*preparedCyclic)(Limb*, size_t, const Limb*, size_t, const uint32_t*);
  void (*preparedCyclicSum)(Limb*, size_t, const uint32_t*, const uint32_t*, const uint32_t*,
                            const uint32_t*);
  void (*high)(Limb*, const Limb*, size_t, const Limb*, size_t, size_t);
  // The long division by rows.
  void (*divRows)(Limb*, Limb*, const Limb*, size_t, const Limb*, size_t);
  // Rows of the square root digit by digit.
  void (*sqrtRows)(int64_t*, const int64_t*, size_t, size_t, size_t);
};

#define MAG_NTT_COPY(ns)                                                                     \
  NttCopy {                                                                                  \
    ns::MulNttImpl, ns::SqrNttImpl, ns::MulNttBinaryImpl,                                    \
        {ns::MulSchoolbookImpl, ns::SqrSchoolbookImpl, ns::MulLowImpl}, ns::MulCyclicImpl,   \
        ns::PrepareBinaryImpl, ns::MulPreparedBinaryImpl, ns::PrepareLimbsImpl,              \
        ns::MulPreparedCyclicImpl, ns::MulPreparedCyclicSumImpl, ns::MulHighImpl, ns::DivRowsImpl, ns::SqrtRowsImpl \
  }

// The copy for an instruction set, or false when it cannot run here.
bool CopyFor(NttInstructionSet set, NttCopy& copy) {
  if (!ResolveInstructionSet(set)) return false;
#if defined(MAG_NTT_X86_VARIANTS)
  if (set == NttInstructionSet::kAvx512) {
    copy = MAG_NTT_COPY(avx512);
    return true;
  }
  if (set == NttInstructionSet::kAvx2) {
    copy = MAG_NTT_COPY(avx2);
    return true;
  }
#endif
  copy = MAG_NTT_COPY(portable);
  return true;
}

#undef MAG_NTT_COPY

NttCopy ChooseCopy() {
  NttCopy copy{};
  CopyFor(NttInstructionSet::kBest, copy);
  return copy;
}

NttCopy& Copy() {
  static NttCopy copy = ChooseCopy();
  return copy;
}

}  // namespace

bool UseNttCopy(NttInstructionSet set) { return CopyFor(set, Copy()); }

const SchoolbookFunctions& SchoolbookCopy() { return Copy().schoolbook; }

void MulCyclic(Limb* r, size_t n, const Limb* a, size_t na, const Limb* b, size_t nb) {
  const uint64_t ra = ResidueCyclic(a, na), rb = b != nullptr ? ResidueCyclic(b, nb) : ra;
  Copy().cyclic(r, n, a, na, b, nb);
  CheckCyclicProduct(r, n, ra, rb);
}

size_t CyclicLength(size_t atLeast) { return portable::CyclicLengthImpl(atLeast); }

void BinaryTransform::Prepare(const std::vector<uint32_t>& b, size_t productWords) {
  words = b.size();
  length = CyclicLength(productWords - 1);
  // Not zeroed: the transforms write every word, and a serial fill of a
  // block this long costs more than they do on many threads.
  residues = FreshWords(3 * length);
  Copy().prepare(residues.get(), b.data(), b.size(), length);
  check = ResidueM61Binary(b.data(), b.size());
}

void BinaryTransform::Multiply(uint32_t* r, const uint32_t* a, size_t na) const {
  const uint64_t ra = ResidueM61Binary(a, na);
  Copy().prepared(r, a, na, residues.get(), words, length);
  CheckBinaryProduct(r, na + words, ra, check);
}

void LimbTransform::Prepare(const Limb* b, size_t nb, size_t cycle) {
  length = cycle;
  residues.reset(new uint32_t[3 * length]);
  Copy().prepareLimbs(residues.get(), b, nb, length);
  check = ResidueCyclic(b, nb);
}

void LimbTransform::MulCyclic(Limb* r, const Limb* a, size_t na) const {
  const uint64_t ra = ResidueCyclic(a, na);
  Copy().preparedCyclic(r, length, a, na, residues.get());
  CheckCyclicProduct(r, length, ra, check);
}

void MulCyclicSum(Limb* r, const LimbTransform& a, const LimbTransform& b, const LimbTransform& c,
                  const LimbTransform& d) {
  const size_t n = a.length;
  assert(b.length == n && c.length == n && d.length == n);
  Copy().preparedCyclicSum(r, n, a.residues.get(), b.residues.get(), c.residues.get(), d.residues.get());
  // Checked as every transform product is, by the residues modulo B^2 - 1
  // that a cycle of even length keeps.
  if (n % 2 == 0) {
    constexpr uint64_t kB2Minus1 = uint64_t(kBase) * kBase - 1;
    const U128 expected = (U128(a.check) * b.check + U128(c.check) * d.check) % kB2Minus1;
    if (ResidueCyclic(r, n) != uint64_t(expected)) ReportFault("Produktprüfung fehlgeschlagen");
  }
}

void MulHighSchoolbook(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb, size_t from) {
  Copy().high(r, a, na, b, nb, from);
}

void DivRows(Limb* q, Limb* r, const Limb* u, size_t nu, const Limb* v, size_t n) {
  Copy().divRows(q, r, u, nu, v, n);
}

void SqrtRows(int64_t* acc, const int64_t* root, size_t k, size_t count, size_t end) {
  Copy().sqrtRows(acc, root, k, count, end);
}

size_t NttMaxLength() { return size_t(3) << portable::kMaxLog; }

// Every transform product is checked by its residues before it is used: a
// pass over operands and product, well under a percent of the product's time.
// The operands' residues come first, in case the product overwrites them.
void MulNtt(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb) {
  const uint64_t ra = ResidueM61(a, na), rb = ResidueM61(b, nb);
  Copy().mul(r, a, na, b, nb);
  CheckProduct(r, na + nb, ra, rb);
}

void SqrNtt(Limb* r, const Limb* a, size_t n) {
  const uint64_t ra = ResidueM61(a, n);
  Copy().sqr(r, a, n);
  CheckProduct(r, 2 * n, ra, ra);
}

void MulNttBinary(uint32_t* r, const uint32_t* a, size_t na, const uint32_t* b, size_t nb) {
  const uint64_t ra = ResidueM61Binary(a, na), rb = ResidueM61Binary(b, nb);
  Copy().binary(r, a, na, b, nb);
  CheckBinaryProduct(r, na + nb, ra, rb);
}

}  // namespace mag::detail
