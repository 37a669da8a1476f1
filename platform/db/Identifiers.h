#pragma once
// Names the program puts into SQL: an identifier between the driver's quote, and a table
// name with the schema it is qualified with. The one quoting and the one split of the
// program; the core's table names of the tree are built on them.
#include "platform/rtl/AnsiString.h"

namespace qm::db {

// A table and its schema (none when empty).
struct TableName {
  AnsiString schema;
  AnsiString table;
};

// name between the quote text, a quote inside doubled (a trail byte equal to it is no
// quote); unchanged when the quote is empty or a blank. A name that ends in the first byte
// of a double-byte character is refused (EDatabaseError naming it): that byte would take
// the closing quote, or whatever follows, for its second.
AnsiString QuoteIdentifier(const AnsiString& name, const AnsiString& quote);

// "schema.table" split at its first "." (the table keeps any further one); a name
// without one is the table alone.
TableName SplitQualifiedName(const AnsiString& name);

// The schema and the table each quoted, joined by "."; the table alone without a schema.
AnsiString QuoteQualifiedName(const TableName& name, const AnsiString& quote);

}  // namespace qm::db
