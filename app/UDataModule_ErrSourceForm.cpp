/*
 * Builds the error viewer's menu and walks a current row through the grid of error positions. The
 * row is kept in DataModule_Quarrymind's ErrorRow, not in this module, and runs from 1 to the last
 * grid row. Each step wraps at the ends, adjusts the scrolling, selects the row and only then
 * calls GotoErrorPosition.
 */
#include "app/UDataModule_ErrSourceForm.h"

#include "app/Forms.h"
#include "app/UErrSourceForm.h"
#include "core/UDataModule_Quarrymind.h"

TDataModule_ErrSourceForm::TDataModule_ErrSourceForm(TComponent* owner) : TDataModule(owner) {
  Name = "DataModule_ErrSourceForm";
  N1.SetCaption(SJ("編集"));
  N2.SetCaption(SJ("エラー検索(下方）"));
  N2.SetShortCut(TextToShortCut("F3"));
  N4.SetCaption(SJ("エラー検索（上方）"));
  N4.SetShortCut(TextToShortCut("F4"));
  N3.SetCaption(SJ("すべて選択"));
  N1.Add(&N2);
  N1.Add(&N4);
  N1.Add(&N3);
  MainMenu_ErrSourceForm.Add(&N1);
  N2.OnClick = [this](TObject* s) { N2Click(s); };
  N4.OnClick = [this](TObject* s) { N4Click(s); };
  // The whole source text, for copying it out of the read-only pane.
  N3.OnClick = [](TObject*) {
    if (ErrSourceForm) ErrSourceForm->Memo_ErrSourceData.SelectAll();
  };
  if (ErrSourceForm) ErrSourceForm->SetMenu(&MainMenu_ErrSourceForm);
}

void TDataModule_ErrSourceForm::N2Click(TObject*) {
  if (!ErrSourceForm || !DataModule_Quarrymind) return;
  TStringGrid& g = ErrSourceForm->StringGrid_ErrPosition;
  int& current = DataModule_Quarrymind->ErrorRow;
  const int last = g.RowCount() - 1;
  const int top = g.TopRow();
  if (current >= last) {
    current = 1;
    g.SetTopRow(1);
  } else if (last - top >= 7) {
    // Scrolls along only while seven or more rows lie below the top one: with last 10, top 3 still
    // scrolls and top 4 does not.
    ++current;
    g.SetTopRow(current);
  } else {
    ++current;
  }
  g.SetRow(current);
  ErrSourceForm->GotoErrorPosition();
}

void TDataModule_ErrSourceForm::N4Click(TObject*) {
  if (!ErrSourceForm || !DataModule_Quarrymind) return;
  TStringGrid& g = ErrSourceForm->StringGrid_ErrPosition;
  int& current = DataModule_Quarrymind->ErrorRow;
  const int last = g.RowCount() - 1;
  const int top = g.TopRow();
  if (current <= 1) {
    current = last;
    // With 11 rows and 5 visible the top becomes 6, so the last row, 10, sits at the bottom.
    g.SetTopRow(g.RowCount() - g.VisibleRowCount());
  } else if (top > 1 && g.RowCount() - current >= 7) {
    --current;
    g.SetTopRow(current);
  } else {
    --current;
  }
  g.SetRow(current);
  ErrSourceForm->GotoErrorPosition();
}
