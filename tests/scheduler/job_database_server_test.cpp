// A job's own connection against the real servers scripts/test starts: statements
// analysed, run by their kind and counted (counts equal SELECT COUNT(*)), a job on a
// second database beside the main window's connection, a wrong password, and one open
// for consecutive jobs with one login.
#include <cstdlib>
#include <string>
#include <vector>

#include "core/RecordCount.h"
#include "schedule_support.h"

namespace qm::scheduler::test {
namespace {

AnsiString Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

class JobDatabaseTest : public ScheduleTest, public testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    ScheduleTest::SetUp();
    ForceUtf8Locale();
    if (Env("ODBCINI").empty()) GTEST_FAIL() << "The test database servers are not running: run scripts/test.";
    TStringList names;
    S().Session_Quarrymind.GetAliasNames(names);
    for (const char* alias : {"QmTestPg", "QmTestMaria", "QmTestMariaUnicode", "QmTestSqlite"})
      if (names.IndexOf(alias) < 0) GTEST_FAIL() << alias << " is not configured: run scripts/test.";
  }
  void TearDown() override {
    S().CloseJobDatasets();
    for (auto it = cleanup_.rbegin(); it != cleanup_.rend(); ++it) {
      try {
        Exec(it->first, it->second);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "cleanup " << it->second << ": " << e.what();
      }
    }
    ScheduleTest::TearDown();
  }
  AnsiString Alias() const { return GetParam(); }
  bool Pg() const { return Alias() == "QmTestPg"; }
  bool Sqlite() const { return Alias() == "QmTestSqlite"; }
  // Both MariaDB drivers count as MySQL.
  bool Maria() const { return Alias() == "QmTestMaria" || Alias() == "QmTestMariaUnicode"; }
  // Runs sql on the alias through the main window's session.
  void Exec(const AnsiString& alias, const AnsiString& sql) {
    TQuery q;
    q.SetSessionName("SessionDB");
    q.SetDatabaseName(alias);
    q.ParamCheck = false;
    q.SQL.Add(sql);
    q.ExecSQL();
  }
  AnsiString Value(const AnsiString& alias, const AnsiString& sql) {
    TQuery q;
    q.SetSessionName("SessionDB");
    q.SetDatabaseName(alias);
    q.ParamCheck = false;
    q.SQL.Add(sql);
    q.Open();
    return q.Eof() ? AnsiString("<none>") : q.Fields[0].AsString();
  }
  void Table(const AnsiString& name, int rows) {
    try {
      Exec(Alias(), "DROP TABLE " + name);
    } catch (const std::exception&) {
    }
    Exec(Alias(), "CREATE TABLE " + name + " (id INT, name VARCHAR(60))");
    cleanup_.emplace_back(Alias(), "DROP TABLE " + name);
    for (int i = 1; i <= rows; ++i)
      Exec(Alias(), "INSERT INTO " + name + " VALUES (" + IntToStr(i) + ", 'n" + IntToStr(i % 3) + "')");
  }
  // The job at hand: its login and statement, analysed as before a run.
  void Job(const AnsiString& alias, const std::vector<AnsiString>& statement, const AnsiString& user,
           const AnsiString& password) {
    S().JobAlias = alias;
    S().JobUserName = user;
    S().JobPassword = password;
    S().JobStatementLines.Clear();
    for (const AnsiString& l : statement) S().JobStatementLines.Add(l);
    S().AnalyzeSelect();
  }
  void Job(const std::vector<AnsiString>& statement) {
    Job(Alias(), statement, Env("QM_TEST_DB_USER"), Env("QM_TEST_DB_PASSWORD"));
  }
  int Count(const std::vector<AnsiString>& lines) {
    TStringList l;
    for (const AnsiString& s : lines) l.Add(s);
    return S().CountJobRecords(l);
  }
  // The server's id of the job's connection.
  AnsiString ConnectionId() {
    TQuery q;
    q.SetDatabaseName("Default");
    q.ParamCheck = false;
    q.SQL.Add(Pg() ? "SELECT pg_backend_pid()" : "SELECT CONNECTION_ID()");
    q.Open();
    return q.Fields[0].AsString();
  }

  std::vector<std::pair<AnsiString, AnsiString>> cleanup_;
};

TEST_P(JobDatabaseTest, StatementsAreAnalysedRunAndCountedAsSelectCountSays) {
  Table("qmjob_t", 7);
  const AnsiString truth = Value(Alias(), "SELECT COUNT(*) FROM qmjob_t WHERE id > 2");
  struct Case {
    const char* name;
    std::vector<AnsiString> lines;
    int kind;
    AnsiString expected;
  };
  std::vector<Case> cases = {
      {"a query over lines", {"SELECT id AS \"No\",", "       name", "  FROM qmjob_t", " WHERE id > 2"}, 1, truth},
      // Not accepted as a derived table anywhere: counted by opening the statement itself.
      {"a query the count cannot wrap", {"SELECT id FROM qmjob_t WHERE id > 2;"}, 1, truth},
      {"a table by name", {"qmjob_t"}, 0, Value(Alias(), "SELECT COUNT(*) FROM qmjob_t")},
  };
  // Only this test's table: other tests make and drop tables meanwhile.
  if (Maria()) cases.push_back({"SHOW", {"SHOW TABLES LIKE 'qmjob_t'"}, 4, "1"});
  // PostgreSQL's and MariaDB's statements are counted as the job's own run reads them.
  const bool asRead = Pg() || Maria();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job(c.lines);
    ASSERT_EQ(S().StatementKind, c.kind);
    EXPECT_EQ(S().JobDriverName, S().Session_Quarrymind.GetAliasDriverName(Alias()));
    EXPECT_EQ(S().IsMySqlDriver(), Maria() ? "Y" : "N");
    // A table's name is counted, not run.
    if (c.kind != 0) S().ExecuteJobStatement();
    EXPECT_EQ(IntToStr(Count(c.lines)), c.kind != 0 && asRead ? AnsiString("-1") : c.expected);
    EXPECT_FALSE(S().Query_DataCnt.Active());
  }
  // The job query built from the analysis opens and counts the same rows, as it reads them.
  Job({"SELECT id AS \"No\",", "       name", "  FROM qmjob_t", " WHERE id > 2", " ORDER BY id"});
  S().ExecuteJobStatement();
  EXPECT_EQ(S().JobStatusText, SJ("SQL抽出エラー"));
  EXPECT_EQ(S().StringGrid_AnalyzeSQL.Cell(2, 1), "\"No\"");
  S().Query1.Open();
  EXPECT_EQ(IntToStr(qm::core::RowsAsRead(S().Query1)), truth);
  EXPECT_EQ(IntToStr(S().Query1.RecordCount()), truth);
  EXPECT_EQ(IntToStr(Count(S().Query1.SQL.Lines().Items())), asRead ? AnsiString("-1") : truth);
  S().Query1.Close();
  // A query that fails everywhere: -1, no message.
  Job({"SELECT nothing FROM qmjob_missing"});
  EXPECT_EQ(Count(S().JobStatementLines.Items()), -1);
  EXPECT_TRUE(notices_.seen.empty());
}

TEST_P(JobDatabaseTest, PlainStatementsAndProceduresRunByTheirKind) {
  Table("qmjob_log", 0);
  // A colon word in the text is not a parameter.
  Job({"INSERT INTO qmjob_log VALUES (1,", "  'a:b :c')"});
  ASSERT_EQ(S().StatementKind, 0);
  S().ExecuteJobStatement();
  EXPECT_EQ(S().JobStatusText, SJ("SQL実行エラー"));
  EXPECT_EQ(Value(Alias(), "SELECT name FROM qmjob_log WHERE id = 1"), "a:b :c");
  if (Sqlite()) return;  // SQLite has no stored procedures

  if (Pg())
    Exec(Alias(),
         "CREATE OR REPLACE PROCEDURE qmjob_p(a INT, b VARCHAR) LANGUAGE sql AS $$ INSERT INTO qmjob_log VALUES (a, b) $$");
  else
    Exec(Alias(), "CREATE OR REPLACE PROCEDURE qmjob_p(IN a INT, IN b VARCHAR(60)) INSERT INTO qmjob_log VALUES (a, b)");
  cleanup_.emplace_back(Alias(), "DROP PROCEDURE qmjob_p");
  // The values are bound: a quote in one is data.
  Job({"EXECUTE qmjob_p(2,", " 'O''Brien; DROP TABLE qmjob_log')"});
  ASSERT_EQ(S().StatementKind, 2);
  S().ExecuteJobStatement();
  EXPECT_EQ(S().JobStatusText, SJ("プロシージャエラー"));
  EXPECT_EQ(Value(Alias(), "SELECT name FROM qmjob_log WHERE id = 2"), "O'Brien; DROP TABLE qmjob_log");

  struct Refused {
    const char* name;
    AnsiString statement;
  };
  for (const Refused& r : {Refused{"too few values", "EXEC qmjob_p(3)"},
                           Refused{"a name that is no identifier", "EXEC qmjob_p\"--x(3, 'x')"},
                           Refused{"no such procedure", "EXEC qmjob_none(3, 'x')"}}) {
    SCOPED_TRACE(r.name);
    Job({r.statement});
    EXPECT_THROW(S().ExecuteJobStatement(), std::exception);
    EXPECT_EQ(S().JobStatusText, SJ("プロシージャエラー"));
  }
  EXPECT_EQ(Value(Alias(), "SELECT COUNT(*) FROM qmjob_log"), "2");

  // A job without an alias runs nothing and does not fail.
  Job({"EXEC qmjob_p(4, 'x')"});
  S().JobAlias = "";
  EXPECT_NO_THROW(S().ExecStoredProc());
  EXPECT_NO_THROW(S().ExecSqlText());
  EXPECT_EQ(Value(Alias(), "SELECT COUNT(*) FROM qmjob_log"), "2");
}

// A statement job's SELECT counts every row it gives, also where the driver does not know
// the count before the rows are read (SQLite): the rows fetched as it opened and the rest.
TEST_P(JobDatabaseTest, AStatementJobCountsEveryRowItsSelectGives) {
  Table("qmjob_n", 0);
  int rows = 0;
  for (int want : {0, 1, 2, 5}) {
    SCOPED_TRACE(want);
    for (; rows < want; ++rows) Exec(Alias(), "INSERT INTO qmjob_n VALUES (" + IntToStr(rows) + ", 'x')");
    for (const char* sql : {"SELECT id, name FROM qmjob_n", "SELECT id FROM qmjob_n ORDER BY id DESC"}) {
      SCOPED_TRACE(sql);
      Job({sql});
      ASSERT_EQ(S().StatementKind, 1);
      S().ExecuteJobStatement(true);
      EXPECT_EQ(S().JobStatementRows, want);
      EXPECT_FALSE(S().Query_ExecSQL.Active());
    }
  }
  // A query without FROM is a statement job's too.
  Job({"SELECT 1 AS a"});
  ASSERT_EQ(S().StatementKind, 0);
  S().ExecuteJobStatement(true);
  EXPECT_EQ(S().JobStatementRows, 1);
}

TEST_P(JobDatabaseTest, OneLoginOpensTheDatabaseOnceAWrongPasswordFailsAndTheNextJobConnects) {
  if (Sqlite()) return;  // no login
  Table("qmjob_t", 3);
  const AnsiString user = Env("QM_TEST_DB_USER"), password = Env("QM_TEST_DB_PASSWORD");
  Job(Alias(), {"SELECT id FROM qmjob_t"}, user, password);
  S().ExecuteJobStatement();
  const AnsiString first = ConnectionId();
  Job(Alias(), {"SELECT name FROM qmjob_t"}, user, password);
  S().ExecuteJobStatement();
  EXPECT_EQ(ConnectionId(), first);
  EXPECT_EQ(S().OpenAlias, Alias());

  // A wrong password: the connect step's text, the login forgotten, the next job connects.
  Job(Alias(), {"SELECT id FROM qmjob_t"}, user, password + "x;UID=root");
  EXPECT_THROW(S().ExecuteJobStatement(), EDBEngineError);
  EXPECT_EQ(S().JobStatusText, SJ("データベース接続エラー"));
  EXPECT_EQ(S().OpenAlias, "");
  EXPECT_EQ(S().OpenPassword, "");
  EXPECT_FALSE(S().Database1.Connected());
  Job(Alias(), {"SELECT id FROM qmjob_t"}, user, password);
  S().ExecuteJobStatement();
  EXPECT_TRUE(S().Database1.Connected());
  EXPECT_NE(ConnectionId(), first);
  EXPECT_EQ(Count({"qmjob_t"}), 3);
}

TEST_P(JobDatabaseTest, AJobRunsOnASecondDatabaseWhileTheMainWindowStaysOnTheFirst) {
  // The main window's connection, in its own session.
  const AnsiString mainAlias = Pg() ? "QmTestMaria" : "QmTestPg";
  TDatabase& main = S().Session_Quarrymind.OpenDatabase(mainAlias);
  ASSERT_TRUE(main.Connected());
  Table("qmjob_t", 4);
  Job({"SELECT id FROM qmjob_t"});
  S().ExecuteJobStatement();
  S().Query1.Open();
  EXPECT_EQ(S().Query1.RecordCount(), 4);
  EXPECT_EQ(S().Query1.Database(), &S().Database1);
  // Neither connection is the other's, and the main window's still answers.
  EXPECT_EQ(S().Session_Quarrymind.FindDatabase("Default"), nullptr);
  EXPECT_TRUE(main.Connected());
  EXPECT_EQ(Value(mainAlias, "SELECT 1"), "1");
  S().SetJobDatabaseParams();
  EXPECT_FALSE(S().Database1.Connected());
  EXPECT_TRUE(main.Connected());
}

// Which way a job's records are counted, by the kind of its database (a MariaDB driver of
// either name counts as MySQL, as in the main window), and the step the count ended at.
// PostgreSQL's and MariaDB's drivers read a result whole: a statement there is counted as
// the job's own run reads it, and the count runs nothing (-1 at its first step).
TEST_P(JobDatabaseTest, EachKindCountsItsOwnWay) {
  Table("qmjob_c", 7);
  struct Case {
    const char* name;
    std::vector<AnsiString> lines;
    bool statement;
    int64_t count;
    const char* mysqlStep;  // the last step on MySQL / MariaDB
    const char* otherStep;  // on the other kinds
  };
  const Case cases[] = {
      {"a query: COUNT(*) over it", {"SELECT id FROM qmjob_c WHERE id > 2"}, true, 5, nullptr, "CDS_120028"},
      {"a query COUNT(*) cannot wrap: its records", {"SELECT id FROM qmjob_c WHERE id > 2;"}, true, 5, nullptr,
       "CDS_120031"},
      {"a table: COUNT(*) of it", {"qmjob_c"}, false, 7, "CDS_120040", "CDS_120028"},
      {"a missing table: -1 after every way", {"qmjob_c_missing"}, false, -1, "CDS_120042", "CDS_120030"},
  };
  Job({"SELECT id FROM qmjob_c"});
  DM().DriverName = S().JobDriverName;
  // One decision for both windows.
  EXPECT_EQ(DM().IsMySqlDriver(), S().IsMySqlDriver());
  EXPECT_EQ(S().IsMySqlDriver(), Maria() ? "Y" : "N");
  S().ReconnectJobDatabase();
  const bool asRead = Pg() || Maria();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStringList l;
    for (const AnsiString& line : c.lines) l.Add(line);
    EXPECT_EQ(S().CountJobRecords(l), c.statement && asRead ? -1 : c.count);
    EXPECT_EQ(S().RunStepCode, c.statement && asRead ? "CDS_120021" : Maria() ? c.mysqlStep : c.otherStep);
    EXPECT_FALSE(S().Query_DataCnt.Active());
  }
  if (asRead) {
    // Nothing of the statement runs: a temporary sequence of the job's connection stays.
    TQuery q;
    q.SetDatabaseName("Default");
    q.ParamCheck = false;
    q.SQL.Add(Pg() ? "CREATE TEMP SEQUENCE qmjob_seq" : "CREATE TEMPORARY SEQUENCE qmjob_seq");
    q.ExecSQL();
    const AnsiString next = Pg() ? "nextval('qmjob_seq')" : "NEXTVAL(qmjob_seq)";
    std::vector<TStringList> statements(2);
    statements[0].Add("SELECT " + next + " AS n FROM qmjob_c");
    if (Maria()) statements[1].Add("SHOW TABLES");
    for (const TStringList& l : statements) {
      if (l.Count() == 0) continue;
      SCOPED_TRACE(l[0]);
      EXPECT_EQ(S().CountJobRecords(l), -1);
      EXPECT_EQ(S().RunStepCode, "CDS_120021");
    }
    q.SQL.Clear();
    q.SQL.Add("SELECT " + next);
    q.Open();
    EXPECT_EQ(q.Fields[0].AsString(), "1");
    q.Close();
  }
  EXPECT_TRUE(notices_.seen.empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, JobDatabaseTest,
                         testing::Values("QmTestPg", "QmTestMaria", "QmTestMariaUnicode", "QmTestSqlite"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param + 6); });

}  // namespace
}  // namespace qm::scheduler::test
