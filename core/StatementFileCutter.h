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
// variable (one psql sets, one \set in the file and not \unset, or a column of a query
// \gset reads) is not run; a file whose \gset query names its columns in a way the text
// cannot tell (a "*", an expression without AS) is refused whole. The \gset query itself
// runs. A "--" comment ends at a CR, as the server's. A file that ends inside a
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
// as statement text, hints (/*+ */) dropped as comments; a DELIMITER at a line's start
// changes the delimiter (to the next space: a tab is part of it); the client's own
// commands (USE, SOURCE, \u ...) are listed as such, a backslash and a character that
// name none stay in the statement; before a statement's first text "--" is a comment
// whatever follows it ("---", "--x").
//
// Oracle, as sqlplus: REM[ARK] lines are comments, a PL/SQL unit holds its ";" up to a
// "/" line; a "." line ends a statement unrun (a "/" line right after runs it).
//
// Every dialect but PostgreSQL: a file that ends inside a comment is cut to an
// UnclosedComment piece, from which the client would drop the rest of the file unseen.
//
// No windows: the statement-file runner and the scheduler share it.
#include <string_view>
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
  Refused,        // the file is not run at all: psql's \if ... \endif, or a \gset the text
                  // cannot name the variables of (reason), on the line given
  PsqlVariable,   // a statement psql would send with a variable's value in it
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
                           // command that sets variables (\set ...): its name
  int group = 0;           // SQLite: the lines the shell hands the engine at once; after a
                           // failing statement it runs none of the rest of them (0: none)
  int repeatOf = -1;       // psql's \g with nothing before it: the piece sent again, whose
                           // text this one has (its own is empty)
  AnsiString reason;       // Refused: why, where the reason is not the line's command
};

// The piece whose text s sends: s, or the one a \g sends again.
inline const CutStatement& TextOf(const std::vector<CutStatement>& cut, const CutStatement& s) {
  return s.repeatOf >= 0 ? cut[static_cast<size_t>(s.repeatOf)] : s;
}
inline CutStatement& TextOf(std::vector<CutStatement>& cut, CutStatement& s) {
  return s.repeatOf >= 0 ? cut[static_cast<size_t>(s.repeatOf)] : s;
}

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
