// Scheduled jobs run their statement as it is written, once: a function or sequence the
// statement calls moves once per row whatever the job counts or writes, a batch is no
// query to write nor a statement to run, where the statement ends is the server's rule,
// an alias names its column and may be ordered by, a statement job runs its SELECT too,
// and a job of many rows, read in blocks (in pieces on MariaDB), writes what one whole
// read gives. Against PostgreSQL and MariaDB.
#include <filesystem>

#include "core/CsvTransfer.h"
#include "platform/spreadsheet/sheet_support.h"
#include "run_engine_support.h"
#include "unreadable_forms_support.h"

namespace qm::scheduler::test {
namespace {

using qm::ui::DialogScript;

class StatementOnce : public RunEngineTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    RunEngineTest::SetUp();
    Use(GetParam());
    if (HasFatalFailure()) return;
    tag_ = Is("QmTestPg") ? "pg" : "maria";
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    test = test.substr(0, test.find('/'));
    stem_ = tag_ + std::to_string(std::hash<std::string>{}(test) % 10000);
    t_ = Table("once_t_" + stem_, "id INTEGER");
    Exec("INSERT INTO " + t_ + " VALUES (1), (2), (3)");
    counter_ = Table("once_c_" + stem_, "n INTEGER");
    bump_ = "qmrun_once_bump_" + stem_;
    seq_ = "qmrun_once_s_" + stem_;
    if (Is("QmTestPg")) {
      Exec("CREATE OR REPLACE FUNCTION " + bump_ + "() RETURNS integer LANGUAGE sql AS 'INSERT INTO " + counter_ +
           " VALUES (1); SELECT CAST(COUNT(*) AS integer) FROM " + counter_ + "'");
      Exec("CREATE SEQUENCE " + seq_);
      next_ = "nextval('" + seq_ + "')";
    } else {
      Exec("DROP FUNCTION IF EXISTS " + bump_);
      Exec("CREATE FUNCTION " + bump_ + "() RETURNS INT MODIFIES SQL DATA BEGIN INSERT INTO " + counter_ +
           " VALUES (1); RETURN (SELECT COUNT(*) FROM " + counter_ + "); END");
      Exec("CREATE SEQUENCE " + seq_);
      next_ = "NEXTVAL(" + seq_ + ")";
    }
    cleanup_.push_back("DROP SEQUENCE " + seq_);
    cleanup_.push_back("DROP FUNCTION " + bump_ + (Is("QmTestPg") ? "()" : ""));
  }
  std::string Bumps() { return Select("SELECT COUNT(*) FROM " + counter_)[0]; }
  std::string Drawn() {
    return Is("QmTestPg") ? std::string(Select("SELECT last_value FROM " + seq_)[0])
                          : std::string(Select("SELECT NEXTVAL(" + seq_ + ")")[0]);
  }
  // The cells of the workbook's one sheet, by coordinate.
  std::map<std::string, std::string> Cells(const std::string& path) {
    std::map<std::string, std::string> cells;
    for (const auto& [key, value] : sheettest::CellValues(path)) cells[key.substr(key.find('!') + 1)] = value;
    return cells;
  }
  std::string tag_, stem_;
  AnsiString t_, counter_;
  std::string bump_, seq_, next_;
};

TEST_P(StatementOnce, EveryJobMovesAFunctionAndASequenceOncePerRow) {
  DialogScript none;
  const std::string bumped = "SELECT " + bump_ + "() AS v, id FROM " + std::string(t_) + " ORDER BY id";
  const std::string drawn = "SELECT " + next_ + " AS v, id FROM " + std::string(t_) + " ORDER BY id";
  SetRows({{"csv.qmf", Out("a.csv"), Export(bumped)},
           {"csvseq.qmf", Out("b.csv"), Export(drawn)},
           {"xl.qmf", Out("c.xlsx"), Book(bumped, 2)},
           {"xlseq.qmf", Out("d.xlsx"), Book(drawn, 2)},
           // In the WHERE clause too, of a query without aliases.
           {"where.qmf", Out("e.csv"), Export("SELECT id FROM " + std::string(t_) + " WHERE " + bump_ + "() > 0 ORDER BY id")},
           // A statement job's SELECT runs, and counts its rows.
           {"stmt.qmf", "", Statement("SELECT " + bump_ + "() FROM " + std::string(t_))}});
  RunNow(false);
  EXPECT_TRUE(none.Seen().empty());
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(Status(r), SJ("正常終了")) << r;
  EXPECT_EQ(Count(1), "      4");  // the lines written, the header's with them
  EXPECT_EQ(Count(6), "      3");
  EXPECT_EQ(Bumps(), "12");
  EXPECT_EQ(Drawn(), Is("QmTestPg") ? "6" : "7");  // MariaDB's read draws one more
  // The files hold the one run's values.
  EXPECT_EQ(ReadBytes(Out("a.csv")), "v,id\r\n1,1\r\n2,2\r\n3,3\r\n");
  EXPECT_EQ(ReadBytes(Out("b.csv")), "v,id\r\n1,1\r\n2,2\r\n3,3\r\n");
  EXPECT_EQ(ReadBytes(Out("e.csv")), "id\r\n1\r\n2\r\n3\r\n");
  const auto c = Cells(Out("c.xlsx"));
  EXPECT_EQ(c.at("B5"), "4");
  EXPECT_EQ(c.at("B7"), "6");
  const auto d = Cells(Out("d.xlsx"));
  EXPECT_EQ(d.at("B5"), "4");
  EXPECT_EQ(d.at("B7"), "6");
}

// Statement jobs on the connection they share: BEGIN, an insert, a failing one, COMMIT.
// PostgreSQL aborted the transaction at the error and answers the COMMIT with ROLLBACK:
// that job fails, its status and the run log saying nothing was committed. MariaDB keeps
// the transaction past the error and commits the insert.
TEST_P(StatementOnce, AJobsCommitTheServerRolledBackFails) {
  DialogScript none;
  const std::string t = std::string(t_);
  SetRows({{"begin.qmf", "", Statement(Is("QmTestPg") ? "BEGIN" : "START TRANSACTION")},
           {"ins.qmf", "", Statement("INSERT INTO " + t + " VALUES (5)")},
           {"fail.qmf", "", Statement("INSERT INTO qmrun_once_nosuch_" + stem_ + " VALUES (1)")},
           {"commit.qmf", "", Statement("COMMIT")}});
  RunNow(false);
  EXPECT_TRUE(none.Seen().empty());
  EXPECT_EQ(Status(1), SJ("正常終了"));
  EXPECT_EQ(Status(2), SJ("正常終了"));
  EXPECT_NE(Status(3), SJ("正常終了"));
  if (Is("QmTestPg")) {
    const AnsiString status = Status(4);
    EXPECT_EQ(status.rfind(SJ("SQL実行時エラー"), 0), 0u) << status;
    EXPECT_NE(status.find("ROLLBACK"), AnsiString::npos) << status;
    EXPECT_NE(status.find(SJ("何もコミットされていません")), AnsiString::npos) << status;
    ASSERT_FALSE(S().LastRunLogPath.empty());
    EXPECT_NE(ReadBytes(S().LastRunLogPath).find(qm::rtl::Utf8ToCp932("何もコミットされていません")), std::string::npos);
    EXPECT_EQ(Select("SELECT COUNT(*) FROM " + t_ + " WHERE id = 5"), std::vector<AnsiString>{"0"});
  } else {
    EXPECT_EQ(Status(4), SJ("正常終了"));
    EXPECT_EQ(Select("SELECT COUNT(*) FROM " + t_ + " WHERE id = 5"), std::vector<AnsiString>{"1"});
  }
}

// An output whose file cannot be written fails before its statement (or its count) runs,
// and leaves nothing where it would have written: /proc takes no new file, whoever
// writes, and a folder takes no file's place.
TEST_P(StatementOnce, AnOutputThatCannotBeWrittenRunsNoStatement) {
  DialogScript none;
  const std::string bumped = "SELECT " + bump_ + "() AS v, id FROM " + std::string(t_) + " ORDER BY id";
  std::filesystem::create_directories(Out("dir.csv"));
  std::filesystem::create_directories(Out("dir.xlsx"));
  SetRows({{"proc.qmf", "/proc/qm_out_" + stem_ + ".csv", Export(bumped)},
           {"dir.qmf", Out("dir.csv"), Export(bumped)},
           {"xlproc.qmf", "/proc/qm_out_" + stem_ + ".xlsx", Book(bumped, 2)},
           {"xldir.qmf", Out("dir.xlsx"), Book(bumped, 2)}});
  RunNow(false);
  EXPECT_TRUE(none.Seen().empty());
  for (int r = 1; r <= 4; ++r) {
    SCOPED_TRACE(r);
    EXPECT_NE(Status(r).find(r <= 2 ? SJ("CSVファイル出力エラー") : SJ("エクセル作成中にエラーが発生しました。：")), AnsiString::npos) << Status(r);
    EXPECT_EQ(G().Cell(kJobState, r), kStateFailed);
  }
  EXPECT_EQ(Bumps(), "0");
  EXPECT_TRUE(std::filesystem::is_empty(Out("dir.csv")));
  EXPECT_TRUE(std::filesystem::is_empty(Out("dir.xlsx")));
}

// No job runs its statement for a count: a temporary sequence (which even a read-only run
// would move) made by the first job on the connection the next ones share is drawn once
// per row by the CSV job and then by the Excel job.
TEST_P(StatementOnce, NoJobRunsItsStatementForACount) {
  DialogScript none;
  const std::string temp = "qmrun_once_ts_" + stem_;
  const std::string drawn = "SELECT " + (Is("QmTestPg") ? "nextval('" + temp + "')" : "NEXTVAL(" + temp + ")") +
                            " AS v, id FROM " + std::string(t_) + " ORDER BY id";
  SetRows({{"temp.qmf", "", Statement(Is("QmTestPg") ? "CREATE TEMP SEQUENCE " + temp : "CREATE TEMPORARY SEQUENCE " + temp)},
           {"csv.qmf", Out("a.csv"), Export(drawn)},
           {"xl.qmf", Out("b.xlsx"), Book(drawn, 2)}});
  ShowExposed();
  PaintRecorder rec(S());
  RunNow(false);
  EXPECT_TRUE(none.Seen().empty());
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(Status(r), SJ("正常終了")) << r;
  EXPECT_EQ(Count(2), "      4");  // the lines written, the header's with them
  EXPECT_EQ(ReadBytes(Out("a.csv")), "v,id\r\n1,1\r\n2,2\r\n3,3\r\n");
  const auto b = Cells(Out("b.xlsx"));
  EXPECT_EQ(b.at("B5"), "4");
  EXPECT_EQ(b.at("B6"), "5");
  EXPECT_EQ(b.at("B7"), "6");
  // The CSV job shows its steps without a count first and without a total.
  EXPECT_LT(rec.Find(SJ("CSVExportﾃﾞｰﾀ件数取得中…")), 0);
  const int opening = rec.Find(SJ("CSVExportﾃﾞｰﾀ抽出中…  実行スケジュール："));
  ASSERT_GE(opening, 0);
  const int writing = rec.Find(SJ("CSVExportﾃﾞｰﾀ作成中… ["), opening);
  ASSERT_GE(writing, 0);
  EXPECT_EQ(rec.paints[static_cast<size_t>(writing)].text.find("/"), AnsiString::npos)
      << rec.paints[static_cast<size_t>(writing)].text;
}

TEST_P(StatementOnce, ABatchIsNeitherExportedNorWrittenAndRunsNothing) {
  DialogScript none;
  WriteBytes(Out("a.csv"), "old\r\n");
  WriteBytes(Out("c.xlsx"), "old workbook");
  const std::string t = t_;
  SetRows({{"del.qmf", Out("a.csv"), Export("SELECT id FROM " + t + "; DELETE FROM " + t)},
           {"ins.qmf", Out("b.csv"), Export("SELECT id FROM " + t + ";\n INSERT INTO " + t + " VALUES (9)")},
           {"xl.qmf", Out("c.xlsx"), Book("SELECT id FROM " + t + "; DELETE FROM " + t, 1)},
           {"xlshow.qmf", Out("d.xlsx"), Book("SELECT id FROM " + t + " WHERE id > 0 ; UPDATE " + t + " SET id = 0", 1)},
           // A statement job runs none of a batch either: one server would run it all, another refuse it.
           {"stmt.qmf", "", Statement("SELECT id FROM " + t + "; DELETE FROM " + t)},
           {"upd.qmf", "", Statement("UPDATE " + t + " SET id = 0 WHERE id = 1;DELETE FROM " + t)}});
  RunNow(false);
  EXPECT_TRUE(none.Seen().empty());
  for (int r : {1, 2}) {
    SCOPED_TRACE(r);
    EXPECT_EQ(Status(r), SJ("CSV作成エラー：SQLが抽出（SELECT）文ではないためCSVに出力できません。 CEC_360006"));
    EXPECT_EQ(G().Cell(kJobState, r), kStateFailed);
  }
  for (int r : {3, 4}) {
    SCOPED_TRACE(r);
    EXPECT_NE(Status(r).find("CSS_110005"), AnsiString::npos) << Status(r);
    EXPECT_EQ(G().Cell(kJobState, r), kStateFailed);
  }
  for (int r : {5, 6}) {
    SCOPED_TRACE(r);
    EXPECT_EQ(Status(r), SJ("SQL実行時エラー：設定ファイルのSQLが複数あるため実行しませんでした。SQLは1つだけ書いてください。 "
                            "CES_270012"));
    EXPECT_EQ(G().Cell(kJobState, r), kStateFailed);
  }
  EXPECT_EQ(Select("SELECT id FROM " + t_ + " ORDER BY id"), (std::vector<AnsiString>{"1", "2", "3"}));
  EXPECT_EQ(ReadBytes(Out("a.csv")), "old\r\n");
  EXPECT_FALSE(FileExists(Out("b.csv")));
  EXPECT_EQ(ReadBytes(Out("c.xlsx")), "old workbook");
  // A ";" that ends the only statement is no batch.
  SetRows({{"end.qmf", Out("f.csv"), Export("SELECT id FROM " + t + " ORDER BY id; -- the end")}});
  RunNow(false);
  EXPECT_EQ(Status(1), SJ("正常終了"));
  EXPECT_EQ(ReadBytes(Out("f.csv")), "id\r\n1\r\n2\r\n3\r\n");
}

// Where the statement ends is the server's: "#" starts a comment on MariaDB, so its ";"
// ends nothing and each job runs the one query; on PostgreSQL the ";" ends the query and
// what follows is a second statement, which no job runs.
TEST_P(StatementOnce, AHashCommentHoldsItsSemicolonOnMariaDbOnly) {
  DialogScript none;
  const std::string sql = "SELECT id FROM " + std::string(t_) + " WHERE id <= 2 ORDER BY id # c;d";
  SetRows({{"csv.qmf", Out("a.csv"), Export(sql)},
           {"xl.qmf", Out("b.xlsx"), Book(sql, 1)},
           {"stmt.qmf", "", Statement(sql)}});
  RunNow(false);
  EXPECT_TRUE(none.Seen().empty());
  if (Is("QmTestMaria")) {
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(Status(r), SJ("正常終了")) << r;
    EXPECT_EQ(ReadBytes(Out("a.csv")), "id\r\n1\r\n2\r\n");
    EXPECT_EQ(Cells(Out("b.xlsx")).at("B6"), "2");
    EXPECT_EQ(Count(3), "      2");
  } else {
    EXPECT_EQ(Status(1), SJ("CSV作成エラー：SQLが抽出（SELECT）文ではないためCSVに出力できません。 CEC_360006"));
    EXPECT_NE(Status(2).find("CSS_110005"), AnsiString::npos) << Status(2);
    EXPECT_NE(Status(3).find("CES_270012"), AnsiString::npos) << Status(3);
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(G().Cell(kJobState, r), kStateFailed) << r;
  }
}

// A routine's body or a compound statement is one statement job where its server ends
// it; a statement after the routine is a second one, and the job runs none of them.
TEST_P(StatementOnce, ARoutineEndsWhereItsServerEndsIt) {
  DialogScript none;
  const std::string t = t_, proc = "qmrun_once_p_" + stem_;
  const AnsiString refused =
      SJ("SQL実行時エラー：設定ファイルのSQLが複数あるため実行しませんでした。SQLは1つだけ書いてください。 CES_270012");
  if (Is("QmTestMaria")) {
    Exec("DROP PROCEDURE IF EXISTS " + proc);
    cleanup_.push_back("DROP PROCEDURE IF EXISTS " + proc);
    SetRows({{"one.qmf", "", Statement("CREATE PROCEDURE " + proc + "() SELECT 1; DELETE FROM " + t)},
             {"blk.qmf", "", Statement("BEGIN NOT ATOMIC\n  UPDATE " + t + " SET id = 7 WHERE id = 1;\n  DELETE FROM " +
                                       t + " WHERE id = 3;\nEND")}});
  } else {
    SetRows({{"one.qmf", "",
              Statement("CREATE FUNCTION " + proc + "() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; END; DELETE FROM " +
                        t)},
             {"blk.qmf", "", Statement("DO $$\nBEGIN\n  UPDATE " + t + " SET id = 7 WHERE id = 1;\n  DELETE FROM " + t +
                                       " WHERE id = 3;\nEND\n$$")}});
  }
  RunNow(false);
  EXPECT_TRUE(none.Seen().empty());
  EXPECT_EQ(Status(1), refused);
  EXPECT_EQ(Status(2), SJ("正常終了"));
  EXPECT_EQ(Select("SELECT id FROM " + t_ + " ORDER BY id"), (std::vector<AnsiString>{"2", "7"}));
  const AnsiString routines = Is("QmTestMaria")
                                  ? "SELECT COUNT(*) FROM information_schema.routines WHERE routine_name = '" + proc + "'"
                                  : "SELECT COUNT(*) FROM pg_proc WHERE proname = '" + proc + "'";
  EXPECT_EQ(Select(routines), std::vector<AnsiString>{"0"});
}

TEST_P(StatementOnce, AnAliasNamesItsColumnAndMayOrderTheRows) {
  DialogScript none;
  const std::string sql = "SELECT id AS \"Num\", id * 10 AS ten\n  FROM " + std::string(t_) + "\n ORDER BY ten DESC";
  SetRows({{"csv.qmf", Out("a.csv"), Export(sql)}, {"xl.qmf", Out("b.xlsx"), Book(sql, 2)}});
  RunNow(false);
  EXPECT_TRUE(none.Seen().empty());
  EXPECT_EQ(Status(1), SJ("正常終了"));
  EXPECT_EQ(Status(2), SJ("正常終了"));
  const std::string file = ReadBytes(Out("a.csv"));
  EXPECT_EQ(file, "Num,ten\r\n3,30\r\n2,20\r\n1,10\r\n");
  const auto b = Cells(Out("b.xlsx"));
  EXPECT_EQ(b.at("B4"), "Num");
  EXPECT_EQ(b.at("C4"), "ten");
  EXPECT_EQ(b.at("B5"), "3");
  EXPECT_EQ(b.at("C7"), "10");

  // The main window's run and export of the same statement write the same bytes.
  W().Memo_SQL->SetText(qm::rtl::Utf8ToCp932(sql));
  TTreeNode* node = W().TreeViewDB.Items.Add(nullptr, alias_);
  DM().CurrentDatabaseNode = node;
  DM().ReadAliasDriverName(node);
  DM().DataCount_Flg = 1;
  DM().AnalyzeSelect();
  ASSERT_EQ(DM().StatementKind, 1);
  DM().OpenAnalyzedSelect();
  ASSERT_TRUE(DM().Query_Main.Active());
  qm::core::ExportDataSetCsv(DM().Query_Main, Out("window.csv"), {",", true});
  DM().Query_Main.Close();
  EXPECT_EQ(ReadBytes(Out("window.csv")), file);
}

TEST_P(StatementOnce, AJobOfManyRowsWritesTheWholeReadsBytesAndRunsItsStatementOnce) {
  DialogScript none;
  const AnsiString t = Table("once_m_" + stem_, Is("QmTestPg") ? "id INTEGER, name VARCHAR(20), amount NUMERIC(12,3), made TIMESTAMP, day DATE"
                                                              : "id INTEGER, name VARCHAR(20), amount DECIMAL(12,3), made DATETIME(3), day DATE");
  // 12,000 rows (read in pieces of up to 10,000 on MariaDB), every seventh one's values
  // NULL, text in Japanese.
  const std::string n = Is("QmTestPg") ? "g" : "seq";
  const std::string from = Is("QmTestPg") ? " FROM generate_series(1, 12000) AS s(g)" : " FROM seq_1_to_12000";
  const std::string nulled = "CASE WHEN " + n + " % 7 = 0 THEN NULL ELSE ";
  Exec(qm::rtl::Utf8ToCp932(
      "INSERT INTO " + std::string(t) + " SELECT " + n + ", " + nulled +
      (Is("QmTestPg") ? "'表' || " + n + " || 'ｶﾅ'" : "CONCAT('表', " + n + ", 'ｶﾅ')") + " END, " + nulled + n +
      " * 1.125 - 20 END, " + nulled +
      (Is("QmTestPg") ? "TIMESTAMP '2024-02-28 23:59:59.5' + " + n + " * INTERVAL '1 minute'"
                      : "TIMESTAMP '2024-02-28 23:59:59.5' + INTERVAL " + n + " MINUTE") +
      " END, " + nulled + (Is("QmTestPg") ? "DATE '1999-12-31' + " + n : "DATE '1999-12-31' + INTERVAL " + n + " DAY") +
      " END" + from));
  const std::string rows = "SELECT id, name, amount, made, day FROM " + std::string(t) + " ORDER BY id DESC";
  const std::string bumped = "SELECT " + bump_ + "() AS v, id FROM " + std::string(t) + " WHERE id <= 3000";
  SetRows({{"rows.qmf", Out("rows.csv"), Export(rows)},
           {"bumped.qmf", Out("bumped.csv"), Export(bumped)},
           {"rows.xl.qmf", Out("rows.xlsx"), Book(rows, 5)},
           {"bumped.xl.qmf", Out("bumped.xlsx"), Book(bumped, 2)}});
  RunNow(false);
  EXPECT_TRUE(none.Seen().empty());
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(Status(r), SJ("正常終了")) << r;
  EXPECT_EQ(Count(1), "  12001");
  EXPECT_EQ(Count(2), "   3001");
  EXPECT_EQ(Bumps(), "6000");
  // The workbook's items from row 4, column B: the same rows, in the statement's order.
  const auto book = Cells(Out("rows.xlsx"));
  EXPECT_EQ(book.at("B5"), "12000");
  EXPECT_EQ(book.at("B7"), "11998");
  EXPECT_EQ(book.count("C7"), 0u);  // a seventh one's name is NULL
  EXPECT_EQ(book.at("B12004"), "1");
  EXPECT_EQ(book.count("B12005"), 0u);
  const auto counted = Cells(Out("bumped.xlsx"));
  EXPECT_EQ(counted.at("C5"), "1");
  EXPECT_EQ(counted.at("C3004"), "3000");
  const std::string file = ReadBytes(Out("rows.csv"));
  EXPECT_EQ(file.substr(0, file.find("\r\n", file.find("\r\n") + 2) + 2),
            Cp("id,name,amount,made,day\r\n12000,表12000ｶﾅ,13480.000,2024/03/08 07:59:59.5" +
               std::string(Is("QmTestPg") ? "" : "00") + ",2032/11/07\r\n"));

  // The main window's run and export of the same statement read it whole: the same bytes.
  W().Memo_SQL->SetText(qm::rtl::Utf8ToCp932(rows));
  TTreeNode* node = W().TreeViewDB.Items.Add(nullptr, alias_);
  DM().CurrentDatabaseNode = node;
  DM().ReadAliasDriverName(node);
  DM().DataCount_Flg = 1;
  DM().AnalyzeSelect();
  ASSERT_EQ(DM().StatementKind, 1);
  DM().OpenAnalyzedSelect();
  ASSERT_TRUE(DM().Query_Main.Active());
  qm::core::ExportDataSetCsv(DM().Query_Main, Out("window.csv"), {",", true});
  DM().Query_Main.Close();
  EXPECT_TRUE(ReadBytes(Out("window.csv")) == file);
}

// A statement job of what MariaDB's ODBC driver could not read, in each wrapper the server
// reads it through, goes to the server: it ends normally or with the server's own words
// (a HANDLER ... READ of a table no HANDLER opened), never refused by the program; the
// SELECT job after each runs and counts its row.
TEST_P(StatementOnce, OnMariaDbAWrappedStatementThatSendsRowsRunsAndTheNextSelectRuns) {
  if (Is("QmTestPg")) GTEST_SKIP() << "MariaDB's statements";
  DialogScript none;
  const std::vector<unreadable::Form> forms = unreadable::Refused(std::string(t_));
  std::vector<Row> rows;
  for (size_t i = 0; i < forms.size(); ++i) {
    rows.push_back({"unr" + std::to_string(i) + ".qmf", "", Statement(forms[i].sql)});
    rows.push_back({"sel" + std::to_string(i) + ".qmf", "", Statement("SELECT id FROM " + std::string(t_) + " WHERE id = 2")});
  }
  SetRows(rows);
  RunNow(false);
  EXPECT_TRUE(none.Seen().empty());
  for (size_t i = 0; i < forms.size(); ++i) {
    SCOPED_TRACE(forms[i].sql);
    const int r = static_cast<int>(2 * i + 1);
    EXPECT_EQ(Status(r).find(SJ("結果を読めず")), AnsiString::npos) << Status(r);
    EXPECT_EQ(Status(r).find(SJ("この文は送りませんでした")), AnsiString::npos) << Status(r);
    if (forms[i].head != "HANDLER ... READ") {
      EXPECT_EQ(Status(r), SJ("正常終了"));
    }
    EXPECT_EQ(Status(r + 1), SJ("正常終了"));
    EXPECT_EQ(Count(r + 1), "      1");
  }
}

// A CP932 character whose trail byte is 0x5C before a closing quote, semicolons in a
// string: the job ends normally, and the SELECT 7 job after it counts its row.
TEST_P(StatementOnce, OnMariaDbACp932ValueBesideSemicolonsRunsAndTheNextSelectRuns) {
  if (Is("QmTestPg")) GTEST_SKIP() << "MariaDB's VALUES statement";
  DialogScript none;
  SetRows({{"sjis.qmf", "", Statement("VALUES ('ソ', ';a;b;')")}, {"seven.qmf", "", Statement("SELECT 7")}});
  RunNow(false);
  EXPECT_TRUE(none.Seen().empty());
  EXPECT_EQ(Status(1), SJ("正常終了"));
  EXPECT_EQ(Status(2), SJ("正常終了"));
  EXPECT_EQ(Count(2), "      1");
}

INSTANTIATE_TEST_SUITE_P(Servers, StatementOnce, ::testing::Values("QmTestPg", "QmTestMaria"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param) == "QmTestPg" ? "Pg" : "Maria";
                         });

}  // namespace
}  // namespace qm::scheduler::test
