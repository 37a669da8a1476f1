// The edit commands on the main window's panes and the find and replace dialogs.
// The matching itself is the panes' OnFind handlers in the main window.
#include "app/Forms.h"
#include "app/UQuarrymind.h"
#include "core/UDataModule_Quarrymind.h"
#include "editor/VekEdit.h"

void TDataModule_Quarrymind::EditCommand(const AnsiString& command) {
  if (!Quarrymind) return;
  TQuarrymind& w = *Quarrymind;
  TVekEdit* pane = w.ActivePane();
  if (!pane) return;
  const bool sql = pane == w.Memo_SQL.Get();
  if (command == "CUT") {
    pane->CutToClipboard();
  } else if (command == "COPY") {
    pane->CopyToClipboard();
  } else if (command == "PASTE") {
    pane->PasteFromClipboard();
    if (sql) {
      pane->UpdateView();
      pane->RecreateView();
    }
  } else if (command == "CLEAR") {
    pane->ClearSelection();
  } else if (command == "SELECTALL") {
    pane->SelectAll();
  } else if (command == "UNDO") {
    if (sql) pane->Undo();
  } else if (command == "REDO") {
    if (sql) pane->Redo();
  }
  if (sql) pane->setFocus();
}

void TDataModule_Quarrymind::FindDialog1Find(TObject*) {
  if (!Quarrymind) return;
  TQuarrymind& w = *Quarrymind;
  TVekEdit* pane = w.ActivePane();
  if (!pane) return;
  const bool sql = pane == w.Memo_SQL.Get();
  TFindDialog& dialog = FindMode == 1 ? static_cast<TFindDialog&>(FindDialog1) : ReplaceDialog1;
  const AnsiString text = dialog.FindText;

  FindStartLine = pane->CaretLine();
  FindStartCol = pane->CaretCol();
  int col = pane->CaretCol();
  if (FindHitCount > 0 && pane->CaretCol() == FindHitCol) {
    // Still at the last hit: downwards the step starts after it; upwards the text
    // before the caret is searched, which already leaves the hit out.
    if (dialog.Options & frDown) col += static_cast<int>(text.size());
  } else {
    pane->SetSearchText(text);
  }
  pane->SetCaretPosition(col, pane->CaretLine(), 0);

  if (FindMode == 1) {
    if (FindDialog1.Options & frDown) pane->FindNext();
    else pane->FindPrev();
  } else if (sql && FindMode == 2) {
    pane->FindNext();
  }

  pane->setFocus();
  if (!sql) dialog.CloseDialog();
  else if (FindMode == 1) FindDialog1.CloseDialog();
}

void TDataModule_Quarrymind::ReplaceDialog1Find(TObject*) {
  if (!Quarrymind) return;
  TVekEdit& pane = *Quarrymind->Memo_SQL;
  pane.ReplaceAll(ReplaceDialog1.FindText, ReplaceDialog1.ReplaceText, true, !pane.HasSelection());
  pane.setFocus();
}
