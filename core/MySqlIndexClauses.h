#pragma once
// The index clauses of a MySQL table for its generated CREATE TABLE text, read from
// SHOW INDEX: PRIMARY KEY(...), UNIQUE INDEX name(...) and INDEX name(...), names
// between backticks.
#include "core/CatalogQueries.h"
#include <utility>
#include <vector>

#include "platform/rtl/StringList.h"

class TVekStrings;

namespace qm::core {

// Clears clauses and fills it with one clause per index in the server's order, every
// clause but the last ending in ",". A table without an index gets no clause and the
// "," that ends the last line of source (the last column line) is removed.
void BuildMySqlIndexClauses(CatalogQueries& catalog, const AnsiString& database, const AnsiString& table,
                            TStringList& clauses, TVekStrings& source);

// What SHOW FIELDS does not tell of a MySQL table: the expressions of its generated
// columns and its check constraints, from information_schema. A server without the
// check catalog has no checks.
struct MySqlTableExtras {
  std::vector<std::pair<AnsiString, AnsiString>> generated;  // column, expression
  std::vector<std::pair<AnsiString, AnsiString>> checks;     // constraint, clause
};
MySqlTableExtras QueryMySqlTableExtras(CatalogQueries& catalog, const AnsiString& database, const AnsiString& table);

}  // namespace qm::core
