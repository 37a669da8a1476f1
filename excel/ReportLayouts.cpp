// The two report layouts of the output, one record per call: the fixed form fills one
// copy of the template block per record down the sheet and onto prepared copies of the
// sheet; the extended list fills the slots of template pages with page breaks when a
// page is full or the page-break item changes.
#include "excel/OutputRun.h"
#include "excel/TextScan.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/SysUtils.h"

using qm::excel::kItemFormats;
using qm::excel::kItemWidth;
using qm::excel::TrimBlanks;

namespace {

constexpr int kSheetRows = 65536;

// The row of the template end cell: the height of a block or page.
int TemplateHeight(const qm::excel::ExcelEngineState& dm, const AnsiString& endCell) {
  int h = 0;
  if (!TryStrToInt(dm.CellAddressParts[1], h) || h < 1 || h > kSheetRows)
    throw Exception("the template end cell \"" + endCell + "\" needs a row from 1 to 65536");
  return h;
}

AnsiString Cell(const AnsiString& letters, int row) { return letters + IntToStr(row); }

}  // namespace

void qm::excel::OutputRun::CopyRowsAndBreak(const qm::spreadsheet::Worksheet& source, const AnsiString& sourceAddress,
                                         const AnsiString& destAddress, int breakKind) {
  qm::excel::ExcelEngineState& dm = state_;
  trace_ = Code("PEP_340001");
  if (dm.ExcelRecordNo < resultRows_)
    source.Range(sourceAddress).EntireRow().Copy(dm.ExcelSheet.Range(destAddress));
  trace_ = Code("PEP_340002");
  if (breakKind == 2) dm.ExcelSheet.HPageBreaks().Add(dm.ExcelSheet.Range(destAddress));
}

void qm::excel::OutputRun::WriteReportValues(int rowOffset, bool repeatOnly, const char* stepCode) {
  qm::excel::ExcelEngineState& dm = state_;
  TQuery& q = query_;
  const int outputs = q.FieldCount() - dm.ExcelGroupCount;
  for (int i = 1; i <= outputs && i < Items().RowCount(); ++i) {
    trace_ = Code(stepCode) + IntToStr(i);
    const AnsiString at = TrimBlanks(Items().Cell(kItemWidth, i));
    if (at.empty()) continue;
    if (repeatOnly && (static_cast<size_t>(i - 1) >= dm.InRepeatArea.size() || dm.InRepeatArea[i - 1] != "1")) continue;
    const auto parts = qm::excel::SheetHelpers::ParseCellAddress(at);
    qm::spreadsheet::Range cell = dm.ExcelSheet.Range(Cell(parts[2], rowOffset + StrToInt(parts[1])));
    PutFieldValue(cell, q.Fields[i - 1]);
    ApplyColumnFormats(cell, Items().Cell(kItemFormats, i), i, AnsiString());
  }
}

void qm::excel::OutputRun::WriteReportTitleAndDate(int rowOffset) {
  qm::excel::ExcelEngineState& dm = state_;
  if (dm.ExcelTitleRow != 0) sheets_.WriteTitleCell(dm.ExcelTitleText, rowOffset + dm.ExcelTitleRow, dm.ExcelTitleCol);
  if (dm.ExcelDateRow != 0) sheets_.WriteDataAsOfCell(rowOffset + dm.ExcelDateRow, dm.ExcelDateCol, dm.ExcelStartTime);
}

void qm::excel::OutputRun::WriteFixedFormReport() {
  if (!On(qm::excel::LayoutSwitch::KoteiOut) || !snap_.horizontalPrint || snap_.verticalPrint) return;
  qm::excel::ExcelEngineState& dm = state_;
  AnsiString& trace = trace_;
  trace = Code("PMK_260001");
  dm.ExcelWritePass = 2;
  dm.ExcelGroupCall = 0;
  trace = Code("PMK_260002");
  const int h = TemplateHeight(dm, Text(qm::excel::LayoutEdit::HinaEndCell));
  const AnsiString& e = dm.CellAddressParts[2];
  const int perSheet = kSheetRows / h;

  // The first record prepares one copy of the template sheet for every further sheet.
  if (dm.ReportSheetsPending == 1) {
    trace = Code("PMK_260003");
    const int sheets = resultRows_ / perSheet + (resultRows_ % perSheet ? 1 : 0);
    qm::spreadsheet::Worksheets book = dm.ExcelApplication.Workbooks()(dm.ExcelBookName).WorkSheets();
    for (int j = 2; j <= sheets; ++j) {
      trace = Code("PMK_260004_") + IntToStr(j);
      book(dm.SheetNo + j - 2).Copy(book(dm.SheetNo));
    }
    trace = Code("PMK_260005");
    dm.ExcelSheetCount = book.Count();
    sheets_.ActivateSheet(dm.SheetNo);
    trace = Code("PMK_260006");
    ++dm.ReportSheetsPending;
  }

  const int b = dm.ExcelBlockCount;
  const AnsiString printArea = "A1:" + Cell(e, h * b);
  // Block b gets the record's values, title and creation time; the next record goes on.
  auto fillBlock = [&](const char* itemStep) {
    dm.ExcelBlockCount = b + 1;
    WriteReportValues(h * (b - 1), false, itemStep);
    trace = Code("PMK_260030");
    WriteReportTitleAndDate(h * (b - 1));
    trace = Code("PMK_260031");
    dm.ExcelWritePass = 1;
  };
  if (h * (b + 1) <= kSheetRows) {
    // The block this record fills goes, still empty, to the next position.
    trace = Code("PMK_260010");
    dm.ExcelSheet.PageSetup().SetPrintArea(printArea);
    trace = Code("PMK_260011");
    const AnsiString source = b == 1 ? "A1:" + Cell(e, h) : Cell("A", h * (b - 1) + 1) + ":" + Cell(e, h * b);
    CopyRowsAndBreak(dm.ExcelSheet, source, Cell("A", h * b + 1), 2);
    trace = Code("PMK_260012");
    fillBlock("PMK_260025_");
    return;
  }

  // The last block of the sheet.
  trace = Code("PMK_260040");
  dm.ExcelSheet.PageSetup().SetPrintArea(printArea);
  if (dm.ExcelRecordNo >= resultRows_) {
    // The last record stays on the last prepared sheet; the report end finds its spare
    // block below the sheet's last full block.
    trace = Code("PMK_260041");
    fillBlock("PMK_260026_");
    return;
  }
  trace = Code("PMK_260043");
  ++dm.SheetNo;
  sheets_.ActivateSheet(dm.SheetNo);
  ++dm.ReportSheetsPending;
  trace = Code("PMK_260044");
  dm.ExcelSheet.PageSetup().SetPrintArea("A1:" + Cell(e, h));
  // A second block fits only when the block is at most half a sheet high.
  trace = Code("PMK_260045");
  if (perSheet > 1) CopyRowsAndBreak(dm.ExcelSheet, "A1:" + Cell(e, h), Cell("A", h + 1), 2);
  trace = Code("PMK_260046");
  sheets_.ActivateSheet(dm.SheetNo - 1);
  fillBlock("PMK_260027_");
  trace = Code("PMK_260055");
  dm.ExcelBlockCount = 1;
  sheets_.ActivateSheet(dm.SheetNo);
}

void qm::excel::OutputRun::WriteExtendedListReport() {
  if (!On(qm::excel::LayoutSwitch::KakuchoIchiran)) return;
  qm::excel::ExcelEngineState& dm = state_;
  AnsiString& trace = trace_;
  TQuery& q = query_;
  trace = Code("PKI_330001");
  dm.ExcelWritePass = 2;
  dm.ExcelGroupCall = 0;
  sheets_.ActivateSheet(dm.SheetNo);
  trace = Code("PKI_330002");
  dm.ExcelSheetCount = dm.ExcelApplication.Workbooks()(dm.ExcelBookName).WorkSheets().Count();

  trace = Code("PKI_330003");
  const int h = TemplateHeight(dm, Text(qm::excel::LayoutEdit::HinaEndCell));
  const AnsiString& e = dm.CellAddressParts[2];
  const int rs = StrToInt(dm.RepeatStartCell[1]), cs = StrToInt(dm.RepeatStartCell[0]);
  const int re = StrToInt(dm.RepeatEndCell[1]), ce = StrToInt(dm.RepeatEndCell[0]);
  const AnsiString& ls = dm.RepeatStartCell[2];
  const AnsiString& le = dm.RepeatEndCell[2];
  // Slots are the repeat area's height apart, so a taller area keeps its rows together.
  const int rows = dm.RepeatBlockRows;
  if (rows < 1) throw Exception("the repeat end cell lies above the repeat start cell");
  trace = Code("PKI_330004");
  const int perPage = StrToInt(TrimBlanks(Text(qm::excel::LayoutEdit::KCRowCnt)));
  if (perPage < 1) throw Exception("the records per page must be 1 or more");

  // Look ahead: a different page-break value in the next record ends the page here.
  trace = Code("PKI_330010");
  const int breakIndex = Index(qm::excel::LayoutCombo::KaiPageSQL);
  const std::vector<AnsiString>& breakItems = snap_.pageBreakItems;
  const AnsiString breakItem = breakIndex > 0 && breakIndex < static_cast<int>(breakItems.size())
                                   ? TrimBlanks(breakItems[static_cast<size_t>(breakIndex)])
                                   : AnsiString();
  const int breakField = breakItem.empty() ? -1 : StrToInt(breakItem) - 1;
  // Values compare as the server sent them (apart also in characters CP932 cannot hold).
  if (dm.ExcelBlockCount == 1 && dm.ListSlotNo == 1)
    dm.BreakValue = breakField >= 0 ? AnsiString(q.Fields[breakField].AsUtf8()) : AnsiString();
  trace = Code("PKI_330011");
  q.Next();
  if (q.Eof()) {
    dm.BreakPending = 0;
  } else {
    trace = Code("PKI_330012");
    if (breakField >= 0 && q.Fields[breakField].AsUtf8() != dm.BreakValue) {
      dm.BreakValue = q.Fields[breakField].AsUtf8();
      dm.BreakPending = 1;
    } else {
      dm.BreakPending = 0;
    }
    trace = Code("PKI_330013");
    q.Prior();
  }

  const int k = dm.ListSlotNo;
  if (k == 1) {
    // The record opens page p.
    const int p = dm.ExcelBlockCount;
    const int o = h * (p - 1);
    trace = Code("PKI_330020");
    dm.ExcelSheet.PageSetup().SetPrintArea("A1:" + Cell(e, h * p));
    if (p > 1) {
      trace = Code("PKI_330021");
      dm.TemplateFirstSheet.Range("A1:" + Cell(e, h)).EntireRow().Copy(dm.ExcelSheet.Range(Cell("A", o + 1)));
      trace = Code("PKI_330022");
      dm.ExcelSheet.HPageBreaks().Add(dm.ExcelSheet.Range(Cell("A", o + 1)));
    }
    trace = Code("PKI_330023");
    if (dm.BreakPending == 0 && perPage > 1)
      sheets_.CopyRange(Cell(ls, o + rs) + ":" + Cell(le, o + re), Cell(ls, o + rs + rows), resultRows_);
    trace = Code("PKI_330024");
    dm.ExcelBlockCount = p + 1;
    const int outputs = q.FieldCount() - dm.ExcelGroupCount;
    if (static_cast<int>(dm.InRepeatArea.size()) < q.FieldCount())
      dm.InRepeatArea.resize(static_cast<size_t>(q.FieldCount()));
    for (int i = 1; i <= outputs && i < Items().RowCount(); ++i) {
      trace = Code("PKI_330025_") + IntToStr(i);
      const AnsiString at = TrimBlanks(Items().Cell(kItemWidth, i));
      if (at.empty()) continue;
      const auto parts = qm::excel::SheetHelpers::ParseCellAddress(at);
      const int r = StrToInt(parts[1]), c = StrToInt(parts[0]);
      dm.InRepeatArea[static_cast<size_t>(i - 1)] = rs <= r && r <= re && cs <= c && c <= ce ? "1" : "0";
    }
    WriteReportValues(o, false, "PKI_330026_");
    trace = Code("PKI_330030");
    WriteReportTitleAndDate(o);
    trace = Code("PKI_330031");
    dm.ExcelWritePass = 1;
    dm.ListSlotNo = perPage == 1 || dm.BreakPending == 1 ? 1 : 2;
    dm.BreakPending = 0;
    return;
  }

  const int p = dm.ExcelBlockCount - 1;
  const int o = h * (p - 1);
  const int slot = o + rows * (k - 1);  // rows of slot k below the page's repeat area
  if (dm.BreakPending == 1 || k == perPage) {
    // The record closes page p; the next page starts from a fresh template page.
    trace = Code("PKI_330040");
    dm.BreakPending = 0;
    CopyRowsAndBreak(dm.TemplateFirstSheet, "A1:" + Cell(e, h), Cell("A", h * p + 1), 2);
    WriteReportValues(slot, true, "PKI_330041_");
    trace = Code("PKI_330042");
    dm.ListSlotNo = 1;
    return;
  }
  // A middle slot: its rows go on, still empty, to the next slot.
  trace = Code("PKI_330050");
  sheets_.CopyRange(Cell(ls, slot + rs) + ":" + Cell(le, slot + re), Cell(ls, slot + rs + rows), resultRows_);
  WriteReportValues(slot, true, "PKI_330051_");
  trace = Code("PKI_330052");
  dm.ListSlotNo = k + 1;
}
