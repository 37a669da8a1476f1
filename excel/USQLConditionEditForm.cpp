/*
 * Shows a statement in two panes and, on confirmation, joins them into the main window's Memo_SQL.
 * AddLines collects the upper pane first and the lower one second, which keeps the fixed part
 * ahead of the edited one. StatementReplaced is called on the context only after the memo holds
 * the new text. LayoutConditionEditor is called when the form is created, shown and closed.
 */
#include "excel/USQLConditionEditForm.h"

#include "app/Forms.h"
#include "app/UQuarrymind.h"
#include "editor/VekEditSub.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The non-blank lines of a pane, each without its terminator and with CR LF; returns
// how many were added.
int AddLines(TVekEdit& pane, TStringList& out) {
  int added = 0;
  TVekStrings& lines = pane.Lines();
  for (int i = 0; i < lines.Count(); ++i) {
    const AnsiString line = lines.Get(i);
    // Trim serves the blank test only: a line of spaces is dropped, while an indented condition
    // keeps its leading spaces.
    if (Trim(line).empty()) continue;
    out.Add(TrimLineTerminator(line) + "\r\n");
    ++added;
  }
  return added;
}

}  // namespace

TSQLConditionEditForm::TSQLConditionEditForm(TComponent* owner, qm::excel::ExcelContext& context)
    : TForm(owner), context_(context) {
  Name = "SQLConditionEditForm";
  SetCaption("SQLConditionEditForm");
  SetBounds(0, 0, 984, 655);
  Position = poScreenCenter;
  Panel2.SetParent(this);
  Panel2.SetAlign(alBottom);
  Panel2.SetHeight(41);
  Panel1.SetParent(this);
  Panel1.SetAlign(alTop);
  Panel1.SetHeight(207);
  SelectFromMemo.SetParent(&Panel1);
  SelectFromMemo.SetAlign(alClient);
  WhereMemo.SetParent(this);
  WhereMemo.SetAlign(alClient);
  for (TVekEdit* pane : {SelectFromMemo.Get(), WhereMemo.Get()}) {
    pane->SetWordWrap(true);
    pane->SetVertScrollBar(true);
    pane->SetHorzScrollBar(false);
    pane->SetWantTabs(true);
    pane->SetTabCount(4);
    pane->SetColor(0xFFFFFF);
    pane->SetShowCR(false);
    pane->SetShowEOF(false);
  }
  SelectFromMemo->SetReadOnly(true);
  Button_OK.SetParent(&Panel2);
  Button_OK.SetCaption(SJ("編集ＯＫ"));
  // The buttons stand evenly about the middle of the 984 width: this one covers 353 to 428 and
  // Button_Cancel 556 to 631, each 64 away from the centre at 492.
  Button_OK.SetBounds(984 / 2 - 139, 8, 75, 25);
  Button_OK.OnClick = [this](TObject* s) { Button_OKClick(s); };
  Button_Cancel.SetParent(&Panel2);
  Button_Cancel.SetCaption(SJ("キャンセル"));
  Button_Cancel.SetBounds(984 / 2 + 64, 8, 75, 25);
  Button_Cancel.OnClick = [this](TObject* s) { Button_CancelClick(s); };
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  OnClose = [this](TObject*, TCloseAction&) { context_.LayoutConditionEditor(); };
}

void TSQLConditionEditForm::FormCreate(TObject*) { context_.LayoutConditionEditor(); }

void TSQLConditionEditForm::FormShow(TObject*) {
  context_.LayoutConditionEditor();
  SelectFromMemo->UpdateView();
  WhereMemo->UpdateView();
}

void TSQLConditionEditForm::Button_OKClick(TObject*) {
  TStringList lines;
  // An empty lower pane does not block the replacement: the statement then consists of the upper
  // lines alone.
  const int upper = AddLines(*SelectFromMemo, lines);
  AddLines(*WhereMemo, lines);
  // Without a SELECT line there is no statement to put in: the old one stays.
  if (upper > 0 && Quarrymind) {
    Quarrymind->Memo_SQL->Clear();
    Quarrymind->Memo_SQL->Lines().Assign(lines);
    Quarrymind->Memo_SQL->UpdateView();
    context_.StatementReplaced();
  }
  Close();
}

void TSQLConditionEditForm::Button_CancelClick(TObject*) { Close(); }
