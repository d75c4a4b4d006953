// The text of the results pane; see uPaneText.h.
#include "uPaneText.h"

#include <QTextBoundaryFinder>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Typed and pasted text shares chunks of this size; a longer text gets a
// chunk of its own.
constexpr size_t kAddChunkSize = size_t(1) << 16;

// Isolates the lowest set bit, so 12 (1100 in binary) gives 4. In the Fenwick tree this is how
// many values entry i sums. Zero gives zero, so the walks below count entries from 1, or stop at
// 0.
int64_t LowBit(int64_t i) { return i & -i; }

// Printable ASCII: what a narrow chunk holds. Line breaks, other controls and
// everything beyond ASCII are not.
bool IsNarrow(uint32_t c) { return c >= 0x20 && c < 0x7F; }

// The first byte at or after i that is not printable ASCII: sixteen at a
// time where SSE2 is there, eight at a time otherwise.
size_t NextSpecial(const char* d, size_t i, size_t n) {
#if defined(__SSE2__)
  // Shifted by 0x60, the printable bytes 0x20..0x7E become the signed bytes
  // -128..-34; every other byte lands above -34.
  const __m128i shift = _mm_set1_epi8(char(0x60));
  // The last printable byte sets the limit: 0x7E + 0x60 is 0xDE, or -34 as a signed byte. 0x7F
  // becomes -33, a line feed 0x0A becomes 106 and 0xFF becomes 95, so all of them compare greater.
  const __m128i limit = _mm_set1_epi8(-34);
  // The bound keeps each load inside the buffer; fewer than sixteen remaining bytes are left to
  // the byte loop at the end.
  while (i + 16 <= n) {
    const __m128i x = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i)), shift);
    const int special = _mm_movemask_epi8(_mm_cmpgt_epi8(x, limit));
    // Bit k of the mask stands for byte i + k, so the number of trailing zeros is the distance to
    // the first special byte.
    if (special != 0) return i + size_t(__builtin_ctz(unsigned(special)));
    i += 16;
  }
#else
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  // A borrow or carry can flag a neighbouring byte too, but it starts at a byte that is special
  // itself. The test for zero is therefore exact, while the position of a flag is not; that is why
  // the loop breaks here and the byte loop finds the place.
  while (i + 8 <= n) {
    uint64_t x;
    std::memcpy(&x, d + i, 8);
    // A byte below 0x20, or one of 0x7F and above (then x + 1 or x itself has
    // its high bit set).
    const uint64_t below = (x - 0x20 * kOnes) & ~x & kHigh;
    const uint64_t above = ((x + kOnes) | x) & kHigh;
    if ((below | above) != 0) break;
    i += 8;
  }
#endif
  while (i < n && IsNarrow(uint8_t(d[i]))) ++i;
  return i;
}

}  // namespace

qsizetype TTextFragment::Length() const {
  // n lines have n - 1 breaks between them. The list must hold at least one line; a new fragment
  // holds one empty line and so has length 0.
  qsizetype n = qsizetype(Lines.size()) - 1;
  for (const TLinePieces& line : Lines)
    for (const TPiece& p : line) n += p.Length;
  return n;
}

// ---------------------------------------------------------------------------

void TFenwickTree::Assign(const std::vector<int64_t>& values) {
  FTree = values;
  const int64_t n = Size();
  for (int64_t i = 1; i <= n; ++i) {
    const int64_t j = i + LowBit(i);
    // Each entry passes its finished sum to the next entry that covers it, which builds the tree
    // in linear time. Values 1, 2, 3, 4 become 1, 3, 3, 10. The ascending order matters: an entry
    // must be complete before it is passed on.
    if (j <= n) FTree[size_t(j - 1)] += FTree[size_t(i - 1)];
  }
}

void TFenwickTree::PushBack(int64_t value) {
  // The new entry sums its value and the entries it covers, the children
  // below it: as many as its index has trailing zeros, one on average.
  const int64_t i = Size() + 1;
  int64_t sum = value;
  // For the fourth value the walk visits entries 3 and 2 and then stops at 0: with values 1, 2, 3,
  // 4 it sums 4 + 3 + 3 = 10, the same entry Assign makes.
  for (int64_t j = i - 1; j > i - LowBit(i); j -= LowBit(j)) sum += FTree[size_t(j - 1)];
  FTree.push_back(sum);
}

void TFenwickTree::Add(qsizetype index, int64_t delta) {
  if (delta == 0) return;
  // The index counts from 0, the tree from 1. Adding the low bit leads to each further entry whose
  // range includes this value: from entry 3 to 4, then to 8.
  for (int64_t i = index + 1; i <= Size(); i += LowBit(i)) FTree[size_t(i - 1)] += delta;
}

int64_t TFenwickTree::Prefix(qsizetype count) const {
  int64_t s = 0;
  // The ranges join without overlap: a count of 6 takes entry 6 (values 5 and 6) and entry 4
  // (values 1 to 4).
  for (int64_t i = count; i > 0; i -= LowBit(i)) s += FTree[size_t(i - 1)];
  return s;
}

qsizetype TFenwickTree::CountWithin(int64_t s) const {
  const int64_t n = Size();
  int64_t step = 1;
  while (step * 2 <= n) step *= 2;
  int64_t pos = 0;
  for (; step > 0; step /= 2) {
    if (pos + step <= n && FTree[size_t(pos + step - 1)] <= s) {
      pos += step;
      s -= FTree[size_t(pos - 1)];
    }
  }
  return qsizetype(pos);
}

// ---------------------------------------------------------------------------

TRowWrap::TRowWrap(int64_t width, std::function<int32_t(char16_t)> advanceOf)
    : FWidth(width), FAdvanceOf(std::move(advanceOf)) {
  for (char16_t c = 0; c < 128; ++c) FAsciiAdvance[c] = FAdvanceOf(c);
  // At least 1, because rows are found by dividing by this advance.
  FAscii = std::max<int32_t>(FAsciiAdvance['0'], 1);
  FAsciiUniform = true;
  for (char16_t c = 0x20; c < 0x7F; ++c)
    if (FAsciiAdvance[c] != FAscii) FAsciiUniform = false;
  // A width of 6400 and an advance of 512 give 12 characters a row. A pane narrower than one
  // character still gets 1, which keeps the later divisions valid.
  FPerRow = qsizetype(std::max<int64_t>(1, FWidth / FAscii));
}

int32_t TRowWrap::Advance(char16_t c) const { return c < 128 ? FAsciiAdvance[c] : FAdvanceOf(c); }

bool TRowWrap::IsUniform(const TLinePieces& pieces) const {
  if (!FAsciiUniform) return false;
  // One wide piece is enough to make the line need runs. An empty line has no pieces and counts as
  // uniform when ASCII is.
  for (const TPiece& p : pieces)
    if (p.IsWide()) return false;
  return true;
}

std::vector<TRowRun> TRowWrap::Runs(const TLinePieces& pieces) const {
  std::vector<TRowRun> runs;
  // Row starts first, first + step, ... joined to the last run where they
  // continue its sequence.
  const auto add = [&runs](qsizetype first, qsizetype step, int64_t count) {
    if (!runs.empty()) {
      TRowRun& r = runs.back();
      // A run with a single start has no fixed step yet, so the next start decides it: after 0, a
      // start at 80 makes the step 80 and the count 2. Three further starts from 160 with step 80
      // then raise the count to 5.
      if (r.Count == 1) {
        const qsizetype s = first - r.Start;
        if (count == 1 || step == s) {
          r.Step = s;
          r.Count += count;
          return;
        }
      } else if (first == r.Start + r.Step * r.Count && (count == 1 || step == r.Step)) {
        r.Count += count;
        return;
      }
    }
    runs.push_back({first, step, count});
  };
  // The first row starts at column 0 whatever follows, so there is at least one run even without
  // pieces.
  add(0, 0, 1);
  qsizetype column = 0;
  int64_t x = 0;  // the width taken in the open row
  for (const TPiece& p : pieces) {
    if (!p.IsWide() && FAsciiUniform) {
      const int64_t a = FAscii;
      qsizetype n = p.Length;
      if (x > 0) {
        // How many characters still fit in the open row: width 100, x 35 and advance 10 give 6.
        // The lower bound of 0 covers a row whose single character is already wider than the pane.
        const qsizetype fit = qsizetype(std::max<int64_t>(0, (FWidth - x) / a));
        if (fit >= n) {
          x += n * a;
          column += n;
          continue;
        }
        column += fit;
        n -= fit;
        // Here fit < n, so at least one character is left to begin the new row.
        add(column, 0, 1);
        x = 0;
      }
      // At a row's start: the rows this run fills, each followed by more of
      // it, then its last part in the open row.
      const int64_t full = (n - 1) / FPerRow;
      // The count comes from n - 1, so that a row filled exactly stays open and no empty row
      // follows it. With 80 a row, 160 characters start one further row and leave x at the full
      // width; 161 start two.
      if (full > 0) add(column + FPerRow, FPerRow, full);
      column += qsizetype(full) * FPerRow;
      n -= qsizetype(full) * FPerRow;
      x = n * a;
      column += n;
      continue;
    }
    for (qsizetype i = 0; i < p.Length; ++i, ++column) {
      const int32_t d = Advance(p.At(i));
      // The test x > 0 lets a character wider than the pane have a row to itself instead of
      // starting rows without end. The test d > 0 keeps characters without an advance in the row
      // of the character before them.
      if (x > 0 && d > 0 && x + d > FWidth) {
        add(column, 0, 1);
        x = 0;
      }
      x += d;
    }
  }
  return runs;
}

// ---------------------------------------------------------------------------

TPaneText::TPaneText() { Clear(); }

void TPaneText::Clear() {
  // The store keeps at least one line, and the tree entries describe it: length 0 plus one, and
  // one row. Dropping the add chunks ends just this store's hold on them; fragments that still
  // point into them keep them alive.
  FLines.assign(1, TLine{});
  FStarts.Assign({1});
  FRows.Assign({1});
  FAddNarrow.reset();
  FAddWide.reset();
}

void TPaneText::SetWrap(const TRowWrap& wrap) {
  FWrap = wrap;
  // The pieces stay as they are; only lengths and rows are measured again. Both trees are then
  // refilled in one linear pass rather than adjusted line by line.
  for (TLine& line : FLines) Measure(line);
  Rebuild();
}

// Changes the line alone, not the trees: the caller must follow with an adjustment, a PushBack or
// Rebuild.
void TPaneText::Measure(TLine& line) const {
  line.Length = 0;
  for (const TPiece& p : line.Pieces) line.Length += p.Length;
  if (FWrap.IsUniform(line.Pieces)) {
    // RowStart and RowOf take an empty run list as the sign of a uniform line, so old runs must
    // go. The rows are rounded up: with 80 a row, lengths 0 and 80 give 1 and length 81 gives 2.
    line.Runs.clear();
    line.Rows = std::max<int64_t>(1, (line.Length + FWrap.PerRow() - 1) / FWrap.PerRow());
    return;
  }
  line.Runs = FWrap.Runs(line.Pieces);
  line.Rows = 0;
  for (const TRowRun& r : line.Runs) line.Rows += r.Count;
}

void TPaneText::Remeasure(qsizetype index) {
  TLine& line = FLines[size_t(index)];
  // The trees still hold the old length and rows, so the differences correct them. This works only
  // for a line that already has its entries.
  const qsizetype oldLength = line.Length;
  const int64_t oldRows = line.Rows;
  Measure(line);
  FStarts.Add(index, line.Length - oldLength);
  FRows.Add(index, line.Rows - oldRows);
}

void TPaneText::Rebuild() {
  std::vector<int64_t> starts(FLines.size());
  std::vector<int64_t> rows(FLines.size());
  for (size_t i = 0; i < FLines.size(); ++i) {
    // Uses the stored Length and Rows, so changed lines must have been measured before. The extra
    // one is the line's break, and gives the last line a position at its end.
    starts[i] = FLines[i].Length + 1;
    rows[i] = FLines[i].Rows;
  }
  FStarts.Assign(starts);
  FRows.Assign(rows);
}

void TPaneText::AppendPiece(TLinePieces& pieces, const TPiece& piece) const {
  if (piece.Length == 0) return;
  if (!pieces.empty()) {
    TPiece& last = pieces.back();
    // A piece that continues the last one in the same chunk lengthens it. Characters typed in
    // sequence thus stay one piece, and the halves of a split piece join again when what lay
    // between them is removed.
    if (last.Chunk == piece.Chunk && last.Start + last.Length == piece.Start) {
      last.Length += piece.Length;
      return;
    }
  }
  pieces.push_back(piece);
}

template <class F>
void TPaneText::ForEachPart(qsizetype line, qsizetype from, qsizetype to, F visit) const {
  qsizetype offset = 0;
  for (const TPiece& p : FLines[size_t(line)].Pieces) {
    if (offset >= to) break;
    const qsizetype end = offset + p.Length;
    if (end > from) {
      // The piece is clipped to the range, in its own offsets: for pieces of 5 and 7 characters,
      // columns 3 to 8 give 3..5 of the first and 0..3 of the second. With from equal to to inside
      // a piece, the visitor gets a piece of length 0.
      const qsizetype a = std::max(from, offset) - offset;
      const qsizetype b = std::min(to, end) - offset;
      visit(TPiece{p.Chunk, p.Start + a, b - a});
    }
    offset = end;
  }
}

void TPaneText::Slice(const TLinePieces& pieces, qsizetype from, qsizetype to, TLinePieces& out) {
  qsizetype offset = 0;
  for (const TPiece& p : pieces) {
    if (offset >= to) break;
    const qsizetype end = offset + p.Length;
    if (end > from) {
      const qsizetype a = std::max(from, offset) - offset;
      const qsizetype b = std::min(to, end) - offset;
      if (b > a) out.push_back(TPiece{p.Chunk, p.Start + a, b - a});
    }
    offset = end;
  }
}

char16_t TPaneText::At(qsizetype line, qsizetype column) const {
  qsizetype offset = 0;
  for (const TPiece& p : FLines[size_t(line)].Pieces) {
    if (column < offset + p.Length) return p.At(column - offset);
    offset += p.Length;
  }
  // The end of a line reads as a break, in the last line too.
  return u'\n';
}

QString TPaneText::Mid(qsizetype line, qsizetype column, qsizetype count) const {
  QString text;
  text.reserve(count);
  ForEachPart(line, column, column + count, [&text](const TPiece& p) {
    if (p.IsWide())
      text.append(QStringView(p.Wide(), p.Length));
    else
      text.append(QLatin1StringView(p.Narrow(), p.Length));
  });
  return text;
}

QString TPaneText::Text(qsizetype from, qsizetype to) const {
  QString text;
  if (to <= from) return text;
  text.reserve(to - from);
  const qsizetype first = LineOf(from);
  const qsizetype last = LineOf(to);
  for (qsizetype line = first; line <= last; ++line) {
    const qsizetype a = line == first ? from - LineStart(first) : 0;
    // Each line before the last runs to its end and adds its break; the last stops at its column,
    // so a range ending at a line's start ends with the break before it.
    const qsizetype b = line == last ? to - LineStart(last) : LineLength(line);
    text.append(Mid(line, a, b - a));
    if (line < last) text.append(u'\n');
  }
  return text;
}

qsizetype TPaneText::RowStart(qsizetype line, int64_t row) const {
  const TLine& l = FLines[size_t(line)];
  if (l.Runs.empty()) return qsizetype(row) * FWrap.PerRow();
  for (const TRowRun& r : l.Runs) {
    // The row number is made relative to each run in turn. With runs of 2 and 5 rows, row 3 is
    // start 1 of the second run.
    if (row < r.Count) return r.Start + qsizetype(row) * r.Step;
    row -= r.Count;
  }
  return l.Length;
}

qsizetype TPaneText::RowLength(qsizetype line, int64_t row) const {
  const qsizetype end = row + 1 < Rows(line) ? RowStart(line, row + 1) : LineLength(line);
  return end - RowStart(line, row);
}

int64_t TPaneText::RowOf(qsizetype line, qsizetype column) const {
  const TLine& l = FLines[size_t(line)];
  // The limit matters at the end of a full last row: column 160 of 160 characters, 80 a row, would
  // be row 2, but the line has rows 0 and 1.
  if (l.Runs.empty()) return std::min<int64_t>(column / FWrap.PerRow(), l.Rows - 1);
  int64_t before = 0;
  int64_t found = 0;
  for (const TRowRun& r : l.Runs) {
    if (column < r.Start) break;
    // Columns between a run's last start and the next run's start belong to that last row, hence
    // the limit. A step of 0 occurs in a run of one start and must not be divided by.
    const int64_t k = r.Step > 0 ? std::min<int64_t>((column - r.Start) / r.Step, r.Count - 1) : r.Count - 1;
    found = before + k;
    before += r.Count;
  }
  return found;
}

// ---------------------------------------------------------------------------

void TPaneText::AppendBreak() {
  FLines.push_back(TLine{});
  Measure(FLines.back());
  FStarts.PushBack(1);
  FRows.PushBack(FLines.back().Rows);
}

void TPaneText::Append(std::string utf8) {
  auto chunk = std::make_shared<TTextChunk>();
  chunk->Narrow = std::move(utf8);
  const char* d = chunk->Narrow.data();
  const size_t n = chunk->Narrow.size();
  // A block of many lines (a list of results) takes its room at once. The
  // breaks are counted with memchr, which runs through a line of digits at
  // memory speed.
  size_t breaks = 0;
  // The CR of a CR LF needs no count of its own, as its LF is counted. At the end of the text the
  // remaining size is 0 and memchr returns null.
  for (const char* p = d; (p = static_cast<const char*>(std::memchr(p, '\n', size_t(d + n - p)))) != nullptr; ++p)
    ++breaks;
  if (breaks > 0) {
    const size_t lines = FLines.size() + breaks;
    // Growing by at least half the capacity keeps many small appends from moving all lines each
    // time.
    if (FLines.capacity() < lines) FLines.reserve(std::max(lines, FLines.capacity() * 3 / 2));
    FStarts.Reserve(qsizetype(FLines.capacity()));
    FRows.Reserve(qsizetype(FLines.capacity()));
  }
  // The text continues the last line, which already has its tree entries; lines begun below have
  // none until they are closed.
  qsizetype open = LineCount() - 1;
  bool openIsNew = false;
  // Each line is measured once, when its text is complete. The old line is corrected by
  // difference, a new one is pushed, so the tree entries keep the order of FLines.
  const auto close = [&] {
    if (!openIsNew) {
      Remeasure(open);
      return;
    }
    Measure(FLines[size_t(open)]);
    FStarts.PushBack(FLines[size_t(open)].Length + 1);
    FRows.PushBack(FLines[size_t(open)].Rows);
  };
  const auto isBreak = [d, n](size_t k) { return d[k] == '\n' || (d[k] == '\r' && k + 1 < n && d[k + 1] == '\n'); };
  size_t i = 0;
  while (i < n) {
    const size_t j = NextSpecial(d, i, n);
    // The piece points into the moved bytes. It is empty when a special byte comes first, and
    // AppendPiece then drops it.
    AppendPiece(FLines[size_t(open)].Pieces, TPiece{chunk, qsizetype(i), qsizetype(j - i)});
    if (j == n) break;
    if (isBreak(j)) {
      close();
      FLines.push_back(TLine{});
      open = LineCount() - 1;
      openIsNew = true;
      i = j + (d[j] == '\r' ? 2 : 1);
      continue;
    }
    size_t k = j;
    while (k < n && !IsNarrow(uint8_t(d[k])) && !isBreak(k)) ++k;
    // Bytes beyond ASCII are gathered as one stretch, so a UTF-8 sequence is not cut before it is
    // decoded. A CR without LF comes here too and is stored as a wide character.
    const QString other = QString::fromUtf8(d + j, qsizetype(k - j));
    AppendPiece(FLines[size_t(open)].Pieces, AddWide(other));
    i = k;
  }
  // Also enters the empty line that a final break leaves open.
  close();
}

TPiece TPaneText::AddNarrow(QStringView ascii) {
  const size_t n = size_t(ascii.size());
  std::shared_ptr<TTextChunk> chunk;
  if (n >= kAddChunkSize) {
    chunk = std::make_shared<TTextChunk>();
  } else {
    // A new chunk begins when the text would not fit. The full one lives on through the pieces
    // that point into it.
    if (!FAddNarrow || FAddNarrow->Narrow.size() + n > kAddChunkSize) {
      FAddNarrow = std::make_shared<TTextChunk>();
      FAddNarrow->Narrow.reserve(kAddChunkSize);
    }
    chunk = FAddNarrow;
  }
  const size_t start = chunk->Narrow.size();
  chunk->Narrow.resize(start + n);
  char* out = chunk->Narrow.data() + start;
  const char16_t* in = ascii.utf16();
  // Each code unit becomes one byte, so the caller must pass printable ASCII, as FragmentOf does.
  for (size_t i = 0; i < n; ++i) out[i] = char(in[i]);
  return TPiece{chunk, qsizetype(start), qsizetype(n)};
}

TPiece TPaneText::AddWide(QStringView text) {
  const size_t n = size_t(text.size());
  std::shared_ptr<TTextChunk> chunk;
  if (n >= kAddChunkSize) {
    chunk = std::make_shared<TTextChunk>();
    // Pieces choose between the two strings by this flag, so it must be set before any piece is
    // read.
    chunk->IsWide = true;
  } else {
    if (!FAddWide || FAddWide->Wide.size() + n > kAddChunkSize) {
      FAddWide = std::make_shared<TTextChunk>();
      FAddWide->IsWide = true;
      FAddWide->Wide.reserve(kAddChunkSize);
    }
    chunk = FAddWide;
  }
  const size_t start = chunk->Wide.size();
  chunk->Wide.append(text.utf16(), n);
  return TPiece{chunk, qsizetype(start), qsizetype(n)};
}

// Adds characters to the store's chunks but changes no line; the text appears once the fragment is
// given to Insert. "ab" with a break after it gives two lines, the second empty.
TTextFragment TPaneText::FragmentOf(QStringView text) {
  TTextFragment fragment;
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    qsizetype j = i;
    while (j < n && IsNarrow(text[j].unicode())) ++j;
    if (j > i) AppendPiece(fragment.Lines.back(), AddNarrow(text.mid(i, j - i)));
    if (j == n) break;
    const auto isBreak = [&](qsizetype k) { return text[k] == u'\n' || (text[k] == u'\r' && k + 1 < n && text[k + 1] == u'\n'); };
    if (isBreak(j)) {
      fragment.Lines.emplace_back();
      i = j + (text[j] == u'\r' ? 2 : 1);
      continue;
    }
    qsizetype k = j;
    while (k < n && !IsNarrow(text[k].unicode()) && !isBreak(k)) ++k;
    AppendPiece(fragment.Lines.back(), AddWide(text.mid(j, k - j)));
    i = k;
  }
  return fragment;
}

TTextFragment TPaneText::Copy(qsizetype from, qsizetype to) const {
  TTextFragment fragment;
  if (to <= from) return fragment;
  const qsizetype first = LineOf(from);
  const qsizetype last = LineOf(to);
  fragment.Lines.resize(size_t(last - first + 1));
  for (qsizetype line = first; line <= last; ++line) {
    const qsizetype a = line == first ? from - LineStart(first) : 0;
    const qsizetype b = line == last ? to - LineStart(last) : LineLength(line);
    // Only the pieces are copied; the characters stay in the shared chunks.
    Slice(Pieces(line), a, b, fragment.Lines[size_t(line - first)]);
  }
  return fragment;
}

TTextFragment TPaneText::Remove(qsizetype from, qsizetype to) {
  // Taken first, while the lines are whole. Inserting this fragment at from again restores the
  // text.
  TTextFragment removed = Copy(from, to);
  if (to <= from) return removed;
  const qsizetype first = LineOf(from);
  const qsizetype last = LineOf(to);
  TLinePieces joined;
  Slice(Pieces(first), 0, from - LineStart(first), joined);
  TLinePieces tail;
  Slice(Pieces(last), to - LineStart(last), LineLength(last), tail);
  for (const TPiece& p : tail) AppendPiece(joined, p);
  FLines[size_t(first)].Pieces = std::move(joined);
  if (last == first) {
    Remeasure(first);
  } else {
    // The first line now holds the joined text, so lines first + 1 to last go. The trees cannot
    // drop entries in the middle, hence the Rebuild, linear in the number of lines.
    FLines.erase(FLines.begin() + first + 1, FLines.begin() + last + 1);
    Measure(FLines[size_t(first)]);
    Rebuild();
  }
  return removed;
}

void TPaneText::Insert(qsizetype position, const TTextFragment& fragment) {
  const qsizetype line = LineOf(position);
  const qsizetype column = position - LineStart(line);
  TLinePieces head;
  Slice(Pieces(line), 0, column, head);
  TLinePieces tail;
  Slice(Pieces(line), column, LineLength(line), tail);
  const size_t k = fragment.Lines.size();
  // The fragment must have at least one line; its first continues the text before the position.
  for (const TPiece& p : fragment.Lines[0]) AppendPiece(head, p);
  if (k == 1) {
    for (const TPiece& p : tail) AppendPiece(head, p);
    FLines[size_t(line)].Pieces = std::move(head);
    Remeasure(line);
    return;
  }
  std::vector<TLine> added(k - 1);
  for (size_t i = 1; i < k; ++i) added[i - 1].Pieces = fragment.Lines[i];
  // What followed the position now ends the last inserted line.
  for (const TPiece& p : tail) AppendPiece(added.back().Pieces, p);
  for (TLine& l : added) Measure(l);
  FLines[size_t(line)].Pieces = std::move(head);
  const bool atEnd = line == LineCount() - 1;
  // After the last line the trees can simply grow; anywhere else the later entries shift and both
  // are rebuilt.
  if (atEnd) {
    Remeasure(line);
    for (TLine& l : added) {
      FStarts.PushBack(l.Length + 1);
      FRows.PushBack(l.Rows);
      FLines.push_back(std::move(l));
    }
    return;
  }
  Measure(FLines[size_t(line)]);
  FLines.insert(FLines.begin() + line + 1, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  Rebuild();
}

qsizetype TPaneText::ReaderCount(qsizetype from, qsizetype to, qsizetype lineBreak) const {
  if (to <= from) return 0;
  const qsizetype first = LineOf(from);
  const qsizetype last = LineOf(to);
  qsizetype count = (last - first) * lineBreak;
  for (qsizetype line = first; line <= last; ++line) {
    const qsizetype a = line == first ? from - LineStart(first) : 0;
    const qsizetype b = line == last ? to - LineStart(last) : LineLength(line);
    // Below the combining marks and no surrogates: one code unit, one
    // character. Only a line with other characters is searched for its
    // grapheme boundaries.
    bool simple = true;
    ForEachPart(line, a, b, [&simple](const TPiece& p) {
      if (!p.IsWide()) return;
      for (qsizetype i = 0; i < p.Length && simple; ++i)
        if (p.Wide()[i] >= 0x0300) simple = false;
    });
    if (simple) {
      count += b - a;
      continue;
    }
    // Only this part of the line is copied out. The finder starts at 0 and returns -1 after the
    // last boundary, so each positive result ends one character.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, Mid(line, a, b - a));
    while (graphemes.toNextBoundary() > 0) ++count;
  }
  return count;
}

qsizetype TPaneText::Scan(qsizetype position, bool forward, bool (*keep)(char16_t)) const {
  const qsizetype line = LineOf(position);
  const qsizetype start = LineStart(line);
  qsizetype column = position - start;
  const TLinePieces& pieces = Pieces(line);
  // The piece holding the column (forward) or the one before it (backward).
  qsizetype offset = 0;
  size_t index = 0;
  // At a border between pieces the direction decides: with two pieces of 5 and column 5, forward
  // starts in the second, backward in the first, which holds column 4.
  while (index < pieces.size() && offset + pieces[index].Length <= (forward ? column : column - 1)) {
    offset += pieces[index].Length;
    ++index;
  }
  if (forward) {
    for (; index < pieces.size(); ++index) {
      const TPiece& p = pieces[index];
      // In the first piece i starts at the column; in later ones column equals offset, so i starts
      // at 0.
      for (qsizetype i = column - offset; i < p.Length; ++i, ++column)
        if (!keep(p.At(i))) return start + column;
      offset += p.Length;
    }
    return start + column;
  }
  // Nothing lies before column 0, and an empty line has no piece for the loop below to read.
  if (column == 0) return position;
  for (qsizetype at = qsizetype(index);; --at) {
    const TPiece& p = pieces[size_t(at)];
    for (qsizetype i = column - offset - 1; i >= 0; --i, --column)
      if (!keep(p.At(i))) return start + column;
    if (at == 0) return start;
    // The offset moves back to the start of the piece before, while column already stands at that
    // piece's end.
    offset -= pieces[size_t(at - 1)].Length;
  }
}
