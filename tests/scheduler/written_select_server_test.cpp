// Scheduled CSV and Excel jobs send their SELECT as the user wrote it, as the main window
// does: operators, typed literals, user variables and modifiers that the analysis cuts
// into items reach the server whole, and a query the analysis gives no select list of
// (no FROM, WITH, a parenthesised first SELECT) runs as written. Each job's file is the
// main window's export of the same statement, byte for byte, and each workbook holds the
// rows the server gives. Against PostgreSQL and MariaDB.
#include "core/CsvTransfer.h"
#include "platform/spreadsheet/sheet_support.h"
#include "run_engine_support.h"

namespace qm::scheduler::test {
namespace {

using qm::ui::DialogScript;

struct Query {
  const char* title;
  std::string sql;
  // The workbook's rows, values joined by ",", NULL or an empty text as nothing.
  std::vector<std::string> cells;
  // Its captions, joined so; not looked at when empty (an item without an alias is
  // headed as each server names it).
  std::string captions;
};

class WrittenSelect : public RunEngineTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    RunEngineTest::SetUp();
    Use(GetParam());
    if (HasFatalFailure()) return;
    pg_ = Is("QmTestPg");
    t_ = std::string(Table(pg_ ? "written_pg" : "written_maria", "id INTEGER, v VARCHAR(10)"));
    Exec("INSERT INTO " + t_ + " VALUES (1, 'ab'), (2, 'xy'), (3, NULL)");
    node_ = W().TreeViewDB.Items.Add(nullptr, alias_);
    DM().CurrentDatabaseNode = node_;
    DM().ReadAliasDriverName(node_);
    DM().LineBreak = "\r\n";
  }
  void TearDown() override {
    DM().Query_Main.Close();
    DM().Query_Excel_Out.Close();
    RunEngineTest::TearDown();
  }
  // The statement run in the main window's SQL tab and its result exported as CSV, with
  // the header line, as the job writes it.
  std::string WindowCsv(const std::string& sql, const std::string& name) {
    DialogScript none;
    W().Memo_SQL->SetText(qm::rtl::Utf8ToCp932(sql));
    DM().AnalyzeSelect();
    if (DM().StatementKind == 1) {
      DM().DataCount_Flg = 1;
      DM().OpenAnalyzedSelect();
    } else {
      EXPECT_TRUE(DM().RunSqlText());
    }
    EXPECT_TRUE(DM().Query_Main.Active()) << sql;
    if (!DM().Query_Main.Active()) return "<not run>";
    qm::core::ExportDataSetCsv(DM().Query_Main, Out(name), {",", true});
    DM().Query_Main.Close();
    return ReadBytes(Out(name));
  }
  // The cells of the workbook's one sheet from row 4 on, by coordinate.
  std::map<std::string, std::string> Cells(const std::string& path) {
    std::map<std::string, std::string> cells;
    if (!FileExists(path)) return cells;
    for (const auto& [key, value] : sheettest::CellValues(path)) {
      const std::string at = key.substr(key.find('!') + 1);
      size_t digits = at.find_first_of("0123456789");
      if (digits != std::string::npos && std::stoi(at.substr(digits)) >= 4) cells[at] = value;
    }
    return cells;
  }
  // Each case once as a CSV job and once as an Excel job in one run: the CSV file is the
  // main window's export of the statement, the workbook's rows are the case's.
  void RunAndCompare(const std::vector<Query>& cases);

  bool pg_ = false;
  std::string t_;
  TTreeNode* node_ = nullptr;
};

TEST_P(WrittenSelect, ItemsTheAnalysisCutsReachTheServerWhole) {
  const std::string t = t_;
  using R = std::vector<std::string>;
  std::vector<Query> cases = {
      {"a comparison with an alias", "SELECT id > 1 AS b FROM " + t + " ORDER BY id", R{"0", "1", "1"}, "b"},
      {"=", "SELECT id = 2 AS b FROM " + t + " ORDER BY id", R{"0", "1", "0"}, "b"},
      {"<, >= and <>", "SELECT id < 2 AS b, id >= 2 AS c, id <> 1 AS d FROM " + t + " ORDER BY id",
       R{"1,0,0", "0,1,1", "0,1,1"}, "b,c,d"},
      {"a comparison without an alias", "SELECT id > 1 FROM " + t + " ORDER BY id", R{"0", "1", "1"}, ""},
      {"LIKE", "SELECT v LIKE 'a%' AS l FROM " + t + " ORDER BY id", R{"1", "0", ""}, "l"},
      {"BETWEEN", "SELECT id BETWEEN 1 AND 2 AS b FROM " + t + " ORDER BY id", R{"1", "1", "0"}, "b"},
      {"IS NULL", "SELECT v IS NULL AS b FROM " + t + " ORDER BY id", R{"0", "0", "1"}, "b"},
      {"IN", "SELECT id IN (1, 2) AS b FROM " + t + " ORDER BY id", R{"1", "1", "0"}, "b"},
  };
  // PostgreSQL writes these booleans as psql does, t and f.
  if (pg_)
    for (Query& q : cases)
      for (std::string& row : q.cells)
        for (char& c : row) c = c == '1' ? 't' : c == '0' ? 'f' : c;
  if (pg_) {
    cases.push_back({"interval literal", "SELECT interval '1 day' AS iv, id FROM " + t + " ORDER BY id",
                     R{"1 day,1", "1 day,2", "1 day,3"}, "iv,id"});
    cases.push_back({"date literal", "SELECT date '2024-01-02' AS d, id FROM " + t + " ORDER BY id",
                     R{"2024-01-02 00:00:00,1", "2024-01-02 00:00:00,2", "2024-01-02 00:00:00,3"}, "d,id"});
    cases.push_back({"timestamp literal", "SELECT timestamp '2024-01-02 03:04:05' AS ts, id FROM " + t + " ORDER BY id",
                     R{"2024-01-02 03:04:05,1", "2024-01-02 03:04:05,2", "2024-01-02 03:04:05,3"}, "ts,id"});
  } else {
    // An invalid date gives NULL on the server, with a warning.
    cases.push_back({"INTERVAL arithmetic", "SELECT '2024-02-30' + INTERVAL 1 DAY AS d, id FROM " + t + " ORDER BY id",
                     R{",1", ",2", ",3"}, "d,id"});
    cases.push_back({"INTERVAL arithmetic on a valid date",
                     "SELECT '2024-02-28' + INTERVAL 1 DAY AS d, id FROM " + t + " ORDER BY id",
                     R{"2024-02-29 00:00:00,1", "2024-02-29 00:00:00,2", "2024-02-29 00:00:00,3"}, "d,id"});
    cases.push_back({"a user variable",
                     "SELECT @n := @n + 1 AS rn, id FROM (SELECT id FROM " + t +
                         " ORDER BY id LIMIT 10) AS s, (SELECT @n := 0) AS z",
                     R{"1,1", "2,2", "3,3"}, "rn,id"});
    cases.push_back({"SQL_CALC_FOUND_ROWS", "SELECT SQL_CALC_FOUND_ROWS id FROM " + t + " ORDER BY id", R{"1", "2", "3"}, "id"});
  }
  RunAndCompare(cases);
}

TEST_P(WrittenSelect, QueriesWithoutAListToSplitRunAsWritten) {
  const std::string t = t_;
  using R = std::vector<std::string>;
  const std::vector<Query> cases = {
      {"no FROM", "SELECT 1 AS a", R{"1"}, "a"},
      {"an empty text", "SELECT ''", R{""}, ""},
      {"no FROM, over lines", "SELECT 1 AS a,\n       'x' AS b", R{"1,x"}, "a,b"},
      {"no FROM, a final ;", "SELECT 2 AS a;", R{"2"}, "a"},
      {"WITH", "WITH c AS (SELECT id, v FROM " + t + " WHERE id > 1)\nSELECT id, v FROM c ORDER BY id", R{"2,xy", "3,"}, "id,v"},
      {"a parenthesised first SELECT",
       "(SELECT id FROM " + t + " WHERE id = 1) UNION ALL (SELECT id FROM " + t + " WHERE id = 3)", R{"1", "3"}, "id"},
  };
  RunAndCompare(cases);
}

// A text that runs over lines keeps its blanks at the line ends, in the main window's
// run and in a job alike.
TEST_P(WrittenSelect, ATextOverLinesReachesTheServerAsWritten) {
  const std::string sql = "SELECT id,\n  'a  \n   b' AS x\nFROM " + t_ + "\nWHERE id = 1";
  SetRows({{"lines.qmf", Out("lines.csv"), Export(sql)}});
  {
    DialogScript none;
    RunNow(false);
    EXPECT_TRUE(none.Seen().empty());
  }
  EXPECT_EQ(Status(1), SJ("正常終了")) << Status(1);
  // The line break inside the text is the one line break of both.
  const std::string job = ReadBytes(Out("lines.csv"));
  EXPECT_EQ(job, "id,x\r\n1,a  \n   b\r\n");
  EXPECT_EQ(job, WindowCsv(sql, "lines-window.csv"));
}

void WrittenSelect::RunAndCompare(const std::vector<Query>& cases) {
  std::vector<Row> rows;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string n = std::to_string(i);
    const int items = static_cast<int>(std::count(cases[i].cells[0].begin(), cases[i].cells[0].end(), ',')) + 1;
    rows.push_back({"csv" + n + ".qmf", Out("job" + n + ".csv"), Export(cases[i].sql)});
    rows.push_back({"xl" + n + ".qmf", Out("job" + n + ".xlsx"), Book(cases[i].sql, items)});
  }
  SetRows(rows);
  {
    DialogScript none;
    RunNow(false);
    EXPECT_TRUE(none.Seen().empty());
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].title);
    const std::string n = std::to_string(i);
    const int csvRow = static_cast<int>(2 * i + 1), xlRow = csvRow + 1;
    EXPECT_EQ(Status(csvRow), SJ("正常終了")) << Status(csvRow);
    EXPECT_EQ(Status(xlRow), SJ("正常終了")) << Status(xlRow);
    const std::string job = ReadBytes(Out("job" + n + ".csv"));
    const std::string window = WindowCsv(cases[i].sql, "window" + n + ".csv");
    EXPECT_EQ(job, window);
    // The lines written, the header's with them.
    EXPECT_EQ(Trim(Count(csvRow)), IntToStr(static_cast<int>(cases[i].cells.size() + 1)));
    EXPECT_EQ(Trim(Count(xlRow)), IntToStr(static_cast<int>(cases[i].cells.size())));
    // The rows from row 5, column B, on, as the server gave them.
    const auto book = Cells(Out("job" + n + ".xlsx"));
    const int items = static_cast<int>(std::count(cases[i].cells[0].begin(), cases[i].cells[0].end(), ',')) + 1;
    std::vector<std::string> written;
    for (size_t r = 0; r < cases[i].cells.size() + 1; ++r) {
      std::string line;
      for (int c = 0; c < items; ++c) {
        const std::string at = std::string(1, static_cast<char>('B' + c)) + std::to_string(5 + r);
        line += (c ? "," : "") + (book.count(at) ? book.at(at) : std::string());
      }
      written.push_back(line);
    }
    std::vector<std::string> expected = cases[i].cells;
    expected.push_back(std::string(static_cast<size_t>(items - 1), ','));  // nothing after the last row
    EXPECT_EQ(written, expected);
    // The captions, in row 4 over the rows: each aliased item under its alias as the
    // server names it, whatever the analysis made of the item.
    std::string captions;
    for (int c = 0; c < items; ++c) {
      const std::string at = std::string(1, static_cast<char>('B' + c)) + "4";
      captions += (c ? "," : "") + (book.count(at) ? book.at(at) : std::string());
    }
    if (!cases[i].captions.empty()) {
      EXPECT_EQ(captions, cases[i].captions);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, WrittenSelect, ::testing::Values("QmTestPg", "QmTestMaria"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param) == "QmTestPg" ? "Pg" : "Maria";
                         });

}  // namespace
}  // namespace qm::scheduler::test
