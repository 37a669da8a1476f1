// Caret from points and across lines, scroll requests, wheel, mouse selection,
// dragging text and the edge timer.
#include <algorithm>

#include "editor/VekEditModel.h"
#include "editor/VekEditSub.h"

namespace {
// Division rounded up, for a positive b: 7 by 3 gives 3. Zero and negative a give 0, so no scroll
// results from them.
int CeilDiv(int a, int b) { return a <= 0 ? 0 : (a + b - 1) / b; }
}  // namespace

// Takes px from the start of the line, without scrolling, and returns the nearest character
// boundary, never the middle of a multibyte character. It also leaves that boundary's unscrolled x
// in CaretPixelX; callers subtract ScrollX afterwards.
VekCol TVekEditModel::ColumnFromX(const AnsiString& line, int px) {
  if (px <= 0) {
    CaretPixelX = 0;
    return 0;
  }
  const AnsiString text = TrimLineTerminator(line);
  const int w = PrefixWidth(text, static_cast<int>(text.size()));
  if (px >= w) {
    CaretPixelX = w;
    return static_cast<int>(text.size());
  }
  // Character boundaries, then the last one whose x is at or left of px.
  std::vector<int> bounds{0};
  for (int c = 0; c < static_cast<int>(text.size());) {
    c += CharLenAt(text, c);
    bounds.push_back(std::min(c, static_cast<int>(text.size())));
  }
  size_t lo = 0, hi = bounds.size() - 1;  // width(bounds[lo]) <= px < width(bounds[hi])
  while (hi - lo > 1) {
    const size_t mid = (lo + hi) / 2;
    if (PrefixWidth(text, bounds[mid]) <= px)
      lo = mid;
    else
      hi = mid;
  }
  const int wl = PrefixWidth(text, bounds[lo]);
  const int wr = PrefixWidth(text, bounds[hi]);
  // Chooses the nearer edge of the character. With edges at 10 and 17, half is 3, so px up to 14
  // goes left and 15 goes right.
  const int half = (wr - wl) / 2;
  if (px <= wr - half) {
    CaretPixelX = wl;
    return bounds[lo];
  }
  CaretPixelX = wr;
  return bounds[hi];
}

void TVekEditModel::CaretFromPoint(int x, int y) {
  PrevCaretCol = CaretCol;
  PrevCaretLine = CaretLine;
  const int row = std::max(0, y - TopMargin()) / std::max(1, LineHeight);
  CaretLine = std::min(TopLine + std::max(0, VisibleLines - 1), TopLine + row);
  CaretLine = std::clamp(CaretLine, 0, lines_.Count() - 1);
  CaretCol = ColumnFromX(lines_.Get(CaretLine), x + ScrollX - TextLeft);
  GoalCol = CaretCol;
  if (TextWidth > 0) {
    // Sideways scrolling goes in steps of a third of the text width. With width 300, ScrollX 0 and
    // the caret at 350, the overshoot of 50 takes one step of 100.
    const int step = std::max(1, TextWidth / 3);
    if (CaretPixelX > ScrollX + TextWidth) ScrollX += CeilDiv(CaretPixelX - ScrollX - TextWidth, step) * step;
    if (CaretPixelX < ScrollX) ScrollX = std::max(0, ScrollX - CeilDiv(ScrollX - CaretPixelX, step) * step);
  }
  CaretPixelX -= ScrollX;
}

void TVekEditModel::CaretMoveLines(int n) {
  if ((n < 0 && CaretLine == 0) || (n > 0 && CaretLine == lines_.Count() - 1) || n == 0) return;
  // The goal x is measured again only when GoalCol has changed. GoalCol is not touched by this
  // move, so passing through a short line does not lose the column the caret started from.
  if (GoalCol != GoalPixelCol) {
    GoalPixelX = PrefixWidth(lines_.Get(CaretLine), GoalCol);
    GoalPixelCol = GoalCol;
  }
  CaretLine = std::clamp(CaretLine + n, 0, lines_.Count() - 1);
  CaretCol = ColumnFromX(lines_.Get(CaretLine), GoalPixelX);
  if (CaretPixelX - ScrollX > TextWidth || (ScrollX > 0 && CaretPixelX < ScrollX)) {
    // Leaves the caret one HScrollStep inside the right edge: at x 350 with width 300 and step 20,
    // ScrollX becomes 70 and the caret shows at 280.
    ScrollX = std::max(0, CaretPixelX + HScrollStep - TextWidth);
    RequestRepaintAll();
  }
  CaretPixelX -= ScrollX;
  AfterCaretMove();
  PlaceCaret();
  RequestRepaintAll();
}

void TVekEditModel::AfterCaretMove() {
  const bool shift = ShiftDown && !noExtend_;
  // A plain move drops the selection. The exception is select-all during a scroll that no key
  // started: the caret follows the view, but the whole text stays selected.
  if (!shift && !MouseSelecting && !(InVScroll && !InKeyDown && SelectAllActive)) {
    CancelSelection();
  } else if (DragPending) {
    RequestRepaintAll();  // the caret only marks the drop point
  } else if (shift || MouseSelecting) {
    SelActive = true;
    ExtendSelection(CaretCol, CaretLine);
  }
}

void TVekEditModel::CaretLineStep(int dir) {
  if (dir > 0) {
    if (CaretLine + BottomPad - TopLine >= VisibleLines) {
      // Counts steps in one direction, which VScroll uses to speed up from the fifth on. A change
      // of direction starts again: from -3, the next step down gives 1.
      ScrollRepeat = std::max(ScrollRepeat, 0) + 1;
      VScroll(SB_LINEDOWN);
    } else {
      CaretMoveLines(1);
    }
  } else if (dir < 0) {
    if (CaretLine - TopLine < BottomPad) {
      ScrollRepeat = std::min(ScrollRepeat, 0) - 1;
      if (VScroll(SB_LINEUP) == 0) CaretMoveLines(-1);
    } else {
      CaretMoveLines(-1);
    }
  }
}

int TVekEditModel::VScroll(int code, int thumbPos) {
  int delta = 0;
  const int page = TextHeight / std::max(1, LineHeight);
  switch (code) {
    case SB_LINEUP: delta = ScrollRepeat <= -5 ? -ScrollStep() : -1; break;
    case SB_LINEDOWN: delta = ScrollRepeat >= 5 ? ScrollStep() : 1; break;
    case SB_PAGEUP: delta = std::min(-1, -page); break;
    case SB_PAGEDOWN: delta = std::max(1, page); break;
    case SB_THUMBTRACK: delta = thumbPos * VScrollUnit - TopLine; break;
    case SB_TOP: delta = -TopLine; break;
    case SB_BOTTOM: delta = MaxTopLine - TopLine; break;
    default: delta = 0; break;
  }
  VScrollRequest = delta;
  if (delta < 0) {
    // LastVScroll is how far the view can move, VScrollRequest how far the caret is asked to. With
    // TopLine 3 and a page of 10 upwards, the view moves 3 lines but the caret is asked for 10.
    LastVScroll = std::max(-TopLine, delta);
  } else {
    LastVScroll = std::max(0, std::min(delta, MaxTopLine - TopLine));
    if (CaretLine + BottomPad - TopLine > VisibleLines) VScrollRequest = 0;
  }
  InVScroll = true;
  if (LastVScroll != 0) {
    TopLine += LastVScroll;
    // Other lines are in view now: their width bounds the sideways scroll.
    UpdateHorzRange();
    if (FollowScroll) CaretMoveLines(VScrollRequest);
    VScrollPos = CeilDiv(TopLine, VScrollUnit);
    RequestRepaintAll();
  }
  InVScroll = false;
  // FollowScroll lasts for one call: a caller that wants the caret left alone has to clear it
  // before each scroll.
  FollowScroll = true;
  return LastVScroll;
}

int TVekEditModel::HScroll(int code, int thumbPos) {
  int d = 0;
  switch (code) {
    case SB_LINELEFT: d = -HScrollStep; break;
    case SB_LINERIGHT: d = HScrollStep; break;
    case SB_PAGELEFT: d = std::min(-1, -TextWidth / 3); break;
    case SB_PAGERIGHT: d = std::max(1, TextWidth / 3); break;
    case SB_THUMBTRACK: d = thumbPos * HScrollUnit - ScrollX; break;
    default: d = 0; break;
  }
  if (d < 0) {
    d = std::max(d, -ScrollX);
  } else {
    // Scrolling right stops one HScrollStep short of the widest line's end. If the lines in view
    // are now narrower, the limit can be negative and pulls the view back, though not past 0.
    d = std::min(d, WidestLine - ScrollX - HScrollStep);
    if (TextWidth >= WidestLine + HScrollStep) d = 0;
    d = std::max(d, -ScrollX);
  }
  if (d != 0) {
    ScrollX += d;
    HScrollPos = CeilDiv(ScrollX, HScrollUnit);
    // CaretPixelX is relative to the scrolled view here, so it shifts against the scroll.
    CaretPixelX -= d;
    RequestRepaintAll();
    PlaceCaret();
  }
  return 0;
}

void TVekEditModel::MouseWheel(int delta) {
  // A wheel notch is 120, and the remainder is carried over: three deltas of 50 give one notch and
  // leave 30. Each notch scrolls two line steps.
  wheelRest_ += delta;
  const int notches = wheelRest_ / 120;
  wheelRest_ -= notches * 120;
  for (int i = 0; i < 2 * std::abs(notches); ++i) VScroll(notches > 0 ? SB_LINEUP : SB_LINEDOWN);
}

bool TVekEditModel::InsideSelection(VekCol col, VekLine line) const {
  VekCol sc, ec;
  VekLine sl, el;
  if (!GetSelectionBounds(sc, sl, el, ec)) return false;
  if (sl == el) return line == sl && sc <= col && col <= ec;
  return (line > sl && line < el) || (line == sl && col >= sc) || (line == el && col <= ec);
}

void TVekEditModel::MouseDown(TVekMouseButton button, int x, int y) {
  if (DblClickPending) {
    DblClickPending = false;
    return;
  }
  if (button != TVekMouseButton::Left) return;
  const int oldScrollX = ScrollX;
  CaretFromPoint(x, y);
  MouseSelecting = true;
  if (ShiftDown) {
    SelActive = true;
    ExtendSelection(CaretCol, CaretLine);
  } else if (x < TextLeft - 4 && ScrollX == 0) {
    // A press in the left margin selects the line: the anchor goes to its end while the caret
    // stays at column 0, where CaretFromPoint put it.
    CancelSelection();
    AnsiString text = lines_.Get(CaretLine);
    if (text.size() >= 2 && text[text.size() - 1] == '\0' && text[text.size() - 2] == '\0') text.resize(text.size() - 2);
    if (!text.empty()) {
      SelAnchorCol = PrevCaretCol = static_cast<int>(text.size());
      SelAnchorLine = PrevCaretLine = CaretLine;
      SelActive = true;
      ExtendSelection(CaretCol, CaretLine);
      NotifySelection();
    }
  } else if (SelActive && !SelectAllActive) {
    if (!InsideSelection(CaretCol, CaretLine) || readOnly_) {
      CancelSelection();
    } else {
      DragPending = true;
      // The caret now follows the pointer to mark the drop point, so its earlier position is kept
      // for CancelDrag to restore.
      DragOriginCol = PrevCaretCol;
      DragOriginLine = PrevCaretLine;
    }
  } else {
    CancelSelection();
  }
  if (ScrollX != oldScrollX) RequestRepaintAll();
  PlaceCaret();
}

// Outside the text area only EdgeScrollDir is set (1 down, -1 up, 2 right, -2 left), and
// EdgeTimerTick does the moving. Inside, the caret follows the pointer.
void TVekEditModel::TrackMouse(int x, int y) {
  EdgeScrollDir = 0;
  if (!MouseSelecting) return;
  if (y > VisibleLines * LineHeight + TopMargin()) {
    EdgeScrollDir = 1;
  } else if (y <= TopMargin()) {
    EdgeScrollDir = -1;
  } else if (x > TextLeft + TextWidth) {
    EdgeScrollDir = 2;
  } else {
    if (x > TextLeft || ScrollX <= 0) {
      const VekCol oldCol = CaretCol;
      const VekLine oldLine = CaretLine;
      const int oldScrollX = ScrollX;
      CaretFromPoint(x, y);
      const bool moved = CaretCol != oldCol || CaretLine != oldLine;
      if (moved && !DragPending) {
        // A margin press left the anchor at the line's end; moving it to column 0 keeps that line
        // selected when the pointer goes down to the next.
        if (x < TextLeft && CaretLine == SelAnchorLine + 1) SelAnchorCol = 0;
        SelActive = true;
        ExtendSelection(CaretCol, CaretLine);
      }
      if (moved || ScrollX != oldScrollX) {
        RequestRepaintAll();
        PlaceCaret();
      }
    }
    if (x <= TextLeft && ScrollX > 0) EdgeScrollDir = -2;
  }
}

void TVekEditModel::MouseMove(int x, int y) { TrackMouse(x, y); }

void TVekEditModel::MouseUp(TVekMouseButton button, int, int) {
  EdgeScrollDir = 0;
  if (button != TVekMouseButton::Left) return;
  if (DragPending) {
    DoEndDrag();
    return;
  }
  if (MouseSelecting) {
    MouseSelecting = false;
    ScrollRepeat = 0;
    RequestRepaintAll();
  }
}

void TVekEditModel::CancelDrag() {
  if (!DragPending) return;
  MouseSelecting = DragPending = false;
  EdgeScrollDir = 0;
  ScrollRepeat = 0;
  CaretCol = DragOriginCol;
  CaretLine = std::clamp(DragOriginLine, 0, lines_.Count() - 1);
  RequestRepaintAll();
  PlaceCaret();
  if (DragCursor != 1) host_->DragCursorChanged(DragCursor = 1);
}

void TVekEditModel::DoEndDrag() {
  MouseSelecting = DragPending = false;
  EdgeScrollDir = 0;
  ScrollRepeat = 0;
  // A destructor resets the cursor, so each of the returns below does so too.
  struct CursorBack {
    TVekEditModel& m;
    ~CursorBack() {
      if (m.DragCursor != 1) m.host_->DragCursorChanged(m.DragCursor = 1);
    }
  } cursorBack{*this};
  VekCol sc, ec;
  VekLine sl, el;
  if (!GetSelectionBounds(sc, sl, el, ec)) return;
  if (InsideSelection(CaretCol, CaretLine) || readOnly_) {
    CancelSelection();
    RequestRepaintAll();
    return;
  }
  // Moved or copied in memory: the clipboard is not touched. Positions are offsets
  // of the whole text, so the wrap's re-cut cannot shift them.
  const bool copy = CtrlDown;
  const AnsiString text = TextRange(sc, sl, ec, el);
  const long long start = OffsetOf(sc, sl), end = OffsetOf(ec, el);
  long long drop = OffsetOf(CaretCol, CaretLine);
  if (copy) {
    CancelSelection();
  } else {
    // The caret stands at the drop point, so the selection is rebuilt from its bounds before
    // deleting; otherwise the deletion would not match the text taken above.
    SelAnchorCol = sc, SelAnchorLine = sl;
    CaretCol = ec, CaretLine = el;
    SelActive = true;
    SelectAllActive = false;
    DeleteSelection(false);
    // Deleting text ahead of the drop point shifts it: with a selection from 5 to 8, a drop at 12
    // becomes 9. A drop inside the selection has already returned.
    if (drop > end) drop -= end - start;
  }
  PositionOf(drop, CaretCol, CaretLine);
  AddUndo(0, CaretCol, CaretLine, text);
  InsertAtCaret(text, false);
  CollapseOntoCaret();
  UpdateVertRange();
  MoveCaret(-1, CaretLine, 0, true);
  RequestRepaintAll();
  PlaceCaret();
  host_->Changed();
}

// Sideways steps stop at the ends of the line, so the caret does not run on into a neighbouring
// line while the pointer is held at an edge.
void TVekEditModel::EdgeTimerTick() {
  switch (EdgeScrollDir) {
    case -2:
      if (CaretCol > 0) CaretLeft(false);
      break;
    case -1: CaretLineStep(-1); break;
    case 1: CaretLineStep(1); break;
    case 2:
      if (CaretCol < BodyLen(lines_.Get(CaretLine))) CaretRight(false);
      break;
    default: break;
  }
}
