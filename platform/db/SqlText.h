#pragma once
// What the layer needs to know of a statement's text before it wraps it in a statement
// of its own (a cursor, a subquery): where its text ends and whether it is one statement.
#include <cstddef>
#include <string_view>

#include "platform/rtl/AnsiString.h"

namespace qm::db {

struct StatementShape {
  // The first word outside comments, upper-cased ("" when the text starts otherwise,
  // "(" for a parenthesised query).
  AnsiString firstWord;
  // The end of the text without the blanks, comments and ";" that close it.
  size_t end = 0;
  // Nothing but blanks, comments and ";" follows the first ";" outside quotes and
  // comments; false also for a quote or comment left open.
  bool single = true;
};

// Reads CP932 text as PostgreSQL does: '...' (E'...' with backslash escapes), "...",
// $tag$...$tag$, -- and nested /* */ comments.
StatementShape ShapeOfStatement(std::string_view sql);

}  // namespace qm::db
