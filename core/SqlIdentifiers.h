#pragma once
// Names from a catalog, a grid cell or a file as SQL: identifiers quoted for the
// database kind, and the table names of the tree and of session files.
#include <vector>

#include "core/DatabaseKind.h"
#include "platform/db/Identifiers.h"
#include "platform/rtl/AnsiString.h"

namespace qm::core {

// The schema and the table of a table name from the tree. PostgreSQL's nodes read
// "schema.table" and are split at the first "." (qm::db::SplitQualifiedName, as TTable
// splits such a name); every other kind's name is one whole name (a "." in it is part
// of it).
using qm::db::TableName;
TableName SplitTableName(DbKind databaseKind, const AnsiString& name);
// A table name from the tree as SQL: schema and table quoted as identifiers of the kind
// (backticks for MySQL, double quotes elsewhere; a quote inside is doubled).
AnsiString QuoteTableName(DbKind databaseKind, const AnsiString& name);

// Every name from a catalog, a grid cell or a file goes into SQL through these.
// The identifier quote of a database kind: a backtick for MySQL, a double quote elsewhere.
AnsiString IdentifierQuote(DbKind databaseKind);
// name between the quote text, a quote inside doubled; unchanged when the quote is empty
// or a blank. The platform's one routine, which TTable quotes with too.
using qm::db::QuoteIdentifier;
// A column of a table as a select-list item: the name quoted for the kind; "*" stays
// all columns.
AnsiString ColumnItem(DbKind databaseKind, const AnsiString& name);
// An item of the select list of a table picked in the tree: one of the table's columns
// (its catalog names, when known) is quoted for the kind; other text typed in its place
// is the user's expression and stays as it is. Without the columns every item is taken
// for a column (ColumnItem).
AnsiString TableItem(DbKind databaseKind, const AnsiString& item, const std::vector<AnsiString>* columns);
// An identifier between matching double quotes or backticks without them, a doubled
// quote inside taken as one; any other text as it is.
AnsiString UnquoteIdentifier(const AnsiString& text);

// An alias of an analysed item as a select list names its column again: a quoted one as
// it is; a plain name (ASCII letters, digits, "_") unquoted on PostgreSQL and Oracle,
// which fold it as they folded the user's; any other quoted for the kind.
AnsiString SelectAlias(DbKind databaseKind, const AnsiString& alias);

// The import table of a session file (CSVTABLENAME). Written as "schema.table" (PostgreSQL)
// or the whole name, as the tree names it, where reading that back gives the same
// parts; else each part between double quotes ("s"."a.b", a quote inside doubled).
// Read: that quoted form, or else the tree's form (SplitTableName), which is how
// files written before are read.
AnsiString StoredTableName(DbKind databaseKind, const TableName& name);
TableName ReadStoredTableName(DbKind databaseKind, const AnsiString& text);

}  // namespace qm::core
