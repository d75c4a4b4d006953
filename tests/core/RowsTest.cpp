// The operation rows without a window: a recording TRowServices stands in for
// it, so what each row asks of the window (lines, timed calls, boxes, event
// pumps) can be seen directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "OperationRows.h"
#include "uBenchState.h"
#include "uNumberTexts.h"

namespace {

class RecordingServices : public TRowServices {
 public:
  std::vector<std::string> lines;
  std::vector<std::string> boxes;
  int timedCalls = 0;
  int pumps = 0;
  // Called at each pump (Abbruch arriving among the window's events).
  std::function<void(int pump)> onPump;

  void AppendLine(const std::string& line) override { lines.push_back(line); }
  void AppendLine(std::string&& line) override { lines.push_back(std::move(line)); }
  void RunTimed(const std::function<void()>& call) override {
    ++timedCalls;
    call();
  }
  void ShowMessageBox(const std::string& text) override { boxes.push_back(text); }
  void PumpEvents() override {
    ++pumps;
    if (onPump) onPump(pumps);
  }
};

TRegFeld Num(const char* text) {
  TRegFeld r;
  StrToBig(r, text);
  return r;
}

class Rows : public ::testing::Test {
 protected:
  void SetUp() override {
    aBig = Num("3104");
    bBig = Num("-17");
    nInt = 12;
    kInt = 5;
    ErgBig = TRegFeld{424242};
    AbbruchFlag = false;
  }
  void Run(size_t operation, const TOperandTexts& texts = {"3104", "-17", "12", "5"}) {
    OperationTable()[operation].Row(window, texts);
  }
  RecordingServices window;
};

TEST(OperationTable, EveryOperationHasACaptionAndARow) {
  std::set<std::string> captions;
  for (const TOperation& operation : OperationTable()) {
    ASSERT_NE(operation.Caption, nullptr);
    EXPECT_FALSE(std::string(operation.Caption).empty());
    EXPECT_TRUE(bool(operation.Row)) << operation.Caption;
    captions.insert(operation.Caption);
  }
  EXPECT_EQ(captions.size(), kOperationCount);
  EXPECT_STREQ(OperationTable()[0].Caption, "a + b");
  EXPECT_STREQ(OperationTable()[21].Caption, "ⁿ√(a)");
  EXPECT_STREQ(OperationTable()[34].Caption, "2·a");
}

// A row's line echoes the captured texts, not the state's values.
TEST_F(Rows, LinesEchoTheCapturedTexts) {
  Run(0, {"0003104", "-17", "12", "5"});
  EXPECT_EQ(window.lines, std::vector<std::string>{"0003104 + -17 = 3087"});
  EXPECT_EQ(DecimalText(ErgBig), "3087");
  EXPECT_EQ(window.timedCalls, 0);
}

TEST_F(Rows, LongRowsRunTimed) {
  for (size_t operation : {size_t(5), size_t(6), size_t(8), size_t(10), size_t(11), size_t(20), size_t(21)}) {
    window.timedCalls = 0;
    Run(operation);
    EXPECT_EQ(window.timedCalls, 1) << OperationTable()[operation].Caption;
  }
  EXPECT_EQ(window.lines.back(), "ⁿ√3104 = 1");
}

// A division by zero leaves the row before any line, and ErgBig as it was.
TEST_F(Rows, DivisionByZeroLeavesErgBig) {
  bBig = Num("0");
  EXPECT_ANY_THROW(Run(3, {"3104", "0", "12", "5"}));
  EXPECT_TRUE(window.lines.empty());
  EXPECT_EQ(ErgBig, (TRegFeld{424242}));
}

TEST_F(Rows, BinaryTextThatIsNoneShowsABox) {
  Run(26, {"1021", "", "", ""});
  EXPECT_EQ(window.boxes, std::vector<std::string>{"a ist keine Binärzahl"});
  EXPECT_TRUE(window.lines.empty());
  Run(26, {"1011", "", "", ""});
  EXPECT_EQ(window.lines, std::vector<std::string>{"a dez = 11"});
}

// The random list hands its lines to the window in blocks, one append each,
// and lets the window handle its events after the first 256 draws (then
// every 50 ms); Abbruch among those events ends the list with
// "Rechnung abgebrochen !", ErgBig the last number shown.
TEST_F(Rows, RandomListPumpsAndStopsOnAbbruch) {
  nInt = 2000;
  window.onPump = [](int) { AbbruchFlag = true; };
  Run(27);
  EXPECT_EQ(window.pumps, 1);
  ASSERT_EQ(window.lines.size(), 3u);
  EXPECT_EQ(window.lines[0], "Liste von n Zufallszahlen:");
  const std::string& block = window.lines[1];
  EXPECT_EQ(std::count(block.begin(), block.end(), '\n'), 255);
  EXPECT_EQ(block.substr(block.rfind('\n') + 1), DecimalText(ErgBig));
  EXPECT_EQ(window.lines[2], "Rechnung abgebrochen !");
}

// Without Abbruch every draw is shown, the last block after the loop.
TEST_F(Rows, RandomListShowsEveryDraw) {
  nInt = 1000;
  Run(27);
  size_t numbers = 0;
  for (size_t i = 1; i < window.lines.size(); ++i)
    numbers += 1 + size_t(std::count(window.lines[i].begin(), window.lines[i].end(), '\n'));
  EXPECT_EQ(numbers, 1000u);
  EXPECT_GE(window.pumps, 1);
}

}  // namespace
