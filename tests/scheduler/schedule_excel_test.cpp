// Schedules of Excel jobs run on the fake clock against PostgreSQL and MariaDB: group
// rows and totals read back by LibreOffice against the database's sums, workbook groups
// (one workbook a run of rows with one output path, saved once with its passwords, ended
// by a row of another kind, given up when a member fails), and no box during the run.
#include "excel/FormatCodes.h"
#include "excel/OutputRun.h"
#include "platform/spreadsheet/sheet_support.h"
#include "run_engine_support.h"

namespace qm::scheduler::test {
namespace {

using qm::ui::DialogScript;

// Sheets, and the cells of each as "sheet!A1<TAB>value"; path|password decrypts first.
const char* const kReader = R"(
import sys, io, openpyxl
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
print("sheets\t" + ",".join(ws.title for ws in wb.worksheets))
for ws in wb.worksheets:
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                v = c.value
                if isinstance(v, float) and v.is_integer(): v = int(v)
                print(f"{ws.title}!{c.coordinate}\t{v}")
)";

class ScheduledExcelRuns : public RunEngineTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    RunEngineTest::SetUp();
    Use(GetParam());
    if (HasFatalFailure()) return;
    // A table of each test: the tests of one server may run at the same time.
    std::string stem = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    stem = stem.substr(0, stem.find('/'));
    for (char& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    table_ = Table("sx_" + stem.substr(0, 40), "id INT, city VARCHAR(10), amount DECIMAL(10,2)");
    Exec("INSERT INTO " + table_ +
         " VALUES (1, 'tokyo', 10.5), (2, 'tokyo', 20), (3, 'osaka', 5.25), (4, 'osaka', 7), (5, 'nagoya', 1.75)");
  }
  // An Excel job of the table's rows (of one city, or all), amounts summed per city and in
  // total, on a named sheet.
  JobFile Book(const std::string& where, const std::string& sheet, const std::string& read = {},
               const std::string& write = {}) {
    JobFile j{"1",
              {"SELECT id, city, amount FROM " + std::string(table_) + (where.empty() ? "" : " WHERE " + where) +
               " ORDER BY city, id"},
              {{"DATAFASTCOL", "2"},
               {"DATAFASTROW", "4"},
               {"KOUMOKUNAME", "TRUE"},
               {"MAKEDATEFLG", "FALSE"},
               {"TITLEFLG", "FALSE"},
               {"SHEETFLG", "TRUE"},
               {"SHEETNAME", sheet},
               {"TITLEBACKCOLOR", "15"},
               {"TITLEFONTCOLOR", "1"}},
              read,
              write,
              {}};
    const std::string formats = qm::rtl::Cp932ToUtf8(qm::excel::PlainCode("101") + *qm::excel::GroupCode("103", 36));
    j.columns = {"@@@@@@@@", "@@@@@@@@", "@@" + formats + "@@city******,@@@@"};
    return j;
  }
  std::map<std::string, std::string> Read(const std::string& path, const std::string& password = {}) {
    return sheettest::ReadPairs(sheettest::RunPython(kReader, password.empty() ? path : path + "|" + password));
  }
  double DbSum(const std::string& where) {
    const std::vector<AnsiString> r =
        Select("SELECT SUM(amount) FROM " + table_ + (where.empty() ? AnsiString() : AnsiString(" WHERE " + where)));
    return r.empty() ? -1 : std::stod(r[0]);
  }
  AnsiString table_;
};

TEST_P(ScheduledExcelRuns, GroupsOfRowsWriteOneWorkbookEachSavedOnce) {
  DialogScript none;
  const std::string old = "old workbook";
  WriteBytes(Out("e.xlsx"), old);
  SetRows({
      {"tokyo.qmf", Out("a.xlsx"), Book("city = 'tokyo'", "東京", "Hiraku-1", "wr")},
      {"osaka.qmf", Out("a.xlsx"), Book("city = 'osaka'", "大阪", "Hiraku-1", "wr")},
      {"all.qmf", Out("b"), Book("", "全件")},
      // A row of another kind between two Excel rows of one path ends the first group.
      {"x.qmf", Out("d.xlsx"), Book("city = 'tokyo'", "X")},
      {"stmt.qmf", Out("d.xlsx"), Statement("SELECT 1 FROM " + std::string(table_) + " WHERE id = 1")},
      {"y.qmf", Out("d.xlsx"), Book("city = 'osaka'", "Y")},
      // A failing member gives its group up; the next row of the path starts anew.
      {"e1.qmf", Out("e.xlsx"), Book("city = 'tokyo'", "E1")},
      {"e2.qmf", Out("e.xlsx"), Book("city = 'nowhere'", "E2"), false},
      {"e3.qmf", Out("e.xlsx"), Book("city = 'nagoya'", "E3")},
      // Paths differing only in case are two files.
      {"f.qmf", Out("f.xlsx"), Book("city = 'tokyo'", "f")},
      {"F.qmf", Out("F.xlsx"), Book("city = 'osaka'", "F")},
  });
  RunNow(false);
  EXPECT_TRUE(none.Seen().empty()) << none.Seen().front().text;
  EXPECT_TRUE(notices_.seen.empty());

  for (int r : {1, 2, 3, 4, 5, 6, 9, 10, 11}) EXPECT_EQ(Status(r), SJ("正常終了")) << r;
  EXPECT_EQ(Count(1), "      2");
  EXPECT_EQ(Count(3), "      5");

  // One workbook of two sheets, opened with its password.
  const auto a = Read(Out("a.xlsx"), "Hiraku-1");
  EXPECT_EQ(a.at("sheets"), "東京,大阪");
  EXPECT_EQ(a.at("東京!C5"), "tokyo");
  EXPECT_EQ(a.at("大阪!C5"), "osaka");

  // The table with a group row per city and the total, as LibreOffice computes them.
  sheettest::TempDir lo;
  const std::map<std::string, std::string> shown = sheettest::LibreOfficeCsv(Out("b.xlsx"), lo);
  ASSERT_EQ(shown.count("全件"), 1u);
  const sheettest::CsvGrid g = sheettest::ParseCsv(shown.at("全件"));
  // Rows (from 0): 3 item names, then nagoya 1 record + group, osaka 2 + group, tokyo 2 + group, total.
  EXPECT_EQ(sheettest::At(g, 3, 1), "id");
  EXPECT_DOUBLE_EQ(std::stod(sheettest::At(g, 5, 3)), DbSum("city = 'nagoya'"));
  EXPECT_DOUBLE_EQ(std::stod(sheettest::At(g, 8, 3)), DbSum("city = 'osaka'"));
  EXPECT_DOUBLE_EQ(std::stod(sheettest::At(g, 11, 3)), DbSum("city = 'tokyo'"));
  EXPECT_DOUBLE_EQ(std::stod(sheettest::At(g, 12, 3)), DbSum(""));

  // The row of another kind saved X's workbook; Y's replaced it as a workbook of its own.
  EXPECT_EQ(Read(Out("d.xlsx")).at("sheets"), "Y");

  // E1's sheet went with the failed group: its row says so and counts as failed.
  EXPECT_EQ(G().Cell(kJobState, 7), kStateFailed);
  EXPECT_NE(Status(7).find(SJ("保存されませんでした")), AnsiString::npos) << Status(7);
  EXPECT_EQ(G().Cell(kJobState, 8), kStateFailed);
  EXPECT_EQ(Read(Out("e.xlsx")).at("sheets"), "E3");
  EXPECT_EQ(S().StatusBar1.SimpleText(), SJ("スケジュール終了〔エラー件数 2〕"));

  EXPECT_EQ(Read(Out("f.xlsx")).at("sheets"), "f");
  EXPECT_EQ(Read(Out("F.xlsx")).at("sheets"), "F");
  EXPECT_EQ(S().ExcelSessionOpen, 0);
  EXPECT_FALSE(S().ExcelState.ExcelServer.Assigned());
}

TEST_P(ScheduledExcelRuns, OutputAndTemplateFailuresGiveTheirStatusAndTheRunGoesOn) {
  DialogScript none;
  JobFile templated = Book("", "T");
  templated.keys.push_back({"PATTERNFILE", Out("missing-template.xlsx")});
  SetRows({
      {"locked.qmf", dir_ + "/no-such-folder/a.xlsx", Book("", "A")},
      {"blank.qmf", "", Book("", "B")},
      {"templated.qmf", Out("t.xlsx"), templated},
      {"after.qmf", Out("after.xlsx"), Book("city = 'tokyo'", "after")},
  });
  RunNow(false);
  EXPECT_TRUE(none.Seen().empty());
  const AnsiString failed = SJ("エクセル作成中にエラーが発生しました。：");
  EXPECT_EQ(Status(1).rfind(failed, 0), 0u) << Status(1);
  EXPECT_EQ(Status(2), SJ("保存先エラー"));
  EXPECT_EQ(Status(3).rfind(failed, 0), 0u) << Status(3);
  EXPECT_NE(Status(3).find("  CMB_250007"), AnsiString::npos) << Status(3);
  for (int r : {1, 2, 3}) EXPECT_EQ(G().Cell(kJobState, r), kStateFailed) << r;
  EXPECT_EQ(Status(4), SJ("正常終了"));
  EXPECT_EQ(Read(Out("after.xlsx")).at("sheets"), "after");
  EXPECT_FALSE(FileExists(Out("t.xlsx")));
}

// The job's steps are painted as they begin: the query's open, the writing. These
// servers' drivers read a result whole, so the job counts the rows its own run reads:
// no count step comes first, and the open names no total.
TEST_P(ScheduledExcelRuns, EachStepOfAnExcelJobIsShownAsItBegins) {
  SetRows({{"tokyo.qmf", Out("p.xlsx"), Book("city = 'tokyo'", "P")}});
  ShowExposed();
  PaintRecorder rec(S());
  RunNow(false);
  ASSERT_EQ(Status(1), SJ("正常終了"));
  EXPECT_LT(rec.Find(SJ("Excelﾃﾞｰﾀ件数取得中…")), 0);
  const int opening = rec.Find(SJ("Excelﾃﾞｰﾀ抽出中…  実行スケジュール："));
  const int writing = rec.Find(SJ("Excelﾃﾞｰﾀ作成中… ["), opening);
  ASSERT_GE(opening, 0);
  EXPECT_GT(writing, opening);
  EXPECT_EQ(rec.paints[static_cast<size_t>(opening)].lime, "1");
  EXPECT_NE(rec.paints[static_cast<size_t>(opening)].text.find("<tokyo.qmf>"), AnsiString::npos);
  ASSERT_GE(writing, 0);
  EXPECT_NE(rec.paints[static_cast<size_t>(writing)].text.find("/2]"), AnsiString::npos)
      << rec.paints[static_cast<size_t>(writing)].text;
}

// The writing is painted once, as it begins: the window is not repainted every few
// records while the run holds the loop; the job's row, drawn when it ends, shows the last
// record's text.
TEST_P(ScheduledExcelRuns, TheWritingIsPaintedAsItBeginsNotEveryFewRecords) {
  std::string rows;
  for (int id = 6; id <= 125; ++id) rows += (rows.empty() ? "(" : ", (") + std::to_string(id) + ", 'kobe', 1)";
  Exec("INSERT INTO " + table_ + " VALUES " + rows);
  SetRows({{"all.qmf", Out("all.xlsx"), Book("", "All")}});
  ShowExposed();
  PaintRecorder rec(S());
  RunNow(false);
  ASSERT_EQ(Status(1), SJ("正常終了"));
  const AnsiString writing = SJ("Excelﾃﾞｰﾀ作成中… [");
  std::vector<AnsiString> painted;
  for (int i = rec.Find(writing); i >= 0; i = rec.Find(writing, i + 1)) {
    const AnsiString& text = rec.paints[static_cast<size_t>(i)].text;
    const AnsiString records = text.substr(writing.size(), text.find(']') - writing.size());
    if (painted.empty() || painted.back() != records) painted.push_back(records);
  }
  EXPECT_EQ(painted, (std::vector<AnsiString>{"1/125", "125/125"}));
}

// An output of the settings window that waits on its question while the night's job is
// due: the job runs on its own state and writes its workbook; the window's output then
// goes on with its own sheet name.
TEST_P(ScheduledExcelRuns, AJobRunsWhileTheWindowsOutputWaitsOnItsUser) {
  DialogScript none;
  SetRows({{"night.qmf", Out("night.xlsx"), Book("city = 'osaka'", "夜")}});
  class Waiting : public qm::excel::UnattendedPrompter {
   public:
    using UnattendedPrompter::UnattendedPrompter;
    std::function<void()> whileAsked;
    bool Confirm(const AnsiString& text) override {
      if (whileAsked) whileAsked();
      return UnattendedPrompter::Confirm(text);
    }
  } box(AnsiString(Out("window.xlsx")));
  // The window's output as the settings window makes it: on the data module's engine
  // state and the sheet name and pattern keys both outputs use.
  qm::excel::OutputSnapshot snap;
  snap.layout.Items.SetCell(qm::excel::kItemName, 1, "id");
  snap.layout[qm::excel::LayoutSwitch::SheetName] = true;
  snap.layout[qm::excel::LayoutEdit::SheetName] = SJ("窓");
  snap.statement.sqlTextState = 1;
  snap.statement.tableName = table_;
  snap.statement.databaseName = alias_;
  snap.statement.driverName = driver_;
  qm::excel::OutputWorkspace ws;
  ws.state = &DM().ExcelState;
  ws.outputSheetName = &S().OutputSheetName;
  ws.patternKeys = {&S().DatePatternKey, &S().CurrencyPatternKey, &S().PercentPatternKey, &S().NumberPatternKey,
                    &S().PositionPatternKey};
  box.whileAsked = [&] {
    EXPECT_EQ(S().OutputSheetName, SJ("窓"));
    RunNow(false);
  };
  qm::excel::OutputRun window(std::move(snap), box, ws, 'P');
  const qm::excel::OutputResult r = window.Run();
  EXPECT_TRUE(none.Seen().empty());
  // The job was not refused as busy: it wrote its workbook.
  EXPECT_EQ(Status(1), SJ("正常終了")) << Status(1);
  EXPECT_EQ(Count(1), "      2");
  EXPECT_EQ(Read(Out("night.xlsx")).at("sheets"), "夜");
  // The window's output ended as it would have alone, on its own sheet name.
  ASSERT_TRUE(r.written()) << r.stepCode << " " << box.StatusText();
  const auto w = Read(Out("window.xlsx"));
  EXPECT_EQ(w.at("sheets"), "窓");
  EXPECT_EQ(w.at("窓!B4"), "id");
  EXPECT_EQ(w.count("窓!B9"), 1u);  // the five records
}

// The creation time a job writes into its sheet is the schedule's clock's, as its start is.
TEST_P(ScheduledExcelRuns, TheCreationTimeIsTheSchedulesClock) {
  DialogScript none;
  JobFile dated = Book("city = 'tokyo'", "D");
  for (auto& [key, value] : dated.keys)
    if (key == "MAKEDATEFLG") value = "TRUE";
  dated.keys.push_back({"MAKEDATECOL", "1"});
  dated.keys.push_back({"MAKEDATEROW", "1"});
  SetRows({{"dated.qmf", Out("dated.xlsx"), dated}});
  clock_.Set(2031, 4, 5, 6, 7);
  RunNow(false);
  ASSERT_EQ(Status(1), SJ("正常終了")) << Status(1);
  const auto book = Read(Out("dated.xlsx"));
  ASSERT_EQ(book.count("D!A1"), 1u);
  EXPECT_EQ(book.at("D!A1").substr(0, 16), "2031/04/05 06:07");
}

INSTANTIATE_TEST_SUITE_P(Servers, ScheduledExcelRuns, ::testing::Values("QmTestPg", "QmTestMaria"));

}  // namespace
}  // namespace qm::scheduler::test

