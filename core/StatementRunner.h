#pragma once
// Texts the statement runner sends: the row count's statement, the pane's text as one statement, and a procedure call read from the pane.
#include <utility>
#include <vector>

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/StringList.h"

namespace qm::core {

// The row count's statement: over a statement as a derived table, or over a table
// whose name is already quoted for the driver.
std::vector<AnsiString> BuildCountOfStatement(const std::vector<AnsiString>& statementLines);
std::vector<AnsiString> BuildCountOfTable(const AnsiString& quotedTableName);

// The schema and the table of a table name from the tree. PostgreSQL's nodes read
// "schema.table" and are split at the first "."; every other kind's name is one whole
// name (a "." in it is part of it).
struct TableName {
  AnsiString schema;
  AnsiString table;
};
TableName SplitTableName(const AnsiString& databaseKind, const AnsiString& name);
// A table name from the tree as SQL: schema and table quoted as identifiers of the kind
// (backticks for MySQL, double quotes elsewhere; a quote inside is doubled).
AnsiString QuoteTableName(const AnsiString& databaseKind, const AnsiString& name);

// Every stored line without its terminator, each followed by lineBreak.
AnsiString JoinPaneText(const std::vector<AnsiString>& storedLines, const AnsiString& lineBreak);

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
