// The layer against the real servers that scripts/test starts (PostgreSQL, MariaDB, SQLite).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <ostream>

#include "platform/db/DBTables.h"

using qm::rtl::Utf8ToCp932;

namespace {

struct Server {
  const char* alias;
  const char* driver;
  const char* kind;
  const char* missingState;  // SQLSTATE of a missing table
  int missingNative;
};

const Server kServers[] = {
    {"QmTestPg", "PostgreSQL Unicode", "Pg", "42P01", 1},
    {"QmTestMaria", "MySQL (MariaDB Connector)", "Maria", "42S02", 1146},
    {"QmTestSqlite", "SQLite3", "Sqlite", "HY000", 1},
};

void PrintTo(const Server& s, std::ostream* os) { *os << s.alias; }

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

class OdbcServers : public ::testing::TestWithParam<Server> {
 protected:
  void SetUp() override {
    ForceUtf8Locale();
    if (!*Env("ODBCINI") || !*Env("QM_TEST_DB_USER"))
      FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
    session_.SetSessionName("SessionDB");
    TStringList names;
    session_.GetAliasNames(names);
    if (names.IndexOf(GetParam().alias) < 0)
      FAIL() << GetParam().alias << " is not configured: run scripts/test (it starts the servers).";
    // Unique per process and test, short enough for every server's identifier limit.
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    suffix_ = IntToStr(getpid()) + "_" + IntToStr(static_cast<int64_t>(std::hash<std::string>{}(test) % 1000000));
  }
  void TearDown() override {
    for (const auto& t : dropTables_) Exec("DROP TABLE " + t);
    for (const auto& s : drops_) Exec(s);
  }
  const Server& S() const { return GetParam(); }
  bool Is(const char* kind) const { return std::string(S().kind) == kind; }
  void Exec(const AnsiString& sql) {
    TQuery q;
    q.SetSessionName("SessionDB");
    q.SetDatabaseName(S().alias);
    q.ParamCheck = false;
    q.SQL.Add(sql);
    q.ExecSQL();
  }
  void Open(TQuery& q, const AnsiString& sql) {
    q.SetSessionName("SessionDB");
    q.SetDatabaseName(S().alias);
    q.ParamCheck = false;
    q.SQL.Clear();
    q.SQL.Add(sql);
    q.Open();
  }
  AnsiString Table(const char* stem) {
    AnsiString t = AnsiString(stem) + "_" + suffix_;
    dropTables_.push_back(t);
    return t;
  }
  TSession session_;
  std::string suffix_;
  std::vector<AnsiString> dropTables_;
  std::vector<AnsiString> drops_;
};

}  // namespace

TEST_P(OdbcServers, AliasIsListedWithItsConfiguredDriverName) {
  EXPECT_EQ(session_.GetAliasDriverName(S().alias), S().driver);
  TStringList names;
  session_.GetAliasNames(names);
  EXPECT_GE(names.IndexOf("QuarrymindSample"), 0);
}

TEST_P(OdbcServers, JapaneseTextRoundTripsThroughBoundAppendAndQuery) {
  const AnsiString t = Table("qm_rt");
  const char* ts = Is("Pg") ? "timestamp" : Is("Maria") ? "datetime" : "timestamp";
  Exec("CREATE TABLE " + t + " (id integer, name varchar(40), amount numeric(10,2), made " + ts + ", note varchar(20))");
  TTable tab;
  tab.SetSessionName("SessionDB");
  tab.SetDatabaseName(S().alias);
  tab.SetTableName(t);
  tab.Open();
  EXPECT_TRUE(tab.Eof());
  struct Row {
    const char* id;
    const char* name;
    const char* amount;
  } rows[] = {{"1", "日本語の名前", "12.50"}, {"2", "ｶﾅ①～\\", "3"}, {"3", "O'Brien; DROP", "-0.25"}};
  for (const auto& r : rows) {
    tab.Append();
    tab.Fields[0].SetAsString(r.id);
    tab.Fields[1].SetAsString(Utf8ToCp932(r.name));
    tab.Fields[2].SetAsString(r.amount);
    tab.Fields[3].SetAsString("2024-01-31 13:45:06");
  }
  tab.Post();
  tab.Close();

  TQuery q;
  Open(q, "SELECT id, name, amount, made, note FROM " + t + " ORDER BY id");
  EXPECT_EQ(q.FieldCount(), 5);
  EXPECT_EQ(q.RecordCount(), 3);
  q.First();
  const char* amounts[] = {"12.5", "3", "-0.25"};
  int i = 0;
  for (; !q.Eof(); q.Next(), ++i) {
    SCOPED_TRACE(i);
    ASSERT_LT(i, 3);
    EXPECT_EQ(q.Fields[0].AsInteger(), i + 1);
    EXPECT_EQ(q.Fields[1].AsString(), Utf8ToCp932(rows[i].name));
    if (!Is("Sqlite")) {
      EXPECT_EQ(q.Fields[2].AsString(), amounts[i]);
    }
    if (!Is("Sqlite")) {
      EXPECT_EQ(q.Fields[3].AsString(), "2024/01/31 13:45:06");
    }
    EXPECT_TRUE(q.Fields[4].IsNull());
    EXPECT_EQ(q.Fields[4].AsString(), "");
  }
  EXPECT_EQ(i, 3);
  q.Prior();
  EXPECT_EQ(q.Fields[0].AsInteger(), 2);
  EXPECT_FALSE(q.Eof());
}

TEST_P(OdbcServers, FailingStatementRaisesEngineErrorWithServerMessage) {
  TQuery q;
  try {
    Open(q, "SELECT * FROM qm_no_such_table_" + suffix_);
    FAIL() << "no error";
  } catch (const EDBEngineError& e) {
    ASSERT_GE(e.ErrorCount(), 1);
    EXPECT_EQ(e.Errors(0).SqlState(), S().missingState);
    EXPECT_EQ(e.Errors(0).NativeError(), S().missingNative);
    EXPECT_NE(e.Errors(0).Message().find("qm_no_such_table"), AnsiString::npos) << e.Errors(0).Message();
    EXPECT_EQ(e.Errors(0).ErrorCode(), ErrorCodeFromSqlState(S().missingState));
  }
  EXPECT_FALSE(q.Active());
  Open(q, "SELECT 1");  // the connection is still good
  EXPECT_EQ(q.Fields[0].AsInteger(), 1);
}

TEST_P(OdbcServers, WrongPasswordRaisesEngineError) {
  if (Is("Sqlite")) GTEST_SKIP() << "SQLite has no login";
  TDatabase db;
  db.SetDatabaseName("Login_" + suffix_);
  db.SetAliasName(S().alias);
  db.Params.Add(AnsiString("USER NAME=") + Env("QM_TEST_DB_USER"));
  db.Params.Add("PASSWORD=wrong-password");
  try {
    db.Open();
    FAIL() << "no error";
  } catch (const EDBEngineError& e) {
    ASSERT_GE(e.ErrorCount(), 1);
    EXPECT_EQ(e.Errors(0).SqlState(), Is("Pg") ? "08001" : "28000");
    if (Is("Maria")) {
      EXPECT_EQ(e.Errors(0).NativeError(), 1045);
    }
  }
  EXPECT_FALSE(db.Connected());
  db.Params.Clear();
  db.Params.Add(AnsiString("USER NAME=") + Env("QM_TEST_DB_USER"));
  db.Params.Add(AnsiString("PASSWORD=") + Env("QM_TEST_DB_PASSWORD"));
  db.Open();
  EXPECT_TRUE(db.Connected());
}

TEST_P(OdbcServers, FunctionAndProcedureAreCalled) {
  if (Is("Sqlite")) GTEST_SKIP() << "SQLite has no stored procedures";
  const AnsiString t = Table("qm_pt");
  Exec("CREATE TABLE " + t + " (v varchar(40))");
  const AnsiString f = "qm_f_" + suffix_, p = "qm_p_" + suffix_;
  if (Is("Pg")) {
    Exec("CREATE FUNCTION " + f + "(a integer, b varchar) RETURNS varchar AS $$ SELECT b || (a * 2)::text $$ LANGUAGE sql");
    Exec("CREATE PROCEDURE " + p + "(a varchar) AS $$ INSERT INTO " + t + " VALUES (a) $$ LANGUAGE sql");
    drops_ = {"DROP FUNCTION " + f, "DROP PROCEDURE " + p};
  } else {
    Exec("CREATE FUNCTION " + f + "(a integer, b varchar(20)) RETURNS varchar(40) RETURN CONCAT(b, a * 2)");
    Exec("CREATE PROCEDURE " + p + "(IN a varchar(40), OUT n integer) BEGIN INSERT INTO " + t +
         " VALUES (a); SELECT COUNT(*) INTO n FROM " + t + "; END");
    drops_ = {"DROP FUNCTION " + f, "DROP PROCEDURE " + p};
  }
  TStoredProc sp;
  sp.SetSessionName("SessionDB");
  sp.SetDatabaseName(S().alias);
  sp.SetStoredProcName(f);
  sp.Prepare();
  ASSERT_EQ(sp.ParamCount(), 3);
  EXPECT_EQ(sp.Params[2].ParamType(), TParamType::ptResult);
  sp.Params[0].SetAsString("21");
  sp.Params[1].SetAsString(Utf8ToCp932("答え"));
  sp.ExecProc();
  EXPECT_EQ(sp.Params[2].AsString(), Utf8ToCp932("答え42"));
  sp.UnPrepare();

  sp.SetStoredProcName(p);
  sp.Prepare();
  ASSERT_GE(sp.ParamCount(), 1);
  sp.Params[0].SetAsString(Utf8ToCp932("手続き"));
  sp.ExecProc();
  TQuery q;
  Open(q, "SELECT v FROM " + t);
  EXPECT_EQ(q.Fields[0].AsString(), Utf8ToCp932("手続き"));

  sp.SetStoredProcName("qm_no_such_proc_" + suffix_);
  EXPECT_THROW(sp.Prepare(), EDatabaseError);
}

TEST_P(OdbcServers, ClosedConnectionReopensOnNextUse) {
  if (Is("Sqlite")) GTEST_SKIP() << "SQLite has no server connection";
  TQuery q;
  Open(q, Is("Pg") ? "SELECT pg_backend_pid()" : "SELECT CONNECTION_ID()");
  const AnsiString id = q.Fields[0].AsString();
  q.Close();
  // Another connection ends this one on the server.
  TDatabase killer;
  killer.SetDatabaseName("Killer_" + suffix_);
  killer.SetAliasName(S().alias);
  killer.Open();
  TQuery k;
  k.SetDatabaseName(killer.DatabaseName());
  k.ParamCheck = false;
  k.SQL.Add(Is("Pg") ? "SELECT pg_terminate_backend(" + id + ")" : "KILL " + id);
  if (Is("Pg")) k.Open(); else k.ExecSQL();
  usleep(200000);
  // The first use may report the loss; the database then counts as closed and the
  // next use connects again.
  try {
    Open(q, "SELECT 1");
  } catch (const EDBEngineError& e) {
    EXPECT_TRUE(e.ConnectionLost()) << e.Message;
    TDatabase* db = session_.FindDatabase(S().alias);
    ASSERT_NE(db, nullptr);
    EXPECT_FALSE(db->Connected());
    Open(q, "SELECT 1");
  }
  EXPECT_EQ(q.Fields[0].AsInteger(), 1);
}

TEST_P(OdbcServers, TableNamesOfTheDatabaseIncludeANewTable) {
  const AnsiString t = Table("qm_tn");
  Exec("CREATE TABLE " + t + " (a integer)");
  TStringList names;
  session_.GetTableNames(S().alias, "", true, false, names);
  EXPECT_GE(names.IndexOf(t), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, OdbcServers, ::testing::ValuesIn(kServers),
                         [](const auto& info) { return std::string(info.param.kind); });
