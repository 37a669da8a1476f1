/*
 * Turns the visible part of an edit model into a list of paint operations. PaintAll takes one of
 * three ways, for a partial selection, for select all or for plain lines, and the line painters
 * append background, text and marks to plan_ through Fill, Text and Line. Later operations cover
 * earlier ones, so the order of calls is part of the result: links go over plain text, the find
 * hit over the lines, the top margin last. The model is read through m_, except that the link scan
 * stores its state per line there.
 */
#include "editor/VekPainter.h"

#include <algorithm>

#include "editor/VekEditSub.h"
#include "platform/rtl/SysUtils.h"

namespace {

const AnsiString kCrLf = "\r\n";
// Built from a count, since a NUL in a plain literal would end the string.
const AnsiString kNulNul(2, '\0');

bool EndsWith(const AnsiString& s, const AnsiString& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Byte length of the character at 0-based i.
size_t CharLen(const AnsiString& s, size_t i, bool sbm) {
  // A lead byte that is the last byte of the text counts as one byte, so a scan stepping by this
  // length never passes the end.
  return CharByteType(s, static_cast<int>(i) + 1, sbm) == 1 && i + 1 < s.size() ? 2 : 1;
}

bool IsWideSpaceAt(const AnsiString& s, size_t i) {
  return i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0x81 && static_cast<unsigned char>(s[i + 1]) == 0x40;
}

// Link delimiters at 0-based i: blank, "|", TAB, double quote, ">" or the full-width space.
bool IsLinkDelimiter(const AnsiString& s, size_t i) {
  char c = s[i];
  return c == ' ' || c == '|' || c == '\t' || c == '"' || c == '>' || IsWideSpaceAt(s, i);
}

bool StartsAt(const AnsiString& s, size_t i, const char* word) {
  size_t n = std::char_traits<char>::length(word);
  return s.size() >= i + n && s.compare(i, n, word) == 0;
}

}  // namespace

// The row of line l between two x positions, kept inside the text area. A part scrolled out of
// view comes out with Right at or below Left; Fill and Text test for an empty rectangle before
// they add anything.
TVekRect TVekPainter::Band(VekLine l, int left, int right) const {
  int y = m_.LineTop(l);
  return {std::max(left, m_.TextLeft), y, std::min(right, m_.BandRight()), y + m_.LineHeight};
}

void TVekPainter::Fill(const TVekRect& r, TColor c, TPaintRole role, VekLine l) {
  if (r.IsEmpty()) return;
  TPaintOp op;
  op.Kind = TPaintOpKind::FillRect;
  op.Role = role;
  op.Line = l;
  op.Rect = r;
  op.Color = c;
  plan_.Ops.push_back(std::move(op));
}

void TVekPainter::Text(int x, int y, const AnsiString& text, TColor c, const TVekRect& clip, TPaintRole role,
                       VekLine l, bool underline) {
  // In the plan an empty clip means no clipping, so text whose box has vanished must be dropped
  // here or it would be drawn unclipped.
  if (text.empty() || clip.IsEmpty()) return;
  TPaintOp op;
  op.Kind = TPaintOpKind::Text;
  op.Role = role;
  op.Line = l;
  op.X = x;
  op.Y = y;
  op.Text = text;
  op.Color = c;
  op.Clip = clip;
  op.Underline = underline;
  plan_.Ops.push_back(std::move(op));
}

// An empty clip is passed on as it is and means unclipped, which PaintCaretUnderline relies on.
void TVekPainter::Line(int x1, int y1, int x2, int y2, TColor c, const TVekRect& clip, TPaintRole role, VekLine l) {
  TPaintOp op;
  op.Kind = TPaintOpKind::Line;
  op.Role = role;
  op.Line = l;
  op.X = x1;
  op.Y = y1;
  op.X2 = x2;
  op.Y2 = y2;
  op.Color = c;
  op.Clip = clip;
  plan_.Ops.push_back(std::move(op));
}

void TVekPainter::PaintAll() {
  const VekLine first = m_.FirstVisibleLine();
  const VekLine last = m_.LastVisibleLine();
  // Room for about eight operations a line plus sixteen: 40 visible lines reserve 336. The max
  // covers a view with no lines.
  plan_.Ops.reserve(plan_.Ops.size() + 8 * static_cast<size_t>(std::max(0, last - first + 1)) + 16);
  if (m_.SelActive) {
    PaintSelection();
    PaintBelowText(first, last);
  } else if (m_.SelectAllActive) {
    for (VekLine l = first; l <= last; ++l)
      PaintLineSegment(l, 0, static_cast<int>(m_.Lines().Get(l).size()), true);
    PaintBelowText(first, last);
  } else {
    PaintLineRange(first, last);
    PaintBelowText(first, last);
    // Comes after PaintBelowText, whose fill starts right under the characters of the last line
    // and would wipe out an underline there.
    PaintCaretUnderline();
  }
  PaintHitMark(first, last);
  Fill({0, 0, m_.ClientWidth(), m_.TopMargin()}, m_.Color(), TPaintRole::TopMargin, -1);
}

// Length is counted in stored bytes, line terminators included, so a hit can run on into following
// lines. With Length 5 at column 8 of a 10-byte line, two bytes are marked there and the next line
// gets columns 0 to 3. Lines above first are walked without painting, to use up their share of the
// length.
void TVekPainter::PaintHitMark(VekLine first, VekLine last) {
  const THitMark& h = m_.HitMark;
  if (h.Length <= 0) return;
  // The text takes the complement of the mark colour, so it differs from its background in each
  // colour bit.
  const TSegmentColors colors{h.Color, h.Color ^ 0xFFFFFF};
  int rest = h.Length;
  VekCol col = h.Col;
  for (VekLine l = h.Line; rest > 0 && l <= last && l < m_.Lines().Count(); ++l, col = 0) {
    const int size = static_cast<int>(m_.Lines().Get(l).size());
    const int end = std::min(size, col + rest);
    if (l >= first) PaintLineSegment(l, col, end, true, &colors);
    // With a start column past the line's end the difference is negative; without the max, rest
    // would grow instead of shrink.
    rest -= std::max(0, end - col);
  }
}

void TVekPainter::PaintLineRange(VekLine first, VekLine last) {
  for (VekLine l = first; l <= last; ++l) PaintLine(l);
  // Links are painted after the plain lines because each span refills its background and draws its
  // text anew over them.
  PaintLinks(first, last, nullptr);
}

// Paints a whole row without regard to a selection. The quote test sees the text with tabs
// expanded, whereas PaintLineSegment tests the raw line; PaintSelection allows for that
// difference.
void TVekPainter::PaintLine(VekLine l) {
  AnsiString text = m_.ExpandTabs(m_.Lines().Get(l));
  const TColor color = m_.IsQuoteLine(text) ? m_.InyoColor() : m_.Font().Color;
  int mark = 0;  // 1 CR LF, 2 NUL NUL
  if (EndsWith(text, kCrLf)) mark = 1;
  else if (EndsWith(text, kNulNul)) mark = 2;
  // The two mark bytes are cut off so that they are neither drawn nor measured, and the mark
  // starts right behind the text.
  if (mark) text.resize(text.size() - 2);
  const int x0 = m_.TextLeft - m_.ScrollX;
  const int y = m_.LineTop(l);
  const TVekRect band = Band(l, m_.TextLeft, m_.BandRight());
  Fill(band, m_.Color(), TPaintRole::LineBackground, l);
  Text(x0, y, text, color, band, TPaintRole::Text, l);
  const int w = m_.TextPixelWidth(text);
  if (mark) PaintLineMark(x0 + w, y, l, mark == 2);
  PaintWideSpaces(text, x0, y, l, band, false);
}

void TVekPainter::PaintLineMark(int x, int y, VekLine l, bool eof) {
  if (eof) {
    if (m_.ShowEOF()) PaintEof(x, y, l, Band(l, x, m_.BandRight()));
  } else if (m_.ShowCR()) {
    PaintCrArrow(x, y, l, m_.CREOFcolor());
  }
}

void TVekPainter::PaintEof(int x, int y, VekLine l, const TVekRect& box) {
  Text(x, y, "[EOF]", m_.CREOFcolor(), box, TPaintRole::EofMark, l);
}

// A stem and two diagonals that meet at the tip. As the end pixel of a line is excluded, the stem
// stops at b - 1 and the diagonals supply the tip at b. They reach from x + 2 to x + 6, inside the
// 8-pixel box that PaintLineSegment fills.
void TVekPainter::PaintCrArrow(int x, int y, VekLine l, TColor color) {
  const int t = y + m_.CrMarkTop;
  const int b = y + m_.CrMarkBottom;
  const TVekRect clip = Band(l, m_.TextLeft, m_.BandRight());
  Line(x + 4, t, x + 4, b, color, clip, TPaintRole::CrMark, l);
  Line(x + 4, b, x + 1, b - 3, color, clip, TPaintRole::CrMark, l);
  Line(x + 4, b, x + 7, b - 3, color, clip, TPaintRole::CrMark, l);
}

void TVekPainter::PaintWideSpaces(const AnsiString& text, int startX, int y, VekLine l, const TVekRect& clip,
                                  bool selected) {
  // Without the two bytes of a full-width space anywhere there is nothing to box.
  if (!m_.ShowDblSpace() || m_.SingleByteMode() || text.find("\x81\x40") == AnsiString::npos) return;
  const TColor pen = selected ? (m_.CREOFcolor() ^ 0xFFFFFF) : m_.CREOFcolor();
  const bool sbm = m_.SingleByteMode();
  // An ASCII byte is a character of its own.
  for (size_t i = 0; i < text.size(); i += static_cast<unsigned char>(text[i]) < 0x80 ? 1 : CharLen(text, i, sbm)) {
    // The loop steps by whole characters so that a trail byte is not taken for the start of a
    // space: in 0x83 0x81 0x40 the pair 0x81 0x40 belongs to two characters and gets no box.
    if (sbm || !IsWideSpaceAt(text, i)) continue;
    // The right edge comes from the width of all text up to and including the space, so the box
    // sits where the drawn text puts it.
    const int r = startX + m_.TextPixelWidth(text.substr(0, i + 2));
    // Boxes that lie wholly left or right of the clip are left out.
    if (!(r >= clip.Left && clip.Right >= r - m_.WideSpaceWidth)) continue;
    const int left = r - m_.WideSpaceWidth + 3, right = r - 3;
    const int top = y + 2, bottom = y + m_.WideSpaceHeight - 2;
    TPaintOp op;
    op.Kind = TPaintOpKind::Pixels;
    op.Role = TPaintRole::WideSpaceBox;
    op.Line = l;
    op.Color = pen;
    op.Clip = clip;
    // Every other point of the outline: right edge down, bottom left, left up, top right.
    int counter = 0;
    // Walks one straight side and leaves out its end point, which the next side starts with, so no
    // corner is counted twice. The counter runs on across corners to keep the dots alternating
    // around the whole outline.
    auto walk = [&](int x1, int y1, int x2, int y2) {
      int dx = (x2 > x1) - (x2 < x1), dy = (y2 > y1) - (y2 < y1);
      for (int x = x1, yy = y1; x != x2 || yy != y2; x += dx, yy += dy) {
        if (counter == 0) op.Points.push_back({x, yy});
        counter = (counter + 1) % 2;
      }
    };
    walk(right, top, right, bottom);
    walk(right, bottom, left, bottom);
    walk(left, bottom, left, top);
    walk(left, top, right, top);
    plan_.Ops.push_back(std::move(op));
  }
}

// Paints the raw bytes from up to, but not including, to. Callers may pass empty or overlong
// ranges: the range is cut to the line, and an empty one paints nothing, not even a mark.
void TVekPainter::PaintLineSegment(VekLine l, int from, int to, bool selected, const TSegmentColors* colors) {
  if (from >= to) return;
  const AnsiString& raw = m_.Lines().Get(l);
  const int rawLen = static_cast<int>(raw.size());
  to = std::min(to, rawLen);
  from = std::max(0, from);
  if (from >= to) return;
  const AnsiString prefix = m_.ExpandTabs(raw.substr(0, static_cast<size_t>(from)));
  // What a TAB expands to can depend on the text before it, so the line is expanded from its start
  // and the expanded prefix cut off. With stops every 4 cells, "ab", TAB, "c" from byte 2 gives
  // two blanks and "c".
  AnsiString segment = m_.ExpandTabs(raw.substr(0, static_cast<size_t>(to))).substr(prefix.size());
  const int x = m_.TextLeft - m_.ScrollX + m_.TextPixelWidth(prefix);
  const int y = m_.LineTop(l);
  const int bandRight = m_.BandRight();
  // Under select all, parts passed as unselected take the selection colours too.
  const bool sel = selected || m_.SelectAllActive;
  const TSegmentColors own{m_.SelColor(), m_.Font().Color ^ 0xFFFFFF};
  const TSegmentColors& c = colors ? *colors : own;
  const bool atLineEnd = to == rawLen;

  // The end mark keeps the normal background even when selected; the fill runs to the right edge
  // of the band.
  if (atLineEnd && EndsWith(segment, kNulNul) && HasLineTerminator(raw)) {
    segment.resize(segment.size() - 2);
    // Leaves to short of rawLen, so the fill at the end of the method does not run again over the
    // mark.
    to -= 2;
    const int ws = m_.TextPixelWidth(segment);
    const TVekRect box = Band(l, x + ws, bandRight);
    Fill(box, m_.Color(), TPaintRole::LineBackground, l);
    if (m_.ShowEOF()) PaintEof(x + ws, y, l, box);
  } else if (atLineEnd && EndsWith(segment, kCrLf)) {
    segment.resize(segment.size() - 2);
    to -= 2;
    const int ws = m_.TextPixelWidth(segment);
    // Both edges are held at TextLeft, so a box scrolled out to the left becomes empty instead of
    // inverted.
    const TVekRect box = Band(l, std::max(m_.TextLeft, x + ws), std::max(m_.TextLeft, x + ws + 8));
    Fill(box, sel ? c.Back : m_.Color(), TPaintRole::CrMarkBox, l);
    if (m_.ShowCR()) PaintCrArrow(x + ws, y, l, sel ? (m_.CREOFcolor() ^ 0xFFFFFF) : m_.CREOFcolor());
    Fill(Band(l, std::max(m_.TextLeft, x + ws + 8), bandRight), m_.Color(), TPaintRole::LineBackground, l);
  }

  const int ws = m_.TextPixelWidth(segment);
  const TVekRect box = Band(l, std::max(m_.TextLeft, x), std::max(m_.TextLeft, x + ws));
  if (sel) {
    Fill(box, c.Back, TPaintRole::LineBackground, l);
    Text(x, y, segment, c.Text, box, TPaintRole::SelectedText, l);
    PaintWideSpaces(segment, x, y, l, box, true);
  } else {
    const TColor color = m_.IsQuoteLine(raw) ? m_.InyoColor() : m_.Font().Color;
    Fill(box, m_.Color(), TPaintRole::LineBackground, l);
    Text(x, y, segment, color, box, TPaintRole::Text, l);
    PaintWideSpaces(segment, x, y, l, box, false);
    // Limited to this segment's box, so that a link running into a selected part does not paint
    // over the selection.
    PaintLinks(l, l, &box);
  }
  // Reached with to equal to rawLen when no mark was cut off, as for a piece ended by a wrap; the
  // rest of the row is cleared here.
  if (to == rawLen) Fill(Band(l, box.Right, bandRight), m_.Color(), TPaintRole::LineBackground, l);
}

// Underlines the bytes a to b of a line, 1-based and both included; a = 3 and b = 6 cover the
// columns 2 to 6. Callers may pass b beyond the text or before a: the first is cut to len, the
// second draws nothing.
void TVekPainter::PaintSpan(VekLine l, int a, int b, int len, const TVekRect* clip) {
  b = std::min(b, len);
  if (a > b || a < 1) return;
  const int y = m_.LineTop(l);
  TVekRect box{std::max(m_.TextLeft, m_.ColumnX(l, a - 1)), y, m_.ColumnX(l, b), y + m_.LineHeight};
  box.Right = std::min(box.Right, m_.BandRight());
  if (clip) {
    // The clip belongs to a single row, and spans of other rows are dropped.
    if (y != clip->Top) return;
    box = {std::max(box.Left, clip->Left), std::max(box.Top, clip->Top), std::min(box.Right, clip->Right),
           std::min(box.Bottom, clip->Bottom)};
  }
  if (box.IsEmpty()) return;
  Fill(box, m_.Color(), TPaintRole::LineBackground, l);
  const AnsiString text = m_.ExpandTabs(TrimLineTerminator(m_.Lines().Get(l)));
  // The whole line is drawn from its own origin and clipped to the box, so the link's characters
  // fall exactly where the plain text has them.
  Text(m_.TextLeft - m_.ScrollX, y, text, m_.URLColor(), box, TPaintRole::LinkText, l, true);
}

// A link can run over several display lines, so three flags carry the scan from one piece to the
// next: inLink inside an address, tagDotPending after "tag:" while the dot is still to come,
// tagTail after that dot. The stored flags hold only as long as the lines before them stay
// unchanged.
void TVekPainter::PaintLinks(VekLine first, VekLine last, const TVekRect* clip) {
  if (!m_.ColorPrintF()) return;
  const TVekStrings& lines = m_.Lines();
  const bool sbm = m_.SingleByteMode();
  // The scan starts at the first piece of first's logical line, or at a later piece
  // whose flags an earlier scan left.
  auto& states = m_.LinkScanStates().At;
  // The nearest stored line at or before first is the one just before upper_bound.
  auto known = states.upper_bound(first);
  const VekLine knownLine = known == states.begin() ? -1 : std::prev(known)->first;
  VekLine start = first;
  bool inLink = false, tagDotPending = false, tagTail = false;
  // Goes back until the previous line ends with a terminator, where all flags are false, or until
  // a line with stored flags.
  while (start > 0 && !HasLineTerminator(lines.View(start - 1))) {
    if (start == knownLine) {
      const uint8_t f = std::prev(known)->second;
      inLink = f & 1, tagDotPending = f & 2, tagTail = f & 4;
      break;
    }
    --start;
  }

  // The lower-cased next line, read for keywords cut by a wrap, is the next turn's own.
  AnsiString cur, next;
  VekLine nextOf = -1;
  // Lines above first are scanned for their flags but not painted. Storing each 64th of them lets
  // a later scan inside a very long logical line start nearby.
  for (VekLine l = start; l <= last; ++l) {
    // Flags at a piece's start are kept now and then, and for every piece in view.
    if (l >= first || l % 64 == 0)
      states[l] = static_cast<uint8_t>((inLink ? 1 : 0) | (tagDotPending ? 2 : 0) | (tagTail ? 4 : 0));
    if (nextOf == l)
      cur.swap(next);
    else
      cur = LowerCase(lines.View(l));
    nextOf = -1;
    const bool paint = l >= first;
    auto span = [&](int a, int b, int len) {
      if (paint) PaintSpan(l, a, b, len, clip);
    };
    if (cur == kCrLf) {
      inLink = tagDotPending = tagTail = false;
      continue;
    }
    const bool hasTerm = HasLineTerminator(cur);
    const int len = static_cast<int>(cur.size()) - (hasTerm ? 2 : 0);
    // h is a 1-based byte position; the byte at h is cur[h - 1].
    auto nextChar = [&](int h) { return h + static_cast<int>(CharLen(cur, static_cast<size_t>(h - 1), sbm)); };
    int h = 1;

    if (inLink) {
      while (h <= len && !IsLinkDelimiter(cur, static_cast<size_t>(h - 1))) h = nextChar(h);
      span(1, h - 1, len);
      // The whole piece belonged to the link and no terminator follows, so the next piece goes on
      // with inLink set.
      if (h > len && !hasTerm) continue;
      inLink = false;
    }
    if (tagDotPending) {
      size_t dot = cur.find('.', static_cast<size_t>(h - 1));
      // No dot in this piece: all of it is underlined, and the wait goes on unless the logical
      // line ends here.
      if (dot == AnsiString::npos || static_cast<int>(dot) >= len) {
        span(1, len, len);
        if (hasTerm) tagDotPending = false;
        continue;
      }
      tagDotPending = false;
      tagTail = true;
      span(1, static_cast<int>(dot) + 1, len);
      h = static_cast<int>(dot) + 2;
    }
    // Returns the 1-based position just after the run, len + 1 if it fills the piece. Double-byte
    // characters, TAB, blank, comma and colon end it.
    auto tagRun = [&](int from) {
      int e = from;
      while (e <= len) {
        unsigned char c = static_cast<unsigned char>(cur[static_cast<size_t>(e - 1)]);
        if (CharByteType(cur, e, sbm) != 0 || c == '\t' || c == ' ' || c == ',' || c == ':') break;
        ++e;
      }
      return e;
    };
    if (tagTail) {
      int e = tagRun(h);
      span(h, e - 1, len);
      h = e;
      if (e > len && !hasTerm) continue;
      tagTail = false;
    }
    if (l + 1 < lines.Count())
      next = LowerCase(lines.View(l + 1)), nextOf = l + 1;
    else
      next.clear();
    while (h <= len) {
      // Only a single-byte h, m or t can start a keyword; an ASCII byte after an
      // ASCII byte is a single-byte character.
      const unsigned char c0 = static_cast<unsigned char>(cur[static_cast<size_t>(h - 1)]);
      const bool single = c0 < 0x80 && (h == 1 || static_cast<unsigned char>(cur[static_cast<size_t>(h - 2)]) < 0x80);
      // The scan moves a byte at a time and can land on a trail byte with the value of one of
      // these letters, hence the byte type test.
      if ((!single && CharByteType(cur, h, sbm) != 0) || (c0 != 'h' && c0 != 'm' && c0 != 't')) {
        ++h;
        continue;
      }
      bool matched = false;
      // Keywords are matched on the line joined with the next one, so a wrap cannot cut them.
      auto keywordAt = [&](const char* word) {
        for (size_t k = 0, at = static_cast<size_t>(h - 1); word[k]; ++k, ++at) {
          const char c = at < cur.size() ? cur[at] : (at - cur.size() < next.size() ? next[at - cur.size()] : '\0');
          if (c != word[k]) return false;
        }
        return true;
      };
      if (keywordAt("http://") || keywordAt("https:/") || keywordAt("mailto:") || keywordAt("mail:")) {
        matched = true;
        const int startPos = h;
        // Five is the length of the shortest keyword, so the search for a delimiter starts inside
        // or right behind the word. A word cut by the wrap puts h beyond len; PaintSpan shortens
        // the span and inLink carries on.
        h += 5;
        while (h <= len && !IsLinkDelimiter(cur, static_cast<size_t>(h - 1))) h = nextChar(h);
        span(startPos, h - 1, len);
        if (h > len && !hasTerm) inLink = true;
      }
      if (h <= len && StartsAt(cur, static_cast<size_t>(h - 1), "tag:")) {
        matched = true;
        size_t dot = cur.find('.', static_cast<size_t>(h - 1 + 4));
        if (dot == AnsiString::npos || static_cast<int>(dot) >= len) {
          span(h, len, len);
          if (!hasTerm) tagDotPending = true;
          break;
        }
        // dot is 0-based, so dot + 2 is the 1-based byte after it. In "tag:a.b c" the dot is 5,
        // the run starts at 7 and stops at 8, and bytes 1 to 7 are underlined.
        int e = tagRun(static_cast<int>(dot) + 2);
        span(h, e - 1, len);
        if (e > len && !hasTerm) tagTail = true;
        h = e;
      }
      if (!matched) ++h;
    }
  }
}

void TVekPainter::PaintSelection() {
  struct Pos {
    VekLine line;
    VekCol col;
  };
  Pos a{m_.SelAnchorLine, m_.SelAnchorCol}, e{m_.SelEndLine, m_.SelEndCol};
  // The anchor may lie after the end when selecting backwards; from here on a is the earlier
  // position.
  if (e.line < a.line || (e.line == a.line && e.col < a.col)) std::swap(a, e);
  const VekLine last = m_.LastVisibleLine();
  for (VekLine l = m_.FirstVisibleLine(); l <= last; ++l) {
    const AnsiString raw = m_.Lines().Get(l);
    const int len = static_cast<int>(raw.size());
    if (l < a.line || l > e.line) {
      // A line wholly outside is drawn as without a selection, so that selecting
      // changes the drawing of the selected lines only; where a leading TAB decides
      // the quote colour differently there, the line keeps its segment.
      if (!raw.empty() && raw[0] == '\t' && m_.IsQuoteLine(raw) != m_.IsQuoteLine(m_.ExpandTabs(raw))) {
        PaintLineSegment(l, 0, len, false);
      } else {
        PaintLine(l);
        PaintLinks(l, l, nullptr);
      }
    } else if (a.line == e.line) {
      // Any of the three parts may be empty, which PaintLineSegment ignores.
      PaintLineSegment(l, 0, a.col, false);
      PaintLineSegment(l, a.col, e.col, true);
      PaintLineSegment(l, e.col, len, false);
    } else if (l == a.line) {
      PaintLineSegment(l, 0, a.col, false);
      PaintLineSegment(l, a.col, len, true);
    } else if (l == e.line) {
      PaintLineSegment(l, 0, e.col, true);
      PaintLineSegment(l, e.col, len, false);
    } else {
      PaintLineSegment(l, 0, len, true);
    }
  }
}

void TVekPainter::PaintBelowText(VekLine first, VekLine last) {
  const int n = std::min(m_.VisibleLines, m_.Lines().Count() - m_.TopLine);
  // The lower edge of the characters in the last filled row: with margin 4, line height 20,
  // character height 16 and three rows, 4 + 40 + 16 = 60. The fill starts at x 0 and covers the
  // gutter as well, so PaintGutter has to follow.
  const int y = m_.TopMargin() + (n - 1) * m_.LineHeight + m_.CharHeight;
  Fill({0, std::max(0, y), m_.ClientWidth(), m_.ClientHeight()}, m_.Color(), TPaintRole::BelowText, -1);
  PaintGutter(first, last);
}

void TVekPainter::PaintGutter(VekLine first, VekLine last) {
  if (last < first) return;
  const int top = std::max(m_.TopMargin(), m_.LineTop(first));
  const int bottom = std::min(m_.ClientHeight(), m_.TopMargin() + m_.CharHeight + (last - m_.TopLine) * m_.LineHeight);
  Fill({0, top, m_.TextLeft, bottom}, m_.Color(), TPaintRole::GutterFill, -1);
  if (!m_.ShowLineNumber()) return;
  const TVekRect gutter{0, 0, m_.TextLeft, m_.ClientHeight()};
  Line(m_.TextLeft - 4, m_.TopMargin(), m_.TextLeft - 4, bottom, m_.CREOFcolor(), gutter, TPaintRole::GutterSeparator,
       -1);
  for (VekLine l = first; l <= last; ++l) {
    const AnsiString number = IntToStr(l + 1);
    // Right-aligned: the numbers end 7 pixels before the text, 3 before the separator.
    const int x = m_.TextLeft - 7 - m_.TextPixelWidth(number);
    const int y = m_.LineTop(l);
    // Within its own row, so that a repaint of one row leaves the others alone.
    const TVekRect row{0, std::max(y, 0), m_.TextLeft, std::min(y + m_.LineHeight, m_.ClientHeight())};
    Text(x, y, number, m_.CREOFcolor(), row, TPaintRole::LineNumber, l);
  }
}

void TVekPainter::PaintCaretUnderline() {
  if (!m_.ShowUnderLine() || m_.SelActive || m_.SelectAllActive || m_.MouseSelecting) return;
  if (m_.CaretLine < m_.FirstVisibleLine() || m_.CaretLine > m_.LastVisibleLine()) return;
  const int y = m_.LineTop(m_.CaretLine) + m_.CharHeight;
  Line(m_.LeftMargin(), y, m_.ClientWidth(), y, m_.UlineColor(), {}, TPaintRole::CaretUnderline, m_.CaretLine);
}
