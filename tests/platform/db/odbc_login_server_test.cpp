// Logins through the ODBC driver: a server that takes the connection and never answers
// fails the login within the timeout; user names and passwords reach the driver as they
// are, never as settings of the connection; a PostgreSQL result is read whole as the
// statement runs, whatever the data source or a password says.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "platform/db/DBTables.h"
#include "platform/db/Driver.h"
#include "platform/db/silent_server_support.h"

namespace {

using qm::db::BoundValue;
using qm::db::DriverConnection;
using qm::test::SilentServer;

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::unique_ptr<DriverConnection> Connect(const AnsiString& alias, const AnsiString& user, const AnsiString& password) {
  return qm::db::ConnectDataSource(alias, user, password);
}

struct Collect : qm::db::RowWriter {
  std::vector<AnsiString> values;
  void AddNull() override { values.push_back("<null>"); }
  void AddText(std::string_view t) override { values.emplace_back(t); }
};

// The first value of the first row.
AnsiString Value(DriverConnection& c, const AnsiString& sql) {
  auto cur = c.Execute(sql, {});
  Collect row;
  if (!cur->FetchRow(row) || row.values.empty()) return "<none>";
  return row.values[0];
}

// A large result is read whole as it runs: the driver knows its rows, and no cursor of
// its own stays open on the server.
void ExpectReadWhole(DriverConnection& c) {
  auto big = c.Execute("SELECT g FROM generate_series(1, 100000) g", {});
  Collect row;
  ASSERT_TRUE(big->FetchRow(row));
  EXPECT_EQ(big->ResultRows(), 100000);
  EXPECT_EQ(Value(c, "SELECT count(*) FROM pg_cursors"), "0");
}

class OdbcLogin : public ::testing::Test {
 protected:
  void SetUp() override {
    ForceUtf8Locale();
    if (!*Env("ODBCINI") || !*Env("QM_TEST_DB_USER") || !*Env("QM_SERVERS_DIR"))
      GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
  }
};

TEST_F(OdbcLogin, ASilentServerFailsTheLoginWithinTheTimeout) {
  EXPECT_EQ(qm::db::LoginTimeout(), 30);
  SilentServer silent;
  ASSERT_TRUE(silent.Listening());
  silent.AddDataSources();
  qm::db::SetLoginTimeout(2);
  struct Case {
    const char* alias;
    const char* says;  // in the driver's message: it waited for the server, in vain
  };
  for (const Case& c : {Case{SilentServer::kPg, "timeout expired"}, Case{SilentServer::kMaria, "handshake"}}) {
    SCOPED_TRACE(c.alias);
    auto login = std::async(std::launch::async, [&c] {
      try {
        Connect(c.alias, Env("QM_TEST_DB_USER"), Env("QM_TEST_DB_PASSWORD"));
        return std::string("logged in");
      } catch (const EDBEngineError& e) {
        std::ostringstream s;
        s << "category " << std::hex << e.Errors(0).Category() << ": " << e.what();
        return s.str();
      } catch (const std::exception& e) {
        return std::string("other failure: ") + e.what();
      }
    });
    // Far beyond the timeout, and below the default one.
    const bool ended = login.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!ended) silent.Close();  // the waiting login then fails, and the test with it
    const std::string result = login.get();
    EXPECT_TRUE(ended) << "the login waited on after the timeout";
    EXPECT_EQ(result.rfind("category 2c: ", 0), 0u) << result;  // a connection failure
    EXPECT_NE(result.find(c.says), std::string::npos) << result;
  }
  qm::db::SetLoginTimeout(30);
}

TEST_F(OdbcLogin, APostgresDataSourceMaySetItsOwnTimeoutAndKeepalives) {
  // pqopt's libpq options take the place of the program's own.
  SilentServer unused;
  unused.AddDataSources(std::string("[QmPgOwnOptions]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=") +
                        Env("QM_PG_PORT") + "\nDatabase=" + Env("QM_TEST_DB_NAME") +
                        "\npqopt=connect_timeout=5 keepalives_idle=7 keepalives_interval=3\n");
  std::unique_ptr<DriverConnection> c;
  ASSERT_NO_THROW(c = Connect("QmPgOwnOptions", Env("QM_TEST_DB_USER"), Env("QM_TEST_DB_PASSWORD")));
  EXPECT_EQ(Value(*c, "SELECT current_user"), Env("QM_TEST_DB_USER"));
  ExpectReadWhole(*c);
}

// A login of its own on each server: made by the servers' administrator (over the
// local socket), dropped at the end.
class HostileLogins : public OdbcLogin {
 protected:
  void TearDown() override {
    for (const std::string& s : drops_) Admin(s.rfind("DROP ROLE", 0) == 0, s);
  }
  static std::string Quote(const std::string& v, char q) {
    std::string out(1, q);
    for (char c : v) {
      out += c;
      if (c == q) out += c;
    }
    return out + q;
  }
  // Runs SQL as the administrator of PostgreSQL (pg) or MariaDB; the text goes in on
  // standard input, out of the process list.
  void Admin(bool pg, const std::string& sql) {
    const std::string dir = Env("QM_SERVERS_DIR");
    const std::string file = dir + "/admin-" + std::to_string(getpid()) + ".sql";
    std::ofstream(file, std::ios::binary) << sql << "\n";
    const std::string cmd =
        pg ? "psql -X -q -v ON_ERROR_STOP=1 -h '" + dir + "/pgsock' -p " + Env("QM_PG_PORT") + " -U postgres -d " +
                 Env("QM_TEST_DB_NAME") + " <'" + file + "' >/dev/null"
           : "mariadb --no-defaults --socket='" + dir + "/mariarun/maria.sock' -uroot <'" + file + "' >/dev/null";
    const int rc = std::system(cmd.c_str());
    std::remove(file.c_str());
    ASSERT_EQ(rc, 0) << sql;
  }
  // A login with this password (UTF-8 in the server's text, CP932 here).
  void CreateLogin(bool pg, const std::string& name, const std::string& password) {
    if (pg) {
      Admin(true, "CREATE ROLE " + Quote(name, '"') + " LOGIN PASSWORD " + Quote(password, '\''));
      drops_.push_back("DROP ROLE " + Quote(name, '"'));
    } else {
      const std::string user = Quote(name, '\'') + "@'127.0.0.1'";
      Admin(false, "CREATE USER " + user + " IDENTIFIED BY " + Quote(password, '\'') + "; GRANT SELECT ON " +
                       Env("QM_TEST_DB_NAME") + ".* TO " + user);
      drops_.push_back("DROP USER " + user);
    }
  }
  std::string Name(int i) const { return "qm_login_" + std::to_string(getpid()) + "_" + std::to_string(i); }
  std::vector<std::string> drops_;
};

const char* const kHostilePasswords[] = {
    "a;UseDeclareFetch=1;Fetch=2;b",
    "}",
    "x}};UseDeclareFetch=0;Fetch=1;{",
    "{p}",
    "w};DSN=QmTestSqlite;DRIVER={SQLite3};PWD={",
    "a%41b",
    " spaced ",
    "パス;ワード}",
};

TEST_F(HostileLogins, APostgresPasswordIsOnlyAPasswordAndResultsAreReadWhole) {
  for (size_t i = 0; i < std::size(kHostilePasswords); ++i) {
    const std::string password = kHostilePasswords[i];
    SCOPED_TRACE(password);
    const std::string name = Name(static_cast<int>(i));
    CreateLogin(true, name, password);
    std::unique_ptr<DriverConnection> c;
    ASSERT_NO_THROW(c = Connect("QmTestPgDefaults", name, qm::rtl::Utf8ToCp932(password)));
    EXPECT_EQ(Value(*c, "SELECT current_user"), name);
    EXPECT_EQ(Value(*c, "SELECT current_database()"), Env("QM_TEST_DB_NAME"));
    // No password turned cursors on.
    ExpectReadWhole(*c);
    // A wrong password beside it fails as a wrong password.
    try {
      Connect("QmTestPgDefaults", name, qm::rtl::Utf8ToCp932(password + "x"));
      ADD_FAILURE() << "logged in with a wrong password";
    } catch (const EDBEngineError& e) {
      EXPECT_NE(std::string(e.what()).find("password authentication failed"), std::string::npos) << e.what();
    }
  }
  // Settings after a password never log in as another: each attempt fails as a wrong password.
  const AnsiString user = Env("QM_TEST_DB_USER"), right = Env("QM_TEST_DB_PASSWORD");
  for (const AnsiString& wrong : {"no;PWD=" + right, "no};PWD={" + right, "no;Password=" + right}) {
    SCOPED_TRACE(wrong);
    try {
      Connect("QmTestPg", user, wrong);
      ADD_FAILURE() << "logged in with a wrong password";
    } catch (const EDBEngineError& e) {
      EXPECT_NE(std::string(e.what()).find("password authentication failed"), std::string::npos) << e.what();
    }
  }
  // A user name that a connection string would read settings in logs in as itself; its
  // results are read whole all the same.
  const char* const names[] = {";UID=", "{", "}"};
  for (size_t i = 0; i < std::size(names); ++i) {
    const std::string name = Name(100 + static_cast<int>(i)) + names[i] + user;
    SCOPED_TRACE(name);
    CreateLogin(true, name, "pw");
    std::unique_ptr<DriverConnection> c;
    ASSERT_NO_THROW(c = Connect("QmTestPg", name, "pw"));
    EXPECT_EQ(Value(*c, "SELECT current_user"), name);
    ExpectReadWhole(*c);
    EXPECT_THROW(Connect("QmTestPg", name, right), EDBEngineError);
  }
}

// An error inside a user's transaction aborts it, as under psql, whatever the data
// source's psqlODBC settings say (Protocol, its short key A1: they tune psqlODBC alone and
// are passed over): BEGIN, an insert, a failing one, another insert, COMMIT. The insert
// after the error fails and the COMMIT is told as the rollback it is; nothing is kept.
TEST_F(HostileLogins, APostgresTransactionFailsAsUnderPsqlWhateverTheDataSourceSays) {
  SilentServer unused;
  std::string extra;
  auto source = [&](const std::string& name, const std::string& setting) {
    extra += "[" + name + "]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=" + Env("QM_PG_PORT") +
             "\nDatabase=" + Env("QM_TEST_DB_NAME") + "\n" + setting + "\n\n";
  };
  source("QmPgNoLevel", "");
  source("QmPgProtocol1", "Protocol=7.4-1");
  source("QmPgProtocol2", "Protocol=7.4-2");
  source("QmPgShort1", "A1=7.4-1");
  source("QmPgShort2", "A1=7.4-2");
  source("QmPgShort0", "A1=7.4-0");
  unused.AddDataSources(extra);
  const std::string user = Env("QM_TEST_DB_USER"), password = Env("QM_TEST_DB_PASSWORD");
  auto watch = Connect("QmTestPgDefaults", user, password);
  const std::string t = "qm_login_level_" + std::to_string(getpid());
  watch->Execute("CREATE TABLE " + t + " (id integer)", {});
  struct DropTable {
    DriverConnection& c;
    std::string t;
    ~DropTable() { c.Execute("DROP TABLE " + t, {}); }
  } drop{*watch, t};
  const std::string other = Name(1) + ";UID=" + user;
  CreateLogin(true, other, "pw");
  Admin(true, "GRANT SELECT, INSERT ON " + t + " TO " + Quote(other, '"'));
  struct Case {
    const char* source;
    bool otherLogin;
    const char* kept;  // the rows after the COMMIT
    bool aborted;      // the transaction was aborted at the error
  };
  const Case cases[] = {
      {"QmPgNoLevel", false, "", true},   {"QmPgShort0", false, "", true},   {"QmPgProtocol1", false, "", true},
      {"QmPgShort1", false, "", true},    {"QmPgProtocol2", false, "", true}, {"QmPgShort2", false, "", true},
      {"QmPgProtocol1", true, "", true},  {"QmPgProtocol2", true, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + (c.otherLogin ? " as another login" : ""));
    watch->Execute("DELETE FROM " + t, {});
    std::unique_ptr<DriverConnection> s;
    ASSERT_NO_THROW(s = c.otherLogin ? Connect(c.source, other, "pw") : Connect(c.source, user, password));
    s->Execute("BEGIN", {});
    s->Execute("INSERT INTO " + t + " VALUES (5)", {});
    EXPECT_THROW(s->Execute("INSERT INTO " + t + " VALUES (1/0)", {}), EDBEngineError);
    EXPECT_EQ(s->StateOfTransaction(), c.aborted ? qm::db::TransactionState::kAborted
                                                 : c.kept == std::string("6;") ? qm::db::TransactionState::kNone
                                                                               : qm::db::TransactionState::kOpen);
    if (c.aborted) {
      EXPECT_THROW(s->Execute("INSERT INTO " + t + " VALUES (6)", {}), EDBEngineError);
      EXPECT_THROW(s->Execute("COMMIT", {}), EDBEngineError);
    } else {
      s->Execute("INSERT INTO " + t + " VALUES (6)", {});
      s->Execute("COMMIT", {});
    }
    std::string kept;
    auto cur = watch->Execute("SELECT id FROM " + t + " ORDER BY id", {});
    for (Collect row; cur->FetchRow(row); row.values.clear()) kept += row.values[0] + ";";
    EXPECT_EQ(kept, c.kept);
  }
}

TEST_F(HostileLogins, AMariaDbUserNameAndPasswordAreOnlyThat) {
  const char* const names[] = {"plain", "a;b", "c}d", "{e}"};
  for (size_t i = 0; i < std::size(kHostilePasswords); ++i) {
    const std::string password = std::string(kHostilePasswords[i]) + ";DATABASE=mysql";
    const std::string name = Name(static_cast<int>(i)) + names[i % std::size(names)];
    SCOPED_TRACE(name + " / " + password);
    CreateLogin(false, name, password);
    // Blanks around it are the password's own: the client library sends it as it is.
    std::unique_ptr<DriverConnection> c;
    ASSERT_NO_THROW(c = Connect("QmTestMaria", name, qm::rtl::Utf8ToCp932(password)));
    EXPECT_EQ(Value(*c, "SELECT current_user()"), name + "@127.0.0.1");
    EXPECT_EQ(Value(*c, "SELECT database()"), Env("QM_TEST_DB_NAME"));
  }
  const AnsiString user = Env("QM_TEST_DB_USER"), right = Env("QM_TEST_DB_PASSWORD");
  for (const AnsiString& wrong : {"no;PWD=" + right, "no};PWD={" + right}) {
    SCOPED_TRACE(wrong);
    try {
      Connect("QmTestMaria", user, wrong);
      ADD_FAILURE() << "logged in with a wrong password";
    } catch (const EDBEngineError& e) {
      EXPECT_NE(std::string(e.what()).find("Access denied"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
