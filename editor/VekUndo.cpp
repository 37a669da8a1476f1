// Undo and redo: the history within its byte budget, and applying its entries.
#include <algorithm>
#include <new>

#include "editor/VekEditModel.h"
#include "editor/VekErrors.h"

namespace {

bool Before(VekCol c1, VekLine l1, VekCol c2, VekLine l2) { return l1 < l2 || (l1 == l2 && c1 < c2); }

int Len(const AnsiString& s) { return static_cast<int>(s.size()); }

}  // namespace

void TVekEditModel::SetEvents(TVekEditEvents* events, TVekEdit* sender) {
  // Null falls back to ownEvents_, so the other methods use events_ without a null check.
  events_ = events ? events : &ownEvents_;
  sender_ = sender;
}

void TVekEditModel::SetModified(bool on) {
  if (Modified == on) return;
  Modified = on;
  if (events_->OnChangeModify) events_->OnChangeModify(sender_, on);
}

// Records one edit as the newest entry, at the front. Empty text returns true and changes nothing;
// false means the text alone exceeds the budget and was not stored.
bool TVekEditModel::AddUndo(uint8_t kind, VekCol col, VekLine line, const AnsiString& text) {
  if (text.empty()) return true;
  if (UndoRecorder) UndoRecorder(TUndoRecord{kind, col, line, text});
  SetModified(true);
  // Column -1 stands for the start of the selection: the earlier of caret and anchor.
  if (col == -1) {
    col = CaretCol, line = CaretLine;
    if (Before(SelAnchorCol, SelAnchorLine, col, line)) col = SelAnchorCol, line = SelAnchorLine;
  }
  const int len = Len(text);
  const bool fits = len <= undoBuf_;
  // The oldest entries go first. With a budget of 100, 90 bytes held and 30 new ones, entries are
  // dropped until at most 70 remain; an oversized text empties the list.
  while (len + UndoBytes > undoBuf_ && !UndoList.empty()) {
    UndoBytes -= Len(UndoList.back().Text);
    UndoList.pop_back();
    HistoryLost = true;
  }
  if (fits) {
    // Entries hold logical positions under word wrap; PlaceCaretAtEntry converts them back.
    if (wordWrap_) DisplayToLogical(col, line);
    try {
      UndoList.push_front(TUndoRecord{kind, col, line, text});
      UndoBytes += len;
    } catch (const std::bad_alloc&) {
      ReportVekError("Error:OC001");
    }
  } else {
    HistoryLost = true;
  }
  ClearRedo();
  if (RedoEnabled) {
    RedoEnabled = false;
    if (events_->OnChangeRedoMode) events_->OnChangeRedoMode(sender_, false);
  }
  return fits;
}

void TVekEditModel::ClearUndo() {
  UndoList.clear();
  UndoBytes = 0;
}

void TVekEditModel::ClearRedo() { RedoList.clear(); }

void TVekEditModel::MoveHistoryEntry(uint8_t newKind, bool undoing) {
  std::deque<TUndoRecord>& from = undoing ? UndoList : RedoList;
  std::deque<TUndoRecord>& to = undoing ? RedoList : UndoList;
  if (from.empty()) return;
  TUndoRecord e = std::move(from.front());
  from.pop_front();
  // UndoBytes counts the undo list only, so redo entries are outside the budget.
  if (undoing) UndoBytes -= Len(e.Text);
  e.Kind = newKind;
  try {
    // Measured before the move, which takes the text out of e.
    const int len = Len(e.Text);
    to.push_front(std::move(e));
    if (!undoing) UndoBytes += len;
  } catch (const std::bad_alloc&) {
    ReportVekError(undoing ? "Error:OC001_2" : "Error:OC001_3");
  }
}

void TVekEditModel::PlaceCaretAtEntry(const TUndoRecord& e) {
  VekCol col = e.Col;
  VekLine line = e.Line;
  if (wordWrap_) LogicalToDisplay(col, line);
  line = std::clamp(line, 0, lines_.Count() - 1);
  CaretCol = std::clamp(col, 0, Len(lines_.Get(line)));
  CaretLine = line;
  CollapseOntoCaret();
}

// Inserts at the entry's position and leaves the caret before the text.
void TVekEditModel::InsertBeforeCaret(const TUndoRecord& e) {
  PlaceCaretAtEntry(e);
  InsertAtCaret(e.Text, false);
  PlaceCaretAtEntry(e);
}

void TVekEditModel::ApplyHistoryEntry(std::deque<TUndoRecord>& list, bool undoing) {
  if (list.empty()) return;
  if (HasSelection()) CancelSelection();
  // A copy, because MoveHistoryEntry pops the front while e is still needed for the partner check.
  const TUndoRecord e = list.front();
  switch (e.Kind) {
    case 0: {
      PlaceCaretAtEntry(e);
      // The caret walks over the recorded bytes; a walk ending at a line's end goes on
      // to the next line, so a recorded line break is removed with the bytes.
      VekCol col = CaretCol;
      VekLine line = CaretLine;
      int rest = Len(e.Text);
      // With the caret at column 3 of a 5-byte line, a 4-byte text uses 2 bytes there, crosses
      // over, and ends at column 2 of the next line.
      while (line + 1 < lines_.Count() && rest >= Len(lines_.Get(line)) - col) {
        rest -= Len(lines_.Get(line)) - col;
        ++line;
        col = 0;
      }
      col = std::min(col + rest, Len(lines_.Get(line)));
      CaretCol = col;
      CaretLine = line;
      SelActive = Before(SelAnchorCol, SelAnchorLine, CaretCol, CaretLine);
      // An AddUndo during the replay would clear the redo list, so the edits run with this set.
      SuppressUndo = true;
      DeleteSelection(false);
      MoveHistoryEntry(1, undoing);
      // An insertion that replaced text left two entries at one position, and both are applied in
      // one step. Undoing "x" typed over "ab" removes "x", then restores "ab"; the redo list then
      // has "ab" as kind 0 in front of "x" as kind 1, so redo pairs them the same way.
      if (!list.empty() && list.front().Col == e.Col && list.front().Line == e.Line) {
        const TUndoRecord partner = list.front();
        if (partner.Kind == 1) {
          InsertAtCaret(partner.Text, false);
          MoveHistoryEntry(0, undoing);
        } else if (partner.Kind == 5) {
          InsertBeforeCaret(partner);
          MoveHistoryEntry(0, undoing);
        }
      }
      MoveCaret(CaretCol, CaretLine, 0, true);
      SuppressUndo = false;
      break;
    }
    case 1:
    case 2:
      PlaceCaretAtEntry(e);
      SuppressUndo = true;
      InsertAtCaret(e.Text, false);
      SuppressUndo = false;
      MoveCaret(CaretCol, CaretLine, 0, true);
      // The opposite kind lets this same method reverse the step. Kinds 2, 3 and 5 become 0 on
      // undo and return from redo as 1.
      MoveHistoryEntry(0, undoing);
      break;
    default:  // 3 (and a stray 5): the caret stays before the text
      SuppressUndo = true;
      InsertBeforeCaret(e);
      SuppressUndo = false;
      MoveCaret(CaretCol, CaretLine, 0, true);
      MoveHistoryEntry(0, undoing);
      break;
  }
  UpdateVertRange();
  UpdateHorzRange();
  RequestRepaintAll();
  // An empty undo list means unmodified text only if no entry was ever dropped.
  SetModified(!UndoList.empty() || HistoryLost);
  host_->Changed();
}

void TVekEditModel::Undo() {
  if (readOnly_ || UndoList.empty()) return;
  ApplyHistoryEntry(UndoList, true);
  if (!RedoEnabled && events_->OnChangeRedoMode) {
    RedoEnabled = true;
    events_->OnChangeRedoMode(sender_, true);
  }
}

void TVekEditModel::Redo() {
  if (readOnly_ || RedoList.empty()) return;
  ApplyHistoryEntry(RedoList, false);
  // The event waits until the last redo entry is used up.
  if (RedoList.empty() && events_->OnChangeRedoMode) {
    RedoEnabled = false;
    events_->OnChangeRedoMode(sender_, false);
  }
}
