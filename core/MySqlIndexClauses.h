#pragma once
// The index clauses of a MySQL table for its generated CREATE TABLE text, read from
// SHOW INDEX: PRIMARY KEY(...), UNIQUE INDEX name(...) and INDEX name(...).
#include "core/CatalogQueries.h"
#include "platform/rtl/StringList.h"

class TVekStrings;

namespace qm::core {

// Clears clauses and fills it with one clause per index in the server's order, every
// clause but the last ending in ",". A table without an index gets no clause and the
// "," that ends the last line of source (the last column line) is removed.
void BuildMySqlIndexClauses(CatalogQueries& catalog, const AnsiString& database, const AnsiString& table,
                            TStringList& clauses, TVekStrings& source);

}  // namespace qm::core
