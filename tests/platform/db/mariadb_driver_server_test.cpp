// The MariaDB driver over the client library, on the test server: the data sources it
// serves, the entries it honours or refuses, the server's transaction status and the
// session tracker, every result read, rows that stream, a piece of several statements,
// procedures with output parameters, long values in pieces, KILL QUERY from a connection
// of its own, and a lost connection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/DBTables.h"
#include "platform/db/Driver.h"
#include "platform/db/silent_server_support.h"

namespace {

using qm::db::BoundValue;
using qm::db::DriverConnection;
using qm::db::TransactionEnd;
using qm::db::TransactionState;

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

struct Collect : qm::db::RowWriter {
  std::vector<std::string> values;
  void AddNull() override { values.push_back("<null>"); }
  void AddText(std::string_view t) override { values.emplace_back(t); }
};

std::vector<std::string> Rows(qm::db::DriverCursor& cur) {
  std::vector<std::string> rows;
  for (Collect row; cur.FetchRow(row); row.values.clear()) {
    std::string r;
    for (size_t i = 0; i < row.values.size(); ++i) r += (i ? "," : "") + row.values[i];
    rows.push_back(r);
  }
  return rows;
}

class MariaDbDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    ForceUtf8Locale();
    if (!*Env("ODBCINI") || !*Env("QM_TEST_DB_USER"))
      GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
    c_ = Connect("QmTestMaria");
    watch_ = Connect("QmTestMaria");
    t_ = "qm_md_" + std::to_string(getpid());
    Exec(*watch_, "DROP TABLE IF EXISTS " + t_);
    Exec(*watch_, "CREATE TABLE " + t_ + " (id INT AUTO_INCREMENT PRIMARY KEY, v LONGTEXT) ENGINE=InnoDB");
  }
  void TearDown() override {
    if (watch_) {
      for (const std::string& d : drops_) try {
          Exec(*watch_, d);
        } catch (const std::exception&) {
        }
      Exec(*watch_, "DROP TABLE IF EXISTS " + t_);
    }
  }
  static std::unique_ptr<DriverConnection> Connect(const AnsiString& alias, const AnsiString& user = Env("QM_TEST_DB_USER"),
                                                   const AnsiString& password = Env("QM_TEST_DB_PASSWORD")) {
    auto driver = DriverForAlias(alias, nullptr);
    if (!driver) throw EDatabaseError("no driver lists " + alias);
    return driver->Connect(alias, user, password);
  }
  static void Exec(DriverConnection& c, const std::string& sql) {
    auto cur = c.Execute(sql, {});
    cur->FinishRead();
  }
  static std::string Value(DriverConnection& c, const std::string& sql) {
    auto cur = c.Execute(sql, {});
    Collect row;
    const std::string v = cur->FetchRow(row) && !row.values.empty() ? row.values[0] : "<none>";
    cur->FinishRead();
    return v;
  }
  std::unique_ptr<DriverConnection> c_, watch_;
  std::string t_;
  std::vector<std::string> drops_;
};

TEST_F(MariaDbDriver, ItServesTheMariaDbAndMySqlDataSourcesAndTheOdbcDriverNoneOfThem) {
  AnsiString driverName;
  auto maria = DriverForAlias("QmTestMaria", &driverName);
  ASSERT_NE(maria, nullptr);
  EXPECT_EQ(driverName, "MySQL (MariaDB Connector)");
  EXPECT_EQ(DriverForAlias("QmTestMariaUnicode", nullptr), maria);
  EXPECT_NE(DriverForAlias("QmTestSqlite", nullptr), maria);
  for (const auto& d : qm::db::Drivers()) {
    if (d == maria) continue;
    for (const auto& ds : d->DataSources()) {
      EXPECT_NE(ds.name, "QmTestMaria");
      EXPECT_NE(ds.name, "QmTestMariaUnicode");
    }
  }
  EXPECT_EQ(c_->ServerVersion(), std::stol(Value(*c_, "SELECT CAST(SUBSTRING_INDEX(VERSION(), '.', 1) * 10000 + "
                                                     "SUBSTRING_INDEX(SUBSTRING_INDEX(VERSION(), '.', 2), '.', -1) * 100 + "
                                                     "SUBSTRING_INDEX(SUBSTRING_INDEX(VERSION(), '-', 1), '.', -1) AS CHAR)")));
  EXPECT_EQ(c_->IdentifierQuote(), "`");
  // The session's character set is the driver's, whatever the data source says.
  EXPECT_EQ(Value(*c_, "SELECT @@character_set_client"), "utf8mb4");
}

TEST_F(MariaDbDriver, TheEntriesAreHonouredAndWhatCannotBeFailsTheLogin) {
  qm::test::SilentServer unused;
  const std::string port = Env("QM_MARIA_PORT"), db = Env("QM_TEST_DB_NAME");
  const std::string user = Env("QM_TEST_DB_USER"), pwd = Env("QM_TEST_DB_PASSWORD");
  const std::string sock = std::string(Env("QM_SERVERS_DIR")) + "/mariarun/maria.sock";
  auto source = [&](const std::string& name, const std::string& lines) {
    return "[" + name + "]\nDriver=MariaDB Unicode\n" + lines + "\n\n";
  };
  unused.AddDataSources(
      source("QmMdInit", "Server=127.0.0.1\nPort=" + port + "\nDatabase=" + db + "\nUID=" + user + "\nPWD=" + pwd +
                             "\nINITSTMT=SET @qm_init = 42\nOPTION=67108866\nCHARSET=latin1\nNO_PROMPT=1") +
      source("QmMdSocket", "Server=192.0.2.1\nSocket=" + sock + "\nDB=" + db + "\nUID=" + user + "\nPWD=" + pwd) +
      source("QmMdPipe", "Server=127.0.0.1\nPort=" + port + "\nNAMEDPIPE=1") +
      source("QmMdBadPort", "Server=127.0.0.1\nPort=33x06") +
      source("QmMdTls", "Server=127.0.0.1\nPort=" + port + "\nDatabase=" + db + "\nFORCETLS=1"));
  {
    // The statement run at connect, the database; the ODBC driver's own options and the
    // character set passed over (several statements stay off).
    auto c = Connect("QmMdInit", "", "");
    EXPECT_EQ(Value(*c, "SELECT @qm_init"), "42");
    EXPECT_EQ(Value(*c, "SELECT DATABASE()"), db);
    EXPECT_EQ(Value(*c, "SELECT @@character_set_connection"), "utf8mb4");
    EXPECT_THROW(Exec(*c, "DO 1; DO 2"), EDBEngineError);
  }
  {
    // The socket, and the user and password of the data source's own entries.
    auto c = Connect("QmMdSocket", "", "");
    EXPECT_EQ(Value(*c, "SELECT DATABASE()"), db);
    EXPECT_EQ(Value(*c, "SELECT SUBSTRING_INDEX(CURRENT_USER(), '@', -1)"), "localhost");
  }
  for (const char* refused : {"QmMdPipe", "QmMdBadPort"}) {
    SCOPED_TRACE(refused);
    try {
      Connect(refused, user, pwd);
      ADD_FAILURE() << "logged in";
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.Errors(0).SqlState(), "08001") << e.what();
      EXPECT_TRUE(e.ConnectionLost());
    }
  }
  // TLS the server does not offer: the login fails, never goes on in plain text.
  try {
    Connect("QmMdTls", user, pwd);
    ADD_FAILURE() << "logged in without TLS";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.Errors(0).SqlState(), "08001") << e.what();
    EXPECT_NE(std::string(e.what()).find("FORCETLS"), std::string::npos) << e.what();
  }
}

TEST_F(MariaDbDriver, TheTransactionIsTheServersStatusAndWhatIsSetForTheNextOneTheTrackers) {
  EXPECT_FALSE(c_->TransactionOpen());
  EXPECT_FALSE(c_->SessionHoldsTransaction());
  Exec(*c_, "START TRANSACTION");
  EXPECT_TRUE(c_->TransactionOpen());
  EXPECT_EQ(c_->StateOfTransaction(), TransactionState::kOpen);
  c_->TakeTransactionEnd();
  Exec(*c_, "COMMIT");
  EXPECT_EQ(c_->TakeTransactionEnd(), TransactionEnd::kCommitted);
  EXPECT_FALSE(c_->TransactionOpen());
  // Autocommit off: nothing open, but the session holds the next one.
  Exec(*c_, "SET autocommit = 0");
  EXPECT_FALSE(c_->TransactionOpen());
  EXPECT_TRUE(c_->SessionHoldsTransaction());
  Exec(*c_, "INSERT INTO " + t_ + " (v) VALUES ('a')");
  EXPECT_TRUE(c_->TransactionOpen());
  Exec(*c_, "ROLLBACK");
  EXPECT_EQ(c_->TakeTransactionEnd(), TransactionEnd::kRolledBack);
  Exec(*c_, "SET autocommit = 1");
  EXPECT_FALSE(c_->SessionHoldsTransaction());
  // A read-only run of the program's own leaves what the user set for the next
  // transaction alone: the tracker says it, and it is set again after the run.
  Exec(*c_, "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE");
  qm::db::ReadOptions readOnly;
  readOnly.readOnly = true;
  EXPECT_EQ(Rows(*c_->Read("SELECT COUNT(*) FROM " + t_, {}, readOnly)), std::vector<std::string>{"0"});
  EXPECT_THROW(c_->Read("INSERT INTO " + t_ + " (v) VALUES ('w')", {}, readOnly), EDBEngineError);
  // SERIALIZABLE still holds: the next transaction's plain SELECT locks the row it reads,
  // and another session's change of it waits (and gives up after a second).
  Exec(*watch_, "INSERT INTO " + t_ + " (v) VALUES ('s')");
  Exec(*c_, "START TRANSACTION");
  EXPECT_EQ(Rows(*c_->Execute("SELECT v FROM " + t_, {})), std::vector<std::string>{"s"});
  Exec(*watch_, "SET SESSION innodb_lock_wait_timeout = 1");
  try {
    Exec(*watch_, "UPDATE " + t_ + " SET v = 'u'");
    ADD_FAILURE() << "the row was not locked: the isolation level set was lost";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.Errors(0).NativeError(), 1205) << e.what();
  }
  Exec(*c_, "ROLLBACK");
  // The level was for that transaction alone: the next one locks nothing.
  Exec(*c_, "START TRANSACTION");
  EXPECT_EQ(Rows(*c_->Execute("SELECT v FROM " + t_, {})), std::vector<std::string>{"s"});
  EXPECT_NO_THROW(Exec(*watch_, "UPDATE " + t_ + " SET v = 'u'"));
  Exec(*c_, "ROLLBACK");
  // A failing statement inside the transaction leaves it as the server does.
  Exec(*c_, "START TRANSACTION");
  EXPECT_THROW(Exec(*c_, "INSERT INTO qm_md_nosuch VALUES (1)"), EDBEngineError);
  EXPECT_TRUE(c_->TransactionOpen());
  Exec(*c_, "ROLLBACK");
}

TEST_F(MariaDbDriver, EveryResultIsReadAndTheRowsAreTheServersText) {
  const std::string p = "qm_md_p_" + std::to_string(getpid());
  drops_.push_back("DROP PROCEDURE IF EXISTS " + p);
  Exec(*watch_, "CREATE PROCEDURE " + p + "(IN a INT, OUT b VARCHAR(20), INOUT c INT) BEGIN SELECT a; SELECT a + 1; "
                "SET b = CONCAT('x', a), c = c * 2; END");
  // A CALL's first result, and the statement after it runs.
  EXPECT_EQ(Rows(*c_->Execute("CALL " + p + "(3, @b, @c)", {})), std::vector<std::string>{"3"});
  EXPECT_EQ(Value(*c_, "SELECT 7"), "7");
  EXPECT_EQ(Rows(*c_->Execute("/*!IF 1 THEN SELECT 1; END IF*/", {})), std::vector<std::string>{"1"});
  EXPECT_EQ(Value(*c_, "SELECT 7"), "7");
  EXPECT_EQ(Rows(*c_->Execute(qm::rtl::Utf8ToCp932("VALUES ('ソ', ';a;b;')"), {})),
            std::vector<std::string>{"ソ,;a;b;"});
  EXPECT_EQ(Value(*c_, "SELECT 7"), "7");
  EXPECT_EQ(Rows(*c_->Execute(qm::rtl::Utf8ToCp932("INSERT INTO " + t_ + " (v) VALUES ('代表') RETURNING id, v"), {})),
            std::vector<std::string>{"1,代表"});
  // Values as the server writes them.
  EXPECT_EQ(Rows(*c_->Execute("SELECT 1e15, 0.1e0 + 0.2e0, CAST(1.5 AS FLOAT), 1.50, NULL, X'00FF', "
                              "DATE '2024-01-02', TIMESTAMP '2024-01-02 03:04:05', b'101'",
                              {})),
            std::vector<std::string>{"1e15,0.30000000000000004,1.5,1.50,<null>,\\x00ff,2024/01/02,2024/01/02 03:04:05,\\x05"});
  // The procedure with its output parameters.
  qm::db::ProcedureDesc desc = c_->DescribeProcedure(p);
  ASSERT_EQ(desc.params.size(), 3u);
  EXPECT_FALSE(desc.isFunction);
  EXPECT_EQ(desc.params[1].direction, TParamType::ptOutput);
  EXPECT_EQ(desc.params[2].direction, TParamType::ptInputOutput);
  std::vector<BoundValue> values = {{false, "4"}, {}, {false, "5"}};
  c_->CallProcedure(desc, values);
  EXPECT_EQ(values[1].text, "x4");
  EXPECT_EQ(values[2].text, "10");
  EXPECT_THROW(c_->DescribeProcedure("qm_md_nosuch"), EDBEngineError);
  // The table among the names.
  const auto names = c_->TableNames("", false);
  EXPECT_NE(std::find(names.begin(), names.end(), t_), names.end());
}

TEST_F(MariaDbDriver, ErrorsAreTheServersWithTheOtherConditionsOfTheStatement) {
  try {
    Exec(*c_, "SELECT * FROM qm_md_nosuch");
    ADD_FAILURE() << "no error";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.Errors(0).SqlState(), "42S02");
    EXPECT_EQ(e.Errors(0).NativeError(), 1146);
    EXPECT_NE(std::string(e.what()).find("qm_md_nosuch"), std::string::npos);
    EXPECT_EQ(e.ErrorCount(), 1);
  }
  // A warning before the error: the error, then the statement's other conditions.
  try {
    Exec(*c_, "SELECT seq, CAST(IF(seq = 2, (SELECT 1 UNION SELECT seq), '1a') AS INT) FROM seq_1_to_3");
    ADD_FAILURE() << "no error";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.Errors(0).SqlState(), "21000");
    EXPECT_EQ(e.Errors(0).NativeError(), 1242);
    ASSERT_EQ(e.ErrorCount(), 2);
    EXPECT_EQ(e.Errors(1).NativeError(), 1292);
  }
  EXPECT_EQ(Value(*c_, "SELECT 7"), "7");
}

TEST_F(MariaDbDriver, RowsStreamAndAReadThatStopsEarlyRunsTheStatementToItsEnd) {
  // An error at a later row is the read's, raised by FinishRead; the connection goes on.
  auto cur = c_->Read("SELECT seq, 1 DIV (CAST(seq AS SIGNED) - 5000) FROM seq_1_to_9000", {}, {});
  Collect first;
  ASSERT_TRUE(cur->FetchRow(first));
  EXPECT_EQ(cur->ResultRows(), -1);
  EXPECT_NO_THROW(cur->FinishRead());  // a division by zero is NULL with a warning
  Exec(*c_, "SET SESSION sql_mode = 'ERROR_FOR_DIVISION_BY_ZERO,STRICT_ALL_TABLES'");
  auto failing = c_->Read("SELECT seq, CAST(IF(seq = 7000, 'x', seq) AS INT) FROM seq_1_to_9000 "
                          "WHERE IF(seq = 7000, (SELECT 1 UNION SELECT 2), 1)",
                          {}, {});
  ASSERT_TRUE(failing->FetchRow(first));
  EXPECT_THROW(failing->FinishRead(), EDBEngineError);
  EXPECT_EQ(Value(*c_, "SELECT 7"), "7");
  // A cursor still streaming when the next statement runs keeps its rows.
  auto open = c_->Execute("SELECT seq FROM seq_1_to_3000", {});
  ASSERT_TRUE(open->FetchRow(first));
  EXPECT_EQ(Value(*c_, "SELECT 8"), "8");
  EXPECT_EQ(Rows(*open).size(), 2999u);
  // A cursor dropped before its end: the next statement runs.
  c_->Execute("SELECT seq FROM seq_1_to_100000", {});
  EXPECT_EQ(Value(*c_, "SELECT 9"), "9");
}

TEST_F(MariaDbDriver, APieceOfSeveralStatementsRunsEachUpToTheFirstThatFails) {
  int ran = -1;
  c_->ExecuteSeveral("INSERT INTO " + t_ + " (v) VALUES ('1'); INSERT INTO " + t_ + " (v) VALUES ('2')", ran);
  EXPECT_EQ(ran, 2);
  try {
    c_->ExecuteSeveral("INSERT INTO " + t_ + " (v) VALUES ('3'); SELECT 1; INSERT INTO qm_md_nosuch VALUES (1); INSERT INTO " +
                           t_ + " (v) VALUES ('4')",
                       ran);
    ADD_FAILURE() << "no error";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.Errors(0).NativeError(), 1146);
  }
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(Value(*c_, "SELECT GROUP_CONCAT(v ORDER BY id) FROM " + t_), "1,2,3");
  // Every other text goes as one statement.
  EXPECT_THROW(Exec(*c_, "DO 1; DO 2"), EDBEngineError);
}

TEST_F(MariaDbDriver, ALongValueGoesInPiecesAndABoundValueAsItIs) {
  struct Pieces final : qm::db::TextSource {
    size_t n = 0, at = 0;
    std::string piece = std::string(1 << 16, 'x');
    size_t Size() const override { return n * piece.size(); }
    void Rewind() override { at = 0; }
    std::string_view Next() override { return at++ < n ? std::string_view(piece) : std::string_view(); }
  };
  auto source = std::make_shared<Pieces>();
  source->n = 64;
  auto st = c_->Prepare("INSERT INTO " + t_ + " (v) VALUES (?)");
  EXPECT_EQ(st->Execute({{false, "", false, source}}), 1);
  EXPECT_EQ(st->Execute({{false, qm::rtl::Utf8ToCp932("値'\\")}}), 1);
  EXPECT_EQ(st->Execute({{}}), 1);
  EXPECT_EQ(Rows(*c_->Execute("SELECT LENGTH(v) FROM " + t_ + " ORDER BY id", {})),
            (std::vector<std::string>{"4194304", "5", "<null>"}));
  EXPECT_EQ(Rows(*c_->Execute("SELECT v FROM " + t_ + " WHERE v = ? OR v = ?", {{false, qm::rtl::Utf8ToCp932("値'\\")}, {false, "?"}})),
            std::vector<std::string>{"値'\\"});
  EXPECT_TRUE(c_->TakesTextInPieces());
}

TEST_F(MariaDbDriver, CancelStopsTheRunningStatementFromAConnectionOfItsOwn) {
  c_->Cancel();  // nothing runs: nothing happens
  EXPECT_EQ(Value(*c_, "SELECT 1"), "1");
  auto sleeping = std::async(std::launch::async, [&] {
    try {
      Exec(*c_, "SELECT SLEEP(30)");
      return std::string("ran");
    } catch (const EDBEngineError& e) {
      return std::string(e.what());
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto started = std::chrono::steady_clock::now();
  c_->Cancel();
  const std::string result = sleeping.get();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  // SLEEP interrupted answers 1, as the server does; the connection goes on.
  EXPECT_TRUE(result == "ran" || result.find("interrupted") != std::string::npos) << result;
  EXPECT_EQ(Value(*c_, "SELECT 2"), "2");
}

TEST_F(MariaDbDriver, ALostConnectionIsNoticedAtTheNextStatement) {
  const std::string id = Value(*c_, "SELECT CONNECTION_ID()");
  Exec(*watch_, "KILL " + id);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  try {
    Exec(*c_, "SELECT 1");
    ADD_FAILURE() << "ran on a killed connection";
  } catch (const EDBEngineError& e) {
    EXPECT_TRUE(e.ConnectionLost()) << e.what();
  }
  EXPECT_TRUE(c_->IsDead());
  EXPECT_THROW(Exec(*c_, "SELECT 1"), EDBEngineError);
}

}  // namespace
