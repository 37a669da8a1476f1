// The Excel command's output run against the real servers: the output query of a table
// and of an analysed statement, group rows, row summaries, text columns, the saved
// workbook read back by openpyxl and LibreOffice, passwords, a failed save, and the
// index viewer's workbooks.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "app/UDitailDataForm.h"
#include "core/client_rows.h"
#include "shell_support.h"
#include "excel_output/excel_output_fixture.h"
#include "platform/rtl/SysUtils.h"

namespace {

TEST_P(ExcelOutput, TableWithGroupSumBuildsItsQueryAndWritesGroupRowsAndTotal) {
  Table("qmxl_emp", "empno INT, ename VARCHAR(20), sal INT, deptno INT",
        "(1, 'A', 100, 10), (2, 'B', 200, 10), (3, 'C', 50, 20)");
  SelectTable("qmxl_emp");
  Item(1, "ENAME");
  Item(2, "SAL", *GroupCode("103", 36), "DEPTNO******,");
  xltest::TempDir dir;
  const std::string path = dir.File("emp");
  Run(path);

  // The output query: the items, the key expression, the table.
  const TStringList sql = SentLines();
  ASSERT_EQ(sql.Count(), 5);
  EXPECT_EQ(sql[0], " SELECT ");
  EXPECT_EQ(sql[1], "  ENAME ");
  EXPECT_EQ(sql[2], " , SAL ");
  EXPECT_EQ(sql[3], " , DEPTNO ");
  EXPECT_EQ(sql[4], Pg() ? " FROM \"qmxl_emp\" " : " FROM `qmxl_emp` ");
  ASSERT_EQ(DM().ExcelState.ExcelGroups.size(), 1u);
  EXPECT_EQ(DM().ExcelState.ExcelGroups[0].KeyField, "2");
  EXPECT_EQ(DM().ExcelState.ExcelGroups[0].Total, "350");
  EXPECT_FALSE(DM().Query_Excel_Out.Active());

  ASSERT_GE(seen_.size(), 2u);
  EXPECT_EQ(seen_[0].text, SJ("[選択項目数：2個、データ数：3データ]をExcel出力してよろしいですか？"));
  EXPECT_EQ(seen_[1].kind, DialogKind::SaveDialog);
  EXPECT_EQ(seen_[1].filter, "Excel files (*.xlsx)|*.xlsx");
  EXPECT_EQ(seen_.size(), 2u);
  // ".xlsx" appended, remembered, and opened for the user.
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], path + ".xlsx");
  EXPECT_EQ(ScheduleForm->ExcelDataDir, path + ".xlsx");
  EXPECT_TRUE(DM().TraceCode.empty());

  auto cells = Read(path + ".xlsx");
  const std::map<std::string, std::string> expected = {
      {"Sheet1!B4", "ENAME"}, {"Sheet1!C4", "SAL"}, {"Sheet1!B5", "A"}, {"Sheet1!C5", "100"}, {"Sheet1!B6", "B"},
      {"Sheet1!C6", "200"},   {"Sheet1!C7", "300"}, {"Sheet1!B8", "C"}, {"Sheet1!C8", "50"},  {"Sheet1!C9", "50"}};
  for (const auto& [cell, value] : expected) EXPECT_EQ(cells[cell], value) << cell;
  for (const char* empty : {"Sheet1!B7", "Sheet1!B9", "Sheet1!D5", "Sheet1!C10"}) EXPECT_EQ(cells.count(empty), 0u) << empty;
  EXPECT_EQ(cells["Sheet1!C7:fill"], "solid");
  EXPECT_EQ(cells["Sheet1!B7:fill"], "solid");
  EXPECT_EQ(cells.count("Sheet1!B6:fill"), 0u);
  EXPECT_EQ(cells["Sheet1!C5:type"], "n");

  // LibreOffice shows the same rows.
  auto shown = xltest::LibreOfficeCsv(path + ".xlsx", dir);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.begin()->second, ",,\n,,\n,,\n,ENAME,SAL\n,A,100\n,B,200\n,,300\n,C,50\n,,50\n");
}

TEST_P(ExcelOutput, AnalysedSelectWithTwoKeysChangingAtOnceRowSummaryAndTextColumn) {
  Table("qmxl_t", "code VARCHAR(5), a INT, b INT, k1 INT, k2 INT",
        "('001', 1, 10, 1, 1), ('002', 2, 20, 1, 1), ('003', 3, 30, 2, 2)");
  Analyse("SELECT code, a, b\r\n  FROM qmxl_t\r\n WHERE a > 0 ORDER BY code");
  ASSERT_EQ(X().ExcelGridRows.Cell(kItemName, 3), "b");
  Item(1, "code", PlainCode("006"));
  Item(2, "a", *GroupCode("103", 36), "k1******,");
  Item(3, "b", *GroupCode("103", 40), "k2******,");
  X().EditFastRow.SetText("3");
  X().EditFastCol.SetText("1");
  X().ComboBoxRowFormat.SetItemIndex(1);
  X().ComboBoxRowFormatChange(nullptr);
  X().EditRowFormatColName.SetText("sum");
  X().CheckBoxTitle.SetChecked(true);
  X().EditTitle.SetText("T");
  X().EditTitleFastRow.SetText("1");
  X().EditTitleFastCol.SetText("1");
  X().CheckBoxDate.SetChecked(true);
  X().EditDateFastRow.SetText("2");
  X().EditDateFastCol.SetText("1");
  xltest::TempDir dir;
  const std::string path = dir.File("t.xlsx");
  Run(path);
  ASSERT_EQ(opened_.size(), 1u) << DM().TraceCode;

  // The analysed FROM and WHERE lines follow the grid's items and the key columns.
  AnsiString text;
  const TStringList sent = SentLines();
  for (int i = 0; i < sent.Count(); ++i) text += sent[i] + "|";
  EXPECT_NE(text.find("  code | , a | , b | , k1 | , k2 |"), AnsiString::npos) << text;
  EXPECT_NE(text.find("WHERE a > 0 ORDER BY code"), AnsiString::npos) << text;

  // Both group rows above the third record, the second one's range ending above the
  // first group row; the record's formula follows it down.
  auto cells = Read(path);
  const std::map<std::string, std::string> expected = {
      {"Sheet1!A1", "T"},           {"Sheet1!A3", "code"},        {"Sheet1!D3", "sum"},
      {"Sheet1!A4", "001"},         {"Sheet1!B4", "1"},           {"Sheet1!C4", "10"},
      {"Sheet1!D4", "=SUM(A4:C4)"}, {"Sheet1!A5", "002"},         {"Sheet1!D5", "=SUM(A5:C5)"},
      {"Sheet1!B6", "3"},           {"Sheet1!C7", "30"},          {"Sheet1!A8", "003"},
      {"Sheet1!B8", "3"},           {"Sheet1!C8", "30"},          {"Sheet1!D8", "=SUM(A8:C8)"},
      {"Sheet1!B9", "3"},           {"Sheet1!C10", "30"},         {"Sheet1!A8:type", "s"}};
  for (const auto& [cell, value] : expected) {
    std::string got = cells[cell];
    for (char& c : got) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string want = value;
    for (char& c : want) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(got, want) << cell;
  }
  EXPECT_NE(cells["Sheet1!A2"].find(" \xe7\x8f\xbe\xe5\x9c\xa8\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf"), std::string::npos)
      << cells["Sheet1!A2"];
  for (const char* empty : {"Sheet1!A6", "Sheet1!C6", "Sheet1!A7", "Sheet1!B7", "Sheet1!D6"})
    EXPECT_EQ(cells.count(empty), 0u) << empty;
  EXPECT_EQ(DM().ExcelState.ExcelGroups[0].Total, "6");
  EXPECT_EQ(DM().ExcelState.ExcelGroups[1].Total, "60");

  // LibreOffice computes the row summaries and keeps the leading zeros.
  auto shown = xltest::LibreOfficeCsv(path, dir);
  ASSERT_EQ(shown.size(), 1u);
  const std::string csv = shown.begin()->second;
  EXPECT_NE(csv.find("code,a,b,sum\n001,1,10,11\n002,2,20,22\n,3,,\n,,30,\n003,3,30,33\n,3,,\n,,30,\n"), std::string::npos) << csv;
}

// The workbook's rows from row 2 on (row 1 holds the captions), columns A on, each as
// its values joined by "|"; a cell left empty is an empty value.
std::vector<std::string> SheetRows(std::map<std::string, std::string>& cells, size_t columns) {
  std::vector<std::string> rows;
  for (int r = 2;; ++r) {
    std::string row;
    bool any = false;
    for (size_t c = 0; c < columns; ++c) {
      const std::string cell = "Sheet1!" + std::string(1, static_cast<char>('A' + c)) + std::to_string(r);
      if (cells.count(cell)) any = true;
      row += (c ? "|" : "") + cells[cell];
    }
    if (!any) return rows;
    rows.push_back(row);
  }
}

// A text over lines keeps its blanks before each line break, on the first line of the
// select list, of FROM, of WHERE and of ORDER BY; the line break itself is the text's
// (each literal's value, its CRs taken out, tells), in the output query and in the count
// statement built around it (a NUL would end what the driver gets).
TEST_P(ExcelOutput, AStatementOnSeveralLinesReachesTheServerWhole) {
  Table("qmxl_lines", "id INT, city VARCHAR(10)", Pg() ? "(1, 'tokyo'), (2, 'osaka'), (3, 'a  ' || chr(10) || ' b')"
                                                       : "(1, 'tokyo'), (2, 'osaka'), (3, CONCAT('a  ', CHAR(10), ' b'))");
  const std::string cr = Pg() ? "chr(13)" : "CHAR(13)";
  const std::string sql =
      "SELECT id, CHAR_LENGTH(REPLACE('x  \n y', " + cr + ", '')) AS lit, fl\n"
      "  FROM (SELECT id, city, CHAR_LENGTH(REPLACE('p  \n q', " + cr + ", '')) AS fl FROM qmxl_lines) s\n"
      " WHERE REPLACE(city, " + cr + ", '') <> REPLACE('a  \n b', " + cr + ", '')\n"
      " ORDER BY CASE WHEN CHAR_LENGTH(REPLACE('z  \n', " + cr + ", '')) = 4 THEN id ELSE 0 - id END";
  AnsiString pane = sql;
  for (size_t at = 0; (at = pane.find('\n', at)) != AnsiString::npos; at += 2) pane.replace(at, 1, "\r\n");
  Analyse(pane);
  X().EditFastRow.SetText("1");
  X().EditFastCol.SetText("1");
  xltest::TempDir dir;
  Run(dir.File("lines.xlsx"));
  ASSERT_EQ(opened_.size(), 1u) << DM().TraceCode;
  const AnsiString text = DM().Query_Excel_Out.SQL.Text();
  // One text, its lines joined by the one line break: no NUL, no CR.
  EXPECT_EQ(text.find_first_of(std::string("\0\r", 2)), AnsiString::npos) << text;
  for (const char* literal : {"'x  ", "'p  ", "'a  ", "'z  "}) {
    const size_t at = text.find(literal);
    ASSERT_NE(at, AnsiString::npos) << literal << "\n" << text;
    EXPECT_EQ(text[at + 4], '\n') << literal << "\n" << text;
  }
  const std::vector<std::string> expected = clienttest::ClientRows(Pg(), sql, dir.File(""));
  ASSERT_EQ(expected, (std::vector<std::string>{"1|6|6", "2|6|6"}));
  EXPECT_EQ(DM().ResultRowCount, 2);
  auto cells = Read(dir.File("lines.xlsx"));
  EXPECT_EQ(SheetRows(cells, 3), expected);
}

// Items holding comparisons, BETWEEN, IS NULL, IN, a typed literal, aliases the
// statement orders by and (MariaDB) an executable comment: the output query is the
// user's statement, its workbook the server's rows.
TEST_P(ExcelOutput, ItemsTheServerReadsWholeWriteTheStatementsRows) {
  Table("qmxl_items", Pg() ? "id INT, v VARCHAR(10), sold DATE" : "id INT, v VARCHAR(10), sold DATETIME",
        "(1, 'a', '2024-02-28'), (2, NULL, '2024-03-01'), (3, 'c', '2024-12-31')");
  std::vector<std::string> statements = {
      "SELECT id, id > 1 AS b, id = 2 AS c, id <> 2 AS d, id <= 2 AS e FROM qmxl_items ORDER BY id",
      "SELECT id, id BETWEEN 1 AND 2 AS b FROM qmxl_items ORDER BY id",
      "SELECT id, v IS NULL AS d, v IS NOT NULL e FROM qmxl_items ORDER BY id",
      "SELECT id, id IN (1, 3) AS e, id NOT IN (2) FROM qmxl_items ORDER BY id",
      "SELECT id AS k, v AS w FROM qmxl_items ORDER BY k DESC",
      Pg() ? "SELECT id, sold + interval '1 day' AS next_day FROM qmxl_items ORDER BY id"
           : "SELECT id, sold + INTERVAL 1 DAY AS next_day FROM qmxl_items ORDER BY id"};
  if (!Pg()) statements.push_back("SELECT id /*!, v */ FROM qmxl_items ORDER BY id");
  xltest::TempDir dir;
  for (size_t i = 0; i < statements.size(); ++i) {
    const std::string& sql = statements[i];
    SCOPED_TRACE(sql);
    Analyse(sql);
    X().EditFastRow.SetText("1");
    X().EditFastCol.SetText("1");
    const std::string path = dir.File("items" + std::to_string(i) + ".xlsx");
    const size_t before = opened_.size();
    Run(path);
    ASSERT_EQ(opened_.size(), before + 1) << DM().TraceCode << "\n" << DM().Query_Excel_Out.SQL.Text();
    std::vector<std::string> expected = clienttest::ClientRows(Pg(), sql, dir.File(""));
    ASSERT_EQ(expected.size(), 3u);
    const size_t columns = std::count(expected[0].begin(), expected[0].end(), '|') + 1;
    auto cells = Read(path);
    EXPECT_EQ(SheetRows(cells, columns), expected);
  }
}

// The output counts its statement as its own run reads it: no count runs it first, so a
// temporary sequence it draws from (which even a read-only run would move) moves once.
TEST_P(ExcelOutput, TheOutputsStatementRunsOnceForItsCountAndItsRows) {
  Table("qmxl_once", "id INT", "(1), (2), (3)");
  Exec(Pg() ? "CREATE TEMP SEQUENCE qmxl_seq" : "CREATE TEMPORARY SEQUENCE qmxl_seq");
  cleanup_.push_back(Pg() ? "DROP SEQUENCE qmxl_seq" : "DROP TEMPORARY SEQUENCE qmxl_seq");
  const AnsiString next = Pg() ? "nextval('qmxl_seq')" : "NEXTVAL(qmxl_seq)";
  Analyse("SELECT " + next + " AS n, id\r\n  FROM qmxl_once\r\n ORDER BY id");
  X().EditFastRow.SetText("1");
  X().EditFastCol.SetText("1");
  xltest::TempDir dir;
  Run(dir.File("once.xlsx"));
  ASSERT_EQ(opened_.size(), 1u) << DM().TraceCode;
  EXPECT_EQ(DM().ResultRowCount, 3);
  auto cells = Read(dir.File("once.xlsx"));
  std::vector<std::string> drawn = {cells["Sheet1!A2"], cells["Sheet1!A3"], cells["Sheet1!A4"]};
  std::sort(drawn.begin(), drawn.end());
  EXPECT_EQ(drawn, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(cells.count("Sheet1!A5"), 0u);
  TQuery q;
  q.SetSessionName("SessionDB");
  q.SetDatabaseName(alias_);
  q.ParamCheck = false;
  q.SQL.Add("SELECT " + next);
  q.Open();
  EXPECT_EQ(q.Fields[0].AsString(), "4");
}

// MariaDB: after the output, SHOW WARNINGS on the window's connection lists the warnings
// of the statement as the client lists them, its note too: the statement ran once, its
// rows streamed.
TEST_P(ExcelOutput, AfterTheOutputTheSessionListsTheStatementsWarnings) {
  if (Pg()) GTEST_SKIP() << "MariaDB's SHOW WARNINGS";
  const AnsiString sql = "SELECT seq, 1 / (CAST(seq AS SIGNED) - 2) AS z FROM seq_1_to_3 WHERE seq = '1 ' OR seq > 1";
  xltest::TempDir dir;
  std::vector<std::string> expected;
  bool note = false;
  for (const std::string& row : clienttest::ClientRows(false, sql + ";\nSHOW WARNINGS", dir.File(""))) {
    if (row.rfind("Note|", 0) == 0) note = true;
    if (row.rfind("Note|", 0) == 0 || row.rfind("Warning|", 0) == 0) expected.push_back(row);
  }
  ASSERT_TRUE(note);
  ASSERT_EQ(expected.size(), 2u);
  Analyse(sql);
  X().EditFastRow.SetText("1");
  X().EditFastCol.SetText("1");
  Run(dir.File("warned.xlsx"));
  ASSERT_EQ(opened_.size(), 1u) << DM().TraceCode;
  TQuery q;
  q.SetSessionName("SessionDB");
  q.SetDatabaseName(alias_);
  q.ParamCheck = false;
  q.SQL.Add("SHOW WARNINGS");
  q.Open();
  std::vector<std::string> listed;
  for (; !q.Eof(); q.Next())
    listed.push_back(std::string(q.Fields[0].AsString()) + "|" + std::string(q.Fields[1].AsString()) + "|" +
                     std::string(q.Fields[2].AsString()));
  EXPECT_EQ(listed, expected);
}

// MariaDB: a level or access mode set for the next transaction alone (SET TRANSACTION)
// is there after the output as after the statement run alone in the client: kept where
// the statement reads no table of a transactional engine, taken up where it reads one.
// SERIALIZABLE shows in the row it holds off another session's update; READ ONLY in a
// refused insert.
TEST_P(ExcelOutput, TheOutputLeavesWhatIsSetForTheNextTransaction) {
  if (Pg()) GTEST_SKIP() << "MariaDB's outputs read in pieces";
  Table("qmxl_iso", "id INT PRIMARY KEY, v INT", "(1, 0)");
  struct Case {
    const char* name;
    const char* set;
    const char* sql;
    const char* next;  // the next transaction: "held", "free" (REPEATABLE READ) or "read only"
  };
  const Case cases[] = {
      {"a level, a statement of no table", "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE",
       "SELECT seq, seq * 2 AS d FROM seq_1_to_3", "held"},
      {"a level, a statement of an InnoDB table", "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE",
       "SELECT id, v FROM qmxl_iso", "free"},
      {"read only, a statement of no table", "SET TRANSACTION READ ONLY", "SELECT seq, seq * 2 AS d FROM seq_1_to_3",
       "read only"},
      {"nothing set", "", "SELECT id, v FROM qmxl_iso", "free"},
  };
  const auto env = shelltest::Env;
  setenv("MYSQL_PWD", env("QM_TEST_DB_PASSWORD").c_str(), 1);
  const std::string other = "mariadb --no-defaults --batch -h 127.0.0.1 -P " + env("QM_MARIA_PORT") + " -u " +
                            env("QM_TEST_DB_USER") + " " + env("QM_TEST_DB_NAME") +
                            " -e 'SET innodb_lock_wait_timeout = 1; UPDATE qmxl_iso SET v = v + 1 WHERE id = 1' 2>&1";
  xltest::TempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.set) Exec(c.set);
    Analyse(c.sql);
    X().EditFastRow.SetText("1");
    X().EditFastCol.SetText("1");
    opened_.clear();
    Run(dir.File("iso" + std::to_string(++n) + ".xlsx"));
    ASSERT_EQ(opened_.size(), 1u) << DM().TraceCode;
    DM().Query_Excel_Out.Close();
    Exec("START TRANSACTION");
    std::string next;
    try {
      Exec("INSERT INTO qmxl_iso VALUES (" + std::to_string(100 + n) + ", 0)");
      TQuery q;
      q.SetSessionName("SessionDB");
      q.SetDatabaseName(alias_);
      q.SQL.Add("SELECT v FROM qmxl_iso WHERE id = 1");
      q.Open();
      q.Close();
      next = shelltest::Output(other).find("1205") != std::string::npos ? "held" : "free";
    } catch (const EDBEngineError& e) {
      next = e.Errors(0).NativeError() == 1792 ? "read only" : e.what();
    }
    Exec("ROLLBACK");
    EXPECT_EQ(next, c.next);
  }
}

// MariaDB: the output runs the statement once and nothing of it besides, also where the
// server would compute a part of it while only planning it (a derived table, a subquery
// of one row): a sequence drawn by it moves as far as after one run in the client.
TEST_P(ExcelOutput, TheOutputComputesNothingOfTheStatementBesidesItsRun) {
  if (Pg()) GTEST_SKIP() << "MariaDB's outputs read in pieces";
  Table("qmxl_once", "id INT PRIMARY KEY, v INT", "(1, 0), (2, 0), (3, 0)");
  Exec("DROP SEQUENCE IF EXISTS qmxl_once_s");
  Exec("CREATE SEQUENCE qmxl_once_s");
  cleanup_.push_back("DROP SEQUENCE qmxl_once_s");
  // (SETVAL never moves a sequence back; RESTART does.)
  const char* statements[] = {
      "SELECT d.a, d.a * 2 AS b FROM (SELECT NEXTVAL(qmxl_once_s) AS a) d",
      "SELECT id, v FROM qmxl_once WHERE id <= (SELECT MAX(id) FROM qmxl_once WHERE NEXTVAL(qmxl_once_s) > 0)",
  };
  const auto env = shelltest::Env;
  setenv("MYSQL_PWD", env("QM_TEST_DB_PASSWORD").c_str(), 1);
  const std::string client = "mariadb --no-defaults --batch --skip-column-names -h 127.0.0.1 -P " +
                             env("QM_MARIA_PORT") + " -u " + env("QM_TEST_DB_USER") + " " + env("QM_TEST_DB_NAME");
  auto next = [&] {
    TQuery q;
    q.SetSessionName("SessionDB");
    q.SetDatabaseName(alias_);
    q.SQL.Add("SELECT NEXTVAL(qmxl_once_s)");
    q.Open();
    const std::string v = q.Fields[0].AsString();
    q.Close();
    return v;
  };
  xltest::TempDir dir;
  int n = 0;
  for (const char* sql : statements) {
    SCOPED_TRACE(sql);
    Exec("ALTER SEQUENCE qmxl_once_s RESTART WITH 101");
    const std::string once = shelltest::Output(client + " -e '" + std::string(sql) + "; SELECT NEXTVAL(qmxl_once_s)' | tail -n 1");
    Exec("ALTER SEQUENCE qmxl_once_s RESTART WITH 101");
    Analyse(sql);
    X().EditFastRow.SetText("1");
    X().EditFastCol.SetText("1");
    opened_.clear();
    Run(dir.File("once" + std::to_string(++n) + ".xlsx"));
    ASSERT_EQ(opened_.size(), 1u) << DM().TraceCode;
    DM().Query_Excel_Out.Close();
    EXPECT_EQ(next() + "\n", once);
  }
}

TEST_P(ExcelOutput, AFailedSaveKeepsTheOldWorkbookAndShowsTheStepCode) {
  Table("qmxl_p", "id INT, name VARCHAR(10)", "(1, 'x'), (2, 'y')");
  SelectTable("qmxl_p");
  Item(1, "id");
  Item(2, "name");
  xltest::TempDir dir;
  const std::string path = dir.File("old.xlsx");
  Run(path);
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(X().StatusBar1.SimpleText(), SJ("Excel出力が完了しました：") + path);
  const auto before = std::filesystem::file_size(path);
  std::string old;
  {
    std::ifstream in(path, std::ios::binary);
    old.assign(std::istreambuf_iterator<char>(in), {});
  }

  // The save fails: the folder cannot take the new file (as root: no file may grow).
  Exec("INSERT INTO qmxl_p VALUES (3, 'z')");
  const bool root = geteuid() == 0;
  rlimit saved{};
  if (root) {
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tiny = saved;
    tiny.rlim_cur = 512;
    setrlimit(RLIMIT_FSIZE, &tiny);
  } else {
    chmod(dir.Path().c_str(), 0555);
  }
  {
    DialogScript script;
    script.Press(DialogButton::Yes).Then(DialogAnswer::Choose(AnsiString(path))).Press(DialogButton::Ok);
    X().Button_Excel_Out.Click();
    if (root) setrlimit(RLIMIT_FSIZE, &saved);
    else chmod(dir.Path().c_str(), 0755);
    ASSERT_EQ(script.Seen().size(), 3u);
    const AnsiString msg = script.Seen()[2].text;
    EXPECT_EQ(msg.rfind(SJ("エクセル作成中にエラーが発生しました。："), 0), 0u) << msg;
    EXPECT_EQ(msg.substr(msg.size() - 12), "  PME_140072") << msg;
  }
  // The status line tells of the failed output, not of the one done before it.
  EXPECT_EQ(X().StatusBar1.SimpleText(), "");
  EXPECT_EQ(opened_.size(), 1u);
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), before);
  {
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
  }
  EXPECT_FALSE(DM().ExcelState.ExcelServer.Assigned());
}

TEST_P(ExcelOutput, AWorkbookWithOpenAndWriteReservationPasswordsReopens) {
  Table("qmxl_p", "id INT, name VARCHAR(10)", "(1, 'x'), (2, 'z')");
  SelectTable("qmxl_p");
  Item(1, "id");
  Item(2, "name");
  xltest::TempDir dir;
  X().EditReadPassWord.SetText("open1");
  X().EditWritePassWord.SetText("write1");
  const std::string locked = dir.File("locked.xlsx");
  {
    DialogScript script;
    script.Press(DialogButton::Yes).Then(DialogAnswer::Choose(AnsiString(locked)));
    X().Button_Excel_Out.Click();
    ASSERT_EQ(script.Seen().size(), 2u) << script.Seen().back().text;
  }
  auto app = qm::spreadsheet::Application::Create();
  auto book = app.Workbooks().Open(AnsiString(locked), true, u"open1");
  EXPECT_EQ(book.WorkSheets()(1).Cells(6, 3).Text(), "z");
  EXPECT_THROW(app.Workbooks().Open(AnsiString(locked), true, u"wrong"), std::exception);
  app.Quit();
}

TEST_P(ExcelOutput, TableNamesFromTheTreeAreQuotedAsIdentifiers) {
  const AnsiString q = Pg() ? "\"" : "`";
  Table("qmxl_victim", "id INT", "(1), (2)");
  auto victimRows = [this] {
    TQuery count;
    count.SetSessionName("SessionDB");
    count.SetDatabaseName(alias_);
    count.SQL.Add("SELECT COUNT(*) FROM qmxl_victim");
    count.Open();
    return count.Fields[0].AsInteger();
  };
  // A name that ends the statement and deletes another table's rows when pasted
  // unquoted, and one that needs quoting to be found at all.
  for (const AnsiString& name : {AnsiString("t; DELETE FROM qmxl_victim; SELECT 1 AS id FROM qmxl_victim"),
                                AnsiString("Qmxl Mixed Case")}) {
    SCOPED_TRACE(name);
    Table(q + name + q, "id INT", "(7), (8)");
    SelectTable(Pg() ? "public." + name : name);
    Item(1, "id");
    xltest::TempDir dir;
    const std::string path = dir.File("named");
    Run(path);
    const TStringList sql = SentLines();
    ASSERT_EQ(sql.Count(), 3);
    EXPECT_EQ(sql[2], Pg() ? " FROM \"public\".\"" + name + "\" " : " FROM `" + name + "` ");
    EXPECT_TRUE(DM().TraceCode.empty()) << DM().TraceCode;
    auto cells = Read(path + ".xlsx");
    EXPECT_EQ(cells["Sheet1!B5"], "7");
    EXPECT_EQ(cells["Sheet1!B6"], "8");
    EXPECT_EQ(victimRows(), 2);
    // The settings window's condition editor starts from the same FROM line.
    X().BuildConditionSelect();
    ASSERT_EQ(DM().FromLines->Count(), 1);
    EXPECT_EQ((*DM().FromLines)[0], sql[2]);
  }
}

// A column whose name is a select list that moves a sequence, picked with its table:
// the window's output and the condition editor's statement read the column.
TEST_P(ExcelOutput, ColumnNamesFromTheTreeAreQuotedAsIdentifiers) {
  const AnsiString q = Pg() ? "\"" : "`";
  try {
    Exec("DROP SEQUENCE qmxl_seq");
  } catch (const std::exception&) {
  }
  Exec("CREATE SEQUENCE qmxl_seq");
  cleanup_.push_back("DROP SEQUENCE qmxl_seq");
  const AnsiString column = Pg() ? "setval('qmxl_seq', 999) AS x, id" : "setval(qmxl_seq, 999) AS x, id";
  Table("qmxl_cols", q + column + q + " INT, id INT", "(1, 10), (2, 20)");
  auto sequence = [this] {
    TQuery s;
    s.SetSessionName("SessionDB");
    s.SetDatabaseName(alias_);
    s.SQL.Add(Pg() ? "SELECT last_value FROM qmxl_seq" : "SELECT next_not_cached_value FROM qmxl_seq");
    s.Open();
    return s.Fields[0].AsString();
  };
  const AnsiString before = sequence();
  SelectTable(Pg() ? "public.qmxl_cols" : "qmxl_cols");
  Item(1, column);
  Item(2, "id");
  xltest::TempDir dir;
  const std::string path = dir.File("cols");
  Run(path);
  const TStringList sql = SentLines();
  ASSERT_EQ(sql.Count(), 4);
  EXPECT_EQ(sql[1], "  " + q + column + q + " ");
  EXPECT_EQ(sql[2], " , " + q + "id" + q + " ");
  auto cells = Read(path + ".xlsx");
  EXPECT_EQ(cells["Sheet1!B5"], "1");
  EXPECT_EQ(cells["Sheet1!C5"], "10");
  EXPECT_EQ(cells["Sheet1!B6"], "2");
  EXPECT_EQ(cells["Sheet1!C6"], "20");
  EXPECT_EQ(cells.count("Sheet1!D5"), 0u);
  // The condition editor's statement of the same items, as it runs once edited.
  X().BuildConditionSelect();
  TQuery edited;
  edited.SetSessionName("SessionDB");
  edited.SetDatabaseName(alias_);
  edited.ParamCheck = false;
  for (int i = 0; i < DM().SelectListLines->Count(); ++i) edited.SQL.Add((*DM().SelectListLines)[i]);
  for (int i = 0; i < DM().FromLines->Count(); ++i) edited.SQL.Add((*DM().FromLines)[i]);
  edited.Open();
  ASSERT_EQ(edited.FieldCount(), 2);
  EXPECT_EQ(edited.Fields[0].AsString(), "1");
  EXPECT_EQ(edited.Fields[1].AsString(), "10");
  edited.Close();
  EXPECT_EQ(sequence(), before);
}

// A stand-in xdg-open first on the PATH, for one output: it runs body (no body: no
// xdg-open on the PATH at all).
class OpenerOnPath {
 public:
  OpenerOnPath(xltest::TempDir& dir, const std::string& body) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    const std::string bin = dir.File("bin-" + std::to_string(++count_));
    [[maybe_unused]] int rc = std::system(("mkdir -p '" + bin + "'").c_str());
    if (!body.empty()) {
      std::ofstream(bin + "/xdg-open") << "#!/bin/sh\n" << body << "\n";
      rc = std::system(("chmod 700 '" + bin + "/xdg-open'").c_str());
      setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    } else {
      setenv("PATH", bin.c_str(), 1);
    }
    qm::shell::SetRecorder(nullptr);
  }
  ~OpenerOnPath() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
  static inline int count_ = 0;
};

const AnsiString kNotOpened = SJ("ブックは保存しましたが、開くアプリケーションを起動できませんでした。保存先：");

TEST_P(ExcelOutput, WhenNothingOpensTheWorkbookTheUserIsToldWhereItWasSaved) {
  if (!Pg()) GTEST_SKIP() << "the opening does not depend on the server";
  Table("qmxl_o", "id INT", "(1)");
  SelectTable("qmxl_o");
  Item(1, "id");
  xltest::TempDir dir;
  const struct {
    const char* what;
    std::string opener;  // empty: none on the PATH
    bool box;
  } cases[] = {
      {"no xdg-open", "", true},
      {"no method available", "echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3", true},
      {"killed", "kill -9 $$", true},
      {"opened", "exit 0", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("opened" + std::to_string(++n));
    DialogScript script;
    script.Press(DialogButton::Yes).Then(DialogAnswer::Choose(AnsiString(path)));
    if (c.box) script.Press(DialogButton::Ok);
    {
      OpenerOnPath opener(dir, c.opener);
      X().Button_Excel_Out.Click();
    }
    ASSERT_EQ(script.Seen().size(), c.box ? 3u : 2u);
    if (c.box) {
      EXPECT_EQ(script.Seen()[2].text, kNotOpened + path + ".xlsx");
    }
    EXPECT_EQ(X().StatusBar1.SimpleText(), SJ("Excel出力が完了しました：") + path + ".xlsx");
    EXPECT_EQ(Read(path + ".xlsx")["Sheet1!B5"], "1");
  }
}

TEST_P(ExcelOutput, CancelAndLimitsStartNothing) {
  Table("qmxl_c", "id INT", "(1)");
  SelectTable("qmxl_c");
  Item(1, "id");
  {
    DialogScript script;
    script.Press(DialogButton::Cancel).Press(DialogButton::Ok);
    X().Button_Excel_Out.Click();
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_EQ(script.Seen()[1].text, SJ("キャンセルしました"));
  }
  {
    DialogScript script;
    script.Press(DialogButton::Yes).Then(DialogAnswer::CancelFile());
    X().Button_Excel_Out.Click();
  }
  {
    X().EditFastCol.SetText("251");
    DialogScript script;
    script.Press(DialogButton::Ok);
    X().Button_Excel_Out.Click();
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].text,
              SJ("項目表示位置が251列目を超えています。項目数を減らすか表示位置を変更してください。"));
  }
  EXPECT_TRUE(opened_.empty());
  EXPECT_FALSE(DM().ExcelState.ExcelServer.Assigned());
  EXPECT_FALSE(DM().Query_Excel_Out.Active());
}

TEST_P(ExcelOutput, GroupRowsAndTheTotalRunPastTheOldSheetEnd) {
  Table("qmxl_big", "id INT, amount INT, grp INT", "(0, 0, -1)");
  Exec("DELETE FROM qmxl_big");
  Exec(Pg() ? "INSERT INTO qmxl_big SELECT g, g % 7, (g - 1) / 100 FROM generate_series(1, 65000) AS g ORDER BY g"
            : "INSERT INTO qmxl_big SELECT seq, seq % 7, (seq - 1) DIV 100 FROM seq_1_to_65000 ORDER BY seq");
  SelectTable("qmxl_big");
  Item(1, "id");
  Item(2, "amount", PlainCode("101") + *GroupCode("103", 36), "grp******,");
  xltest::TempDir dir;
  const std::string path = dir.File("big.xlsx");
  Run(path);
  ASSERT_EQ(seen_.size(), 2u) << seen_.back().text;
  // Item names at row 4, then 100 records and their group row, 650 times, then the total.
  auto app = qm::spreadsheet::Application::Create();
  auto sheet = app.Workbooks().Open(AnsiString(path), true).WorkSheets()(1);
  long long total = 0;
  for (int g = 0; g < 650; ++g) {
    long long sum = 0;
    for (int id = g * 100 + 1; id <= g * 100 + 100; ++id) sum += id % 7;
    total += sum;
    const int groupRow = 4 + (g + 1) * 101;
    if (g % 50 != 49 && g != 0) continue;
    SCOPED_TRACE(g);
    EXPECT_EQ(sheet.Cells(groupRow - 1, 2).Value().number, g * 100 + 100);
    EXPECT_EQ(sheet.Cells(groupRow, 3).Value().number, sum);
    EXPECT_EQ(sheet.Cells(groupRow, 2).Value().kind, qm::spreadsheet::CellValue::Empty);
  }
  const int totalRow = 4 + 650 * 101 + 1;
  EXPECT_GT(totalRow, 65535);
  EXPECT_EQ(sheet.Cells(totalRow, 3).Value().number, total);
  EXPECT_EQ(sheet.Cells(totalRow + 1, 3).Value().kind, qm::spreadsheet::CellValue::Empty);
  app.Quit();
}

TEST_P(ExcelOutput, RecordsPastTheRowLimitShowTheLimitBox) {
  Table("qmxl_lim", "id INT", "(0)");
  Exec(Pg() ? "INSERT INTO qmxl_lim SELECT g FROM generate_series(1, 65531) AS g"
            : "INSERT INTO qmxl_lim SELECT seq FROM seq_1_to_65531");
  SelectTable("qmxl_lim");
  Item(1, "id");
  {
    DialogScript script;
    script.Press(DialogButton::Ok);
    X().Button_Excel_Out.Click();
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].kind, DialogKind::MessageDlg);
    EXPECT_EQ(script.Seen()[0].icon, qm::ui::DialogIcon::Confirmation);
    EXPECT_EQ(script.Seen()[0].text,
              SJ("データ表示位置が65535行目をを超えています。レコード数を減らすか表示位置を変更してください。"));
  }
  EXPECT_TRUE(opened_.empty());
  EXPECT_FALSE(DM().ExcelState.ExcelServer.Assigned());
  // One record fewer fits: the question is asked.
  Exec("DELETE FROM qmxl_lim WHERE id = 0");
  DialogScript again;
  again.Press(DialogButton::Cancel).Press(DialogButton::Ok);
  X().Button_Excel_Out.Click();
  ASSERT_GE(again.Seen().size(), 1u);
  EXPECT_EQ(again.Seen()[0].text, SJ("[選択項目数：1個、データ数：65531データ]をExcel出力してよろしいですか？"));
}

// A result larger than a sheet is counted to its end, but only the records a sheet can
// take are held while the limit box says it cannot be written.
TEST_P(ExcelOutput, ARefusedLargeResultIsCountedWithoutHoldingItsRecords) {
  Table("qmxl_huge", "id INT", "(0)");
  Exec(Pg() ? "INSERT INTO qmxl_huge SELECT g FROM generate_series(1, 199999) AS g"
            : "INSERT INTO qmxl_huge SELECT seq FROM seq_1_to_199999");
  SelectTable("qmxl_huge");
  Item(1, "id");
  int held = -1;
  int64_t counted = -1;
  DialogScript script;
  script.Press(DialogButton::Ok).WhileOpen([&] {
    held = DM().Query_Excel_Out.FetchedRowCount();
    counted = DM().Query_Excel_Out.KnownRecordCount();
  });
  X().Button_Excel_Out.Click();
  ASSERT_EQ(script.Seen().size(), 1u);
  EXPECT_EQ(script.Seen()[0].text,
            SJ("データ表示位置が65535行目をを超えています。レコード数を減らすか表示位置を変更してください。"));
  EXPECT_EQ(counted, 200000);
  EXPECT_GT(held, 0);
  EXPECT_LE(held, 65536);
  EXPECT_TRUE(opened_.empty());
}

TEST_P(ExcelOutput, DatabaseTextsOutsideTheCodePageReachTheirCells) {
  auto text = [this](const std::string& utf8) { return Utf8Literal(utf8); };
  Table("qmxl_uni", "id INT, name VARCHAR(40), code VARCHAR(40)",
        "(1, " + text("Preis €5") + ", " + text("x€") + "), (2, " + text("Ünïcödé ß") + ", 'ok'), (3, " + text("𠮷野家〜") +
            ", " + text("〜") + "), (4, " + text("日本語") + ", '12')");
  SelectTable("qmxl_uni");
  Item(1, "id");
  Item(2, "name");
  Item(3, "code", PlainCode("006"));  // a text column
  xltest::TempDir dir;
  const std::string path = dir.File("uni.xlsx");
  Run(path);
  ASSERT_EQ(seen_.size(), 2u) << seen_.back().text;
  auto cells = Read(path);
  const std::map<std::string, std::string> expected = {
      {"Sheet1!C5", "Preis €5"}, {"Sheet1!D5", "x€"},  {"Sheet1!C6", "Ünïcödé ß"}, {"Sheet1!C7", "𠮷野家〜"},
      {"Sheet1!D7", "〜"},        {"Sheet1!C8", "日本語"}, {"Sheet1!D8", "12"},        {"Sheet1!D8:type", "s"}};
  for (const auto& [cell, value] : expected) EXPECT_EQ(cells[cell], value) << cell;
}

// Group keys apart only in characters CP932 cannot hold (both read "x?" there) are
// groups of their own, each with its own sum.
TEST_P(ExcelOutput, GroupKeysOutsideTheCodePageBreakTheirGroups) {
  Table("qmxl_ukey", "id INT, amount INT, grp VARCHAR(10)",
        "(1, 10, " + Utf8Literal("x€") + "), (2, 20, " + Utf8Literal("x€") + "), (3, 5, " + Utf8Literal("x😀") +
            "), (4, 7, " + Utf8Literal("x😀") + ")");
  SelectTable("qmxl_ukey");
  Item(1, "id");
  Item(2, "amount", PlainCode("101") + *GroupCode("103", 36), "grp******,");
  xltest::TempDir dir;
  const std::string path = dir.File("ukey.xlsx");
  Run(path);
  ASSERT_EQ(seen_.size(), 2u) << seen_.back().text;
  // Item names at row 4, two records and their group row, twice, then the total.
  auto cells = Read(path);
  const std::map<std::string, std::string> expected = {{"Sheet1!B6", "2"},  {"Sheet1!C7", "30"}, {"Sheet1!B8", "3"},
                                                       {"Sheet1!C10", "12"}, {"Sheet1!C11", "42"}, {"Sheet1!B7", ""}};
  for (const auto& [cell, value] : expected) EXPECT_EQ(cells[cell], value) << cell;
}

// The total average of a column with group rows divides by the numbers its cells hold:
// texts of a CHAR column padded with blanks and full-width digits are numbers there.
TEST_P(ExcelOutput, TheTotalAverageCountsTheNumbersTheColumnHolds) {
  Table("qmxl_avgc", "id INT, grp VARCHAR(5), v CHAR(6)",
        "(1, 'a', '10'), (2, 'a', '20'), (3, 'b', '30'), (4, 'b', NULL), (5, 'b', " + Utf8Literal("４０") + ")");
  Analyse("SELECT id, grp, v FROM qmxl_avgc ORDER BY id");
  Item(3, "v", *GroupCode("104", 40) + PlainCode("102"), "grp******,");
  xltest::TempDir dir;
  const std::string path = dir.File("avg.xlsx");
  Run(path);
  ASSERT_EQ(seen_.size(), 2u) << seen_.back().text;
  // Records in rows 5, 6, 8, 9 and 10, the group averages in 7 and 11, the total in 12.
  auto cells = Read(path);
  const std::map<std::string, std::string> expected = {
      {"Sheet1!D5", "10"}, {"Sheet1!D7", "15"}, {"Sheet1!D10", "40"}, {"Sheet1!D11", "35"}, {"Sheet1!D12", "25"}};
  for (const auto& [cell, value] : expected) EXPECT_EQ(cells[cell], value) << cell;
}

TEST_P(ExcelOutput, AStatementThatCannotBeBuiltSaysSo) {
  DM().SqlTextState = 2;
  DM().StatementKind = 0;
  DM().SelectText.clear();
  Item(1, "id");
  DialogScript script;
  script.Press(DialogButton::Ok);
  X().Button_Excel_Out.Click();
  ASSERT_EQ(script.Seen().size(), 1u);
  EXPECT_NE(script.Seen()[0].text.find("PSS_110005"), AnsiString::npos) << script.Seen()[0].text;
  EXPECT_TRUE(DM().TraceCode.empty());
}

// The window's output runs on the user's own session: its statement's rows read in
// blocks (in pieces of a temporary table on MariaDB) and nothing of the program's left
// on the session after it, LAST_INSERT_ID() kept.
TEST_P(ExcelOutput, AnOutputOfManyRowsLeavesTheUsersSessionAsItWas) {
  Table("qmxl_many", "id INT, name VARCHAR(20)", "(0, 'zero')");
  Exec(Pg() ? "INSERT INTO qmxl_many SELECT g, 'n' || g FROM generate_series(1, 12000) AS g"
            : "INSERT INTO qmxl_many SELECT seq, CONCAT('n', seq) FROM seq_1_to_12000");
  auto value = [this](const AnsiString& sql) {
    TQuery q;
    q.SetSessionName("SessionDB");
    q.SetDatabaseName(alias_);
    q.ParamCheck = false;
    q.SQL.Add(sql);
    q.Open();
    return q.Fields[0].AsString();
  };
  if (!Pg()) {
    EXPECT_EQ(value("SELECT LAST_INSERT_ID(42)"), "42");
    Exec("SET SESSION sql_mode = 'TRADITIONAL'");
  }
  const AnsiString mode = Pg() ? AnsiString() : value("SELECT @@sql_mode");
  Analyse("SELECT id, name\r\n  FROM qmxl_many\r\n WHERE id > 0 ORDER BY id DESC");
  X().EditFastRow.SetText("1");
  X().EditFastCol.SetText("1");
  xltest::TempDir dir;
  Run(dir.File("many.xlsx"));
  ASSERT_EQ(opened_.size(), 1u) << DM().TraceCode;
  EXPECT_EQ(DM().ResultRowCount, 12000);
  auto cells = Read(dir.File("many.xlsx"));
  EXPECT_EQ(cells["Sheet1!A2"], "12000");
  EXPECT_EQ(cells["Sheet1!B10001"], "n2001");
  EXPECT_EQ(cells["Sheet1!A12001"], "1");
  EXPECT_EQ(cells.count("Sheet1!A12002"), 0u);
  if (Pg()) {
    EXPECT_EQ(value("SELECT COUNT(*) FROM pg_cursors"), "0");
    EXPECT_EQ(value("SELECT pg_catalog.now() = pg_catalog.statement_timestamp()"), "t");
    return;
  }
  EXPECT_EQ(value("SELECT LAST_INSERT_ID()"), "42");
  EXPECT_EQ(value("SELECT @@in_transaction"), "0");
  EXPECT_EQ(value("SELECT @@sql_mode"), mode);
  EXPECT_EQ(value("SELECT @@tx_isolation"), "REPEATABLE-READ");
  // The table the output's statement filled is gone.
  try {
    value("SELECT COUNT(*) FROM qm_out_" + value("SELECT CONNECTION_ID()") + "_1");
    ADD_FAILURE() << "the temporary table stayed";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.Errors(0).NativeError(), 1146) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, ExcelOutput, ::testing::Values("QmTestPg", "QmTestMaria"));

// Pivot tables of the output: the sales by region and year, read back by openpyxl and
// rebuilt by LibreOffice, against the sums computed here.
struct PivotSale {
  const char* region;
  int year, amount;
};
const PivotSale kPivotSales[] = {{"East", 2023, 120}, {"West", 2023, 80}, {"East", 2024, 45}, {"North", 2024, 300},
                                 {"West", 2024, 10},  {"East", 2024, 7},  {"North", 2023, 60}, {"West", 2024, 99}};

double PivotSum(const std::string& region, int year) {
  double sum = 0;
  for (const PivotSale& s : kPivotSales)
    if ((region.empty() || region == s.region) && (year == 0 || year == s.year)) sum += s.amount;
  return sum;
}

using xltest::CsvGrid;

// The sums LibreOffice shows for each region (rows below the header "region" in column
// col) and each year (named in the header row, or with two data fields in the row above
// over its sum and average columns).
bool PivotSumsShown(const std::string& csv, size_t col, bool grand, bool twoDataFields = true) {
  CsvGrid g = xltest::ParseCsv(csv);
  size_t head = 0;
  while (head < g.size() && xltest::At(g, head, col) != "region") ++head;
  if (head == g.size()) return false;
  bool ok = true;
  std::map<int, size_t> years;
  const size_t yearRow = twoDataFields ? head - 1 : head;
  if (head == 0) return false;
  for (size_t c = col + 1; c < g[yearRow].size(); ++c)
    for (int y : {2023, 2024})
      if (xltest::At(g, yearRow, c) == std::to_string(y)) years[y] = c;
  ok = ok && years.size() == 2;
  const char* regions[] = {"East", "North", "West"};
  for (size_t i = 0; i < 3; ++i) {
    ok = ok && xltest::At(g, head + 1 + i, col) == regions[i];
    for (auto [y, c] : years) ok = ok && std::stod("0" + xltest::At(g, head + 1 + i, c)) == PivotSum(regions[i], y);
  }
  ok = ok && (xltest::At(g, head + 4, col) == "Total Result") == grand;
  if (grand)
    for (auto [y, c] : years) ok = ok && std::stod("0" + xltest::At(g, head + 4, c)) == PivotSum("", y);
  return ok;
}

const char* const kPivotReader = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print("sheets\t" + ",".join(ws.title for ws in wb.worksheets))
for ws in wb.worksheets:
    for p in ws._pivots:
        print(f"{ws.title}:pivot\t{p.name}|{p.location.ref}")
        print(f"{ws.title}:fields\t" + ",".join(f"{c.name}:{f.axis}" for c, f in zip(p.cache.cacheFields, p.pivotFields)))
        print(f"{ws.title}:data\t" + ",".join(f"{d.name}|{d.subtotal}" for d in p.dataFields))
        print(f"{ws.title}:source\t{p.cache.cacheSource.worksheetSource.sheet}!{p.cache.cacheSource.worksheetSource.ref}")
        print(f"{ws.title}:grand\t{p.rowGrandTotals},{p.colGrandTotals}")
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None: print(f"{ws.title}!{c.coordinate}\t{c.value}")
)";

class PivotOutput : public ExcelOutput {
 protected:
  void SetUp() override {
    ExcelOutput::SetUp();
    std::string rows;
    for (const PivotSale& s : kPivotSales)
      rows += std::string(rows.empty() ? "" : ", ") + "('" + s.region + "', " + std::to_string(s.year) + ", " +
              std::to_string(s.amount) + ")";
    Table("qmxl_pv", "region VARCHAR(10), yr INT, amount INT", AnsiString(rows));
  }
  // Roles of the pivot grid's rows (which mirror the items), by their codes.
  void Roles(const std::vector<AnsiString>& codes) {
    for (size_t i = 0; i < codes.size(); ++i) {
      const int r = static_cast<int>(i) + 1;
      X().PivotGridRows.SetCell(kPivotRoleLabel, r, codes[i].empty() ? AnsiString() : AnsiString("x"));
      X().PivotGridRows.SetCell(kPivotCode, r, codes[i]);
    }
  }
  void RunAnswering(DialogScript& script) {
    X().Button_Excel_Out.Click();
    seen_ = script.Seen();
  }
};

TEST_P(PivotOutput, PivotOfTheWrittenTableOnTheDataSheetAndOnASheetOfItsOwn) {
  struct Case {
    bool ownSheet, grand;
  } cases[] = {{false, true}, {true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ownSheet);
    Analyse("SELECT region, yr, amount FROM qmxl_pv");
    ASSERT_EQ(X().PivotGridRows.RowCount(), 4);
    X().CheckBoxPivotTable.SetChecked(true);  // first: it rebuilds the pivot grid
    Roles({"PF1/PS0/   /   /,", "PF2/PS0/   /   /,", "PF3/PS1/   /   /,PF3/PS2/   /   /,"});
    X().CheckBoxPivotRowSum.SetChecked(c.grand);
    X().CheckBoxPivotColSum.SetChecked(c.grand);
    X().CheckBoxSheetNamePivotTable.SetChecked(c.ownSheet);
    X().EditSheetNamePivotTable.SetText(SJ("集計"));
    X().EditFastRowPivotTable.SetText(c.ownSheet ? "2" : "1");
    X().EditFastColPivotTable.SetText(c.ownSheet ? "1" : "7");
    X().CheckBoxTitlePivotTable.SetChecked(c.ownSheet);
    X().EditTitlePivotTable.SetText(SJ("売上集計"));
    X().EditTitleFastRowPivotTable.SetText("1");
    X().EditTitleFastColPivotTable.SetText("1");
    X().CheckBoxDatePivotTable.SetChecked(c.ownSheet);
    X().EditDateFastRowPivotTable.SetText("1");
    X().EditDateFastColPivotTable.SetText("4");
    X().ApplySwitchStates();
    if (c.ownSheet) {
      // A pivot row whose item is gone: the output says so after saving.
      X().PivotGridRows.SetRowCount(5);
      X().PivotGridRows.SetCell(kPivotName, 4, "ghost");
      X().PivotGridRows.SetCell(kPivotRoleLabel, 4, "x");
      X().PivotGridRows.SetCell(kPivotCode, 4, "PF4/PS0/   /   /,");
      X().PivotGridRows.SetCell(kPivotLink, 4, "99");
    }
    xltest::TempDir dir;
    const std::string path = dir.File("pivot.xlsx");
    DialogScript script;
    script.Press(DialogButton::Yes).Then(DialogAnswer::Choose(AnsiString(path)));
    if (c.ownSheet) script.Press(DialogButton::Ok);
    RunAnswering(script);
    ASSERT_EQ(opened_.size(), 1u) << DM().TraceCode << (seen_.empty() ? "" : seen_.back().text);
    opened_.clear();
    ASSERT_EQ(seen_.size(), c.ownSheet ? 3u : 2u);
    if (c.ownSheet) {
      EXPECT_EQ(seen_[2].icon, qm::ui::DialogIcon::Warning);
      EXPECT_NE(seen_[2].text.find("ghost"), AnsiString::npos) << seen_[2].text;
    }

    const std::string sheet = c.ownSheet ? "集計" : "Sheet1";
    auto def = xltest::ReadPairs(xltest::RunPython(kPivotReader, path));
    EXPECT_EQ(def["sheets"], c.ownSheet ? "Sheet1,集計" : "Sheet1");
    EXPECT_EQ(def[sheet + ":pivot"], c.ownSheet ? "ピボットテーブル1|A4:E9" : "ピボットテーブル1|G3:M9");
    EXPECT_EQ(def[sheet + ":fields"], "region:axisRow,yr:axisCol,amount:None");
    EXPECT_EQ(def[sheet + ":data"], "合計 / amount|sum,平均 / amount|average");
    EXPECT_EQ(def[sheet + ":source"], "Sheet1!B4:D12");  // the item-name row and the records
    EXPECT_EQ(def[sheet + ":grand"], c.grand ? "True,True" : "False,False");
    if (c.ownSheet) {
      EXPECT_EQ(def["集計!A1"], "売上集計");
      EXPECT_NE(def["集計!D1"].find("現在データ"), std::string::npos);
    }
    auto shown = xltest::LibreOfficeCsv(path, dir);
    EXPECT_TRUE(PivotSumsShown(shown[sheet], c.ownSheet ? 0 : 6, c.grand)) << shown[sheet];
  }
}

TEST_P(PivotOutput, WithoutRecordsThePivotSheetIsNamedAndHoldsNoTable) {
  Analyse("SELECT region, yr, amount FROM qmxl_pv WHERE amount < 0");
  X().CheckBoxPivotTable.SetChecked(true);  // first: it rebuilds the pivot grid
  Roles({"PF1/PS0/   /   /,", "", "PF3/PS1/   /   /,"});
  X().CheckBoxSheetNamePivotTable.SetChecked(true);
  X().EditSheetNamePivotTable.SetText(SJ("集計"));
  X().ApplySwitchStates();
  xltest::TempDir dir;
  const std::string path = dir.File("empty.xlsx");
  DialogScript script;
  script.Press(DialogButton::Yes).Press(DialogButton::Yes).Then(DialogAnswer::Choose(AnsiString(path)));
  RunAnswering(script);
  ASSERT_EQ(opened_.size(), 1u) << DM().TraceCode;
  EXPECT_EQ(seen_[0].text, SJ("データが無いため、ピボットテーブルは作成されませんがよろしいですか？"));
  auto def = xltest::ReadPairs(xltest::RunPython(kPivotReader, path));
  EXPECT_EQ(def["sheets"], "Sheet1,集計");
  EXPECT_EQ(def.count("集計:pivot") + def.count("Sheet1:pivot"), 0u);
  EXPECT_EQ(def["Sheet1!B4"], "region");
}

// The real output with group sums by region, a total row and a row summary: the pivot
// on its own sheet counts each record once.
TEST_P(PivotOutput, AnOutputWithGroupRowsAndTotalsPivotsItsRecordsOnly) {
  Analyse("SELECT region, yr, amount FROM qmxl_pv ORDER BY region, yr, amount");
  Item(3, "amount", PlainCode("101") + *GroupCode("103", 36), "region******,");
  X().ComboBoxRowFormat.SetItemIndex(1);
  X().ComboBoxRowFormatChange(nullptr);
  X().EditRowFormatColName.SetText("sum");
  X().CheckBoxPivotTable.SetChecked(true);  // first: it rebuilds the pivot grid
  Roles({"PF1/PS0/   /   /,", "PF2/PS0/   /   /,", "PF3/PS1/   /   /,"});
  X().CheckBoxPivotRowSum.SetChecked(true);
  X().CheckBoxPivotColSum.SetChecked(true);
  X().CheckBoxSheetNamePivotTable.SetChecked(true);
  X().EditSheetNamePivotTable.SetText(SJ("集計"));
  X().EditFastRowPivotTable.SetText("1");
  X().EditFastColPivotTable.SetText("1");
  X().ApplySwitchStates();
  xltest::TempDir dir;
  const std::string path = dir.File("groups.xlsx");
  Run(path);
  ASSERT_EQ(opened_.size(), 1u) << DM().TraceCode << (seen_.empty() ? "" : seen_.back().text);
  EXPECT_EQ(DM().ExcelState.ExcelSummaryRows.size(), 3u);  // one group row per region
  auto def = xltest::ReadPairs(xltest::RunPython(kPivotReader, path));
  EXPECT_EQ(def["集計:fields"], "region:axisRow,yr:axisCol,amount:None");
  EXPECT_EQ(def["集計:source"], "Sheet1!IT1:IV9");  // the clean copy: names and the 8 records
  EXPECT_EQ(def["Sheet1!B4"], "region");
  EXPECT_EQ(def["Sheet1!E4"], "sum");
  auto shown = xltest::LibreOfficeCsv(path, dir);
  EXPECT_TRUE(PivotSumsShown(shown["集計"], 0, true, false)) << shown["集計"];
}

// The table as the writer leaves it with group rows, a total row, a row-summary column
// and a group key column: the pivot takes the records only, and a pivot row without an
// item is reported, not dropped.
TEST_P(PivotOutput, GroupRowsTotalsAndSummaryColumnStayOutOfThePivot) {
  Analyse("SELECT region, amount FROM qmxl_pv");
  DM().Query_Excel_Out.SetDatabaseName(alias_);
  DM().Query_Excel_Out.SQL.Clear();
  DM().Query_Excel_Out.SQL.Add("SELECT region, amount, yr FROM qmxl_pv");
  DM().Query_Excel_Out.Open();
  X().CheckBoxPivotTable.SetChecked(true);  // first: it rebuilds the pivot grid
  X().PivotGridRows.SetRowCount(4);
  X().PivotGridRows.SetCell(kPivotName, 3, "ghost");
  X().PivotGridRows.SetCell(kPivotLink, 3, "99");
  Roles({"PF1/PS0/   /   /,", "PF3/PS0/   /   /,", "PF2/PS0/   /   /,"});
  X().EditFastRowPivotTable.SetText("1");
  X().EditFastColPivotTable.SetText("7");
  X().ComboBoxReportFormat.SetItemIndex(2);  // "Pivot Talbe Classic": the grey heading
  auto app = qm::spreadsheet::Application::Create();
  app.Workbooks().Add();
  DM().ExcelState.ExcelServer = DM().ExcelState.ExcelApplication = app;
  DM().ExcelState.ExcelSheet = app.ActiveSheet();
  DM().ExcelState.SheetNo = 1;
  DM().ExcelState.ItemNameRow = "TRUE";
  DM().ExcelState.ExcelGroupCount = 1;
  DM().ExcelState.ItemCaptions.Clear();
  DM().ExcelState.ItemCaptions.Add("region");
  DM().ExcelState.ItemCaptions.Add("amount");
  DM().Settings.PTTITLEROW = DM().Settings.PTMAKEDATEROW = "0";
  DM().ExcelState.OutputWarnings.clear();
  // B4 names, records in rows 5, 6 and 8, group rows 7 and 9, the total row 10, the
  // row summary in column D, the empty key column E.
  qm::spreadsheet::Worksheet s = DM().ExcelState.ExcelSheet;
  const char* cells[][3] = {{"region", "amount", "sum"}, {"East", "120", "120"}, {"East", "45", "45"}, {"", "165", ""},
                            {"West", "80", "80"},        {"", "80", ""},         {"", "245", "245"}};
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 3; ++c) s.Cells(4 + r, 2 + c).SetValue(cells[r][c]);
  DM().ExcelState.ExcelSummaryRows = {7, 9};
  DM().ResultRowCount = DM().ExcelState.ExcelRecordNo = 3;
  X().CreatePivotTable(s.Range(s.Cells(4, 2), s.Cells(10, 5)));
  DM().Query_Excel_Out.Close();
  ASSERT_EQ(DM().ExcelState.OutputWarnings.size(), 1u);
  EXPECT_NE(DM().ExcelState.OutputWarnings[0].find("ghost"), AnsiString::npos) << DM().ExcelState.OutputWarnings[0];
  EXPECT_EQ(app.ActiveSheet(), app.ActiveWorkbook().WorkSheets()(1));
  EXPECT_EQ(s.Cells(3, 7).Interior().ColorIndex(), 15);

  xltest::TempDir dir;
  const std::string path = dir.File("groups.xlsx");
  app.ActiveWorkbook().SaveAs(AnsiString(path));
  app.Quit();
  DM().ExcelState.ExcelServer = DM().ExcelState.ExcelApplication = {};
  DM().ExcelState.ExcelSheet = {};
  auto def = xltest::ReadPairs(xltest::RunPython(kPivotReader, path));
  EXPECT_EQ(def["Sheet1:fields"], "region:axisRow,amount:None");
  EXPECT_EQ(def["Sheet1:data"], "合計 / amount|sum");  // no function given: the sum of a numeric field
  EXPECT_EQ(def["Sheet1:source"], "Sheet1!IU1:IV4");   // the clean copy in hidden columns
  auto shown = xltest::LibreOfficeCsv(path, dir);
  CsvGrid g = xltest::ParseCsv(shown["Sheet1"]);
  EXPECT_EQ(xltest::At(g, 2, 6), "region") << shown["Sheet1"];
  EXPECT_EQ(xltest::At(g, 3, 6) + "=" + xltest::At(g, 3, 7), "East=165") << shown["Sheet1"];
  EXPECT_EQ(xltest::At(g, 4, 6) + "=" + xltest::At(g, 4, 7), "West=80") << shown["Sheet1"];
  EXPECT_EQ(xltest::At(g, 5, 6), "") << shown["Sheet1"];
}

const char* const kPivotCacheReader = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    for p in ws._pivots:
        for f in p.cache.cacheFields:
            print(f"cache:{f.name}\t" + "|".join(sorted(x.v for x in f.sharedItems._fields if type(x).__name__ == "Text")))
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None: print(f"{ws.title}!{c.value}\t{c.coordinate}")
)";

// Database texts CP932 cannot hold as row, column and page items and in a counted data
// field: the cache and the drawn table keep them as the server sent them, nothing is
// reported lost, and LibreOffice's refreshed table shows the database's own SUM and
// COUNT per region and kind.
TEST_P(PivotOutput, DatabaseTextsOutsideTheCodePageKeepTheirCharactersInThePivot) {
  struct Record {
    const char *region, *kind, *shop;
    int amount;
    const char* note;  // nullptr: NULL
  } const records[] = {{"x€", "Ünï", "店𠀋", 10, "🍣"},   {"x😀", "Ünï", "A", 20, "ok"},     {"x€", "한국", "A", 5, nullptr},
                       {"𠀋", "한국", "店𠀋", 7, "Ωµ"},   {"café", "Ünï", "A", 1, "ß"},       {"x€", "한국", "A", 100, "€"},
                       {"日本", "Ünï", "A", 3, "〜"},     {"x😀", "Ünï", "店𠀋", 2, "n😀"}};
  std::string values;
  for (const Record& r : records)
    values += std::string(values.empty() ? "" : ", ") + "(" + Utf8Literal(r.region) + ", " + Utf8Literal(r.kind) + ", " +
              Utf8Literal(r.shop) + ", " + std::to_string(r.amount) + ", " + (r.note ? Utf8Literal(r.note) : "NULL") + ")";
  Table("qmxl_pvu", "region VARCHAR(20), kind VARCHAR(20), shop VARCHAR(20), amount INT, note VARCHAR(20)",
        AnsiString(values));
  Analyse("SELECT region, kind, shop, amount, note FROM qmxl_pvu");
  ASSERT_EQ(X().PivotGridRows.RowCount(), 6);
  X().CheckBoxPivotTable.SetChecked(true);  // first: it rebuilds the pivot grid
  Roles({"PF1/PS0/   /   /,", "PF2/PS0/   /   /,", "PF4/PS0/   /   /,", "PF3/PS1/   /   /,", "PF3/PS3/   /   /,"});
  X().CheckBoxPivotRowSum.SetChecked(true);
  X().CheckBoxPivotColSum.SetChecked(true);
  X().CheckBoxSheetNamePivotTable.SetChecked(true);
  X().EditSheetNamePivotTable.SetText(SJ("集計"));
  X().EditFastRowPivotTable.SetText("1");
  X().EditFastColPivotTable.SetText("1");
  X().ApplySwitchStates();
  xltest::TempDir dir;
  const std::string path = dir.File("unipivot.xlsx");
  Run(path);
  ASSERT_EQ(opened_.size(), 1u) << DM().TraceCode << (seen_.empty() ? "" : seen_.back().text);
  EXPECT_EQ(seen_.size(), 2u) << seen_.back().text;  // the question and the save: no warning
  EXPECT_TRUE(DM().ExcelState.OutputWarnings.empty());

  // The database's distinct values and its sums and counts per region and kind (no two
  // values the MariaDB collation takes for equal).
  auto query = [this](const std::string& sql) {
    auto q = std::make_unique<TQuery>();
    q->SetSessionName("SessionDB");
    q->SetDatabaseName(alias_);
    q->SQL.Add(AnsiString(sql));
    q->Open();
    return q;
  };
  auto def = xltest::ReadPairs(xltest::RunPython(kPivotCacheReader, path));
  for (const char* field : {"region", "kind", "shop", "note"}) {
    SCOPED_TRACE(field);
    std::string distinct;
    auto q = query(std::string("SELECT DISTINCT ") + field + " FROM qmxl_pvu WHERE " + field + " IS NOT NULL");
    std::vector<std::string> texts;
    for (; !q->Eof(); q->Next()) texts.push_back(q->Fields[0].AsUtf8());
    std::sort(texts.begin(), texts.end());
    for (const std::string& t : texts) distinct += (distinct.empty() ? "" : "|") + t;
    EXPECT_EQ(def[std::string("cache:") + field], distinct);
    if (std::string(field) == "region" || std::string(field) == "kind") {
      for (const std::string& t : texts) EXPECT_EQ(def.count("集計!" + t), 1u) << t << " is not drawn";
    }
  }
  std::map<std::pair<std::string, std::string>, std::pair<double, double>> expected;
  for (auto q = query("SELECT region, kind, SUM(amount), COUNT(note) FROM qmxl_pvu GROUP BY region, kind"); !q->Eof();
       q->Next())
    expected[{q->Fields[0].AsUtf8(), q->Fields[1].AsUtf8()}] = {std::stod(q->Fields[2].AsUtf8()),
                                                                 std::stod(q->Fields[3].AsUtf8())};

  // LibreOffice: the kinds over their sum and count columns, a row per region.
  auto shown = xltest::LibreOfficeCsv(path, dir);
  CsvGrid g = xltest::ParseCsv(shown["集計"]);
  size_t head = 0;
  while (head < g.size() && xltest::At(g, head, 0) != "region") ++head;
  ASSERT_TRUE(head > 0 && head < g.size()) << shown["集計"];
  std::map<std::pair<std::string, std::string>, std::pair<double, double>> got;
  for (size_t c = 1; c < g[head - 1].size(); ++c) {
    const std::string kind = xltest::At(g, head - 1, c);
    if (kind.empty() || kind.rfind("Total", 0) == 0) continue;
    for (size_t r = head + 1; r < g.size() && xltest::At(g, r, 0) != "Total Result" && !xltest::At(g, r, 0).empty(); ++r)
      if (!xltest::At(g, r, c).empty())
        got[{xltest::At(g, r, 0), kind}] = {std::stod(xltest::At(g, r, c)), std::stod("0" + xltest::At(g, r, c + 1))};
  }
  EXPECT_EQ(got, expected) << shown["集計"];
}

INSTANTIATE_TEST_SUITE_P(Servers, PivotOutput, ::testing::Values("QmTestPg", "QmTestMaria"));



// The index viewer works on MySQL-kind aliases: the list, the details, both workbooks.
class IndexViewer : public ExcelOutput {};

TEST_P(IndexViewer, ListsIndexesAndWritesOneOrAllToWorkbooks) {
  Table("qmxl_ix", "id INT NOT NULL PRIMARY KEY, code VARCHAR(10), a INT, b INT", "(1, 'x', 1, 2)");
  Exec("CREATE UNIQUE INDEX uk_code ON qmxl_ix (code)");
  Exec("CREATE INDEX idx_ab ON qmxl_ix (a, b)");
  TTreeNode* t = W().TreeViewDB.Items.AddChild(node_, "qmxl_ix");
  W().TreeViewDB.SetSelected(t);
  auto form = std::make_unique<TDitailDataForm>(nullptr);
  DitailDataForm = form.get();
  TDitailDataForm::ShowForSelectedTable();
  ASSERT_EQ(form->ListBox1.Items.Count(), 3);
  EXPECT_EQ(form->ListBox1.Items[0], "PRIMARY");
  EXPECT_EQ(form->Edit_ObjectName1.Text(), "qmxl_ix");
  form->ListBox1.SetItemIndex(2);
  form->ListBox1Click(nullptr);
  EXPECT_EQ(form->Edit_ObjectName2.Text(), "idx_ab");
  const AnsiString detail = form->Memo_Ditail.Text();
  EXPECT_NE(detail.find("Uniqueness         : NONUNIQUE"), AnsiString::npos) << detail;
  EXPECT_NE(detail.find("a" + AnsiString(38, ' ') + "int"), AnsiString::npos) << detail;

  xltest::TempDir dir;
  X().EditHinaFileName.SetText("/nowhere/template.xlsx");
  {
    DialogScript script;
    script.Then(DialogAnswer::Choose(AnsiString(dir.File("one"))));
    form->Button_Excel_OutClick(nullptr);
    EXPECT_EQ(script.Seen()[0].text, "idx_ab.xlsx");
  }
  EXPECT_EQ(X().EditHinaFileName.Text(), "/nowhere/template.xlsx");
  auto one = Read(dir.File("one.xlsx"));
  EXPECT_EQ(one["sheets"], "idx_ab");
  EXPECT_EQ(one["idx_ab!A1"], "Table Name:\xe3\x80\x8cqmxl_ix\xe3\x80\x8d");
  EXPECT_EQ(one["idx_ab!D4"], "Uniqueness         : NONUNIQUE");
  EXPECT_EQ(one["idx_ab!C6"], "a");
  EXPECT_EQ(one["idx_ab!C7"], "b");
  {
    DialogScript script;
    script.Then(DialogAnswer::Choose(AnsiString(dir.File("all.xlsx"))));
    form->Button_Excel_Out_IchiranClick(nullptr);
    EXPECT_EQ(script.Seen()[0].text, "qmxl_ix.xlsx");
  }
  // Opened by nothing, the sheet of one index says where it went.
  {
    DialogScript script;
    script.Then(DialogAnswer::Choose(AnsiString(dir.File("unopened")))).Press(DialogButton::Ok);
    OpenerOnPath opener(dir, "exit 4");
    form->Button_Excel_OutClick(nullptr);
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_EQ(script.Seen()[1].text, kNotOpened + dir.File("unopened") + ".xlsx");
  }
  qm::shell::SetRecorder([this](const qm::shell::ShellCall& c) { opened_.push_back(c.file); });
  auto all = Read(dir.File("all.xlsx"));
  EXPECT_EQ(all["sheets"], "PRIMARY,uk_code,idx_ab");
  EXPECT_EQ(all["uk_code!D4"], "Uniqueness         : UNIQUE");
  EXPECT_EQ(all["PRIMARY!C6"], "id");
  EXPECT_EQ(form->ListBox1.ItemIndex(), 2);
  auto shown = xltest::LibreOfficeCsv(dir.File("all.xlsx"), dir);
  EXPECT_EQ(shown.size(), 3u);
  EXPECT_EQ(opened_.size(), 2u);
  DitailDataForm = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Servers, IndexViewer, ::testing::Values("QmTestMaria"));

}  // namespace
