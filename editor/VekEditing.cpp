// Editing primitives, the selection and its queries, the clipboard commands and
// placing the caret with scrolling.
#include <algorithm>

#include "editor/VekEditModel.h"
#include "editor/VekEditSub.h"
#include "editor/VekErrors.h"
#include "platform/rtl/SysUtils.h"

namespace {

bool Before(VekCol c1, VekLine l1, VekCol c2, VekLine l2) { return l1 < l2 || (l1 == l2 && c1 < c2); }

bool HasCrLf(const AnsiString& s) { return s.find("\r\n") != AnsiString::npos; }

}  // namespace

// ---- Shift-JIS boundaries ----

int TVekEditModel::CharLenAt(const AnsiString& line, VekCol col) const {
  // Columns are 0-based and CharByteType positions 1-based, so col + 1 names the byte at col. A
  // lead byte that ends the line has no partner and counts as one byte.
  return CharByteType(line, col + 1, singleByteMode_) == 1 && col + 1 < static_cast<int>(line.size()) ? 2 : 1;
}

VekCol TVekEditModel::PrevCharCol(const AnsiString& line, VekCol col) const {
  if (col <= 0) return 0;
  // Position col - 1 is the byte two before the caret; if it is a lead byte, the pair is stepped
  // over whole.
  return col >= 2 && CharByteType(line, col - 1, singleByteMode_) == 1 ? col - 2 : col - 1;
}

VekCol TVekEditModel::SnapToChar(const AnsiString& line, VekCol col) const {
  col = std::clamp(col, 0, static_cast<int>(line.size()));
  // A column between the two bytes of a pair moves back to the lead byte. The end of the line
  // stays as it is, because CharByteType gives 0 there.
  return CharByteType(line, col + 1, singleByteMode_) == 2 ? col - 1 : col;
}

int TVekEditModel::BodyLen(const AnsiString& line) {
  return static_cast<int>(line.size()) - (HasLineTerminator(line) ? 2 : 0);
}

int TVekEditModel::PrefixWidth(const AnsiString& line, VekCol col) const {
  const size_t n = static_cast<size_t>(std::clamp(col, 0, static_cast<int>(line.size())));
  // Tabs are expanded from the start of the line, so the width of a prefix depends on all the text
  // before col.
  return metrics_->TextWidth(ExpandTabs(line.substr(0, n)));
}

// ---- hooks ----

void TVekEditModel::NotifySelection() {
  host_->SelectionChanged();
  // Recorded after the host's callback, so a caret move made inside it is included.
  NotifiedPosition = {CaretCol, CaretLine, CaretPixelX};
}

void TVekEditModel::CollapseOntoCaret() {
  SelAnchorCol = SelEndCol = PrevCaretCol = GoalCol = CaretCol;
  SelAnchorLine = SelEndLine = PrevCaretLine = CaretLine;
}

void TVekEditModel::NormalizeCaretForEdit() {
  const AnsiString& line = lines_.Get(CaretLine);
  // The end of an unterminated line and the start of the next are the same place in the text;
  // edits use the latter. The last line has no successor, so the caret stays.
  if (!HasLineTerminator(line) && CaretCol >= static_cast<int>(line.size()) && CaretLine + 1 < lines_.Count()) {
    ++CaretLine;
    CaretCol = 0;
  }
}

// ---- text between positions ----

AnsiString TVekEditModel::TextRange(VekCol col1, VekLine line1, VekCol col2, VekLine line2) const {
  if (Before(col2, line2, col1, line1)) {
    std::swap(col1, col2);
    std::swap(line1, line2);
  }
  const AnsiString& a = lines_.Get(line1);
  if (line1 == line2) {
    const size_t from = static_cast<size_t>(std::clamp(col1, 0, static_cast<int>(a.size())));
    const size_t to = static_cast<size_t>(std::clamp(col2, 0, static_cast<int>(a.size())));
    return a.substr(from, to - from);
  }
  // Stored lines carry their own terminators, so joining them needs no added breaks. Clamping
  // keeps substr from throwing on a column past the end.
  AnsiString out = a.substr(static_cast<size_t>(std::clamp(col1, 0, static_cast<int>(a.size()))));
  for (VekLine l = line1 + 1; l < line2; ++l) out += lines_.Get(l);
  const AnsiString& b = lines_.Get(line2);
  out += b.substr(0, static_cast<size_t>(std::clamp(col2, 0, static_cast<int>(b.size()))));
  return out;
}

long long TVekEditModel::OffsetOf(VekCol col, VekLine line) const {
  long long off = 0;
  line = std::clamp(line, 0, lines_.Count() - 1);
  for (VekLine l = 0; l < line; ++l) off += static_cast<long long>(lines_.Get(l).size());
  return off + std::clamp(col, 0, static_cast<int>(lines_.Get(line).size()));
}

void TVekEditModel::PositionOf(long long offset, VekCol& col, VekLine& line) const {
  const VekLine last = lines_.Count() - 1;
  VekLine l = 0;
  offset = std::max(0LL, offset);
  while (l < last) {
    const long long len = static_cast<long long>(lines_.Get(l).size());
    // A position at a line's terminator or after it belongs to the next line.
    const long long stop = HasLineTerminator(lines_.Get(l)) ? len - 2 : len - 1;
    if (offset <= stop) break;
    offset -= len;
    // An offset between CR and LF goes negative here. For "ab" CR LF, offset 2 stays at column 2,
    // while 3 becomes -1 and then column 0 of the next line.
    if (offset < 0) offset = 0;
    ++l;
  }
  line = l;
  const AnsiString& text = lines_.Get(l);
  col = SnapToChar(text, static_cast<VekCol>(std::min<long long>(offset, BodyLen(text))));
}

// ---- selection ----

AnsiString TVekEditModel::GetSelectedText() {
  // Select-all is only a flag until this point. Here it becomes a real anchor and caret, which
  // DeleteSelection relies on and CopyToClipboard has to undo for the caret.
  if (SelectAllActive) {
    SelAnchorCol = 0;
    SelAnchorLine = 0;
    CaretLine = lines_.Count() - 1;
    CaretCol = BodyLen(lines_.Get(CaretLine));
  }
  return TextRange(SelAnchorCol, SelAnchorLine, CaretCol, CaretLine);
}

bool TVekEditModel::GetSelectionBounds(VekCol& firstCol, VekLine& firstLine, VekLine& lastLine,
                                       VekCol& lastCol) const {
  if (SelActive) {
    firstCol = SelAnchorCol, firstLine = SelAnchorLine, lastCol = SelEndCol, lastLine = SelEndLine;
    if (Before(lastCol, lastLine, firstCol, firstLine)) {
      std::swap(firstCol, lastCol);
      std::swap(firstLine, lastLine);
    }
    if (lastCol == 0 && lastLine > 0 && lastLine > firstLine) {
      --lastLine;
      lastCol = static_cast<int>(lines_.Get(lastLine).size());
    }
  } else if (SelectAllActive) {
    firstCol = 0, firstLine = 0;
    lastLine = lines_.Count() - 1;
    lastCol = static_cast<int>(lines_.Get(lastLine).size());
  } else {
    firstCol = lastCol = CaretCol;
    firstLine = lastLine = CaretLine;
  }
  return HasSelection();
}

void TVekEditModel::SelectAll() {
  // A first line of just two NUL bytes is the empty text, which has nothing to select.
  if (lines_.Get(0) == AnsiString(2, '\0')) return;
  SelectAllActive = true;
  RequestRepaintAll();
  ResetSearch();
  NotifySelection();
}

void TVekEditModel::ExtendSelection(VekCol col, VekLine line) {
  PrevCaretCol = SelEndCol = col;
  PrevCaretLine = SelEndLine = line;
  RequestRepaintAll();
}

void TVekEditModel::CancelSelection() {
  const bool had = SelActive || SelectAllActive;
  SelActive = SelectAllActive = false;
  // The host is told only if there was a selection, and the flags are already down by then. The
  // anchor and end follow the caret in either case.
  if (had) {
    RequestRepaintAll();
    NotifySelection();
  }
  SelAnchorCol = SelEndCol = PrevCaretCol = CaretCol;
  SelAnchorLine = SelEndLine = PrevCaretLine = CaretLine;
  ResetSearch();
}

// ---- the two primitives ----

void TVekEditModel::InsertAtCaret(const AnsiString& text, bool repaint) {
  if (text.empty()) return;
  NormalizeCaretForEdit();
  // A copy, because the stored line is deleted or replaced below while head and tail are still
  // needed.
  const AnsiString line = lines_.Get(CaretLine);
  const AnsiString head = line.substr(0, static_cast<size_t>(CaretCol));
  const AnsiString tail = line.substr(static_cast<size_t>(CaretCol));
  const VekLine firstLine = CaretLine;
  if (HasCrLf(text)) {
    lines_.Delete(CaretLine);
    int i = CaretLine;
    lines_.InsertText(i, head + text + tail);
    CaretLine = i;
    // i is taken as the line that now holds the tail, so the caret sits just before it. Inserting
    // "X" CR LF "Y" at column 2 of "abcd" CR LF leaves "Ycd" CR LF: 5 bytes less a tail of 4 gives
    // column 1.
    CaretCol = static_cast<int>(lines_.Get(i).size() - tail.size());
    CaretPixelX = PrefixWidth(lines_.Get(CaretLine), CaretCol) - ScrollX;
    if (wordWrap_) {
      RewrapLines(0, firstLine, repaint, true, CaretLine);
    } else if (repaint && !MoveCaret(CaretCol, CaretLine, 0, true)) {
      UpdateVertRange();
      RequestRepaintAll();
    }
  } else {
    // Text without a CR LF pair stays within one line, even if it holds a lone CR or LF.
    lines_.Put(CaretLine, head + text + tail);
    CaretCol = static_cast<int>(head.size() + text.size());
    if (wordWrap_) {
      RewrapLines(PrefixWidth(head, static_cast<int>(head.size())), CaretLine, repaint, false, CaretLine);
    } else {
      CaretPixelX = PrefixWidth(lines_.Get(CaretLine), CaretCol) - ScrollX;
      if (repaint && !MoveCaret(CaretCol, CaretLine, 0, true)) {
        if (UpdateVertRange()) RequestRepaintAll();
        UpdateHorzRange();
      }
    }
  }
  if (!repaint) UpdateVertRange();
}

bool TVekEditModel::DeleteSelection(bool repaint) {
  if (!HasSelection()) return false;
  // Must come before the flags are cleared: under select-all this call sets the anchor and caret
  // read below.
  AnsiString text = GetSelectedText();
  SelActive = SelectAllActive = false;
  VekCol c1 = SelAnchorCol, c2 = CaretCol;
  VekLine l1 = SelAnchorLine, l2 = CaretLine;
  if (Before(c2, l2, c1, l1)) {
    std::swap(c1, c2);
    std::swap(l1, l2);
  }
  if (text.empty()) {
    // A selection of no width deletes nothing.
    CaretCol = c1, CaretLine = l1;
    CollapseOntoCaret();
    // False tells CutToClipboard and ClearSelection not to report a change to the host.
    return false;
  }
  // An end on or past a terminator is the start of the next line.
  if (c2 > BodyLen(lines_.Get(l2)) && HasLineTerminator(lines_.Get(l2)) && l2 + 1 < lines_.Count()) {
    // The selection now spans two lines, so the join below removes CR and LF together and pulls
    // the next line up.
    c2 = 0;
    ++l2;
  }
  c2 = std::min(c2, static_cast<int>(lines_.Get(l2).size()));
  // Kind 1 records removed text and kind 0 inserted text. The entry takes the lower end of the
  // selection, where the text would go back.
  if (!SuppressUndo) AddUndo(1, c1, l1, text);
  if (l1 == l2) {
    AnsiString line = lines_.Get(l1);
    line.erase(static_cast<size_t>(c1), static_cast<size_t>(c2 - c1));
    // A line left with no bytes is dropped from the store. If it is the only one, two NUL bytes
    // replace it, the form SelectAll recognises as empty text.
    if (line.empty() && lines_.Count() > 1) {
      lines_.Delete(l1);
      l1 = std::min(l1, lines_.Count() - 1);
      c1 = 0;
    } else {
      lines_.Put(l1, line.empty() ? AnsiString(2, '\0') : line);
    }
  } else {
    const AnsiString joined = lines_.Get(l1).substr(0, static_cast<size_t>(c1)) +
                              lines_.Get(l2).substr(static_cast<size_t>(c2));
    lines_.Put(l1, joined);
    lines_.DeleteRange(l1 + 1, l2 - l1);
  }
  CaretCol = c1, CaretLine = l1;
  CollapseOntoCaret();
  if (wordWrap_) {
    RewrapLines(0, CaretLine, repaint, true, CaretLine);
  } else {
    UpdateVertRange();
    if (repaint) {
      MoveCaret(CaretCol, CaretLine, 0, true);
      RequestRepaintAll();
    }
  }
  // Worked out last, since rewrapping or MoveCaret may have changed the caret or ScrollX.
  CaretPixelX = PrefixWidth(lines_.Get(CaretLine), CaretCol) - ScrollX;
  return true;
}

void TVekEditModel::SetSelText(const AnsiString& text) {
  if (readOnly_) return;
  DeleteSelection(true);
  // Recorded between deletion and insertion, when the caret stands where the new text goes. The
  // deletion has made its own undo entry.
  AddUndo(0, CaretCol, CaretLine, text);
  InsertAtCaret(text, true);
  host_->Changed();
}

// ---- clipboard ----

bool TVekEditModel::PutTextOnClipboard(const AnsiString& text) {
  try {
    // A false result and an exception end alike: the error is reported and the caller gets false.
    if (clipboard_->SetText(text)) return true;
  } catch (const std::exception&) {
  }
  ReportVekError("Error:OC003");
  return false;
}

bool TVekEditModel::CopyToClipboard() {
  if (!HasSelection()) return false;
  const VekCol col = CaretCol;
  const VekLine line = CaretLine;
  const bool all = SelectAllActive;
  const AnsiString text = GetSelectedText();
  // Copying must not move the caret, but GetSelectedText puts it at the end of the text under
  // select-all.
  if (all) {
    CaretCol = col;
    CaretLine = line;
  }
  return PutTextOnClipboard(text);
}

void TVekEditModel::CutToClipboard() {
  if (readOnly_ || !HasSelection()) return;
  // What could not be copied is not deleted.
  if (!CopyToClipboard()) return;
  if (DeleteSelection(true)) host_->Changed();
}

void TVekEditModel::PasteFromClipboard() {
  if (readOnly_ || !clipboard_->HasText()) return;
  AnsiString text;
  try {
    // Read before the selection is deleted, so a failed read leaves the text untouched.
    text = clipboard_->GetText();
  } catch (const std::exception&) {
    ReportVekError("Error:OC003");
    return;
  }
  if (HasSelection()) DeleteSelection(true);
  AddUndo(0, CaretCol, CaretLine, text);
  InsertAtCaret(text, true);
  host_->Changed();
}

void TVekEditModel::ClearSelection() {
  if (readOnly_) return;
  if (DeleteSelection(true)) host_->Changed();
}

// ---- caret placing and scrolling ----

bool TVekEditModel::SetCaretPosition(VekCol col, VekLine line, int mode) {
  // A negative column must not reach MoveCaret, which takes it to mean that the caret stays where
  // it is.
  col = std::max(0, col);
  line = std::clamp(line, 0, lines_.Count() - 1);
  col = SnapToChar(lines_.Get(line), col);
  CancelSelection();
  return MoveCaret(col, line, mode, true);
}

// Places the caret and scrolls it into view; a negative col only scrolls to the present caret and
// ignores line. Returns true if the view scrolled, false if it did not or an exception was caught.
// With collapse false the selection anchor is left alone.
bool TVekEditModel::MoveCaret(VekCol col, VekLine line, int mode, bool collapse) {
  try {
    int x = CaretPixelX;
    const VekLine oldLine = CaretLine;
    if (col >= 0) {
      line = std::clamp(line, 0, lines_.Count() - 1);
      const AnsiString& text = lines_.Get(line);
      // Limited to the body, so the caret cannot land inside or after a terminator.
      col = SnapToChar(text, std::min(col, BodyLen(text)));
      CaretCol = col;
      CaretLine = line;
      CaretPixelX = x = PrefixWidth(text, col) - ScrollX;
    } else {
      line = CaretLine;
    }
    bool scrolled = false;
    if (ScrollToCaret(x, line, mode, 3)) {
      UpdateVertRange();
      UpdateHorzRange();
      RequestRepaintAll();
      scrolled = true;
    } else if (CaretLine != oldLine) {
      RequestRepaintAll();
    }
    PlaceCaret();
    if (collapse) {
      SelAnchorCol = SelEndCol = PrevCaretCol = CaretCol;
      SelAnchorLine = SelEndLine = PrevCaretLine = CaretLine;
    }
    GoalCol = CaretCol;
    return scrolled;
  } catch (const std::exception&) {
    return false;
  }
}

bool TVekEditModel::ScrollToCaret(int x, VekLine line, int mode, int margin) {
  // Names the stage reached; it is added to the error code if something throws.
  const char* step = "1";
  try {
    const int oldScrollX = ScrollX;
    const VekLine oldTop = TopLine;
    const int W = TextWidth, V = VisibleLines;
    step = "2";
    if (x + margin > W) {
      // x + ScrollX is the position within the whole line, and the caret is put four fifths across
      // the window. With W = 500, ScrollX = 0 and x = 600, ScrollX becomes 200 and the caret shows
      // at 400.
      ScrollX = std::max(0, x + ScrollX - (W - W / 5));
    } else {
      step = "3";
      if (x < margin) ScrollX = std::max(0, x + ScrollX - (W - W / 5));
    }
    // The caret's x is relative to the window, so it shifts back by as much as the view moved.
    CaretPixelX -= ScrollX - oldScrollX;
    step = "4";
    switch (mode) {
      case 0:
        if (line < TopLine) {
          TopLine = std::max(0, line - V / 5);
          if (V - BottomPad > lines_.Count()) TopLine = 0;
        } else if (line - TopLine >= V) {
          TopLine = std::max(0, line + V / 5 - V);
        }
        break;
      case 1: TopLine = std::max(0, line - V / 2); break;
      case 2: TopLine = std::max(0, line + static_cast<int>(V * 0.8) - V); break;
      default: break;
    }
    UpdateVertRange();
    TopLine = std::clamp(TopLine, 0, MaxTopLine);
    // Compared after clamping, so a move that the limits cancel does not count as scrolling.
    return ScrollX != oldScrollX || TopLine != oldTop;
  } catch (const std::exception&) {
    ReportVekError(AnsiString("Error:OC004_3_") + step);
    return false;
  }
}
