#pragma once
// A SELECT's list cut into its items as spans of the user's text, read by the database
// kind's SQL scanner (qm::db::SqlScanner): what is sent for an item is the user's
// characters between its boundaries.
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/db/SqlText.h"
#include "platform/rtl/AnsiString.h"

namespace qm::core {

// One item of a select list: offsets into the list's text.
struct SelectItemSpan {
  size_t begin = 0;  // its first character that is neither a blank nor a comment
  size_t end = 0;    // after its last such character
  // The last piece of the item (an alias, where it has one) and, where the word AS
  // stands before it, that word; npos where the item is one piece.
  size_t lastBegin = std::string_view::npos;
  size_t asBegin = std::string_view::npos;
  // Where the item's text before its last piece ends (before AS where it stands).
  size_t beforeLastEnd = 0;
};

struct SelectListSpans {
  // The select modifiers before the first item (ALL, DISTINCT, PostgreSQL's DISTINCT
  // ON (...), MySQL's DISTINCTROW, HIGH_PRIORITY, STRAIGHT_JOIN, SQL_SMALL_RESULT,
  // SQL_BIG_RESULT, SQL_BUFFER_RESULT, SQL_CACHE, SQL_NO_CACHE, SQL_CALC_FOUND_ROWS, in
  // any order and case) run from 0 to here; the comments and hints among them too.
  size_t modifiersEnd = 0;
  std::vector<SelectItemSpan> items;
};

// Cuts list, the text of a select list after its SELECT and before its FROM, at the
// commas outside quotes, comments and parentheses. A ";" or an unclosed quote or comment
// ends nothing: they belong to the item they stand in.
SelectListSpans CutSelectList(std::string_view list, qm::db::SqlDialect dialect);

// The characters from begin to end of text as typed, each comment (not MySQL's
// executable comments, whose text the server runs) replaced by one blank, so that no
// two words join where one stood.
AnsiString TextWithoutComments(std::string_view text, size_t begin, size_t end, qm::db::SqlDialect dialect);

// What one item is sent as: its expression and its alias as the user wrote them.
struct WrittenItem {
  AnsiString name, alias;  // as the item grid shows them
  AnsiString expression;   // the item's text before its alias (before AS), as written
  AnsiString whole;        // the item's whole text, its alias as written
};

// The text sent for an item row of the grid that shows name and alias: the written item
// it shows where one (not yet used, marked in used) shows the same name, its alias as
// written where the row's alias is that item's (quoted or not); null where no written
// item shows that name (the row was typed or edited in the grid).
const WrittenItem* WrittenItemOf(const std::vector<WrittenItem>& items, std::vector<bool>& used,
                                 const AnsiString& name, const AnsiString& alias, bool& sameAlias);

}  // namespace qm::core
