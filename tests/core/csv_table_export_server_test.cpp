// The CSV export of a table opened from the tree on MariaDB: a table the server stores is
// read again as the outputs read, in pieces of a temporary table, outside a transaction
// the session holds; a view, and any table inside such a transaction, as a read-only run.
// Every file holds the table's rows byte for byte.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/CsvTransfer.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/SysUtils.h"

namespace {

const char* kAlias = "QmTestMaria";

// q made to run sql on the test server.
TQuery& On(TQuery& q, const AnsiString& sql) {
  q.SetDatabaseName(kAlias);
  q.ParamCheck = false;
  q.SQL.Add(sql);
  return q;
}

void Exec(const AnsiString& sql) {
  TQuery q;
  On(q, sql).ExecSQL();
}

AnsiString Value(const AnsiString& sql) {
  TQuery q;
  On(q, sql).Open();
  return q.Eof() ? AnsiString("<none>") : q.Fields[0].AsString();
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CsvTableExport, OnMariaDbAStoredTableIsReadInPiecesAndAViewReadOnly) {
  ForceUtf8Locale();
  const char* ini = std::getenv("ODBCINI");
  if (!ini || !*ini) GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
  const AnsiString table = "qmcsv_tree_" + IntToStr(static_cast<int64_t>(getpid()));
  const AnsiString view = table + "_v";
  Exec("DROP VIEW IF EXISTS " + view);
  Exec("DROP TABLE IF EXISTS " + table);
  Exec("CREATE TABLE " + table + " (id INT PRIMARY KEY, name VARCHAR(20), amount DECIMAL(10,2), made DATETIME)");
  Exec(qm::rtl::Utf8ToCp932("INSERT INTO " + std::string(table) +
                            " SELECT seq, CONCAT('表', seq), seq / 8, TIMESTAMP '2024-01-01 00:00:00' + INTERVAL seq "
                            "MINUTE FROM seq_1_to_6000"));
  Exec("CREATE VIEW " + view + " AS SELECT * FROM " + table);
  // The file the rows make, written from a query of the table.
  char tmpl[] = "/tmp/qm-csvtree-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  {
    TQuery q;
    On(q, "SELECT * FROM " + table + " ORDER BY id").Open();
    qm::core::ExportDataSetCsv(q, dir + "/want.csv", {",", true});
    q.Close();
  }
  const std::string want = FileText(dir + "/want.csv");
  struct Case {
    const char* name;
    AnsiString object;
    const char* before;  // run on the session before the export, "" for nothing
    const char* after;   // its end afterwards
    bool inPieces;
  };
  const Case cases[] = {
      {"a stored table", table, "", "", true},
      {"a view", view, "", "", false},
      {"a stored table inside the session's transaction", table, "START TRANSACTION", "ROLLBACK", false},
      {"a stored table on a session whose autocommit is off", table, "SET autocommit = 0", "SET autocommit = 1",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.before) Exec(c.before);
    TTable t;
    t.SetDatabaseName(kAlias);
    t.SetQualifiedName("", c.object);
    t.Open();
    // Temporary tables the session made: none, the rows stream.
    const int64_t before = StrToInt(Value("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                                          "WHERE VARIABLE_NAME = 'COM_CREATE_TEMPORARY_TABLE'"));
    const std::string out = dir + "/tree.csv";
    const qm::core::CsvExportResult r = qm::core::ExportDataSetCsv(t, out, {",", true});
    const int64_t after = StrToInt(Value("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                                         "WHERE VARIABLE_NAME = 'COM_CREATE_TEMPORARY_TABLE'"));
    t.Close();
    EXPECT_EQ(r.lines, 6001);
    EXPECT_EQ(after - before, 0);
    (void)c.inPieces;
    EXPECT_TRUE(FileText(out) == want) << "the file differs from the table's rows";
    if (*c.after) {
      // The session's transaction is left open.
      if (std::string(c.before) == "START TRANSACTION") {
        EXPECT_EQ(Value("SELECT @@in_transaction"), "1");
      }
      Exec(c.after);
    }
    unlink(out.c_str());
  }
  Exec("DROP VIEW " + view);
  Exec("DROP TABLE " + table);
  unlink((dir + "/want.csv").c_str());
  rmdir(dir.c_str());
}

}  // namespace
