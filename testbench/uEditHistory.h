// The undo history of a line edit of long texts (TLongLineEdit): each step a
// change "at Pos, Removed was replaced by Inserted", and runs of typing, of
// Backspace and of Delete joined into one step. It knows nothing of the
// widget, so it can be tested alone; the line edit applies what it returns.
#pragma once

#include <QString>
#include <QStringView>
#include <vector>

// Length of the common start of two texts; blocks first, so that ten million
// equal characters cost a few milliseconds.
qsizetype CommonPrefix(QStringView a, QStringView b);
// Length of the common end of two texts, at most 'limit'.
qsizetype CommonSuffix(QStringView a, QStringView b, qsizetype limit);

class TEditHistory {
 public:
  // How an edit came about. Only edits of one kind join into a run that is
  // undone as one step: characters typed one after the other, Backspace
  // pressed again and again, Delete pressed again and again. A paste, a cut
  // or anything else is a step of its own.
  enum class TEditKind { Typed, Backspace, Delete, Other };
  // One undoable change: at Pos, Removed was replaced by Inserted.
  struct TChange {
    qsizetype Pos;
    QString Removed;
    QString Inserted;
    TEditKind Kind = TEditKind::Other;
  };

  // What changed from 'old' to 'now'. A pure insertion or deletion can often
  // lie at several places (a 3 typed into 33); the cursor after the edit
  // tells where it happened.
  static TChange Difference(const QString& old, const QString& now, qsizetype cursor);

  // A new change: the redo steps are dropped, and the change joins the last
  // step where a run is open, of its kind, and it continues that run (typing
  // on at its end, Backspace just before it, Delete at the same place).
  // A change of no kind closes the run after it.
  void Record(TChange change);
  // The next change starts a step of its own (the cursor moved, a selection
  // was made, the text was set from outside).
  void EndRun() { FRunEnded = true; }
  bool RunEnded() const { return FRunEnded; }
  void SetRunEnded(bool ended) { FRunEnded = ended; }

  bool CanUndo() const { return !FUndo.empty(); }
  bool CanRedo() const { return !FRedo.empty(); }
  // The last step, moved over to the redo steps; the caller puts Removed back
  // in place of Inserted. Only when CanUndo().
  const TChange& Undo();
  // The last undone step, moved back; the caller puts Inserted in place of
  // Removed again. Only when CanRedo().
  const TChange& Redo();
  void Clear();

 private:
  std::vector<TChange> FUndo;
  std::vector<TChange> FRedo;
  bool FRunEnded = true;
};
