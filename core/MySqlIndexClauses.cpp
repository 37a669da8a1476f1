/*
 * Reads the parts of a MySQL table that its field list lacks and shapes them for a generated
 * CREATE TABLE. One function folds index rows into clauses and, when there are none, also repairs
 * the last column line of source; the other collects generated columns and checks as pairs. Both
 * read through the catalog's one query object, so a result has to be used up before the next
 * request replaces it.
 */
#include "core/MySqlIndexClauses.h"

#include "editor/VekEditSub.h"
#include "editor/VekStrings.h"

namespace qm::core {

void BuildMySqlIndexClauses(CatalogQueries& catalog, const AnsiString& database, const AnsiString& table,
                            TStringList& clauses, TVekStrings& source) {
  catalog.QueryMySqlIndexes(database, table);
  clauses.Clear();
  TQuery& q = catalog.Query();
  AnsiString clause, key;
  bool any = false;
  for (q.First(); !q.Eof(); q.Next()) {
    const AnsiString rowKey = q.Fields[2].AsString();
    const AnsiString column = MySqlIdentifier(q.Fields[4].AsString());
    // Rows of one index must stand next to each other: rows (k, a) and (k, b) grow the open clause
    // to INDEX k(a,b, and its last comma later gives way to the closing parenthesis.
    if (any && rowKey == key) {
      clause += column + ",";
      continue;
    }
    if (any) clauses.Add(clause.substr(0, clause.size() - 1) + "),");
    key = rowKey;
    if (key == "PRIMARY")
      clause = "PRIMARY KEY(" + column + ",";
    else if (q.Fields[1].AsString() != "0")
      clause = "INDEX " + MySqlIdentifier(key) + "(" + column + ",";
    else
      clause = "UNIQUE INDEX " + MySqlIdentifier(key) + "(" + column + ",";
    any = true;
  }
  if (any) {
    clauses.Add(clause.substr(0, clause.size() - 1) + ")");
    return;
  }
  // No index: the last column line loses its comma and keeps its terminator.
  const int last = source.Count() - 1;
  if (last < 0) return;
  const AnsiString& stored = source.Get(last);
  const AnsiString text = TrimLineTerminator(stored);
  if (text.empty() || text.back() != ',') return;
  const AnsiString terminator = stored.substr(text.size());
  source.Put(last, text.substr(0, text.size() - 1) + (terminator.empty() ? AnsiString("\r\n") : terminator));
}

MySqlTableExtras QueryMySqlTableExtras(CatalogQueries& catalog, const AnsiString& database, const AnsiString& table) {
  MySqlTableExtras extras;
  TQuery& q = catalog.Query();
  catalog.QueryMySqlGeneratedColumns(database, table);
  for (q.First(); !q.Eof(); q.Next()) extras.generated.emplace_back(q.Fields[0].AsString(), q.Fields[1].AsString());
  bool read = false;
  // The MariaDB form is tried first and an engine error leads to the MySQL form. When both fail,
  // read stays false and no rows are taken for checks.
  for (bool mariaDb : {true, false}) {
    try {
      catalog.QueryMySqlChecks(database, table, mariaDb);
      read = true;
      break;
    } catch (const EDBEngineError&) {
      // MySQL's CHECK_CONSTRAINTS has no TABLE_NAME; servers before 8.0.16 have none.
    }
  }
  if (read)
    for (q.First(); !q.Eof(); q.Next()) extras.checks.emplace_back(q.Fields[0].AsString(), q.Fields[1].AsString());
  q.Close();
  return extras;
}

}  // namespace qm::core
