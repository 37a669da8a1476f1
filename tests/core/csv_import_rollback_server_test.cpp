// A failed CSV import on the real servers says what stayed in the table: nothing where
// the rollback took every row back, the count of rows where the table's engine keeps
// them (MariaDB's MyISAM and Aria, a view over one), and never "unchanged" where the
// server warned that the rollback left changes in place. The cause is the server's text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/CsvTransfer.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Makes an import fail partway on MariaDB and PostgreSQL tables and compares what ECsvImportError
// reports with what the table really holds. Each case drops leftovers, runs its setup statements,
// writes its file, imports it, checks the exception's line, Unchanged, StoredLines and Cause, then
// reads the table back. Exec runs statements that return nothing, Rows those that return a result.
// ODBCINI must be set, or the test fails at once.
void Exec(const char* alias, const AnsiString& sql) {
  TQuery q;
  q.SetDatabaseName(alias);
  // Keeps TQuery from taking a colon in the text for the start of a parameter.
  q.ParamCheck = false;
  q.SQL.Add(sql);
  q.ExecSQL();
}

// Joins the fields of a row with "|", the form the cases use for their expected rows: id 1 with
// name a gives "1|a".
std::vector<AnsiString> Rows(const char* alias, const AnsiString& sql) {
  TQuery q;
  q.SetDatabaseName(alias);
  q.SQL.Add(sql);
  q.Open();
  std::vector<AnsiString> out;
  for (; !q.Eof(); q.Next()) {
    AnsiString row;
    for (int i = 0; i < q.FieldCount(); ++i) row += (i ? "|" : "") + q.Fields[i].AsString();
    out.push_back(row);
  }
  return out;
}

TEST(CsvImportRollback, TheFailureNamesItsLineAndWhatStayed) {
  ForceUtf8Locale();
  const char* ini = std::getenv("ODBCINI");
  if (!ini || !*ini) GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
  const char* maria = "QmTestMaria";
  const char* pg = "QmTestPg";
  // Lines are counted with the heading, so two rows come before the failing one, which is where a
  // stored count of 2 comes from. The row with key 4 appears in no expected result: the import
  // stops at the failure.
  const std::string duplicate = "id,name\r\n1,a\r\n2,b\r\n1,dup\r\n4,d\r\n";  // line 4 repeats the key of line 2
  // Unchanged and the stored count are separate because they can differ: in the trigger case no
  // row stays in the target, yet the log table has changed, so unchanged is false with 0 stored.
  // When the very first row is refused, even a MyISAM table counts as unchanged.
  struct Case {
    const char* name;
    const char* alias;
    std::vector<AnsiString> setup;  // qmcsv_rb is the table read back, qmcsv_rb_into the one imported into
    std::string file;
    int64_t line;
    bool unchanged;
    int64_t stored;
    std::vector<AnsiString> causeHolds;
    std::vector<AnsiString> rows;  // of qmcsv_rb afterwards
  } cases[] = {
      {"MyISAM",
       maria,
       {"CREATE TABLE qmcsv_rb (id INT PRIMARY KEY, name VARCHAR(5)) ENGINE=MyISAM"},
       duplicate,
       4,
       false,
       2,
       {"Duplicate entry '1' for key 'PRIMARY'"},
       {"1|a", "2|b"}},
      {"Aria",
       maria,
       {"CREATE TABLE qmcsv_rb (id INT PRIMARY KEY, name VARCHAR(5)) ENGINE=Aria"},
       duplicate,
       4,
       false,
       2,
       {"Duplicate entry '1' for key 'PRIMARY'"},
       {"1|a", "2|b"}},
      {"MyISAM, the first row refused",
       maria,
       {"CREATE TABLE qmcsv_rb (id INT PRIMARY KEY, name VARCHAR(5)) ENGINE=MyISAM",
        "INSERT INTO qmcsv_rb VALUES (1, 'x')"},
       duplicate,
       2,
       true,
       0,
       {"Duplicate entry '1' for key 'PRIMARY'"},
       {"1|x"}},
      {"MyISAM, a value too long",
       maria,
       {"CREATE TABLE qmcsv_rb (id INT PRIMARY KEY, name VARCHAR(5)) ENGINE=MyISAM"},
       "id,name\r\n1,a\r\n2,toolong\r\n",
       3,
       false,
       1,
       {"Data too long for column 'name' at row 1"},
       {"1|a"}},
      {"a view over MyISAM",
       maria,
       {"CREATE TABLE qmcsv_rb (id INT PRIMARY KEY, name VARCHAR(5)) ENGINE=MyISAM",
        "CREATE VIEW qmcsv_rb_into AS SELECT id, name FROM qmcsv_rb"},
       duplicate,
       4,
       false,
       2,
       {"Duplicate entry '1' for key 'PRIMARY'"},
       {"1|a", "2|b"}},
      {"InnoDB",
       maria,
       {"CREATE TABLE qmcsv_rb (id INT PRIMARY KEY, name VARCHAR(5)) ENGINE=InnoDB"},
       duplicate,
       4,
       true,
       0,
       {"Duplicate entry '1' for key 'PRIMARY'"},
       {}},
      // The table's rows go back; the trigger's rows in a MyISAM log do not, and the
      // server says so.
      {"InnoDB whose trigger writes into MyISAM",
       maria,
       {"CREATE TABLE qmcsv_rb (id INT PRIMARY KEY, name VARCHAR(5)) ENGINE=InnoDB",
        "CREATE TABLE qmcsv_rb_log (id INT) ENGINE=MyISAM",
        "CREATE TRIGGER qmcsv_rb_logged AFTER INSERT ON qmcsv_rb FOR EACH ROW INSERT INTO qmcsv_rb_log VALUES (NEW.id)"},
       duplicate,
       4,
       false,
       0,
       {"Duplicate entry '1' for key 'PRIMARY'", "ROLLBACK: Some non-transactional changed tables couldn't be rolled back"},
       {}},
      {"PostgreSQL",
       pg,
       {"CREATE TABLE qmcsv_rb (id INT PRIMARY KEY, name VARCHAR(5))"},
       duplicate,
       4,
       true,
       0,
       {"duplicate key value violates unique constraint \"qmcsv_rb_pkey\"", "Key (id)=(1) already exists."},
       {}},
  };
  char tmpl[] = "/tmp/qm-csvrollback-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string file = dir + "/in.csv";
  auto dropAll = [](const char* alias) {
    // The view goes before the table it reads from. The trigger needs no statement of its own, as
    // it is dropped with its table.
    for (const char* sql : {"DROP VIEW IF EXISTS qmcsv_rb_into", "DROP TABLE IF EXISTS qmcsv_rb",
                            "DROP TABLE IF EXISTS qmcsv_rb_log"})
      Exec(alias, sql);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Also done before the setup, in case an earlier run broke off and left its tables behind.
    dropAll(c.alias);
    for (const AnsiString& sql : c.setup) Exec(c.alias, sql);
    // The stream is closed at the end of this statement, so the import reads a complete file, and
    // the previous case's content is replaced.
    std::ofstream(file, std::ios::binary) << c.file;
    // Looks at the last setup statement alone, so a case with a view must create it last, and no
    // case may have an empty setup.
    const bool view = c.setup.back().find("CREATE VIEW") != AnsiString::npos;
    TTable target;
    target.SetQualifiedName("", view ? "qmcsv_rb_into" : "qmcsv_rb");
    qm::core::CsvImportOptions options;
    options.separator = ",";
    options.skipFirstLine = true;
    // This compares pointers, not texts: a PostgreSQL case has to use the variable pg for its
    // alias, not a literal of its own.
    options.dialect = c.alias == pg ? qm::core::SqlDialect::PostgreSql : qm::core::SqlDialect::MySql;
    try {
      qm::core::ImportCsvFile(Session().OpenDatabase(c.alias), target, {"id", "name"}, file, options);
      // Reached only when nothing was thrown; the table is still read and cleaned up after it.
      ADD_FAILURE() << "the import went in";
    } catch (const qm::core::ECsvImportError& e) {
      EXPECT_EQ(e.Line, c.line);
      EXPECT_EQ(e.Unchanged, c.unchanged);
      EXPECT_EQ(e.StoredLines, c.stored);
      // Each part has to occur somewhere in the cause, which leaves room for other text around the
      // server's message.
      for (const AnsiString& part : c.causeHolds) EXPECT_NE(e.Cause.find(part), AnsiString::npos) << e.Cause;
    }
    // Read from the table even when the import went through the view, so the view case shows what
    // reached the MyISAM table below it.
    EXPECT_EQ(Rows(c.alias, "SELECT id, name FROM qmcsv_rb ORDER BY id"), c.rows);
    dropAll(c.alias);
  }
  Session().OpenDatabase(maria).Close();
  Session().OpenDatabase(pg).Close();
  // The file goes first because rmdir removes only an empty folder.
  unlink(file.c_str());
  rmdir(dir.c_str());
}

}  // namespace
