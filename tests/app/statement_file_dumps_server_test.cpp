// The statement-file command on files the servers' own tools write: a pg_dump and a
// mariadb-dump run through it create what psql and the mariadb client create from the
// same files (compared in the servers' catalogs), with the same failures.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/AllForms.h"
#include "core/forms_support.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "shell_support.h"
#include "unreadable_forms_support.h"

using qm::ui::DialogAnswer;
using qm::ui::DialogButton;
using qm::ui::DialogScript;

namespace {

using shelltest::Env;
using shelltest::ReadFile;
using shelltest::Output;

// Append mode creates a missing file, so this both starts a new script and adds to a finished
// dump. Binary mode keeps line ends and CP932 or UTF-8 bytes as given, and the stream closes on
// return, before a client or the command opens the file.
void AppendFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << text;
}

std::string Fixture(const char* name) { return std::string(QM_FIXTURE_DIR) + "/statement_files/" + name; }

// The messages of the lines of text that hold marker, from the end of marker's first
// following ": " (after skipping prefix) to the line's end.
std::vector<std::string> ErrorTexts(const std::string& text, const std::string& marker) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(marker);
    if (at == std::string::npos) continue;
    const size_t colon = line.find(": ", at + marker.size() - 1);
    std::string msg = line.substr(colon == std::string::npos ? at + marker.size() : colon + 2);
    while (!msg.empty() && msg.front() == ' ') msg.erase(0, 1);
    out.push_back(msg);
  }
  return out;
}

// What one RunFile call saw. Both members stay empty if their window was not reached, so a check
// on them fails instead of reading something stale.
struct RunOutcome {
  AnsiString summary;
  // In the order of the grid's rows, which the tests compare with the order of the client's
  // errors.
  std::vector<std::pair<AnsiString, AnsiString>> listed;  // statement, message
};

// Gives each test its own failure list window, a scratch folder and shell commands that clean the
// servers afterwards. A test calls Connect first, then builds its file and passes it to RunFile;
// Psql, PgDump and Maria return the start of a command line, to which the caller adds options and
// redirections.
class StatementFileDumps : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    // The form is reached through the global ErrSQLForm, so the global has to point at this
    // instance before a file is run.
    errList_ = std::make_unique<TErrSQLForm>(nullptr);
    ErrSQLForm = errList_.get();
    folder_ = dir_ + "/files";
    [[maybe_unused]] int rc = std::system(("mkdir -p '" + folder_ + "'").c_str());
  }
  void TearDown() override {
    // Runs even when an ASSERT has left the test early. That is why the tests register their drop
    // command before they create anything.
    for (const std::string& cmd : cleanup_) [[maybe_unused]] int rc = std::system(cmd.c_str());
    errList_.reset();
    ErrSQLForm = nullptr;
    FormsTest::TearDown();
  }

  void Connect(const char* alias) {
    ForceUtf8Locale();
    if (Env("ODBCINI").empty() || Env("QM_PG_PORT").empty())
      GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
    node_ = W().TreeViewDB.Items.Add(nullptr, alias);
    // ReadAliasDriverName is called once the node is current, and both come before any file is
    // run.
    DM().CurrentDatabaseNode = node_;
    DM().ReadAliasDriverName(node_);
    DM().LineBreak = "\n";
  }

  // The command-line tools, logged in as the test user; passwords go by the environment.
  std::string Psql(const std::string& db = "") {
    setenv("PGPASSWORD", Env("QM_TEST_DB_PASSWORD").c_str(), 1);
    // -X skips the user's psqlrc, which could change the output that the tests compare, and -q
    // leaves out the informational messages.
    return "psql -X -q -h 127.0.0.1 -p " + Env("QM_PG_PORT") + " -U " + Env("QM_TEST_DB_USER") + " " +
           (db.empty() ? Env("QM_TEST_DB_NAME") : db);
  }
  std::string PgDump() {
    setenv("PGPASSWORD", Env("QM_TEST_DB_PASSWORD").c_str(), 1);
    return "pg_dump -h 127.0.0.1 -p " + Env("QM_PG_PORT") + " -U " + Env("QM_TEST_DB_USER") + " " +
           Env("QM_TEST_DB_NAME");
  }
  std::string Maria(const std::string& tool, const std::string& db) {
    setenv("MYSQL_PWD", Env("QM_TEST_DB_PASSWORD").c_str(), 1);
    // --no-defaults has to be the first option or the client rejects it. The numeric host forces
    // TCP: with "localhost" the client would use the Unix socket and ignore the port.
    return tool + " --no-defaults -h 127.0.0.1 -P " + Env("QM_MARIA_PORT") + " -u " + Env("QM_TEST_DB_USER") + " " +
           db;
  }

  // The output of a client given sql on its standard input.
  std::string Query(const std::string& client, const std::string& sql) {
    const std::string file = folder_ + "/query.sql";
    // Passing the SQL in a file spares it shell quoting, which the catalog queries with their many
    // quotes would need. The temporary stream is destroyed at the end of this statement, so the
    // text is on disk before the client starts.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << sql;
    return Output(client + " < '" + file + "'");
  }

  // Runs the file through the statement-file command as a user would.
  RunOutcome RunFile(const std::string& path, bool listShown, const std::string& screenshot = "") {
    RunOutcome out;
    DialogScript script;
    script.Then(DialogAnswer::Choose(path));
    script.Press(DialogButton::Ok);  // the summary
    if (listShown)
      WhenModal(*ErrSQLForm, [&] {
        TStringGrid& g = ErrSQLForm->StringGrid_Err;
        // Row 0 holds the headings; column 1 is the statement and column 2 its message.
        for (int r = 1; r < g.RowCount(); ++r) out.listed.push_back({g.Cell(1, r), g.Cell(2, r)});
        if (!screenshot.empty()) {
          const char* dir = std::getenv("QM_SCREENS_DIR");
          // An unset or empty QM_SCREENS_DIR falls back to build/screens in the source tree.
          const std::string folder = dir && *dir ? dir : std::string(QM_SOURCE_DIR) + "/build/screens";
          ErrSQLForm->Widget()->grab().save(QString::fromStdString(folder + "/" + screenshot));
        }
        // The window is modal, so SQL2Click could not return without this click.
        static_cast<QAbstractButton*>(ErrSQLForm->Button_Close.Widget())->click();
      });
    W().SQL2Click(nullptr);
    // The first dialog seen is the file chooser and the second the summary. With fewer than two
    // the summary stays empty, and the caller's check reports it.
    if (script.Seen().size() >= 2) out.summary = script.Seen()[1].text;
    return out;
  }

  std::unique_ptr<TErrSQLForm> errList_;
  TTreeNode* node_ = nullptr;
  std::string folder_;
  // Shell commands, run in this order by TearDown with their results ignored.
  std::vector<std::string> cleanup_;
};

// Everything of schema qmcut that a restore makes, read in a new session.
constexpr const char* kPgCatalog =
    "SELECT 'rel ' || c.relname || ' ' || c.relkind::text FROM pg_catalog.pg_class c"
    " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'qmcut'"
    " UNION ALL SELECT 'col ' || c.relname || '.' || a.attname || ' ' || pg_catalog.format_type(a.atttypid, "
    "a.atttypmod) || ' ' || a.attnotnull || ' ' || COALESCE(pg_catalog.pg_get_expr(d.adbin, d.adrelid), '-')"
    " FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid"
    " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum"
    " WHERE n.nspname = 'qmcut' AND a.attnum > 0 AND c.relkind IN ('r', 'v')"
    " UNION ALL SELECT 'con ' || o.conname || ' ' || pg_catalog.pg_get_constraintdef(o.oid)"
    " FROM pg_catalog.pg_constraint o JOIN pg_catalog.pg_namespace n ON n.oid = o.connamespace"
    " WHERE n.nspname = 'qmcut'"
    " UNION ALL SELECT 'fn ' || pg_catalog.pg_get_functiondef(p.oid) FROM pg_catalog.pg_proc p"
    " JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = 'qmcut'"
    " UNION ALL SELECT 'view ' || c.relname || ' ' || pg_catalog.pg_get_viewdef(c.oid) FROM pg_catalog.pg_class c"
    " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'qmcut' AND c.relkind = 'v'"
    " UNION ALL SELECT 'trg ' || pg_catalog.pg_get_triggerdef(t.oid) FROM pg_catalog.pg_trigger t"
    " JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE n.nspname = 'qmcut' AND NOT t.tgisinternal"
    " ORDER BY 1";

// Restores one dump three ways, with the command into nothing, with the command over the existing
// objects and with psql into nothing, and after each compares the catalog text with that of the
// source schema.
TEST_F(StatementFileDumps, APgDumpMakesWhatPsqlMakesWithTheSameFailures) {
  Connect("QmTestPg");
  const std::string dropSchema = Psql() + " -c 'DROP SCHEMA IF EXISTS qmcut CASCADE' 2>/dev/null";
  cleanup_.push_back(dropSchema);
  ASSERT_EQ(std::system(dropSchema.c_str()), 0);
  // Without ON_ERROR_STOP psql exits with 0 even after a failed statement, and a half-built source
  // schema would pass this check.
  ASSERT_EQ(std::system((Psql() + " -v ON_ERROR_STOP=1 -f " + Fixture("pg_source.sql")).c_str()), 0);
  const std::string dump = folder_ + "/qmcut.sql";
  ASSERT_EQ(std::system((PgDump() + " -n qmcut > '" + dump + "'").c_str()), 0);
  // A BEGIN ATOMIC body holds semicolons outside any quotes, so it tests that the command does not
  // split there. This makes sure the dump really contains one.
  ASSERT_NE(ReadFile(dump).find("BEGIN ATOMIC"), std::string::npos);
  const std::string psqlAt = Psql() + " -At";
  // The query reads relations, columns, constraints, functions, views and triggers but no table
  // rows, so leaving the COPY blocks out does not change the result. Its ORDER BY makes the texts
  // comparable as plain strings.
  const std::string source = Query(psqlAt, kPgCatalog);
  // Guards the comparisons below: a query that failed each time would give equal texts too.
  ASSERT_NE(source.find("view priced"), std::string::npos) << source;

  // From nothing: every statement runs; the two COPY blocks are listed as not run.
  ASSERT_EQ(std::system(dropSchema.c_str()), 0);
  const RunOutcome first = RunFile(dump, true);
  // The text is matched from the bracket after the number, because how many statements a dump has
  // depends on pg_dump.
  EXPECT_NE(first.summary.find(SJ("」個実行しエラーSQLはありませんでした。")), AnsiString::npos) << first.summary;
  EXPECT_NE(first.summary.find(SJ("SQLでないもの「2」個は実行していません")), AnsiString::npos) << first.summary;
  ASSERT_EQ(first.listed.size(), 2u);
  for (const auto& [statement, message] : first.listed) {
    // rfind with position 0 tests for a prefix.
    EXPECT_EQ(statement.rfind("COPY qmcut.", 0), 0u) << statement;
    EXPECT_NE(message.find(SJ("とそのデータ「0」行はpsqlでしか送れません。")), AnsiString::npos) << message;
  }
  EXPECT_EQ(Query(psqlAt, kPgCatalog), source);

  // Again over the objects: the failures psql reports for the same file, in its order.
  const RunOutcome again = RunFile(dump, true);
  // The order of the redirections matters: stderr goes to the pipe first, then stdout is
  // discarded. The other way round both would be lost. ON_ERROR_STOP is left out here so that psql
  // goes on and reports every failure.
  const std::string psqlErrors = Output(Psql() + " -f '" + dump + "' 2>&1 >/dev/null");
  const std::vector<std::string> expected = ErrorTexts(psqlErrors, "ERROR:");
  ASSERT_FALSE(expected.empty()) << psqlErrors;
  // COPY entries are left out because psql runs those blocks, while the command only lists them.
  std::vector<AnsiString> failures;
  for (const auto& [statement, message] : again.listed)
    if (statement.rfind("COPY ", 0) != 0) failures.push_back(message);
  // Must be an ASSERT, since the loop below indexes failures by the size of expected.
  ASSERT_EQ(failures.size(), expected.size()) << psqlErrors;
  // psql writes UTF-8 and the list holds CP932, so the expected text is converted first. It is
  // searched for, not compared whole, because the listed message has more text around it.
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NE(failures[i].find(qm::rtl::Utf8ToCp932(expected[i])), AnsiString::npos) << failures[i] << "\n" << expected[i];
  EXPECT_EQ(Query(psqlAt, kPgCatalog), source);

  // psql from nothing makes the same.
  ASSERT_EQ(std::system(dropSchema.c_str()), 0);
  ASSERT_EQ(std::system((Psql() + " -v ON_ERROR_STOP=1 -f '" + dump + "' >/dev/null").c_str()), 0);
  EXPECT_EQ(Query(psqlAt, kPgCatalog), source);
}

// The objects named qmcut* of one database, its name taken out of the texts.
std::string MariaCatalog(const std::string& db) {
  // The name as an SQL string literal; the view and row parts below use it in backquotes instead.
  const std::string s = "'" + db + "'";
  // Each part builds one text per object. IFNULL is needed because CONCAT gives NULL as soon as
  // one argument is NULL, which would hide the whole line. View definitions are stored with the
  // database name in front of each table, so REPLACE turns `db`.`qmcut_a_child` into
  // `qmcut_a_child`; otherwise two equal restores would differ. Unlike the PostgreSQL query, this
  // one also reads the rows of a table.
  return "SELECT CONCAT('table ', table_name, ' ', table_type, ' ', IFNULL(engine, '-')) FROM "
         "information_schema.tables WHERE table_schema = " + s + " AND table_name LIKE 'qmcut%'"
         " UNION ALL SELECT CONCAT('col ', table_name, '.', column_name, ' ', column_type, ' ', is_nullable, ' ',"
         " IFNULL(column_default, '-')) FROM information_schema.columns WHERE table_schema = " + s +
         " AND table_name LIKE 'qmcut%'"
         " UNION ALL SELECT CONCAT('fk ', constraint_name, ' ', table_name, '.', column_name, ' ',"
         " referenced_table_name, '.', referenced_column_name) FROM information_schema.key_column_usage"
         " WHERE table_schema = " + s + " AND referenced_table_name IS NOT NULL"
         " UNION ALL SELECT CONCAT('view ', table_name, ' ', REPLACE(view_definition, '`" + db + "`.', ''))"
         " FROM information_schema.views WHERE table_schema = " + s +
         " UNION ALL SELECT CONCAT('trigger ', trigger_name, ' ', action_timing, ' ', event_manipulation, ' ',"
         " event_object_table, ' ', action_statement) FROM information_schema.triggers WHERE trigger_schema = " + s +
         " AND trigger_name LIKE 'qmcut%'"
         " UNION ALL SELECT CONCAT('routine ', routine_name, ' ', routine_type, ' ', routine_definition)"
         " FROM information_schema.routines WHERE routine_schema = " + s + " AND routine_name LIKE 'qmcut%'" +
         " UNION ALL SELECT CONCAT('row ', id, ' ', IFNULL(parent, '-'), ' ', IFNULL(note, '-')) FROM `" + db +
         "`.qmcut_a_child ORDER BY 1";
}

// Uses three databases: the dump is taken from source, the command restores it into own and the
// mariadb client into other. The last two are then compared.
TEST_F(StatementFileDumps, AMariaDbDumpMakesWhatTheClientMakesWithTheSameFailures) {
  Connect("QmTestMaria");
  const std::string own = Env("QM_TEST_DB_NAME");  // where the alias restores
  const std::string source = own + "_cut", other = own + "_cut2";
  // The alias's own database is shared, so only the qmcut objects are dropped there, while the two
  // extra databases go whole. The child table is named before its parent because its foreign key
  // would block dropping the parent.
  const std::string dropAll =
      Maria("mariadb", own) + " -e 'DROP DATABASE IF EXISTS " + source + "; DROP DATABASE IF EXISTS " + other +
      "; DROP VIEW IF EXISTS qmcut_v; DROP TABLE IF EXISTS qmcut_a_child, qmcut_b_parent;"
      " DROP PROCEDURE IF EXISTS qmcut_p' 2>/dev/null";
  cleanup_.push_back(dropAll);
  ASSERT_EQ(std::system(dropAll.c_str()), 0);
  ASSERT_EQ(std::system((Maria("mariadb", own) + " -e 'CREATE DATABASE " + source + "; CREATE DATABASE " + other +
                         "'").c_str()),
            0);
  ASSERT_EQ(std::system((Maria("mariadb", source) + " < " + Fixture("maria_source.sql")).c_str()), 0);
  // The child table comes first in the dump, its foreign key to a later table.
  const std::string dump = folder_ + "/qmcut.sql";
  // mariadb-dump leaves stored procedures out unless --routines is given; triggers are dumped by
  // default.
  ASSERT_EQ(std::system((Maria("mariadb-dump", source) + " --routines > '" + dump + "'").c_str()), 0);
  const std::string text = ReadFile(dump);
  // Creating the child first works only while foreign key checks are off. The dump turns them off
  // in a conditional comment, so the command has to send such comments and stay on one session.
  ASSERT_LT(text.find("CREATE TABLE `qmcut_a_child`"), text.find("CREATE TABLE `qmcut_b_parent`"));
  // DELIMITER is a client command that the server does not know. The command has to act on it
  // without listing it, as the list below may hold only the two failures.
  ASSERT_NE(text.find("DELIMITER ;;"), std::string::npos);
  // Adds the statements behind the two failures expected below.
  AppendFile(dump, ReadFile(Fixture("maria_appendix.sql")));

  const RunOutcome ours = RunFile(dump, true);
  // --force makes the client go on after an error; by default it would stop at the first.
  const std::string clientErrors = Output(Maria("mariadb", other) + " --force < '" + dump + "' 2>&1 >/dev/null");
  const std::vector<std::string> expected = ErrorTexts(clientErrors, "ERROR ");
  // Tied to the appendix and to the number in the summary checked below: a change to the failing
  // statements there changes both.
  ASSERT_EQ(expected.size(), 2u) << clientErrors;
  // The lambda runs only if the assertion fails, and then prints all that was listed.
  ASSERT_EQ(ours.listed.size(), expected.size()) << ours.summary << [&] {
    std::string all;
    for (const auto& [sql, message] : ours.listed) all += "\n" + sql + "\n  " + message;
    return all;
  }();
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NE(ours.listed[i].second.find(expected[i]), AnsiString::npos) << ours.listed[i].second << "\n"
                                                                        << expected[i];
  EXPECT_NE(ours.summary.find(SJ("エラーSQLは「2」個でした。")), AnsiString::npos) << ours.summary;

  // -N drops the column headings and -B prints plain tab-separated rows, with line breaks inside
  // values escaped, so each object stays on one line.
  const std::string mine = Query(Maria("mariadb", own) + " -N -B", MariaCatalog(own));
  const std::string theirs = Query(Maria("mariadb", other) + " -N -B", MariaCatalog(other));
  EXPECT_EQ(mine, theirs);
  // Two empty restores would be equal as well, so one object of each kind is looked for by name.
  // The row with "x;y" shows that a semicolon inside a string did not split its statement.
  for (const char* part : {"fk qmcut_fk qmcut_a_child.parent qmcut_b_parent.id", "trigger qmcut_t BEFORE INSERT",
                           "routine qmcut_p PROCEDURE", "view qmcut_v ", "row 2 2 x;y"})
    EXPECT_NE(mine.find(part), std::string::npos) << part << "\n" << mine;
}

// A "?" in the file's text is the user's: jsonb's operator runs as under psql.
TEST_F(StatementFileDumps, AQuestionMarkOperatorRunsAsUnderPsql) {
  Connect("QmTestPg");
  const std::string path = folder_ + "/jsonb.sql";
  // ODBC takes a bare "?" for a parameter marker, and no value is bound here. The second statement
  // calls the function behind the operator, without the question mark.
  AppendFile(path,
             "SELECT '{\"a\": 1}'::jsonb ? 'a';\n"
             "SELECT jsonb_exists('{\"a\": 1}'::jsonb, 'a');\n");
  const RunOutcome run = RunFile(path, true);
  EXPECT_EQ(run.summary, SJ("SQLを「2」個実行しエラーSQLはありませんでした。"));
  EXPECT_TRUE(run.listed.empty());
}

TEST_F(StatementFileDumps, AUtf8FileRunsAsWrittenAndChangedCharactersAreAskedFirst) {
  Connect("QmTestPg");
  const std::string drop = Psql() + " -c 'DROP TABLE IF EXISTS qmcut_u' >/dev/null 2>&1";
  cleanup_.push_back(drop);
  ASSERT_EQ(std::system(drop.c_str()), 0);
  // Read as CP932, the last byte of "あ" (E3 81 82) would take the closing quote along.
  const std::string path = folder_ + "/utf8.sql";
  // The bytes are written as escapes so that the file is UTF-8 whatever is done with literals
  // elsewhere: E3 81 82 and E3 81 84 are two hiragana letters.
  AppendFile(path,
             "CREATE TABLE qmcut_u (t text);\n"
             "INSERT INTO qmcut_u VALUES ('\xE3\x81\x82');\n"
             "INSERT INTO qmcut_u VALUES ('\xE3\x81\x84');\n");
  const RunOutcome run = RunFile(path, false);
  EXPECT_EQ(run.summary, SJ("SQLを「3」個実行しエラーSQLはありませんでした。") + "\r\n" +
                             SJ("UTF-8のファイルとしてShift-JISに変換して読み込みました。"));
  const std::string rows = Psql() + " -At -c 'SELECT t FROM qmcut_u ORDER BY t'";
  // The rows come back as the bytes of the file, so the way through Shift-JIS and back lost
  // nothing.
  EXPECT_EQ(Output(rows), "\xE3\x81\x82\n\xE3\x81\x84\n");

  // A character Shift-JIS cannot hold: nothing runs unless the user says so.
  const std::string emoji = folder_ + "/emoji.sql";
  // Starts with a UTF-8 byte order mark, which Shift-JIS cannot hold either. The question must
  // still count 1 character, so the mark may not be counted.
  AppendFile(emoji, "\xEF\xBB\xBFINSERT INTO qmcut_u VALUES ('\xF0\x9F\x98\x80');\n");
  // No comes first on purpose: had it run the file anyway, the table would end up with two "?"
  // rows, and the last check allows one.
  for (const DialogButton answer : {DialogButton::No, DialogButton::Yes}) {
    DialogScript script;
    script.Then(DialogAnswer::Choose(emoji)).Press(answer);
    // Only Yes leads to a summary, so the dialogs seen are chooser, question and summary, 3 in
    // all, against 2 after No.
    if (answer == DialogButton::Yes) script.Press(DialogButton::Ok);
    W().SQL2Click(nullptr);
    ASSERT_GE(script.Seen().size(), 2u);
    EXPECT_EQ(script.Seen()[1].icon, qm::ui::DialogIcon::Confirmation);
    EXPECT_NE(script.Seen()[1].text.find(SJ("Shift-JISにない文字「1」個")), AnsiString::npos) << script.Seen()[1].text;
    EXPECT_NE(script.Seen()[1].text.find(SJ("このまま実行しますか?")), AnsiString::npos);
    EXPECT_EQ(script.Seen().size(), answer == DialogButton::Yes ? 3u : 2u);
  }
  // The character that could not be converted was stored as "?".
  EXPECT_EQ(Output(rows), "?\n\xE3\x81\x82\n\xE3\x81\x84\n");
}

// psql names a \gset's variables after the columns as the server names them, once the
// query has run; a statement that names one is listed, the others run as psql sends them
// (a variable it did not set stays text, which the server refuses), and the file goes on.
TEST_F(StatementFileDumps, APsqlGsetSetsTheVariablesTheServerNames) {
  Connect("QmTestPg");
  const std::string path = folder_ + "/gset.sql";
  // The four \gset cases differ. The server names the CASE column "case", so that variable exists
  // but "end" does not. The open parenthesis keeps the INSERT's semicolon from ending it, so it
  // swallows the next line, fails and sets no "a". With prefix p_, "Id" is set, the NULL unsets
  // p_n, and the unnamed sum, called "?column?", is no valid variable name and stops psql before
  // "after". Two rows for "z" set nothing.
  AppendFile(path,
             "SELECT CASE WHEN true THEN 5 END \\gset\n"
             "SELECT :case;\n"
             "SELECT :'end';\n"
             "INSERT INTO qm_gset_nope VALUES (;\n"
             "SELECT 5 AS a \\gset\n"
             "SELECT :a;\n"
             "SELECT 3 AS \"Id\", NULL AS n, 1 + 1, 4 AS after \\gset p_\n"
             "SELECT :p_Id;\n"
             "SELECT :p_n;\n"
             "SELECT :p_after;\n"
             "SELECT g AS z FROM generate_series(1, 2) g \\gset\n"
             "SELECT :z;\n");
  const RunOutcome run = RunFile(path, true);
  // Of the 9 sent, only the CASE query, the one with "Id" and the generate_series query succeed,
  // which leaves 6 errors. Not run are the four \gset commands, :case and :p_Id, also 6.
  EXPECT_EQ(run.summary, SJ("SQLを「9」個実行しエラーSQLは「6」個でした。") + "\r\n" +
                             SJ("クライアントのコマンドなど、SQLでないもの「6」個は実行していません（一覧に載せています）。"));
  std::vector<AnsiString> listed;
  for (const auto& [statement, message] : run.listed) listed.push_back(Trim(statement));
  // Both kinds stand in one list in file order, 6 + 6 = 12 entries.
  EXPECT_EQ(listed, (std::vector<AnsiString>{"\\gset", "SELECT :case", "SELECT :'end'",
                                             "INSERT INTO qm_gset_nope VALUES (;\r\nSELECT 5 AS a", "\\gset", "SELECT :a",
                                             "\\gset p_", "SELECT :p_Id", "SELECT :p_n", "SELECT :p_after", "\\gset",
                                             "SELECT :z"}));
  ASSERT_EQ(run.listed.size(), 12u);
  const AnsiString command = "Message     :" + SJ("実行していません（「1」行目）：SQLではなく、コマンドラインのクライアントのコマンドです。");
  EXPECT_EQ(run.listed[0].second, command + SJ("psqlが問い合わせの行から作る変数「case」は使えません（この変数を使う文も実行しません）。"));
  EXPECT_EQ(run.listed[1].second, "Message     :" + SJ("実行していません（「2」行目）：psqlの変数「:case」を使う文です。psqlの変数は使えません。"));
  EXPECT_NE(run.listed[4].second.find(SJ("psqlが問い合わせの行から作る変数はありません。")), AnsiString::npos);
  EXPECT_NE(run.listed[6].second.find(SJ("作る変数「p_Id」は")), AnsiString::npos);
  EXPECT_NE(run.listed[7].second.find(SJ("psqlの変数「:p_Id」")), AnsiString::npos);
  // These six were sent with the variable left as text or with broken syntax, so their messages
  // must be the server's and not the program's own.
  for (size_t i : {2u, 3u, 5u, 8u, 9u, 11u}) EXPECT_EQ(run.listed[i].second.find(SJ("実行していません")), AnsiString::npos) << i;
}

TEST_F(StatementFileDumps, MySqlClientCommandsAreListedAsNotRun) {
  Connect("QmTestMaria");
  const std::string path = folder_ + "/client.sql";
  // "source" has no semicolon: as a client command it ends with its line. USE is written with one,
  // and the list shows it without.
  AppendFile(path, "USE " + Env("QM_TEST_DB_NAME") + ";\nSELECT 1;\nsource other.sql\n");
  const RunOutcome run = RunFile(path, true, "statement_file_not_run.png");
  EXPECT_EQ(run.summary, SJ("SQLを「1」個実行しエラーSQLはありませんでした。") + "\r\n" +
                             SJ("クライアントのコマンドなど、SQLでないもの「2」個は実行していません（一覧に載せています）。"));
  ASSERT_EQ(run.listed.size(), 2u);
  EXPECT_EQ(run.listed[0].first, "USE " + Env("QM_TEST_DB_NAME"));
  EXPECT_EQ(run.listed[1].first, "source other.sql");
  EXPECT_EQ(run.listed[1].second, "Message     :" + SJ("実行していません（「3」行目）：SQLではなく、コマンドラインのクライアントのコマンドです。"));
}

// Statements whose rows the MariaDB ODBC driver could not read run on the client library,
// and the statements after them run.
TEST_F(StatementFileDumps, OnMariaDbStatementsThatSendRowsRunAndTheNextStatementsRun) {
  Connect("QmTestMaria");
  const std::string path = folder_ + "/unreadable.sql";
  // Three of these send rows without being a plain SELECT. The SELECT after each shows that no
  // unread result was left to block the connection.
  AppendFile(path, "VALUES (1), (2);\nSELECT 1;\n(VALUES (3));\nOPTIMIZE TABLE qm_nosuch;\nSELECT 2;\n");
  const RunOutcome run = RunFile(path, false);  // nothing to list
  // OPTIMIZE of a missing table answers with a row that says so, as the client shows it.
  EXPECT_EQ(run.summary, SJ("SQLを「5」個実行しエラーSQLはありませんでした。"));
  EXPECT_TRUE(run.listed.empty());
}

// A CP932 character whose trail byte is 0x5C before a closing quote, semicolons in a
// string, then SELECT 7: both run.
TEST_F(StatementFileDumps, OnMariaDbACp932ValueBesideSemicolonsRunsAndTheNextSelectRuns) {
  Connect("QmTestMaria");
  const std::string path = folder_ + "/sjis.sql";
  // The character is 83 5C in CP932, and 5C alone is a backslash. Read byte by byte it would
  // escape the closing quote, the string would run on to the next quote, and ";a;b;" would fall
  // outside and be split into statements.
  AppendFile(path, qm::rtl::Utf8ToCp932("VALUES ('ソ', ';a;b;');\nSELECT 7;\n"));
  const RunOutcome run = RunFile(path, false);
  EXPECT_EQ(run.summary, SJ("SQLを「2」個実行しエラーSQLはありませんでした。"));
  EXPECT_TRUE(run.listed.empty());
}

// Each statement the ODBC driver could not read, in each wrapper the server reads it
// through, a SELECT after each: none is refused by the program (a HELP the client reads
// as its own command is listed as that), and every SELECT runs.
TEST_F(StatementFileDumps, OnMariaDbAWrappedStatementThatSendsRowsRunsAndEachSelectRuns) {
  Connect("QmTestMaria");
  const std::string t = "qmcut_unr";
  const std::vector<unreadable::Form> forms = unreadable::Refused(t);
  // The handler is opened before the forms and closed after them. It belongs to its session, so
  // the whole file has to run on one connection.
  std::string text = "DROP TABLE IF EXISTS " + t + ";\nCREATE TABLE " + t + " (a INT PRIMARY KEY);\nHANDLER " + t +
                     " OPEN;\n";
  for (const unreadable::Form& f : forms) text += f.sql + ";\nSELECT 1;\n";
  text += "HANDLER " + t + " CLOSE;\nDROP TABLE " + t + ";\n";
  const std::string path = folder_ + "/wrapped.sql";
  AppendFile(path, text);
  const RunOutcome run = RunFile(path, true);
  int64_t commands = 0;
  // A form may still be listed with an error from the server. What may not appear is a SELECT 1,
  // which would mean that the statement before it broke the connection, or the program's own
  // message that it did not send a statement.
  for (const auto& [sql, message] : run.listed) {
    SCOPED_TRACE(sql);
    EXPECT_NE(sql, "SELECT 1");
    EXPECT_EQ(message.find(SJ("この文は送りませんでした")), AnsiString::npos) << message;
    if (message.find(SJ("コマンドラインのクライアントのコマンドです")) != AnsiString::npos) ++commands;
  }
  // An upper limit, so that the command cannot pass by listing the wrapped statements as client
  // commands instead of running them.
  EXPECT_LE(commands, 4);
}

}  // namespace
