// The text of the results pane: its lines, how each falls into rows at the
// pane's width, and the maps from a position in the text or a row of the view
// to a line, each in O(log lines).
//
// Storage. The text lives in chunks that are never changed where a piece
// points into them, only grown at their end: ASCII at one byte a character
// (the digit runs of the results), everything else as UTF-16. A line is a
// list of pieces, each a stretch of one chunk. A result line appended by the
// program is one piece over the very bytes the row built (moved in, not
// copied), so a line of 6.5·10⁸ digits costs its 650 MB and nothing else. An
// edit inside a line splits a piece and puts the new text's piece between
// the halves: it costs the number of pieces of that line, not its length.
// What an edit removes is handed out as pieces too, so the undo history keeps
// the change, never a copy of the line.
//
// Rows. Every character a font draws with one advance (the ASCII characters
// of a fixed-pitch font) wraps by arithmetic: a line of n such characters has
// ceil(n / perRow) rows, row r starting at r · perRow. Lines with other
// characters keep a short list of row runs, each an arithmetic sequence of
// row starts, found by the same greedy rule over their pieces; a long digit
// run inside such a line is one run. Row counts and line lengths are each
// kept in a Fenwick tree, so the view's top row, a click or a position find
// their line in O(log lines), and an appended line costs O(log lines).
#pragma once

#include <QString>
#include <QStringView>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TTextChunk {
  std::string Narrow;   // ASCII characters
  std::u16string Wide;  // any other characters
  bool IsWide = false;
};

struct TPiece {
  std::shared_ptr<TTextChunk> Chunk;
  qsizetype Start = 0;
  qsizetype Length = 0;

  bool IsWide() const { return Chunk->IsWide; }
  const char* Narrow() const { return Chunk->Narrow.data() + Start; }
  const char16_t* Wide() const { return Chunk->Wide.data() + Start; }
  char16_t At(qsizetype i) const { return IsWide() ? Wide()[i] : char16_t(uint8_t(Narrow()[i])); }
};

using TLinePieces = std::vector<TPiece>;

// A stretch of text taken out of the store or going into it: its lines, with
// a line break between each two.
struct TTextFragment {
  std::vector<TLinePieces> Lines{TLinePieces{}};
  qsizetype Length() const;  // a line break counts one
};

// Prefix sums over non-negative values: add, append and search in O(log n).
class TFenwickTree {
 public:
  void Assign(const std::vector<int64_t>& values);
  void PushBack(int64_t value);
  void Reserve(qsizetype count) { FTree.reserve(size_t(count)); }
  void Add(qsizetype index, int64_t delta);
  int64_t Prefix(qsizetype count) const;  // the sum of the first count values
  int64_t Total() const { return Prefix(Size()); }
  qsizetype Size() const { return qsizetype(FTree.size()); }
  // The largest count whose prefix sum is at most s.
  qsizetype CountWithin(int64_t s) const;

 private:
  std::vector<int64_t> FTree;  // FTree[i - 1] sums the values (i - lowbit(i), i]
};

// Row starts start, start + step, ... (count of them).
struct TRowRun {
  qsizetype Start = 0;
  qsizetype Step = 0;
  int64_t Count = 0;
};

// How a line falls into rows of at most Width: as many characters as fit,
// breaking anywhere, and at least one character a row. Advances are in 1/64
// pixel, the unit the text layout adds them up in.
class TRowWrap {
 public:
  TRowWrap() = default;
  TRowWrap(int64_t width, std::function<int32_t(char16_t)> advanceOf);

  int64_t Width() const { return FWidth; }
  // Whether all of ASCII has one advance; such pieces wrap by arithmetic.
  bool AsciiUniform() const { return FAsciiUniform; }
  int32_t AsciiAdvance() const { return FAscii; }
  // The characters of one advance that fill a row.
  qsizetype PerRow() const { return FPerRow; }
  int32_t Advance(char16_t c) const;

  // Whether a line of these pieces wraps by PerRow alone.
  bool IsUniform(const TLinePieces& pieces) const;
  // The row starts of a line that is not uniform (at least one run).
  std::vector<TRowRun> Runs(const TLinePieces& pieces) const;

 private:
  int64_t FWidth = 1 << 30;
  int32_t FAscii = 64;
  bool FAsciiUniform = true;
  qsizetype FPerRow = 1;
  std::array<int32_t, 128> FAsciiAdvance{};
  std::function<int32_t(char16_t)> FAdvanceOf;
};

class TPaneText {
 public:
  TPaneText();

  // New metrics: every line's rows are found again.
  void SetWrap(const TRowWrap& wrap);
  const TRowWrap& Wrap() const { return FWrap; }

  qsizetype LineCount() const { return qsizetype(FLines.size()); }
  qsizetype Length() const { return qsizetype(FStarts.Total()) - 1; }  // a line break counts one
  bool IsEmpty() const { return Length() == 0; }
  qsizetype LineLength(qsizetype line) const { return FLines[size_t(line)].Length; }
  qsizetype LineStart(qsizetype line) const { return qsizetype(FStarts.Prefix(line)); }
  qsizetype LineOf(qsizetype position) const { return FStarts.CountWithin(position); }
  const TLinePieces& Pieces(qsizetype line) const { return FLines[size_t(line)].Pieces; }

  char16_t At(qsizetype line, qsizetype column) const;
  // count characters of one line from column on.
  QString Mid(qsizetype line, qsizetype column, qsizetype count) const;
  // The text between two positions, lines ending in '\n'.
  QString Text(qsizetype from, qsizetype to) const;
  QString PlainText() const { return Text(0, Length()); }

  int64_t TotalRows() const { return FRows.Total(); }
  int64_t Rows(qsizetype line) const { return FLines[size_t(line)].Rows; }
  int64_t FirstRow(qsizetype line) const { return FRows.Prefix(line); }
  qsizetype LineOfRow(int64_t row) const { return std::min(FRows.CountWithin(row), LineCount() - 1); }
  // The column where row 'row' of the line starts (row < Rows(line)).
  qsizetype RowStart(qsizetype line, int64_t row) const;
  qsizetype RowLength(qsizetype line, int64_t row) const;
  // The row of the line a column is shown in; the end of a full row belongs
  // to that row only at the end of the line (it is the next row's start).
  int64_t RowOf(qsizetype line, qsizetype column) const;

  void Clear();
  // Text at the end; '\n' and CR LF break lines.
  void Append(std::string utf8);
  void AppendBreak();
  TTextFragment Copy(qsizetype from, qsizetype to) const;
  TTextFragment Remove(qsizetype from, qsizetype to);
  void Insert(qsizetype position, const TTextFragment& fragment);
  // A text as pieces of this store's chunks; line breaks as in Append.
  TTextFragment FragmentOf(QStringView text);

  // Characters between two positions as a reader counts them: a letter with
  // its combining marks is one, a character beyond 16 bits is one, a line
  // break counts lineBreak.
  qsizetype ReaderCount(qsizetype from, qsizetype to, qsizetype lineBreak) const;

  // The first position from 'position' on (forward) or the position after
  // the last one before it (backward) whose character does not satisfy
  // 'keep', within the line of 'position'.
  qsizetype Scan(qsizetype position, bool forward, bool (*keep)(char16_t)) const;

 private:
  struct TLine {
    TLinePieces Pieces;
    qsizetype Length = 0;
    int64_t Rows = 1;
    std::vector<TRowRun> Runs;  // empty for a uniform line
  };

  void Measure(TLine& line) const;
  void Remeasure(qsizetype line);  // after a change of the line's text
  void Rebuild();                  // after lines came or went in the middle
  void AppendPiece(TLinePieces& pieces, const TPiece& piece) const;
  static void Slice(const TLinePieces& pieces, qsizetype from, qsizetype to, TLinePieces& out);
  // The parts of a line's pieces between two columns, in order.
  template <class F>
  void ForEachPart(qsizetype line, qsizetype from, qsizetype to, F visit) const;
  TPiece AddNarrow(QStringView ascii);
  TPiece AddWide(QStringView text);

  std::vector<TLine> FLines;
  TFenwickTree FStarts;  // each line's length plus one
  TFenwickTree FRows;
  TRowWrap FWrap;
  // Where typed and pasted text goes; grown at the end only.
  std::shared_ptr<TTextChunk> FAddNarrow;
  std::shared_ptr<TTextChunk> FAddWide;
};
