// An unattended run of a saved schedule of statement, CSV export, CSV import and
// failing jobs against PostgreSQL and MariaDB: the files and tables checked with SQL,
// the grid and the run log read back, and the export compared with the main window's.
#include "core/CsvTransfer.h"
#include "core/client_rows.h"
#include "run_engine_support.h"
#include "scheduler/ScheduleFile.h"

namespace qm::scheduler::test {
namespace {

class ServerRunTest : public RunEngineTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    RunEngineTest::SetUp();
    Use(GetParam());
  }
};

TEST_P(ServerRunTest, ASavedScheduleRunsUnattended) {
  const std::string tag = Is("QmTestPg") ? "pg" : "maria";
  const AnsiString src = Table("src_" + tag, "id INTEGER, name VARCHAR(40), amount DECIMAL(10,2), day DATE");
  const AnsiString dst = Table("dst_" + tag, "id INTEGER, name VARCHAR(40), amount DECIMAL(10,2), day DATE");
  Exec("INSERT INTO " + src + " VALUES (1, 'one', 1.50, '2025-03-01'), (2, NULL, -2.25, '2025-03-02'), " +
       "(3, '" + Cp("三番目") + "', 0, NULL)");
  const std::string select = "SELECT id, name, amount, day FROM " + src + " ORDER BY id";
  SetRows({{"add.qmf", "", Statement("INSERT INTO " + src + " VALUES (4, 'four', 12.50, '2025-03-10')")},
           {"header.qmf", Out("a.csv"), Export(select)},
           {"tabs.qmf", Out("b.txt"), Export(select, "#9", false)},
           {"load.qmf", Out("b.txt.csv"), Import(dst, "/nowhere/else.csv", "#9", "0")},
           {"broken.qmf", "", Statement("UPDATE qmrun_missing_" + tag + " SET x = 1")},
           {"copy.qmf", Out("c.csv"), Export("SELECT id, name, amount, day FROM " + dst + " ORDER BY id")},
           {"touch.qmf", "", Statement("UPDATE " + dst + " SET name = 'x' WHERE id = 1")}});
  // Saved and read back as a schedule file; its rows need their login again.
  TStringList lines;
  ScheduleFileLines(G(), false, lines);
  const AnsiString qms = File("run.qms");
  SaveLinesReplacing(lines, qms);
  ASSERT_FALSE(S().LoadScheduleFile(qms));
  ASSERT_GE(G().RowCount(), 8);
  EXPECT_EQ(S().StopOnError, 0);
  for (int r = 1; r <= 7; ++r) {
    EXPECT_EQ(G().Cell(kJobState, r), kStateLoginUnchecked);
    G().SetCell(kJobUser, r, user_);
    G().SetCell(kJobPassword, r, password_);
    G().SetCell(kJobAlias, r, alias_);
    G().SetCell(kJobState, r, "");
  }
  qm::ui::DialogScript none;
  clock_.Set(2025, 3, 10, 22, 15, 30);
  RunNow(false);

  const char* statuses[] = {"正常終了", "正常終了", "正常終了", "正常終了", "", "正常終了", "正常終了"};
  const char* counts[] = {"      0", "      5", "      4", "      4", "", "      5", "      0"};
  // The failed statement's status carries the server's message, which names the table.
  const AnsiString broken = Status(5);
  EXPECT_EQ(broken.substr(0, Cp("SQL実行時エラー <<").size()), Cp("SQL実行時エラー <<")) << broken;
  EXPECT_NE(broken.find("qmrun_missing_" + tag), AnsiString::npos) << broken;
  EXPECT_EQ(broken.substr(broken.size() - Cp(">> CES_270012").size()), Cp(">> CES_270012")) << broken;
  EXPECT_EQ(broken.find('\n'), AnsiString::npos);
  for (int r = 1; r <= 7; ++r) {
    SCOPED_TRACE(r);
    if (r != 5) {
      EXPECT_EQ(Status(r), Cp(statuses[r - 1]));
    }
    EXPECT_EQ(Count(r), counts[r - 1]);
    EXPECT_EQ(G().Cell(kJobStart, r), "2025/03/10 22:15:30");
    EXPECT_EQ(G().Cell(kJobEnd, r), "2025/03/10 22:15:30");
  }
  EXPECT_EQ(S().RunErrorCount, 1);
  EXPECT_TRUE(none.Seen().empty());
  EXPECT_TRUE(notices_.seen.empty());

  // The table holds what the file held, NULLs as NULLs; the last job changed it after.
  const std::vector<AnsiString> srcRows = Select("SELECT id, name, amount, day FROM " + src + " ORDER BY id");
  std::vector<AnsiString> dstRows = Select("SELECT id, name, amount, day FROM " + dst + " ORDER BY id");
  ASSERT_EQ(dstRows.size(), 4u);
  EXPECT_EQ(dstRows[0].substr(0, 4), "1|x|");
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(dstRows[i], srcRows[i]);
  EXPECT_EQ(Select("SELECT COUNT(*) FROM " + dst + " WHERE name IS NULL"), std::vector<AnsiString>{"1"});

  const std::string a = ReadBytes(Out("a.csv")), b = ReadBytes(Out("b.txt.csv")), c = ReadBytes(Out("c.csv"));
  EXPECT_EQ(a.substr(0, 22), "id,name,amount,day\r\n1,");
  EXPECT_NE(a.find("\r\n2,,-2.25,"), std::string::npos);
  EXPECT_NE(a.find(Cp("\r\n3,三番目,0.00,\r\n")), std::string::npos) << a;
  EXPECT_EQ(std::count(b.begin(), b.end(), '\t'), 12);
  EXPECT_FALSE(FileExists(Out("b.txt")));
  // The copy's first row was exported before the last job changed it.
  EXPECT_EQ(c, a);

  // The main window's export of the same rows writes the same bytes.
  DM().Query_Main.SetSessionName("SessionDB");
  DM().Query_Main.SetDatabaseName(alias_);
  DM().Query_Main.SQL.Clear();
  DM().Query_Main.SQL.Add(select);
  DM().Query_Main.Open();
  qm::core::ExportDataSetCsv(DM().Query_Main, Out("interactive.csv"), {",", true});
  DM().Query_Main.Close();
  EXPECT_EQ(ReadBytes(Out("interactive.csv")), a);

  // The log read back: the header and one record per row, as the grid shows them.
  const std::string log = ReadBytes(S().LastRunLogPath);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 8);
  for (int r = 1; r <= 7; ++r)
    EXPECT_NE(log.find(Cp("スケジュール番号:「") + std::to_string(r) + Cp("」@/ファイル名：「") + G().Cell(kJobFile, r) + Cp("」")),
              std::string::npos)
        << r;
  EXPECT_NE(log.find(Cp("レコード数：「5」@/ステータス：「正常終了」")), std::string::npos);
  EXPECT_NE(log.find(Cp("ステータス：「") + broken + Cp("」")), std::string::npos);
}

// Doubles and reals in a CSV job's file, the main window's export of the same statement
// and its grid as the server's client writes them: "100000", not "1e+05"; a MariaDB
// FLOAT(7,4) with its four decimals.
TEST_P(ServerRunTest, FloatingValuesAreWrittenAsTheClientWritesThem) {
  const bool pg = Is("QmTestPg");
  const AnsiString t = Table(pg ? "floats_pg" : "floats_maria",
                             pg ? "id INTEGER, d DOUBLE PRECISION, r REAL" : "id INTEGER, d DOUBLE, r FLOAT, f74 FLOAT(7,4)");
  Exec("INSERT INTO " + t +
       (pg ? " VALUES (1, 100000, 100000), (2, 1e15, 1e6), (3, 0.0001, 0.1), (4, 1e-05, 1e-05), (5, 'NaN', '-Infinity')"
           : " VALUES (1, 100000, 100000, 1.5), (2, 1e15, 1e6, 0.1), (3, 0.0001, 0.1, 0), (4, 1e-05, 1e-05, -2.25), "
             "(5, 1e-7, 1234567, 999.9999)"));
  const std::string select = "SELECT * FROM " + t + " ORDER BY id";
  std::string expected;
  for (std::string row : clienttest::ClientRows(pg, select, dir_)) {
    std::replace(row.begin(), row.end(), '|', ',');
    expected += row + "\r\n";
  }
  ASSERT_NE(expected.find(pg ? "\r\n2,1e+15,1e+06\r\n" : "\r\n2,1e15,1000000,0.1000\r\n"), std::string::npos) << expected;
  SetRows({{"floats.qmf", Out("floats.csv"), Export(select, ",", false)}});
  qm::ui::DialogScript none;
  RunNow(false);
  EXPECT_EQ(Status(1), Cp("正常終了"));
  EXPECT_EQ(ReadBytes(Out("floats.csv")), expected);

  DM().Query_Main.SetSessionName("SessionDB");
  DM().Query_Main.SetDatabaseName(alias_);
  DM().Query_Main.SQL.Clear();
  DM().Query_Main.SQL.Add(select);
  DM().Query_Main.Open();
  DM().Query_Main.Last();  // every row read, as the grid scrolled to its end
  std::string grid;
  for (int r = 0; r < DM().Query_Main.FetchedRowCount(); ++r) {
    for (int k = 0; k < DM().Query_Main.FieldCount(); ++k)
      grid += (k ? "," : "") + std::string(DM().Query_Main.CellDisplayText(r, k));
    grid += "\r\n";
  }
  EXPECT_EQ(grid, expected);
  qm::core::ExportDataSetCsv(DM().Query_Main, Out("interactive.csv"), {",", false});
  DM().Query_Main.Close();
  EXPECT_EQ(ReadBytes(Out("interactive.csv")), expected);
}

TEST_P(ServerRunTest, AFailedExportKeepsTheOldFileAndAFailedImportTheTable) {
  const std::string tag = Is("QmTestPg") ? "pg" : "maria";
  const AnsiString src = Table("keep_src_" + tag, "id INTEGER, name VARCHAR(10)");
  const AnsiString dst = Table("keep_dst_" + tag, "id INTEGER, name VARCHAR(10)");
  Exec("INSERT INTO " + src + " VALUES (1, 'a'), (2, 'b'), (3, 'c')");
  WriteBytes(Out("old.csv"), "old\r\n");
  // Line 3 has one value too many; trim insert trims every value, the last one too.
  WriteBytes(Out("in.csv"), "id,name\r\n 7 , seven \r\n8,eight,extra\r\n");
  WriteBytes(Out("trim.csv"), "id,name\r\n 7 , seven \r\n8,\r\n");
  // PostgreSQL stops at the row that divides by zero; MariaDB's text of a failed
  // conversion fails too in strict mode, so both fail while the rows are fetched.
  const std::string failing = Is("QmTestPg") ? "SELECT id, 10 / (id - 3) AS q FROM " + src + " ORDER BY id"
                                             : "SELECT id, name FROM " + src + " WHERE id = (SELECT id FROM " + src + ")";
  SetRows({{"fails.qmf", Out("old.csv"), Export(failing)},
           {"bad.qmf", Out("in.csv"), Import(dst, Out("in.csv"), ",", "1", true)},
           {"trim.qmf", Out("trim.csv"), Import(dst, Out("trim.csv"), ",", "1", true)},
           {"wrongext.qmf", Out("in.txt"), Import(dst, Out("in.csv"), ",", "1", true)}});
  WriteBytes(Out("in.txt"), "1,a\r\n");
  RunNow(false);
  EXPECT_EQ(Status(1).substr(0, Cp("CSVファイル出力エラー <<").size()), Cp("CSVファイル出力エラー <<"));
  EXPECT_EQ(ReadBytes(Out("old.csv")), "old\r\n");
  const AnsiString bad = Status(2);
  EXPECT_EQ(bad.substr(0, Cp("CSVファイルインポートエラー <<「3」行目：").size()), Cp("CSVファイルインポートエラー <<「3」行目："))
      << bad;
  EXPECT_NE(bad.find(Cp("テーブルは変更されていません。")), AnsiString::npos) << bad;
  EXPECT_EQ(Status(3), Cp("正常終了"));
  EXPECT_EQ(Count(3), "      2");
  EXPECT_EQ(Select("SELECT id, name FROM " + dst + " ORDER BY id"), (std::vector<AnsiString>{"7|seven", "8|"}));
  EXPECT_EQ(Status(4), Cp("ファイル拡張子がCSVではありませんでした。ファイルの読み出しエラー CIC_350005"));
}

// A statement that gives no rows in a job that writes rows, and a job of a kind this
// program does not know: refused before the statement can run, the row failed.
TEST_P(ServerRunTest, AJobThatCannotRunItsStatementRunsNothing) {
  const std::string tag = Is("QmTestPg") ? "pg" : "maria";
  const AnsiString t = Table("norun_" + tag, "id INTEGER, name VARCHAR(10)");
  const std::vector<AnsiString> rows = {"1|a", "2|b", "3|c"};
  const JobFile book{"1",
                     {},
                     {{"DATAFASTCOL", "2"}, {"DATAFASTROW", "4"}, {"TITLEBACKCOLOR", "15"}, {"TITLEFONTCOLOR", "1"}, {"MAKEDATEFLG", "FALSE"}},
                     "",
                     ""};
  const std::string notSelect = "CSV作成エラー：SQLが抽出（SELECT）文ではないためCSVに出力できません。 CEC_360006";
  const std::string notQuery = "エラー <<Excel作成エラー>> CSS_110005";
  const std::string noKind = "設定ファイルの処理区分（PROCFLG）が不正なため実行できません CES_270008";
  struct Case {
    const char* what;
    JobFile job;
    std::string output;
    std::string status;
  } cases[] = {
      {"delete as an export", Export("DELETE FROM " + t), "x.csv", notSelect},
      {"update as an export", Export("UPDATE " + t + " SET name = 'x'"), "x.csv", notSelect},
      {"delete as a workbook", {}, "x.xlsx", notQuery},
      {"insert as a workbook", {}, "x.xlsx", notQuery},
      {"update of kind 7", {"7", {"UPDATE " + t + " SET name = 'x'"}, {}, "", ""}, "x.csv", noKind},
      {"select of kind 7", {"7", {"SELECT id FROM " + t}, {}, "", ""}, "x.csv", noKind},
  };
  cases[2].job = book;
  cases[2].job.statement = {"DELETE FROM " + t};
  cases[3].job = book;
  cases[3].job.statement = {"INSERT INTO " + t + " VALUES (4, 'd')"};
  for (const bool stop : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (stop ? ", stop on error" : ""));
      Exec("DELETE FROM " + t);
      Exec("INSERT INTO " + t + " VALUES (1, 'a'), (2, 'b'), (3, 'c')");
      WriteBytes(Out(c.output), "kept\r\n");
      // The next row runs (or, stopping, does not).
      SetRows({{"job.qmf", Out(c.output), c.job}, {"after.qmf", Out("after.csv"), Export("SELECT id FROM " + t + " ORDER BY id", ",", false)}});
      qm::ui::DialogScript none;
      RunNow(stop);
      EXPECT_EQ(Status(1), Cp(c.status));
      EXPECT_EQ(G().Cell(kJobState, 1), kStateFailed);
      EXPECT_EQ(Count(1), "");
      EXPECT_EQ(S().RunErrorCount, 1);
      EXPECT_EQ(Select("SELECT id, name FROM " + t + " ORDER BY id"), rows);
      EXPECT_EQ(ReadBytes(Out(c.output)), "kept\r\n");
      EXPECT_EQ(Status(2), Cp(stop ? "未処理" : "正常終了"));
      if (!stop) {
        EXPECT_EQ(ReadBytes(Out("after.csv")), "1\r\n2\r\n3\r\n");
      }
      EXPECT_TRUE(none.Seen().empty());
      std::remove(Out("after.csv").c_str());
    }
  }
}

// The server's message in a failed job's status and in the run log: its cause kept
// whole, the value it quotes cut to an excerpt with its line break escaped.
TEST_P(ServerRunTest, AFailedJobsStatusHoldsTheServersCause) {
  const bool pg = Is("QmTestPg");
  const std::string tag = pg ? "pg" : "maria";
  const AnsiString t = Table("cause_" + tag, "id INTEGER, name VARCHAR(60)");
  // 36 characters, then CR LF and more; not a number's start, which MariaDB would cut.
  const std::string value = "abcdefghijklmnopqrstuvwxyz0123456789";
  const std::string excerpt = value.substr(0, 29) + "...";
  Exec("INSERT INTO " + t + " VALUES (1, " +
       (pg ? "'head' || chr(13) || chr(10) || '" + value + "'" : "CONCAT('head', CHAR(13, 10), '" + value + "')") + ")");
  JobFile book{"1",
               {"SELECT id, name FROM " + std::string(t) + " WHERE id = CAST(name AS INTEGER)"},
               {{"DATAFASTCOL", "2"},
                {"DATAFASTROW", "4"},
                {"KOUMOKUNAME", "TRUE"},
                {"MAKEDATEFLG", "FALSE"},
                {"TITLEFLG", "FALSE"},
                {"TITLEBACKCOLOR", "15"},
                {"TITLEFONTCOLOR", "1"}},
               "",
               "",
               {"@@@@@@@@", "@@@@@@@@"}};
  struct Case {
    const char* what;
    JobFile job;
    std::string output;
    std::string start;    // of the status
    std::string cause;    // in it
    std::string end;      // of it: the cause's end and the step code
  };
  std::vector<Case> cases = {
      {"statement", Statement("INSERT INTO " + std::string(t) + " (id) VALUES ('" + value), "", "SQL実行時エラー <<",
       pg ? "invalid input syntax for type integer: \"" + excerpt + "\"" : "Incorrect integer value: '" + excerpt + "' for column ",
       ">> CES_270012"},
  };
  cases[0].job.statement.push_back("tail')");
  if (pg) {
    // MariaDB reads such a text as a number with a warning: only PostgreSQL refuses it.
    const std::string head = "head\\r\\n" + value.substr(0, 21) + "...";  // each escape shows two characters
    cases.push_back({"export", Export("SELECT id, CAST(name AS INTEGER) AS n FROM " + std::string(t)), Out("cast.csv"),
                     "CSVファイル出力エラー <<", "invalid input syntax for type integer: \"" + head + "\"", ">> CEC_360008"});
    cases.push_back({"workbook", book, Out("cast.xlsx"), "データ抽出エラー <<",
                     "invalid input syntax for type integer: \"" + head + "\"", ">> CEO_130009"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetRows({{"job.qmf", c.output, c.job}});
    RunNow(false);
    const AnsiString status = Status(1);
    EXPECT_EQ(status.substr(0, Cp(c.start).size()), Cp(c.start)) << status;
    EXPECT_NE(status.find(c.cause), AnsiString::npos) << status;
    EXPECT_EQ(status.substr(status.size() - std::min(status.size(), c.end.size())), Cp(c.end)) << status;
    EXPECT_EQ(status.find("56789"), AnsiString::npos) << status;  // the end of the value
    EXPECT_EQ(status.find('\n'), AnsiString::npos) << status;
    EXPECT_NE(ReadBytes(S().LastRunLogPath).find(Cp("ステータス：「") + status + Cp("」")), std::string::npos);
  }
  if (!pg) {
    EXPECT_NE(Status(1).find("`.`id` at row 1"), AnsiString::npos) << Status(1);
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerRunTest, ::testing::Values("QmTestPg", "QmTestMaria"),
                         [](const auto& info) { return std::string(info.param).substr(6); });

}  // namespace
}  // namespace qm::scheduler::test

namespace qm::scheduler::test {
namespace {

class MariaRunTest : public RunEngineTest {
 protected:
  void SetUp() override {
    RunEngineTest::SetUp();
    Use("QmTestMaria");
  }
};

// An import job into a table whose engine keeps every row at once names the failing
// line and the rows that stayed; into a transactional one, the table is as it was.
TEST_F(MariaRunTest, AFailedImportJobSaysWhatStayedInTheTable) {
  WriteBytes(Out("walk.csv"), "id,name\r\n1,a\r\n2,b\r\n1,dup\r\n4,d\r\n");  // line 4 repeats line 2's key
  const AnsiString myisam = Table("walk_myisam", "id INTEGER PRIMARY KEY, name VARCHAR(10)");
  const AnsiString innodb = Table("walk_innodb", "id INTEGER PRIMARY KEY, name VARCHAR(10)");
  Exec("ALTER TABLE " + myisam + " ENGINE=MyISAM");
  Exec("ALTER TABLE " + innodb + " ENGINE=InnoDB");
  SetRows({{"myisam.qmf", Out("walk.csv"), Import(std::string(myisam), Out("walk.csv"), ",", "0", true)},
           {"innodb.qmf", Out("walk.csv"), Import(std::string(innodb), Out("walk.csv"), ",", "0", true)}});
  RunNow(false);
  const std::string start = Cp("CSVファイルインポートエラー <<「4」行目：");
  const std::string cause = "Duplicate entry '1' for key 'PRIMARY'";
  struct Case {
    int row;
    AnsiString table;
    std::string said;
    std::vector<AnsiString> rows;
  } cases[] = {{1, myisam, Cp("　エラーの前の「2」行はテーブルに登録されています。>> CIC_350008"), {"1|a", "2|b"}},
               {2, innodb, Cp("　テーブルは変更されていません。>> CIC_350008"), {}}};
  const std::string log = ReadBytes(S().LastRunLogPath);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const AnsiString status = Status(c.row);
    EXPECT_EQ(status.substr(0, start.size()), start) << status;
    EXPECT_NE(status.find(cause), AnsiString::npos) << status;
    EXPECT_EQ(status.substr(status.size() - std::min(status.size(), c.said.size())), c.said) << status;
    EXPECT_NE(log.find(status), std::string::npos);
    EXPECT_EQ(Select("SELECT id, name FROM " + c.table + " ORDER BY id"), c.rows);
  }
}

}  // namespace
}  // namespace qm::scheduler::test
