// Find and replace. The control walks the display lines and the host's OnFind says
// where a match starts in the text it is given; a match may run on into the lines
// joined after the searched one, but it must start in the searched line.
#include <algorithm>

#include "editor/VekEditModel.h"
#include "editor/VekEditSub.h"

namespace {

int Len(const AnsiString& s) { return static_cast<int>(s.size()); }

}  // namespace

// ---- the hit mark ----

void TVekEditModel::RemoveHitMark() {
  SearchParam.HitLength = 0;
  if (HitMark.Length > 0) {
    HitMark = {};
    RequestRepaintAll();
  }
}

void TVekEditModel::ResetSearch() {
  SearchParam.NewSearch = true;
  RemoveHitMark();
}

void TVekEditModel::MarkFound(TColor color) {
  const TSearchParam& s = SearchParam;
  if (s.HitLength <= 0) return;
  const THitMark mark{s.HitCol, s.HitLine, s.HitLength, ColorToRGB(color)};
  // Only a change repaints, so a host marking from OnPaint does not loop.
  if (HitMark == mark) return;
  HitMark = mark;
  RequestRepaintAll();
}

// ---- the searched text ----

AnsiString TVekEditModel::JoinSearchLines() {
  TSearchParam& s = SearchParam;
  const VekLine last = std::min(s.LastLine, lines_.Count() - 1);
  AnsiString text = lines_.Get(s.CurLine);
  s.LineLength = Len(text);
  VekLine l = s.CurLine + 1;
  if (l <= last) {
    text += lines_.Get(l++);
    while (Len(text) < Len(s.FindText) && l <= last) text += lines_.Get(l++);
  }
  return text;
}

void TVekEditModel::LoadRestText() {
  TSearchParam& s = SearchParam;
  s.RestText = JoinSearchLines();
  s.RestText.erase(0, std::min(s.RestText.size(), static_cast<size_t>(std::max(0, s.Offset))));
}

void TVekEditModel::CutRestAt(int col) {
  TSearchParam& s = SearchParam;
  const int n = std::clamp(col - s.Offset, 0, Len(s.RestText));
  s.RestText.erase(0, static_cast<size_t>(n));
  s.Offset = col;
}

// One question to the host, with the acceptance test: the match must start inside
// CurLine, on a character boundary, and be at least one byte long. A start on the
// second byte of a double-byte character is passed over and the host asked again
// for the rest. x is 1-based in RestText.
bool TVekEditModel::CallFind(int& x, int& len, bool keepX) {
  TSearchParam& s = SearchParam;
  int ask = keepX ? x : 0;
  x = 0;
  if (!events_->OnFind) return false;
  const AnsiString& line = lines_.Get(s.CurLine);
  int skipped = 0;
  AnsiString rest;
  for (;;) {
    const AnsiString& str = skipped ? rest : s.RestText;
    int fx = ask, flen = Len(s.FindText);
    events_->OnFind(sender_, str, s.FindText, s.CurLine, fx, flen);
    if (fx <= 0 || flen <= 0 || fx > Len(str)) return false;
    const int h = s.Offset + skipped + fx - 1;
    if (h >= s.LineLength) return false;
    if (h < Len(line) && CharByteType(line, h + 1, singleByteMode_) == 2) {
      skipped += fx;
      rest = s.RestText.substr(static_cast<size_t>(skipped));
      ask = 0;
      continue;
    }
    x = skipped + fx;
    len = flen;
    return true;
  }
}

// ---- stepping ----

void TVekEditModel::SetSearchText(const AnsiString& text) {
  TSearchParam& s = SearchParam;
  s.FindText = text;
  s.LastLine = lines_.Count() - 1;
  s.CurLine = 0;
  s.NewSearch = true;
  s.ForwardMode = s.NotFound = false;
  s.HitCount = 0;
  RemoveHitMark();
}

void TVekEditModel::FindNext() {
  TSearchParam& s = SearchParam;
  RemoveHitMark();
  if (HasSelection()) CancelSelection();
  s.LastLine = lines_.Count() - 1;
  s.CurLine = std::clamp(s.CurLine, 0, s.LastLine);
  if (s.NewSearch) {
    s.CurLine = CaretLine;
    s.Offset = CaretCol;
    LoadRestText();
    s.NewSearch = false;
  }
  SearchForward(false);
}

void TVekEditModel::FindPrev() {
  TSearchParam& s = SearchParam;
  RemoveHitMark();
  if (HasSelection()) CancelSelection();
  s.LastLine = lines_.Count() - 1;
  s.CurLine = std::clamp(s.CurLine, 0, s.LastLine);
  const bool continuing = !s.NewSearch;
  if (s.NewSearch) {
    s.CurLine = CaretLine;
    s.Offset = CaretCol;
    s.RestText = lines_.Get(CaretLine).substr(0, static_cast<size_t>(std::max(0, CaretCol)));
    s.NewSearch = false;
    s.LineLength = Len(s.RestText);
  }
  SearchBackward(continuing);
}

bool TVekEditModel::SearchForward(bool replace) {
  TSearchParam& s = SearchParam;
  if (!s.ForwardMode) {
    LoadRestText();
  } else if (s.NotFound) {
    // The last forward step failed: start over at the top.
    s.CurLine = 0;
    s.Offset = 0;
    s.HitCount = 0;
    s.RestText = JoinSearchLines();
  }
  s.NotFound = false;
  s.ForwardMode = true;

  int x = 0, len = 0;
  bool found = CallFind(x, len, false);
  while (!found && s.CurLine < s.LastLine) {
    ++s.CurLine;
    s.Offset = 0;
    s.RestText = JoinSearchLines();
    found = CallFind(x, len, false);
  }
  if (!found) {
    if (replace) {
      ++s.CurLine;
      return true;
    }
    s.NotFound = true;
    if (events_->OnFindNoHit) events_->OnFindNoHit(sender_, s.FindText);
    return true;
  }

  const int h = s.Offset + x - 1;
  const VekLine hitLine = s.CurLine;
  SetCaretPosition(h, hitLine, 2);
  s.NewSearch = false;
  s.HitCol = h;
  s.HitLength = len;
  s.HitLine = hitLine;

  if (!replace) {
    ++s.HitCount;
    if (events_->OnFindHit) events_->OnFindHit(sender_, s.FindText, s.HitCol, s.HitLine, s.HitLength, s.HitCount);
    CutRestAt(h + len);
    return true;
  }

  if (s.Confirm) {
    bool change = true, confirm = s.Confirm, abort = s.Aborted;
    if (events_->OnFindChange)
      events_->OnFindChange(sender_, s.FindText, s.ReplaceText, s.HitCol, s.HitLine, s.HitLength, s.HitCount, change,
                            confirm, abort);
    s.Confirm = confirm;
    s.Aborted = abort;
    if (s.Aborted) {
      RemoveHitMark();
      return false;
    }
    if (!change) {
      CutRestAt(h + len);
      return true;
    }
  }

  RemoveHitMark();
  const int before = lines_.Count();
  ReplaceRange(s.ReplaceText, h, hitLine, h + len, hitLine, s.Confirm);
  s.LastLine = std::max(CaretLine, s.LastLine + lines_.Count() - before);
  // Go on after the inserted text, never inside it.
  s.CurLine = CaretLine;
  s.Offset = CaretCol;
  LoadRestText();
  ++s.HitCount;
  return true;
}

void TVekEditModel::SearchBackward(bool continuing) {
  TSearchParam& s = SearchParam;
  if (s.ForwardMode && continuing) {
    // The text before the last forward hit.
    const AnsiString& line = lines_.Get(s.CurLine);
    const int end = std::clamp(s.Offset - Len(s.FindText), 0, Len(line));
    s.RestText = line.substr(0, static_cast<size_t>(end));
  } else if (!s.ForwardMode && s.NotFound) {
    // The last backward step failed: start over at the bottom.
    s.CurLine = lines_.Count() - 1;
    s.Offset = 0;
    s.HitCount = 0;
    s.RestText = JoinSearchLines();
  }
  s.NotFound = false;
  s.ForwardMode = false;
  s.Offset = 0;

  int x = 0, len = 0;
  bool found = CallFind(x, len, false);
  while (!found && s.CurLine > 0) {
    --s.CurLine;
    s.Offset = 0;
    s.RestText = JoinSearchLines();
    found = CallFind(x, len, false);
  }
  if (!found) {
    s.NotFound = true;
    if (events_->OnFindNoHit) events_->OnFindNoHit(sender_, s.FindText);
    return;
  }

  // The last match that starts in the line.
  int hitX = x, hitOffset = s.Offset, hitLen = len;
  do {
    hitX = x;
    hitOffset = s.Offset;
    hitLen = len;
    CutRestAt(s.Offset + x + len - 1);
  } while (CallFind(x, len, true));

  const int h = hitOffset + hitX - 1;
  SetCaretPosition(h, s.CurLine, 2);
  s.NewSearch = false;
  s.HitCol = h;
  s.HitLength = hitLen;
  s.HitLine = s.CurLine;
  ++s.HitCount;
  if (events_->OnFindHit) events_->OnFindHit(sender_, s.FindText, s.HitCol, s.HitLine, s.HitLength, s.HitCount);
  s.RestText = lines_.Get(s.CurLine).substr(0, static_cast<size_t>(hitOffset));
  s.Offset = h + hitLen;
}

// ---- replacing ----

void TVekEditModel::ReplaceRange(const AnsiString& text, VekCol col1, VekLine line1, VekCol col2, VekLine line2,
                                 bool repaint) {
  if (readOnly_) return;
  const VekLine lastLine = lines_.Count() - 1;
  line1 = std::clamp(line1, 0, lastLine);
  col1 = std::clamp(col1, 0, Len(lines_.Get(line1)));
  SelAnchorCol = col1;
  SelAnchorLine = line1;
  // The end may lie past the end line: walk on through the following lines.
  VekLine el = std::clamp(line2, 0, lastLine);
  VekCol ec = std::max(0, col2);
  while (el < lastLine && ec >= Len(lines_.Get(el))) {
    ec -= Len(lines_.Get(el));
    ++el;
  }
  if (el == lastLine) ec = std::min(ec, BodyLen(lines_.Get(el)));
  CaretCol = ec;
  CaretLine = el;
  if (ec != col1 || el != line1) {
    SelActive = true;
    SelEndCol = ec;
    SelEndLine = el;
    DeleteSelection(false);
  }
  SelActive = false;
  AddUndo(0, CaretCol, CaretLine, text);
  InsertAtCaret(text, false);
  if (!repaint) {
    SelAnchorCol = SelEndCol = PrevCaretCol = CaretCol;
    SelAnchorLine = SelEndLine = PrevCaretLine = CaretLine;
  } else if (!MoveCaret(CaretCol, CaretLine, 0, true)) {
    UpdateVertRange();
    RequestRepaintAll();
  }
  host_->Changed();
}

void TVekEditModel::ReplaceAll(const AnsiString& findText, const AnsiString& replaceText, bool confirm,
                               bool wholeText) {
  // Nothing to replace in, or nothing to look for.
  if (readOnly_ || findText.empty()) return;
  TSearchParam& s = SearchParam;
  s.FindText = findText;
  s.ReplaceText = replaceText;
  s.Confirm = confirm;
  s.NewSearch = true;
  s.ForwardMode = true;
  s.NotFound = false;
  s.HitCount = 0;
  s.Aborted = false;
  RemoveHitMark();

  VekLine first = 0, last = lines_.Count() - 1;
  if (!wholeText && HasSelection()) {
    VekCol c1 = 0, c2 = 0;
    GetSelectionBounds(c1, first, last, c2);
  }
  CancelSelection();

  s.CurLine = first;
  s.LastLine = last;
  s.Offset = 0;
  s.RestText = JoinSearchLines();
  {
    // Without questions the pieces are left as they are until the text is wrapped
    // anew below, instead of re-cutting a long line after every hit.
    struct Defer {
      bool& flag;
      ~Defer() { flag = false; }
    } defer{deferRecut_};
    deferRecut_ = !s.Confirm && wordWrap_;
    while (s.CurLine <= s.LastLine && SearchForward(true)) {
    }
  }
  if (s.Confirm) {
    RemoveHitMark();
  } else {
    UpdateView();
    MoveCaret(CaretCol, CaretLine, 0, true);
  }
  if (events_->OnFindChangeEnd) events_->OnFindChangeEnd(sender_, s.FindText, s.ReplaceText, s.HitCount);
}
