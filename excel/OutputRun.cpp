// The output run of the settings window: the layout checks, the output query built from
// the item grid and the analysed statement, its count and opening, then the writer.
#include <memory>

#include "app/Forms.h"
#include "app/UQuarrymind.h"
#include "core/UDataModule_Quarrymind.h"
#include "editor/VekEditSub.h"
#include "excel/FormatCodes.h"
#include "excel/TextScan.h"
#include "excel/UExcelSettingForm.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Dialogs.h"
#include "scheduler/UScheduleForm.h"

using qm::excel::kItemFormats;
using qm::excel::kItemName;
using qm::excel::TrimBlanks;

namespace {

class RunReporter : public qm::excel::CheckReporter {
 public:
  void Message(int number) override { DataModule_Quarrymind->ShowNumberedMessage(2, number); }
  void Focus(qm::excel::LayoutEdit) override {}
};

// Group rows the records of the open output query produce: one per key change of each
// group item and one closing row each.
int CountGroupRows(TQuery& q, const std::vector<qm::excel::ExcelGroupItem>& groups, int groupCount) {
  int rows = 0;
  for (int g = 0; g < groupCount && g < static_cast<int>(groups.size()); ++g) {
    const int field = StrToIntDef(groups[static_cast<size_t>(g)].KeyField, -1);
    if (field < 0 || field >= q.FieldCount()) continue;
    bool first = true;
    AnsiString key;
    for (q.First(); !q.Eof(); q.Next()) {
      const AnsiString v = q.Fields[field].AsString();
      if (first || v != key) ++rows;
      first = false;
      key = v;
    }
  }
  q.First();
  return rows;
}

}  // namespace

qm::excel::ExcelEngineState& TExcelSettingForm::State() {
  return DataModule_Quarrymind ? static_cast<qm::excel::ExcelEngineState&>(*DataModule_Quarrymind) : ownState_;
}

AnsiString& TExcelSettingForm::StepCode() { return DataModule_Quarrymind ? DataModule_Quarrymind->TraceCode : ownStepCode_; }

qm::excel::SheetHelpers& TExcelSettingForm::Sheets() {
  if (!sheets_) sheets_ = std::make_unique<qm::excel::SheetHelpers>(State(), StepCode(), 'P');
  return *sheets_;
}

qm::excel::WorkbookSource TExcelSettingForm::WorkbookSettings() const {
  return {EditHinaFileName.Text(), EditReadHinaPassWord.Text(), EditReadPassWord.Text(), EditWritePassWord.Text()};
}

AnsiString TExcelSettingForm::BuildOutputQuery() {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  AnsiString& trace = dm.TraceCode;
  dm.Query_Excel_Out.Close();
  dm.ExcelGroupNo = 1;
  const bool oracle = UpperCase(dm.DriverName).find("ORACLE") != AnsiString::npos;
  try {
    TStringList& lines = *dm.QueryLines;
    auto addItems = [&] {
      trace = "PSS_110010";
      bool first = true;
      for (int r = 1; r < ExcelGridRows.RowCount(); ++r) {
        trace = "PSS_110011_" + IntToStr(r);
        const AnsiString& name = ExcelGridRows.Cell(kItemName, r);
        if (TrimBlanks(name).empty()) continue;
        lines.Add((first ? AnsiString("  ") : AnsiString(" , ")) + name + " ");
        first = false;
      }
    };
    auto addGroups = [&] {
      trace = "PSS_110020";
      for (int r = 1; r < ExcelGridRows.RowCount(); ++r) {
        trace = "PCSS_110030_" + IntToStr(r);
        dm.ExcelGroupCall = 1;
        CollectGroupItems(ExcelGridRows.Cell(kItemFormats, r), r);
      }
      int i = 0;
      for (int n = 1; n <= dm.ExcelGroupCount; ++n) {
        trace = "PCSS_110031_" + IntToStr(n);
        if (i < dm.ExcelGroupCount && i < static_cast<int>(dm.ExcelGroups.size()) &&
            !dm.ExcelGroups[static_cast<size_t>(i)].KeyText.empty()) {
          qm::excel::ExcelGroupItem& g = dm.ExcelGroups[static_cast<size_t>(i)];
          lines.Add(" , " + g.KeyText + (oracle ? " AS GP_COUNT_COLUM_" + IntToStr(n) : AnsiString(" ")));
          g.KeyField = IntToStr(ExcelGridRows.RowCount() - 1 + i);
          ++i;
        }
      }
    };
    trace = "PSS_110001";
    if (dm.SqlTextState == 1 && dm.SelectedObjectNode) {
      trace = "PSS_110002";
      lines.Clear();
      lines.Add(" SELECT ");
      addItems();
      addGroups();
      trace = "PSS_110003";
      const AnsiString from = " FROM " + dm.SelectedTableSql() + " ";
      lines.Add(from);
      dm.FromLines->Add(from);
    } else if (dm.SqlTextState == 2 || dm.SqlTextState == 3) {
      trace = "PSS_110004";
      lines.Clear();
      if (dm.StatementKind == 4) {
        lines.Add(Quarrymind->Memo_SQL->GetText());
      } else {
        if (dm.SelectText.empty()) return "PSS_110005";
        trace = "PSS_110006";
        lines.Add(dm.SelectText + " ");
        addItems();
        addGroups();
        trace = "PSS_110021";
        for (int k = 0; k < dm.FromLines->Count(); ++k) lines.Add(" " + (*dm.FromLines)[k] + " ");
        trace = "PSS_110022";
        for (int k = 0; k < dm.WhereLines->Count(); ++k) lines.Add(" " + (*dm.WhereLines)[k] + " ");
      }
    }
    trace = "PSS_110024";
    dm.UnquoteAliases();
    trace = "PSS_110025";
    if (!dm.CurrentDatabaseNode) return trace;
    dm.Query_Excel_Out.SetDatabaseName(dm.CurrentDatabaseNode->Text());
    trace = "PSS_110026";
    dm.Query_Excel_Out.ParamCheck = false;
    dm.Query_Excel_Out.SQL.Assign(lines);
    trace.clear();
    return AnsiString();
  } catch (const std::exception&) {
    return trace.empty() ? AnsiString("PSS_110032") : trace;
  }
}

void TExcelSettingForm::RunExcelOutput() {
  if (!DataModule_Quarrymind) return;
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  AnsiString& trace = dm.TraceCode;
  CompactExcelGrid();
  CompactPivotGrid();
  trace = "PEO_130001";
  if (CheckTableLayout() != "OK" || CheckPivotLayout() != "OK" || CheckReportLayout() != "OK") {
    trace.clear();
    return;
  }
  dm.ExcelGroupCount = 0;
  trace = "PEO_130002";
  for (int r = 1; r < ExcelGridRows.RowCount(); ++r) {
    trace = "PEO_130003";
    CountGroupRecords(ExcelGridRows.Cell(kItemFormats, r));
  }
  dm.ExcelGroups.clear();
  trace = "PEO_130004";
  dm.ExcelGroups.resize(static_cast<size_t>(dm.ExcelGroupCount));
  trace = "PEO_130005";
  const AnsiString stopped = BuildOutputQuery();
  if (!stopped.empty()) {
    trace = "PEO_130019";
    dm.Query_Excel_Out.Close();
    trace = "PEO_130020";
    MessageDlg(SJ("出力SQLを作成できませんでした。：") + stopped, mtWarning, mbOK);
    trace.clear();
    return;
  }
  dm.ExcelGroupNo = 1;
  TStringList counted;
  try {
    trace = "PEO_130006";
    for (int k = 0; k < dm.Query_Excel_Out.SQL.Count(); ++k) {
      trace = "PEO_130007";
      counted.Add(" " + TrimBlanks(TrimLineTerminator(dm.Query_Excel_Out.SQL[k])) + " ");
    }
    dm.CountSqlText = 1;
    trace = "PEO_130008";
    dm.ResultRowCount = dm.CountRows(dm.CurrentDatabaseNode, counted);
    if (dm.CountFailure) {
      dm.CountSqlText = 0;
      dm.Query_Excel_Out.Close();
      trace.clear();
      return;
    }
    trace = "PEO_130009";
    dm.Query_Excel_Out.Open();
    trace = "PEO_130010";
    dm.Query_Excel_Out.First();
    // The key columns are the query's last ones, whatever the items expanded to.
    const int fields = dm.Query_Excel_Out.FieldCount();
    for (int i = 0; i < dm.ExcelGroupCount && i < static_cast<int>(dm.ExcelGroups.size()); ++i)
      if (!dm.ExcelGroups[static_cast<size_t>(i)].KeyField.empty())
        dm.ExcelGroups[static_cast<size_t>(i)].KeyField = IntToStr(fields - dm.ExcelGroupCount + i);
    trace = "PEO_130011";
    NumberExcelGridRows();
    NumberPivotGridRows();
    trace = "PEO_130012";
    BuildItemCaptions();
    trace = "PEO_130013";
    dm.ExcelTotalRowOn = 0;
    for (int r = 1; r < ExcelGridRows.RowCount(); ++r)
      for (const AnsiString& rec : qm::excel::FormatRecords(ExcelGridRows.Cell(kItemFormats, r)))
        if (qm::excel::RecordCode(rec) == "101" || qm::excel::RecordCode(rec) == "102") dm.ExcelTotalRowOn = 1;
    trace = "PEO_130014";
    RunReporter report;
    if (qm::excel::CheckOutputRows(dm.ExcelDataFastRow, dm.ItemNameRow == "TRUE", dm.ResultRowCount,
                                   CountGroupRows(dm.Query_Excel_Out, dm.ExcelGroups, dm.ExcelGroupCount),
                                   dm.ExcelTotalRowOn != 0, report) != "OK") {
      dm.CountSqlText = 0;
      dm.Query_Excel_Out.Close();
      trace.clear();
      return;
    }
  } catch (const std::exception&) {
    if (!dm.CountFailure) dm.ShowNumberedMessage(2, 6);
    dm.CountSqlText = 0;
    dm.Query_Excel_Out.Close();
    trace.clear();
    return;
  }
  dm.CountSqlText = 0;
  trace = "PEO_130015";
  dm.SheetNo = 1;
  WriteExcelWorkbook();
  trace = "PEO_130016";
  dm.Query_Excel_Out.Close();
  trace = "PEO_130017";
  trace.clear();
}
