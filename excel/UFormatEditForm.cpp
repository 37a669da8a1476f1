/*
 * Lets the user reorder and delete the format items of one list and hands the result to the
 * setting form. FillFrom splits the joined label, record and key texts into rows of FormatRows,
 * which AnalyzeFormatGrid displays. Mouse handlers record the current cell, N1Click deletes the
 * recorded row, and Button_OkClick joins the rows in their present order. FormatContext in the
 * shared state selects the destination, so it has to be set before the user confirms.
 */
#include "excel/UFormatEditForm.h"

#include "app/Forms.h"
#include "excel/FormatCodes.h"
#include "excel/LayoutGrids.h"
#include "excel/TextScan.h"
#include "excel/UExcelSettingForm.h"
#include "platform/rtl/SysUtils.h"

TFormatEditForm::TFormatEditForm(TComponent* owner, qm::excel::ExcelContext& context)
    : TForm(owner), context_(context) {
  Name = "FormatEditForm";
  SetCaption("FormatEditForm");
  SetBounds(0, 0, 430, 400);
  Position = poOwnerFormCenter;
  AnalyzeFormatGrid.SetParent(this);
  AnalyzeFormatGrid.SetBounds(8, 8, 414, 340);
  AnalyzeFormatGrid.SetRowMoving(true);
  AnalyzeFormatGrid.SetPopupMenu(&PopupMenu1);
  FormatRows.SetColWidth(kNo, 50);
  FormatRows.SetColWidth(kLabel, 350);
  FormatRows.SetCell(kLabel, 0, SJ("フォーマット"));
  N1.SetCaption(SJ("フォーマット削除"));
  PopupMenu1.Add(&N1);
  N1.OnClick = [this](TObject* s) { N1Click(s); };
  Button_Ok.SetParent(this);
  Button_Ok.SetCaption(SJ("決定"));
  Button_Ok.SetBounds(110, 360, 80, 27);
  Button_Ok.OnClick = [this](TObject* s) { Button_OkClick(s); };
  Button_Cancel.SetParent(this);
  Button_Cancel.SetCaption(SJ("キャンセル"));
  Button_Cancel.SetBounds(240, 360, 80, 27);
  Button_Cancel.OnClick = [this](TObject* s) { Button_CancelClick(s); };
  AnalyzeFormatGrid.OnClick = [this](TObject* s) { AnalyzeFormatGridClick(s); };
  // A press moves the current cell under the pointer whichever button is used, so the pop-up menu
  // deletes the row it was opened on. A press on the heading row or outside the cells leaves the
  // current cell alone.
  AnalyzeFormatGrid.OnMouseDown = [this](TObject* s, TMouseButton, unsigned, int x, int y) {
    int col = -1, row = -1;
    AnalyzeFormatGrid.MouseToCell(x, y, col, row);
    if (row >= 1 && col >= 0) {
      AnalyzeFormatGrid.SetRow(row);
      AnalyzeFormatGrid.SetCol(col);
    }
    AnalyzeFormatGridClick(s);
  };
  AnalyzeFormatGrid.OnRowMoved = [this](TObject*, int, int) {
    // The numbers stay in order from the top; the items moved.
    for (int r = 1; r < FormatRows.RowCount(); ++r)
      if (!FormatRows.Cell(kLabel, r).empty() || !FormatRows.Cell(kNo, r).empty())
        FormatRows.SetCell(kNo, r, qm::excel::RowNumberText(r));
  };
  OnCreate = [this](TObject* s) { FormCreate(s); };
  FormCreate(this);
}

void TFormatEditForm::FormCreate(TObject*) {
  FormatEditRow = 1;
  FormatEditCol = 1;
  FormatRows.SetColWidth(kRecord, 0);
  FormatRows.SetColWidth(kKey, 0);
}

void TFormatEditForm::FillFrom(const AnsiString& labels, const AnsiString& records, const AnsiString& keys,
                               bool skipTotals) {
  for (int r = 1; r < FormatRows.RowCount(); ++r) FormatRows.ClearRow(r, kNo, kKey);
  // One row for each whole record plus the heading: three records give a row count of 4, with the
  // items in rows 1 to 3. A shorter remainder gets no row.
  FormatRows.SetRowCount(static_cast<int>(records.size()) / qm::excel::kRecordLength + 1);
  FormatRows.SetColWidth(kLabel, FormatRows.RowCount() < 14 ? 350 : 335);
  int r = 1, groupNo = 1;
  const std::vector<AnsiString> all = qm::excel::FormatLabels(labels);
  for (size_t i = 0; i < all.size() && r < FormatRows.RowCount(); ++i) {
    const int n = static_cast<int>(i) + 1;
    const AnsiString record = qm::excel::FormatRecordAt(records, n);
    const AnsiString code = qm::excel::RecordCode(record);
    FormatRows.SetCell(kNo, r, qm::excel::RowNumberText(r));
    FormatRows.SetCell(kLabel, r, all[i]);
    FormatRows.SetCell(kRecord, r, record);
    if (qm::excel::IsGroupRecord(record)) FormatRows.SetCell(kKey, r, qm::excel::DelimitedToken(keys, groupNo++, 0, qm::excel::kGroupKeySeparator));
    // Codes compare as text, so the length test is needed: "1015" also sorts between "101" and
    // "106". A skipped row is cleared without advancing r; the next label reuses it, and rows left
    // over at the end stay blank.
    if (skipTotals && code >= "101" && code <= "106" && code.size() == 3) {
      FormatRows.ClearRow(r, kNo, kKey);
      continue;
    }
    ++r;
  }
  FormatRows.Repaint();
}

void TFormatEditForm::AnalyzeFormatGridClick(TObject*) {
  FormatEditRow = FormatRows.Row();
  FormatEditCol = FormatRows.Col();
}

void TFormatEditForm::N1Click(TObject*) {
  const int r = FormatEditRow;
  const int last = FormatRows.RowCount() - 1;
  // Row 0 is the heading. After the last row is deleted FormatEditRow can lie past the end, and a
  // second delete then does nothing.
  if (r < 1 || r > last) return;
  // The record has to be read before the shift below overwrites it.
  if (qm::excel::IsGroupRecord(FormatRows.Cell(kRecord, r))) --context_.State().ExcelGroupCount;
  // Copying starts at the label column, so the numbers stay put: deleting item 2 of 3 moves item 3
  // into row 2 and leaves the numbers 1 and 2.
  for (int i = r; i < last; ++i) FormatRows.CopyRow(i + 1, i, kLabel, kKey);
  FormatRows.ClearRow(last, kLabel, kKey);
  if (FormatRows.RowCount() > 2) FormatRows.SetRowCount(FormatRows.RowCount() - 1);
  FormatRows.Repaint();
}

void TFormatEditForm::Button_OkClick(TObject*) {
  AnsiString labels, records, keys;
  for (int r = 1; r < FormatRows.RowCount(); ++r) {
    labels += FormatRows.Cell(kLabel, r);
    // Records are joined without a separator; FillFrom gets their number back by dividing the
    // length by kRecordLength.
    records += FormatRows.Cell(kRecord, r);
    keys += FormatRows.Cell(kKey, r);
  }
  const qm::excel::ExcelEngineState& st = context_.State();
  TExcelSettingForm* x = ExcelSettingForm;
  if (x) {
    const AnsiString& context = st.FormatContext;
    if (context == "ExcelSettingForm" || context == "ExcelSettingForm_Kotei") {
      qm::excel::SettingGrid& g = x->ExcelGridRows;
      g.SetCell(qm::excel::kItemLabels, st.ExcelGridRow, labels);
      g.SetCell(qm::excel::kItemFormats, st.ExcelGridRow, records);
      g.SetCell(qm::excel::kItemGroupKeys, st.ExcelGridRow, keys);
      x->StringGrid_ExcelSet_Col.Hide();
      x->StringGrid_ExcelSet_Col.Show();
      g.Repaint();
    } else if (context == "ExcelSettingForm_Title") {
      x->EditTitleFormat.SetText(labels);
      context_.TitleFormatCode() = records;
    } else if (context == "ExcelSettingForm_RowSyukei") {
      x->EditRowFormat.SetText(labels);
      context_.RowFormatCode() = records;
    }
  }
  Close();
}

void TFormatEditForm::Button_CancelClick(TObject*) { Close(); }
