// The undo history of a line edit; see uEditHistory.h.
#include "uEditHistory.h"

#include <algorithm>
#include <cstring>
#include <utility>

// Reduces an edit to one replaced stretch by comparing both ends of the texts, and keeps such
// changes on two stacks. Record extends the last undo step or pushes a new one; Undo and Redo only
// move steps across and touch no text. The reference they return holds until that stack next
// changes.
qsizetype CommonPrefix(QStringView a, QStringView b) {
  const qsizetype n = std::min(a.size(), b.size());
  constexpr qsizetype kBlock = 4096;
  qsizetype i = 0;
  while (i + kBlock <= n && std::memcmp(a.data() + i, b.data() + i, kBlock * sizeof(QChar)) == 0) i += kBlock;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// The limit must not exceed either length, as indexes count back from both ends.
qsizetype CommonSuffix(QStringView a, QStringView b, qsizetype limit) {
  constexpr qsizetype kBlock = 4096;
  qsizetype i = 0;
  while (i + kBlock <= limit && std::memcmp(a.data() + a.size() - i - kBlock, b.data() + b.size() - i - kBlock,
                                            kBlock * sizeof(QChar)) == 0)
    i += kBlock;
  while (i < limit && a[a.size() - 1 - i] == b[b.size() - 1 - i]) ++i;
  return i;
}

TEditHistory::TChange TEditHistory::Difference(const QString& old, const QString& now, qsizetype cursor) {
  const qsizetype prefix = CommonPrefix(old, now);
  const qsizetype suffix = CommonSuffix(old, now, std::min(old.size(), now.size()));
  if (now.size() > old.size() && prefix + suffix >= old.size()) {
    const qsizetype k = now.size() - old.size();
    // The cursor stands after the insertion: 33 to 333 with cursor 2 gives clamp(1, 0, 2) = 1.
    const qsizetype pos = std::clamp(cursor - k, old.size() - suffix, prefix);
    return {pos, QString(), now.mid(pos, k)};
  }
  if (now.size() < old.size() && prefix + suffix >= now.size()) {
    const qsizetype k = old.size() - now.size();
    const qsizetype pos = std::clamp(cursor, now.size() - suffix, prefix);
    return {pos, old.mid(pos, k), QString()};
  }
  // Only equal texts still overlap here; the cap makes tail 0 and the change empty.
  const qsizetype tail = std::min(suffix, std::min(old.size(), now.size()) - prefix);
  return {prefix, old.mid(prefix, old.size() - prefix - tail), now.mid(prefix, now.size() - prefix - tail)};
}

void TEditHistory::Record(TChange change) {
  FRedo.clear();
  // Moving the cursor or selecting ends a run (EndRun).
  TChange* last = FUndo.empty() || FRunEnded ? nullptr : &FUndo.back();
  if (last && last->Kind != change.Kind) last = nullptr;
  if (last && change.Kind == TEditKind::Typed && change.Removed.isEmpty() &&
      last->Pos + last->Inserted.size() == change.Pos) {
    last->Inserted += change.Inserted;
  } else if (last && change.Kind == TEditKind::Backspace && change.Pos + change.Removed.size() == last->Pos) {
    // Removing c at 2, then b at 1, from abc leaves Pos 1 and Removed "bc", in text order.
    last->Pos = change.Pos;
    last->Removed.prepend(change.Removed);
  } else if (last && change.Kind == TEditKind::Delete && change.Pos == last->Pos) {
    last->Removed += change.Removed;
  } else {
    FUndo.push_back(std::move(change));
  }
  // This also reopens a run after EndRun, so the next edit can join this step.
  FRunEnded = FUndo.back().Kind == TEditKind::Other;
}

const TEditHistory::TChange& TEditHistory::Undo() {
  FRedo.push_back(std::move(FUndo.back()));
  FUndo.pop_back();
  return FRedo.back();
}

const TEditHistory::TChange& TEditHistory::Redo() {
  FUndo.push_back(std::move(FRedo.back()));
  FRedo.pop_back();
  return FUndo.back();
}

// FRunEnded may stay as it is: without an undo step, Record pushes a new one.
void TEditHistory::Clear() {
  FUndo.clear();
  FRedo.clear();
}
