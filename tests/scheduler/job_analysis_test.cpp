// The job statement analysis on the driver of the job's alias, and the texts a job's
// count sends, over the recording driver (an Oracle alias cannot be served here).
#include <memory>
#include <string>
#include <vector>

#include "platform/db/RecordingDriver.h"
#include "schedule_support.h"

using qm::db::RecordingDriver;

namespace qm::scheduler::test {
namespace {

class JobAnalysisTest : public ScheduleTest {
 protected:
  void SetUp() override {
    ScheduleTest::SetUp();
    fake_->AddDataSource("QmOra", "Oracle in OraClient19");
    fake_->AddDataSource("QmPg", "PostgreSQL Unicode");
    fake_->AddDataSource("QmMy", "MySQL ODBC 8.0 Unicode Driver");
    fake_->AddDataSource("QmMaria", "MariaDB Unicode");
    fake_->AddDataSource("QmGen", "SQLite3");
  }
  void TearDown() override {
    S().CloseJobDatasets();
    ScheduleTest::TearDown();
  }
  void Analyse(const AnsiString& alias, const std::vector<AnsiString>& lines) {
    S().JobAlias = alias;
    S().JobDriverName = "from the file";
    S().JobStatementLines.Clear();
    for (const AnsiString& l : lines) S().JobStatementLines.Add(l);
    S().AnalyzeSelect();
  }
  std::vector<AnsiString> Items(int col) {
    std::vector<AnsiString> out;
    for (int r = 1; r < S().StringGrid_AnalyzeSQL.RowCount(); ++r) out.push_back(S().StringGrid_AnalyzeSQL.Cell(col, r));
    return out;
  }

  std::shared_ptr<RecordingDriver> fake_ = std::make_shared<RecordingDriver>();
  qm::db::ScopedDriver use_{fake_};
};

TEST_F(JobAnalysisTest, TheJobsStatementIsAnalysedOnItsAliassDriver) {
  struct Case {
    const char* name;
    AnsiString alias;
    std::vector<AnsiString> lines;
    int kind;
    AnsiString driver;
    std::vector<AnsiString> items, aliases;
    AnsiString selectText;
  };
  const std::vector<Case> cases = {
      {"a query over lines", "QmPg", {"SELECT a AS \"No\",", "       b x", "  FROM t", " WHERE a > 0"}, 1,
       "PostgreSQL Unicode", {"a", "b"}, {"\"No\"", "x"}, "SELECT "},
      {"an Oracle hint right after SELECT stays in its head", "QmOra", {"SELECT /*+ FIRST_ROWS */ a, b FROM t"}, 1,
       "Oracle in OraClient19", {"a", "b"}, {"", ""}, "SELECT /*+ FIRST_ROWS */ "},
      // Comments are no part of an item.
      {"a hint after the first item is no hint", "QmOra", {"SELECT a, /*+ FIRST_ROWS */ b FROM t"}, 1,
       "Oracle in OraClient19", {"a", "b"}, {"", ""}, "SELECT "},
      {"an alias missing from the session: no driver, no hint rule", "QmGone", {"SELECT /*+ X */ a FROM t"}, 1, "",
       {"a"}, {""}, "SELECT "},
      {"no FROM", "QmPg", {"SELECT 1"}, 0, "PostgreSQL Unicode", {"1"}, {""}, ""},
      {"an empty statement", "QmPg", {}, 0, "PostgreSQL Unicode", {""}, {""}, ""},
      {"a procedure call", "QmMy", {"EXEC p(1, 'a')"}, 2, "MySQL ODBC 8.0 Unicode Driver", {""}, {""}, ""},
      {"SHOW", "QmMy", {"SHOW TABLES"}, 4, "MySQL ODBC 8.0 Unicode Driver", {""}, {""}, ""},
  };
  // Each analysis replaces the one before: the cases run one after the other.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Analyse(c.alias, c.lines);
    EXPECT_EQ(S().StatementKind, c.kind);
    EXPECT_EQ(S().JobDriverName, c.driver);
    EXPECT_EQ(Items(1), c.items);
    EXPECT_EQ(Items(2), c.aliases);
    EXPECT_EQ(S().StringGrid_AnalyzeSQL.Cell(2, 0), qm::core::Spaces(36) + SJ("別名"));
    if (c.kind == 1) {
      EXPECT_EQ(S().SelectText, c.selectText);
      EXPECT_FALSE(S().FromLines.Items().empty());
    }
  }
  EXPECT_TRUE(notices_.seen.empty());
}

// A stored statement is read as its engine reads it: on MariaDB "--" opens a comment
// only before a blank or a control character and "#" opens one; the select list the job
// sends (its written lines) holds every item.
TEST_F(JobAnalysisTest, AStoredStatementIsReadAsItsEngineReadsIt) {
  const struct {
    const char* name;
    AnsiString alias;
    std::vector<AnsiString> lines;
    std::vector<AnsiString> items;
    AnsiString from;
  } cases[] = {
      {"--1 is no comment on MariaDB", "QmMaria", {"SELECT id --1 AS x, v FROM t"}, {"id--1", "v"}, "FROM t"},
      {"-- and a blank is one", "QmMaria", {"SELECT id -- 1 AS x, v", "FROM t"}, {"id"}, "FROM t"},
      {"-- at a line's end is one", "QmMaria", {"SELECT id, --", "v FROM t"}, {"id", "v"}, "FROM t"},
      {"--1 is a comment on PostgreSQL", "QmPg", {"SELECT id --1 AS x, w", ", v FROM t"}, {"id", "v"}, "FROM t"},
      {"# holds a FROM on MariaDB", "QmMaria", {"SELECT id, # from x,", "v FROM t"}, {"id", "v"}, "FROM t"},
      {"nested comments on PostgreSQL", "QmPg", {"SELECT id, /* a /* b */ , c */ v FROM t"}, {"id", "v"}, "FROM t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Analyse(c.alias, c.lines);
    ASSERT_EQ(S().StatementKind, 1);
    EXPECT_EQ(Items(1), c.items);
    ASSERT_FALSE(S().FromLines.Items().empty());
    EXPECT_EQ(Trim(S().FromLines[0]), c.from);
  }
}

// Which statements of kind 0 a CSV or Excel job takes as a query to run as written: one
// that begins (after comments, by the kind's rule) with SELECT, WITH or a parenthesis.
TEST_F(JobAnalysisTest, AQueryWithoutAListToSplitIsTakenWhole) {
  const struct {
    const char* name;
    AnsiString alias;
    std::vector<AnsiString> lines;
    bool whole;
  } cases[] = {
      {"no FROM", "QmPg", {"SELECT 1 AS a"}, true},
      {"WITH after a comment", "QmPg", {"/* report */", "WITH x AS (SELECT 1 AS n) SELECT n FROM x"}, true},
      {"a parenthesised first SELECT", "QmMaria", {"(SELECT 1) UNION ALL (SELECT 2)"}, true},
      {"a final ; and comment", "QmPg", {"SELECT 1; -- done"}, true},
      {"a hash comment first on MariaDB", "QmMaria", {"# report", "SELECT 1"}, true},
      {"a hash is no comment on PostgreSQL", "QmPg", {"# report", "SELECT 1"}, false},
      {"a batch", "QmPg", {"SELECT 1; DELETE FROM t"}, false},
      {"not a query", "QmPg", {"UPDATE t SET a = 1"}, false},
      {"a quote left open", "QmPg", {"SELECT 'a"}, false},
      {"a SELECT the analysis splits", "QmPg", {"SELECT a FROM t"}, false},
      {"a procedure call", "QmMy", {"EXEC p(1)"}, false},
      {"SHOW", "QmMy", {"SHOW TABLES"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Analyse(c.alias, c.lines);
    EXPECT_EQ(S().UnsplitQuery, c.whole);
  }
}

// A job's query that ends inside a comment goes to the server as written: the server's
// error is the user's, and the query never runs without its comment.
TEST_F(JobAnalysisTest, AQueryEndingInsideAnOpenCommentIsSentAsWritten) {
  fake_->When("", RecordingDriver::Rows({"A"}, {{"1"}}));
  for (const AnsiString& sql : {AnsiString("SELECT 1 FROM dual; /* open"), AnsiString("SELECT a FROM t /* open")}) {
    SCOPED_TRACE(sql);
    Analyse("QmOra", {sql});
    S().ReconnectJobDatabase();
    fake_->ClearCalls();
    S().OpenAnalyzedSelect();
    S().Query1.Open();
    ASSERT_EQ(fake_->Statements().size(), 1u);
    AnsiString sent = fake_->Statements()[0];
    while (!sent.empty() && (sent.back() == '\n' || sent.back() == '\r')) sent.pop_back();
    EXPECT_EQ(sent, sql);
    S().Query1.Close();
  }
}

TEST_F(JobAnalysisTest, CountsWrapTheStatementOrQuoteTheTableForTheAliassKind) {
  struct Case {
    const char* name;
    AnsiString alias;
    std::vector<AnsiString> lines;
    std::vector<AnsiString> sent;  // in order; the first answers, or each fails but the last
    int64_t count;
  };
  const std::vector<Case> cases = {
      {"a query on a generic driver, as a derived table with its name", "QmGen", {"SELECT a", "  FROM t"},
       {" SELECT COUNT(*)          \r\n        FROM  (\r\n SELECT a\r\n  FROM t \r\n ) X\r\n"}, 5},
      {"a table on a generic driver, quoted whole", "QmGen", {"sch.ta\"ble"},
       {" SELECT COUNT(*)          \r\n        FROM \"sch.ta\"\"ble\" \r\n"}, 5},
      {"a table on PostgreSQL, quoted", "QmPg", {"sch.ta\"ble"},
       {" SELECT COUNT(*)          \r\n        FROM \"sch\".\"ta\"\"ble\" \r\n"}, 5},
      {"a table on MySQL, quoted", "QmMy", {"ta`ble"}, {" SELECT COUNT(*)          \r\n        FROM `ta``ble` \r\n"}, 5},
      // These drivers read a result whole: the job counts its own run's rows.
      {"a query on PostgreSQL, not run for a count", "QmPg", {"SELECT a", "  FROM t"}, {}, -1},
      {"a query on MySQL, not run for a count", "QmMy", {"select a from t"}, {}, -1},
      {"a query on MariaDB's own driver, as on MySQL", "QmMaria", {"select a from t"}, {}, -1},
      {"SHOW on MySQL, not run for a count", "QmMy", {"SHOW TABLES"}, {}, -1},
      {"a table on MariaDB's own driver, quoted for MySQL", "QmMaria", {"ta`ble"},
       {" SELECT COUNT(*)          \r\n        FROM `ta``ble` \r\n"}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_->ClearCalls();
    fake_->When("COUNT(*)", RecordingDriver::Rows({"N"}, {{"5"}}));
    fake_->When(" from t", RecordingDriver::Rows({"A"}, {{"1"}, {"2"}}));
    Analyse(c.alias, c.lines);
    S().ReconnectJobDatabase();
    TStringList l;
    for (const AnsiString& s : c.lines) l.Add(s);
    EXPECT_EQ(S().CountJobRecords(l), c.count);
    EXPECT_EQ(fake_->Statements(), c.sent);
  }
  // The engine refuses the wrapped query: the statement itself is opened and counted.
  fake_->ClearCalls();
  fake_->When("FROM t", RecordingDriver::Rows({"A"}, {{"1"}, {"2"}, {"3"}}));
  fake_->When("COUNT(*)", RecordingDriver::Error("42601", 7, "syntax error"));
  Analyse("QmGen", {"SELECT a FROM t ORDER BY a"});
  TStringList l;
  l.Add("SELECT a FROM t ORDER BY a");
  EXPECT_EQ(S().CountJobRecords(l), 3);
  EXPECT_EQ(S().RunStepCode, "CDS_120031");
  ASSERT_EQ(fake_->Statements().size(), 2u);
  EXPECT_EQ(fake_->Statements()[1], " SELECT a FROM t ORDER BY a \r\n");
}

// A count beyond what an int holds is read whole, with no conversion error (which would
// skip the other ways of counting).
TEST_F(JobAnalysisTest, CountsBeyondTwoToThe31stAreReadWhole) {
  struct Case {
    const char* alias;
    AnsiString line;
    const char* step;  // the count's read step
  } cases[] = {
      {"QmPg", "t_big", "CDS_120028"},
      {"QmGen", "SELECT a FROM t_big", "CDS_120028"},
      {"QmMy", "t_big", "CDS_120040"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.alias) + " " + c.line);
    fake_->ClearCalls();
    fake_->When("COUNT(*)", RecordingDriver::Rows({"N"}, {{"3000000000"}}));
    Analyse(c.alias, {c.line});
    S().ReconnectJobDatabase();
    TStringList l;
    l.Add(c.line);
    EXPECT_EQ(S().CountJobRecords(l), int64_t{3000000000});
    EXPECT_EQ(S().RunStepCode, c.step);
    EXPECT_EQ(fake_->Statements().size(), 1u);
  }
}

TEST_F(JobAnalysisTest, ALoginChangeReconnectsAndTheSameLoginDoesNot) {
  auto open = [this](const AnsiString& alias, const AnsiString& user, const AnsiString& password) {
    S().JobAlias = alias;
    S().JobUserName = user;
    S().JobPassword = password;
    S().ReconnectJobDatabase();
  };
  open("QmPg", "u", "p");
  open("QmPg", "u", "p");
  open("QmPg", "u", "P");  // the comparison is exact
  open("QmMy", "u", "P");
  EXPECT_EQ(fake_->Connects(), 3);
  // The login goes to the driver as it is: a ";" in the password adds no attribute.
  open("QmPg", "u", "p;UID=root");
  ASSERT_FALSE(fake_->Logins().empty());
  EXPECT_EQ(fake_->Logins().back(), std::make_pair(AnsiString("u"), AnsiString("p;UID=root")));
  EXPECT_EQ(fake_->Calls().size(), 0u);
}

}  // namespace
}  // namespace qm::scheduler::test
