// The results pane's store and its wrapping on their own: random edits
// against a plain string, the row runs against a character-by-character
// greedy wrap, the Fenwick tree against plain sums.
#include <QtTest>
#include <random>

#include "uPaneText.h"

namespace {

// Advances in 1/64 pixel: ASCII 8 pixels, a few wider and narrower
// characters, combining marks none.
int32_t Advance(char16_t c) {
  if (c < 0x80) return 8 * 64;
  if (c == u'√') return 13 * 64;
  if (c == u'·') return 5 * 64;
  if (c >= 0x300 && c < 0x370) return 0;
  return 8 * 64;
}

// The greedy wrap, one character at a time: the row starts.
std::vector<qsizetype> NaiveRowStarts(const QString& line, int64_t width) {
  std::vector<qsizetype> starts{0};
  int64_t x = 0;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const int32_t d = Advance(line[i].unicode());
    if (x > 0 && d > 0 && x + d > width) {
      starts.push_back(i);
      x = 0;
    }
    x += d;
  }
  return starts;
}

// What the store holds, line by line, as one string.
QString Lines(const TPaneText& text) {
  QStringList lines;
  for (qsizetype i = 0; i < text.LineCount(); ++i) lines << text.Mid(i, 0, text.LineLength(i));
  return lines.join('\n');
}

}  // namespace

class PaneTextTest : public QObject {
  Q_OBJECT

 private slots:
  void FenwickTreeAgainstSums() {
    std::mt19937 random(7);
    std::vector<int64_t> values;
    TFenwickTree tree;
    for (int step = 0; step < 3000; ++step) {
      const int what = int(random() % 3);
      if (what == 0 || values.empty()) {
        values.push_back(random() % 5 + 1);
        tree.PushBack(values.back());
      } else if (what == 1) {
        const size_t i = random() % values.size();
        const int64_t delta = int64_t(random() % 9) - std::min<int64_t>(values[i] - 1, 4);
        values[i] += delta;
        tree.Add(qsizetype(i), delta);
      } else {
        std::vector<int64_t> copy = values;
        tree.Assign(copy);
      }
      if (step % 97 != 0) continue;
      int64_t sum = 0;
      for (size_t i = 0; i <= values.size(); ++i) {
        QCOMPARE(tree.Prefix(qsizetype(i)), sum);
        if (i < values.size()) {
          // Every s in the value's span finds the count before it.
          QCOMPARE(tree.CountWithin(sum), qsizetype(i));
          QCOMPARE(tree.CountWithin(sum + values[i] - 1), qsizetype(i));
          sum += values[i];
        }
      }
      QCOMPARE(tree.CountWithin(sum), qsizetype(values.size()));
    }
  }

  // Row runs of lines mixing digit runs of every length with wider and
  // narrower characters, at several widths, against the greedy wrap.
  void RowRunsAgainstTheGreedyWrap() {
    std::mt19937 random(11);
    const QString others = QStringLiteral("√·äⁿ\u0301");
    for (int64_t width : {8 * 64 * 1, 8 * 64 * 7 + 3 * 64, 8 * 64 * 40, 12 * 64}) {
      TPaneText text;
      text.SetWrap(TRowWrap(width, Advance));
      for (int round = 0; round < 60; ++round) {
        QString line;
        const int parts = int(random() % 6);
        for (int p = 0; p < parts; ++p) {
          if (random() % 2)
            line += QString(int(random() % 700), QChar(u'0' + char16_t(random() % 10)));
          else
            line += others[int(random() % others.size())];
        }
        text.Clear();
        text.Insert(0, text.FragmentOf(line));
        const std::vector<qsizetype> starts = NaiveRowStarts(line, width);
        QCOMPARE(text.Rows(0), int64_t(starts.size()));
        for (size_t r = 0; r < starts.size(); ++r) {
          QCOMPARE(text.RowStart(0, int64_t(r)), starts[r]);
          QCOMPARE(text.RowOf(0, starts[r]), int64_t(r));
          if (r > 0) QCOMPARE(text.RowOf(0, starts[r] - 1), int64_t(r) - 1);
        }
        QCOMPARE(text.RowOf(0, line.size()), int64_t(starts.size()) - 1);
        QCOMPARE(text.TotalRows(), int64_t(starts.size()));
      }
    }
  }

  // Random inserts and removals, undone in reverse with what they removed,
  // against a plain string; positions, lines and rows stay consistent.
  void EditsAgainstAString() {
    std::mt19937 random(3);
    TPaneText text;
    text.SetWrap(TRowWrap(8 * 64 * 10, Advance));
    QString model;
    const QStringList inserts = {"x", "12345", "\n", "a\nb", "√2 = 1,41", "Länge", "\r\n", QString(45, '9'), "ⁿ\nⁿ"};
    struct TUndo {
      qsizetype At;
      qsizetype Length;
      TTextFragment Removed;
    };
    std::vector<TUndo> undo;
    for (int step = 0; step < 400; ++step) {
      const qsizetype length = model.size();
      const qsizetype from = qsizetype(random() % (length + 1));
      const qsizetype to = std::min(length, from + qsizetype(random() % 12));
      QString insert = inserts[int(random() % inserts.size())];
      TTextFragment removed = text.Remove(from, to);
      QCOMPARE(removed.Length(), to - from);
      const TTextFragment fragment = text.FragmentOf(insert);
      text.Insert(from, fragment);
      insert.replace("\r\n", "\n");
      model.replace(from, to - from, insert);
      undo.push_back({from, fragment.Length(), std::move(removed)});
      QCOMPARE(text.Length(), model.size());
      QCOMPARE(text.PlainText(), model);
      QCOMPARE(Lines(text), model);
      const qsizetype p = qsizetype(random() % (model.size() + 1));
      const qsizetype line = text.LineOf(p);
      QCOMPARE(line, qsizetype(model.left(p).count('\n')));
      QCOMPARE(text.LineStart(line), p == 0 ? 0 : model.lastIndexOf('\n', p - 1) + 1);
      int64_t rows = 0;
      for (qsizetype i = 0; i < text.LineCount(); ++i) rows += text.Rows(i);
      QCOMPARE(text.TotalRows(), rows);
      QCOMPARE(text.LineOfRow(text.FirstRow(line) + text.Rows(line) - 1), line);
    }
    while (!undo.empty()) {
      const TUndo& u = undo.back();
      text.Remove(u.At, u.At + u.Length);
      text.Insert(u.At, u.Removed);
      undo.pop_back();
    }
    QCOMPARE(text.PlainText(), QString());
    QCOMPARE(text.LineCount(), 1);
  }

  // Every special byte (a break, CR LF, a control character, a character
  // beyond ASCII, the first and last printable ones beside them) found at
  // every place of a run longer than one block of the search.
  void AppendFindsEveryKindOfCharacterEverywhere() {
    const std::vector<std::pair<std::string, QString>> specials = {
        {"\n", "\n"}, {"\r\n", "\n"}, {"\t", "\t"}, {"\x7f", "\x7f"}, {"\x1f", "\x1f"},
        {"\xC3\xA4", "ä"}, {"\xE2\x88\x9A", "√"}, {" ~", " ~"}};
    for (const auto& [bytes, text] : specials) {
      for (size_t at = 0; at <= 40; ++at) {
        const std::string before(at, '1');
        const std::string after(40 - at, '2');
        TPaneText store;
        store.SetWrap(TRowWrap(8 * 64 * 10, Advance));
        store.Append(before + bytes + after);
        const QString expected = QString::fromStdString(before) + text + QString::fromStdString(after);
        QCOMPARE(store.PlainText(), expected);
        QCOMPARE(store.LineCount(), qsizetype(expected.count('\n') + 1));
      }
    }
  }

  // Appended text: digits stay one piece of the appended bytes, other
  // characters and CR LF are taken apart as they should be, and the counts a
  // reader makes treat a letter with its accent as one and a break as two.
  void AppendAndReaderCounts() {
    TPaneText text;
    text.SetWrap(TRowWrap(8 * 64 * 10, Advance));
    text.Append("√3104 = 55\r\nRest = 79");
    text.AppendBreak();
    text.Append(std::string(1000, '8'));
    QCOMPARE(text.PlainText(), QString("√3104 = 55\nRest = 79\n") + QString(1000, '8'));
    QCOMPARE(text.LineCount(), 3);
    QCOMPARE(text.Pieces(2).size(), size_t(1));
    QVERIFY(!text.Pieces(2)[0].IsWide());
    QCOMPARE(text.Rows(2), int64_t(100));
    QCOMPARE(text.Rows(0), int64_t(2));  // √ is wider than a digit
    QCOMPARE(text.ReaderCount(0, 21, 2), qsizetype(10 + 9 + 2 * 2));
    text.Clear();
    text.Append("e\xCC\x81t\xC3\xA9\n12");
    QCOMPARE(text.ReaderCount(0, text.Length(), 2), qsizetype(3 + 2 + 2));
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    QCOMPARE(text.Scan(5, true, digit), qsizetype(7));  // to the end of the line
    QCOMPARE(text.Scan(7, false, digit), qsizetype(5));
    QCOMPARE(text.Scan(4, false, digit), qsizetype(4));  // at a letter
  }
};

QTEST_MAIN(PaneTextTest)
#include "PaneTextTest.moc"
