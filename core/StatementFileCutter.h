#pragma once
// Cuts the lines of a statement file into statements as the database's command-line
// client cuts them, and drops comments. Where a statement ends is the one rule of the
// dialect (qm::db::SqlScanner): quotes, comments, and on PostgreSQL parentheses and
// routine bodies, hold their ";".
//
// PostgreSQL, as psql: a backslash outside quotes starts a psql command, which takes the
// rest of the line; COPY ... FROM stdin takes the data lines up to "\.".
//
// MySQL, as the mysql client: executable comments (/*! */, /*!NNNNN */, /*M! */) and
// hints (/*+ */) are kept as statement text; DELIMITER lines change the delimiter, and
// the client's own commands (USE, SOURCE, \u ...) are listed as such; before a
// statement's first text "--" is a comment whatever follows it ("---", "--x").
//
// Oracle, as sqlplus: a PL/SQL unit holds its ";" and ends at a line holding only "/",
// which ends any other statement too. SQLite, as its shell: a trigger's body holds its ";".
//
// No windows: the statement-file runner and the scheduler share it.
#include <vector>

#include "platform/db/SqlText.h"
#include "platform/rtl/AnsiString.h"

namespace qm::core {

using SqlDialect = qm::db::SqlDialect;

enum class CutKind {
  Sql,            // a statement for the server
  ClientCommand,  // a command of the command-line client (USE, \connect, SOURCE ...): not SQL
  CopyFromStdin,  // COPY ... FROM stdin with its data lines, which only psql can send
};

struct CutStatement {
  AnsiString runText;      // line breaks as the caller's lineBreak
  AnsiString displayText;  // line breaks as CR LF
  int firstLine = 0;       // 1-based line of the file where the statement's text starts
  bool terminated = true;  // false for text after the last ";" of the file
  CutKind kind = CutKind::Sql;
  int dataLines = 0;       // CopyFromStdin: the data lines that followed it
  bool quits = false;      // ClientCommand: the client stops reading here (\q, QUIT); so does the cutter
};

// lines: the file's lines without their terminators (CP932).
std::vector<CutStatement> CutStatementFile(const std::vector<AnsiString>& lines, const AnsiString& lineBreak,
                                           SqlDialect dialect);

}  // namespace qm::core
