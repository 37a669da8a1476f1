// Keys, typed characters and the input method: caret moves by character, word run,
// line and text, and the editing keys.
#include <algorithm>

#include "editor/VekEditModel.h"
#include "editor/VekEditSub.h"
#include "editor/VekKeys.h"

namespace {

// Bytes at which a forward word run ends. WordRunEnd(true) stays put on one of them, so the
// callers take it as a single character.
bool IsRunStop(unsigned char c) { return c == '\0' || c == '\t' || c == '\r'; }

// The numbers are only compared for equality. Letters and digits both give 6, so "a1" is one run,
// while space and comma both give 7, so ", " is one run as well.
int SingleByteClass(unsigned c) {
  if (c <= 0x2F) return 7;
  if (c <= 0x39) return 6;
  if (c <= 0x3F) return 7;
  if (c <= 0x7F) return 6;
  if (c <= 0xA5) return 2;
  if (c <= 0xDF) return 5;
  return 7;
}

// Takes lead byte * 256 + trail byte: 0x82 0xA0 makes 0x82A0, class 0, and 0x83 0x41 makes 0x8341,
// class 1. Class 2 is also given by SingleByteClass, so a run may cross from one width to the
// other.
int DoubleByteClass(unsigned code) {
  if (code >= 0x8140 && code <= 0x824E) return 4;
  if (code >= 0x824F && code <= 0x829E) return 3;
  if (code >= 0x829F && code <= 0x82FF) return 0;
  if (code >= 0x8300 && code <= 0x833F) return 2;
  if (code >= 0x8340 && code <= 0x8396) return 1;
  if (code >= 0x8397 && code <= 0x889E) return 4;
  return 2;
}

}  // namespace

// ---- key dispatch ----

void TVekEditModel::KeyDown(unsigned short key, bool convertHeld) {
  // Set for the length of the call; every way out has to clear it again, the early return of the
  // drag branch included.
  InKeyDown = true;
  if (DragPending) {
    // While text is dragged only Ctrl (copy cursor) and Esc (cancel) count.
    if (key == vek::vkControl && DragCursor != 2) host_->DragCursorChanged(DragCursor = 2);
    if (key == vek::vkEscape) CancelDrag();
    InKeyDown = false;
    return;
  }
  RunCommand(VekKeyCommand(key, ShiftDown, CtrlDown));
  // Comes after the command, so it sees the caret and selection the command has left behind.
  if (!ShiftDown && !CtrlDown && convertHeld) RequestReconvert();
  InKeyDown = false;
}

void TVekEditModel::RunCommand(TVekCommand command) {
  switch (command) {
    case TVekCommand::None: break;
    case TVekCommand::DeleteWordLeft: DeleteWordLeft(); break;
    case TVekCommand::CaretTextEnd: CaretTextEnd(); break;
    case TVekCommand::CaretTextStart: CaretTextStart(); break;
    case TVekCommand::CaretWordLeft: CaretLeft(true); break;
    case TVekCommand::CaretWordRight: CaretRight(true); break;
    case TVekCommand::Copy: CopyToClipboard(); break;
    case TVekCommand::DeleteWordRight: DeleteWordRight(); break;
    case TVekCommand::SelectAll: SelectAll(); break;
    case TVekCommand::Paste: PasteFromClipboard(); break;
    case TVekCommand::Cut: CutToClipboard(); break;
    case TVekCommand::Undo: Undo(); break;
    case TVekCommand::CaretLineStart: CaretLineStart(); break;
    case TVekCommand::CaretLineEnd: CaretLineEnd(); break;
    case TVekCommand::DeleteCharLeft: DeleteCharLeft(); break;
    case TVekCommand::CaretLeft: CaretLeft(false); break;
    case TVekCommand::CaretRight: CaretRight(false); break;
    case TVekCommand::ToggleInsertMode:
      InsertMode = !InsertMode;
      host_->InsertModeChanged(InsertMode);
      break;
    case TVekCommand::DeleteChar: DeleteChar(); break;
    case TVekCommand::InsertTab: InsertTab(); break;
    case TVekCommand::InsertNewLine: InsertNewLine(); break;
    // Drops the hit mark and makes the next search start from the caret instead of after the last
    // hit.
    case TVekCommand::Escape: ResetSearch(); break;
    case TVekCommand::PageUp:
    case TVekCommand::PageDown:
      // The caret moves only when VScroll returns 0. VScrollRequest is read after that call, so
      // the two must stay in this order.
      if (VScroll(command == TVekCommand::PageUp ? SB_PAGEUP : SB_PAGEDOWN) == 0) CaretMoveLines(VScrollRequest);
      break;
    case TVekCommand::LineUp: CaretLineStep(-1); break;
    case TVekCommand::LineDown: CaretLineStep(1); break;
  }
}

// Control codes and lone lead bytes are dropped here; Tab and Enter reach the text through
// RunCommand instead. With Ctrl held nothing is typed, so Ctrl+C copies without also inserting a
// letter.
void TVekEditModel::TypeChar(unsigned char code) {
  if (readOnly_ || CtrlDown) return;
  if ((code >= 0x20 && code <= 0x7E) || (code >= 0xA0 && code <= 0xDF)) InsertTyped(AnsiString(1, static_cast<char>(code)));
}

// Applies TypeChar's ranges to a whole string but lets double-byte characters through: "a\r\n"
// leaves just "a". A lead byte with nothing after it counts as a single byte and is dropped.
void TVekEditModel::TypeText(const AnsiString& text) {
  if (readOnly_ || CtrlDown) return;
  AnsiString typed;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A trail byte can have the value of a plain letter, so the pair is stepped over as one and
    // its second byte is never tested alone.
    const size_t n = qm::rtl::IsLeadByte(c) && i + 1 < text.size() ? 2 : 1;
    if (n == 2 || (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xDF)) typed.append(text, i, n);
    i += n;
  }
  if (!typed.empty()) InsertTyped(typed);
}

// Takes the text unfiltered and does not look at Ctrl, unlike TypeText, so a line break in it
// survives and is handled by InsertTyped.
void TVekEditModel::ImeCommit(const AnsiString& text) {
  if (readOnly_ || text.empty()) return;
  InsertTyped(text);
}

void TVekEditModel::RequestReconvert() {
  if (Composing || !host_->HasReconvertHandler() || !SelActive || readOnly_) return;
  // The host is asked with the caret at the start of the selection. With the anchor at column 2
  // and the caret at 6, they trade places and the selection is then extended anew from there.
  if (SelAnchorLine < CaretLine || (SelAnchorLine == CaretLine && SelAnchorCol < CaretCol)) {
    PrevCaretCol = CaretCol;
    PrevCaretLine = CaretLine;
    std::swap(SelAnchorCol, CaretCol);
    std::swap(SelAnchorLine, CaretLine);
    MoveCaret(CaretCol, CaretLine, 0, false);
    ExtendSelection(CaretCol, CaretLine);
  }
  host_->ReconvertRequested();
}

// ---- typing ----

void TVekEditModel::InsertTyped(const AnsiString& text) {
  if (text.empty()) return;
  // The selection goes first and the line is fetched only afterwards, since both calls here may
  // change the text or the caret that the rest relies on.
  if (HasSelection()) DeleteSelection(true);
  NormalizeCaretForEdit();
  AnsiString line = lines_.Get(CaretLine);
  bool blank = false;
  // Overtyping needs text under the caret; at the end of the body the typed text is simply
  // inserted, so the line terminator is never overwritten.
  if (!InsertMode && CaretCol < BodyLen(line)) {
    // A wrapped line is stored in pieces. They are put back together in CaretLine first, so that
    // overtyping can reach past the end of the current piece; RewrapLines cuts the text again
    // later.
    if (wordWrap_) {
      AnsiString logical;
      const VekLine e = GetLogicalLine(CaretLine, logical);
      if (e > CaretLine) {
        lines_.Put(CaretLine, logical);
        lines_.DeleteRange(CaretLine + 1, e - CaretLine);
        line = logical;
      }
    }
    const int body = BodyLen(line);
    const int room = body - CaretCol;
    const int n = static_cast<int>(text.size());
    // Counted in bytes, not characters: a double-byte character typed over "ab" replaces both
    // letters.
    int remove = std::min(room, n);
    // The byte type decides: a range ending on a lead byte takes its trail byte too.
    if (CaretCol + n <= body && CharByteType(line, CaretCol + n, singleByteMode_) == 1) {
      // Typing "x" over a double-byte character removes two bytes for one, so a blank fills the
      // gap. The line keeps its byte length and the text behind stays in its column.
      remove = std::min(room, n + 1);
      blank = true;
    }
    // The overwritten bytes are recorded before the erase, while the line still holds them; the
    // inserted text follows as a record of its own.
    AddUndo(5, CaretCol, CaretLine, line.substr(static_cast<size_t>(CaretCol), static_cast<size_t>(remove)));
    line.erase(static_cast<size_t>(CaretCol), static_cast<size_t>(remove));
    if (blank) line.insert(static_cast<size_t>(CaretCol), 1, ' ');
  }
  // The filler blank was not in the line before, so it belongs to the inserted text and must be
  // recorded with it.
  AddUndo(0, CaretCol, CaretLine, blank ? text + " " : text);
  if (text.find("\r\n") != AnsiString::npos) {
    // So far only the local copy has been changed. It must be stored before InsertAtCaret splits
    // the line, or the overtyped bytes would still be there.
    lines_.Put(CaretLine, line);
    InsertAtCaret(text, true);
  } else {
    line.insert(static_cast<size_t>(CaretCol), text);
    lines_.Put(CaretLine, line);
    const int x = PrefixWidth(line, CaretCol);
    CaretCol += static_cast<int>(text.size());
    if (wordWrap_) {
      RewrapLines(x, CaretLine, true, false, CaretLine);
    } else {
      UpdateVertRange();
      RequestRepaintAll();
      CaretPixelX = PrefixWidth(line, CaretCol) - ScrollX;
      while (CaretPixelX < 0 && ScrollX > 0) {
        const int before = ScrollX;
        HScroll(SB_LINELEFT);
        // A scroll that changes nothing ends the loop, which could otherwise run forever at the
        // limit of the range.
        if (ScrollX == before) break;
      }
    }
  }
  // Measured afresh from the stored line, because a line break or a rewrap may have put the caret
  // on another line. ScrollRightWhile tests this value next.
  CaretPixelX = PrefixWidth(lines_.Get(CaretLine), CaretCol) - ScrollX;
  if (!wordWrap_) UpdateHorzRange();
  ScrollRightWhile();
  CollapseOntoCaret();
  PlaceCaret();
  host_->Changed();
}

// Line-right scrolls while the caret stands beyond the text area's right edge.
void TVekEditModel::ScrollRightWhile() {
  while (CaretPixelX > TextWidth) {
    const int before = ScrollX;
    HScroll(SB_LINERIGHT);
    if (ScrollX == before) break;
  }
}

// ---- caret moves ----

VekCol TVekEditModel::WordRunEnd(bool forwards) const {
  // Takes the class of the character next to the caret and walks while it stays the same, without
  // moving the caret itself. In "ab12, x" the way forwards from column 0 ends at 4, and from there
  // at 6.
  const AnsiString& line = lines_.Get(CaretLine);
  const int len = static_cast<int>(line.size());
  auto classAt = [&](VekCol c) {
    const auto b = static_cast<unsigned char>(line[static_cast<size_t>(c)]);
    if (CharLenAt(line, c) == 2) return DoubleByteClass(b * 256u + static_cast<unsigned char>(line[static_cast<size_t>(c) + 1]));
    return SingleByteClass(b);
  };
  VekCol col = std::clamp(CaretCol, 0, len);
  if (forwards) {
    if (col >= len || IsRunStop(static_cast<unsigned char>(line[static_cast<size_t>(col)]))) return col;
    const int run = classAt(col);
    while (col < len && !IsRunStop(static_cast<unsigned char>(line[static_cast<size_t>(col)])) && classAt(col) == run)
      col += CharLenAt(line, col);
    return std::min(col, len);
  }
  if (col <= 0) return 0;
  const int run = classAt(PrevCharCol(line, col));
  while (col > 0) {
    const VekCol p = PrevCharCol(line, col);
    if (classAt(p) != run) break;
    col = p;
  }
  return col;
}

void TVekEditModel::CaretRight(bool byWord) {
  GoalCol = 0;
  const AnsiString& line = lines_.Get(CaretLine);
  const int len = static_cast<int>(line.size());
  const VekLine last = lines_.Count() - 1;
  bool nextLine = false;
  if (CaretCol < len) {
    const auto c = static_cast<unsigned char>(line[static_cast<size_t>(CaretCol)]);
    // The last line ends in a NUL terminator. The caret stops before it, and nothing but GoalCol
    // is touched.
    if (c == '\0' && CaretLine == last && CaretCol >= BodyLen(line)) {
      GoalCol = CaretCol;
      return;
    }
    // Only the line's own terminator ends it; a lone CR is text.
    if (c == '\r' && HasLineTerminator(line) && CaretCol >= len - 2) {
      nextLine = CaretLine < last;
    } else {
      const VekCol old = CaretCol;
      if (byWord && !IsRunStop(c)) CaretCol = WordRunEnd(true);
      // Covers the plain step, and a word step that stands on a tab or other stop. A double-byte
      // character is passed as a whole.
      if (CaretCol == old) CaretCol = std::min(len, CaretCol + CharLenAt(line, CaretCol));
      // The end of a wrapped piece is the same place as the start of the next one, so the caret
      // goes to column 0 there instead of resting at the end.
      if (CaretCol >= len && CaretLine < last) {
        nextLine = true;
      } else {
        CaretCol = std::min(CaretCol, BodyLen(line));
        CaretPixelX = PrefixWidth(line, CaretCol) - ScrollX;
        while (TextWidth - CaretPixelX < CaretHPad) {
          const int before = ScrollX;
          HScroll(SB_LINERIGHT);
          if (ScrollX == before) break;
        }
      }
    }
  } else {
    nextLine = CaretLine < last;
  }
  if (nextLine) {
    const int oldScrollX = ScrollX;
    // Fixed before the scroll and assigned after it, so the caret goes down exactly one line
    // whatever VScroll does to CaretLine.
    const VekLine target = CaretLine + 1;
    ScrollX = 0;
    CaretCol = 0;
    CaretPixelX = 0;
    if (CaretLine + BottomPad - TopLine >= VisibleLines) {
      // The view moves a line; the caret goes down even when the view cannot.
      FollowScroll = false;
      VScroll(SB_LINEDOWN);
    }
    CaretLine = target;
    if (oldScrollX != 0) RequestRepaintAll();
  }
  AfterCaretMove();
  PlaceCaret();
  RequestRepaintAll();
  GoalCol = CaretCol;
}

void TVekEditModel::CaretLeft(bool byWord) {
  if (CaretCol == 0 && CaretLine == 0) return;
  if (CaretCol == 0) {
    const VekLine target = CaretLine - 1;
    if (CaretLine - TopLine <= BottomPad) {
      FollowScroll = false;
      VScroll(SB_LINEUP);
    }
    CaretLine = target;
    const AnsiString& line = lines_.Get(target);
    const int len = static_cast<int>(line.size());
    // The end of a piece is the start of the next one: stop before its last character.
    CaretCol = HasLineTerminator(line) ? len - 2 : PrevCharCol(line, len);
    const int w = PrefixWidth(line, CaretCol);
    const int oldScrollX = ScrollX;
    // The smallest scroll that shows the caret with its margin. For a width of 500, a margin of 10
    // and a text area of 400, ScrollX is 110 and the caret stands at 390.
    ScrollX = std::max(0, w + CaretHPad - TextWidth);
    CaretPixelX = w - ScrollX;
    if (ScrollX != 0 || oldScrollX != 0) RequestRepaintAll();
  } else {
    const AnsiString& line = lines_.Get(CaretLine);
    const VekCol prev = PrevCharCol(line, CaretCol);
    // WordRunEnd does not test for stops on the way back, so a tab right before the caret is taken
    // alone here.
    if (byWord && line[static_cast<size_t>(prev)] != '\t')
      CaretCol = WordRunEnd(false);
    else
      CaretCol = prev;
    CaretPixelX = PrefixWidth(line, CaretCol) - ScrollX;
    while (CaretPixelX < 0 && ScrollX > 0) {
      const int before = ScrollX;
      HScroll(SB_LINELEFT);
      if (ScrollX == before) break;
    }
  }
  AfterCaretMove();
  PlaceCaret();
  RequestRepaintAll();
  GoalCol = CaretCol;
}

void TVekEditModel::CaretLineStart() {
  if (CaretCol == 0 && CaretLine == 0) return;
  CaretCol = 0;
  CaretPixelX = 0;
  AfterCaretMove();
  if (ScrollX != 0) ScrollX = 0;
  RequestRepaintAll();
  GoalCol = 0;
  PlaceCaret();
}

// Goes to the end of the display line, before its terminator. ScrollX is computed anew, so it
// returns to 0 when the line fits the text area.
void TVekEditModel::CaretLineEnd() {
  const AnsiString& line = lines_.Get(CaretLine);
  const int body = BodyLen(line);
  if (CaretLine == lines_.Count() - 1 && CaretCol == body) return;
  const int w = PrefixWidth(line, body);
  ScrollX = std::max(0, w + CaretHPad - TextWidth);
  CaretCol = body;
  CaretPixelX = w - ScrollX;
  AfterCaretMove();
  RequestRepaintAll();
  GoalCol = CaretCol;
  PlaceCaret();
}

void TVekEditModel::CaretTextStart() {
  if (CaretCol == 0 && CaretLine == 0) return;
  // With Shift held a new selection is anchored at the old caret, which must happen before the
  // caret moves. An existing selection keeps its anchor under Shift and is cancelled without it.
  if (!HasSelection()) {
    if (ShiftDown || MouseSelecting) {
      SelActive = true;
      SelAnchorCol = CaretCol;
      SelAnchorLine = CaretLine;
    }
  } else if (!ShiftDown) {
    CancelSelection();
  }
  CaretCol = CaretLine = TopLine = ScrollX = GoalCol = 0;
  VScrollPos = HScrollPos = 0;
  UpdateVertRange();
  UpdateHorzRange();
  SelEndCol = SelEndLine = PrevCaretCol = PrevCaretLine = 0;
  // The anchor follows the caret only when nothing is selected; moving it always would collapse
  // the selection just extended.
  if (!SelActive) SelAnchorCol = SelAnchorLine = 0;
  RequestRepaintAll();
  PlaceCaret();
}

void TVekEditModel::CaretTextEnd() {
  const VekLine last = lines_.Count() - 1;
  const int body = BodyLen(lines_.Get(last));
  if (CaretLine == last && CaretCol == body) return;
  if (!HasSelection()) {
    if (ShiftDown || MouseSelecting) {
      SelActive = true;
      SelAnchorCol = CaretCol;
      SelAnchorLine = CaretLine;
    }
  } else if (!ShiftDown) {
    CancelSelection();
  }
  CaretLine = last;
  CaretCol = body;
  ScrollX = std::max(0, PrefixWidth(lines_.Get(last), body) + CaretHPad - TextWidth);
  UpdateVertRange();
  TopLine = MaxTopLine;
  VScrollPos = (TopLine + VScrollUnit - 1) / VScrollUnit;
  HScrollPos = 0;
  UpdateHorzRange();
  GoalCol = CaretCol;
  SelEndCol = PrevCaretCol = CaretCol;
  SelEndLine = PrevCaretLine = CaretLine;
  if (!SelActive) SelAnchorCol = CaretCol, SelAnchorLine = CaretLine;
  RequestRepaintAll();
  PlaceCaret();
}

// ---- editing keys ----

void TVekEditModel::InsertNewLine() {
  if (readOnly_) return;
  if (HasSelection()) DeleteSelection(true);
  NormalizeCaretForEdit();
  AnsiString text = "\r\n";
  if (autoIndent_) {
    const AnsiString& line = lines_.Get(CaretLine);
    size_t k = 0;
    // Copies the leading blanks, but none from behind the caret: at column 2 of a four-blank
    // indent only two are repeated. CR and NUL also lie below the space and must be shut out by
    // name.
    while (k < static_cast<size_t>(CaretCol) && k < line.size() && static_cast<unsigned char>(line[k]) <= ' ' &&
           line[k] != '\r' && line[k] != '\0')
      ++k;
    text += line.substr(0, k);
  }
  AddUndo(0, CaretCol, CaretLine, text);
  InsertAtCaret(text, true);
  UpdateVertRange();
  if (CaretLine + BottomPad - TopLine >= VisibleLines) {
    FollowScroll = false;
    VScroll(SB_LINEDOWN);
  }
  MoveCaret(CaretCol, CaretLine, 0, true);
  RequestRepaintAll();
  PlaceCaret();
  host_->Changed();
}

void TVekEditModel::InsertTab() {
  if (readOnly_) return;
  if (HasSelection()) DeleteSelection(true);
  // The record needs the position where the tab goes in, so it is made before InsertAtCaret moves
  // the caret.
  AddUndo(0, CaretCol, CaretLine, "\t");
  InsertAtCaret("\t", true);
  CollapseOntoCaret();
  PlaceCaret();
  host_->Changed();
}

// Deletes what stands to the right of the caret; undoKind just tags the undo record. With a
// selection, that is removed instead and the kind is not used.
void TVekEditModel::DeleteCharAt(uint8_t undoKind) {
  if (readOnly_) return;
  if (HasSelection()) {
    if (DeleteSelection(true)) host_->Changed();
    return;
  }
  NormalizeCaretForEdit();
  AnsiString line = lines_.Get(CaretLine);
  const int len = static_cast<int>(line.size());
  if (CaretCol >= len) return;
  const auto c = static_cast<unsigned char>(line[static_cast<size_t>(CaretCol)]);
  const bool atTerminator = HasLineTerminator(line) && CaretCol >= len - 2;
  if (atTerminator && c == '\0') return;  // the end of the text
  // The CR and LF of a terminator go together and join the next line on. A CR elsewhere in the
  // line is ordinary text and goes as one character.
  const bool join = atTerminator && c == '\r';
  if (join && CaretLine + 1 >= lines_.Count()) return;
  const int n = join ? 2 : CharLenAt(line, CaretCol);
  AddUndo(undoKind, CaretCol, CaretLine, line.substr(static_cast<size_t>(CaretCol), static_cast<size_t>(n)));
  // Without word wrap the next line is appended here directly. With it, only the terminator is
  // erased and RewrapLines is told of the join.
  if (join && !wordWrap_) {
    lines_.Put(CaretLine, line.substr(0, static_cast<size_t>(CaretCol)) + lines_.Get(CaretLine + 1));
    lines_.Delete(CaretLine + 1);
    UpdateVertRange();
    UpdateHorzRange();
  } else {
    line.erase(static_cast<size_t>(CaretCol), static_cast<size_t>(n));
    // The only line is kept even when it becomes empty, so the caret always has a line to stand
    // on.
    if (line.empty() && lines_.Count() > 1) {
      // A piece that lost its only character goes; the caret stands at the next one.
      lines_.Delete(CaretLine);
      if (CaretLine >= lines_.Count()) CaretLine = lines_.Count() - 1;
      CaretCol = 0;
    } else {
      lines_.Put(CaretLine, line);
    }
    if (wordWrap_) {
      RewrapLines(PrefixWidth(line, CaretCol), CaretLine, true, join, CaretLine);
    } else {
      UpdateHorzRange();
    }
  }
  RequestRepaintAll();
  CollapseOntoCaret();
  PlaceCaret();
  host_->Changed();
}

void TVekEditModel::DeleteCharLeft() {
  if (readOnly_) return;
  if (HasSelection()) {
    if (DeleteSelection(true)) host_->Changed();
    return;
  }
  if (CaretCol == 0 && CaretLine == 0) return;
  // The flag covers just this internal move. CaretLeft puts the character to delete on the caret's
  // right: at column 0 that is the previous line's terminator, or the last character of a wrapped
  // piece.
  noExtend_ = true;
  CaretLeft(false);
  noExtend_ = false;
  DeleteCharAt(2);
}

void TVekEditModel::DeleteWordRight() {
  if (readOnly_) return;
  NormalizeCaretForEdit();
  const AnsiString& line = lines_.Get(CaretLine);
  if (CaretCol >= static_cast<int>(line.size())) return;
  if (CaretLine == lines_.Count() - 1 && CaretCol >= BodyLen(line)) return;
  const auto c = static_cast<unsigned char>(line[static_cast<size_t>(CaretCol)]);
  if (IsRunStop(c)) {
    DeleteChar();
    return;
  }
  // The word is deleted as a selection made on the spot. The anchor must be stored first, because
  // WordRunEnd starts from CaretCol and its result then overwrites it.
  SelAnchorCol = CaretCol;
  SelAnchorLine = CaretLine;
  SelectAllActive = false;
  CaretCol = WordRunEnd(true);
  SelActive = true;
  if (DeleteSelection(true)) host_->Changed();
}

void TVekEditModel::DeleteWordLeft() {
  if (readOnly_ || (CaretCol == 0 && CaretLine == 0)) return;
  const AnsiString& line = lines_.Get(CaretLine);
  // At the start of a line or right after a tab there is no run to take, so the work falls to
  // DeleteCharLeft.
  if (CaretCol > 0 && line[static_cast<size_t>(PrevCharCol(line, CaretCol))] != '\t') {
    SelAnchorCol = CaretCol;
    SelAnchorLine = CaretLine;
    SelectAllActive = false;
    CaretCol = WordRunEnd(false);
    SelActive = true;
    if (DeleteSelection(true)) host_->Changed();
    return;
  }
  DeleteCharLeft();
}
