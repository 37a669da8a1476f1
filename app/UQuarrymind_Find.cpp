// Find and replace in the panes: the menu commands, the matcher the panes ask line by
// line, the hit and no-hit handlers, and the questions of a replacement.
#include "app/Forms.h"
#include "app/UQuarrymind.h"
#include "core/UDataModule_Quarrymind.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr TColor kHitColor = 0xFF0000;  // blue

// The dialog whose options apply.
TFindDialog& SearchDialog(TDataModule_Quarrymind& dm) {
  if (dm.FindMode == 1) return dm.FindDialog1;
  return dm.ReplaceDialog1;
}

// 1-based position of what in text at or after byte from; text and what are already in
// capitals when case does not count.
int PositionFrom(const AnsiString& text, const AnsiString& what, size_t from) {
  if (what.empty() || from >= text.size()) return 0;
  const size_t at = text.find(what, from);
  return at == AnsiString::npos ? 0 : static_cast<int>(at) + 1;
}

// A word: at the start or after one blank, and followed by a blank, CR LF, the last
// line's NUL NUL or the end.
bool IsWordAt(const AnsiString& text, int n, int len) {
  const size_t start = static_cast<size_t>(n - 1);
  if (start > 0 && text[start - 1] != ' ') return false;
  const size_t end = start + static_cast<size_t>(len);
  if (end >= text.size()) return true;
  if (text[end] == ' ') return true;
  return text.compare(end, 2, "\r\n") == 0 || text.compare(end, 2, AnsiString(2, '\0')) == 0;
}

}  // namespace

void TQuarrymind::BindPaneFind() {
  for (TVekEdit* pane : {Memo_Definition.Get(), Memo_Source.Get(), Memo_SQL.Get()}) {
    pane->OnFind = [this](TVekEdit* s, const AnsiString& str, const AnsiString& what, int index, int& x, int& len) {
      MemoFind(s, str, what, index, x, len);
    };
    pane->OnFindHit = [this](TVekEdit* s, const AnsiString& what, int x, int y, int len, int count) {
      MemoFindHit(s, what, x, y, len, count);
    };
    pane->OnFindNoHit = [this](TVekEdit* s, const AnsiString& what) { MemoFindNoHit(s, what); };
  }
  Memo_SQL->OnFindChange = [this](TVekEdit* s, const AnsiString& what, const AnsiString& with, int x, int y, int len,
                                  int count, bool& change, bool& ask, bool& abort) {
    Memo_SQLFindChange(s, what, with, x, y, len, count, change, ask, abort);
  };
  Memo_SQL->OnFindChangeEnd = [this](TVekEdit* s, const AnsiString& what, const AnsiString& with, int count) {
    Memo_SQLFindChangeEnd(s, what, with, count);
  };
  Memo_SQL->OnPaint = [this](TVekEdit* s) { Memo_SQLPaint(s); };
}

void TQuarrymind::S2Click(TObject*) {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  if (dm.FindDialog1.Execute()) dm.FindMode = 1;
}

void TQuarrymind::N29Click(TObject* Sender) {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  if (!dm.FindDialog1.FindText.empty()) dm.FindDialog1Find(Sender);
}

void TQuarrymind::R1Click(TObject*) {
  if (PageControl_Quarrymind.ActivePage() != &TabSheetSQL) return;
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  if (dm.ReplaceDialog1.Execute()) dm.FindMode = 2;
}

void TQuarrymind::MemoFind(TVekEdit*, const AnsiString& Str, const AnsiString& findchr, int index, int& x,
                           int& len) {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  const TFindDialog& dialog = SearchDialog(dm);
  if (index != dm.FindLine) {
    dm.FindLine = index;
    dm.FindHitCount = 0;
    dm.FindHitCol = -1;
  }
  const bool matchCase = (dialog.Options & frMatchCase) != 0;
  const AnsiString text = matchCase ? Str : UpperCase(Str);
  const AnsiString what = matchCase ? findchr : UpperCase(findchr);
  x = PositionFrom(text, what, 0);
  if (!matchCase && x > 0) dm.FindHitCol = x;
  if (!(dialog.Options & frWholeWord) || x == 0) return;
  // Whole words only: go on after each candidate that is no word.
  while (!IsWordAt(text, x, len)) {
    const size_t after = static_cast<size_t>(x - 1 + len);
    if (after >= text.size() || Trim(std::string_view(text).substr(after)).empty()) {
      x = 0;
      return;
    }
    x = PositionFrom(text, what, after);
    if (x == 0) return;
  }
}

void TQuarrymind::MemoFindHit(TVekEdit* Sender, const AnsiString&, int, int, int, int Count) {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  Sender->MarkFound(kHitColor);
  dm.FindHitCount = Count;
  dm.FindHitCol = Sender->CaretCol();
}

void TQuarrymind::MemoFindNoHit(TVekEdit* Sender, const AnsiString& findchr) {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  Sender->SetCaretPosition(dm.FindStartCol, dm.FindStartLine, 0);
  ShowMessage("\"" + findchr + "\"" + SJ("  が見つかりませんでした。     "));
}

void TQuarrymind::Memo_SQLFindChange(TVekEdit* Sender, const AnsiString&, const AnsiString&, int, int, int, int,
                                     bool& ChangeF, bool& kakuninF, bool& AbortF) {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  Sender->MarkFound(kHitColor);
  if (!(dm.ReplaceDialog1.Options & frReplace)) {
    // Replace All: no questions.
    ChangeF = true;
    return;
  }
  switch (MessageDlg(SJ(" 置換しますか？"), mtInformation, mbYes | mbNo | mbAbort | mbAll)) {
    case mrYes: ChangeF = true; break;
    case mrAbort: AbortF = true; break;
    case mrAll: kakuninF = false; break;
    default: ChangeF = false; break;
  }
}

void TQuarrymind::Memo_SQLFindChangeEnd(TVekEdit*, const AnsiString&, const AnsiString&, int Count) {
  ShowMessage(IntToStr(Count) + SJ(" 個置換しました。"));
}

void TQuarrymind::Memo_SQLPaint(TVekEdit* Sender) { Sender->MarkFound(kHitColor); }
