#pragma once
// The Excel command's output run against the real servers, as the tests drive it: a
// private table, the item grid, the scripted question and save dialog, and the saved
// workbook read back by openpyxl.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/forms_support.h"
#include "excel/FormatCodes.h"
#include "excel/LayoutGrids.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/SysUtils.h"
#include "platform/shell/Shell.h"
#include "platform/spreadsheet/sheet_support.h"
#include "platform/ui/Dialogs.h"

using qm::ui::DialogAnswer;
using qm::ui::DialogButton;
using qm::ui::DialogKind;
using qm::ui::DialogScript;
using namespace qm::excel;
namespace xltest = sheettest;

namespace {

// Cells of every sheet as "Sheet!A1<TAB>value" (formulas as written), plus the fill
// colour and number format of the cells asked for.
const char* const kReader = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                v = c.value
                if isinstance(v, float) and v.is_integer(): v = int(v)
                print(f"{ws.title}!{c.coordinate}\t{v}")
                print(f"{ws.title}!{c.coordinate}:type\t{c.data_type}")
            if c.fill is not None and c.fill.fill_type == 'solid':
                print(f"{ws.title}!{c.coordinate}:fill\tsolid")
print("sheets\t" + ",".join(ws.title for ws in wb.worksheets))
)";

class ExcelOutput : public FormsTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    ForceUtf8Locale();
    const char* ini = std::getenv("ODBCINI");
    if (!ini || !*ini) GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
    alias_ = GetParam();
    TStringList names;
    ScheduleForm->Session_Quarrymind.GetAliasNames(names);
    if (names.IndexOf(alias_) < 0) GTEST_FAIL() << alias_ << " is not configured: run scripts/test.";
    node_ = W().TreeViewDB.Items.Add(nullptr, alias_);
    DM().CurrentDatabaseNode = node_;
    DM().ReadAliasDriverName(node_);
    DM().LineBreak = "\n";
    qm::shell::SetRecorder([this](const qm::shell::ShellCall& c) { opened_.push_back(c.file); });
  }
  void TearDown() override {
    qm::shell::SetRecorder(nullptr);
    DM().Query_Excel_Out.Close();
    DM().Query_GetDefinition.Close();
    DM().Table_Quarrymind.Close();
    for (auto it = cleanup_.rbegin(); it != cleanup_.rend(); ++it) {
      try {
        Exec(*it);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "cleanup " << *it << ": " << e.what();
      }
    }
    FormsTest::TearDown();
  }
  void Exec(const AnsiString& sql) {
    TQuery q;
    q.SetSessionName("SessionDB");
    q.SetDatabaseName(alias_);
    q.ParamCheck = false;
    q.SQL.Add(sql);
    q.ExecSQL();
  }
  void Table(const AnsiString& name, const AnsiString& columns, const AnsiString& rows) {
    try {
      Exec("DROP TABLE " + name);
    } catch (const std::exception&) {
    }
    Exec("CREATE TABLE " + name + " (" + columns + ")");
    cleanup_.push_back("DROP TABLE " + name);
    Exec("INSERT INTO " + name + " VALUES " + rows);
  }
  TExcelSettingForm& X() { return *excel_; }
  void Item(int row, const AnsiString& name, const AnsiString& formats = {}, const AnsiString& keys = {}) {
    if (X().ExcelGridRows.RowCount() <= row) X().ExcelGridRows.SetRowCount(row + 1);
    X().ExcelGridRows.SetCell(kItemName, row, name);
    X().ExcelGridRows.SetCell(kItemFormats, row, formats);
    X().ExcelGridRows.SetCell(kItemGroupKeys, row, keys);
  }
  // The statement analysed as the Excel command does before it shows the window.
  void Analyse(const AnsiString& sql) {
    W().Memo_SQL->SetText(sql);
    DM().AnalyzeSelect();
    DM().SqlTextState = 2;
    X().ClearExcelGrid();
    X().ClearPivotGrid();
    X().LoadItemsFromAnalysis();
    X().SyncPivotGrid();
  }
  // A table clicked in the tree: it is shown in the result grid, as the tree shows it.
  void SelectTable(const AnsiString& table) {
    TTreeNode* t = W().TreeViewDB.Items.AddChild(node_, table);
    DM().SelectedObjectNode = t;
    DM().ShowTableRows(node_, table);
    DM().SqlTextState = 1;
    X().ClearExcelGrid();
  }
  // Runs the output, answering the question with Yes and the save dialog with path.
  void Run(const std::string& path) {
    DialogScript script;
    script.Press(DialogButton::Yes).Then(DialogAnswer::Choose(AnsiString(path)));
    X().Button_Excel_Out.Click();
    seen_ = script.Seen();
  }
  std::map<std::string, std::string> Read(const std::string& path) {
    return xltest::ReadPairs(xltest::RunPython(kReader, path));
  }
  bool Pg() const { return alias_ == "QmTestPg"; }
  // The output query's text as it is sent, line by line (its lines are joined by LF).
  TStringList SentLines() {
    TStringList out;
    const AnsiString text = DM().Query_Excel_Out.SQL.Text();
    size_t start = 0;
    for (size_t eol; (eol = text.find('\n', start)) != AnsiString::npos; start = eol + 1)
      out.Add(text.substr(start, eol - start));
    if (start < text.size()) out.Add(text.substr(start));
    return out;
  }
  // A text literal of the server made of the UTF-8 bytes of utf8 (statements are CP932).
  std::string Utf8Literal(const std::string& utf8) const {
    static const char* kHex = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : utf8) hex += std::string{kHex[c >> 4], kHex[c & 15]};
    return Pg() ? "convert_from('\\x" + hex + "'::bytea, 'UTF8')" : "CONVERT(X'" + hex + "' USING utf8mb4)";
  }

  AnsiString alias_;
  TTreeNode* node_ = nullptr;
  std::vector<AnsiString> cleanup_;
  std::vector<AnsiString> opened_;
  std::vector<qm::ui::DialogRequest> seen_;
};
}  // namespace
