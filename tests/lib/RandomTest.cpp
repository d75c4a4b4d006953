// The pseudo-random generator against a plain 64-bit reference, its bounds
// and its seed.
#include <gtest/gtest.h>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <time.h>
#endif

#include <cstdint>
#include <string>

#include "TestSupport.h"

namespace {

using testsupport::IsNormalForm;
using testsupport::Num;
using testsupport::Text;

constexpr uint64_t kMultiplier = 6364136223846793005u;
constexpr uint64_t kIncrement = 1442695040888963407u;

// The generator in machine arithmetic: unsigned overflow is the mod 2^64.
uint64_t ReferenceNext(uint64_t x, uint64_t bound) {
  const uint64_t s = kMultiplier * x + kIncrement;
  return bound == 0 ? s : s % bound;  // 0 stands for a bound of 2^64 or more
}

TRegFeld Next(const TRegFeld& x, const TRegFeld& bound) {
  TRegFeld r;
  BigRandomNext(r, x, bound);
  return r;
}

TEST(BigRandomNext, FirstDrawFromZero) {
  struct Case {
    const char* bound;
    const char* draw;
  };
  const Case cases[] = {
      {"18446744073709551616", "1442695040888963407"},  // 2^64: no reduction
      {"18446744073709551617", "1442695040888963407"},
      {"100000000000000000000000000000", "1442695040888963407"},
      {"1000", "407"},
      {"10", "7"},
      {"1", "0"},
      {"-10", "7"},  // a negative bound draws below its magnitude
      {"000000000010", "7"},
  };
  for (const Case& c : cases) {
    const TRegFeld r = Next(BigConst[0], Num(c.bound));
    EXPECT_EQ(Text(r), c.draw) << c.bound;
    EXPECT_TRUE(IsNormalForm(r)) << c.bound;
  }
}

TEST(BigRandomNext, SequencesFollowTheReference) {
  struct Case {
    const char* bound;
    uint64_t machineBound;  // 0: 2^64 or more
  };
  const Case cases[] = {
      {"10", 10},
      {"1000", 1000},
      {"18446744073709551616", 0},
      {"18446744073709551615", 18446744073709551615u},
      {"10000000000000000007", 10000000000000000007u},
      {"1000000000", 1000000000},
  };
  for (const Case& c : cases) {
    const TRegFeld bound = Num(c.bound);
    TRegFeld x = BigConst[0];
    uint64_t expected = 0;
    for (int draw = 0; draw < 50; ++draw) {
      BigRandomNext(x, x, bound);  // the state is carried in the result
      expected = ReferenceNext(expected, c.machineBound);
      ASSERT_EQ(Text(x), std::to_string(expected)) << "bound " << c.bound << ", draw " << draw;
      ASSERT_TRUE(IsNormalForm(x));
    }
  }
  // Bound 10 from 0 alternates.
  TRegFeld x = BigConst[0];
  std::string seen;
  for (int draw = 0; draw < 6; ++draw) {
    BigRandomNext(x, x, BigConst[10]);
    seen += Text(x);
  }
  EXPECT_EQ(seen, "707070");
}

TEST(BigRandomNext, StatesOutsideTheModulusRange) {
  const TRegFeld bound = Num("18446744073709551616");
  // Only x mod 2^64 matters.
  EXPECT_EQ(Next(Num("18446744073709551619"), bound), Next(BigConst[3], bound));
  EXPECT_EQ(Next(Num("0000000000000000003"), bound), Next(BigConst[3], bound));
  // A negative state is its residue mod 2^64: -1 is 2^64 - 1.
  EXPECT_EQ(Text(Next(Num("-1"), bound)), std::to_string(ReferenceNext(~uint64_t(0), 0)));
  EXPECT_EQ(Text(Next(Num("-1"), Num("1000"))), std::to_string(ReferenceNext(~uint64_t(0), 1000)));
  // -(2 * 2^64 + 5) is 2^64 - 5; a state of many limbs counts only modulo 2^64.
  EXPECT_EQ(Text(Next(Num("-36893488147419103237"), bound)),
            std::to_string(ReferenceNext(~uint64_t(0) - 4, 0)));
  const std::string many = "1" + std::string(80, '0');  // 10^80 = 2^80 5^80: 0 mod 2^64
  EXPECT_EQ(Next(Num(many), bound), Next(BigConst[0], bound));
  // Bounds at 2^64 - 1 and 2^64, with leading zero limbs, and negative.
  const uint64_t seven = 7;
  EXPECT_EQ(Text(Next(BigConst[7], Num("000000000018446744073709551615"))),
            std::to_string(ReferenceNext(seven, ~uint64_t(0))));
  EXPECT_EQ(Text(Next(BigConst[7], Num("-000000000018446744073709551616"))),
            std::to_string(ReferenceNext(seven, 0)));
  EXPECT_EQ(Text(Next(BigConst[7], Num("-18446744073709551615"))),
            std::to_string(ReferenceNext(seven, ~uint64_t(0))));
}

TEST(BigRandomNext, ZeroBoundInAnyFormIsADivisionByZero) {
  for (const char* bound : {"0", "0000000000", "000000000000000000000"}) {
    for (const char* x : {"0", "5", "18446744073709551616"}) {
      TRegFeld r{42};
      EXPECT_THROW(BigRandomNext(r, Num(x), Num(bound)), DivByZeroError) << x << " / " << bound;
    }
  }
}

// The seed is the system's milliseconds since boot: the boot-time clock
// where there is one, the tick count on Windows (elsewhere it is untested).
#if defined(_WIN32) || defined(CLOCK_BOOTTIME)
TEST(BigSeedFromClock, IsTheMillisecondsSinceBoot) {
  auto bootMs = [] {
#if defined(_WIN32)
    return uint64_t(GetTickCount64());
#else
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
#endif
  };
  const uint64_t before = bootMs();
  TRegFeld seed;
  BigSeedFromClock(seed);
  const uint64_t after = bootMs();
  ASSERT_TRUE(IsNormalForm(seed));
  const uint64_t value = std::stoull(Text(seed));
  EXPECT_LE(before, value);
  EXPECT_LE(value, after);
}
#endif

}  // namespace
