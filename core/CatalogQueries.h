#pragma once
// The catalog statements behind the Definition and Source texts: Oracle data-dictionary
// views, the PostgreSQL index view and the MySQL SHOW statements. Each routine closes the
// query, builds its statement line by line in the given line list, hands the lines to the
// query, points it at the database and opens it. A query holds one result at a time, so
// callers read the rows before the next routine runs on the same query.
#include "core/DatabaseKind.h"
#include "platform/db/DBTables.h"
#include "platform/db/SqlText.h"
#include "platform/rtl/StringList.h"

namespace qm::core {

// A name put between single quotes: every single quote doubled.
AnsiString SqlQuoted(const AnsiString& name);
// A MySQL identifier between backticks, backticks doubled.
AnsiString MySqlIdentifier(const AnsiString& name);
// A MySQL string literal: between single quotes, single quotes and backslashes doubled.
AnsiString MySqlStringLiteral(const AnsiString& text);
// A MySQL LIKE pattern that matches the name only, as a quoted literal: "\" "_" and "%"
// are escaped with "\", single quotes doubled.
AnsiString MySqlLikeLiteral(const AnsiString& name);

// The query one catalog routine runs on and the line list its statement is built in.
class CatalogQueries {
 public:
  CatalogQueries(TQuery& query, TStringList& lines) : query_(query), lines_(lines) {}

  // USER_OBJECTS: kind "DBObject" lists one object type (value) ordered by order;
  // any other kind selects the row(s) of the object named value.
  void QueryObjectInfo(const AnsiString& kind, const AnsiString& database, const AnsiString& select,
                       const AnsiString& value, const AnsiString& order = AnsiString());
  // The one line is the whole statement.
  void OpenCatalogText(const AnsiString& database, const AnsiString& line);
  // Mode "Mysql_Table": start + the LIKE literal of the table; any other mode opens an
  // empty statement (which fails).
  void QueryMySqlTableStatus(const AnsiString& mode, const AnsiString& database, const AnsiString& start,
                             const AnsiString& table);
  // Source rows by kind (USER_SOURCE, USER_TAB_COLUMNS, USER_SYNONYMS, USER_TRIGGERS, the
  // index columns, PG_INDEXES, SHOW FIELDS); an unknown kind leaves the query closed.
  // For "Index" name is a whole condition.
  void QueryObjectSource(const AnsiString& kind, const AnsiString& database, const AnsiString& select,
                         const AnsiString& name, const AnsiString& order = AnsiString());
  // Detail rows of a synonym, trigger, database link or index, by block name.
  void QueryObjectDetails(const AnsiString& block, const AnsiString& database, const AnsiString& select,
                          const AnsiString& name);
  void QueryPrimaryKey(const AnsiString& mode, const AnsiString& database, const AnsiString& select,
                       const AnsiString& table, const AnsiString& order);
  void QueryForeignKeys(const AnsiString& mode, const AnsiString& database, const AnsiString& select,
                        const AnsiString& table, const AnsiString& order);
  // Mode "Table_Check" or "Table_Unique"; any other mode has no type line and no order.
  void QueryTableConstraints(const AnsiString& mode, const AnsiString& database, const AnsiString& select,
                             const AnsiString& table, const AnsiString& order);
  void QueryViewText(const AnsiString& mode, const AnsiString& database, const AnsiString& select,
                     const AnsiString& view);
  // Compile errors (table is the catalog view, USER_ERRORS).
  void QueryErrors(const AnsiString& kind, const AnsiString& database, const AnsiString& table,
                   const AnsiString& select, const AnsiString& name);
  void QueryErrorPositions(const AnsiString& kind, const AnsiString& database, const AnsiString& table,
                           const AnsiString& select, const AnsiString& name);
  // The number of error rows (the first field of the first row).
  int CountErrors(const AnsiString& database, const AnsiString& table, const AnsiString& name,
                  const AnsiString& kind);
  // "SHOW INDEX FROM `table` ".
  void QueryMySqlIndexes(const AnsiString& database, const AnsiString& table);
  // information_schema: the generated columns of a MySQL table (name, expression, in
  // column order), and its check constraints (name, clause).
  void QueryMySqlGeneratedColumns(const AnsiString& database, const AnsiString& table);
  void QueryMySqlChecks(const AnsiString& database, const AnsiString& table, bool mariaDb);

  TQuery& Query() { return query_; }

 private:
  // Closes the query and empties the line list.
  void Start();
  void Line(const AnsiString& text) { lines_.Add(text); }
  void Run(const AnsiString& database);
  void ErrorKindLine(const AnsiString& kind);

  TQuery& query_;
  TStringList& lines_;
};

}  // namespace qm::core
