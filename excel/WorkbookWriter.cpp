// The workbook writer of an output run: limits and confirmations, the file, the
// workbook, the item-name row, the records, the closing group rows, the finishing
// cells, the save with its passwords; its own failures are reported with the step code.
#include <algorithm>

#include "excel/OutputRun.h"
#include "excel/TextScan.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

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

int qm::excel::OutputRun::FieldCountOfOutput() const { return query_.FieldCount(); }

int qm::excel::OutputRun::LastOutputColumn() const {
  const qm::excel::ExcelEngineState& dm = state_;
  return dm.ExcelDataFastCol + FieldCountOfOutput() - 1 - dm.ExcelGroupColumns + dm.ExcelRowSummaryOn;
}

void qm::excel::OutputRun::FailJob(const AnsiString& text, OutputPrompter::Notice kind) {
  if (!job_) {
    prompter_.Tell(text, kind);
    return;
  }
  if (job_->statusText) *job_->statusText = text;
  if (job_->failed) *job_->failed = 1;
}

void qm::excel::OutputRun::DiscardWorkbook(qm::excel::ExcelEngineState& dm, bool quit) {
  Guarded([&] { qm::excel::CloseTemplateBook(dm); });
  Guarded([&] {
    if (dm.ExcelApplication.Assigned() && dm.ExcelApplication.Workbooks().Count() > 0)
      dm.ExcelApplication.ActiveWorkbook().Close(false);
  });
  dm.ExcelSheet = {};
  dm.ExcelApplication = {};
  if (quit)
    Guarded([&] {
      if (dm.ExcelServer.Assigned()) dm.ExcelServer.Quit();
    });
  dm.ExcelServer = {};
  dm.ExcelSheetCount = 0;
  dm.SheetNo = 0;
}

// A scheduled job's sheets are written: the group's workbook is given up when the job's
// row no longer holds (its session file gone, its output path blank), saved when the job
// is the group's last, else kept open for the next job of the group.
void qm::excel::OutputRun::EndScheduledJob(const AnsiString& path) {
  qm::excel::ExcelEngineState& dm = state_;
  AnsiString& trace = trace_;
  qm::excel::SheetHelpers& sh = sheets_;
  if (job_->endCheck && !job_->endCheck()) {
    trace = "CME_140073";
    DiscardWorkbook(dm);
    FailJob(SJ("保存パスが不正です。確認してください。"), OutputPrompter::Notice::Warning);
    if (job_->sessionOpen) *job_->sessionOpen = 0;
    trace.clear();
    return;
  }
  if (job_->lastOfGroup) {
    dm.ExcelApplication.ActiveWorkbook().WorkSheets()(1).Activate();
    if (!dm.TemplateBookName.empty()) trace = "CME_140076";
    qm::excel::CloseTemplateBook(dm);
    dm.ExcelServer.SetDisplayAlerts(true);
    // The new file replaces an old one only once it is complete: a failed save keeps it.
    dm.ExcelApplication.ActiveWorkbook().SaveAs(path, dm.QWORD, dm.TWORD);
    trace = "CME_140063";
    dm.ExcelApplication.ActiveWorkbook().Close();
    dm.ExcelSheet = {};
    dm.ExcelApplication = {};
    dm.ExcelSheetCount = 0;
    dm.SheetNo = 0;
    dm.ExcelServer = {};
    if (job_->sessionOpen) *job_->sessionOpen = 0;
    prompter_.Saved(path);
  }
  path_ = path;
  trace.clear();
  if (job_->sessionOpen && *job_->sessionOpen && On(qm::excel::LayoutSwitch::PivotTable)) {
    trace = "CME_140074";
    ++dm.SheetNo;
    trace = "CME_140075";
    sh.ActivateSheet(dm.SheetNo);
  }
  trace.clear();
}

void qm::excel::OutputRun::WriteExcelWorkbook() {
  using Notice = qm::excel::OutputPrompter::Notice;
  failure_.clear();
  qm::excel::ExcelEngineState& dm = state_;
  AnsiString& trace = trace_;
  TQuery& q = query_;
  qm::excel::SheetHelpers& sh = sheets_;
  AnsiString path;
  // The workbook passwords live until the save, whether it is reached or not.
  struct WipePasswords {
    qm::excel::ExcelEngineState& dm;
    ~WipePasswords() {
      qm::rtl::WipeSecret(dm.KWORD);
      qm::rtl::WipeSecret(dm.QWORD);
      qm::rtl::WipeSecret(dm.TWORD);
    }
  } wipe{dm};
  try {
    // Start.
    trace = Code("PME_140001");
    dm.ExcelStartTime = FormatDateTime("yyyy/mm/dd hh:nn:ss", now_ ? now_() : Now());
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
    dm.TemplateBlockCells = qm::excel::SheetHelpers::ParseTemplateBlock("A1", Text(qm::excel::LayoutEdit::HinaEndCell));
    dm.ExcelGroupColumns = dm.ExcelGroupCount;
    dm.TextColumns.clear();
    dm.ExcelSummaryRows.clear();
    dm.OutputWarnings.clear();

    // Limits, before anything is asked or opened.
    trace = Code("PME_140002");
    if (dm.ExcelItemCount + dm.ExcelDataFastCol > 251) {
      FailJob(SJ("項目表示位置が251列目を超えています。項目数を減らすか表示位置を変更してください。"), Notice::Confirmation);
      return;
    }
    if (resultRows_ + dm.ExcelDataFastRow > 65535) {
      FailJob(SJ("データ表示位置が65535行目をを超えています。レコード数を減らすか表示位置を変更してください。"),
              Notice::Confirmation);
      return;
    }
    // Confirmations; a scheduled job asks nothing and goes on as after "Yes".
    trace = Code("PME_140003");
    if (!job_ && On(qm::excel::LayoutSwitch::PivotTable) && resultRows_ == 0 &&
        !prompter_.Confirm(SJ("データが無いため、ピボットテーブルは作成されませんがよろしいですか？"))) {
      prompter_.Numbered(2, 5);
      return;
    }
    if (!job_ && !prompter_.Confirm(SJ("[選択項目数：") + IntToStr(dm.ExcelItemCount) + SJ("個、データ数：") +
                                    IntToStr(resultRows_) + SJ("データ]をExcel出力してよろしいですか？"))) {
      prompter_.Numbered(2, 5);
      return;
    }
    trace = Code("PME_140004");
    dm.ExcelRowSummaryOn = Index(qm::excel::LayoutCombo::RowFormat) > 0 ? 1 : 0;

    // File: chosen in the window; a scheduled job's is its row's output path.
    trace = Code("PME_140005");
    if (job_) {
      if (job_->statusText) *job_->statusText = SJ("SaveFailエラー");
      if (!prompter_.ChooseFile(path)) {
        FailJob(SJ("保存先エラー"), Notice::Warning);
        return;
      }
    } else if (!prompter_.ChooseFile(path)) {
      return;
    }

    // Workbook: a scheduled group's later jobs add their sheets to the open one.
    trace = Code("PME_140006");
    if (!job_ || dm.SheetNo == 1) {
      sh.StartExcel();
      if (job_ && job_->sessionOpen) *job_->sessionOpen = 1;
    }
    sh.OpenOutputWorkbook({Text(qm::excel::LayoutEdit::HinaFileName), Text(qm::excel::LayoutEdit::ReadHinaPassWord),
                           Text(qm::excel::LayoutEdit::ReadPassWord), Text(qm::excel::LayoutEdit::WritePassWord)});
    sh.ActivateSheet(dm.SheetNo, outputSheetName_);
    trace = Code("PME_140007");
    // The pivot sheet: the window adds it for a pivot on its own sheet, the scheduler
    // for every pivot job.
    if (On(qm::excel::LayoutSwitch::PivotTable) && (job_ || On(qm::excel::LayoutSwitch::SheetNamePivotTable)) &&
        dm.ExcelSheetCount - dm.SheetNo <= 0) {
      dm.ExcelSheet = dm.ExcelApplication.WorkSheets().Add(dm.ExcelApplication.ActiveSheet());
      dm.ExcelSheetCount = dm.ExcelApplication.Workbooks()(dm.ExcelBookName).WorkSheets().Count();
      sh.ActivateSheet(dm.SheetNo);
    }
    const bool report = On(qm::excel::LayoutSwitch::KoteiOut) || On(qm::excel::LayoutSwitch::KakuchoIchiran);
    trace = Code("PME_140008");
    if (report) {
      AnsiString ok;
      sh.SplitCellAddress(Text(qm::excel::LayoutEdit::HinaEndCell), ok);
      if (!On(qm::excel::LayoutSwitch::KoteiOut)) {
        dm.RepeatStartCell = qm::excel::SheetHelpers::ParseCellAddress(Text(qm::excel::LayoutEdit::KurikaeshiFarst));
        dm.RepeatEndCell = qm::excel::SheetHelpers::ParseCellAddress(Text(qm::excel::LayoutEdit::KurikaeshiEnd));
        dm.RepeatBlockRows = StrToIntDef(dm.RepeatEndCell[1], 0) - StrToIntDef(dm.RepeatStartCell[1], 0) + 1;
        dm.InRepeatArea.assign(static_cast<size_t>(q.FieldCount()), AnsiString());
      }
    }

    trace = Code("PME_140009");
    int row = dm.ExcelDataFastRow;
    int n = 1;
    q.First();
    const int fields = q.FieldCount();
    const int outputs = fields - dm.ExcelGroupCount;
    if (!report) {
      // Table head.
      trace = Code("PME_140010");
      if (dm.ItemNameRow == "TRUE") {
        for (int i = 1; i <= outputs; ++i) {
          trace = Code("PME_140010_") + IntToStr(i);
          const AnsiString caption = i - 1 < dm.ItemCaptions.Count() ? dm.ItemCaptions[i - 1] : AnsiString();
          dm.ExcelSheet.Cells(row, dm.ExcelDataFastCol + i - 1)
              .SetValue(qm::spreadsheet::CellValue::OfText(caption));
        }
        if (dm.ExcelRowSummaryOn)
          dm.ExcelSheet.Cells(row, outputs + dm.ExcelDataFastCol)
              .SetValue(qm::spreadsheet::CellValue::OfText(Text(qm::excel::LayoutEdit::RowFormatColName)));
        sh.DrawRowEdge(row, dm.ExcelDataFastCol, LastOutputColumn(), 0);
        sh.DrawRowEdge(row, dm.ExcelDataFastCol, LastOutputColumn(), 1);
        ++row;
      } else if (resultRows_ > 0) {
        sh.DrawRowEdge(row, dm.ExcelDataFastCol, LastOutputColumn(), 0);
      }
      // Column scan: text columns and group items.
      dm.ExcelGroupNo = 1;
      for (int i = 1; i <= fields; ++i) {
        trace = Code("PME_140011_") + IntToStr(i);
        dm.ExcelColumnAutoFitted = 0;
        dm.ExcelGroupCall = 1;
        if (i < Items().RowCount())
          grids_->CollectGroupItems(Items().Cell(kItemFormats, i), i, [&dm, i] { dm.TextColumns.push_back(i); });
      }
      row = dm.ExcelDataFastRow + (dm.ItemNameRow == "TRUE" ? 1 : 0);
      q.First();
    }

    // Records.
    std::vector<AnsiString> lastKeys(static_cast<size_t>(fields));
    while (!q.Eof()) {
      trace = Code("PME_140012");
      dm.ExcelRecordNo = n;
      if (report) {
        dm.ExcelReportMode = 1;
        if (On(qm::excel::LayoutSwitch::KoteiOut)) WriteFixedFormReport();
        else WriteExtendedListReport();
        Progress(n, resultRows_, false, On(qm::excel::LayoutSwitch::KoteiOut));
      } else {
        dm.ExcelRowsBeforeRecord = 0;
        dm.ExcelGroupRowsAtRecord = 0;
        // The progress is repainted once every RepaintPeriod records.
        if (repaint == dm.RepaintPeriod) {
          Progress(n, resultRows_, true);
          repaint = 1;
        } else {
          Progress(n, resultRows_, false);
          ++repaint;
        }
        WriteTableRecord(row, n, lastKeys);
      }
      ++row;
      ++n;
      q.Next();
    }
    // The records are written: the read ends as one that went to its end (a row left
    // unread is computed), and an error there is the output's.
    q.FinishRead();

    if (!report) {
      trace = Code("PME_140040");
      if (n > 1 && dm.ExcelGroupCount > 0) WriteClosingGroupRows(row, lastKeys);
      row += dm.ExcelAddedRows;
      dm.ExcelAddedRows = 0;
      // Totals, formats, widths, title, AutoFormat, item-name row, panes, lines, pivot.
      WriteColumnPasses(row);
    } else {
      // Report end: the rows of the spare template block are deleted, as far as the
      // sheet reaches.
      trace = Code("PME_140060");
      const int h = StrToIntDef(dm.CellAddressParts[1], 0);
      const AnsiString letters = dm.TemplateBlockCells.size() > 2 ? dm.TemplateBlockCells[2] : AnsiString("A");
      const int first = h * (dm.ExcelBlockCount - 1) + 1;
      constexpr int kSheetRows = 1048576;
      const int last = std::min(h * dm.ExcelBlockCount, kSheetRows);
      if (h > 0 && first <= kSheetRows)
        dm.ExcelSheet.Range(letters + IntToStr(first) + ":" + dm.CellAddressParts[2] + IntToStr(last))
            .EntireRow()
            .Delete();
    }

    if (job_) {
      EndScheduledJob(path);
      return;
    }

    // Saving: the new file replaces the old one only once it is complete.
    trace = Code("PME_140070");
    qm::excel::CloseTemplateBook(dm);
    trace = Code("PME_140071");
    dm.ExcelServer.SetDisplayAlerts(true);
    trace = Code("PME_140072");
    dm.ExcelApplication.ActiveWorkbook().SaveAs(path, dm.QWORD, dm.TWORD);
    trace = Code("PME_140073");
    dm.ExcelApplication.ActiveWorkbook().Close();
    dm.ExcelSheet = {};
    dm.ExcelApplication = {};
    if (!dm.OutputWarnings.empty()) {
      AnsiString text = SJ("Excel出力は完了しましたが、次の点は指定どおりに出力できませんでした。");
      for (const AnsiString& w : dm.OutputWarnings) text += "\n" + w;
      prompter_.Tell(text, Notice::Warning);
    }
    trace = Code("PME_140074");
    path_ = path;
    prompter_.Saved(path);
    trace = Code("PME_140075");
    trace.clear();
    dm.ExcelServer = {};
  } catch (const std::exception& e) {
    failure_ = SJ("エクセル作成中にエラーが発生しました。：") + AnsiString(e.what()) + "  " + trace;
    FailJob(failure_, Notice::Confirmation);
    DiscardWorkbook(dm, true);
    if (job_) {
      if (job_->sessionOpen) *job_->sessionOpen = 0;
      trace.clear();
    }
  }
}
