/*
 * Derives the editor's geometry, scroll ranges and caret position from the line store, the client
 * size and the font metrics. CreateView measures the font, sets the gutter, then hands over to
 * ResizeView, since row counts need the line height and text width needs the gutter. Size and text
 * changes both end in the same steps: vertical range, clamped positions, horizontal range. Text
 * changes go through UpdateView, which also places the caret and requests a full repaint. The
 * store must hold at least one line for the clamping and caret code to work.
 */
#include "editor/VekEditModel.h"

#include <algorithm>
#include <cmath>

#include "editor/VekEditSub.h"
#include "platform/rtl/SysUtils.h"

namespace {

// When hi is below lo the result is lo, so a lower limit of 0 holds even for an empty range.
int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); }
int CeilDiv(int a, int b) { return a <= 0 ? 0 : (a + b - 1) / b; }
// n / 100 rounded to the nearest integer, halves to even.
int RoundPercent(int n) {
  // An exact half goes to the even neighbour: 250 gives 2, 350 gives 4.
  int q = n / 100, r = n % 100;
  if (r > 50 || (r == 50 && (q % 2) != 0)) ++q;
  return q;
}
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

const AnsiString& Terminator() {
  static const AnsiString t(2, '\0');
  return t;
}

}  // namespace

// Only a pointer to metrics is kept, so the object must outlive its use here. The terminator line
// goes in before CreateView, which already reads the line count and the caret's line.
TVekEditModel::TVekEditModel(const IVekTextMetrics& metrics) : metrics_(&metrics) {
  VScrollBarWidth = vertScrollBar_ ? SystemVScrollWidth : 0;
  lines_.Clear();
  lines_.Add(Terminator());
  ResetState();
  CreateView();
}

// ---- properties ----

void TVekEditModel::SetTopMargin(int v) { topMargin_ = Clamp(v, 0, 30); }
void TVekEditModel::SetLeftMargin(int v) { leftMargin_ = Clamp(v, 0, 30); }
void TVekEditModel::SetTabCount(int v) { tabCount_ = Clamp(v, 1, 8); }
void TVekEditModel::SetLineNoColumn(int v) { lineNoColumn_ = Clamp(v, 1, 5); }

// ResizeView repeats this choice, because the proportional padding follows HScrollStep, which
// changes with the text width.
void TVekEditModel::SetCurSetMode(bool v) {
  curSetMode_ = v;
  CaretHPad = v ? 10 : HScrollStep;
}

void TVekEditModel::SetLineSpace(int v) {
  lineSpace_ = Clamp(v, 0, 100);
  ApplyLineSpace();
}

void TVekEditModel::ApplyLineSpace() {
  // With CharHeight 15 and a spacing of 50, 7.5 rounds to 8 and the line height is 23. The minimum
  // of 1 keeps the division below valid.
  LineHeight = std::max(1, CharHeight + RoundPercent(CharHeight * lineSpace_));
  VisibleLines = std::max(0, TextHeight) / LineHeight;
  BottomPad = CeilDiv(VisibleLines, 5);
}

bool TVekEditModel::SetBorderStyle(TBorderStyle v) {
  if (v == borderStyle_) return false;
  borderStyle_ = v;
  return true;
}

void TVekEditModel::SetFont(const TVekFont& f) {
  font_ = f;
  font_.Color = ColorToRGB(f.Color);
}

bool TVekEditModel::SetHorzScrollBar(bool v) {
  if (v == horzScrollBar_) return false;
  horzScrollBar_ = v;
  HScrollBarHeight = v ? SystemHScrollHeight : 0;
  UpdateHorzRange();
  return true;
}

bool TVekEditModel::SetVertScrollBar(bool v) {
  if (v == vertScrollBar_) return false;
  vertScrollBar_ = v;
  VScrollBarWidth = v ? SystemVScrollWidth : 0;
  UpdateVertRange();
  return true;
}

bool TVekEditModel::SetWordWrap(bool v) {
  if (v == wordWrap_) return false;
  SetWrapMode(v, true);
  return true;
}

bool TVekEditModel::SetColumn(int v) {
  // The minimum is applied before the comparison, so asking for 5 when the column is already 10
  // reports no change.
  v = std::max(10, v);
  if (v == column_) return false;
  column_ = v;
  if (wordWrap_) {
    // The pieces are joined back into logical lines first; cutting the old pieces again would keep
    // their old breaks.
    SetWrapMode(false, false);
    SetWrapMode(true, true);
  }
  return true;
}

// ---- life cycle ----

void TVekEditModel::CreateView() {
  MeasureFont();
  VScrollPos = 0;
  HScrollPos = 0;
  CalcGutter();
  ResizeView(clientWidth_, clientHeight_);
}

void TVekEditModel::MeasureFont() {
  Canvas.Prepare(color_, creofColor_);
  CharWidth = std::max(1, metrics_->AverageCharWidth());
  CharHeight = std::max(1, metrics_->Height());
  ApplyLineSpace();
  // The marks are stored in single bytes, hence the cap at 255. A height of 16 gives 3 and 13.
  CrMarkTop = static_cast<uint8_t>(Clamp(RoundHalfEven(0.2 * CharHeight), 0, 255));
  CrMarkBottom = static_cast<uint8_t>(Clamp(RoundHalfEven(0.8 * CharHeight), 0, 255));
  MaxCols = std::max(1, (32767 / CharWidth) / 2);
  WideSpaceWidth = metrics_->TextWidth(SJ("　"));
  WideSpaceHeight = CharHeight;
}

void TVekEditModel::CalcGutter() {
  DigitWidth = std::max(1, metrics_->TextWidth("0"));
  GutterWidth = showLineNumber_ ? std::min(100, DigitWidth * lineNoColumn_) + 7 : 0;
  TextLeft = leftMargin_ + GutterWidth;
  // Remembered as the floor for UpdateVertRange, which may widen the gutter for large line counts
  // and later narrow it again.
  GutterBase = TextLeft;
}

void TVekEditModel::ResizeView(int clientWidth, int clientHeight) {
  clientWidth_ = std::max(0, clientWidth);
  clientHeight_ = std::max(0, clientHeight);
  // A collapsed pane keeps a text area of at least one pixel.
  TextWidth = std::max(1, clientWidth_ - TextLeft);
  TextHeight = std::max(0, clientHeight_ - topMargin_);
  VisibleLines = TextHeight / LineHeight;
  BottomPad = CeilDiv(VisibleLines, 5);
  HScrollStep = std::max(1, CeilDiv(TextWidth, 5));
  CaretHPad = curSetMode_ ? 10 : HScrollStep;
  UpdateRects();
  if (wordWrap_ && autoWrap_) {
    SetWrapMode(false, false);
    SetWrapMode(true, true);
  }
  // MaxTopLine must be current before TopLine is clamped to it, and the horizontal range comes
  // last because it measures the lines TopLine makes visible.
  UpdateVertRange();
  ClampPositions();
  UpdateHorzRange();
}

void TVekEditModel::UpdateRects() {
  // Only whole rows count; a partly visible row at the bottom lies outside both rectangles.
  int bottom = VisibleLines * LineHeight + topMargin_;
  TextRect = {TextLeft, 0, clientWidth_, bottom};
  LinesRectangle = {0, topMargin_, clientWidth_, bottom};
}

void TVekEditModel::ResetState() {
  Composing = false;
  DblClickPending = false;
  InsertMode = true;
  CaretCol = 0;
  CaretLine = 0;
  SelAnchorCol = SelEndCol = 0;
  SelAnchorLine = SelEndLine = 0;
  CaretPixelX = 0;
  TopLine = 0;
  ScrollX = 0;
  PrevCaretCol = 0;
  PrevCaretLine = 0;
  NotifiedPosition = {};
  ScrollRepeat = 0;
  GoalPixelX = 0;
  // No real column is -1, so the zeroed goal x belongs to none.
  GoalPixelCol = -1;
  FollowScroll = true;
  SelActive = SelectAllActive = MouseSelecting = false;
  DragPending = false;
  EdgeScrollDir = 0;
  wheelRest_ = 0;
  SuppressUndo = false;
  UndoList.clear();
  RedoList.clear();
  UndoBytes = 0;
  HistoryLost = false;
  SearchParam = {};
  HitMark = {};
  Modified = false;
  RedoEnabled = false;
}

void TVekEditModel::EnsureNotEmpty() {
  if (lines_.Count() == 0) lines_.Add(Terminator());
}

void TVekEditModel::ClampPositions() {
  EnsureNotEmpty();
  const int last = lines_.Count() - 1;
  auto clampPos = [&](VekCol& col, VekLine& line) {
    line = Clamp(line, 0, last);
    const AnsiString& text = lines_.Get(line);
    int len = static_cast<int>(TrimLineTerminator(text).size());
    col = Clamp(col, 0, len);
    // A caret between the two bytes of a double-byte character steps back to its start: column 1
    // after a lead byte becomes 0. CharByteType counts from 1, so col + 1 is the byte just right
    // of the caret.
    if (CharByteType(text, col + 1, singleByteMode_) == 2) --col;
  };
  clampPos(CaretCol, CaretLine);
  clampPos(SelAnchorCol, SelAnchorLine);
  clampPos(SelEndCol, SelEndLine);
  clampPos(PrevCaretCol, PrevCaretLine);
  TopLine = Clamp(TopLine, 0, MaxTopLine);
  ScrollX = std::max(0, ScrollX);
}

bool TVekEditModel::UpdateView() {
  EnsureNotEmpty();
  const int oldLeft = TextLeft;
  UpdateVertRange();
  ClampPositions();
  if (wordWrap_) {
    SetWrapMode(false, false);
    SetWrapMode(true, true);
  }
  // Wrapping changes the line count, so limits and positions are worked out again. Clamping may
  // then move TopLine, and the next range update brings VScrollPos in line with it.
  UpdateVertRange();
  ClampPositions();
  UpdateVertRange();
  UpdateHorzRange();
  PlaceCaret();
  RequestRepaintAll();
  return TextLeft != oldLeft;
}

void TVekEditModel::SetText(const AnsiString& text) {
  AnsiString t = text;
  // The stored text must end in two NULs: "abc" gains two, a text with one at its end gains one
  // more, and a text that starts with a NUL counts as empty.
  if (t.empty() || t[0] == '\0') {
    t = Terminator();
  } else if (t.back() != '\0') {
    t += Terminator();
  } else if (t.size() < 2 || t[t.size() - 2] != '\0') {
    t += '\0';
  }
  ResetState();
  lines_.SetText(t);
  UpdateView();
}

void TVekEditModel::Clear() {
  lines_.Clear();
  lines_.Add(Terminator());
  ResetState();
  VScrollPos = HScrollPos = 0;
  UpdateView();
}

bool TVekEditModel::UpdateVertRange() {
  const int count = lines_.Count();
  // The last line can scroll above the bottom edge: 100 lines, 20 visible and a pad of 4 give 83,
  // leaving three blank rows at the end.
  MaxTopLine = std::max(0, count + BottomPad - VisibleLines - 1);
  const int oldLeft = TextLeft;
  if (showLineNumber_) {
    // The gutter grows in steps of 10 rather than by the exact need. With 8-pixel digits and a
    // left margin of 10, 100000 lines need 65, so a TextLeft of 57 becomes 67.
    int w = metrics_->TextWidth(IntToStr(count)) + leftMargin_ + 7;
    while (TextLeft < w) TextLeft += 10;
    // Narrow again, but never so far that the count no longer fits.
    while (w < TextLeft - 1.5 * DigitWidth && GutterBase < w && TextLeft - 10 >= w) TextLeft -= 10;
    if (TextLeft != oldLeft) {
      TextWidth = std::max(1, clientWidth_ - TextLeft);
      GutterWidth = TextLeft - leftMargin_;
      UpdateRects();
    }
  }
  VScrollEnabled = count + BottomPad > VisibleLines;
  // Bar values stay within 32767 by counting several lines per unit: a MaxTopLine of 100000 gives
  // units of 4 and a bar maximum of 25000.
  VScrollUnit = std::max(1, CeilDiv(MaxTopLine, 32767));
  VScrollMax = CeilDiv(MaxTopLine, VScrollUnit);
  VScrollPos = CeilDiv(TopLine, VScrollUnit);
  return TextLeft != oldLeft;
}

void TVekEditModel::UpdateHorzRange() {
  // Only the visible lines are measured, so the horizontal range depends on TopLine as well as on
  // the text.
  WidestLine = 0;
  const VekLine last = LastVisibleLine();
  for (VekLine l = FirstVisibleLine(); l <= last; ++l)
    WidestLine = std::max(WidestLine, metrics_->TextWidth(ExpandTabs(lines_.Get(l))));
  HScrollEnabled = TextWidth < WidestLine + HScrollStep;
  HScrollUnit = std::max(1, CeilDiv(WidestLine, 32767));
  HScrollMax = std::max(1, CeilDiv(WidestLine, HScrollUnit) - HScrollStep);
  HScrollPos = CeilDiv(ScrollX, HScrollUnit);
}

void TVekEditModel::PlaceCaret() {
  const AnsiString& line = lines_.Get(Clamp(CaretLine, 0, lines_.Count() - 1));
  // Relative to the text area: TextLeft is not included here, nor the top margin in CaretPixelY,
  // whereas ColumnX returns client coordinates.
  CaretPixelX = metrics_->TextWidth(ExpandTabs(line.substr(0, static_cast<size_t>(std::max(0, CaretCol))))) - ScrollX;
  CaretPixelY = (CaretLine - TopLine) * LineHeight;
  ResetSearch();
  // The pixel position is compared too, so a sideways scroll notifies even when column and line
  // stay the same.
  if (CaretCol != NotifiedPosition.Col || CaretLine != NotifiedPosition.Line || CaretPixelX != NotifiedPosition.PixelX)
    NotifySelection();
}

TVekEditModel::TLinkScanStates& TVekEditModel::LinkScanStates() const {
  // A state depends on the lines before its own and, through keywords cut by a wrap, on
  // its own line: a change at line c keeps those before c.
  const int changed = lines_.ChangedFrom(1);
  // The change mark is read before it is cleared; the other order would leave stale states in the
  // map.
  lines_.ForgetChanges(1);
  auto& at = linkStates_.At;
  at.erase(at.lower_bound(changed), at.end());
  // The states can be gained again by scanning, so an oversized map is simply emptied.
  if (at.size() > 200000) at.clear();
  return linkStates_;
}

// ---- measuring ----

AnsiString TVekEditModel::ExpandTabs(const AnsiString& text) const {
  if (text.find('\t') == AnsiString::npos) return text;
  static const char blanks[] = "        ";
  AnsiString out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    if (c != '\t') {
      out += c;
      continue;
    }
    int p = static_cast<int>(out.size()) + 1;
    // Stops are counted in bytes of the expanded text, so a double-byte character takes two
    // columns. With a tab count of 6, a tab after "ab" adds 4 blanks and one after six bytes adds
    // a full 6. The eight blanks above cover the largest tab count.
    int n = tabCount_ - ((p + tabCount_ - 1) % tabCount_);
    out.append(blanks, static_cast<size_t>(n));
  }
  return out;
}

int TVekEditModel::ColumnX(VekLine l, VekCol c) const {
  const AnsiString& raw = lines_.Get(l);
  size_t n = static_cast<size_t>(Clamp(c, 0, static_cast<int>(raw.size())));
  // Measuring just the prefix is enough, because a tab's width depends only on what precedes it.
  return TextLeft - ScrollX + metrics_->TextWidth(ExpandTabs(raw.substr(0, n)));
}

VekLine TVekEditModel::LastVisibleLine() const {
  return std::min(lines_.Count() - 1, TopLine + VisibleLines - 1);
}

TVekRect TVekEditModel::LinesRect(VekLine first, VekLine last) const {
  TVekRect r{0, LineTop(first), clientWidth_, LineTop(last) + LineHeight};
  // A range that starts below the client area ends up with Bottom at or above Top.
  r.Top = std::max(r.Top, 0);
  r.Bottom = std::min(r.Bottom, clientHeight_);
  return r;
}

bool TVekEditModel::IsQuoteLine(const AnsiString& text) const {
  if (!colorPrintF_ || text.empty()) return false;
  size_t len = CharByteType(text, 1, singleByteMode_) == 1 && text.size() > 1 ? 2 : 1;
  std::string_view first(text.data(), len);
  // Steps by whole characters, so a trail byte in the list is not mistaken for a single-byte quote
  // mark. A lead byte with nothing after it counts as one byte.
  for (size_t i = 0; i < inyostr_.size();) {
    size_t n = CharByteType(inyostr_, static_cast<int>(i) + 1, singleByteMode_) == 1 && i + 1 < inyostr_.size() ? 2 : 1;
    if (std::string_view(inyostr_.data() + i, n) == first) return true;
    i += n;
  }
  return false;
}
