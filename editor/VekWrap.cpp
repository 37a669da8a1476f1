// Word wrap: the store as display pieces of the logical lines, the conversions
// between the two kinds of position, and the re-cut after an edit.
#include <algorithm>
#include <cstring>

#include "editor/VekEditModel.h"
#include "editor/VekEditSub.h"
#include "editor/VekErrors.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Expanded length of text[start, start + n) stays within limit for the largest n
// returned (tab stops counted from start).
int FitColumns(std::string_view text, size_t start, int maxBytes, int limit, int tabCount) {
  int exp = 0, pos = 0;
  for (int i = 0; i < maxBytes; ++i) {
    const int w = text[start + static_cast<size_t>(i)] == '\t' ? tabCount - (exp % tabCount) : 1;
    if (exp + w > limit) break;
    exp += w;
    pos = i + 1;
  }
  return pos;
}

// A whole line (terminator counted) within the column once its tabs are expanded.
bool FitsColumn(std::string_view l, int column, int tabCount) {
  const int n = static_cast<int>(l.size());
  if (n > column) return false;
  if (std::memchr(l.data(), '\t', l.size()) == nullptr) return true;
  return FitColumns(l, 0, n, column, tabCount) == n;
}

}  // namespace

size_t TVekEditModel::CutPiece(const AnsiString& text, size_t start, size_t bodyEnd, bool local) const {
  const size_t n = text.size();
  const int pxLimit = local ? TextWidth : std::max(TextWidth, 10 * CharWidth);
  const size_t restLen = n - start;
  const int maxBytes = static_cast<int>(std::min<size_t>(restLen, static_cast<size_t>(column_)));
  int pos = FitColumns(text, start, maxBytes, column_, tabCount_);
  const int firstChar = std::min(static_cast<int>(restLen), CharLenAt(text, static_cast<VekCol>(start)));
  if (autoWrap_ && pos > firstChar &&
      metrics_->TextWidth(ExpandTabs(text.substr(start, static_cast<size_t>(pos)))) > pxLimit) {
    // Widths grow with the prefix: find the longest prefix that fits, keeping one character.
    int lo = firstChar, hi = pos;
    while (lo < hi) {
      const int mid = (lo + hi + 1) / 2;
      if (metrics_->TextWidth(ExpandTabs(text.substr(start, static_cast<size_t>(mid)))) > pxLimit)
        hi = mid - 1;
      else
        lo = mid;
    }
    pos = lo;
  }
  if (start + static_cast<size_t>(pos) >= bodyEnd || static_cast<size_t>(pos) >= restLen) return 0;
  const char last = pos > 0 ? text[start + static_cast<size_t>(pos) - 1] : 'x';
  if (last == '\r' || last == '\0') --pos;
  if (pos > 0 && CharByteType(text, static_cast<int>(start) + pos, singleByteMode_) == 1) --pos;
  if (pos <= 0) pos = std::max(1, firstChar);  // a piece always advances
  return static_cast<size_t>(pos);
}

void TVekEditModel::CutLengths(const AnsiString& text, bool local, std::vector<uint32_t>& lengths) const {
  const size_t bodyEnd = local ? static_cast<size_t>(BodyLen(text)) : text.size();
  size_t start = 0;
  for (;;) {
    const size_t pos = CutPiece(text, start, bodyEnd, local);
    if (pos == 0) {
      lengths.push_back(static_cast<uint32_t>(text.size() - start));
      return;
    }
    lengths.push_back(static_cast<uint32_t>(pos));
    start += pos;
  }
}

void TVekEditModel::CutLogicalLine(const AnsiString& text, bool local, std::vector<AnsiString>& pieces) const {
  std::vector<uint32_t> lengths;
  CutLengths(text, local, lengths);
  size_t start = 0;
  for (const uint32_t n : lengths) {
    pieces.push_back(text.substr(start, n));
    start += n;
  }
}

void TVekEditModel::WrapAllLines(std::vector<AnsiString>& target) const {
  for (int i = 0; i < lines_.Count(); ++i) CutLogicalLine(lines_.Get(i), false, target);
}

VekLine TVekEditModel::GetLogicalLine(VekLine first, AnsiString& text) const {
  text.clear();
  const VekLine last = lines_.Count() - 1;
  VekLine d = std::clamp(first, 0, last);
  for (;; ++d) {
    const AnsiString& piece = lines_.Get(d);
    text += piece;
    if (HasLineTerminator(piece) || d >= last) return d;
  }
}

// The first display line of a logical line and its logical index, remembered while
// no earlier line changes, so conversions near the caret do not count from the top;
// and one piece of that line with the bytes before it, while no earlier piece changes.
void TVekEditModel::ValidateLogicalAnchor() const {
  const int changed = lines_.ChangedFrom();
  if (changed < logicalAnchor_.Display || logicalAnchor_.Display >= lines_.Count()) logicalAnchor_ = {};
  if (changed < logicalAnchor_.Piece || logicalAnchor_.Piece >= lines_.Count()) logicalAnchor_.Piece = -1;
  lines_.ForgetChanges();
}

void TVekEditModel::LogicalToDisplay(VekCol& col, VekLine& line) const {
  ValidateLogicalAnchor();
  const VekLine last = lines_.Count() - 1;
  VekLine d = 0;
  int passed = 0;
  if (logicalAnchor_.Logical <= line) {
    d = logicalAnchor_.Display;
    passed = logicalAnchor_.Logical;
  }
  if (line - passed > 256) {
    // Far from the remembered line: the store counts by blocks.
    d = lines_.LineAfterTerminated(line);
    passed = std::min(line, lines_.TerminatedBefore(d));
  }
  for (; passed < line && d < last; ++d)
    if (HasLineTerminator(lines_.View(d))) ++passed;
  if (passed == line && d != logicalAnchor_.Display) logicalAnchor_ = {d, passed};
  int c = std::max(0, col);
  for (;;) {
    const std::string_view piece = lines_.View(d);
    const int len = static_cast<int>(piece.size());
    const bool term = HasLineTerminator(piece);
    if (c < len || term || d >= last) {
      col = std::min(c, len - (term ? 2 : 0));
      line = d;
      return;
    }
    c -= len;
    ++d;
  }
}

void TVekEditModel::DisplayToLogical(VekCol& col, VekLine& line) const {
  ValidateLogicalAnchor();
  const VekLine d = std::clamp(line, 0, lines_.Count() - 1);
  // The first piece of d's logical line, and the bytes of the pieces before d: from
  // the remembered piece when it lies before d in the same logical line.
  VekLine start = d;
  int before = 0;
  bool known = false;
  if (logicalAnchor_.Piece >= 0 && logicalAnchor_.Piece <= d && logicalAnchor_.Display <= logicalAnchor_.Piece) {
    int sum = logicalAnchor_.PieceOffset;
    VekLine k = logicalAnchor_.Piece;
    for (; k < d; ++k) {
      const std::string_view v = lines_.View(k);
      if (HasLineTerminator(v)) break;
      sum += static_cast<int>(v.size());
    }
    if (k == d) {
      start = logicalAnchor_.Display;
      before = sum;
      known = true;
    }
  }
  if (!known) {
    while (start > 0 && !HasLineTerminator(lines_.View(start - 1))) before += static_cast<int>(lines_.View(--start).size());
  }
  VekLine i = 0;
  int logical = 0;
  if (logicalAnchor_.Display <= start) {
    i = logicalAnchor_.Display;
    logical = logicalAnchor_.Logical;
  }
  if (start - i > 256) {
    i = start;
    logical = lines_.TerminatedBefore(start);
  }
  for (; i < start; ++i)
    if (HasLineTerminator(lines_.View(i))) ++logical;
  logicalAnchor_.Display = start;
  logicalAnchor_.Logical = logical;
  logicalAnchor_.Piece = d;
  logicalAnchor_.PieceOffset = before;
  col += before;
  line = logical;
}

void TVekEditModel::SetWrapMode(bool on, bool repaint) {
  AnsiString step = "SetWwrap01";
  try {
    SearchParam.HitLength = 0;
    HitMark = {};
    if (on) {
      // Only a store with a line too long for the column is rebuilt.
      bool needed = autoWrap_;
      for (int i = 0; i < lines_.Count() && !needed; ++i) needed = !FitsColumn(lines_.View(i), column_, tabCount_);
      if (needed) {
        // The pieces are the lines' own bytes: the store only learns where they end.
        AnsiString line;
        lines_.CutLines([&](std::string_view l, std::vector<uint32_t>& lengths) {
          if (!autoWrap_ && FitsColumn(l, column_, tabCount_)) return;
          line.assign(l.data(), l.size());
          CutLengths(line, false, lengths);
        });
      }
      step = "SetWwrap02";
      wordWrap_ = true;
      EnsureNotEmpty();
      step = "SetWwrap03";
      LogicalToDisplay(CaretCol, CaretLine);
      LogicalToDisplay(SelAnchorCol, SelAnchorLine);
      SelEndCol = PrevCaretCol = CaretCol;
      SelEndLine = PrevCaretLine = CaretLine;
      step = "SetWwrap04";
    } else {
      step = "SetWwrap05";
      DisplayToLogical(CaretCol, CaretLine);
      DisplayToLogical(SelAnchorCol, SelAnchorLine);
      SelEndCol = PrevCaretCol = CaretCol;
      SelEndLine = PrevCaretLine = CaretLine;
      step = "SetWwrap06";
      bool pieces = false;
      for (int i = 0; i + 1 < lines_.Count() && !pieces; ++i) pieces = !HasLineTerminator(lines_.View(i));
      if (pieces) {
        AnsiString text;
        lines_.Rebuild(
            [&](std::string_view l, TVekStrings& out) {
              text.append(l.data(), l.size());
              if (!HasLineTerminator(text)) return;
              out.Add(text);
              text.clear();
            },
            [&](TVekStrings& out) {
              if (!text.empty()) out.Add(text);
            });
      }
      wordWrap_ = false;
      EnsureNotEmpty();
    }
    step = "SetWwrap07";
    ClampPositions();
    ScrollX = 0;
    UpdateVertRange();
    TopLine = std::min(TopLine, MaxTopLine);
    CaretPixelX = PrefixWidth(lines_.Get(CaretLine), CaretCol);
    if (repaint) {
      if (!MoveCaret(CaretCol, CaretLine, 0, false)) {
        step = "SetWwrap08";
        UpdateVertRange();
        RequestRepaintAll();
        PlaceCaret();
      }
    }
    step = "SetWwrap09";
  } catch (const std::exception&) {
    ReportVekError("Error:OC004" + step);
  }
}

// The re-cut of the caret's logical line from the caret piece on, after an edit in
// that piece. Once a cut lands on the start of an old piece past the edit, the rest
// of the line is cut as it was: only the pieces between are written.
bool TVekEditModel::RecutAroundCaret(VekLine& newCaretLine, VekCol& newCaretCol) {
  const VekLine lastIndex = lines_.Count() - 1;
  const VekLine first = std::clamp(CaretLine, 0, lastIndex);
  const VekLine s = first;
  AnsiString buf;
  std::vector<size_t> oldStarts;
  VekLine next = s;
  bool ended = false;
  auto fill = [&](size_t need) {
    while (!ended && buf.size() < need) {
      const std::string_view v = lines_.View(next);
      oldStarts.push_back(buf.size());
      buf.append(v.data(), v.size());
      ended = HasLineTerminator(v) || next == lastIndex;
      ++next;
    }
  };
  const size_t window = static_cast<size_t>(column_) + 3;
  fill(1);
  while (next <= first) fill(buf.size() + 1);
  const size_t caretOff = oldStarts[static_cast<size_t>(first - s)] + static_cast<size_t>(std::max(0, CaretCol));
  std::vector<AnsiString> pieces;
  size_t start = 0, j = 0;
  bool resync = false;
  for (;;) {
    fill(start + window);
    while (j < oldStarts.size() && oldStarts[j] < start) ++j;
    if (j < oldStarts.size() && oldStarts[j] == start && s + static_cast<VekLine>(j) > first &&
        s + static_cast<VekLine>(j) + 1 <= lastIndex && !HasLineTerminator(lines_.View(s + static_cast<VekLine>(j))) &&
        !HasLineTerminator(lines_.View(s + static_cast<VekLine>(j) + 1))) {
      resync = true;
      break;
    }
    if (start >= buf.size() && ended) break;
    const size_t bodyEnd = ended ? static_cast<size_t>(BodyLen(buf)) : buf.size() + 1;
    const size_t pos = CutPiece(buf, start, bodyEnd, true);
    if (pos == 0) {
      pieces.push_back(buf.substr(start));
      break;
    }
    pieces.push_back(buf.substr(start, pos));
    start += pos;
  }
  const int oldCount = resync ? static_cast<int>(j) : next - s;
  const int newCount = static_cast<int>(pieces.size());
  if (newCount == 0) return false;
  for (int i = 0; i < newCount; ++i) {
    if (i < oldCount)
      lines_.Put(s + i, pieces[static_cast<size_t>(i)]);
    else
      lines_.Insert(s + i, pieces[static_cast<size_t>(i)]);
  }
  if (newCount < oldCount) lines_.DeleteRange(s + newCount, oldCount - newCount);
  // The caret: the first piece longer than what is left of its offset.
  size_t rem = caretOff;
  for (int i = 0; i < newCount; ++i) {
    const size_t len = pieces[static_cast<size_t>(i)].size();
    if (len > rem) {
      newCaretLine = s + i;
      newCaretCol = std::min(static_cast<int>(rem), BodyLen(pieces[static_cast<size_t>(i)]));
      return true;
    }
    rem -= len;
  }
  if (resync) {
    newCaretLine = s + newCount;
    newCaretCol = 0;
  } else {
    newCaretLine = s + newCount - 1;
    newCaretCol = BodyLen(pieces.back());
  }
  return true;
}

void TVekEditModel::RewrapLines(int repaintX, VekLine first, bool repaint, bool repaintToBottom, VekLine last) {
  (void)repaintX;  // the widget repaints the lines that changed
  (void)repaintToBottom;
  if (deferRecut_) return;  // replacing all hits: the whole text is wrapped afterwards
  VekLine fastLine = CaretLine;
  VekCol fastCol = CaretCol;
  if (last <= first && CaretLine == first && RecutAroundCaret(fastLine, fastCol)) {
    FinishRewrap(fastLine, fastCol, repaint);
    return;
  }
  const int logicalLines = std::max(1, last - first + 1);
  const int caretIndex = CaretLine - first;
  VekLine newCaretLine = CaretLine;
  VekCol newCaretCol = CaretCol;
  bool caretPlaced = false;
  int shift = 0;  // pieces gained or lost before the caret's logical line
  VekLine d = std::clamp(first, 0, lines_.Count() - 1);
  std::vector<AnsiString> pieces;
  AnsiString text;
  for (int k = 0; k < logicalLines && d < lines_.Count(); ++k) {
    const VekLine e = GetLogicalLine(d, text);
    const int oldCount = e - d + 1;
    pieces.clear();
    CutLogicalLine(text, true, pieces);
    const int newCount = static_cast<int>(pieces.size());
    for (int i = 0; i < newCount; ++i) {
      if (i < oldCount) {
        lines_.Put(d + i, pieces[static_cast<size_t>(i)]);
      } else {
        lines_.Insert(d + i, pieces[static_cast<size_t>(i)]);
      }
    }
    // Every leftover piece goes, however many there are.
    if (newCount < oldCount) lines_.DeleteRange(d + newCount, oldCount - newCount);
    if (k == caretIndex) {
      int rem = CaretCol;
      caretPlaced = true;
      newCaretLine = d + newCount - 1;
      newCaretCol = BodyLen(pieces.back());
      for (int i = 0; i < newCount; ++i) {
        const int len = static_cast<int>(pieces[static_cast<size_t>(i)].size());
        if (len > rem) {
          newCaretLine = d + i;
          newCaretCol = std::min(rem, BodyLen(pieces[static_cast<size_t>(i)]));
          break;
        }
        rem -= len;
      }
    } else if (k < caretIndex) {
      shift += newCount - oldCount;
    }
    d += newCount;
  }
  if (!caretPlaced && caretIndex > 0) newCaretLine = CaretLine + shift;
  FinishRewrap(newCaretLine, newCaretCol, repaint);
}

void TVekEditModel::FinishRewrap(VekLine newCaretLine, VekCol newCaretCol, bool repaint) {
  newCaretLine = std::clamp(newCaretLine, 0, lines_.Count() - 1);
  newCaretCol = SnapToChar(lines_.Get(newCaretLine), newCaretCol);
  if (!repaint) {
    CaretLine = SelAnchorLine = SelEndLine = newCaretLine;
    CaretCol = SelAnchorCol = SelEndCol = newCaretCol;
    CaretPixelX = PrefixWidth(lines_.Get(CaretLine), CaretCol) - ScrollX;
    return;
  }
  if (!MoveCaret(newCaretCol, newCaretLine, 0, true)) {
    UpdateVertRange();
    RequestRepaintAll();
  }
  CollapseOntoCaret();
  PlaceCaret();
}
