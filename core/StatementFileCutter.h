#pragma once
// Cuts the lines of a statement file into statements as the database's command-line
// client cuts them, and drops comments. Where a statement ends is the one rule of the
// dialect (qm::db::SqlScanner, which also reads sqlplus's "/" and "." lines and the
// sqlite3 shell's "go" and "/" lines); the clients' own commands are read here.
//
// PostgreSQL, as psql: a backslash outside quotes starts a psql command, which takes its
// arguments up to the next backslash ("\\" goes back to the statement; copy, !, help, sf,
// sv, ef and ev take the rest of the line); "\;" and "\:" are a ";" and a ":" in the
// statement; \g sends it (with nothing before it, the one sent last again), \r drops it.
// COPY ... FROM stdin and \copy ... from stdin take the data lines up to "\.". A file
// holding \if, \elif, \else or \endif is refused whole. A statement that names a psql
// variable (one psql sets, one \set in the file and not \unset) is PsqlVariable, not run.
// The \gset query itself runs; the variables a \gset sets are the columns of its row as
// the server names them, known only once it has run: a run that follows them reads the
// statements against PsqlVariables (each piece says what it changes). A "--" comment
// ends at a CR, as the server's. A file that ends inside a
// comment sends the statement with the comment, which the server refuses.
//
// SQLite, as the sqlite3 shell: a line starting with "." or "#" where a statement starts
// is the shell's; a dot-command that changes what runs or where results go is listed.
// The shell hands the engine the lines up to one that ends a statement outside any
// quote or comment, and runs none of their statements after one that fails (group).
//
// A comment dropped between two words leaves a blank, as the clients send one.
//
// MySQL, as the mariadb client: executable comments (/*! */, /*!NNNNN */, /*M! */) are kept
// as statement text, hints (/*+ */) dropped as comments; DELIMITER and \d take one word as
// the delimiter (to the next space: a tab or a CR is part of it; 15 bytes of it), a
// DELIMITER that starts a statement drops the rest of its line, after \d the line goes on
// as statement text past the new delimiter; no line break follows a line that begins
// with "delimiter"; the client's own commands (USE, SOURCE, \u ...) are listed as such, a
// backslash and a character that name none stay in the statement; before a statement's
// first text "--" is a comment whatever follows it ("---", "--x").
//
// Oracle, as sqlplus: REM[ARK] lines are comments, a PL/SQL unit holds its ";" up to a
// "/" line; a "." line ends a statement unrun (a "/" line right after runs it).
//
// Every dialect but PostgreSQL: a file that ends inside a comment is cut to an
// UnclosedComment piece, from which the client would drop the rest of the file unseen.
//
// No windows: the statement-file runner and the scheduler share it.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/db/SqlText.h"
#include "platform/rtl/AnsiString.h"

namespace qm::core {

using SqlDialect = qm::db::SqlDialect;

enum class CutKind {
  Sql,            // a statement for the server
  ClientCommand,  // a command of the command-line client (USE, \connect, SOURCE ...): not SQL
  CopyFromStdin,  // COPY ... FROM stdin with its data lines, which only psql can send
  Unsent,         // Oracle: a statement a "." line ended, which sqlplus keeps without running
  UnclosedComment,  // the rest of the file from a statement whose comment never closes
  Refused,        // the file is not run at all: psql's \if ... \endif, on the line given
  PsqlVariable,   // a statement psql would send with a variable's value in it
};

// What a psql command does to psql's variables.
enum class PsqlChange {
  kNone,
  kSets,     // \set, \getenv, \prompt: sets variable
  kUnsets,   // \unset: takes variable away
  kFromRow,  // \gset: sets one from each column of the row of the piece before it (its
             // query), their names after the prefix in variable
};

struct CutStatement {
  AnsiString runText;      // line breaks as the caller's lineBreak
  AnsiString displayText;  // line breaks as CR LF; empty for Sql, whose text ShownText gives
  int firstLine = 0;       // 1-based line of the file where the statement's text starts
  bool terminated = true;  // false for text after the last ";" of the file
  CutKind kind = CutKind::Sql;
  int dataLines = 0;       // CopyFromStdin: the data lines that followed it
  bool quits = false;      // ClientCommand: the client stops reading here (\q, QUIT); so does the cutter
  int commentLine = 0;     // UnclosedComment: the line where the comment opens
  AnsiString variable;     // PsqlVariable: the variable, as written (":v", ":'v'"); a psql
                           // command that changes one (change): its name, \gset's prefix
  PsqlChange change = PsqlChange::kNone;
  bool literalColons = false;  // psql: a ":" in it written "\:"; it names no variable
  int group = 0;           // SQLite: the lines the shell hands the engine at once; after a
                           // failing statement it runs none of the rest of them (0: none)
  int repeatOf = -1;       // psql's \g with nothing before it: the piece sent again, whose
                           // text this one has (its own is empty)
};

// The row a \gset reads: its columns' names as the server gives them, and which values
// are NULL; read when the query ran and gave one row (psql sets nothing otherwise); held
// when the query was not run for a variable in it.
struct GsetRow {
  bool read = false;
  bool held = false;
  std::vector<AnsiString> columns;
  std::vector<bool> nulls;
};

// psql's variables as psql follows them through a file: its own, those \set, \getenv and
// \prompt set and \unset takes away, and those a \gset sets from its query's row.
class PsqlVariables {
 public:
  PsqlVariables();  // psql's own
  void Set(std::string_view name);
  void Unset(std::string_view name);
  // A \gset's row: each column's name after prefix is set, or unset where the value is
  // NULL; psql leaves its own specially treated ones (AUTOCOMMIT ...) as they are and
  // stops at a name that is none (a column the server calls "?column?"). set: the names set.
  void SetFromRow(std::string_view prefix, const std::vector<AnsiString>& columns, const std::vector<bool>& nulls,
                  std::vector<AnsiString>* set);
  // Any valid name counts as set from now on: a \gset whose row is not known set some.
  void SetUnknown() {
    unknown_ = true;
    ++changes_;
  }
  bool Has(std::string_view name) const;
  // The first variable set that text names outside quotes and comments (":v", ":'v'",
  // ":\"v\""), as written, as psql would put its value there; "" when none.
  AnsiString FirstIn(std::string_view text) const;
  // The same for a piece's text, read once while the variables stay as they are (a
  // statement \g sends again and again).
  const AnsiString& FirstInPiece(const CutStatement& piece);
  // psql's names: letters, digits, "_" and other characters than ASCII.
  static bool ValidName(std::string_view name);
  static bool Hooked(std::string_view name);

 private:
  std::unordered_set<std::string> names_;
  bool unknown_ = false;
  unsigned changes_ = 0;
  const CutStatement* read_ = nullptr;  // the piece read last, at changes_ readAt_
  unsigned readAt_ = 0;
  AnsiString found_;
};

// The piece whose text s sends: s, or the one a \g sends again.
inline const CutStatement& TextOf(const std::vector<CutStatement>& cut, const CutStatement& s) {
  return s.repeatOf >= 0 ? cut[static_cast<size_t>(s.repeatOf)] : s;
}
inline CutStatement& TextOf(std::vector<CutStatement>& cut, CutStatement& s) {
  return s.repeatOf >= 0 ? cut[static_cast<size_t>(s.repeatOf)] : s;
}

// A run's reading of psql's variables at piece st of a cut (text: the piece whose text it
// sends, TextOf), where a \gset sets some: a command's change is made (a \gset's from row,
// the result of its query, the piece before it; its variable then names those it set,
// ", " between them); a statement is read against the variables set, PsqlVariable or Sql.
// lineBreak: the one the file was cut with.
void FollowPsqlVariables(CutStatement& st, const CutStatement& text, const GsetRow& row, PsqlVariables& variables,
                         const AnsiString& lineBreak);

// The piece's text as the list shows it: line breaks as CR LF (a CR before one dropped).
// lineBreak: the one the file was cut with.
AnsiString ShownText(const CutStatement& s, const AnsiString& lineBreak);

// The lines of a statement file's text as the dialect's client reads them, without their
// terminators: psql reads up to each LF, CR bytes kept; the mariadb client and the sqlite3
// shell too, but drop one CR before the LF; other dialects end a line at CR LF, LF or CR.
std::vector<std::string_view> StatementFileLines(std::string_view text, SqlDialect dialect);

// lines: the file's lines without their terminators (CP932).
std::vector<CutStatement> CutStatementFile(const std::vector<AnsiString>& lines, const AnsiString& lineBreak,
                                           SqlDialect dialect);
// The file's whole text, cut in the lines its client reads (StatementFileLines).
std::vector<CutStatement> CutStatementText(std::string_view text, const AnsiString& lineBreak, SqlDialect dialect);

}  // namespace qm::core
