#pragma once
// Classifies a statement and splits a SELECT's list into items (physical name, alias)
// for the column-analysis grid, reading it through the one SQL scanner. Shared by the main
// window's run command and the scheduler, each with its own grid and result holder.
#include <string_view>
#include <vector>

#include "core/SelectItems.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/StringList.h"

namespace qm::core {

// The column-analysis grid as the analyser sees it: row r (from 1) is one item,
// column 0 the row number, 1 the physical name, 2 the alias.
class AnalyzeGridPort {
 public:
  virtual ~AnalyzeGridPort() = default;
  virtual AnsiString Cell(int col, int row) const = 0;
  virtual void SetCell(int col, int row, const AnsiString& text) = 0;
  // SetCell that may take the text's storage.
  virtual void TakeCell(int col, int row, AnsiString&& text) { SetCell(col, row, text); }
  // SetCell of a text viewed elsewhere.
  virtual void SetCellText(int col, int row, std::string_view text) { SetCell(col, row, AnsiString(text)); }
  virtual int RowCount() const = 0;
  virtual void SetRowCount(int rows) = 0;
  // One fixed row and column; columns 0 to 2 of every row emptied; two rows; titles in row 0.
  virtual void Clear() = 0;
};

// Statement kinds.
enum : int { kOtherStatement = 0, kSelectStatement = 1, kProcedureCall = 2, kShowStatement = 4 };

// Where the main window's statement came from (SqlTextState): nothing, or an analysed
// SELECT that failed to open; a table, view or synonym picked in the tree; another node
// picked or a file loaded; an analysed SELECT opened (or put in by the condition editor);
// a statement the SQL tab ran whole, as written (no select list to cut).
enum : int { kSqlTextNone = 0, kSqlTextTable = 1, kSqlTextNode = 2, kSqlTextSelect = 3, kSqlTextWhole = 4 };

// Everything one analysis leaves behind.
struct AnalyzedStatement {
  int StatementKind = kOtherStatement;
  AnsiString SelectText;
  int FirstWordLine = 0, FirstWordColumn = 0;
  int SelectLine = -1, SelectColumn = -1;
  int FromLine = -1, FromColumn = -1;
  int WhereLine = -1, WhereColumn = -1;
  int AnalyzeItemCount = 0;
  TStringList SelectListLines, FromLines, WhereLines;
  // Text other than blanks and comments follows the ";" that ends the first statement,
  // where the database kind's rule ends it (qm::db::ShapeOfStatement): the lines hold more
  // than one statement, which is no SELECT to build on (StatementKind kOtherStatement).
  // Whatever the kind, the FROM and WHERE lines end before that ";".
  bool MoreStatements = false;
  // A SELECT's items as the user wrote them, one for each row of the grid, in its order.
  std::vector<WrittenItem> WrittenItems;
  // The opening mark of the versioned comment the FROM stands in, where the server runs
  // one there ("/*!101119"): a statement built from the items puts it before the FROM
  // lines, so that the comment is one again; empty where none.
  AnsiString FromMark;
};

// Where a window keeps what one analysis leaves behind: its own fields, under its own names.
struct AnalysisFields {
  int& statementKind;
  AnsiString& selectText;
  int& firstWordLine;
  int& firstWordColumn;
  int& selectLine;
  int& selectColumn;
  int& fromLine;
  int& fromColumn;
  int& whereLine;
  int& whereColumn;
  int& itemCount;
  bool& moreStatements;
  TStringList& selectListLines;
  TStringList& fromLines;
  TStringList& whereLines;
  std::vector<WrittenItem>* writtenItems = nullptr;
  AnsiString* fromMark = nullptr;
};

// Copies an analysis into a window's fields (an AnalyzedStatement{} empties them).
void HandOverAnalysis(const AnalyzedStatement& st, const AnalysisFields& to);

// Whole-word keyword tests: "Y" when the word equals the keyword, ignoring case
// (a–z folded on single-byte characters only), else "N". The tests of SELECT, SHOW and
// EXEC/EXECUTE also set the holder's statement kind on "Y".
AnsiString IsSelectWord(const AnsiString& word, AnalyzedStatement& st);
AnsiString IsShowWord(const AnsiString& word, AnalyzedStatement& st);
AnsiString IsExecuteWord(const AnsiString& word, AnalyzedStatement& st);
AnsiString IsFromWord(const AnsiString& word);
AnsiString IsWhereWord(const AnsiString& word);
AnsiString IsDistinctWord(const AnsiString& word);
AnsiString IsAllWord(const AnsiString& word);
AnsiString IsUnionWord(const AnsiString& word);
AnsiString IsExceptWord(const AnsiString& word);
AnsiString IsMinusWord(const AnsiString& word);
AnsiString IsIntersectWord(const AnsiString& word);
AnsiString IsCaseWord(const AnsiString& word);

// n blanks; empty for n <= 0.
AnsiString Spaces(int n);

// Appends text to one grid cell, numbers the row and counts the item.
void AppendAnalyzeCell(AnalyzeGridPort& grid, AnalyzedStatement& st, const AnsiString& text, int col, int row);

// Analyses the lines as a line store holds them (each with its CR LF or NUL NUL
// terminator), read once as the server reads them. driverName decides the database
// kind's reading (quotes, comments, hints, where the statement ends); serverVersion
// (MariaDB's, as 101119; 0 where not known: every versioned comment kept) which
// versioned comments the server runs.
void AnalyzeSelect(const std::vector<AnsiString>& storedLines, const AnsiString& driverName, AnalyzeGridPort& grid,
                   AnalyzedStatement& st, long serverVersion = 0);

// The lines (as AnalyzeSelect takes them), which it analysed as statementKind, are one
// query that the analysis gives no select list of but that reads rows as the main window
// runs it: a SELECT without FROM, a WITH query, a parenthesised first SELECT or VALUES. Where it
// begins and whether another statement follows are the database kind's rule
// (qm::db::ShapeOfStatement).
bool IsUnsplitQuery(const std::vector<AnsiString>& storedLines, const AnsiString& driverName, int statementKind);

// Gives every alias (column 2) without its quotes: the alias of a row that shows the
// written item of its analysis (items, row r item r - 1) as the server names the column
// (WrittenItem::aliasName), which it keeps when it shows that already; any other, a whole
// quoted identifier as its name (UnquoteIdentifier), else one double quote off each end.
// False, or true when an exception stopped the walk.
bool UnquoteAliases(AnalyzeGridPort& grid, const std::vector<WrittenItem>* items = nullptr);

}  // namespace qm::core
