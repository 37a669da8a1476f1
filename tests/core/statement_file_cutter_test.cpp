// Cutting a statement file into statements: comments dropped, quotes kept whole, text
// after the last ";" kept as a last statement.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/StatementFileCutter.h"
#include "platform/rtl/AnsiString.h"

using qm::core::CutKind;
using qm::core::CutStatement;
using qm::core::CutStatementFile;
using qm::core::SqlDialect;

namespace {

// Gives the text of each piece in file order and leaves out its kind, so a table compared through
// this shows where the cuts fall but not whether a piece is SQL, a client command or an unclosed
// comment. Pieces below keeps the kind.
std::vector<AnsiString> RunTexts(const std::vector<CutStatement>& cut) {
  std::vector<AnsiString> out;
  // TextOf gets the whole list as well as the piece, because a piece that sends an earlier
  // statement again holds no text of its own: it names that statement by its index in the list
  // (repeatOf). Reading s.runText directly would miss the text of such a piece.
  for (const CutStatement& s : cut) out.push_back(qm::core::TextOf(cut, s).runText);
  return out;
}

// Each piece with what it is: SQL as it stands, "client: " + a client command, "copy N: "
// + a COPY FROM stdin with N data lines, "unsent: " + a statement a "." line kept,
// "unclosed N: " + the text from a statement whose comment, opened on line N, never closes.
std::vector<AnsiString> Pieces(const std::vector<CutStatement>& cut) {
  // The kind becomes a prefix of the text, so one comparison of string lists checks kind, line
  // numbers, data line counts and text together, and a failure prints them in readable form.
  std::vector<AnsiString> out;
  for (const CutStatement& piece : cut) {
    // The piece is const in the list, so a copy takes the text looked up on the next line.
    CutStatement s = piece;
    // Just the text comes from TextOf; kind and dataLines stay those of the piece itself. That
    // matters for a COPY sent again by \g: the text is the earlier COPY's, but the data lines are
    // the ones after the \g, so "copy 2: ..." can be followed by "copy 1: ..." with the same text.
    s.runText = qm::core::TextOf(cut, piece).runText;
    // There is no default branch: a kind without a case here would add nothing to the list, and
    // its piece would show up in a failure as a missing entry. A new CutKind needs its own case
    // and prefix.
    switch (s.kind) {
      case CutKind::Sql:
        out.push_back(s.runText);
        break;
      case CutKind::ClientCommand:
        out.push_back("client: " + s.runText);
        break;
      case CutKind::CopyFromStdin:
        out.push_back("copy " + std::to_string(s.dataLines) + ": " + s.runText);
        break;
      case CutKind::Unsent:
        out.push_back("unsent: " + s.runText);
        break;
      case CutKind::UnclosedComment:
        // The number is the line where the comment opens, while the text starts where the
        // statement starts. The two lines differ when a statement runs over several lines before
        // its comment opens.
        out.push_back("unclosed " + std::to_string(s.commentLine) + ": " + s.runText);
        break;
      case CutKind::Refused:
        out.push_back("refused " + std::to_string(s.firstLine) + ": " + s.runText);
        break;
      case CutKind::PsqlVariable:
        // For this kind, variable holds the reference as the statement writes it, with the colon
        // and any quotes, such as :v, :'v' or :"USER". When a statement names several set
        // variables, the first one is reported.
        out.push_back("variable " + s.variable + ": " + s.runText);
        break;
    }
  }
  return out;
}

// One row for tables in which all cases share a dialect, so the dialect is an argument of
// ExpectPieces and not a field. The lines carry no line ends, and expected is written in the
// prefixed form that Pieces gives.
struct DialectCase {
  const char* what;
  std::vector<AnsiString> lines;
  std::vector<AnsiString> expected;
};

// Cuts each row's lines with "\n" as the line break between them and compares the prefixed pieces.
// EXPECT_EQ and not ASSERT_EQ is used, so one failing row does not hide the rows after it; the
// trace puts the row's label in the failure message.
void ExpectPieces(const std::vector<DialectCase>& cases, SqlDialect dialect) {
  for (const DialectCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Pieces(CutStatementFile(c.lines, "\n", dialect)), c.expected);
  }
}

// The expected texts fix what happens to blanks. The ";" is dropped, a blank after it on the same
// line stays at the head of the next piece (" select 2"), and a line break after it does not. A
// line comment goes but its line break stays, as in "select 1 \nfrom dual". A last statement
// without ";" ends in a line break, "select 2\n", and a statement with nothing in it gives no
// piece.
TEST(StatementFileCutter, CutsAtSemicolonsOutsideCommentsAndQuotes) {
  struct Case {
    const char* what;
    std::vector<AnsiString> lines;
    // The dialect is set for each row because the same characters cut differently: "select
    // $$a;b$$;" gives two pieces on Generic, where $$ is plain text, while a dollar quote on
    // PostgreSQL holds its ";". Likewise 'a\' is a complete string on PostgreSQL, but on MySQL the
    // backslash would escape the closing quote.
    SqlDialect dialect;
    std::vector<AnsiString> expected;
  } cases[] = {
      {"block comment holding a semicolon", {"select 1 /* a; b */ from dual;"}, SqlDialect::Generic,
       {"select 1  from dual"}},
      {"nested block comments", {"/* x /* y; */ z; */ select 1;"}, SqlDialect::Generic, {" select 1"}},
      {"nested comment over lines", {"select 1 /* a", " ; /* b */ ;", "*/ from t;"}, SqlDialect::Generic,
       {"select 1  from t"}},
      {"line comment hides a semicolon", {"select 1 -- note; x", "from dual;"}, SqlDialect::Generic,
       {"select 1 \nfrom dual"}},
      {"empty line inside and between statements", {"select 1", "", "from dual;", "", "select 2;"},
       SqlDialect::Generic, {"select 1\n\nfrom dual", "select 2"}},
      {"empty statements", {";;  ; select 1;;"}, SqlDialect::Generic, {" select 1"}},
      {"single quotes hold a semicolon", {"select ';' from dual;"}, SqlDialect::Generic, {"select ';' from dual"}},
      {"doubled quote stays inside", {"select 'it''s; /* no */' x;"}, SqlDialect::Generic,
       {"select 'it''s; /* no */' x"}},
      {"quotes hold comment markers", {"select '--x;' ; select '/*' ; select 2;"}, SqlDialect::Generic,
       {"select '--x;' ", " select '/*' ", " select 2"}},
      {"double quotes hold a semicolon", {"select \"a;b\" from t;"}, SqlDialect::Generic, {"select \"a;b\" from t"}},
      {"a quoted text over lines keeps its blank line", {"insert into t values ('a", "", "b');"},
       SqlDialect::Generic, {"insert into t values ('a\n\nb')"}},
      {"dollar quotes on PostgreSQL",
       {"create function f() returns int as $$", "begin return 1; end;", "$$ language plpgsql;", "select 2;"},
       SqlDialect::PostgreSql,
       {"create function f() returns int as $$\nbegin return 1; end;\n$$ language plpgsql", "select 2"}},
      {"dollar quotes are plain text elsewhere", {"select $$a;b$$;"}, SqlDialect::Generic, {"select $$a", "b$$"}},
      {"tagged dollar quote holding $$", {"select $a$ x $$ ; $a$;"}, SqlDialect::PostgreSql,
       {"select $a$ x $$ ; $a$"}},
      {"a $1 parameter is no quote", {"select $1; select 2;"}, SqlDialect::PostgreSql, {"select $1", " select 2"}},
      {"escape string on PostgreSQL", {"select E'a\\';b';"}, SqlDialect::PostgreSql, {"select E'a\\';b'"}},
      {"backslash is plain in a standard string", {"select 'a\\'; select 2;"}, SqlDialect::PostgreSql,
       {"select 'a\\'", " select 2"}},
      {"backslash escapes and backquotes on MySQL", {"select 'a\\';b', `c;d`;"}, SqlDialect::MySql,
       {"select 'a\\';b', `c;d`"}},
      // "ソ" is 0x83 0x5C: its trail byte is no backslash.
      {"a trail byte 0x5C is no escape", {SJ("select 'ソ'; select 2;")}, SqlDialect::MySql,
       {SJ("select 'ソ'"), " select 2"}},
      // "ゾ" is 0x83 0x5D: its trail byte is no "]".
      {"a bracket name holding ゾ", {SJ("SELECT [ゾ;] FROM t; SELECT 2;")}, SqlDialect::Sqlite,
       {SJ("SELECT [ゾ;] FROM t"), " SELECT 2"}},
      {"a q'[...]' literal holding ゾ", {SJ("SELECT q'[ゾ'; x]' FROM dual; SELECT 2 FROM dual;")}, SqlDialect::Oracle,
       {SJ("SELECT q'[ゾ'; x]' FROM dual"), " SELECT 2 FROM dual"}},
      {"stray end of comment stays text", {"select 1 */ x;"}, SqlDialect::Generic, {"select 1 */ x"}},
      {"a comment left open takes the rest, which is no statement", {"select 1; /* open", "select 2;"},
       SqlDialect::Generic, {"select 1", "/* open\nselect 2;"}},
      {"text after the last semicolon is a statement", {"select 1;", "select 2"}, SqlDialect::Generic,
       {"select 1", "select 2\n"}},
      {"no semicolon at all", {"-- only a comment", "update t set a = 1"}, SqlDialect::Generic,
       {"update t set a = 1\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The comparison is by text alone, so the row with a comment left open checks that the rest of
    // the file arrives as one uncut piece, not which kind that piece has.
    EXPECT_EQ(RunTexts(CutStatementFile(c.lines, "\n", c.dialect)), c.expected);
  }
}

// A ";" cuts when no parenthesis and no routine body is open. In "begin atomic select case when
// true then 1 else 2 end; ... end;" the depth goes to 1 at begin, 2 at case, back to 1 at the
// first end, so the next ";" is held, and to 0 at the last end, whose ";" cuts. The words count
// only in a CREATE FUNCTION or PROCEDURE body: a plain "BEGIN; SELECT 1; END;" is three
// statements.
TEST(StatementFileCutter, PostgreSqlCutsAsPsqlDoes) {
  ExpectPieces(
      {
          {"a BEGIN ATOMIC body as pg_dump writes it",
           {"CREATE FUNCTION s.add1(a integer) RETURNS integer", "    LANGUAGE sql", "    BEGIN ATOMIC",
            " SELECT (add1.a + 1);", "END;", "CREATE VIEW s.v AS", " SELECT s.add1(1) AS x;"},
           {"CREATE FUNCTION s.add1(a integer) RETURNS integer\n    LANGUAGE sql\n    BEGIN ATOMIC\n SELECT (add1.a "
            "+ 1);\nEND",
            "CREATE VIEW s.v AS\n SELECT s.add1(1) AS x"}},
          {"CREATE OR REPLACE PROCEDURE with a CASE ... END inside",
           {"create or replace procedure p() language sql begin atomic select case when true then 1 else 2 end; "
            "insert into t values (1); end; select 2;"},
           {"create or replace procedure p() language sql begin atomic select case when true then 1 else 2 end; "
            "insert into t values (1); end",
            " select 2"}},
          {"BEGIN and END outside a routine are statements", {"BEGIN; SELECT 1; END;"}, {"BEGIN", " SELECT 1", " END"}},
          {"a CASE outside a body does not count", {"create function f() returns int language sql return case "
                                                     "when true then 1 end; select 2;"},
           {"create function f() returns int language sql return case when true then 1 end", " select 2"}},
          {"a body word in a quoted text or a comment does not count",
           {"create function f() returns int as 'begin' language sql; -- begin", "select 2;"},
           {"create function f() returns int as 'begin' language sql", "select 2"}},
          {"parentheses hold ;", {"CREATE RULE r AS ON INSERT TO t DO ALSO (INSERT INTO a VALUES (1); INSERT INTO b "
                                  "VALUES (2)); SELECT 1;"},
           {"CREATE RULE r AS ON INSERT TO t DO ALSO (INSERT INTO a VALUES (1); INSERT INTO b VALUES (2))",
            " SELECT 1"}},
          {"an identifier ending in E before a quote is no escape string", {"select note'a\\'; select 2;"},
           {"select note'a\\'", " select 2"}},
          {"psql commands take their line; \\restrict and \\unrestrict are kept quietly",
           {"\\restrict AbC123", "SET x = 1;", "\\connect other", "\\set ON_ERROR_STOP on", "\\unrestrict AbC123"},
           {"SET x = 1", "client: \\connect other", "client: \\set ON_ERROR_STOP on"}},
          {"\\g sends, \\r forgets", {"select 1 \\g", "select 2", "\\r", "select 3;"}, {"select 1 ", "select 3"}},
          {"a statement before a command stays pending", {"select 1", "\\echo hi", "from t;"},
           {"client: \\echo hi", "select 1\nfrom t"}},
          {"COPY FROM stdin takes the data up to \\.",
           {"COPY s.t (a, b) FROM stdin;", "1\tx;y", "2\t/* z", "\\.", "SELECT 1;"},
           {"copy 2: COPY s.t (a, b) FROM stdin", "SELECT 1"}},
          {"COPY to stdout is a statement", {"copy t to stdout;"}, {"copy t to stdout"}},
          // psql sends the statement with its comment; the server says it is not closed.
          {"a file ending inside a comment", {"SELECT 1;", "SELECT 2 /* open", "x"}, {"SELECT 1", "SELECT 2 /* open\nx"}},
          {"a file ending inside a comment alone", {"SELECT 1;", "/* a /* b */"}, {"SELECT 1", "/* a /* b */"}},
          {"\\quit ends the file, as in an extension script",
           {"select 1;", "\\echo Use \"CREATE EXTENSION x\" to load this file. \\quit", "select 2;"},
           {"select 1", "client: \\echo Use \"CREATE EXTENSION x\" to load this file.", "client: \\quit"}},
      },
      SqlDialect::PostgreSql);
}

// As psql 15 reads them (each case checked against it): \; and \: are text, each command
// takes its arguments to the next backslash, "\\" goes back to statement text.
TEST(StatementFileCutter, PsqlCommandsAreReadAsPsqlReadsThem) {
  // The name of a command reaches further than it looks: "\g; x" is not \g but an unknown command,
  // so it takes the rest of its line and "SELECT 2 " stays pending until the ";" on the next line.
  // A lone \g repeats the last statement, but a comment before it is enough to stop that. An \if
  // or \elif anywhere that is read replaces the whole result with one refused piece, even when
  // complete statements stand before it, while \q ends the reading before a later \if can count.
  ExpectPieces(
      {
          {"\\; and \\: are a plain ; and :", {"INSERT INTO t VALUES (4) \\; INSERT INTO t VALUES (5);", "SELECT 'a' \\:: text;"},
           {"INSERT INTO t VALUES (4) ; INSERT INTO t VALUES (5)", "SELECT 'a' :: text"}},
          {"several commands on a line", {"\\echo a \\echo 'b \\c' \\p", "SELECT 1;"},
           {"client: \\echo a", "client: \\echo 'b \\c'", "client: \\p", "SELECT 1"}},
          {"a command after \\g, the statement after \\\\", {"SELECT 5 \\g \\echo c", "\\echo x \\\\ SELECT 9;"},
           {"SELECT 5 ", "client: \\echo c", "client: \\echo x", " SELECT 9"}},
          {"\\r discards the statement, its arguments too", {"SELECT 9 \\r SELECT 10;", "SELECT 11;"}, {"SELECT 11"}},
          {"\\g with nothing before it sends the last statement again", {"SELECT 1;", "\\g", "\\gx"},
           {"SELECT 1", "SELECT 1", "SELECT 1"}},
          {"\\g after a comment alone sends nothing", {"SELECT 1;", "/* c */ \\g"}, {"SELECT 1"}},
          {"an unknown command drops the rest of its line", {"\\echo a \\nosuch b \\g", "SELECT 2 \\g; x", ";"},
           {"client: \\echo a", "client: \\nosuch b \\g", "client: \\g; x", "SELECT 2 \n"}},
          {"\\copy from stdin takes the data up to \\.",
           {"\\copy t from stdin", "INSERT INTO t VALUES (66);", "\\.", "\\copy t from 'f.csv' \\echo no", "SELECT 1;"},
           {"copy 1: \\copy t from stdin", "client: \\copy t from 'f.csv' \\echo no", "SELECT 1"}},
          {"COPY's data start after the rest of its line",
           {"COPY t FROM stdin; SELECT 77;", "INSERT INTO t VALUES (66);", "\\.", "SELECT 2;"},
           {"copy 1: COPY t FROM stdin", " SELECT 77", "SELECT 2"}},
          {"\\if refuses the file whole", {"SELECT 1;", "\\if false", "SELECT 10;", "\\else", "SELECT 11;", "\\endif"},
           {"refused 2: \\if false"}},
          {"\\elif alone refuses it too", {"SELECT 1; \\elif true"}, {"refused 1: \\elif true"}},
          {"an \\if after \\q is never read", {"\\q", "\\if false"}, {"client: \\q"}},
          // psql puts a variable's value where the statement names one it has (checked against it).
          {"statements naming a psql variable are not run",
           {"\\set v 1", "SELECT :v, a[1:v] FROM t;", "SELECT :'v';", "SELECT :\"USER\";", "SELECT :nope, ':v', '1'::int, x := 2;",
            "SELECT 1 \\:v;", "\\prompt 'Value?' w", "SELECT :w;"},
           {"client: \\set v 1", "variable :v: SELECT :v, a[1:v] FROM t", "variable :'v': SELECT :'v'",
            "variable :\"USER\": SELECT :\"USER\"", "SELECT :nope, ':v', '1'::int, x := 2", "SELECT 1 :v",
            "client: \\prompt 'Value?' w", "variable :w: SELECT :w"}},
      },
      SqlDialect::PostgreSql);
}

// A comment with no blank around it: the clients send it, or a blank in its place.
TEST(StatementFileCutter, ADroppedCommentLeavesABlankBetweenWords) {
  for (SqlDialect d : {SqlDialect::Generic, SqlDialect::PostgreSql, SqlDialect::MySql, SqlDialect::Oracle,
                       SqlDialect::Sqlite}) {
    // The trace tells which dialect failed, by its numeric value, since the texts compared are the
    // same in every pass.
    SCOPED_TRACE(static_cast<int>(d));
    EXPECT_EQ(RunTexts(CutStatementFile({"SELECT/**/1 AS a;", "INSERT INTO t VALUES (3/* a", "b */0);", "SELECT 2 /* c */;"}, "\n", d)),
              (std::vector<AnsiString>{"SELECT 1 AS a", "INSERT INTO t VALUES (3 0)", "SELECT 2 "}));
  }
  // A hint is dropped on MySQL like any other comment, so it needs the same blank in its place.
  EXPECT_EQ(RunTexts(CutStatementFile({"SELECT/*+ hint */1;"}, "\n", SqlDialect::MySql)), std::vector<AnsiString>{"SELECT 1"});
}

// The sqlite3 shell's lines: a "." or "#" in the first column where a statement starts.
TEST(StatementFileCutter, SqliteShellLinesAreNeverSent) {
  // Position decides whether a "." line is a shell line: first column, with no statement begun.
  // Comments before it do not count as a statement, so ".print y" after "-- d" is still a shell
  // line. An indented one, or one after "SELECT 4;" on the same line, becomes SQL text. Shell
  // lines that only set the display or print give no piece at all, shortened names such as .head
  // included; those that read, write or run something are listed as client pieces.
  ExpectPieces(
      {
          {"display settings are passed over, # lines too",
           {".headers on", "# note", ".mode list", ".print x", ".head off", "INSERT INTO t VALUES (1);"},
           {"INSERT INTO t VALUES (1)"}},
          {"those that change what runs or where results go are listed",
           {".read other.sql", ".import f.csv t", ".open x.db", ".once out.txt", ".output out.txt", ".bail on",
            ".shell rm x", "SELECT 1;"},
           {"client: .read other.sql", "client: .import f.csv t", "client: .open x.db", "client: .once out.txt",
            "client: .output out.txt", "client: .bail on", "client: .shell rm x", "SELECT 1"}},
          {"after a comment line too; .quit ends the file", {"/* c */", "-- d", ".print y", ".quit", "SELECT 2;"},
           {"client: .quit"}},
          {"inside a statement, indented or after text on its line they are SQL",
           {"SELECT 3", ".print inside", ";", "  .print indented", ";", "SELECT 4; .print same", ";"},
           {"SELECT 3\n.print inside\n", "  .print indented\n", "SELECT 4", " .print same\n"}},
      },
      SqlDialect::Sqlite);
}

TEST(StatementFileCutter, MySqlCutsAsTheMySqlClientDoes) {
  ExpectPieces(
      {
          {"executable comments are statement text",
           {"/*!40101 SET @OLD_CS=@@CHARACTER_SET_CLIENT */;", "/*M!100616 SET NOTE_VERBOSITY=0 */;",
            "/*!40014 SET FOREIGN_KEY_CHECKS=0 */;"},
           {"/*!40101 SET @OLD_CS=@@CHARACTER_SET_CLIENT */", "/*M!100616 SET NOTE_VERBOSITY=0 */",
            "/*!40014 SET FOREIGN_KEY_CHECKS=0 */"}},
          // As the mariadb client reads "--" (checked against it): a comment before a statement's
          // first text, whatever follows the dashes; text inside one.
          {"-- lines before a statement", {"--x", "---", "  --;", "/* c */ --y;", "SELECT 1; --z", "SELECT 2;"},
           {"SELECT 1", "SELECT 2"}},
          {"--x inside a statement, a comment, a quote",
           {"SELECT 3", "--x", ";", "/* a", "--b */ SELECT 4;", "SELECT '", "--c';", "SELECT 5 /*! , 6", "--d */;"},
           {"SELECT 3\n--x\n", " SELECT 4", "SELECT '\n--c'", "SELECT 5 /*! , 6\n--d */"}},
          // The mariadb client drops a hint as a comment (its general log shows it), one alone too.
          {"a hint is dropped as a comment", {"SELECT /*+ NO_ICP(t) */ a /* b; */ FROM t;", "/*+ lone */;", "/*+ x */"},
           {"SELECT  a  FROM t"}},
          {"a hint holds its ;", {"SELECT /*+ x; */ 3; SELECT /*+ over", "lines; */ 4;"}, {"SELECT  3", " SELECT  4"}},
          {"\\G and \\g after ), a comma, $$", {"SELECT NOW()\\G", "select (1)\\g select 1,\\G select $$\\g"},
           {"SELECT NOW()", "select (1)", " select 1,", " select $$"}},
          {"a backslash naming no command stays in the statement", {"SELECT 'a' \\' AS x;", "select 1 \\x;"},
           {"SELECT 'a' \\' AS x", "select 1 \\x"}},
          // Not at a line's start DELIMITER takes the text to the delimiter: the delimiter
          // becomes "$$SELECT" (the client joins the next line), which no line holds, and
          // the lines it took are listed.
          {"DELIMITER only at a line's start", {"SELECT 1; DELIMITER $$", "SELECT 2;", "SELECT 3$$", "SELECT 4;"},
           {"SELECT 1", "client: DELIMITER $$SELECT 2", "SELECT 3$$\nSELECT 4;\n"}},
          {"the delimiter keeps a tab after it", {"DELIMITER //\t", "SELECT 3//\t", "SELECT 4//", "SELECT 5//\t"},
           {"SELECT 3", "SELECT 4//\nSELECT 5"}},
          {"a file ending inside a comment", {"SELECT 8; /* open", "SELECT 9;"},
           {"SELECT 8", "unclosed 1: /* open\nSELECT 9;"}},
          {"an executable comment keeps its quotes", {"/*!50001 CREATE VIEW v AS SELECT ';' AS x */;"},
           {"/*!50001 CREATE VIEW v AS SELECT ';' AS x */"}},
          {"block comments do not nest", {"/* a /* b */ select 1; */"}, {" select 1", " */\n"}},
          {"# starts a line comment", {"select 1 # note; x", "from dual;"}, {"select 1 \nfrom dual"}},
          {"-- needs a blank after it", {"select 1--2;", "select 3 -- c;", ", 4;", "select 5 --", "from t;"},
           {"select 1--2", "select 3 \n, 4", "select 5 \nfrom t"}},
          {"DELIMITER changes the delimiter",
           {"DELIMITER ;;", "CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW BEGIN", "  SET NEW.a = 1;",
            "END ;;", "delimiter ;", "SELECT 1;"},
           {"CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW BEGIN\n  SET NEW.a = 1;\nEND ", "SELECT 1"}},
          {"a delimiter of several characters, in quotes",
           {"  delimiter '$$'", "CREATE PROCEDURE p() BEGIN SELECT 1; SELECT '$$'; END$$", "DELIMITER ;"},
           {"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT '$$'; END"}},
          {"a DELIMITER statement cut at the delimiter", {"select 1; delimiter $$$$;", "select 2$$$$"},
           {"select 1", "select 2"}},
          {"DELIMITER without a delimiter is refused", {"DELIMITER", "select 1;"}, {"client: DELIMITER", "select 1"}},
          {"USE and the other client commands",
           {"USE `shop`;", "use shop", "source other.sql", "select use from t;", "status;", "status x;"},
           {"client: USE `shop`", "client: use shop", "client: source other.sql", "select use from t", "client: status",
            "status x"}},
          {"backslash commands", {"select 1\\g select 2\\G", "\\u shop", "select 3 \\c", "select 4;", "select \\N;"},
           {"select 1", " select 2", "client: \\u shop", "select 4", "select \\N"}},
          {"quit and \\q end the file", {"select 1; quit;", "select 2;"}, {"select 1", "client: quit"}},
          {"\\q drops the statement before it", {"select 1 \\q select 2;", "select 3;"}, {"client: \\q"}},
          {"the dump's sandbox line stays a comment the server skips",
           {"/*!999999\\- enable the sandbox mode */ ", "/*!40101 SET @A=1 */;"},
           {"/*!999999 enable the sandbox mode */ \n/*!40101 SET @A=1 */"}},
      },
      SqlDialect::MySql);
}

// The delimiter as the mariadb client reads it (each case measured with it): one word,
// up to a space (a tab, a CR are part of it), a backslash taken away; after \d the line
// goes on as statement text past the new delimiter's first place, while a DELIMITER line
// drops the rest of its line. A DELIMITER whose argument does not read is statement text.
TEST(StatementFileCutter, MySqlDelimiterIsOneWordAsTheClientReadsIt) {
  // The 15-byte row traces like this: the word after \d is ";", CR, "DELIM", CR, "//", CR,
  // "INSERT", and 1+1+5+1+2+1 makes 11 bytes before INSERT, so four more, "INSE", fit. The line
  // goes on after them, and "RT x" becomes statement text until the same 15 bytes come again on
  // the next line. In the tab row the word runs to the first space, so the delimiter is "//", tab,
  // "SELECT", and the "//" after " 1" ends nothing.
  ExpectPieces(
      {
          {"\\d runs what follows it on its line",
           {"\\d // INSERT INTO t VALUES (1)//", "\\d ;", "INSERT INTO t VALUES (2);"},
           {" INSERT INTO t VALUES (1)", "INSERT INTO t VALUES (2)"}},
          {"\\d after a statement on its line", {"INSERT INTO t VALUES (1); \\d // INSERT INTO t VALUES (2)//"},
           {"INSERT INTO t VALUES (1)", " INSERT INTO t VALUES (2)"}},
          {"\\d inside a statement, a ; in a quote after it",
           {"SELECT 1 \\d // , ';'//", "\\d ; SELECT 3;"}, {"SELECT 1  , ';'", " SELECT 3"}},
          {"a CR is part of the word: nothing ends the statements after it",
           {"DELIMITER ;\r\\d //", "INSERT INTO t VALUES (2)//", "INSERT INTO t VALUES (3);"},
           {"INSERT INTO t VALUES (2)//\nINSERT INTO t VALUES (3);\n"}},
          {"a tab too, after \\d", {"\\d //\tSELECT 1//", "SELECT 2//\tSELECT"}, {" 1//\nSELECT 2"}},
          {"a DELIMITER line drops the rest of its line", {"DELIMITER // SELECT 1//", "SELECT 2//"}, {"SELECT 2"}},
          {"blanks before the word", {"DELIMITER \t\r//", "SELECT 1//", "DELIMITER\t;", "SELECT 2;"},
           {"SELECT 1", "SELECT 2"}},
          // The client adds no line break after a line that begins with "delimiter".
          {"a CR after DELIMITER makes it no command", {"DELIMITER\r//", "SELECT 1;", "SELECT 2,", "  delimiterx", "3;"},
           {"DELIMITER\r//SELECT 1", "SELECT 2,\n  delimiterx\n3"}},
          {"a line that begins with delimiter joins the next",
           {"SELECT 2; delimiterx", "3;", "SELECT 4 \\d ; DELIMITERy # c", "5;"}, {"SELECT 2", " delimiterx3", "SELECT 4  DELIMITERy \n5"}},
          {"a backslash is taken away", {"DELIMITER a\\ b", "SELECT 1a b", "\\d x\\y", "SELECT 2xy"},
           {"SELECT 1", "SELECT 2"}},
          {"quotes", {"DELIMITER 'a\\'b' x", "SELECT 1a'b", "DELIMITER \"$$\"y", "SELECT 2$$"}, {"SELECT 1", "SELECT 2"}},
          {"no word, or a quote left open, is statement text; at the delimiter the quote reads",
           {"DELIMITER ''", ";", "DELIMITER 'ab", "';", "SELECT 5;"},
           {"DELIMITER ''", "client: DELIMITER 'ab\n'", "SELECT 5;\n"}},
          {"the client keeps 15 bytes of it", {"\\d ;\rDELIM\r//\rINSERT x", "SELECT 1;\rDELIM\r//\rINSE"}, {"RT x\nSELECT 1"}},
          {"a delimiter with a backslash is refused and kept", {"DELIMITER //", "\\d a\\\\b SELECT 1//", "SELECT 2//"},
           {"client: \\d a\\\\b SELECT 1//", "SELECT 2"}},
      },
      SqlDialect::MySql);
}

// sqlplus: a PL/SQL unit holds its ";" up to a "/" line, which also ends a plain
// statement; the sqlite3 shell: a trigger's BEGIN ... END body holds its ";".
TEST(StatementFileCutter, OracleAndSqliteKeepRoutineBodiesWhole) {
  // A PL/SQL unit keeps its last ";" in the text because the unit needs it, while a plain
  // statement loses the ";" that ends it; the "/" line belongs to neither. In Q'<b'>;>' the
  // literal opened by "<" closes at the first ">" directly followed by a quote: the ">" before ";"
  // does not qualify, the next one does, so both the inner quote and the ";" are held. A "." line
  // keeps the unit back as "unsent" unless a "/" line follows and runs it.
  ExpectPieces(
      {
          {"anonymous block, then a query", {"BEGIN", "  NULL;", "END;", "/", "SELECT 1 FROM dual;"},
           {"BEGIN\n  NULL;\nEND;", "SELECT 1 FROM dual"}},
          {"DECLARE block", {"DECLARE n NUMBER;", "BEGIN SELECT 1 INTO n FROM dual; END;", " / "},
           {"DECLARE n NUMBER;\nBEGIN SELECT 1 INTO n FROM dual; END;"}},
          {"procedure and package body",
           {"create or replace editionable procedure p is begin update t set a = 1; end;", "/",
            "CREATE PACKAGE BODY k AS PROCEDURE q IS BEGIN NULL; END; END k;", "/"},
           {"create or replace editionable procedure p is begin update t set a = 1; end;",
            "CREATE PACKAGE BODY k AS PROCEDURE q IS BEGIN NULL; END; END k;"}},
          {"a unit without its / line runs to the end", {"CREATE TRIGGER g BEFORE INSERT ON t", "BEGIN NULL; END;"},
           {"CREATE TRIGGER g BEFORE INSERT ON t\nBEGIN NULL; END;\n"}},
          {"a / line ends a plain statement; a / in a line is division", {"SELECT 4 / 2", "FROM dual", "/"},
           {"SELECT 4 / 2\nFROM dual"}},
          {"no unit: its ; end it", {"CREATE TABLE t (a NUMBER); INSERT INTO t VALUES (1);"},
           {"CREATE TABLE t (a NUMBER)", " INSERT INTO t VALUES (1)"}},
          {"q-quotes hold quotes and ;", {"SELECT q'[it's ; here]' AS a FROM dual;", "SELECT q'{it's;}' FROM dual;"},
           {"SELECT q'[it's ; here]' AS a FROM dual", "SELECT q'{it's;}' FROM dual"}},
          {"q-quotes with every pair and other characters",
           {"SELECT q'(a;)', Q'<b'>;>', nq'!c;'!', q'#d;'#', q'[e", "f;]' FROM dual;"},
           {"SELECT q'(a;)', Q'<b'>;>', nq'!c;'!', q'#d;'#', q'[e\nf;]' FROM dual"}},
          {"q read in a statement's later names", {"SELECT a, b, c, d, e, f, g, h, q'[x;]' FROM dual;"},
           {"SELECT a, b, c, d, e, f, g, h, q'[x;]' FROM dual"}},
          {"REM and REMARK lines before a statement", {"REM a comment; here", "  remark another;", "REMA", "SELECT 1 FROM dual;"},
           {"SELECT 1 FROM dual"}},
          {"WITH FUNCTION to its / line",
           {"WITH FUNCTION f(x NUMBER) RETURN NUMBER IS BEGIN RETURN x; END;", "SELECT f(1) FROM dual", "/", "SELECT 2 FROM dual;"},
           {"WITH FUNCTION f(x NUMBER) RETURN NUMBER IS BEGIN RETURN x; END;\nSELECT f(1) FROM dual", "SELECT 2 FROM dual"}},
          {"a label before BEGIN", {"<<lbl>> BEGIN NULL; NULL; END;", "/"}, {"<<lbl>> BEGIN NULL; NULL; END;"}},
          {"Java source",
           {"CREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED \"H\" AS", "public class H { static int f() { return 1; } };", "/",
            "create and resolve noforce java source named k as class k {};", "/"},
           {"CREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED \"H\" AS\npublic class H { static int f() { return 1; } };",
            "create and resolve noforce java source named k as class k {};"}},
          {"a . line ends a block unrun", {"BEGIN", "  NULL;", "END;", ".", "SELECT 1 FROM dual;"},
           {"unsent: BEGIN\n  NULL;\nEND;", "SELECT 1 FROM dual"}},
          {"a / line after the . line runs it", {"BEGIN NULL; END;", " . ", "/", "/"}, {"BEGIN NULL; END;"}},
          {"comments do not nest", {"/* x /* y */ SELECT 3 FROM dual;"}, {" SELECT 3 FROM dual"}},
          {"a file ending inside a comment", {"SELECT 1 FROM dual;", "SELECT 2 /* open", "FROM dual;"},
           {"SELECT 1 FROM dual", "unclosed 2: SELECT 2 /* open\nFROM dual;"}},
      },
      SqlDialect::Oracle);
  ExpectPieces(
      {
          {"trigger with CASE in its body",
           {"CREATE TEMP TRIGGER g AFTER INSERT ON t BEGIN", "  INSERT INTO log VALUES (CASE WHEN new.a THEN 1 END);",
            "  DELETE FROM t WHERE 0;", "END;", "SELECT 2;"},
           {"CREATE TEMP TRIGGER g AFTER INSERT ON t BEGIN\n  INSERT INTO log VALUES (CASE WHEN new.a THEN 1 END);\n"
            "  DELETE FROM t WHERE 0;\nEND",
            "SELECT 2"}},
          {"a transaction's BEGIN and END are statements", {"BEGIN; DELETE FROM t; END;"},
           {"BEGIN", " DELETE FROM t", " END"}},
          {"bracketed and back-quoted names hold ;", {"INSERT INTO t SELECT 2 AS [a;b];", "INSERT INTO t SELECT 8 AS `a;b`;"},
           {"INSERT INTO t SELECT 2 AS [a;b]", "INSERT INTO t SELECT 8 AS `a;b`"}},
          {"comments do not nest", {"/* x /* y */ INSERT INTO t VALUES (3);", "INSERT INTO t VALUES (4);"},
           {" INSERT INTO t VALUES (3)", "INSERT INTO t VALUES (4)"}},
          {"end as a name in a trigger's body",
           {"CREATE TRIGGER g AFTER INSERT ON t BEGIN INSERT INTO t2 SELECT end FROM t2; END;", "SELECT 1;"},
           {"CREATE TRIGGER g AFTER INSERT ON t BEGIN INSERT INTO t2 SELECT end FROM t2; END", "SELECT 1"}},
          {"go and / lines end a statement", {"SELECT 1", "go", "SELECT 2", " / ", "SELECT 3", "  GO  ", "SELECT 4"},
           {"SELECT 1", "SELECT 2", "SELECT 3", "SELECT 4\n"}},
          {"comments after go and /", {"SELECT 1", "go -- c", "SELECT 2", "/ /* c */", "SELECT 3", "go /* c", "*/;"},
           {"SELECT 1", "SELECT 2", "SELECT 3\ngo "}},
          // ... and its END no longer follows a ";": the shell sends the rest of the file at its end.
          {"a go line inside a trigger's body is text", {"CREATE TRIGGER g2 AFTER INSERT ON t BEGIN SELECT 1;", "go", "END;"},
           {"CREATE TRIGGER g2 AFTER INSERT ON t BEGIN SELECT 1;\ngo\nEND;\n"}},
          {"a file ending inside a comment", {"SELECT 5;", "SELECT 6 /* open", "SELECT 7;"},
           {"SELECT 5", "unclosed 2: SELECT 6 /* open\nSELECT 7;"}},
      },
      SqlDialect::Sqlite);
}

TEST(StatementFileCutter, DisplayTextUsesCrLfAndTheLastStatementIsMarkedUnterminated) {
  // The break passed here is a lone CR, so a break in the run text can be told from the CR LF that
  // ShownText makes of it.
  const auto cut = CutStatementFile({"select 1 -- c", "from dual;", "", "  update t", "set a = 1"}, "\r",
                                    SqlDialect::Generic);
  // ASSERT_EQ stops the test here when the count is wrong, because the lines below index cut[0]
  // and cut[1].
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].runText, "select 1 \rfrom dual");
  // ShownText is given the same break that the cut used, so that it can find the breaks in the
  // text and turn each into CR LF. The "-- c" comment is gone from the shown text too.
  EXPECT_EQ(qm::core::ShownText(cut[0], "\r"), "select 1 \r\nfrom dual");
  EXPECT_TRUE(cut[0].terminated);
  EXPECT_EQ(cut[0].firstLine, 1);
  // The indent of the first line is kept, and the line break after the last line is part of an
  // unterminated statement's text, so the shown text ends in CR LF as well.
  EXPECT_EQ(qm::core::ShownText(cut[1], "\r"), "  update t\r\nset a = 1\r\n");
  EXPECT_FALSE(cut[1].terminated);
  EXPECT_EQ(cut[1].firstLine, 4);
}

// A file's bytes read as its engine's client reads them: psql by LF with the CRs kept
// (its "--" comment ends at a CR, as the server's); the mariadb client and the sqlite3
// shell by LF, one CR before it dropped, a lone CR inside the line.
TEST(StatementFileCutter, EachEnginesFileIsReadInItsClientsLines) {
  // These rows go through CutStatementText, which gets the whole text and splits it into lines
  // itself by the dialect's rule; the tables above hand over lines already split. Without an LF in
  // the text the difference is large: after the first ";" in "SELECT 1;\r-- c\rSELECT 2;\r"
  // PostgreSQL still finds "\rSELECT 2", because the comment ends at the CR, while for MySQL and
  // SQLite such a comment swallows everything after it.
  struct Case {
    const char* what;
    // CR and LF stand in the text as the file's bytes. In 'a\r\r\nb' MySQL and SQLite drop one CR
    // and keep the other, so the expected text holds "a\r\nb", where the final "\n" is the line
    // break passed to the cut.
    const char* text;
    SqlDialect dialect;
    std::vector<AnsiString> expected;
  } cases[] = {
      {"psql keeps the CR of a CR LF line in a quote", "INSERT INTO t VALUES ('a\r\nb');\r\nSELECT 2;\r\n",
       SqlDialect::PostgreSql, {"INSERT INTO t VALUES ('a\r\nb')", "SELECT 2"}},
      {"psql keeps every CR", "SELECT 'a\r\r\nb';", SqlDialect::PostgreSql, {"SELECT 'a\r\r\nb'"}},
      {"after \\g and a lone CR psql takes the rest of the line as its arguments",
       "SELECT 1 \\g\rSELECT 2;\rSELECT 3;\r\nSELECT 4;", SqlDialect::PostgreSql, {"SELECT 1 ", "SELECT 4"}},
      {"a lone CR ends psql's \"--\" comment", "SELECT 1;\r-- c\rSELECT 2;\r", SqlDialect::PostgreSql,
       {"SELECT 1", "\rSELECT 2"}},
      {"a COPY's \\. line of a CR LF file", "COPY t FROM STDIN;\r\nx\r\n\\.\r\nSELECT 1;\r\n", SqlDialect::PostgreSql,
       {"copy 1: COPY t FROM STDIN", "SELECT 1"}},
      {"the mariadb client reads a \"--\" comment to the LF", "CREATE TABLE t (id int);\r-- c\rINSERT INTO t VALUES (1);\r",
       SqlDialect::MySql, {"CREATE TABLE t (id int)"}},
      {"and a \"#\" comment", "SELECT 1;\n# c\rSELECT 2;\nSELECT 3;", SqlDialect::MySql, {"SELECT 1", "SELECT 3"}},
      {"the mariadb client drops one CR before the LF", "INSERT INTO t VALUES ('a\r\r\nb', 'c\rd');\r\n",
       SqlDialect::MySql, {"INSERT INTO t VALUES ('a\r\nb', 'c\rd')"}},
      {"a DELIMITER after a lone CR is no line of its own", "SELECT 1;\rDELIMITER //\rSELECT 2//\rSELECT 3;\n",
       SqlDialect::MySql, {"SELECT 1"}},
      {"a DELIMITER line of a CR LF file", "DELIMITER //\r\nSELECT 2//\r\nDELIMITER ;\r\nSELECT 3;\r\n",
       SqlDialect::MySql, {"SELECT 2", "SELECT 3"}},
      {"the sqlite3 shell reads a comment to the LF", "CREATE TABLE t(a);\r-- c\rINSERT INTO t VALUES (1);\r",
       SqlDialect::Sqlite, {"CREATE TABLE t(a)"}},
      {"a dot-command takes its line to the LF", ".headers on\rINSERT INTO t VALUES (9);\nSELECT 1;", SqlDialect::Sqlite,
       {"SELECT 1"}},
      {"the shell drops one CR before the LF", "SELECT 'a\r\r\nb';\r\ngo\r\n", SqlDialect::Sqlite,
       {"SELECT 'a\r\nb'"}},
      {"other dialects end a line at a lone CR", "SELECT 1 -- c\rFROM dual;", SqlDialect::Oracle,
       {"SELECT 1 \nFROM dual"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Pieces(qm::core::CutStatementText(c.text, "\n", c.dialect)), c.expected);
  }
}

// psql's variables: \set and \unset as the file says; a \gset's from the row of its query,
// the piece before it, known once it has run.
TEST(StatementFileCutter, PsqlVariablesAreTheOnesTheFileSets) {
  ExpectPieces(
      {
          {"\\set and \\unset (of one name)", {"\\set x 1", "\\set y 2", "SELECT :x;", "\\unset x y", "SELECT :x, :y;"},
           {"client: \\set x 1", "client: \\set y 2", "variable :x: SELECT :x", "client: \\unset x y",
            "variable :y: SELECT :x, :y"}},
          {"\\gset names nothing before its query runs",
           {"SELECT 1 AS one \\gset", "SELECT :one;", "SELECT * FROM t \\gset", "SELECT a + 1 FROM t \\gset"},
           {"SELECT 1 AS one ", "client: \\gset", "SELECT :one", "SELECT * FROM t ", "client: \\gset",
            "SELECT a + 1 FROM t ", "client: \\gset"}},
          // psql's parentheses hold the ";": both lines go as one statement, which fails.
          {"\\gset after an unfinished statement sends it with it",
           {"INSERT INTO t VALUES (;", "SELECT 5 AS a \\gset", "SELECT 6;"},
           {"INSERT INTO t VALUES (;\nSELECT 5 AS a ", "client: \\gset", "SELECT 6"}},
      },
      SqlDialect::PostgreSql);
  // The four lines make six pieces: 0 the first \gset, 1 the SELECT, 2 that SELECT sent again by
  // "\gset p_", 3 that \gset itself, 4 "SELECT 2 ", 5 the last \gset. A \gset that sends something
  // therefore always stands directly after the statement whose row it reads.
  const std::vector<CutStatement> cut = CutStatementFile(
      {"\\gset", "SELECT 1 AS v;", "\\gset p_", "SELECT 2 \\gset"}, "\n", SqlDialect::PostgreSql);
  ASSERT_EQ(cut.size(), 6u);
  EXPECT_EQ(cut[0].change, qm::core::PsqlChange::kNone);  // nothing sent before it: psql sends nothing
  // repeatOf is an index into cut and not a line number: piece 2 takes its text from piece 1.
  EXPECT_EQ(cut[2].repeatOf, 1);
  EXPECT_EQ(cut[3].change, qm::core::PsqlChange::kFromRow);  // after the statement sent again
  // On a \gset piece variable holds the prefix put before the column names, not a reference with a
  // colon as on a PsqlVariable piece.
  EXPECT_EQ(cut[3].variable, "p_");
  EXPECT_EQ(cut[5].change, qm::core::PsqlChange::kFromRow);
}

// A run follows psql's variables through the file as psql does, a \gset's named as the
// server names its columns (the rows given here in the order of the \gset lines; an empty
// one for a query that gave no row, or not one).
TEST(StatementFileCutter, ARunFollowsTheVariablesAGsetSetsFromItsRow) {
  // What a query hands to its \gset: the column names and, at the same index, whether the value is
  // NULL. The values themselves are left out, because marking statements depends on which names
  // are set and not on what they hold.
  struct Row {
    std::vector<AnsiString> columns;
    std::vector<bool> nulls;
  };
  struct Case {
    const char* what;
    std::vector<AnsiString> lines;
    // One entry for each \gset that has a statement to read from. In the prefix row the second
    // entry traces as: n is NULL, so the earlier "\set n 1" is undone; m is set; the reading stops
    // at "?column?", so k is never set. Hence "SELECT :n, :k" stays SQL and "SELECT :m" is marked.
    std::vector<Row> rows;
    std::vector<AnsiString> expected;
  } cases[] = {
      {"the server's names: case, a quoted name as written",
       {"SELECT CASE WHEN true THEN 5 END \\gset", "SELECT :case, :'end';", "SELECT 3 AS \"Id\" \\gset", "SELECT :id;",
        "SELECT :Id;"},
       {{{"case"}, {false}}, {{"Id"}, {false}}},
       {"SELECT CASE WHEN true THEN 5 END ", "client: \\gset", "variable :case: SELECT :case, :'end'",
        "SELECT 3 AS \"Id\" ", "client: \\gset", "SELECT :id", "variable :Id: SELECT :Id"}},
      {"a prefix; NULL unsets; psql stops at ?column? and leaves its own",
       {"\\set n 1", "SELECT 1 \\gset p_", "SELECT 1 AS \"AUTOCOMMIT\", NULL AS n, 2 AS m, 3, 4 AS k \\gset",
        "SELECT :p_1, :AUTOCOMMIT;", "SELECT :n, :k;", "SELECT :m;"},
       {{{"?column?"}, {false}}, {{"AUTOCOMMIT", "n", "m", "?column?", "k"}, {true, true, false, false, false}}},
       {"client: \\set n 1", "SELECT 1 ", "client: \\gset p_", "SELECT 1 AS \"AUTOCOMMIT\", NULL AS n, 2 AS m, 3, 4 AS k ",
        "client: \\gset", "variable :AUTOCOMMIT: SELECT :p_1, :AUTOCOMMIT", "SELECT :n, :k", "variable :m: SELECT :m"}},
      {"no row sets nothing; \\unset takes one away",
       {"SELECT 1 AS z WHERE false \\gset", "SELECT :z;", "SELECT 1 AS y \\gset", "\\unset y", "SELECT :y;"},
       {{}, {{"y"}, {false}}},
       {"SELECT 1 AS z WHERE false ", "client: \\gset", "SELECT :z", "SELECT 1 AS y ", "client: \\gset",
        "client: \\unset y", "SELECT :y"}},
      {"a query not run for its variable: every name after it may be one",
       {"SELECT 1 AS a \\gset", "SELECT :a AS b \\gset", "SELECT :b;", "SELECT 2;"},
       {{{"a"}, {false}}, {}},
       {"SELECT 1 AS a ", "client: \\gset", "variable :a: SELECT :a AS b ", "client: \\gset", "variable :b: SELECT :b",
        "SELECT 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CutStatement> cut = CutStatementFile(c.lines, "\n", SqlDialect::PostgreSql);
    // The variables live across the whole file, so one object goes through all pieces in order;
    // skipping or reordering pieces would change which later names count as set.
    qm::core::PsqlVariables variables;
    qm::core::GsetRow row;
    size_t gsets = 0;
    // An index and not a range loop, because each step looks at the piece after it and updates its
    // own piece in the list.
    for (size_t i = 0; i < cut.size(); ++i) {
      qm::core::GsetRow before;
      // The swap hands over the row made in the previous step and leaves an empty one behind. A
      // row thus lasts exactly one step, from the query to the \gset right after it, and cannot
      // reach a later \gset whose query gave none.
      std::swap(before, row);
      // This may turn a piece that was cut as SQL into a PsqlVariable piece, so it has to run
      // before the kind is read below to tell whether the statement is held back.
      qm::core::FollowPsqlVariables(cut[i], qm::core::TextOf(cut, cut[i]), before, variables, "\n");
      // A row is prepared only when the next piece is a \gset that reads one; the bound check
      // comes first because the last piece has no next.
      if (i + 1 < cut.size() && cut[i + 1].change == qm::core::PsqlChange::kFromRow) {
        // As the runner: a statement it sends gives the row; one it holds back, none.
        ASSERT_LT(gsets, c.rows.size());
        const Row& given = c.rows[gsets++];
        // Held back and gave no row are different results. A query that ran without a row sets
        // nothing, so "SELECT :z" stays SQL. A query held back for its own variable might have set
        // any name, so the "SELECT :b" after it is marked as naming one.
        row.held = cut[i].kind == CutKind::PsqlVariable;
        row.read = !row.held && !given.columns.empty();
        if (row.read) row.columns = given.columns, row.nulls = given.nulls;
      }
    }
    // Compared after the loop, since the kinds wanted here are those the run has settled and not
    // those the cut first gave.
    EXPECT_EQ(Pieces(cut), c.expected);
  }
}

// psql forms whose text or data lines are easy to take for statements.
TEST(StatementFileCutter, PsqlCopyDataAndCommandLinesAreNeverStatements) {
  // COPY data begin on the line after the one that holds the COPY's end, so "SELECT 2;" behind the
  // COPY on the same line is still a statement, and the lines up to "\." are only counted. A COPY
  // joined to another statement by "\;" takes its data whether it stands before or after it, and
  // the two remain one piece.
  ExpectPieces(
      {
          {"a COPY after \\; takes the data lines", {"(SELECT 1) \\; COPY t FROM STDIN;", "1", "2", "\\.", "SELECT 3;"},
           {"copy 2: (SELECT 1) ; COPY t FROM STDIN", "SELECT 3"}},
          {"and a COPY before \\;", {"COPY t FROM STDIN \\; SELECT 1;", "x", "\\."}, {"copy 1: COPY t FROM STDIN ; SELECT 1"}},
          {"\\\\ after a \\d command goes back to the statement", {"\\dt t \\\\ SELECT 1;"},
           {"client: \\dt t", " SELECT 1"}},
          {"\\g after a COPY's data sends it again with the data after it",
           {"COPY t FROM STDIN;", "a", "b", "\\.", "\\g", "c", "\\.", "SELECT 1;"},
           {"copy 2: COPY t FROM STDIN", "copy 1: COPY t FROM STDIN", "SELECT 1"}},
          {"the data start after the line of the COPY's \";\"", {"SELECT 1; COPY t FROM STDIN; SELECT 2;", "x", "\\."},
           {"SELECT 1", "copy 1:  COPY t FROM STDIN", " SELECT 2"}},
      },
      SqlDialect::PostgreSql);
  // Like .quit, .exit is itself listed as a client piece, and nothing after it is read.
  ExpectPieces({{"the sqlite3 shell's .exit ends the file", {"SELECT 1;", ".exit", "SELECT 2;"},
                 {"SELECT 1", "client: .exit"}}},
               SqlDialect::Sqlite);
}

// The sqlite3 shell hands the engine the lines up to one that ends a statement, and runs
// none of that group after a statement that fails.
TEST(StatementFileCutter, SqliteStatementsAreGroupedAsTheShellHandsThemOver) {
  const auto cut = qm::core::CutStatementText(
      "SELEC 1; INSERT INTO t VALUES (1);\n"
      "INSERT INTO t VALUES (3); INSERT INTO t VALUES (3.5)\n; INSERT INTO t VALUES (4);\n"
      "INSERT INTO t VALUES (5); INSERT INTO t VALUES ('x' /* c\n*/, 6);INSERT INTO t VALUES (7); -- c\n"
      "\n.headers on\nINSERT INTO t VALUES (8)",
      "\n", SqlDialect::Sqlite);
  std::vector<int> groups;
  for (const CutStatement& s : cut) groups.push_back(s.group);
  // The streamed texts show on failure how the input was cut, since a wrong cut shifts the group
  // numbers too.
  EXPECT_EQ(groups, (std::vector<int>{1, 1, 2, 2, 2, 3, 3, 3, 4})) << ::testing::PrintToString(RunTexts(cut));
  // MySQL statements are not grouped and carry 0, which is why the SQLite groups count from 1.
  for (const CutStatement& s : qm::core::CutStatementText("SELECT 1; SELECT 2;", "\n", SqlDialect::MySql))
    EXPECT_EQ(s.group, 0);
}

// Memory and time stay linear in the file: a \g holds no copy of what it sends again,
// and a variable is found without a scan of every \set before it.
TEST(StatementFileCutter, RepeatsAndVariablesCostNothingPerLine) {
  // One statement of 100,009 characters, the 8 of "SELECT '", the 100,000 x and the closing quote,
  // followed by 2,000 lines that each send it again.
  std::string file = "SELECT '" + std::string(100000, 'x') + "';\n";
  for (int i = 0; i < 2000; ++i) file += "\\g\n";
  const auto cut = qm::core::CutStatementText(file, "\n", SqlDialect::PostgreSql);
  ASSERT_EQ(cut.size(), 2001u);
  size_t held = 0;
  for (const CutStatement& s : cut) {
    // Adds up what the pieces hold themselves, before TextOf looks anything up. The full text must
    // still come out for every piece, repeats included.
    held += s.runText.size() + s.displayText.size();
    EXPECT_EQ(qm::core::TextOf(cut, s).runText.size(), 100009u);
  }
  // The file has 106,011 bytes, so the limit is 212,022: enough for one statement stored both as
  // run text and as display text, about 200,018, but far below the 200 million bytes that a copy
  // in each of the 2,001 pieces would take.
  EXPECT_LT(held, 2 * file.size());

  std::string sets, uses = "SELECT 0";
  // The names used are w0, w1 and so on while those set are v0, v1, so each lookup fails and the
  // search cannot stop early at a first match. A scan of all settings for each name would take
  // 40,000 times 40,000, or 1.6 billion, comparisons.
  for (int i = 0; i < 40000; ++i) {
    sets += "\\set v" + std::to_string(i) + " 1\n";
    uses += ", :w" + std::to_string(i);
  }
  // A steady clock, so that a change of the system time during the test cannot distort the
  // measured span.
  const auto start = std::chrono::steady_clock::now();
  const auto vars = qm::core::CutStatementText(sets + uses + ";\n", "\n", SqlDialect::PostgreSql);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
  // The 40,000 \set commands and the one SELECT, which stays plain SQL because none of its names
  // is set.
  ASSERT_EQ(vars.size(), 40001u);
  EXPECT_EQ(vars.back().kind, CutKind::Sql);

  // A run that follows a \gset's variables reads a statement sent again once.
  std::string again = "SELECT 1 AS v \\gset\nSELECT '" + std::string(1000000, 'x') + "', :v;\n";
  for (int i = 0; i < 2000; ++i) again += "\\g\n";
  std::vector<CutStatement> run = qm::core::CutStatementText(again, "\n", SqlDialect::PostgreSql);
  // The query, its \gset, the long statement and 2,000 repeats of it make 2,003 pieces.
  ASSERT_EQ(run.size(), 2003u);
  qm::core::PsqlVariables variables;
  qm::core::GsetRow row;
  // The row is filled in by hand, as if piece 0 had run and given one column v that is not NULL.
  row.read = true;
  row.columns = {"v"};
  row.nulls = {false};
  const auto followed = std::chrono::steady_clock::now();
  // Starts at the \gset, piece 1, because the row of piece 0 is already given. That sets v, piece
  // 2 is then found to name it, and the repeats have to take over that result without reading the
  // long text again.
  for (size_t i = 1; i < run.size(); ++i)
    qm::core::FollowPsqlVariables(run[i], qm::core::TextOf(run, run[i]), row, variables, "\n");
  // Read at each \g, the text would be 2,000 times a megabyte.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - followed).count(), 1.0);
  // The last repeat must be marked like the statement it repeats, reference included; otherwise a
  // fast run could simply have skipped the repeats.
  EXPECT_EQ(run.back().kind, CutKind::PsqlVariable);
  EXPECT_EQ(run.back().variable, ":v");
}

TEST(StatementFileCutter, BlankFileGivesNoStatement) {
  // No lines at all gives an empty list, not one empty statement.
  EXPECT_TRUE(CutStatementFile({}, "\n", SqlDialect::Generic).empty());
  // Blank lines and comments alone are not taken as an unterminated last statement, and a lone ";"
  // ends a statement with nothing in it, which is dropped.
  EXPECT_TRUE(CutStatementFile({"", "  ", "/* c */", "-- d", ";"}, "\n", SqlDialect::Generic).empty());
}

}  // namespace
