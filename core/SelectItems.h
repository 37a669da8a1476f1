#pragma once
// A SELECT's list cut into its items as spans of the user's text, read by the database
// kind's SQL scanner (qm::db::SqlScanner) as the server reads it: what is sent for an
// item is the user's characters between its boundaries.
#include <cstddef>
#include <deque>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/SqlText.h"
#include "platform/rtl/AnsiString.h"

namespace qm::core {

// A server version that keeps every versioned comment (the server's is not known).
constexpr long kEveryVersion = qm::db::kUnknownServerVersion;

// The pieces of a statement as its server reads them (SqlScanner's). On MySQL a
// versioned comment ("/*!", "/*M!", with or without its digits) that the server runs
// (qm::db::KeptByServer) gives its marks as KeptComment pieces, "/*!" with its digits and
// "*/", its text as statement text; one the server skips is one Comment piece.
class ServerPieces {
 public:
  // serverVersion as 101119 (MariaDB's) or 80036 (MySQL's); 0 or less where it is not
  // known (every comment kept). A skipped comment is read in the text given, which must
  // hold its end.
  ServerPieces(qm::db::SqlDialect dialect, long serverVersion)
      : scanner_(dialect), dialect_(dialect), version_(serverVersion > 0 ? serverVersion : kEveryVersion) {}
  qm::db::SqlScanner::Piece Next(std::string_view text, size_t pos, size_t& end) {
    const qm::db::SqlScanner::Piece p = scanner_.Next(text, pos, end);
    if (p != qm::db::SqlScanner::Piece::KeptComment || text.compare(pos, 2, "*/") == 0) return p;
    return Opened(text, pos, end);
  }
  const qm::db::SqlScanner& Scanner() const { return scanner_; }
  qm::db::SqlDialect Dialect() const { return dialect_; }
  long Version() const { return version_; }

 private:
  // A versioned comment's opening mark from pos to end: with its digits where the server
  // runs it; else the comment to where the server ends it.
  qm::db::SqlScanner::Piece Opened(std::string_view text, size_t pos, size_t& end);
  qm::db::SqlScanner scanner_;
  qm::db::SqlDialect dialect_;
  long version_;
};

// Where a part of the text is no text of what it stands in: a comment, or the mark of a
// versioned comment whose other mark stands outside it.
using TextGap = std::pair<size_t, size_t>;

// One item of a select list: offsets into the list's text.
struct SelectItemSpan {
  size_t begin = 0;  // its first character that is neither a blank nor a comment
  size_t end = 0;    // after its last such character
  // The alias, the name the server gives the column (after AS, or a name after an
  // operand), from aliasBegin to aliasEnd; npos where the item has none.
  size_t aliasBegin = std::string_view::npos;
  size_t aliasEnd = 0;
  // Where the item's text before its alias (before AS where it stands) ends; end
  // without an alias.
  size_t expressionEnd = 0;
  // In order, inside begin to end.
  std::vector<TextGap> gaps;
};

struct SelectListSpans {
  // The select modifiers before the first item (ALL, DISTINCT, PostgreSQL's DISTINCT
  // ON (...), MySQL's DISTINCTROW, HIGH_PRIORITY, STRAIGHT_JOIN, SQL_SMALL_RESULT,
  // SQL_BIG_RESULT, SQL_BUFFER_RESULT, SQL_CACHE, SQL_NO_CACHE, SQL_CALC_FOUND_ROWS, in
  // any order and case, in versioned comments the server runs too) run from 0 to here;
  // the comments and hints among them too.
  size_t modifiersEnd = 0;
  std::vector<TextGap> modifierGaps;
  std::vector<SelectItemSpan> items;
  // Where the list ends at a FROM inside a versioned comment the server runs: that
  // comment's opening mark, which a statement built from the items puts before the FROM
  // again; npos where none.
  TextGap fromMark{std::string_view::npos, std::string_view::npos};
};

// Cuts list, the text of a select list after its SELECT and before its FROM, at the
// commas the server reads (outside quotes, comments and parentheses; in a versioned
// comment it runs). A ";" or an unclosed quote or comment ends nothing: they belong to
// the item they stand in.
SelectListSpans CutSelectList(std::string_view list, qm::db::SqlDialect dialect, long serverVersion = 0);

// CutSelectList on text, what follows a SELECT up to the statement's end, read by reader
// (a new one, which reads on after the list): the list ends at the first FROM outside
// parentheses (not the one of IS [NOT] DISTINCT FROM) unless a UNION, EXCEPT, MINUS or
// INTERSECT stands there before it. from is where that FROM begins in text, npos where
// none ends the list (it then runs to the end of text).
SelectListSpans CutSelectListToFrom(std::string_view text, ServerPieces& reader, size_t& from);

// The text from begin to end of list as typed, each gap replaced by one blank (none
// where one stands already), so that no two words join where one stood; its blanks at
// both ends go.
AnsiString TextWithoutGaps(std::string_view list, size_t begin, size_t end, const std::vector<TextGap>& gaps);

// The modifiers' text (SELECT's words before its first item, hints kept) on one line.
AnsiString ModifiersText(std::string_view list, const SelectListSpans& cut);

// The texts that the written items of one list view: a copy of the list and what was
// built from it, in blocks that never move.
struct WrittenTexts {
  std::deque<AnsiString> blocks;
};

// What one item is sent as: its expression and its alias as the user wrote them. The
// texts view text, which the items of one list share; none where they view text that
// outlives them.
struct WrittenItem {
  std::string_view name, alias;  // as the item grid shows them, the alias as written
  std::string_view expression;   // the item's text before its alias (before AS), as written
  std::string_view whole;        // the item's whole text, its alias as written
  std::shared_ptr<const WrittenTexts> text = nullptr;
  std::string_view aliasName = {};  // the name the server gives the column by the alias (AliasName)
};

// The item of the span as written, and the name the grid shows it by: the expression on
// one line, outside parentheses and quotes one blank where blanks, line breaks or
// comments parted two words and none around an arithmetic operator (a + b as a+b) where
// the item holds no comparison or word operator. Its texts are its own.
WrittenItem WrittenItemOfSpan(std::string_view list, const SelectItemSpan& span, qm::db::SqlDialect dialect,
                              long serverVersion = 0);

// WrittenItemOfSpan for the items of one list, read from begin to end: their texts
// share one copy of it, and what is built for them is kept beside it. With crLf a line
// break in a text is CR LF, as the lines store it.
class WrittenItemWriter {
 public:
  WrittenItemWriter(std::string_view list, size_t begin, size_t end, qm::db::SqlDialect dialect, long serverVersion,
                    bool crLf);
  // The same for a list that is text of texts (which it does not copy then).
  WrittenItemWriter(std::shared_ptr<WrittenTexts> texts, std::string_view list, qm::db::SqlDialect dialect,
                    long serverVersion, bool crLf);
  WrittenItem Write(const SelectItemSpan& span);

 private:
  // The grid's name of an item: its expression, or a text built into out.
  std::string_view Name(std::string_view expression, AnsiString& out);
  std::string_view list_;
  size_t base_;             // where the copy begins in the list
  std::string_view copy_;   // of the list from base_ on
  qm::db::SqlDialect dialect_;
  long version_;
  bool crLf_;
  std::shared_ptr<WrittenTexts> texts_;
  AnsiString* block_;       // where built texts go; it never grows past its capacity
};

// The name the server gives a column whose alias is written so (WrittenItem::alias): a
// quoted name (MySQL and SQLite: a text too) without its quotes, a doubled quote inside
// as one and MySQL's backslash escapes read; PostgreSQL's U&"..." with its escapes read.
// Any other text as it is (a plain name keeps its case as written).
AnsiString AliasName(std::string_view alias, qm::db::SqlDialect dialect);
// The same appended to out; false (out as it was) where it is the alias itself.
bool AppendAliasName(std::string_view alias, qm::db::SqlDialect dialect, AnsiString& out);

// The text sent for an item row of the grid that shows name and alias: the written item
// it shows where one (not yet used, marked in used) shows the same name, its alias as
// written where the row's alias is that item's (as written, or as the server names the
// column: WrittenItem::aliasName); null where no written item shows that name (the row
// was typed or edited in the grid).
const WrittenItem* WrittenItemOf(const std::vector<WrittenItem>& items, std::vector<bool>& used,
                                 const AnsiString& name, const AnsiString& alias, bool& sameAlias);

// What an item row of an analysed statement is sent as, the one rule of the window's
// output, its job and the session save. Where the row shows a written item, its text as
// written: whole (its alias as written) where the row keeps the item's alias or no alias
// is wanted; else the expression (written, or the row's name), and the caller adds the
// row's alias its way (aliasToAdd).
struct ItemRowText {
  AnsiString text;
  // Where text holds the item's alias as written: the name the server gives the column.
  AnsiString aliasName;
  bool aliasToAdd = false;  // text is the expression only and an alias is wanted
  bool written = false;     // the row shows a written item
};
ItemRowText ItemRowTextOf(const std::vector<WrittenItem>& items, std::vector<bool>& used, const AnsiString& name,
                          const AnsiString& alias, bool withAlias);

}  // namespace qm::core
