// Fixed-size values (floating numbers, integers, dates) on the real servers, every row
// against the engine's own client: read whole, and as outputs read them (in blocks, on
// MariaDB in pieces). A driver that writes a bound value at another width than the
// program gave would misplace every row after the first.
#include <gtest/gtest.h>
#include <odbcinst.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/db/DBTables.h"
#include "platform/db/Driver.h"
#include "odbc_fault_support.h"
#include "shell_support.h"

namespace {

using shelltest::Env;
using shelltest::Output;

using qm::db::DriverConnection;
using qm::db::DriverCursor;

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  std::istringstream in(s);
  while (std::getline(in, cur, sep)) out.push_back(cur);
  if (!s.empty() && s.back() == sep) out.emplace_back();
  return out;
}

struct Collect : qm::db::RowWriter {
  std::vector<std::string> values;
  void AddNull() override { values.emplace_back("NULL"); }
  void AddText(std::string_view t) override { values.emplace_back(t); }
};

std::vector<std::vector<std::string>> Rows(DriverCursor& cur) {
  std::vector<std::vector<std::string>> rows;
  for (;;) {
    Collect row;
    if (!cur.FetchRow(row)) break;
    rows.push_back(row.values);
  }
  return rows;
}

// How a column's value is compared with the client's text: floating numbers as the
// number they are (the clients write them at their own precision and exponent style:
// MariaDB "1.5e30", PostgreSQL "1.5e+30"), single precision as a float; dates with "/"
// for "-"; everything else as the same text.
enum class Kind { kText, kDouble, kSingle, kDate };

struct Engine {
  const char* alias;
  const char* name;
  const char* definition;  // the table's columns
  std::vector<Kind> kinds;
};

// Eight rows of values whose client text is exact (six digits at most for single
// precision), different in every row, negative and large ones among them, and a row of
// NULLs.
const char* kRows =
    "(1, -1.75, -1.75, 0.0625, -2.5, -1, -5000000000, -32768, 0, '1999-12-31', '1999-12-31 23:59:59'),"
    "(2, 2.5, 123.4567, 1024.5, 3.140625, 2, 9000000000000000000, 32767, 127, '2000-02-29', "
    "'2000-02-29 12:00:00'),"
    "(3, 1.5e30, 0.25, -7.125, 1.5e300, 2147483647, 1, 3, 3, '2024-01-01', '2024-01-01 00:00:01'),"
    "(4, -3.25e-20, -0.5, 65535.5, -4.9e-300, -2147483648, -9000000000000000000, 4, 4, '0999-01-01', "
    "'0999-01-01 01:02:03'),"
    "(5, 16777200, 5.5, 100000, 123456789012.25, 5, 5, 5, 5, '2038-01-19', '2038-01-19 03:14:07'),"
    "(6, 6.75, 6.75, 6.75, 0.1, 6, 6, 6, 6, '1970-01-01', '1970-01-01 00:00:00'),"
    "(7, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
    "(8, 8.125, -999.9375, 0.001, -1e-5, 8, 8, 8, 8, '9999-12-31', '9999-12-31 23:59:59')";

const std::vector<Kind> kMariaKinds = {Kind::kText,   Kind::kSingle, Kind::kSingle, Kind::kDouble,
                                       Kind::kDouble, Kind::kText,   Kind::kText,   Kind::kText,
                                       Kind::kText,   Kind::kDate,   Kind::kDate};
const std::vector<Kind> kPgKinds = {Kind::kText, Kind::kSingle, Kind::kSingle, Kind::kSingle, Kind::kDouble, Kind::kText,
                                    Kind::kText, Kind::kText,   Kind::kText,   Kind::kDate,   Kind::kDate};
const std::vector<Kind> kSqliteKinds = {Kind::kText, Kind::kDouble, Kind::kDouble, Kind::kDouble,
                                        Kind::kDouble, Kind::kText, Kind::kText, Kind::kText,
                                        Kind::kText, Kind::kDate, Kind::kDate};

const Engine kEngines[] = {
    {"QmTestMaria", "Maria",
     "(id INT PRIMARY KEY, f FLOAT, f74 FLOAT(7,4), r DOUBLE, d DOUBLE, i INT, b BIGINT, s SMALLINT, ti TINYINT, "
     "dt DATE, ts DATETIME)",
     kMariaKinds},
    {"QmTestPg", "Pg",
     "(id INT PRIMARY KEY, f REAL, f74 FLOAT4, r REAL, d DOUBLE PRECISION, i INT, b BIGINT, s SMALLINT, ti SMALLINT, "
     "dt DATE, ts TIMESTAMP)",
     kPgKinds},
    {"QmTestSqlite", "Sqlite",
     "(id INTEGER PRIMARY KEY, f FLOAT, f74 REAL, r REAL, d DOUBLE, i INT, b BIGINT, s SMALLINT, ti TINYINT, "
     "dt DATE, ts TIMESTAMP)",
     kSqliteKinds},
};

void PrintTo(const Engine& e, std::ostream* os) { *os << e.alias; }

class OdbcFixedValues : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    ForceUtf8Locale();
    if (Env("ODBCINI").empty() || Env("QM_TEST_DB_USER").empty())
      GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
    table_ = "qm_fx_" + std::to_string(getpid());
    c_ = Connect();
    c_->Execute("DROP TABLE IF EXISTS " + table_, {});
    c_->Execute(AnsiString("CREATE TABLE ") + table_ + " " + GetParam().definition, {});
    c_->Execute("INSERT INTO " + table_ + " VALUES " + kRows, {});
  }
  void TearDown() override {
    if (!c_) return;
    try {
      c_->Execute("DROP TABLE " + table_, {});
    } catch (const std::exception&) {
    }
  }
  std::unique_ptr<DriverConnection> Connect() {
    return qm::db::ConnectDataSource(GetParam().alias, Env("QM_TEST_DB_USER"), Env("QM_TEST_DB_PASSWORD"));
  }
  bool Is(const char* name) const { return std::string(GetParam().name) == name; }
  // The engine's own client's rows of sql, tab between values, NULL for a null.
  std::vector<std::vector<std::string>> ClientRows(const std::string& sql) {
    std::string cmd;
    if (Is("Maria")) {
      setenv("MYSQL_PWD", Env("QM_TEST_DB_PASSWORD").c_str(), 1);
      cmd = "mariadb --no-defaults -h 127.0.0.1 -P " + Env("QM_MARIA_PORT") + " -u " + Env("QM_TEST_DB_USER") +
            " --batch --raw --skip-column-names -e \"" + sql + "\" " + Env("QM_TEST_DB_NAME");
    } else if (Is("Pg")) {
      setenv("PGPASSWORD", Env("QM_TEST_DB_PASSWORD").c_str(), 1);
      cmd = "psql -X -At -F \"$(printf '\\t')\" -P null=NULL -h 127.0.0.1 -p " + Env("QM_PG_PORT") + " -U " +
            Env("QM_TEST_DB_USER") + " -d " + Env("QM_TEST_DB_NAME") + " -c \"" + sql + "\"";
    } else {
      char path[1024] = {};
      SQLGetPrivateProfileString(GetParam().alias, "Database", "", path, sizeof path, "ODBC.INI");
      cmd = "sqlite3 -batch -separator \"$(printf '\\t')\" -nullvalue NULL '" + std::string(path) + "' \"" + sql + "\"";
    }
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : Split(Output(cmd), '\n'))
      if (!line.empty()) rows.push_back(Split(line, '\t'));
    return rows;
  }
  static bool Same(Kind kind, const std::string& ours, const std::string& client) {
    if (ours == client) return true;
    if (ours == "NULL" || client == "NULL") return false;
    switch (kind) {
      case Kind::kDouble: return std::strtod(ours.c_str(), nullptr) == std::strtod(client.c_str(), nullptr);
      case Kind::kSingle: return std::strtof(ours.c_str(), nullptr) == std::strtof(client.c_str(), nullptr);
      case Kind::kDate: {
        std::string c = client;
        for (char& ch : c)
          if (ch == '-') ch = '/';
        return ours == c;
      }
      default: return false;
    }
  }
  // MariaDB: the rows of the temporary table the connection's first read in pieces filled.
  std::string PieceRows(DriverConnection& c) {
    Collect id;
    auto cur = c.Execute("SELECT CONNECTION_ID()", {});
    if (!cur->FetchRow(id)) return "<none>";
    try {
      Collect n;
      auto count = c.Execute("SELECT COUNT(*) FROM qm_out_" + id.values[0] + "_1", {});
      return count->FetchRow(n) ? n.values[0] : "<none>";
    } catch (const EDBEngineError&) {
      return "<none>";
    }
  }
  std::string table_;
  std::unique_ptr<DriverConnection> c_;
};

TEST_P(OdbcFixedValues, EveryRowIsTheClientsWholeAndAsOutputsReadIt) {
  const std::string sql = "SELECT * FROM " + table_ + " ORDER BY id";
  const auto client = ClientRows(sql);
  ASSERT_EQ(client.size(), 8u) << "the client read no rows";
  qm::db::ReadOptions blocks;
  blocks.inBlocks = true;
  blocks.serverDateText = true;
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "read whole" : "read as outputs read (blocks, pieces)");
    auto reader = Connect();
    auto cur = whole ? reader->Execute(sql, {}) : reader->Read(sql, {}, blocks);
    if (!whole && Is("Maria")) {
      // The rows stream: no table of the program's holds them.
      EXPECT_EQ(PieceRows(*reader), "<none>") << "the read went through a table of the program's";
    }
    const auto ours = Rows(*cur);
    ASSERT_EQ(ours.size(), client.size());
    for (size_t r = 0; r < ours.size(); ++r) {
      ASSERT_EQ(ours[r].size(), client[r].size()) << "row " << r + 1;
      for (size_t c = 0; c < ours[r].size(); ++c)
        EXPECT_TRUE(Same(GetParam().kinds[c], ours[r][c], client[r][c]))
            << "row " << r + 1 << " column " << c + 1 << ": ours " << ours[r][c] << ", the client's " << client[r][c];
    }
  }
}

// Expressions of each type over a row source the server makes (more rows than one array
// of a block holds on MariaDB), against the client.
TEST_P(OdbcFixedValues, ComputedFloatsOverManyRowsAreTheClients) {
  std::string sql;
  if (Is("Maria"))
    sql = "SELECT seq, CAST(seq + 0.5 AS FLOAT), CAST(seq / 4 AS DOUBLE), seq * 3 FROM seq_1_to_3000";
  else if (Is("Pg"))
    sql = "SELECT g, CAST(g + 0.5 AS REAL), CAST(g / 4.0 AS DOUBLE PRECISION), g * 3 FROM generate_series(1, 3000) g";
  else
    sql = "WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < 3000) "
          "SELECT g, g + 0.5, g / 4.0, g * 3 FROM s";
  const auto client = ClientRows(sql);
  ASSERT_EQ(client.size(), 3000u);
  const std::vector<Kind> kinds = {Kind::kText, Is("Sqlite") ? Kind::kDouble : Kind::kSingle, Kind::kDouble, Kind::kText};
  auto reader = Connect();
  const auto ours = Rows(*reader->Execute(sql, {}));
  ASSERT_EQ(ours.size(), client.size());
  int wrong = 0;
  for (size_t r = 0; r < ours.size() && wrong < 5; ++r)
    for (size_t c = 0; c < kinds.size(); ++c)
      if (!Same(kinds[c], ours[r][c], client[r][c]) && ++wrong <= 5)
        ADD_FAILURE() << "row " << r + 1 << " column " << c + 1 << ": ours " << ours[r][c] << ", the client's "
                      << client[r][c];
}

// Doubles and reals whose text the clients write in their own forms (exponents, zeros,
// the server's six digits of a MariaDB FLOAT, a FLOAT(M,D)'s decimals), as the client
// writes each: read whole, as outputs read them, and with SQLGetData where the driver
// refuses every binding. (MariaDB expressions are read whole by outputs, see
// MariaPieces::Check; ExpressionValues holds their texts.)
TEST_P(OdbcFixedValues, FloatingValuesAreTheClientsText) {
  if (Is("Sqlite")) GTEST_SKIP() << "the servers' clients only";
  const std::string& t = table_;  // the table of this test's own columns
  c_->Execute("DROP TABLE " + t, {});
  std::string rows, sql;
  if (Is("Pg")) {
    c_->Execute("CREATE TABLE " + t + " (id INT, d DOUBLE PRECISION, r REAL)", {});
    const char* values[][2] = {
        {"0", "0"}, {"'-0'", "'-0'"}, {"1e-05", "1e-05"}, {"0.0001", "0.0001"}, {"100000", "100000"},
        {"1e15", "1e6"}, {"1e16", "1234567"}, {"123456789012345", "123456"}, {"1e20", "1e20"},
        {"1::float8 / 3", "1::float4 / 3"}, {"'1.7976931348623157e308'", "'3.4028235e38'"},
        {"'2.2250738585072014e-308'", "'1.1754944e-38'"}, {"'NaN'", "'NaN'"}, {"'Infinity'", "'Infinity'"},
        {"'-Infinity'", "'-Infinity'"}, {"4.9082299e19", "1234567890"}, {"0.1", "0.1"}, {"-1.5e-300", "-1e-5"},
        {"NULL", "NULL"}};
    for (size_t i = 0; i < std::size(values); ++i)
      rows += (i ? ", (" : "(") + std::to_string(i) + ", " + values[i][0] + ", " + values[i][1] + ")";
    sql = "SELECT id, d, r, -d FROM " + t + " ORDER BY id";
  } else {
    c_->Execute("CREATE TABLE " + t +
                    " (id INT, d DOUBLE, f FLOAT, f74 FLOAT(7,4), d103 DOUBLE(10,3), fu FLOAT UNSIGNED)",
                {});
    const char* values[][5] = {
        {"0", "0", "0", "0", "0"}, {"-0e0", "-0e0", "-1.5", "-1.5", "1.5"},
        {"1e-05", "1e-05", "1e-05", "0.0005", "1e-05"}, {"0.0001", "0.0001", "0.0001", "0.0004", "0.0001"},
        {"100000", "100000", "100.5", "100000", "100000"}, {"1e15", "1e15", "1.5", "1234567.891", "1e15"},
        {"1e16", "1e16", "123.4567", "2.0005", "123456789"}, {"123456789012345", "123456789012345", "-999.99", "-0.5", "0"},
        {"1e20", "1e20", "0.00005", "1e-3", "1e20"}, {"1 / 3e0", "1 / 3e0", "1 / 3e0", "1 / 3e0", "1 / 3e0"},
        {"1.7976931348623157e308", "3.40282e38", "999.9999", "9999999.999", "3.40282e38"},
        {"2.2250738585072014e-308", "1.17549435e-38", "-0.00004", "-0.0004", "1.17549435e-38"},
        {"1e-7", "16777217", "0.1", "0.1", "16777217"}, {"0.30000000000000004", "0.1", "1", "1", "0.1"},
        {"1.2345678901234568e17", "1e-45", "5", "5", "1e-45"}, {"NULL", "NULL", "NULL", "NULL", "NULL"}};
    for (size_t i = 0; i < std::size(values); ++i) {
      rows += (i ? ", (" : "(") + std::to_string(i);
      for (const char* v : values[i]) rows += std::string(", ") + v;
      rows += ")";
    }
    sql = "SELECT p.id, d, f, p.f74, d103, fu, q.g FROM " + t + " p JOIN (SELECT id, f74 AS g FROM " + t +
          ") q ON q.id = p.id ORDER BY p.id";
  }
  c_->Execute("INSERT INTO " + t + " VALUES " + rows, {});
  const auto client = ClientRows(sql);
  ASSERT_FALSE(client.empty()) << "the client read no rows";
  qm::db::ReadOptions blocks;
  blocks.inBlocks = true;
  blocks.serverDateText = true;
  for (const char* mode : {"whole", "as outputs read", "with SQLGetData"}) {
    SCOPED_TRACE(mode);
    auto reader = Connect();
    const bool outputs = std::string(mode) == "as outputs read";
    qm::test::RefuseBindings(std::string(mode) == "with SQLGetData");
    auto cur = outputs ? reader->Read(sql, {}, blocks) : reader->Execute(sql, {});
    qm::test::RefuseBindings(false);
    if (outputs && Is("Maria")) {
      EXPECT_EQ(PieceRows(*reader), "<none>") << "the read went through a table of the program's";
    }
    const auto ours = Rows(*cur);
    ASSERT_EQ(ours.size(), client.size());
    for (size_t r = 0; r < ours.size(); ++r) {
      ASSERT_EQ(ours[r].size(), client[r].size()) << "row " << r + 1;
      for (size_t c = 1; c < ours[r].size(); ++c)
        EXPECT_EQ(ours[r][c], client[r][c]) << "row " << r + 1 << " column " << c + 1;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, OdbcFixedValues, ::testing::ValuesIn(kEngines),
                         [](const ::testing::TestParamInfo<Engine>& i) { return std::string(i.param.name); });

}  // namespace
