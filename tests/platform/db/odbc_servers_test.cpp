// The layer against the real servers that scripts/test starts (PostgreSQL, MariaDB, SQLite).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <vector>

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
    {"QmTestPg", "PostgreSQL Unicode", "Pg", "42P01", 0},  // libpq has no native code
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
  const char* amounts[] = {"12.50", "3.00", "-0.25"};  // the server's digits, scale kept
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

// The server's own copy of the statement it runs is the text as written, byte for byte:
// ASCII (which goes narrow) and Japanese text, short and long, with quotes, backslashes,
// tabs and line breaks (MariaDB's copy drops blanks and a ";" at the end: none there).
TEST_P(OdbcServers, TheServerRunsTheStatementAsWritten) {
  if (Is("Sqlite")) GTEST_SKIP() << "SQLite keeps no copy of the statement it runs";
  const AnsiString self = Is("Pg") ? "SELECT current_query() AS q"
                                   : "SELECT INFO AS q FROM information_schema.PROCESSLIST WHERE ID = CONNECTION_ID()";
  const AnsiString tails[] = {
      "",
      " -- 'a' \\ \"b\" `c`\t;\r\n/* end */",
      " /* " + AnsiString(60000, 'x') + " */",  // MariaDB keeps 64 KB of it
      " /* " + Utf8ToCp932("\xE8\xA1\xA8\xE3\x81\x82") + " */",  // 表あ
      "\n/* " + AnsiString(60000, 'y') + Utf8ToCp932("\xE8\xA1\xA8") + " */",
  };
  for (const AnsiString& tail : tails) {
    const AnsiString sql = self + tail;
    SCOPED_TRACE(sql.substr(0, 120));
    TQuery q;
    q.SetSessionName("SessionDB");
    q.SetDatabaseName(S().alias);
    q.ParamCheck = false;
    q.SQL.SetStatement(sql);
    q.Open();
    const AnsiString got = q.Fields[0].AsString();
    const size_t differs = std::mismatch(got.begin(), got.end(), sql.begin(), sql.end()).first - got.begin();
    EXPECT_TRUE(got == sql) << got.size() << " bytes for " << sql.size() << ", first difference at " << differs << ": "
                            << got.substr(differs > 20 ? differs - 20 : 0, 60);
  }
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
  q.Reading = {};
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

// Statements that send no result set follow each other on one connection (the handle of
// one is the next one's): each runs with its own values only, whatever the one before
// bound, streamed, failed on or touched no row with.
TEST_P(OdbcServers, EachStatementAfterOneWithoutResultsRunsWithItsOwnValuesOnly) {
  const AnsiString t = Table("qm_seq");
  Exec("CREATE TABLE " + t + " (id INT, v " + (Is("Maria") ? "LONGTEXT" : "TEXT") + ")");
  const AnsiString longText(2u << 20, 'x');  // sent in pieces where the driver takes them so
  struct Step {
    AnsiString sql;
    std::vector<AnsiString> values;  // for :id and :v; none: the text as it stands
    bool fails;
  };
  const Step steps[] = {
      {"INSERT INTO " + t + " VALUES (:id, :v)", {"1", "a"}, false},
      {"INSERT INTO " + t + " VALUES (2, 'b')", {}, false},
      {"UPDATE " + t + " SET v = 'none' WHERE id = 99", {}, false},  // touches no row
      {"INSERT INTO " + t + " VALUES (:id, :v)", {"3", longText}, false},
      {"INSERT INTO " + t + " VALUES (4, 'd')", {}, false},
      {"INSERT INTO qm_no_such_table_" + AnsiString(suffix_) + " VALUES (:id, :v)", {"5", "e"}, true},
      {"INSERT INTO " + t + " VALUES (6, 'f')", {}, false},
      {"INSERT INTO " + t + " VALUES (:id, :v)", {"7", "g"}, false},
  };
  TQuery q;
  q.SetSessionName("SessionDB");
  q.SetDatabaseName(S().alias);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.sql);
    q.ParamCheck = !step.values.empty();
    q.SQL.Clear();
    q.SQL.Add(step.sql);
    if (!step.values.empty()) {
      q.Params.ParamByName("id").SetAsString(step.values[0]);
      q.Params.ParamByName("v").SetAsString(step.values[1]);
    }
    if (step.fails)
      EXPECT_THROW(q.ExecSQL(), EDBEngineError);
    else
      q.ExecSQL();
  }
  TQuery r;
  Open(r, "SELECT id, LENGTH(v), SUBSTR(v, 1, 1) FROM " + t + " ORDER BY id");
  std::vector<AnsiString> got;
  for (; !r.Eof(); r.Next()) got.push_back(r.Fields[0].AsString() + "|" + r.Fields[1].AsString() + "|" + r.Fields[2].AsString());
  EXPECT_EQ(got, (std::vector<AnsiString>{"1|1|a", "2|1|b", "3|" + IntToStr(static_cast<int64_t>(longText.size())) + "|x",
                                          "4|1|d", "6|1|f", "7|1|g"}));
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

TEST_P(OdbcServers, JapaneseColumnNamesAreExact) {
  // A long name before short ones: a name buffer reused between columns must not show
  // pieces of earlier names.
  const AnsiString t = Table("qm_jc");
  Exec(Utf8ToCp932("CREATE TABLE " + std::string(t) + " (ソフトウェア保守契約番号 integer, 部署 varchar(10), id integer, 備考 varchar(10))"));
  TQuery q;
  Open(q, "SELECT * FROM " + t);
  const char* names[] = {"ソフトウェア保守契約番号", "部署", "id", "備考"};
  ASSERT_EQ(q.FieldCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(q.Fields[i].FieldName(), Utf8ToCp932(names[i])) << i;
  Open(q, Utf8ToCp932("SELECT id AS 番号, 部署 AS 名 FROM " + std::string(t)));
  EXPECT_EQ(q.Fields[0].FieldName(), Utf8ToCp932("番号"));
  EXPECT_EQ(q.Fields[1].FieldName(), Utf8ToCp932("名"));
}

TEST(SampleDatabase, JapaneseColumnTitlesAreExact) {
  ForceUtf8Locale();
  if (!*Env("ODBCINI")) GTEST_FAIL() << "The test data sources are not configured: run scripts/test.";
  struct Case {
    const char* sql;
    std::vector<const char*> names;
  } cases[] = {
      {"SELECT * FROM 部署", {"部署コード", "部署名", "所在地"}},
      {"SELECT * FROM sales", {"sale_id", "emp_id", "sold_at", "商品名", "quantity", "unit_price", "備考"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    TQuery q;
    q.SetDatabaseName("QuarrymindSample");
    q.ParamCheck = false;
    q.SQL.Add(Utf8ToCp932(c.sql));
    q.Open();
    ASSERT_EQ(q.FieldCount(), static_cast<int>(c.names.size()));
    for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(q.Fields[static_cast<int>(i)].FieldName(), Utf8ToCp932(c.names[i])) << i;
  }
}

TEST_P(OdbcServers, ServerTextIsKeptForDisplayAndReadsWithQuestionMarksAsCp932) {
  // U+1F600, U+20BB7, U+00A6, then "表" which CP932 holds.
  const AnsiString expr = Is("Pg")      ? "chr(128512) || chr(134071) || chr(166) || chr(34920)"
                          : Is("Maria") ? "CONVERT(CHAR(0x1F600, 0x20BB7, 0xA6, 0x8868 USING utf32) USING utf8mb4)"
                                        : "char(128512, 134071, 166, 34920)";
  TQuery q;
  Open(q, "SELECT " + expr + " AS v, 'abc' AS w");
  EXPECT_EQ(q.Fields[0].DisplayText(), "\U0001F600\U00020BB7\u00A6\u8868");
  EXPECT_EQ(q.Fields[0].AsString(), "???" + Utf8ToCp932("表"));
  size_t lost = 0;
  EXPECT_EQ(q.Fields[0].AsString(&lost), "???" + Utf8ToCp932("表"));
  EXPECT_EQ(q.Fields[1].AsString(&lost), "abc");
  EXPECT_EQ(lost, 3u);
  EXPECT_EQ(q.CellDisplayText(0, 0), "\U0001F600\U00020BB7\u00A6\u8868");
  EXPECT_EQ(q.CellText(0, 0), "???" + Utf8ToCp932("表"));
  EXPECT_EQ(q.Fields[1].DisplayText(), "abc");
}

TEST_P(OdbcServers, ValuesLongerThanTheirBufferAndManyRowsArriveWhole) {
  // Row arrays of bound columns: values past a buffer are read again, and results span
  // several arrays.
  const int kRows = 2500;
  auto length = [](int g) { return g % 7 == 0 ? 600 : g % 50; };
  AnsiString sql;
  if (Is("Pg")) {
    sql = Utf8ToCp932("SELECT g, repeat('漢', CASE WHEN g % 7 = 0 THEN 600 ELSE g % 50 END), CASE WHEN g % 3 = 0 THEN NULL ELSE g * 1.5 END "
                      "FROM generate_series(1, 2500) AS g ORDER BY g");
  } else if (Is("Maria")) {
    sql = Utf8ToCp932("SELECT seq, REPEAT('漢', CASE WHEN seq % 7 = 0 THEN 600 ELSE seq % 50 END), CASE WHEN seq % 3 = 0 THEN NULL ELSE seq * 1.5 END "
                      "FROM seq_1_to_2500 ORDER BY seq");
  } else {
    sql = Utf8ToCp932("WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < 2500) "
                      "SELECT g, replace(hex(zeroblob(CASE WHEN g % 7 = 0 THEN 600 ELSE g % 50 END)), '00', '漢'), "
                      "CASE WHEN g % 3 = 0 THEN NULL ELSE g * 1.5 END FROM s ORDER BY g");
  }
  TQuery q;
  Open(q, sql);
  const AnsiString kan = Utf8ToCp932("漢");
  int g = 1;
  for (; !q.Eof(); q.Next(), ++g) {
    ASSERT_LE(g, kRows);
    ASSERT_EQ(q.Fields[0].AsInteger(), g);
    AnsiString want;
    for (int k = 0; k < length(g); ++k) want += kan;
    ASSERT_EQ(q.Fields[1].AsString(), want) << g;
    ASSERT_EQ(q.Fields[2].IsNull(), g % 3 == 0) << g;
    if (g % 3) {
      ASSERT_DOUBLE_EQ(q.Fields[2].AsFloat(), g * 1.5) << g;
    }
  }
  EXPECT_EQ(g, kRows + 1);
  if (Is("Sqlite")) {
    // SQLite keeps values longer than the declared size.
    const AnsiString t = Table("qm_ln");
    Exec("CREATE TABLE " + t + " (v varchar(3))");
    Exec("INSERT INTO " + t + " VALUES ('abcdefghijklmnopqrstuvwxyz')");
    Open(q, "SELECT v FROM " + t);
    EXPECT_EQ(q.Fields[0].AsString(), "abcdefghijklmnopqrstuvwxyz");
  }
}

// The record count of a result as the dataset knows it: the rows held where the dataset
// read it whole, the driver's where it read it whole, else none until the rows have
// ended; rows handed on by ReadRemaining count with the rows held.
TEST_P(OdbcServers, TheRecordCountOfAResultIsKnownWhereItIs) {
  const AnsiString sql = Is("Pg")      ? "SELECT g FROM generate_series(1, 2500) AS g"
                         : Is("Maria") ? "SELECT seq FROM seq_1_to_2500"
                                       : "WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < 2500) "
                                         "SELECT g FROM s";
  struct Discard final : qm::db::RowWriter {
    int64_t values = 0;
    void AddNull() override { ++values; }
    void AddText(std::string_view) override { ++values; }
  };
  for (bool inBlocks : {false, true}) {
    SCOPED_TRACE(inBlocks ? "in blocks" : "whole");
    TQuery q;
    q.Reading.inBlocks = inBlocks;
    Open(q, sql);
    // Read whole into the dataset at open when it does not stream; in blocks every
    // driver's rows are read on later.
    const bool whole = !inBlocks;
    EXPECT_EQ(q.KnownRecordCount(), whole ? 2500 : -1);
    ASSERT_TRUE(q.FetchTo(9));
    Discard rest;
    const int64_t handed = inBlocks ? 2490 : 0;
    EXPECT_EQ(q.ReadRemaining(rest, {}), handed);
    EXPECT_EQ(rest.values, handed);
    EXPECT_EQ(q.FetchedRowCount(), inBlocks ? 10 : 2500);
    EXPECT_EQ(q.KnownRecordCount(), 2500);
    q.Close();
    EXPECT_EQ(q.KnownRecordCount(), -1);
  }
}

TEST_P(OdbcServers, LongTextGoesInWholeWithItsDoubleByteCharacters) {
  // Megabytes of text beside a short value: where the driver takes long values in
  // pieces, no piece ends inside a character (表 and ソ end in 0x5C, ｱ is one byte).
  const AnsiString t = Table("qm_lt");
  Exec("CREATE TABLE " + t + " (id integer, v " + (Is("Maria") ? "longtext" : "text") + ", w varchar(10))");
  const AnsiString unit = Utf8ToCp932("表ｱソ");
  AnsiString longText = "a";
  while (longText.size() < 2'500'000) longText += unit;
  TTable tab;
  tab.SetSessionName("SessionDB");
  tab.SetDatabaseName(S().alias);
  tab.SetTableName(t);
  tab.Open();
  tab.Append();
  tab.Fields[0].SetAsString("1");
  tab.Fields[1].SetAsString(longText);
  tab.Fields[2].SetAsString(Utf8ToCp932("末尾"));
  tab.Post();
  tab.Close();
  TQuery q;
  Open(q, "SELECT v, w FROM " + t);
  ASSERT_FALSE(q.Eof());
  const AnsiString got = q.Fields[0].AsString();
  EXPECT_EQ(got.size(), longText.size());
  EXPECT_TRUE(got == longText) << "first difference at byte "
                               << std::mismatch(got.begin(), got.end(), longText.begin(), longText.end()).first -
                                      got.begin();
  EXPECT_EQ(q.Fields[1].AsString(), Utf8ToCp932("末尾"));
}

TEST_P(OdbcServers, DatesTimesAndRealsOfEveryRowOfAnArrayArriveWhole) {
  // Fixed-size values of 4 and 6 bytes sit packed in the driver's row arrays.
  const AnsiString t = Table("qm_dt");
  Exec("CREATE TABLE " + t + " (d DATE, tm TIME, r REAL)");
  Exec("INSERT INTO " + t + " VALUES ('2004-12-31', '11:22:33', 1.5), ('2019-05-01', '00:00:01', -2.25), "
       "('1999-01-02', '23:59:59', 8)");
  TQuery q;
  Open(q, "SELECT d, tm, r FROM " + t + " ORDER BY d");
  const char* const dates[] = {"1999/01/02", "2004/12/31", "2019/05/01"};
  const char* const times[] = {"23:59:59", "11:22:33", "00:00:01"};
  const double reals[] = {8, 1.5, -2.25};
  int i = 0;
  for (; !q.Eof(); q.Next(), ++i) {
    ASSERT_LT(i, 3);
    SCOPED_TRACE(i);
    // SQLite has no date type of its own: its text comes back as stored.
    if (!Is("Sqlite")) {
      EXPECT_EQ(q.Fields[0].AsString().substr(0, 10), dates[i]);
      EXPECT_EQ(q.Fields[1].AsString(), times[i]);
    }
    EXPECT_DOUBLE_EQ(q.Fields[2].AsFloat(), reals[i]);
  }
  EXPECT_EQ(i, 3);
}

namespace {

struct ValueCase {
  const char* type;     // the column's type
  const char* literal;  // the value inserted, as SQL
  const char* text;     // AsString of it (UTF-8 here)
};

std::vector<ValueCase> ValueCases(const std::string& kind) {
  if (kind == "Pg")
    return {
        {"timestamp", "'2024-01-02 03:04:05.123456'", "2024/01/02 03:04:05.123456"},
        {"timestamp", "'2024-01-02 03:04:05'", "2024/01/02 03:04:05"},
        {"timestamp(3)", "'2024-01-02 03:04:05.5'", "2024/01/02 03:04:05.5"},
        {"timestamptz", "'2024-01-02 03:04:05.25+00'", "2024/01/02 03:04:05.25+00"},  // the server's zone, as psql
        {"time", "'03:04:05.123456'", "03:04:05.123456"},
        {"time", "'23:59:59'", "23:59:59"},
        {"timestamp", "'0044-03-15 03:04:05 BC'", "0044/03/15 03:04:05 BC"},
        {"timestamp", "'-infinity'", "-infinity"},
        {"date", "'2024-01-02'", "2024/01/02"},
        {"numeric", "12.50", "12.50"},
        {"numeric(10,3)", "3", "3.000"},
        {"numeric(8,2)", "-0.25", "-0.25"},
        {"bytea", "'\\x00610d0aff'", "\\x00610d0aff"},  // NUL, a, CR LF, 0xFF
        {"bytea", "''", "\\x"},
        {"float8", "0.1", "0.1"},
        {"real", "0.1", "0.1"},
        {"bigint", "9007199254740993", "9007199254740993"},
        {"text", "'表'", "表"},
    };
  if (kind == "Maria")
    return {
        {"datetime(6)", "'2024-01-02 03:04:05.123456'", "2024/01/02 03:04:05.123456"},
        {"datetime(6)", "'2024-01-02 03:04:05'", "2024/01/02 03:04:05"},
        {"datetime", "'2024-01-02 03:04:05'", "2024/01/02 03:04:05"},
        {"time(1)", "'-03:04:05.5'", "-03:04:05.5"},
        {"time", "'838:59:59'", "838:59:59"},
        {"date", "'2024-01-02'", "2024/01/02"},
        {"decimal(10,3)", "3", "3.000"},
        {"decimal(8,2)", "12.5", "12.50"},
        {"blob", "x'00610d0aff'", "\\x00610d0aff"},
        {"varbinary(8)", "x'ff00'", "\\xff00"},
        {"double", "0.1", "0.1"},
        {"float", "0.1", "0.1"},
        {"bigint", "9007199254740993", "9007199254740993"},
        {"varchar(10)", "'表'", "表"},
    };
  return {
      {"timestamp", "'2024-01-02 03:04:05.123456'", "2024/01/02 03:04:05.123456"},
      {"timestamp", "'2024-01-02'", "2024/01/02 00:00:00"},
      {"time", "'03:04:05.5'", "03:04:05.5"},
      {"date", "'2024-01-02'", "2024/01/02"},
      {"blob", "x'00610d0aff'", "\\x00610d0aff"},
      {"double", "0.1", "0.1"},
      {"varchar(10)", "'表'", "表"},
  };
}

}  // namespace

TEST_P(OdbcServers, ValuesReadAsTheServerWroteThem) {
  if (Is("Pg")) Exec("SET TIME ZONE 'UTC'");
  const auto cases = ValueCases(S().kind);
  const AnsiString t = Table("qm_vt");
  AnsiString columns, values;
  for (size_t i = 0; i < cases.size(); ++i) {
    columns += (i ? ", c" : "c") + IntToStr(static_cast<int>(i)) + " " + cases[i].type;
    values += (i ? ", " : "") + Utf8ToCp932(cases[i].literal);
  }
  Exec("CREATE TABLE " + t + " (" + columns + ")");
  Exec("INSERT INTO " + t + " VALUES (" + values + ")");
  TQuery q;
  Open(q, "SELECT * FROM " + t);
  ASSERT_EQ(q.FieldCount(), static_cast<int>(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(std::string(cases[i].type) + " " + cases[i].literal);
    const int c = static_cast<int>(i);
    EXPECT_EQ(q.Fields[c].AsUtf8(), cases[i].text);
    EXPECT_EQ(q.Fields[c].AsString(), Utf8ToCp932(cases[i].text));
    EXPECT_EQ(q.CellText(0, c), q.Fields[c].AsString());  // the grid and CSV export read this
  }

  // The same texts go back through a table's append into an empty copy and read the same.
  const AnsiString copy = Table("qm_vc");
  Exec("CREATE TABLE " + copy + " (" + columns + ")");
  TTable tab;
  tab.SetSessionName("SessionDB");
  tab.SetDatabaseName(S().alias);
  tab.SetTableName(copy);
  tab.Open();
  tab.Append();
  for (size_t i = 0; i < cases.size(); ++i) tab.Fields[static_cast<int>(i)].SetAsString(q.Fields[static_cast<int>(i)].AsString());
  tab.Post();
  tab.Close();
  TQuery back;
  Open(back, "SELECT * FROM " + copy);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(std::string("copy of ") + cases[i].type + " " + cases[i].literal);
    EXPECT_EQ(back.Fields[static_cast<int>(i)].AsUtf8(), cases[i].text);
  }
}

TEST_P(OdbcServers, BinaryValuesGoInAsTheirBytesAndOtherTextIsRefused) {
  const AnsiString t = Table("qm_bin");
  Exec("CREATE TABLE " + t + " (id integer, b " + (Is("Pg") ? "bytea" : "blob") + ")");
  TTable tab;
  tab.SetSessionName("SessionDB");
  tab.SetDatabaseName(S().alias);
  tab.SetTableName(t);
  tab.Open();
  tab.Append();
  tab.Fields[0].SetAsInteger(1);
  tab.Fields[1].SetAsString("\\x000d0a41FF");  // upper-case digits are taken too
  tab.Post();
  tab.Append();
  tab.Fields[0].SetAsInteger(2);
  tab.Fields[1].Clear();
  tab.Post();
  // Raw bytes or plain text in a binary column would be stored as something else.
  for (const char* bad : {"plain text", "\\x0", "\\xzz", "000d0a"}) {
    SCOPED_TRACE(bad);
    tab.Append();
    tab.Fields[0].SetAsInteger(3);
    tab.Fields[1].SetAsString(bad);
    EXPECT_THROW(tab.Post(), EDatabaseError);
    tab.Cancel();
  }
  tab.Close();
  TQuery q;
  Open(q, "SELECT id, b, " + AnsiString(Is("Pg") ? "octet_length(b)" : "length(b)") + " FROM " + t + " ORDER BY id");
  EXPECT_EQ(q.RecordCount(), 2);
  q.First();
  EXPECT_EQ(q.Fields[1].AsString(), "\\x000d0a41ff");
  EXPECT_EQ(q.Fields[2].AsInteger(), 5);
  q.Next();
  EXPECT_TRUE(q.Fields[1].IsNull());
}

TEST_P(OdbcServers, ConnectionLostWhileFetchingClosesTheDatabase) {
  if (Is("Sqlite")) GTEST_SKIP() << "only PostgreSQL and MariaDB read in blocks from the server after opening";
  TQuery q;
  Open(q, Is("Pg") ? "SELECT pg_backend_pid()" : "SELECT CONNECTION_ID()");
  const AnsiString id = q.Fields[0].AsString();
  q.Close();
  q.Reading.inBlocks = true;
  // PostgreSQL's rows stream: more of them than the connection's buffers hold, so that the
  // server is still sending when the session ends.
  Open(q, Is("Pg") ? "SELECT g FROM generate_series(1, 5000000) AS g" : "SELECT seq FROM seq_1_to_200000");
  TDatabase* db = session_.FindDatabase(S().alias);
  ASSERT_NE(db, nullptr);
  EXPECT_TRUE(db->Connected());
  {
    TDatabase killer;
    killer.SetDatabaseName("Killer_" + suffix_);
    killer.SetAliasName(S().alias);
    killer.Open();
    TQuery k;
    k.SetDatabaseName(killer.DatabaseName());
    k.ParamCheck = false;
    if (Is("Pg")) {
      k.SQL.Add("SELECT pg_terminate_backend(" + id + ")");
      k.Open();
      usleep(200000);
    } else {
      k.SQL.Add("KILL " + id);
      k.ExecSQL();
      // Until the server has ended the session.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      for (;;) {
        k.SQL.Clear();
        k.SQL.Add("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + id);
        k.Open();
        if (k.Fields[0].AsInteger() == 0) break;
        k.Close();
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the session was never ended";
      }
    }
  }
  bool lost = false;
  try {
    q.RecordCount();
  } catch (const EDBEngineError& e) {
    lost = true;
    EXPECT_TRUE(e.ConnectionLost()) << e.Message;
  }
  ASSERT_TRUE(lost);
  db = session_.FindDatabase(S().alias);
  EXPECT_TRUE(db == nullptr || !db->Connected());
  EXPECT_FALSE(q.Active());
  q.Reading = {};
  Open(q, "SELECT 1");
  EXPECT_EQ(q.Fields[0].AsInteger(), 1);
}

// A statement runs once to its end as under psql, however much of it is read: closed
// before its last row it has still run whole; FinishRead raises an error of the rest.
TEST_P(OdbcServers, AQueryReadInBlocksRunsToItsEndWhereverItsReadStops) {
  if (!Is("Pg")) GTEST_SKIP() << "PostgreSQL's rows stream";
  const AnsiString t = Table("qm_fr");
  Exec("CREATE TABLE " + t + " (n integer)");
  const AnsiString f = "qm_fr_f_" + suffix_;
  Exec("CREATE FUNCTION " + f + "(g integer) RETURNS integer LANGUAGE plpgsql AS $$ BEGIN INSERT INTO " + t +
       " VALUES (g); RETURN g; END $$");
  drops_.push_back("DROP FUNCTION " + f);
  auto stored = [&] {
    TQuery c;
    Open(c, "SELECT COUNT(*) FROM " + t);
    return c.Fields[0].AsInteger();
  };
  const AnsiString rows = "SELECT " + f + "(g) AS b FROM generate_series(1, 4500) AS g";
  TQuery q;
  q.Reading.inBlocks = true;
  // Closed before its end: the statement has run to its end all the same, once.
  Open(q, rows);
  q.Close();
  EXPECT_EQ(stored(), 4500);
  // Finished: the rest runs; the query ends with the record it holds.
  Open(q, rows);
  q.FinishRead();
  EXPECT_EQ(stored(), 9000);
  EXPECT_EQ(q.RecordCount(), 1);
  q.Close();
  // An error in the rest is the caller's, and none of the statement's writes stay.
  Open(q, "SELECT " + f + "(g) AS b, 1 / (g - 4000) AS z FROM generate_series(1, 5000) AS g");
  EXPECT_THROW(q.FinishRead(), EDBEngineError);
  q.Close();
  EXPECT_EQ(stored(), 9000);
}

// Whether a transaction the statements opened is open is the server's word on every
// engine, and asking changes nothing of it: the user's COMMIT keeps and ROLLBACK drops
// exactly the user's rows, as another session sees them.
TEST_P(OdbcServers, ATransactionTheStatementsOpenedIsToldAndLeftToThem) {
  using qm::db::TransactionEnd;
  using qm::db::TransactionState;
  const AnsiString t = Table("qm_tx");
  Exec("CREATE TABLE " + t + " (n integer)");
  TDatabase& db = session_.OpenDatabase(S().alias);
  TDatabase other;
  other.SetDatabaseName("QmTxOther");
  other.SetAliasName(S().alias);
  other.Open();
  auto seen = [&] {
    TQuery q;
    q.SetDatabaseName("QmTxOther");
    q.SQL.Add("SELECT COUNT(*) FROM " + t);
    q.Open();
    return q.Fields[0].AsInteger();
  };
  const AnsiString begin = Is("Maria") ? "START TRANSACTION" : Is("Sqlite") ? "BEGIN IMMEDIATE" : "BEGIN";
  int kept = 0;
  for (const char* end : {"ROLLBACK", "COMMIT", "END"}) {
    if (std::string(end) == "END" && Is("Maria")) continue;  // not an end on MariaDB
    SCOPED_TRACE(end);
    EXPECT_EQ(db.StateOfTransaction(), TransactionState::kNone);
    EXPECT_FALSE(db.SessionHoldsTransaction());
    Exec(begin);
    EXPECT_EQ(db.StateOfTransaction(), TransactionState::kOpen);
    Exec("INSERT INTO " + t + " VALUES (1)");
    EXPECT_EQ(db.StateOfTransaction(), TransactionState::kOpen);
    EXPECT_TRUE(db.TransactionOpen());
    EXPECT_TRUE(db.SessionHoldsTransaction());
    EXPECT_EQ(seen(), kept);
    db.TakeTransactionEnd();
    Exec(end);
    const bool commits = std::string(end) != "ROLLBACK";
    if (commits) ++kept;
    EXPECT_EQ(db.TakeTransactionEnd(), commits ? TransactionEnd::kCommitted : TransactionEnd::kRolledBack);
    EXPECT_EQ(db.StateOfTransaction(), TransactionState::kNone);
    EXPECT_EQ(seen(), kept);
  }
  other.Close();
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
