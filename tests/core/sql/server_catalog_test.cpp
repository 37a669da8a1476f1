// The object texts against the real servers that scripts/test starts: a MariaDB table's
// generated CREATE TABLE text rebuilds the same table on a fresh database, and the
// PostgreSQL and generic aliases show what their kinds give.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "core/CatalogQueries.h"
#include "core/MySqlIndexClauses.h"
#include "core/ObjectTextBuilder.h"
#include "editor/VekEditSub.h"
#include "editor/VekStrings.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The count-and-character constructor keeps both NULs in the string's length. Made from the plain
// literal "\0\0", the string would end at its first NUL and be empty.
const AnsiString kEnd(2, '\0');

// Connect has to come first: it sets the session and alias that the other helpers read and puts
// both panes in their starting state. ShowTexts then fills source_ and definition_, which a test
// compares or runs back through Exec. Whatever a test leaves in cleanup_ is run by TearDown, also
// after a failed assertion.
class ServerCatalog : public ::testing::Test {
 protected:
  void Connect(const char* alias) {
    ForceUtf8Locale();
    const char* ini = std::getenv("ODBCINI");
    // GTEST_FAIL returns from Connect alone. The tests therefore wrap the call in
    // ASSERT_NO_FATAL_FAILURE; without it their bodies would go on with an empty alias_.
    if (!ini || !*ini) GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
    session_.SetSessionName("SessionDB");
    TStringList names;
    session_.GetAliasNames(names);
    if (names.IndexOf(alias) < 0) GTEST_FAIL() << alias << " is not configured: run scripts/test.";
    alias_ = alias;
    query_.SetSessionName("SessionDB");
    query_.ParamCheck = false;
    // A pane starts as one line holding just the end mark, so an object that gives no text leaves
    // Count() at 1.
    for (TVekStrings* p : {&source_, &definition_}) {
      p->Clear();
      p->Add(kEnd);
    }
  }
  void TearDown() override {
    // The statements run from front to back, and the order matters for the USE and DROP entries.
    // The catch stands inside the loop so that one failed statement is reported and the ones after
    // it still run.
    for (const AnsiString& s : cleanup_) {
      try {
        Exec(s);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "cleanup " << s << ": " << e.what();
      }
    }
  }
  void Exec(const AnsiString& sql) {
    // A query of its own leaves query_ and any result open in it alone. A USE sent this way has to
    // hold for later calls too, so the tests rely on the queries of one alias sharing a
    // connection.
    TQuery q;
    q.SetSessionName("SessionDB");
    q.SetDatabaseName(alias_);
    q.ParamCheck = false;
    q.SQL.Add(sql);
    q.ExecSQL();
  }
  // Every row of a statement, each field as text ("<NULL>" for NULL).
  std::vector<std::vector<AnsiString>> Rows(const AnsiString& sql, std::vector<int> cols = {}) {
    TQuery q;
    q.SetSessionName("SessionDB");
    q.SetDatabaseName(alias_);
    q.ParamCheck = false;
    q.SQL.Add(sql);
    q.Open();
    std::vector<std::vector<AnsiString>> rows;
    // An empty cols stands for the whole row. Otherwise the zero-based field numbers pick what is
    // returned, in the order given, so a test can leave out fields it does not compare.
    if (cols.empty())
      for (int i = 0; i < q.FieldCount(); ++i) cols.push_back(i);
    for (; !q.Eof(); q.Next()) {
      std::vector<AnsiString> row;
      for (int c : cols) row.push_back(q.Fields[c].IsNull() ? AnsiString("<NULL>") : q.Fields[c].AsString());
      rows.push_back(row);
    }
    return rows;
  }
  void ShowTexts(const AnsiString& kind, const AnsiString& name) {
    qm::core::CatalogQueries catalog(query_, lines_);
    qm::core::ObjectTextTargets t;
    t.definitionQuery = &query_;
    t.source = &source_;
    t.definition = &definition_;
    // This callback and the next capture catalog and name by reference, so they hold only while
    // ShowTexts runs. The builder that takes them is declared after catalog and is destroyed
    // before it.
    t.mysqlIndexClauses = [&](TStringList& clauses) {
      qm::core::BuildMySqlIndexClauses(catalog, alias_, name, clauses, source_);
    };
    t.mysqlTableExtras = [&] { return qm::core::QueryMySqlTableExtras(catalog, alias_, name); };
    qm::core::ObjectTextBuilder builder(std::move(t));
    qm::core::ShowObjectTexts(catalog, builder, session_.GetAliasDriverName(alias_), alias_, kind, name);
  }
  std::vector<AnsiString> Stripped(const TVekStrings& pane) {
    std::vector<AnsiString> out;
    for (int i = 0; i < pane.Count(); ++i) out.push_back(TrimLineTerminator(pane.Get(i)));
    return out;
  }
  // The process id keeps the tables and databases of two runs on the same server apart.
  AnsiString Suffix() { return IntToStr(getpid()); }
  static AnsiString TestDatabase() {
    const char* name = std::getenv("QM_TEST_DB_NAME");
    return name && *name ? AnsiString(name) : AnsiString("qmtest");
  }

  TSession session_;
  AnsiString alias_;
  TQuery query_;
  TStringList lines_;
  TVekStrings source_, definition_;
  std::vector<AnsiString> cleanup_;
};

}  // namespace

// The test first pins the wording of the text, then its effect: the text is run in a second
// database and both tables are read back through the same catalog queries.
TEST_F(ServerCatalog, MySqlCreateTableTextRebuildsTheTableOnAFreshDatabase) {
  ASSERT_NO_FATAL_FAILURE(Connect("QmTestMaria"));
  const AnsiString table = "qm_cat_" + Suffix();
  const AnsiString fresh = TestDatabase() + "_cat_" + Suffix();
  Exec("CREATE TABLE " + table +
       " (id INT NOT NULL AUTO_INCREMENT, code VARCHAR(10) NOT NULL DEFAULT 'it''s', amount DECIMAL(8,2) DEFAULT 1.50,"
       " qty INT NOT NULL DEFAULT 0, note VARCHAR(20) DEFAULT NULL, made DATE, stamp TIMESTAMP NOT NULL DEFAULT"
       " CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, a INT, b INT NOT NULL,"
       // What SHOW FIELDS alone does not rebuild.
       " total INT AS (a + b) VIRTUAL, twice INT AS (b * 2) PERSISTENT, flag ENUM('n','y') NOT NULL DEFAULT 'y',"
       " opts SET('p','q') DEFAULT 'p,q', path VARCHAR(20) DEFAULT 'c:\\\\tmp\\\\x', `order` INT, `key` INT,"
       " `my col` INT CHECK (`my col` > 0), PRIMARY KEY (id),"
       " UNIQUE KEY uk_code (code), KEY idx_ab (a, b), KEY `my key` (`order`, `my col`),"
       " CONSTRAINT qty_positive CHECK (qty >= 0))");
  // Registered right after the table exists, so a later failed ASSERT still has it dropped.
  cleanup_.push_back("DROP TABLE " + table);
  Exec("INSERT INTO " + table + " (code, b) VALUES ('x', 1)");

  ShowTexts("Table", table);
  const std::vector<AnsiString> lines = Stripped(source_);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "CREATE TABLE `" + table + "`(");
  EXPECT_EQ(lines[1], qm::core::FilledName("`id`") + "int(11) NOT NULL AUTO_INCREMENT,");
  EXPECT_EQ(lines[2], qm::core::FilledName("`code`") + "varchar(10) NOT NULL DEFAULT 'it''s',");
  EXPECT_EQ(lines[5], qm::core::FilledName("`note`") + "varchar(20),");  // a NULL default writes no clause
  EXPECT_EQ(lines[10], qm::core::FilledName("`total`") + "int(11) GENERATED ALWAYS AS (`a` + `b`) VIRTUAL,");
  EXPECT_EQ(lines[12], qm::core::FilledName("`flag`") + "enum('n','y') NOT NULL DEFAULT 'y',");
  EXPECT_EQ(lines[14], qm::core::FilledName("`path`") + "varchar(20) DEFAULT 'c:\\\\tmp\\\\x',");
  EXPECT_EQ(lines.back(), ")");
  EXPECT_EQ(source_.Get(source_.Count() - 1), ")" + kEnd);
  const std::vector<AnsiString> tail(lines.end() - 7, lines.end() - 1);
  EXPECT_EQ(tail, (std::vector<AnsiString>{"PRIMARY KEY(`id`),", "UNIQUE INDEX `uk_code`(`code`),",
                                           "INDEX `idx_ab`(`a`,`b`),", "INDEX `my key`(`order`,`my col`),",
                                           "CONSTRAINT `my col` CHECK (`my col` > 0),",
                                           "CONSTRAINT `qty_positive` CHECK (`qty` >= 0)"}));

  const std::vector<AnsiString> definition = Stripped(definition_);
  ASSERT_EQ(definition.size(), 6u);
  EXPECT_EQ(definition[0], "Object Name        : " + table);
  EXPECT_EQ(definition[1], "Type               : InnoDB");
  // The label takes 21 characters, so 23 reach just into the first two digits of the year. The
  // rest of the time differs from run to run, as do the values on the next two lines, where only
  // the label is compared.
  EXPECT_EQ(definition[2].substr(0, 23), "Create             : 20");
  EXPECT_EQ(definition[3].substr(0, 21), "Modified           : ");
  EXPECT_EQ(definition[4].substr(0, 21), "Rows               : ");
  EXPECT_EQ(definition_.Get(5), kEnd);

  // The text as the user would run it, on a fresh database of the same server.
  Exec("CREATE DATABASE " + fresh);
  // Put in front of the DROP TABLE. Together with the USE inserted below, the order becomes USE
  // the test database, DROP DATABASE, DROP TABLE; the last names its table without a database and
  // so needs that USE.
  cleanup_.insert(cleanup_.begin(), "DROP DATABASE " + fresh);
  // The generated text names no database, so the current one decides where the table is built.
  Exec("USE " + fresh);
  cleanup_.insert(cleanup_.begin(), "USE " + TestDatabase());
  Exec(source_.GetText());
  const AnsiString original = TestDatabase() + "." + table;
  const AnsiString rebuilt = fresh + "." + table;
  EXPECT_EQ(Rows("SHOW FIELDS FROM " + rebuilt), Rows("SHOW FIELDS FROM " + original));
  // Non_unique, Key_name, Seq_in_index, Column_name
  EXPECT_EQ(Rows("SHOW INDEX FROM " + rebuilt, {1, 2, 3, 4}), Rows("SHOW INDEX FROM " + original, {1, 2, 3, 4}));
  // SHOW FIELDS gives no generation expression, so the expressions are compared here. Ordering by
  // position also pins the order of the columns.
  auto catalog = [&](const AnsiString& db) {
    return Rows("SELECT COLUMN_NAME, COLUMN_DEFAULT, GENERATION_EXPRESSION FROM information_schema.COLUMNS"
                " WHERE TABLE_SCHEMA = '" + db + "' AND TABLE_NAME = '" + table + "' ORDER BY ORDINAL_POSITION");
  };
  EXPECT_EQ(catalog(fresh), catalog(TestDatabase()));
  auto checks = [&](const AnsiString& db) {
    return Rows("SELECT CONSTRAINT_NAME, CHECK_CLAUSE FROM information_schema.CHECK_CONSTRAINTS"
                " WHERE CONSTRAINT_SCHEMA = '" + db + "' AND TABLE_NAME = '" + table + "' ORDER BY CONSTRAINT_NAME");
  };
  // Two empty results would compare equal, so the count makes sure that both constraints, `my col`
  // and qty_positive, were really rebuilt.
  EXPECT_EQ(checks(fresh).size(), 2u);
  EXPECT_EQ(checks(fresh), checks(TestDatabase()));
}

// With no key or check to follow, the last column must end without a comma.
TEST_F(ServerCatalog, MySqlTableWithoutIndexEndsAtItsLastColumn) {
  ASSERT_NO_FATAL_FAILURE(Connect("QmTestMaria"));
  const AnsiString table = "qm_cat_plain_" + Suffix();
  Exec("CREATE TABLE " + table + " (v VARCHAR(5) DEFAULT 'a_b', t TEXT)");
  cleanup_.push_back("DROP TABLE " + table);
  ShowTexts("Table", table);
  EXPECT_EQ(Stripped(source_), (std::vector<AnsiString>{"CREATE TABLE `" + table + "`(",
                                                        qm::core::FilledName("`v`") + "varchar(5) DEFAULT 'a_b',",
                                                        qm::core::FilledName("`t`") + "text", ")"}));
  // The table is rebuilt under its old name in the same database, so the DROP TABLE already
  // registered removes the new one.
  Exec("DROP TABLE " + table);
  Exec(source_.GetText());
  // Fields 0, 1, 2 and 4 are the name, type, nullability and default. The TEXT column has no
  // default, which Rows gives as "<NULL>".
  EXPECT_EQ(Rows("SHOW FIELDS FROM " + table, {0, 1, 2, 4}),
            (std::vector<std::vector<AnsiString>>{{"v", "varchar(5)", "YES", "a_b"}, {"t", "text", "YES", "<NULL>"}}));
}

TEST_F(ServerCatalog, PostgreSqlIndexShowsItsDefinitionAndTablesShowNoText) {
  ASSERT_NO_FATAL_FAILURE(Connect("QmTestPg"));
  const AnsiString table = "qm_cat_" + Suffix();
  Exec("CREATE TABLE " + table + " (id integer, name varchar(20))");
  cleanup_.push_back("DROP TABLE " + table);
  Exec("CREATE UNIQUE INDEX ix_" + table + " ON " + table + " (name)");
  ShowTexts("Index", "public.ix_" + table);
  EXPECT_EQ(Stripped(source_), (std::vector<AnsiString>{"CREATE UNIQUE INDEX ix_" + table + " ON public." + table +
                                                            " USING btree (name)",
                                                        ""}));
  // The definition is followed by a line of its own that holds just the end mark, unlike the
  // MariaDB text, whose last line carries the mark after its bracket.
  EXPECT_EQ(source_.Get(1), kEnd);
  ShowTexts("Table", "public." + table);
  EXPECT_EQ(definition_.Count(), 1);
  EXPECT_EQ(definition_.Get(0), kEnd);

  // The tree names the table by schema and name; opened with each part quoted.
  qm::core::CatalogQueries catalog(query_, lines_);
  catalog.OpenCatalogText(alias_, "SELECT schemaname||'.'||relname FROM pg_catalog.pg_statio_user_tables");
  bool listed = false;
  // The loop reads to the end of the result; once the name is found, the short-circuit keeps
  // listed true.
  for (; !query_.Eof(); query_.Next()) listed = listed || query_.Fields[0].AsString() == "public." + table;
  EXPECT_TRUE(listed);
  TTable rows;
  rows.SetSessionName("SessionDB");
  rows.SetDatabaseName(alias_);
  rows.SetTableName("public." + table);
  rows.Open();
  EXPECT_EQ(rows.FieldCount(), 2);
  // The dotted name is split into schema and table and the two are quoted apart. Quoted as one,
  // "public.x" would name a table with a dot in its name.
  EXPECT_EQ(rows.QuotedTableName(*rows.Database()), "\"public\".\"" + table + "\"");
}

TEST_F(ServerCatalog, GenericTableShowsNoCatalogText) {
  ASSERT_NO_FATAL_FAILURE(Connect("QuarrymindSample"));
  ShowTexts("Table", "anything");
  EXPECT_EQ(source_.Count(), 1);
  EXPECT_EQ(definition_.Count(), 1);
  // No catalog query is left open for this kind, and both panes keep the single line from Connect.
  EXPECT_FALSE(query_.Active());
}
