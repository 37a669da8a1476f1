// The workbook writer of the settings window: limits and confirmations, the file, the
// workbook, the item-name row, the records, the closing group rows, the finishing
// cells, the save with its passwords and the shell opening the file; its own failures
// are reported with the step code.
#include <algorithm>

#include "app/Forms.h"
#include "core/UDataModule_Quarrymind.h"
#include "excel/PathHelpers.h"
#include "excel/UExcelSettingForm.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/shell/Shell.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "scheduler/UScheduleForm.h"

using qm::excel::kItemFormats;

namespace {

// Runs one clean-up step; its own failure must not hide the one being reported.
template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const std::exception&) {
  }
}

}  // namespace

int TExcelSettingForm::FieldCountOfOutput() const { return DataModule_Quarrymind->Query_Excel_Out.FieldCount(); }

int TExcelSettingForm::LastOutputColumn() const {
  const TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  return dm.ExcelDataFastCol + FieldCountOfOutput() - 1 - dm.ExcelGroupColumns + dm.ExcelRowSummaryOn;
}

void TExcelSettingForm::WriteExcelWorkbook() {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  AnsiString& trace = dm.TraceCode;
  TQuery& q = dm.Query_Excel_Out;
  qm::excel::SheetHelpers& sh = Sheets();
  AnsiString path;
  // The workbook passwords live until the save, whether it is reached or not.
  struct WipePasswords {
    TDataModule_Quarrymind& dm;
    ~WipePasswords() {
      qm::rtl::WipeSecret(dm.KWORD);
      qm::rtl::WipeSecret(dm.QWORD);
      qm::rtl::WipeSecret(dm.TWORD);
    }
  } wipe{dm};
  try {
    // Start.
    trace = "PME_140001";
    dm.ExcelStartTime = FormatDateTime("yyyy/mm/dd hh:nn:ss", Now());
    int repaint = dm.RepaintPeriod;
    dm.ExcelRow = dm.ExcelCol = dm.ExcelAddedRows = dm.ExcelRowsBeforeRecord = dm.ExcelColumnWidth = 0;
    dm.ExcelSummaryWritten = dm.ExcelReportMode = dm.ExcelOwnFormats = 0;
    dm.ExcelColumnLetters.clear();
    dm.ExcelWritePass = 1;
    dm.ExcelBlockCount = 1;
    dm.ReportSheetsPending = 1;
    dm.ListSlotNo = 1;
    dm.BreakValue.clear();
    dm.BreakPending = 0;
    dm.TemplateBlockCells = qm::excel::SheetHelpers::ParseTemplateBlock("A1", EditHinaEndCell.Text());
    dm.ExcelGroupColumns = dm.ExcelGroupCount;
    dm.TextColumns.clear();
    dm.ExcelSummaryRows.clear();
    dm.OutputWarnings.clear();

    // Limits.
    trace = "PME_140002";
    if (dm.ExcelItemCount + dm.ExcelDataFastCol > 251) {
      MessageDlg(SJ("項目表示位置が251列目を超えています。項目数を減らすか表示位置を変更してください。"), mtConfirmation, mbOK);
      return;
    }
    if (dm.ResultRowCount + dm.ExcelDataFastRow > 65535) {
      MessageDlg(SJ("データ表示位置が65535行目をを超えています。レコード数を減らすか表示位置を変更してください。"),
                 mtConfirmation, mbOK);
      return;
    }
    // Confirmations.
    trace = "PME_140003";
    if (CheckBoxPivotTable.Checked() && dm.ResultRowCount == 0 &&
        MessageDlg(SJ("データが無いため、ピボットテーブルは作成されませんがよろしいですか？"), mtConfirmation,
                   mbYes | mbCancel) != mrYes) {
      dm.ShowNumberedMessage(2, 5);
      return;
    }
    if (MessageDlg(SJ("[選択項目数：") + IntToStr(dm.ExcelItemCount) + SJ("個、データ数：") + IntToStr(dm.ResultRowCount) +
                       SJ("データ]をExcel出力してよろしいですか？"),
                   mtConfirmation, mbYes | mbCancel) != mrYes) {
      dm.ShowNumberedMessage(2, 5);
      return;
    }
    trace = "PME_140004";
    dm.ExcelRowSummaryOn = ComboBoxRowFormat.ItemIndex() > 0 ? 1 : 0;

    // File.
    trace = "PME_140005";
    TSaveDialog& dlg = dm.SaveDialog1;
    dlg.InitialDir.clear();
    dlg.FileName.clear();
    const AnsiString remembered = ScheduleForm ? ScheduleForm->ExcelDataDir : AnsiString();
    if (!qm::excel::SplitPathToFolderAndName(remembered).SplitFileName.empty()) dlg.FileName = remembered;
    else dlg.InitialDir = remembered;
    dlg.Filter = "Excel files (*.xlsx)|*.xlsx";
    dlg.Options |= ofOverwritePrompt;
    if (!dlg.Execute()) return;
    path = dlg.FileName;
    const AnsiString kind = TDataModule_Quarrymind::CheckFileExt("XLS", path);
    if (kind == "N" || kind == "?") path += ".xlsx";
    if (ScheduleForm) ScheduleForm->ExcelDataDir = path;

    // Workbook.
    trace = "PME_140006";
    sh.StartExcel();
    sh.OpenOutputWorkbook(WorkbookSettings());
    sh.ActivateSheet(dm.SheetNo, ScheduleForm ? ScheduleForm->OutputSheetName : AnsiString());
    trace = "PME_140007";
    if (CheckBoxPivotTable.Checked() && CheckBoxSheetNamePivotTable.Checked() && dm.ExcelSheetCount - dm.SheetNo <= 0) {
      dm.ExcelSheet = dm.ExcelApplication.WorkSheets().Add(dm.ExcelApplication.ActiveSheet());
      dm.ExcelSheetCount = dm.ExcelApplication.Workbooks()(dm.ExcelBookName).WorkSheets().Count();
      sh.ActivateSheet(dm.SheetNo);
    }
    const bool report = CheckBoxKoteiOut.Checked() || CheckBoxKakuchoIchiran.Checked();
    trace = "PME_140008";
    if (report) {
      AnsiString ok;
      sh.SplitCellAddress(EditHinaEndCell.Text(), ok);
      if (!CheckBoxKoteiOut.Checked()) {
        dm.RepeatStartCell = qm::excel::SheetHelpers::ParseCellAddress(EditKurikaeshiFarst.Text());
        dm.RepeatEndCell = qm::excel::SheetHelpers::ParseCellAddress(EditKurikaeshiEnd.Text());
        dm.RepeatBlockRows = StrToIntDef(dm.RepeatEndCell[1], 0) - StrToIntDef(dm.RepeatStartCell[1], 0) + 1;
        dm.InRepeatArea.assign(static_cast<size_t>(q.FieldCount()), AnsiString());
      }
    }

    trace = "PME_140009";
    int row = dm.ExcelDataFastRow;
    int n = 1;
    q.First();
    const int fields = q.FieldCount();
    const int outputs = fields - dm.ExcelGroupCount;
    if (!report) {
      // Table head.
      trace = "PME_140010";
      if (dm.ItemNameRow == "TRUE") {
        for (int i = 1; i <= outputs; ++i) {
          trace = "PME_140010_" + IntToStr(i);
          const AnsiString caption = i - 1 < dm.ItemCaptions.Count() ? dm.ItemCaptions[i - 1] : AnsiString();
          dm.ExcelSheet.Cells(row, dm.ExcelDataFastCol + i - 1)
              .SetValue(qm::spreadsheet::CellValue::OfText(TDataModule_Quarrymind::StripQuotes(caption)));
        }
        if (dm.ExcelRowSummaryOn)
          dm.ExcelSheet.Cells(row, outputs + dm.ExcelDataFastCol)
              .SetValue(qm::spreadsheet::CellValue::OfText(EditRowFormatColName.Text()));
        sh.DrawRowEdge(row, dm.ExcelDataFastCol, LastOutputColumn(), 0);
        sh.DrawRowEdge(row, dm.ExcelDataFastCol, LastOutputColumn(), 1);
        ++row;
      } else if (dm.ResultRowCount > 0) {
        sh.DrawRowEdge(row, dm.ExcelDataFastCol, LastOutputColumn(), 0);
      }
      // Column scan: text columns and group items.
      dm.ExcelGroupNo = 1;
      for (int i = 1; i <= fields; ++i) {
        trace = "PME_140011_" + IntToStr(i);
        dm.ExcelColumnAutoFitted = 0;
        dm.ExcelGroupCall = 1;
        if (i < ExcelGridRows.RowCount())
          CollectGroupItems(ExcelGridRows.Cell(kItemFormats, i), i, [&dm, i] { dm.TextColumns.push_back(i); });
      }
      row = dm.ExcelDataFastRow + (dm.ItemNameRow == "TRUE" ? 1 : 0);
      q.First();
    }

    // Records.
    std::vector<AnsiString> lastKeys(static_cast<size_t>(fields));
    while (!q.Eof()) {
      trace = "PME_140012";
      dm.ExcelRecordNo = n;
      const AnsiString progress = SJ("Excelﾃﾞｰﾀ作成中… [") + IntToStr(n) + "/" + IntToStr(dm.ResultRowCount) + "]";
      if (report) {
        dm.ExcelReportMode = 1;
        if (CheckBoxKoteiOut.Checked()) WriteFixedFormReport();
        else WriteExtendedListReport();
        StatusBar1.SetSimpleText(progress);
      } else {
        dm.ExcelRowsBeforeRecord = 0;
        dm.ExcelGroupRowsAtRecord = 0;
        StatusBar1.SetSimpleText(progress);
        if (repaint == dm.RepaintPeriod) {
          Application->ProcessMessages();
          repaint = 1;
        } else {
          ++repaint;
        }
        WriteTableRecord(row, n, lastKeys);
      }
      ++row;
      ++n;
      q.Next();
    }

    if (!report) {
      trace = "PME_140040";
      if (n > 1 && dm.ExcelGroupCount > 0) WriteClosingGroupRows(row, lastKeys);
      Application->ProcessMessages();
      row += dm.ExcelAddedRows;
      dm.ExcelAddedRows = 0;
      // Totals, formats, widths, title, AutoFormat, item-name row, panes, lines, pivot.
      WriteColumnPasses(row);
    } else {
      // Report end: the rows of the spare template block are deleted, as far as the
      // sheet reaches.
      trace = "PME_140060";
      const int h = StrToIntDef(dm.CellAddressParts[1], 0);
      const AnsiString letters = dm.TemplateBlockCells.size() > 2 ? dm.TemplateBlockCells[2] : AnsiString("A");
      const int first = h * (dm.ExcelBlockCount - 1) + 1;
      const int last = std::min(h * dm.ExcelBlockCount, 65536);
      if (h > 0 && first <= 65536)
        dm.ExcelSheet.Range(letters + IntToStr(first) + ":" + dm.CellAddressParts[2] + IntToStr(last))
            .EntireRow()
            .Delete();
    }

    // Saving: the new file replaces the old one only once it is complete.
    trace = "PME_140070";
    if (!dm.TemplateBookName.empty()) {
      dm.ExcelApplication.Workbooks()(dm.TemplateBookName).Close(false);
      dm.TemplateFirstSheet = {};
      dm.TemplateBookName.clear();
    }
    trace = "PME_140071";
    dm.ExcelServer.SetDisplayAlerts(true);
    trace = "PME_140072";
    dm.ExcelApplication.ActiveWorkbook().SaveAs(path, dm.QWORD, dm.TWORD);
    trace = "PME_140073";
    dm.ExcelApplication.ActiveWorkbook().Close();
    dm.ExcelSheet = {};
    dm.ExcelApplication = {};
    if (!dm.OutputWarnings.empty()) {
      AnsiString text = SJ("Excel出力は完了しましたが、次の点は指定どおりに出力できませんでした。");
      for (const AnsiString& w : dm.OutputWarnings) text += "\n" + w;
      MessageDlg(text, mtWarning, mbOK);
    }
    trace = "PME_140074";
    StatusBar1.SetSimpleText(SJ("Excel出力が完了しました：") + path);
    // Saved whatever happens next: when no application opens it, the user is told where.
    if (ShellExecuteA(nullptr, "OPEN", path.c_str(), "", "", SW_SHOWMAXIMIZED) <= 32)
      MessageDlg(SJ("ブックは保存しましたが、開くアプリケーションを起動できませんでした。保存先：") + path, mtWarning,
                 mbOK);
    trace = "PME_140075";
    trace.clear();
    dm.ExcelServer = {};
  } catch (const std::exception& e) {
    MessageDlg(SJ("エクセル作成中にエラーが発生しました。：") + AnsiString(e.what()) + "  " + trace, mtConfirmation,
               mbOK);
    if (!dm.TemplateBookName.empty()) {
      Guarded([&] { dm.ExcelApplication.Workbooks()(dm.TemplateBookName).Close(false); });
      dm.TemplateFirstSheet = {};
      dm.TemplateBookName.clear();
    }
    Guarded([&] {
      if (dm.ExcelApplication.Assigned() && dm.ExcelApplication.Workbooks().Count() > 0)
        dm.ExcelApplication.ActiveWorkbook().Close(false);
    });
    dm.ExcelSheet = {};
    dm.ExcelApplication = {};
    Guarded([&] {
      if (dm.ExcelServer.Assigned()) dm.ExcelServer.Quit();
    });
    dm.ExcelServer = {};
  }
}
