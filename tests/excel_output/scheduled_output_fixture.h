#pragma once
// Output runs of scheduled jobs as the tests drive them: the window's settings as a job's
// session file gives them, run on the job's own connection with the unattended prompter,
// and the saved workbook read back by openpyxl (and msoffcrypto for a password).
#include <gtest/gtest.h>

#include <functional>

#include "excel/OutputRun.h"
#include "platform/spreadsheet/Model.h"
#include "excel_output/excel_output_fixture.h"

namespace {

// Every cell's value and number format, merged ranges and print areas, per sheet.
const char* const kFullReader = R"(
import sys, openpyxl, io
path = sys.argv[1]
password = None
if '|' in path:
    path, password = path.split('|', 1)
data = open(path, 'rb')
if password is not None:
    import msoffcrypto
    office = msoffcrypto.OfficeFile(data)
    office.load_key(password=password)
    out = io.BytesIO()
    office.decrypt(out)
    out.seek(0)
    data = out
wb = openpyxl.load_workbook(data)
for ws in wb.worksheets:
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                v = c.value
                if isinstance(v, float) and v.is_integer(): v = int(v)
                print(f"{ws.title}!{c.coordinate}\t{v}")
                print(f"{ws.title}!{c.coordinate}:fmt\t{c.number_format}")
            if c.fill is not None and c.fill.fill_type:
                print(f"{ws.title}!{c.coordinate}:style\t{c.fill.fill_type} {c.fill.fgColor.rgb} {c.font.b}")
    print(f"{ws.title}:merged\t" + ",".join(sorted(str(m) for m in ws.merged_cells.ranges)))
    print(f"{ws.title}:print\t{ws.print_area}")
print("sheets\t" + ",".join(ws.title for ws in wb.worksheets))
)";

// A cell of the sheet (not a format or style line) holds value.
inline bool HasValue(const std::map<std::string, std::string>& cells, const std::string& sheet, const std::string& value) {
  for (const auto& [key, v] : cells)
    if (key.rfind(sheet + "!", 0) == 0 && key.find(':') == std::string::npos && v == value) return true;
  return false;
}

struct JobOutcome {
  OutputResult result;
  AnsiString status, exception, stepCode;
  int failed = 0, count = 0;
};

class ScheduledOutput : public ExcelOutput {
 protected:
  void SetUp() override {
    ExcelOutput::SetUp();
    session_.SetSessionName("QmSchedJob");
    db_.SetSessionName("QmSchedJob");
    db_.SetDatabaseName("SchedJob");
    db_.SetAliasName(alias_);
    const char* user = std::getenv("QM_TEST_DB_USER");
    const char* password = std::getenv("QM_TEST_DB_PASSWORD");
    if (!user || !password) GTEST_FAIL() << "The test database's login is not set: run scripts/test.";
    db_.Params.Add(AnsiString("USER NAME=") + user);
    db_.Params.Add(AnsiString("PASSWORD=") + password);
    db_.Open();
    query_.SetSessionName("QmSchedJob");
  }
  void TearDown() override {
    OutputRun::DiscardWorkbook(state_);
    query_.Close();
    db_.Close();
    ExcelOutput::TearDown();
  }
  // The window's settings as a job's session file gives them, on the job's connection.
  OutputSnapshot JobOf(OutputSnapshot s) {
    s.statement.sessionName = "QmSchedJob";
    s.statement.databaseName = "SchedJob";
    return s;
  }
  // One job of a group: the sheet the run loop gives it, whether it ends the group.
  JobOutcome RunJob(OutputSnapshot snap, const std::string& path, bool last, const AnsiString& openPassword = {},
                    const AnsiString& writePassword = {}) {
    state_.SheetNo = state_.ExcelSheetCount + 1;
    snap.layout[LayoutEdit::ReadPassWord] = openPassword;
    snap.layout[LayoutEdit::WritePassWord] = writePassword;
    JobOutcome o;
    o.status = SJ("Excel作成エラー");
    ScheduledJob job;
    job.statusText = &o.status;
    job.exceptionText = &o.exception;
    job.failed = &o.failed;
    job.sessionOpen = &sessionOpen_;
    job.lastOfGroup = last;
    job.endCheck = [this] { return endCheck_; };
    job.progressTail = SJ("  実行スケジュール：「   1」：<job.qmf>");
    OutputWorkspace ws;
    ws.state = &state_;
    ws.query = &query_;
    ws.stepCode = &stepCode_;
    ws.resultRowCount = &o.count;
    ws.countRows = countRows_;
    ws.job = &job;
    ws.now = now_;
    UnattendedPrompter prompter{AnsiString(path)};
    OutputRun run(JobOf(std::move(snap)), prompter, ws, 'C');
    run.OnProgress = [this](int, int, const AnsiString& text, bool repaint) {
      progress_ = text;
      EXPECT_FALSE(repaint);
      if (onProgress_) onProgress_();
    };
    o.result = run.Run();
    o.stepCode = stepCode_;
    EXPECT_TRUE(prompter.Entries().empty()) << prompter.StatusText();  // nothing asked or told
    EXPECT_FALSE(query_.Active());
    return o;
  }
  std::map<std::string, std::string> ReadAll(const std::string& path, const std::string& password = {}) {
    return xltest::ReadPairs(xltest::RunPython(kFullReader, password.empty() ? path : path + "|" + password));
  }
  // The table of most tests: two cities, amounts summed per city and in total.
  void CityTable() {
    Table("qmxl_city", "id INT, city VARCHAR(10), amount DECIMAL(10,2)",
          "(1, 'tokyo', 10.5), (2, 'tokyo', 20), (3, 'osaka', 5.25), (4, 'osaka', 7)");
    SelectTable("qmxl_city");
    Item(1, "id");
    Item(2, "city");
    Item(3, "amount", PlainCode("101") + *GroupCode("103", 36) + PlainCode("004"), "city******,");
  }
  OutputSnapshot NamedSheet(const char* utf8Name) {
    OutputSnapshot s = X().TakeSnapshot();
    s.layout[LayoutSwitch::SheetName] = true;
    s.layout[LayoutEdit::SheetName] = xltest::J(utf8Name);
    return s;
  }

  TSession session_;
  TDatabase db_;
  TQuery query_;
  ExcelEngineState state_;
  AnsiString stepCode_, progress_;
  int sessionOpen_ = 0;
  bool endCheck_ = true;
  std::function<int(const TStringList&)> countRows_;
  std::function<TDateTime()> now_;  // the run's clock; unset: the system clock
  std::function<void()> onProgress_;  // also told of each progress the job reports
};

}  // namespace
