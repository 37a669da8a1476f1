// The statement-file cutter against the engines' own clients on texts made at random
// from fragments (quotes, U&'' strings, comments of every kind, between two words too,
// DELIMITER of one and several characters, $$ bodies, BEGIN ... END, "go" and "/" lines,
// psql's commands and COPY data, the sqlite3 shell's dot-command and "#" lines, blank
// lines, CR LF): each text is cut by the program and by psql,
// the mariadb client and the sqlite3 shell, and every difference fails the test with the
// smallest text that still shows it. Each client reads all the texts in one run, one
// included file each, with a marker statement before each so that its log tells them
// apart: psql's query log (-L), the mariadb client's echo (-vvv), the sqlite3 shell's
// trace. The seed is fixed (QM_CUT_SEED changes it), so a failure repeats.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/StatementFileCutter.h"
#include "core/StatementFileReading.h"
#include "platform/db/SqlText.h"
#include "shell_support.h"

using qm::db::SqlDialect;

namespace {

using shelltest::Env;
using shelltest::ReadFile;

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string Output(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c == '"' || c == '\\')
      out += std::string("\\") + c;
    else
      out += c;
  }
  return out + "\"";
}

enum class Engine { Psql, Maria, Sqlite };

// The fragments of an engine's texts. The comments among them are put as one blank in
// both cuts before they are compared (psql and the sqlite3 shell send comments, the
// mariadb client and the cutter drop them, a blank in their place); "/* open" may only
// end a text.
struct Fragments {
  std::vector<std::string> pieces;     // drawn at random
  std::vector<std::string> comments;   // taken out before comparing, longest first
  std::vector<std::string> endings;    // what a text may end with
};

Fragments FragmentsOf(Engine e) {
  switch (e) {
    case Engine::Psql:
      return {{"SELECT 1", "select 2 AS a", "SELECT 'a;b'", "SELECT E'\\';x'", "SELECT $$a;b$$", "SELECT $t$ $$ ; $t$",
               "SELECT (1; 2)", "'it''s; ok'", "\"a;b\"", "e'\\\\'", "BEGIN", "COMMIT", "END", "x",
               "CREATE FUNCTION f() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; SELECT CASE WHEN true THEN 2 END; END",
               "create or replace procedure p() language sql begin atomic select 1; end", "CASE", "$1", "1$$",
               "/* c; */", "/* a /* b; */ c */", "-- c; x\n", ";", ";", ";", "\n", "\r\n", " ", "\n\n",
               // Comments between two words, U&'' strings.
               "SELECT/**/1 AS b", "SELECT 3/* c; */0", "SELECT U&'d\\0061t\\+000061;'", "U&'x\\';y'",
               // psql's commands, several on a line, COPY data, \if blocks.
               "\\echo a", "\\echo a \\echo 'b \\c' \\p", "\\p", "\\r", "\\g", "\\gx", " \\g \\echo c", "\\;",
               "\\:", "SELECT 'a' \\:: text", "\\echo x \\\\ SELECT 3", "\\nosuch x \\g",
               "\nCOPY qm_copy FROM stdin;\n1\nINSERT INTO t VALUES (66);\n\\.\n", "\n\\copy qm_copy from stdin\n2\n\\.\n",
               "\n\\if true\nSELECT 12;\n\\else\nSELECT 13;\n\\endif\n", "\n\\if off\nSELECT 14;\n\\endif\n"},
              {"/* a /* b; */ c */", "/* c; */", "/**/", "-- c; x", "/* open"},
              {"", "", "/* open", "SELECT 9 /* open\nSELECT 10;", "'open"}};
    case Engine::Maria:
      return {{"SELECT 1", "select 2 AS a", "SELECT 'a;b'", "SELECT 'a\\';b'", "SELECT \"c;d\"", "SELECT `a;b`",
               "SELECT NOW()\\G", "\\g", "\\G", "SELECT 'a' \\' AS x", "$$", "\nDELIMITER $$\n", "\nDELIMITER ;\n",
               "\nDELIMITER //\t\n", "//", "BEGIN NOT ATOMIC SELECT 1; END", "SELECT 1,", "(2)", "x", "/*! , 2 */",
               "/*M! , 3 */", "/*+ hint; */", "/* c; */", "# c; x\n", "-- c; x\n", "--x", "\n---\n", ";", ";", ";",
               "\n", "\r\n", " ", "\n\n",
               // Comments between two words; delimiters of several characters.
               "SELECT/**/1 AS b", "SELECT 3/* c; */0", "SELECT/*+ h */4", "\nDELIMITER ;;\n", ";;", "\nDELIMITER abc\n",
               "abc", "\nDELIMITER $$$\n", "$$$"},
              {"/*+ hint; */", "/*+ h */", "/* c; */", "/**/", "# c; x", "-- c; x", "/* open"},
              {"", "", "/* open", "SELECT 9; /* open\nSELECT 10;"}};
    case Engine::Sqlite:
      break;
  }
  // SQLite: every statement the shell forms must prepare (its trace shows only those):
  // whole statements, with comments between their words; no ";" ends a line inside one.
  return {{"INSERT INTO t SELECT 2 AS [a;b]", "INSERT INTO t SELECT 8 AS `a;b`", "SELECT 'it''s; ok'",
           "SELECT \"a;b\" FROM t2", "SELECT end FROM t2", "select 2 AS \"go\"", "SELECT 3", "SELECT 1",
           "CREATE TRIGGER IF NOT EXISTS g AFTER INSERT ON t3 BEGIN INSERT INTO t2 SELECT end, 1 FROM t2; END",
           "CREATE TEMP TRIGGER IF NOT EXISTS h AFTER INSERT ON t3 BEGIN SELECT CASE WHEN 1 THEN 2 END; END"},
          {"/* x /* y */", "/* c; */", "/**/", "-- c; x", "/* open"},
          {"", "", "/* open", "SELECT 9 /* open\nSELECT 10;"}};
}

// The mariadb client's delimiter word: \d and DELIMITER with text, tabs, CRs and quotes
// after the word, backslashes in it, lines that begin with "delimiter".
Fragments DelimiterWordFragments() {
  return {{"SELECT 1", "SELECT 'a;b'", "SELECT 6,", "\\d // SELECT 7//", "\\d ; SELECT 8;", "\\d //\tSELECT 9//",
           "\\d $$ SELECT 'x$$'$$", "\nDELIMITER ;\r\\d //\n", "\nDELIMITER ~~\r\\d //\n", "\nDELIMITER // SELECT 5//\n",
           "\nDELIMITER\t;\n", "\nDELIMITER \t$$\n", "\nDELIMITER\r//\n", "\\d ;", "\\d", "$$", "//", ";", ";", ";", "~~",
           "\n", " ", "\r\n", "\r", "\t", "SELECT 1 \\d // , 2//", "\nDELIMITER a\\ b\n", "a b", "\nDELIMITER '~~' x\n",
           "\ndelimiterx\n", "\ndelimiterx\n14", "\nDELIMITER\r//\nSELECT 13", "\\d ;\rDELIM\r//\rSELECT 10", "/* c; */", "\\d 'a;b' SELECT 11;"},
          {"/* c; */"},
          {"", "", "SELECT 12;"}};
}

// psql reads a COPY's data as statements when the server refuses the COPY (in a failed
// transaction, after an error in a statement "\;" joined to it), which the program never
// sends: no BEGIN and no "\;" go with one.
bool CopiesData(const std::string& fragment) { return fragment.find("qm_copy") != std::string::npos; }

// A text: fragments in order, joined as they are.
using Text = std::vector<std::string>;

// Texts every run compares first: where the cutter once cut otherwise than the client.
std::vector<Text> KnownTexts(Engine e) {
  switch (e) {
    case Engine::Psql:
      return {{"SELECT 1;\n", "SELECT 2 /* open\n", "x"}, {"SELECT 1;\n", "/* open"}, {"SELECT 1 /* open"}};
    case Engine::Maria:
      return {{"SELECT NOW()\\G\n", "SELECT 2;"},
              {"select (1)\\g select 1,\\G select $$\\g"},
              {"SELECT 1; DELIMITER $$\n", "SELECT 2;\n", "SELECT 3$$\n", "SELECT 4;"},
              {"SELECT 'a' \\' AS x;"},
              {"DELIMITER //\t\n", "SELECT 3//\t\n", "SELECT 4//\n", "SELECT 5//\t"},
              {"/*+ hint; */;\n", "SELECT /*+ hint; */ 8;\n", "/*+ hint; */"},
              {"SELECT 8; /* open\n", "SELECT 9;"}};
    case Engine::Sqlite:
      break;
  }
  return {{"INSERT INTO t SELECT 2 AS [a;b];\n", "INSERT INTO t SELECT 8 AS `a;b`;"},
          {"/* x /* y */ INSERT INTO t VALUES (3);\n", "INSERT INTO t VALUES (4);"},
          {"CREATE TRIGGER IF NOT EXISTS g AFTER INSERT ON t3 BEGIN INSERT INTO t2 SELECT end, 1 FROM t2; END;\n",
           "SELECT 1;"},
          {"SELECT 1\ngo\n", "SELECT 2\n/\n", "SELECT 3\n  GO  \n", "SELECT 4"},
          {"SELECT 5;\n", "SELECT 6 /* open\n", "SELECT 7;"}};
}

std::string Joined(const Text& t) {
  std::string s;
  for (const std::string& f : t) s += f;
  return s;
}

Text MakeText(Engine e, const Fragments& f, std::mt19937& rng) {
  auto pick = [&rng](const std::vector<std::string>& v) {
    return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)];
  };
  auto chance = [&rng](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
  Text t;
  const std::string end = pick(f.endings);
  if (e == Engine::Sqlite) {
    // Statements, comments between their words and around them, ends of every kind.
    const char* const ends[] = {";", ";", ";;", "\ngo\n", "\n/\n", "\n  GO \n", "; -- c; x\n", "\ngo -- c; x\n", "\n/ /* c; */\n"};
    const char* const gaps[] = {" ", "\n", "\r\n", "\n\n", " /* c; */ ", "\n-- c; x\n"};
    const int n = std::uniform_int_distribution<int>(1, 4)(rng);
    for (int i = 0; i < n; ++i) {
      std::string st = pick(f.pieces);
      if (chance(40)) {
        // A comment after one of its words.
        std::vector<size_t> spaces;
        for (size_t k = 0; k < st.size(); ++k)
          if (st[k] == ' ' && st[k - 1] != ';') spaces.push_back(k);
        if (!spaces.empty()) {
          const size_t at = spaces[std::uniform_int_distribution<size_t>(0, spaces.size() - 1)(rng)];
          const int kind = std::uniform_int_distribution<int>(0, 2)(rng);
          if (kind == 2)
            st.replace(at, 1, "/**/");  // a comment alone between two words
          else
            st.insert(at, kind == 0 ? " /* x /* y */" : "\n-- c; x\n");
        }
      }
      t.push_back(st);
      // A statement after the last one's needs its end.
      const bool ended = i + 1 < n || chance(70) || end.size() > 8;
      if (ended) t.push_back(ends[std::uniform_int_distribution<size_t>(0, std::size(ends) - 1)(rng)]);
      t.push_back(gaps[std::uniform_int_distribution<size_t>(0, std::size(gaps) - 1)(rng)]);
      // The shell's own lines where a statement starts: a display setting, one that
      // changes where the results go, a "#" line.
      const char* const shell[] = {".headers on\n", ".mode list\n", ".print x; y\n", "# c; x\n", ".bail off\n",
                                   ".once /dev/null\n", ".output /dev/null\n", ".head off\n"};
      if (ended && chance(30)) t.push_back(std::string("\n") + shell[std::uniform_int_distribution<size_t>(0, std::size(shell) - 1)(rng)]);
    }
  } else {
    const int n = std::uniform_int_distribution<int>(2, 9)(rng);
    for (int i = 0; i < n; ++i) {
      t.push_back(pick(f.pieces));
      t.push_back(chance(50) ? " " : "\n");
    }
    bool copies = false;
    for (const std::string& p : t) copies = copies || CopiesData(p);
    if (copies)
      for (std::string& p : t)
        if (p == "BEGIN" || p == "\\;") p = p == "BEGIN" ? "SELECT 15" : ";";
  }
  if (!end.empty()) t.push_back(end);
  return t;
}

// A statement as compared: each known comment put as a blank, blanks squeezed to one (a
// blank stays where there is one), the ";" and blanks at its ends dropped (the shell's
// trace shows the empty statements before one); "" for one that holds nothing more.
// A COPY is "<copy>": psql sends it, the program lists it.
std::string Normal(std::string s, const Fragments& f) {
  for (const std::string& c : f.comments)
    for (size_t at; (at = s.find(c)) != std::string::npos;) s.replace(at, c.size(), " ");
  std::string out;
  for (char c : s) {
    if (static_cast<unsigned char>(c) <= 0x20) {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == ';')) out.pop_back();
  const size_t start = out.find_first_not_of("; ");
  if (start == std::string::npos) return std::string();
  out = out.substr(start);
  // A COPY first, or after a ";" that psql's "\;" joined.
  std::string upper = out;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper.find("FROM STDIN") != std::string::npos &&
      (upper.rfind("COPY ", 0) == 0 || upper.find(";COPY ") != std::string::npos ||
       upper.find("; COPY ") != std::string::npos))
    return "<copy>";
  return out;
}

// What the program's refusal of a whole text (psql's \if) is compared as.
constexpr const char* kRefused = "<refused: nothing run>";

class StatementCutClients : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Env("QM_PG_PORT").empty() || Env("QM_MARIA_PORT").empty())
      GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
    if (std::system("command -v psql >/dev/null && command -v mariadb >/dev/null && command -v sqlite3 >/dev/null") != 0)
      GTEST_FAIL() << "psql, the mariadb client and sqlite3 are needed";
    // A folder of each test's own: ctest runs them side by side.
    dir_ = testing::TempDir() + "qm_statement_cut_clients_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    [[maybe_unused]] int rc = std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str());
    // Passwords go by the environment; whatever a text would change is refused: a
    // read-only transaction on PostgreSQL, no database on MariaDB, a database in memory.
    setenv("PGPASSWORD", Env("QM_TEST_DB_PASSWORD").c_str(), 1);
    setenv("PGOPTIONS", "-c default_transaction_read_only=on", 1);
    setenv("MYSQL_PWD", Env("QM_TEST_DB_PASSWORD").c_str(), 1);
    if (const std::string seed = Env("QM_CUT_SEED"); !seed.empty()) seed_ = std::stoul(seed);
  }
  void TearDown() override { unsetenv("PGOPTIONS"); }

  static std::string Marker(size_t i) { return "qm-text-" + std::to_string(i); }

  // The statements each client sent for each text, in the order of the texts.
  std::vector<std::vector<std::string>> ClientCuts(Engine e, const std::vector<Text>& texts) {
    // psql: a temporary table takes the COPY data (the read-only session may write it); a
    // transaction a text leaves open is rolled back before the next.
    std::string master = e == Engine::Psql ? "SET default_transaction_read_only = off; CREATE TEMP TABLE qm_copy(a int); "
                                             "SET default_transaction_read_only = on;\n"
                                           : "";
    for (size_t i = 0; i < texts.size(); ++i) {
      const std::string path = dir_ + "/t" + std::to_string(i) + ".sql";
      WriteFile(path, Joined(texts[i]));
      const std::string mark = "SELECT '" + Marker(i) + "';\n";
      master += e == Engine::Psql    ? "ROLLBACK /* qm-reset */;\n" + mark + "\\i " + path + "\n"
                : e == Engine::Maria ? mark + "source " + path + "\ndelimiter ;\n"
                                     : mark + ".read " + path + "\n";
    }
    master += "SELECT '" + Marker(texts.size()) + "';\n";
    const std::string masterPath = dir_ + "/master.sql", log = dir_ + "/client.log";
    WriteFile(masterPath, master);
    std::remove(log.c_str());
    std::vector<std::string> sent;  // each statement, markers included
    if (e == Engine::Psql) {
      Output("psql -X -q -h 127.0.0.1 -p " + Env("QM_PG_PORT") + " -U " + Env("QM_TEST_DB_USER") + " -d " +
             Env("QM_TEST_DB_NAME") + " -v ON_ERROR_STOP=0 -o /dev/null -L '" + log + "' -f '" + masterPath +
             "' >/dev/null 2>&1");
      const std::string all = ReadFile(log), open = "********* QUERY **********\n",
                        close = "\n**************************\n";
      for (size_t at = all.find(open); at != std::string::npos; at = all.find(open, at)) {
        at += open.size();
        const size_t end = all.find(close, at);
        if (end == std::string::npos) break;
        sent.push_back(all.substr(at, end - at));
        at = end;
      }
    } else if (e == Engine::Maria) {
      // -vvv frames each statement it sends between two lines of dashes.
      std::istringstream in(Output("mariadb --no-defaults -h 127.0.0.1 -P " + Env("QM_MARIA_PORT") + " -u " +
                                   Env("QM_TEST_DB_USER") + " -vvv --force < '" + masterPath + "' 2>/dev/null"));
      bool inside = false;
      std::string current;
      for (std::string line; std::getline(in, line);) {
        if (line == "--------------") {
          if (inside) sent.push_back(current);
          inside = !inside;
          current.clear();
        } else if (inside) {
          current += (current.empty() ? "" : "\n") + line;
        }
      }
    } else {
      // The shell's trace shows each statement it runs, ended by its ";" at a line's end
      // (none ends a line inside one, by the fragments), the trigger's own statements after
      // "-- TRIGGER".
      const std::string errors = dir_ + "/sqlite.err";
      Output("sqlite3 :memory: -cmd 'CREATE TABLE t(a); CREATE TABLE t2(\"end\", \"a;b\"); CREATE TABLE t3(a);' "
             "-cmd '.output /dev/null' -cmd '.trace " +
             log + "' < '" + masterPath + "' >/dev/null 2>'" + errors + "'");
      shellErrors_ = ReadFile(errors);
      std::istringstream in(ReadFile(log));
      std::string current;
      for (std::string line; std::getline(in, line);) {
        if (current.empty() && line.rfind("-- ", 0) == 0) continue;
        current += (current.empty() ? "" : "\n") + line;
        if (!line.empty() && line.back() == ';') {
          sent.push_back(current);
          current.clear();
        }
      }
      if (!current.empty()) sent.push_back(current);
    }
    std::vector<std::vector<std::string>> cuts(texts.size());
    size_t text = std::string::npos;
    for (const std::string& s : sent) {
      if (s.find("qm-reset") != std::string::npos) continue;
      const std::string n = Normal(s, fragments_);
      if (n.rfind("SELECT 'qm-text-", 0) == 0) {
        text = std::stoul(n.substr(16));
        continue;
      }
      if (text < texts.size() && !n.empty()) cuts[text].push_back(n);
    }
    return cuts;
  }

  // The program's cut of the same file, each piece as its client would send it; a COPY
  // as "<copy>"; kRefused alone when the program refuses the text.
  std::vector<std::string> ProgramCut(Engine e, size_t i) {
    const std::string path = dir_ + "/t" + std::to_string(i) + ".sql";
    const SqlDialect d = e == Engine::Psql ? SqlDialect::PostgreSql : e == Engine::Maria ? SqlDialect::MySql : SqlDialect::Sqlite;
    std::vector<std::string> out;
    const std::vector<qm::core::CutStatement> cut =
        qm::core::CutStatementText(qm::core::ReadStatementFileText(path, nullptr), "\n", d);
    for (const qm::core::CutStatement& s : cut) {
      if (s.kind == qm::core::CutKind::Refused) return {kRefused};
      if (s.kind == qm::core::CutKind::CopyFromStdin) {
        out.push_back("<copy>");
        continue;
      }
      std::string text = qm::core::TextOf(cut, s).runText;
      if (s.kind == qm::core::CutKind::UnclosedComment && e == Engine::Maria) {
        // The mariadb client sends the text before the comment, drops the rest.
        text = text.substr(0, text.find("/* open"));
      } else if (s.kind != qm::core::CutKind::Sql && s.kind != qm::core::CutKind::UnclosedComment) {
        continue;  // client commands: not sent
      }
      if (std::string n = Normal(text, fragments_); !n.empty()) out.push_back(n);
    }
    return out;
  }

  // A text the program refuses whole is right as nothing of it runs; any other must be
  // cut as the client cuts it.
  static bool Differs(const std::vector<std::string>& ours, const std::vector<std::string>& theirs) {
    return ours != std::vector<std::string>{kRefused} && ours != theirs;
  }

  static std::string Shown(const std::vector<std::string>& cut) {
    std::string s;
    for (const std::string& c : cut) s += "\n    " + Quoted(c);
    return s.empty() ? "\n    (nothing)" : s;
  }

  void Compare(Engine e, size_t count) { Compare(e, count, FragmentsOf(e), KnownTexts(e), seed_ + static_cast<unsigned>(e)); }
  void Compare(Engine e, size_t count, const Fragments& fragments, std::vector<Text> texts, unsigned seed) {
    fragments_ = fragments;
    std::mt19937 rng(seed);
    for (size_t i = 0; i < count; ++i) texts.push_back(MakeText(e, fragments_, rng));
    const auto started = std::chrono::steady_clock::now();
    const std::vector<std::vector<std::string>> client = ClientCuts(e, texts);
    if (e == Engine::Sqlite) {
      EXPECT_EQ(shellErrors_, "") << "the shell refused statements: the fragments must make none";
    }
    size_t statements = 0, differing = 0, refused = 0;
    std::vector<size_t> failed;
    for (size_t i = 0; i < texts.size(); ++i) {
      statements += client[i].size();
      const std::vector<std::string> ours = ProgramCut(e, i);
      refused += ours == std::vector<std::string>{kRefused};
      if (Differs(ours, client[i])) failed.push_back(i);
    }
    differing = failed.size();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const char* const names[] = {"PostgreSQL (psql)", "MariaDB (mariadb)", "SQLite (sqlite3)"};
    std::printf("%s: %zu of %zu texts cut as the client cuts them (%zu of them refused whole, nothing run); %zu "
                "statements sent by the client, %.1f s (seed %u)\n",
                names[static_cast<int>(e)], texts.size() - differing, texts.size(), refused, statements, seconds, seed_);
    if (failed.empty()) return;
    // The smallest text that still differs: fragments taken out one by one while it does.
    const Text first = texts[failed.front()];
    Text small = first;
    for (bool shrunk = true; shrunk;) {
      shrunk = false;
      for (size_t k = 0; k < small.size() && small.size() > 1; ++k) {
        Text tried = small;
        tried.erase(tried.begin() + static_cast<std::ptrdiff_t>(k));
        const std::vector<std::string> theirs = ClientCuts(e, {tried}).front();  // writes the text's file
        // The shell's trace shows no statement it refused: a text made so shows nothing.
        if (e == Engine::Sqlite && !shellErrors_.empty()) continue;
        if (Differs(ProgramCut(e, 0), theirs)) {
          small = tried;
          shrunk = true;
          break;
        }
      }
    }
    const std::vector<std::string> theirs = ClientCuts(e, {small}).front();
    const std::vector<std::string> ours = ProgramCut(e, 0);
    ADD_FAILURE() << differing << " of " << texts.size() << " texts are cut otherwise than the client cuts them (seed "
                  << seed_ << "). The first:\n  " << Quoted(Joined(first)) << "\n  the smallest:\n  " << Quoted(Joined(small)) << "\n  the client sent:" << Shown(theirs)
                  << "\n  the program cuts:" << Shown(ours);
  }

  std::string dir_;
  std::string shellErrors_;  // what the sqlite3 shell said on its last run
  unsigned seed_ = 20261217;
  Fragments fragments_;
};

TEST_F(StatementCutClients, PostgreSqlCutsAsPsqlOnRandomTexts) { Compare(Engine::Psql, 3000); }
TEST_F(StatementCutClients, MariaDbCutsAsItsClientOnRandomTexts) { Compare(Engine::Maria, 3000); }
TEST_F(StatementCutClients, MariaDbReadsTheDelimiterWordAsItsClientOnRandomTexts) {
  Compare(Engine::Maria, 2000, DelimiterWordFragments(),
          {{"\\d // SELECT 7//\n", "\\d ;\n", "SELECT 8;"},
           {"SELECT 1; \\d // SELECT 7//"},
           {"\\d // SELECT 'a;b'//"},
           {"DELIMITER ;\r\\d //\n", "SELECT 1//\n", "SELECT 2;"},
           {"DELIMITER // SELECT 5//\n", "SELECT 6//"},
           {"SELECT 1; DELIMITER $$\n", "SELECT 2;\n", "SELECT 3$$"}},
          seed_ + 101);
}
TEST_F(StatementCutClients, SqliteCutsAsItsShellOnRandomTexts) { Compare(Engine::Sqlite, 3000); }

}  // namespace
