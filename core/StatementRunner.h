#pragma once
// Texts the statement runner sends: the row count's statement, the pane's text as one statement, and a procedure call read from the pane.
#include <utility>
#include <vector>

#include "platform/rtl/AnsiString.h"
#include "core/SqlIdentifiers.h"
#include "platform/db/SqlText.h"
#include "platform/rtl/StringList.h"

namespace qm::core {

// A statement's lines with a blank before the first and after the last.
std::vector<AnsiString> StatementInBlanks(const std::vector<AnsiString>& statementLines);
// The row count's statement: over a statement as a derived table, or over a table
// whose name is already quoted for the driver.
std::vector<AnsiString> BuildCountOfStatement(const std::vector<AnsiString>& statementLines);
std::vector<AnsiString> BuildCountOfTable(const AnsiString& quotedTableName);

// The lines an analysed SELECT is sent as, by the main window and by a job: the lines of
// its select list, FROM part or clauses (SelectListLines, FromLines, WhereLines) as the
// user wrote them, the part set in one blank each side, without the blank lines and
// blanks before and after it; the lines inside it are kept byte for byte.
std::vector<AnsiString> WrittenLines(const std::vector<AnsiString>& part);

// The one line break between the lines of every statement sent: a line feed, as the
// engines' own clients send a statement of several lines.
inline constexpr char kStatementLineBreak[] = "\n";

// The user's lines as one text: each line without its terminator, a CR LF or CR inside a
// line made the one line break, every line followed by it. A text over lines so reaches
// the server with the same line breaks from every path.
AnsiString JoinStatementLines(const std::vector<AnsiString>& lines);

// The text sent to the server for a statement of the user's lines, on every path (the
// SQL tab, an analysed SELECT and its count, the exports, the Excel output, every job):
// the lines joined as above, then the dialect's rule for the final ";" (TextToSend).
AnsiString SentText(const std::vector<AnsiString>& lines, qm::db::SqlDialect dialect);

// Whether the user's lines end inside a comment or a quote. Such a text is sent as
// written, never rebuilt from its analysis, so that the server's error is the user's.
bool EndsOpen(const std::vector<AnsiString>& lines, qm::db::SqlDialect dialect);

// The text of one statement as its server takes it: Oracle refuses the ";" or the "/"
// line that ends a statement for sqlplus, so there the text runs to the statement's end
// (a PL/SQL unit's end being its last ";"); elsewhere it goes as it is.
AnsiString TextToSend(const AnsiString& text, qm::db::SqlDialect dialect);

// A procedure call after its EXEC/EXECUTE word: the name, then the arguments between
// parentheses, separated by commas. Blanks outside quotes are dropped; a quoted value
// keeps its blanks and commas and loses its quotes ('' inside stands for one quote).
struct ProcCall {
  AnsiString name;
  std::vector<AnsiString> args;
  bool validName = false;  // an identifier, optionally schema-qualified
};
ProcCall ParseProcCallText(const std::vector<AnsiString>& storedLines, int firstWordLine, int firstWordColumn);

}  // namespace qm::core
