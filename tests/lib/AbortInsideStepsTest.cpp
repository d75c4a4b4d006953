// Abbruch inside a long step: the powers and the roots pump from inside their
// products every few thousand words (here: the checkpoint interval is made
// short), and a click seen there drops the step under way. The powers then
// leave the result of the steps before; the roots leave zero. On one thread
// and on eight, with the same outcome.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "kernels/MagInternal.h"
#include "uBigIntCore.h"

namespace {

class AbortInsideStepsTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    threads_ = BigThreads();
    BigSetThreads(GetParam());
    interval_ = mag::detail::SetCheckpointInterval(4096);
  }
  void TearDown() override {
    SetEventPump(nullptr);
    mag::detail::SetCheckpointInterval(interval_);
    BigSetThreads(threads_);
  }
  // The pump counts its calls and sets the flag at call number clickAt.
  void ClickAt(int clickAt, bool& flag) {
    pumps_ = 0;
    SetEventPump([this, clickAt, &flag] {
      if (++pumps_ == clickAt) flag = true;
    });
  }
  int pumps_ = 0;

 private:
  int threads_ = 1;
  size_t interval_ = 0;
};

TRegFeld Power(const TRegFeld& a, int32_t n) {
  bool flag = false;
  const auto pump = [] {};
  SetEventPump(pump);
  TRegFeld r;
  BigPower(r, a, n, flag);
  return r;
}

}  // namespace

// a^(2^17 + 1): step 1 is r = a (one pump), step 2 squares a seventeen times
// and multiplies, with pumps from inside its products.
TEST_P(AbortInsideStepsTest, PowerKeepsTheStepsBeforeAClickInsideAStep) {
  const TRegFeld a{123456789, 987654321, 5};
  const int32_t n = (1 << 17) + 1;
  const TRegFeld whole = Power(a, n);
  bool flag = false;
  ClickAt(1000000, flag);  // never: count the pumps of the whole power
  TRegFeld r;
  BigPower(r, a, n, flag);
  EXPECT_EQ(r, whole);
  const int allPumps = pumps_;
  ASSERT_GT(allPumps, 3) << "the second step pumps from inside";
  // With threads the calling thread's share of each pass, and so the count
  // of inner pumps, varies from run to run: the early clicks hold for all.
  std::vector<int> clicks = {2, 3};
  if (GetParam() == 1) clicks.insert(clicks.end(), {allPumps / 2, allPumps - 1});
  for (int clickAt : clicks) {
    ClickAt(clickAt, flag);
    BigPower(r, a, n, flag);
    EXPECT_TRUE(flag);
    EXPECT_EQ(pumps_, clickAt) << "the power returns at the pump that saw the click";
    EXPECT_EQ(r, a) << "the second step is dropped, the first kept (click at pump " << clickAt << ")";
  }
  // The click at the last pump, after the second step: the whole power.
  if (GetParam() == 1) {
    ClickAt(allPumps, flag);
    BigPower(r, a, n, flag);
    EXPECT_TRUE(flag);
    EXPECT_EQ(r, whole);
  }
}

// BigPowerOf2 does not clear the flag, and a flag set before the call stops
// the loop after its first step only: that step is not stopped from inside.
TEST_P(AbortInsideStepsTest, PowerOf2CompletesItsFirstStepWithAFlagSetBefore) {
  const int32_t n = 1 << 21;  // one step of 21 squarings
  bool flag = false;
  TRegFeld whole;
  BigPowerOf2(whole, n, flag);
  flag = true;
  ClickAt(0, flag);
  TRegFeld r;
  BigPowerOf2(r, n, flag);
  EXPECT_EQ(r, whole);
  EXPECT_GT(pumps_, 1) << "the step pumped from inside and went on";
}

// The roots: a click at an inner pump ends them with zero and the flag set.
TEST_P(AbortInsideStepsTest, RootsEndWithZeroAtAClickInsideAStep) {
  TRegFeld a;
  StrToBig(a, std::string(600000, '7'));
  bool flag = false, tooSmall = false, negative = false;
  ClickAt(1000000, flag);
  TRegFeld cube;
  BigRoot(cube, a, 3, tooSmall, negative, flag);
  const int cubePumps = pumps_;
  ASSERT_GT(cubePumps, 10);
  TBigIntArray sqrtPair;
  ClickAt(1000000, flag);
  BigSqrtRem(sqrtPair, a, negative, flag);
  const int sqrtPumps = pumps_;
  ASSERT_GT(sqrtPumps, 10) << "the square root's iteration pumps too";
  // The flag stays set from one round to the next: the roots' first power
  // clears it, and only a click after that ends them.
  for (int part : {4, 3}) {
    ClickAt(cubePumps / part, flag);
    TRegFeld r = BigConst[7];
    BigRoot(r, a, 3, tooSmall, negative, flag);
    EXPECT_TRUE(flag);
    EXPECT_EQ(r, BigConst[0]);
    EXPECT_EQ(pumps_, cubePumps / part);
    ClickAt(sqrtPumps / part, flag);
    TBigIntArray pair;
    BigSqrtRem(pair, a, negative, flag);
    EXPECT_TRUE(flag);
    EXPECT_EQ(pair, (TBigIntArray{BigConst[0], BigConst[0]}));
    EXPECT_EQ(pumps_, sqrtPumps / part);
  }
}

// The powers and roots take their operand by reference and copy it before
// their first pump: a handler run by the pump that replaces the caller's
// variable (overwritten in place at the same length, or given a new buffer)
// changes nothing, and the result may be the operand's own variable.
TEST_P(AbortInsideStepsTest, OperandReplacedWhileThePumpRunsChangesNothing) {
  TRegFeld a, other;
  StrToBig(a, std::string(27000, '7'));
  StrToBig(other, std::string(27000, '3'));
  bool flag = false, tooSmall = false, negative = false;
  SetEventPump(nullptr);
  TRegFeld power, cube;
  TBigIntArray pair;
  BigPower(power, a, 3, flag);
  BigRoot(cube, a, 3, tooSmall, negative, flag);
  BigSqrtRem(pair, a, negative, flag);

  const std::function<void(TRegFeld&)> replacements[] = {
      [&other](TRegFeld& x) { x = other; },                 // same length: written in place
      [&other](TRegFeld& x) { x = TRegFeld(other.begin(), other.begin() + 5); },  // shorter, same buffer
      [](TRegFeld& x) { TRegFeld{4}.swap(x); },             // the old buffer freed
  };
  for (size_t i = 0; i < std::size(replacements); ++i) {
    TRegFeld x;
    auto replaceAtFirstPump = [&] {
      x = a;
      pumps_ = 0;
      SetEventPump([&] {
        if (++pumps_ == 1) replacements[i](x);
      });
    };
    TRegFeld r;
    replaceAtFirstPump();
    BigPower(r, x, 3, flag);
    EXPECT_EQ(r, power) << "power, replacement " << i;
    replaceAtFirstPump();
    BigRoot(r, x, 3, tooSmall, negative, flag);
    EXPECT_EQ(r, cube) << "cube root, replacement " << i;
    replaceAtFirstPump();
    TBigIntArray p;
    BigSqrtRem(p, x, negative, flag);
    EXPECT_EQ(p, pair) << "square root, replacement " << i;
    EXPECT_GT(pumps_, 1);
  }

  // The result in the operand's own variable.
  SetEventPump([] {});
  TRegFeld x = a;
  BigPower(x, x, 3, flag);
  EXPECT_EQ(x, power);
  x = a;
  BigRoot(x, x, 3, tooSmall, negative, flag);
  EXPECT_EQ(x, cube);
}

INSTANTIATE_TEST_SUITE_P(Threads, AbortInsideStepsTest, ::testing::Values(1, 8),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "threads";
                         });
