// Generated statement files run through each engine's client into one fresh table and
// through the window's statement-file command into another: the rows left must be the
// same, byte for byte, and so must the count of failed statements. The files mix LF, CR
// LF, lone CR and mixed line ends, CP932 text with 0x5C trail bytes, BOMs, quotes and
// comments over lines, failing statements (inside transactions too), and each client's
// own forms: psql's \gset, \g, \; before a COPY (whose data lines look like statements),
// \d commands with \\; DELIMITER blocks; the sqlite3 shell's dot-commands and its lines
// after a failing statement. The clients read the same file in UTF-8 (a BOM file
// without its BOM), the command the CP932 or UTF-8 file as a user keeps it.
// MariaDB trigger bodies of two statements are left out (the driver's own fault).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTimer>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/AllForms.h"
#include "core/forms_support.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "shell_support.h"

using qm::ui::DialogAnswer;
using qm::ui::DialogButton;
using qm::ui::DialogScript;

namespace {

using shelltest::Env;
using shelltest::Output;
using shelltest::ReadFile;

enum class Engine { Pg, Maria, Sqlite };

// Pieces of files, one line each before the line ends are put in; "\n" inside a piece is
// a line end of the file too. Table qmcf_t holds what is compared, qmcf_c a COPY's rows.
const std::vector<std::string>& CommonPieces() {
  static const std::vector<std::string> common = {
      "INSERT INTO qmcf_t VALUES ('表示ソ十');",
      "INSERT INTO qmcf_t VALUES ('a\nb');",
      "INSERT INTO qmcf_t VALUES ('x'); -- 能ソ\nINSERT INTO qmcf_t VALUES ('y');",
      "-- 表 comment\nINSERT INTO qmcf_t VALUES ('after a comment');",
      "/* 表 c\n c */ INSERT INTO qmcf_t VALUES ('c');",
      "SELEC 1;",
      "INSERT INTO qmcf_t VALUES ('one'); SELEC 2; INSERT INTO qmcf_t VALUES ('same line');",
      "UPDATE qmcf_t SET a = a || '+' WHERE a = 'c';",
      "DELETE FROM qmcf_t WHERE a = 'y';",
      "INSERT INTO qmcf_t VALUES ('it''s ソ');",
      "INSERT INTO qmcf_t VALUES ('no end')",
  };
  return common;
}

const std::vector<std::string>& Pieces(Engine e) {
  static const std::vector<std::string> pg = [] {
    std::vector<std::string> v = CommonPieces();
    for (const char* s : {
             "BEGIN;\nINSERT INTO qmcf_t VALUES ('in txn');\nSELEC 3;\nCOMMIT;",
             "BEGIN;\nINSERT INTO qmcf_t VALUES ('kept');\nCOMMIT;",
             "SELECT 1 AS one \\gset\nINSERT INTO qmcf_t SELECT (ARRAY[1,2,3])[1:2]::text;",
             "INSERT INTO qmcf_t SELECT '5'::int::text;",
             "INSERT INTO qmcf_t VALUES ('g') \\g",
             "INSERT INTO qmcf_t VALUES ('again');\n\\g",
             "SELECT 0;\n(SELECT 1) \\; COPY qmcf_c FROM STDIN;\nINSERT INTO qmcf_t VALUES ('data');\n\\.",
             "COPY qmcf_c FROM STDIN;\nDELETE FROM qmcf_t;\n\\.",
             "\\dt qmcf_t \\\\ INSERT INTO qmcf_t VALUES ('after dt');",
             "CREATE OR REPLACE FUNCTION qmcf_f() RETURNS text AS $$ SELECT 'f\nbody'::text $$ LANGUAGE sql;\n"
             "INSERT INTO qmcf_t SELECT qmcf_f();",
             "DO $q$ BEGIN INSERT INTO qmcf_t VALUES ('do\nblock'); END $q$;",
             "INSERT INTO qmcf_t VALUES ($$dollar;\n$$);",
         })
      v.push_back(s);
    return v;
  }();
  static const std::vector<std::string> maria = [] {
    std::vector<std::string> v = CommonPieces();
    for (const char* s : {
             "BEGIN;\nINSERT INTO qmcf_t VALUES ('in txn');\nSELEC 3;\nCOMMIT;",
             "# hash 表\nINSERT INTO qmcf_t VALUES ('h');",
             "DELIMITER //\nCREATE PROCEDURE qmcf_p() BEGIN INSERT INTO qmcf_t VALUES ('proc'); END//\nDELIMITER ;\n"
             "CALL qmcf_p();\nDROP PROCEDURE qmcf_p;",
             "INSERT INTO qmcf_t VALUES ('bs\\\\ソ');",
             "INSERT INTO qmcf_t VALUES ('go') \\g",
         })
      v.push_back(s);
    return v;
  }();
  static const std::vector<std::string> lite = [] {
    std::vector<std::string> v = CommonPieces();
    for (const char* s : {
             "BEGIN;\nINSERT INTO qmcf_t VALUES ('in txn');\nSELEC 3;\nCOMMIT;",
             ".headers on\nINSERT INTO qmcf_t VALUES ('dot');",
             "INSERT INTO qmcf_t VALUES (1); INSERT INTO qmcf_t VALUES (1, 2); INSERT INTO qmcf_t VALUES ('dropped');",
             "INSERT INTO qmcf_t VALUES ('open' /* c\n*/); SELEC 4; INSERT INTO qmcf_t VALUES ('dropped too');",
             "INSERT INTO qmcf_t VALUES ('go')\ngo",
         })
      v.push_back(s);
    return v;
  }();
  return e == Engine::Pg ? pg : e == Engine::Maria ? maria : lite;
}

// The pieces a file is made of, and those that may only end one (the statements after
// them would be one text).
struct Forms {
  std::vector<std::string> pieces;
  std::vector<std::string> endings;
  // Files may end lines with a lone CR, which is no line end to the mariadb client: after
  // a DELIMITER on such a line the rest of the file would be one text.
  bool loneCr = true;
};

// The client's commands with text, blanks and CRs after the word (mariadb), \gset on the
// names the server gives (psql): with the common pieces. A mariadb file's pieces leave the
// delimiter ";" but those that end it. The variables a \gset sets are
// named only where psql leaves them unset, so that both runs send the same text.
Forms ClientCommandForms(Engine e) {
  Forms f{CommonPieces(), {}};
  if (e == Engine::Maria) {
    for (const char* s : {
             "\\d // INSERT INTO qmcf_t VALUES ('d1')//\n\\d ;",
             "INSERT INTO qmcf_t VALUES ('d2'); \\d // INSERT INTO qmcf_t VALUES ('d3')//\n\\d ;",
             "\\d // INSERT INTO qmcf_t VALUES ('ソ;表')// \\d ;",
             "INSERT INTO qmcf_t VALUES ('d4') \\d // , ('d5')//\n\\d ;",
             "DELIMITER // INSERT INTO qmcf_t VALUES ('dropped')//\nINSERT INTO qmcf_t VALUES ('d6')//\nDELIMITER ;",
             "DELIMITER\t//\nINSERT INTO qmcf_t VALUES ('d7')//\nDELIMITER \t;",
             "\\d //\tINSERT INTO qmcf_t VALUES ('tab')//\tINSERT\n\\d ;",
             "DELIMITER a\\ b\nINSERT INTO qmcf_t VALUES ('d8')a b\nDELIMITER ;",
             "DELIMITER\r//\nINSERT INTO qmcf_t VALUES ('d9');",
             "DELIMITER '~~' x\nINSERT INTO qmcf_t VALUES ('d10')~~\n\\d ;",
         })
      f.pieces.push_back(s);
    f.loneCr = false;
    f.endings = {"DELIMITER ;\r\\d //\nINSERT INTO qmcf_t VALUES ('cr1')//\nINSERT INTO qmcf_t VALUES ('cr2');",
                 "DELIMITER ~~\r\\d //\nINSERT INTO qmcf_t VALUES ('cr3')~~",
                 "DELIMITER ;\r x\nINSERT INTO qmcf_t VALUES ('cr4');"};
  } else {
    for (const char* s : {
             "SELECT CASE WHEN true THEN 5 END \\gset\nINSERT INTO qmcf_t VALUES (:'end');",
             "SELECT 3 AS \"Id\" \\gset\nINSERT INTO qmcf_t VALUES (:'id');",
             "INSERT INTO qmcf_t VALUES (;\nSELECT 5 AS a \\gset\nINSERT INTO qmcf_t VALUES ('after');",
             "INSERT INTO qmcf_t VALUES ('x' \\gset\nINSERT INTO qmcf_t VALUES (:'a');",
             "SELECT NULL AS n \\gset\nINSERT INTO qmcf_t VALUES (:'n');",
             "SELECT 1, 2 AS b \\gset\nINSERT INTO qmcf_t VALUES (:'b');",
             "SELECT 'w' AS w WHERE false \\gset\nINSERT INTO qmcf_t VALUES (:'w');",
             "SELECT * FROM qmcf_c \\gset p_\nINSERT INTO qmcf_t VALUES (:'p_a');",
             "SELECT 1 AS q;\n\\gset\nINSERT INTO qmcf_t SELECT 'q' WHERE false;",
         })
      f.pieces.push_back(s);
  }
  return f;
}

struct File {
  std::string cp932;  // as the user keeps it (or UTF-8 with a BOM)
  std::string utf8;   // what the client reads
};

File Generate(const Forms& forms, std::mt19937& rng) {
  const char* const ends[] = {"\n", "\r\n", "\r"};
  int style = static_cast<int>(rng() % 4);  // LF, CR LF, CR, mixed
  if (!forms.loneCr && style >= 2) style -= 2;
  std::string text;
  const int n = 2 + static_cast<int>(rng() % 5);
  const bool ending = !forms.endings.empty() && rng() % 3 == 0;
  for (int i = 0; i < n; ++i) {
    const std::vector<std::string>& from = ending && i + 1 == n ? forms.endings : forms.pieces;
    const std::string& piece = from[rng() % from.size()];
    for (char c : piece) {
      if (c == '\n')
        text += ends[style == 3 ? rng() % 3 : style];
      else
        text += c;
    }
    text += ends[style == 3 ? rng() % 3 : style];
  }
  File f;
  f.utf8 = text;
  if (rng() % 5 == 0)
    f.cp932 = "\xEF\xBB\xBF" + text;
  else
    f.cp932 = qm::rtl::Utf8ToCp932(text);
  return f;
}

class StatementFileClients : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    errList_ = std::make_unique<TErrSQLForm>(nullptr);
    ErrSQLForm = errList_.get();
    ForceUtf8Locale();
    if (Env("ODBCINI").empty() || Env("QM_PG_PORT").empty())
      GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
    setenv("PGPASSWORD", Env("QM_TEST_DB_PASSWORD").c_str(), 1);
    setenv("MYSQL_PWD", Env("QM_TEST_DB_PASSWORD").c_str(), 1);
    setenv("PGOPTIONS", "-c lock_timeout=10000", 1);
  }
  void TearDown() override {
    // What the files made goes, also when the comparison stopped part way.
    if (engine_) Feed(*engine_, DropAll(*engine_));
    errList_.reset();
    ErrSQLForm = nullptr;
    FormsTest::TearDown();
  }

  std::string Client(Engine e, bool quiet = true) const {
    if (e == Engine::Pg)
      return std::string("PGCLIENTENCODING=UTF8 psql -X -q -v ON_ERROR_STOP=0 ") + (quiet ? "-o /dev/null " : "") +
             "-h 127.0.0.1 -p " + Env("QM_PG_PORT") +
             " -U " + Env("QM_TEST_DB_USER") + " -d " + Env("QM_TEST_DB_NAME");
    if (e == Engine::Maria)
      return "mariadb --no-defaults --force --default-character-set=utf8mb4 -h 127.0.0.1 -P " + Env("QM_MARIA_PORT") +
             " -u " + Env("QM_TEST_DB_USER") + " " + Env("QM_TEST_DB_NAME");
    // Other tests may hold the shared database's write lock for a moment.
    return "sqlite3 -cmd '.timeout 20000' '" + sqlite_ + "'";
  }
  // The names of the tables, the function and the procedure the files use, each test's
  // own: ctest runs the tests side by side on the same servers.
  std::string Named(std::string text) const {
    for (size_t at = 0; (at = text.find("qmcf_", at)) != std::string::npos; at += prefix_.size())
      text.replace(at, 5, prefix_);
    return text;
  }
  // Runs sql through the client; its standard error.
  std::string Feed(Engine e, const std::string& sql) {
    const std::string file = dir_ + "/feed.sql";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << Named(sql);
    return Output(Client(e) + " < '" + file + "' 2>&1 >/dev/null");
  }
  // Drops everything the files make.
  static std::string DropAll(Engine e) {
    return e == Engine::Pg ? "DROP TABLE IF EXISTS qmcf_t, qmcf_c; DROP FUNCTION IF EXISTS qmcf_f();"
           : e == Engine::Maria ? "DROP TABLE IF EXISTS qmcf_t, qmcf_c; DROP PROCEDURE IF EXISTS qmcf_p;"
                                : "DROP TABLE IF EXISTS qmcf_t; DROP TABLE IF EXISTS qmcf_c;";
  }
  void Reset(Engine e) {
    const std::string made = Feed(e, DropAll(e) + " CREATE TABLE qmcf_t (a text); CREATE TABLE qmcf_c (a text);");
    ASSERT_TRUE(made.empty() || made.find("NOTICE") != std::string::npos) << made;
  }
  // The rows left, as hex of their UTF-8 bytes, in order.
  std::string Rows(Engine e) {
    const std::string sql = e == Engine::Pg ? "SELECT encode(convert_to(a, 'UTF8'), 'hex') FROM qmcf_t ORDER BY 1"
                            : e == Engine::Maria ? "SELECT HEX(CONVERT(a USING utf8mb4)) h FROM qmcf_t ORDER BY 1"
                                                 : "SELECT hex(a) FROM qmcf_t ORDER BY 1";
    const std::string file = dir_ + "/rows.sql";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << Named(sql) << ";\n";
    std::string out = Output(Client(e, false) + (e == Engine::Pg ? " -At" : e == Engine::Maria ? " -N -B" : "") + " < '" +
                             file + "' 2>&1");
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  }
  static int ClientFailures(Engine e, const std::string& errors) {
    const char* marker = e == Engine::Pg ? ": ERROR:" : e == Engine::Maria ? "ERROR " : " error near line ";
    int n = 0;
    for (size_t at = errors.find(marker); at != std::string::npos; at = errors.find(marker, at + 1))
      // The mariadb client's own complaints (an unknown \x, a delimiter it refuses) are no
      // failed statements: the server's errors carry their number.
      n += e != Engine::Maria || std::isdigit(static_cast<unsigned char>(errors[at + 6]));
    // A COPY's failure is not the program's: it lists the COPY as not run.
    const std::string copy = "CONTEXT:  COPY ";
    if (e == Engine::Pg)
      for (size_t at = errors.find(copy); at != std::string::npos; at = errors.find(copy, at + 1)) --n;
    return n;
  }
  // The command's run of the file: the failures its summary counts.
  int RunOurs(const std::string& path, bool pg) {
    DialogScript script;
    script.Then(DialogAnswer::Choose(path));
    script.Press(DialogButton::Ok);
    // The list of failures, when it shows, is closed as a user closes it.
    QTimer closer;
    int rolledBack = 0;  // COMMITs the server rolled back: failures to the program, not to psql
    QObject::connect(&closer, &QTimer::timeout, [&rolledBack, pg] {
      if (!ErrSQLForm->Modal()) return;
      TStringGrid& g = ErrSQLForm->StringGrid_Err;
      for (int r = 1; r < g.RowCount(); ++r)
        if (pg && Trim(g.Cell(1, r)) == "COMMIT") ++rolledBack;
      static_cast<QAbstractButton*>(ErrSQLForm->Button_Close.Widget())->click();
    });
    closer.start(5);
    W().SQL2Click(nullptr);
    closer.stop();
    // Whatever the file left open ends here, as the client's session ends with it.
    try {
      TQuery& q = DM().Query_ExecSQL;
      q.SQL.Clear();
      q.SQL.SetStatement("ROLLBACK");
      q.ExecSQL();
    } catch (const std::exception&) {
    }
    const AnsiString summary = script.Seen().size() >= 2 ? script.Seen()[1].text : AnsiString();
    const size_t at = summary.find(SJ("エラーSQLは「"));
    if (at == AnsiString::npos) return summary.find(SJ("エラーSQLはありませんでした")) == AnsiString::npos ? -1 : 0;
    return std::atoi(summary.c_str() + at + SJ("エラーSQLは「").size()) - rolledBack;
  }

  void Compare(Engine e, const char* alias, int files, const Forms& forms, unsigned seed) {
    if (e == Engine::Sqlite) {
      const std::string ini = ReadFile(Env("ODBCINI"));
      const size_t sect = ini.find("[QmTestSqlite]"), db = ini.find("Database=", sect);
      sqlite_ = ini.substr(db + 9, ini.find('\n', db) - db - 9);
    }
    engine_ = e;
    TTreeNode* node = W().TreeViewDB.Items.Add(nullptr, alias);
    DM().CurrentDatabaseNode = node;
    DM().ReadAliasDriverName(node);
    std::mt19937 rng(seed);
    int differ = 0;
    std::string first;
    for (int i = 0; i < files; ++i) {
      File f = Generate(forms, rng);
      f.utf8 = Named(f.utf8);
      f.cp932 = Named(f.cp932);
      const std::string ours = dir_ + "/f" + std::to_string(i) + ".sql", theirs = dir_ + "/u.sql";
      std::ofstream(ours, std::ios::binary | std::ios::trunc) << f.cp932;
      std::ofstream(theirs, std::ios::binary | std::ios::trunc) << f.utf8;
      Reset(e);
      const int clientFailed = ClientFailures(e, Output(Client(e) + (e == Engine::Pg ? " -f '" : " < '") + theirs +
                                                         "' 2>&1 >/dev/null"));
      const std::string clientRows = Rows(e);
      Reset(e);
      const int ourFailed = RunOurs(ours, e == Engine::Pg);
      const std::string ourRows = Rows(e);
      if (clientRows != ourRows || clientFailed != ourFailed) {
        if (differ++ < 3) {
          std::ostringstream s;
          s << "file " << i << " " << ::testing::PrintToString(f.utf8) << "\n  client: " << clientFailed
            << " failed, rows\n" << clientRows << "\n  ours: " << ourFailed << " failed, rows\n" << ourRows;
          first += s.str() + "\n";
        }
      }
    }
    EXPECT_EQ(differ, 0) << differ << " of " << files << " files leave other rows or failures (seed " << seed << "). The first:\n"
                         << first;
  }

  std::unique_ptr<TErrSQLForm> errList_;
  std::string sqlite_;
  std::optional<Engine> engine_;
  std::string prefix_ = "qmcf_";
};

TEST_F(StatementFileClients, PostgreSqlLeavesWhatPsqlLeaves) {
  Compare(Engine::Pg, "QmTestPg", 60, {Pieces(Engine::Pg), {}}, 20261217);
}
TEST_F(StatementFileClients, MariaDbLeavesWhatItsClientLeaves) {
  Compare(Engine::Maria, "QmTestMaria", 60, {Pieces(Engine::Maria), {}}, 20261217);
}
TEST_F(StatementFileClients, SqliteLeavesWhatItsShellLeaves) {
  Compare(Engine::Sqlite, "QmTestSqlite", 60, {Pieces(Engine::Sqlite), {}}, 20261217);
}
TEST_F(StatementFileClients, PsqlGsetNamesLeaveWhatPsqlLeaves) {
  prefix_ = "qmcw_";
  Compare(Engine::Pg, "QmTestPg", 50, ClientCommandForms(Engine::Pg), 20261218);
}
TEST_F(StatementFileClients, MariaDbDelimiterWordsLeaveWhatItsClientLeaves) {
  prefix_ = "qmcw_";
  Compare(Engine::Maria, "QmTestMaria", 50, ClientCommandForms(Engine::Maria), 20261218);
}

}  // namespace
