// Shared helpers of the library tests: numbers from text and back, the form
// checks every result goes through, random digits and the pump fixture. No
// GMP here, so the tests that do without it build where GMP is missing (the
// Windows cross build); the GMP reference is in TestGmp.h.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

#include "uBigIntCore.h"

namespace testsupport {

inline TRegFeld Num(const std::string& text) {
  TRegFeld r;
  StrToBig(r, text);
  return r;
}

inline std::string Text(const TRegFeld& a) {
  std::string s;
  BigToStr(s, a);
  return s;
}

// The number form every operation must keep: at least one limb, lower limbs
// in 0 .. 999999999, the top limb within -999999999 .. 999999999 (so a sign
// can only sit on the top limb, and a zero top limb is never negative).
inline ::testing::AssertionResult IsWellFormed(const TRegFeld& a) {
  if (a.empty()) return ::testing::AssertionFailure() << "no limbs";
  for (size_t i = 0; i + 1 < a.size(); ++i) {
    if (a[i] < 0 || a[i] >= BigBase)
      return ::testing::AssertionFailure() << "limb " << i << " out of range: " << a[i];
  }
  if (a.back() <= -BigBase || a.back() >= BigBase)
    return ::testing::AssertionFailure() << "top limb out of range: " << a.back();
  return ::testing::AssertionSuccess();
}

// Well formed and without leading zero limbs.
inline ::testing::AssertionResult IsNormalForm(const TRegFeld& a) {
  ::testing::AssertionResult formed = IsWellFormed(a);
  if (!formed) return formed;
  if (a.size() > 1 && a.back() == 0)
    return ::testing::AssertionFailure() << "leading zero limb in " << a.size() << " limbs";
  return ::testing::AssertionSuccess();
}

// A random decimal text of the given number of limbs' worth of digits, with
// the digit patterns that expose carry and borrow faults mixed in.
// Euclid's loop as plainly as it can be written: the limbs every path of
// BigGcd has to give back, leading zero limbs of one-limb divisions included
// (a remainder of a one-limb division keeps the dividend's limbs).
inline TRegFeld PlainGcd(const TRegFeld& a, const TRegFeld& b) {
  TRegFeld x, y;
  BigAbs(x, a);
  BigAbs(y, b);
  while (!BigIsZero(y)) {
    TRegFeld t;
    BigMod(t, x, y);
    x = std::move(y);
    y = std::move(t);
  }
  return x;
}

inline std::string RandomDigits(std::mt19937_64& rng, size_t digits) {
  std::string s(digits, '0');
  const int pattern = int(rng() % 4);
  for (char& c : s) {
    switch (pattern) {
      case 0: c = char('0' + rng() % 10); break;
      case 1: c = '9'; break;
      case 2: c = (rng() % 8 == 0) ? char('0' + rng() % 10) : '9'; break;
      default: c = (rng() % 8 == 0) ? char('0' + rng() % 10) : '0'; break;
    }
  }
  s[0] = char('1' + rng() % 9);
  return s;
}

// Installs a pump that counts its calls and sets the flag at the given call
// (never when stopAt is 0); removes it again at the end of the test.
class PumpTest : public ::testing::Test {
 protected:
  bool flag = false;
  int calls = 0;
  int stopAt = 0;

  void SetUp() override {
    SetEventPump([this] {
      ++calls;
      if (calls == stopAt) flag = true;
    });
  }
  void TearDown() override { SetEventPump(nullptr); }
};

}  // namespace testsupport
