// The portable 128-bit integers of the kernels against the compiler's own,
// on the carries, borrows and division cases where two-word arithmetic goes
// wrong, and on random values.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "kernels/MagWide.h"

#if defined(__SIZEOF_INT128__)

namespace {

using mag::wide::PortableI128;
using mag::wide::PortableU128;
using Native = unsigned __int128;
using NativeSigned = __int128;

// P and N convert through two 64-bit words, high word first; the cast to uint64_t keeps the low
// word by truncation.
PortableU128 P(Native v) { return PortableU128::FromWords(uint64_t(v >> 64), uint64_t(v)); }
Native N(PortableU128 v) { return (Native(v.High()) << 64) | v.Low(); }

// The fixed entries sit on word boundaries: max + 1 carries out of the low word, and subtracting 1
// from it borrows back. The fixed seed gives the same random values on every run.
std::vector<Native> Values() {
  const uint64_t max = ~uint64_t(0);
  std::vector<Native> v{0,
                        1,
                        2,
                        3,
                        999999999,
                        1000000000,
                        uint64_t(1) << 32,
                        max,
                        Native(max) + 1,
                        (Native(1) << 127),
                        ~Native(0),
                        (Native(max) << 64),
                        (Native(1) << 64) | 1,
                        Native(1000000000000000000u) * 1000000000000000000u};
  std::mt19937_64 rng(5);
  for (int i = 0; i < 40; ++i) {
    const Native hi = rng(), lo = rng();
    // Cycles through one-word values, full two-word values and values with a shortened high word:
    // i = 38 shifts hi right by 38, leaving at most 26 bits there.
    v.push_back(i % 3 == 0 ? lo : i % 3 == 1 ? (hi << 64) | lo : (hi >> (i % 60)) << 64 | lo);
  }
  return v;
}

TEST(PortableWide, UnsignedMatchesTheCompilersType) {
  const std::vector<Native> values = Values();
  for (const Native a : values) {
    for (const Native b : values) {
      SCOPED_TRACE(testing::Message() << uint64_t(a >> 64) << ":" << uint64_t(a) << " "
                                      << uint64_t(b >> 64) << ":" << uint64_t(b));
      EXPECT_EQ(N(P(a) + P(b)), a + b);
      EXPECT_EQ(N(P(a) - P(b)), a - b);
      EXPECT_EQ(N(P(a) * P(b)), a * b);
      EXPECT_EQ(P(a) < P(b), a < b);
      EXPECT_EQ(P(a) == P(b), a == b);
      // Values() contains 0, and dividing the native type by zero is undefined.
      if (b != 0) {
        EXPECT_EQ(N(P(a) / P(b)), a / b);
        EXPECT_EQ(N(P(a) % P(b)), a % b);
      }
    }
    // The counts surround the word boundary at 64 and stop at 127, because a native shift by 128
    // is undefined.
    for (const int n : {0, 1, 31, 63, 64, 65, 100, 127}) {
      EXPECT_EQ(N(P(a) << n), a << n);
      EXPECT_EQ(N(P(a) >> n), a >> n);
    }
    EXPECT_EQ(uint64_t(P(a)), uint64_t(a));
    EXPECT_EQ(uint32_t(P(a)), uint32_t(a));
    EXPECT_EQ(double(P(a)), double(a));
  }
  uint64_t hi = 0;
  // (2^64 - 1)^2 = (2^64 - 2) * 2^64 + 1, so the low word is 1 and the high word is max - 1.
  EXPECT_EQ(mag::wide::MulWide(~uint64_t(0), ~uint64_t(0), hi), 1u);
  EXPECT_EQ(hi, ~uint64_t(0) - 1);
  // A negative 64-bit value must sign-extend, filling both words with ones.
  EXPECT_EQ(N(PortableU128(int64_t(-1))), Native(NativeSigned(-1)));
  EXPECT_EQ(N(PortableU128(1e30)), Native(1e30));
}

TEST(PortableWide, SignedMatchesTheCompilersType) {
  std::vector<NativeSigned> values;
  for (const Native v : Values()) {
    // The shift keeps values below 2^126, so neither the cast nor the negation can overflow, and a
    // / -1 stays in range below.
    values.push_back(NativeSigned(v >> 2));
    values.push_back(-NativeSigned(v >> 2));
  }
  auto S = [](NativeSigned v) { return PortableI128(P(Native(v))); };
  for (const NativeSigned a : values) {
    for (const NativeSigned b : values) {
      EXPECT_EQ(S(a) < S(b), a < b);
      EXPECT_EQ(S(a) == S(b), a == b);
      // Wrapping sums and products, as two's complement gives them (the
      // compiler's signed type may not overflow, so they come unsigned).
      const Native ua = Native(a), ub = Native(b);
      EXPECT_EQ(PortableI128(P(ua + ub)), S(a) + S(b));
      EXPECT_EQ(PortableI128(P(ua - ub)), S(a) - S(b));
      EXPECT_EQ(PortableI128(P(ua * ub)), S(a) * S(b));
      if (b != 0) {
        // Quotients truncate toward zero and remainders take the dividend's sign: -3 / 2 is -1,
        // remainder -1.
        EXPECT_EQ(S(a / b), S(a) / S(b));
        EXPECT_EQ(S(a % b), S(a) % S(b));
      }
    }
  }
}

}  // namespace

#endif
