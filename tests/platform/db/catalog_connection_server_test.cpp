// The program's own catalog reads against the real servers: while the session holds a
// transaction they run on a connection of their own and read what is committed, and
// the user's transaction goes on as the engine's own client would run it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <vector>

#include "platform/db/DBTables.h"

namespace {

struct Server {
  const char* alias;
  const char* kind;
  const char* begin;
};

const Server kServers[] = {
    {"QmTestPg", "Pg", "BEGIN"},
    {"QmTestMaria", "Maria", "START TRANSACTION"},
    {"QmTestSqlite", "Sqlite", "BEGIN"},
};

void PrintTo(const Server& s, std::ostream* os) { *os << s.alias; }

class CatalogConnection : public ::testing::TestWithParam<Server> {
 protected:
  void SetUp() override {
    ForceUtf8Locale();
    const char* ini = std::getenv("ODBCINI");
    if (!ini || !*ini) FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
    session_.SetSessionName("SessionDB");
    table_ = "qm_catconn_" + IntToStr(getpid());
    Exec("CREATE TABLE " + table_ + " (v varchar(20))");
  }
  void TearDown() override {
    try {
      Exec("ROLLBACK");
    } catch (const std::exception&) {
      // No transaction was left open.
    }
    if (S().kind == std::string("Maria")) Exec("SET autocommit = 1");
    Exec("DROP TABLE " + table_);
  }
  const Server& S() const { return GetParam(); }
  void Exec(const AnsiString& sql) {
    TQuery q;
    q.SetSessionName("SessionDB");
    q.SetDatabaseName(S().alias);
    q.ParamCheck = false;
    q.SQL.Add(sql);
    q.ExecSQL();
  }
  // The first value of a query, read as the program's own catalog read or as the user's.
  AnsiString Value(const AnsiString& sql, bool catalog, bool* apart = nullptr) {
    TQuery q;
    q.SetSessionName("SessionDB");
    q.SetDatabaseName(S().alias);
    q.ParamCheck = false;
    q.CatalogRead = catalog;
    q.SQL.Add(sql);
    q.Open();
    if (apart) *apart = q.ReadApart();
    return q.Fields[0].AsString();
  }
  TDatabase& Db() { return session_.OpenDatabase(S().alias); }

  TSession session_;
  AnsiString table_;
};

}  // namespace

TEST_P(CatalogConnection, ReadsWhatIsCommittedApartFromTheUsersTransaction) {
  const AnsiString count = "SELECT count(*) FROM " + table_;
  bool apart = true;
  EXPECT_EQ(Value(count, true, &apart), "0");
  EXPECT_FALSE(apart);  // no transaction: the session's own connection
  Exec(S().begin);
  Exec("INSERT INTO " + table_ + " VALUES ('x')");
  EXPECT_EQ(Value(count, false), "1");  // the user's own view
  EXPECT_EQ(Value(count, true, &apart), "0");
  EXPECT_TRUE(apart);
  EXPECT_TRUE(Db().CatalogReadApart());
  TStringList names;
  session_.GetTableNames(S().alias, "", false, false, names);
  EXPECT_GE(names.IndexOf(table_), 0);
  // A catalog read left open holds nothing the user's COMMIT waits for.
  TQuery open;
  open.SetSessionName("SessionDB");
  open.SetDatabaseName(S().alias);
  open.ParamCheck = false;
  open.CatalogRead = true;
  open.SQL.Add("SELECT v FROM " + table_ + " UNION ALL SELECT 'a' UNION ALL SELECT 'b'");
  open.Open();
  EXPECT_TRUE(open.ReadApart());
  Exec("COMMIT");
  EXPECT_EQ(Db().StateOfTransaction(), qm::db::TransactionState::kNone);
  EXPECT_EQ(Value(count, true, &apart), "1");
  EXPECT_FALSE(apart);
  EXPECT_EQ(open.RecordCount(), 2);  // read before the commit, as it stood
}

TEST_P(CatalogConnection, AutocommitTurnedOffByTheUserKeepsTheCatalogApart) {
  if (S().kind != std::string("Maria")) GTEST_SKIP() << "MariaDB's autocommit is the session's own setting";
  Exec("SET autocommit = 0");
  bool apart = false;
  Value("SELECT count(*) FROM " + table_, true, &apart);
  EXPECT_TRUE(apart);
  // The catalog read opened nothing in the user's session.
  EXPECT_EQ(Value("SELECT @@in_transaction", false), "0");
}

TEST_P(CatalogConnection, AnAbortedTransactionDoesNotStopTheCatalog) {
  if (S().kind != std::string("Pg")) GTEST_SKIP() << "only PostgreSQL aborts a transaction at an error";
  Exec("BEGIN");
  EXPECT_THROW(Exec("SELECT 1/0"), EDBEngineError);
  ASSERT_EQ(Db().StateOfTransaction(), qm::db::TransactionState::kAborted);
  bool apart = false;
  EXPECT_EQ(Value("SELECT count(*) FROM " + table_, true, &apart), "0");
  EXPECT_TRUE(apart);
  EXPECT_EQ(Db().StateOfTransaction(), qm::db::TransactionState::kAborted);
}

INSTANTIATE_TEST_SUITE_P(Servers, CatalogConnection, ::testing::ValuesIn(kServers),
                         [](const ::testing::TestParamInfo<Server>& i) { return std::string(i.param.kind); });
