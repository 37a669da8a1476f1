// The 20-slot history of SQL texts and the SQL page's three buttons.
#include "app/Forms.h"
#include "app/UQuarrymind.h"
#include "core/UDataModule_Quarrymind.h"

// Enables the three SQL buttons, with their hints, only while the SQL page is active, and keeps
// pane texts in a ring of slots. A push advances the top, points the index at it and stores the
// pane there; a restore copies the slot at the index back. Both positions count from 1.
void TDataModule_Quarrymind::UpdateSqlButtons() {
  if (!Quarrymind) return;
  TQuarrymind& w = *Quarrymind;
  const bool sqlPage = w.PageControl_Quarrymind.ActivePage() == &w.TabSheetSQL;
  const std::pair<TSpeedButton*, const char*> buttons[] = {
      {&w.SpeedButton9, "1つ前のSQL"}, {&w.SpeedButton10, "1つ先のSQL"}, {&w.SpeedButton11, "SQL実行"}};
  for (auto [button, hint] : buttons) {
    button->SetEnabled(sqlPage);
    button->SetHint(sqlPage ? qm::rtl::Utf8ToCp932(hint) : AnsiString());
  }
}

void TDataModule_Quarrymind::PushSqlHistory() {
  // After slot 20 the next push wraps to slot 1 and overwrites its text; SqlHistoryFull becomes 20
  // then.
  if (SqlHistoryTop == 20) {
    SqlHistoryTop = 1;
    SqlHistoryFull = 20;
  } else {
    SqlHistoryTop += 1;
  }
  SqlHistoryIndex = SqlHistoryTop;
  StoreSqlHistory();
}

void TDataModule_Quarrymind::StoreSqlHistory() {
  if (SqlHistoryTop < 1 || SqlHistoryTop > 20 || !Quarrymind) return;
  TStringList& slot = *SqlHistorySlots[static_cast<size_t>(SqlHistoryTop - 1)];
  slot.Clear();
  Quarrymind->Memo_SQL->Lines().AssignTo(slot);
}

void TDataModule_Quarrymind::RestoreSqlHistory() {
  SqlHistoryBuffer->Clear();
  // An index outside 1 to 20 leaves the buffer empty, so the pane ends up cleared.
  if (SqlHistoryIndex >= 1 && SqlHistoryIndex <= 20)
    SqlHistoryBuffer->Assign(*SqlHistorySlots[static_cast<size_t>(SqlHistoryIndex - 1)]);
  if (!Quarrymind) return;
  TVekEdit& pane = *Quarrymind->Memo_SQL;
  pane.Clear();
  if (SqlHistoryBuffer->Count() > 0) pane.Lines().Assign(*SqlHistoryBuffer);
  pane.UpdateView();
}
