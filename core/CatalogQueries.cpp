/*
 * Builds and opens the SQL that reads a database's own catalog: Oracle's USER_ views, MySQL and
 * MariaDB's SHOW statements and information_schema, and PostgreSQL's pg_indexes. The free
 * functions at the top sort a driver name into a kind of database and escape values for the text.
 * The query methods share one query and one line buffer: Start closes and clears them, Line calls
 * gather the text, and Run hands it over and opens it. Rows are then read from that same query, so
 * a new call ends the previous result. Methods that return before Run leave the query closed.
 */
#include "core/CatalogQueries.h"

#include "core/SqlIdentifiers.h"
#include "platform/rtl/SysUtils.h"

namespace qm::core {

namespace {

// Double-byte characters are copied whole: a trail byte may equal "`", "\" or "_".
AnsiString Doubled(const AnsiString& text, char quote) {
  // Each quote character is followed by a second one, so O'Brien becomes O''Brien for a single
  // quote. The enclosing quotes are left to the caller.
  AnsiString out;
  out.reserve(text.size() + 2);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    out += c;
    // The length test keeps a lead byte at the very end from reading past the text; such a byte is
    // copied alone like a plain character.
    if (qm::rtl::IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < text.size()) {
      out += text[++i];
      continue;
    }
    if (c == quote) out += c;
  }
  return out;
}

// The kind line of the object row query (USER_OBJECTS).
const char* ObjectTypeLine(const AnsiString& kind) {
  struct Entry {
    const char* kind;
    const char* line;
  };
  // Package and Package_Body need separate lines because a package and its body share one object
  // name. Here the kind is spelled with an underscore, while SourceTypeLine expects a space.
  static const Entry kLines[] = {
      {"Procedure", "  AND OBJECT_TYPE = 'PROCEDURE' "},
      {"Function", "  AND OBJECT_TYPE = 'FUNCTION' "},
      {"Package", "  AND OBJECT_TYPE = 'PACKAGE' "},
      {"Package_Body", "  AND OBJECT_TYPE = 'PACKAGE BODY' "},
      {"Synonym", "  AND OBJECT_TYPE = 'SYNONYM' "},
      {"Trigger", "  AND OBJECT_TYPE = 'TRIGGER' "},
      {"Index", "  AND OBJECT_TYPE = 'INDEX' "},
      {"Type", "  AND OBJECT_TYPE = 'TYPE' "},
      {"DB_Link", "  AND ((OBJECT_TYPE = 'DB LINK') OR (OBJECT_TYPE = 'DATABASE LINK')) "},
      {"Table", "  AND OBJECT_TYPE = 'TABLE' "},
  };
  for (const Entry& e : kLines)
    if (kind == e.kind) return e.line;
  // Null means no filter for this kind; QueryObjectInfo then matches on the name alone.
  return nullptr;
}

// The kind line of the stored-source query (USER_SOURCE).
const char* SourceTypeLine(const AnsiString& kind) {
  // Beyond giving the filter, a non-null result tells QueryObjectSource that the kind's text is
  // read from USER_SOURCE, so adding a kind here also moves it to that branch.
  if (kind == "Procedure") return "  AND TYPE = 'PROCEDURE' ";
  if (kind == "Function") return "  AND TYPE = 'FUNCTION' ";
  if (kind == "Package") return "  AND TYPE = 'PACKAGE' ";
  if (kind == "Package Body") return "  AND TYPE = 'PACKAGE BODY' ";
  if (kind == "Type") return "  AND TYPE = 'TYPE' ";
  return nullptr;
}

}  // namespace

// Matches parts of the name without regard to case, and the first match wins. MySQL and MariaDB
// share one kind, so code that must tell them apart needs a flag of its own, as QueryMySqlChecks
// has. An empty or unknown name gives kGeneric.
DbKind DatabaseKind(const AnsiString& driverName) {
  const AnsiString d = UpperCase(driverName);
  if (d.find("ORACLE") != AnsiString::npos) return DbKind::kOracle;
  if (d.find("POSTGRE") != AnsiString::npos) return DbKind::kPostgres;
  if (d.find("MYSQL") != AnsiString::npos || d.find("MARIADB") != AnsiString::npos) return DbKind::kMySql;
  if (d.find("SQLITE") != AnsiString::npos) return DbKind::kSqlite;
  return DbKind::kGeneric;
}

qm::db::SqlDialect SqlDialectOf(DbKind kind) {
  // There is no default label, so a compiler can warn when a new kind is not handled; kGeneric
  // leaves the switch for the common return.
  switch (kind) {
    case DbKind::kOracle:
      return qm::db::SqlDialect::Oracle;
    case DbKind::kPostgres:
      return qm::db::SqlDialect::PostgreSql;
    case DbKind::kMySql:
      return qm::db::SqlDialect::MySql;
    case DbKind::kSqlite:
      return qm::db::SqlDialect::Sqlite;
    case DbKind::kGeneric:
      break;
  }
  return qm::db::SqlDialect::Generic;
}

qm::db::SqlDialect SqlDialectOfDriver(const AnsiString& driverName) { return SqlDialectOf(DatabaseKind(driverName)); }

// Returns only the inside of a literal; the caller writes the quotes around it. Backslashes stay
// single, so text for MySQL, where a backslash escapes, goes through MySqlStringLiteral instead.
AnsiString SqlQuoted(const AnsiString& name) { return Doubled(name, '\''); }

// For a name used as an identifier, as after SHOW INDEX FROM. A name compared with a catalog
// column is a string and needs MySqlStringLiteral.
AnsiString MySqlIdentifier(const AnsiString& name) { return QuoteIdentifier(name, IdentifierQuote(DbKind::kMySql)); }

AnsiString MySqlStringLiteral(const AnsiString& text) {
  // Each pass doubles its own character only, so their order does not matter: a'b\c becomes
  // 'a''b\\c'. The enclosing quotes are included, so callers add none.
  return "'" + Doubled(Doubled(text, '\''), '\\') + "'";
}

AnsiString MySqlLikeLiteral(const AnsiString& name) {
  // The text is read twice by the server, first as a string literal and then as a LIKE pattern,
  // and must match the name exactly after both. For example, a_b'c becomes 'a\_b''c', where the
  // underscore no longer stands for any character.
  AnsiString out = "'";
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    // A double-byte character is taken before the tests below, since a trail byte equal to a
    // backslash or underscore would otherwise be escaped and split the character.
    if (qm::rtl::IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < name.size()) {
      out += c;
      out += name[++i];
    } else if (c == '\\')
      out += "\\\\\\\\";  // "\\" in the pattern, each backslash doubled in the literal
    else if (c == '_' || c == '%')
      out += AnsiString("\\") + c;  // the server keeps "\_" and "\%" as they are
    else if (c == '\'')
      out += "''";
    else
      out += c;
  }
  return out + "'";
}

// Must come before the first Line of a statement; without the clearing, the lines of the previous
// statement would stay in front of the new one.
void CatalogQueries::Start() {
  query_.Close();
  lines_.Clear();
}

// The text and the database are set while the query is still closed from Start, then it is opened.
// It stays open for the caller to read.
void CatalogQueries::Run(const AnsiString& database) {
  query_.SQL.Assign(lines_);
  query_.SetDatabaseName(database);
  query_.Open();
}

// The kind DBObject lists the objects of one type, with value as the type's name; other kinds look
// up one object, with value as its name. The order text is used for the list alone. select and
// order go into the statement as SQL, and only value is escaped.
void CatalogQueries::QueryObjectInfo(const AnsiString& kind, const AnsiString& database, const AnsiString& select,
                                     const AnsiString& value, const AnsiString& order) {
  Start();
  Line(" SELECT " + select + " ");
  Line("   FROM USER_OBJECTS ");
  if (kind == "DBObject") {
    Line("  WHERE OBJECT_TYPE = '" + SqlQuoted(value) + "' ");
    Line("  ORDER BY  " + order + " ");
  } else {
    Line("  WHERE OBJECT_NAME = '" + SqlQuoted(value) + "' ");
    if (const char* line = ObjectTypeLine(kind)) Line(line);
  }
  Run(database);
}

// The line is a complete statement and is sent as given, so the caller must already have escaped
// any names in it.
void CatalogQueries::OpenCatalogText(const AnsiString& database, const AnsiString& line) {
  Start();
  Line(line);
  Run(database);
}

void CatalogQueries::QueryMySqlTableStatus(const AnsiString& mode, const AnsiString& database,
                                           const AnsiString& start, const AnsiString& table) {
  Start();
  // start is the statement up to the pattern, and the quoted pattern follows it directly with no
  // space added.
  if (mode == "Mysql_Table") Line(start + MySqlLikeLiteral(table));
  Run(database);
}

// The kind decides both the catalog view and the meaning of the other arguments: name is usually
// an object's name, but a whole condition for Index, and select is usually a column list, but the
// head of the statement for MySqlTable.
void CatalogQueries::QueryObjectSource(const AnsiString& kind, const AnsiString& database, const AnsiString& select,
                                       const AnsiString& name, const AnsiString& order) {
  Start();
  // Stored source has one row per line of code, so the order text is what keeps the lines in
  // sequence.
  if (const char* typeLine = SourceTypeLine(kind)) {
    Line(" SELECT " + select + " ");
    Line("   FROM USER_SOURCE ");
    Line("  WHERE NAME = '" + SqlQuoted(name) + "' ");
    Line(typeLine);
    Line("  ORDER BY  " + order + " ");
  } else if (kind == "Table" || kind == "View") {
    Line(" SELECT " + select + " ");
    Line("   FROM USER_TAB_COLUMNS ");
    Line("  WHERE TABLE_NAME = '" + SqlQuoted(name) + "' ");
    Line("  ORDER BY  " + order + " ");
  } else if (kind == "MySqlTable") {
    Line(select + MySqlIdentifier(name));
  } else if (kind == "Synonym") {
    Line(" SELECT " + select + " ");
    Line("   FROM USER_SYNONYMS ");
    Line("  WHERE SYNONYM_NAME = '" + SqlQuoted(name) + "' ");
  } else if (kind == "Trigger") {
    Line(" SELECT " + select + " ");
    Line("   FROM USER_TRIGGERS ");
    Line("  WHERE TRIGGER_NAME = '" + SqlQuoted(name) + "' ");
  } else if (kind == "Index") {
    // name is a whole condition built by the caller.
    Line(" SELECT " + select + " ");
    // The join puts each index column beside its table column's definition. The caller's condition
    // and column list can use the aliases STC and UIC, and must where both views have the column.
    Line("   FROM USER_TAB_COLUMNS STC,USER_IND_COLUMNS UIC");
    Line("  WHERE STC.TABLE_NAME  = UIC.TABLE_NAME");
    Line("    AND STC.COLUMN_NAME = UIC.COLUMN_NAME");
    Line("    AND " + name + " ");
    Line("  ORDER BY  " + order + " ");
  } else if (kind == "IndexPostgre") {
    // The name is compared with schema and index joined by a dot, as in public.t_pkey; a bare
    // index name finds nothing. select and order are not used.
    Line(" SELECT INDEXDEF FROM PG_INDEXES WHERE SCHEMANAME||'.'||INDEXNAME = '" + SqlQuoted(name) + "' ");
  } else {
    // An unknown kind leaves the query closed and the buffer empty, rather than running an empty
    // statement.
    return;
  }
  Run(database);
}

// The block name picks the view and its name column. No order is given, as each of these lookups
// is for one named object.
void CatalogQueries::QueryObjectDetails(const AnsiString& block, const AnsiString& database, const AnsiString& select,
                                        const AnsiString& name) {
  Start();
  Line(" SELECT " + select + " ");
  if (block == "DefinitionTab_Synonym") {
    Line("   FROM USER_SYNONYMS ");
    Line("  WHERE SYNONYM_NAME = '" + SqlQuoted(name) + "' ");
  } else if (block == "DefinitionTab_Trigger") {
    Line("   FROM USER_TRIGGERS ");
    Line("  WHERE TRIGGER_NAME = '" + SqlQuoted(name) + "' ");
  } else if (block == "DefinitionTab_DB_Link") {
    Line("   FROM USER_DB_LINKS ");
    Line("  WHERE DB_LINK = '" + SqlQuoted(name) + "' ");
  } else if (block == "DefinitionTab_Index") {
    Line("   FROM USER_INDEXES ");
    Line("  WHERE INDEX_NAME = '" + SqlQuoted(name) + "' ");
  }
  Run(database);
}

void CatalogQueries::QueryPrimaryKey(const AnsiString& mode, const AnsiString& database, const AnsiString& select,
                                     const AnsiString& table, const AnsiString& order) {
  Start();
  // The check comes after Start, so another mode still closes the previous result and no old rows
  // remain to be read.
  if (mode != "Table_Primary") return;
  Line(" SELECT " + select + " ");
  Line("   FROM USER_CONSTRAINTS  A, ");
  Line("        USER_CONS_COLUMNS B ");
  // The constraint's type is in A and its columns are in B, so a key of two columns gives two
  // rows. Columns found in both views need the prefix A or B in select and order.
  Line("  WHERE A.TABLE_NAME = B.TABLE_NAME ");
  Line("    AND A.CONSTRAINT_NAME = B.CONSTRAINT_NAME ");
  Line("    AND A.CONSTRAINT_TYPE = 'P' ");
  Line("    AND B.TABLE_NAME = '" + SqlQuoted(table) + "' ");
  Line("  ORDER BY  " + order + " ");
  Run(database);
}

void CatalogQueries::QueryForeignKeys(const AnsiString& mode, const AnsiString& database, const AnsiString& select,
                                      const AnsiString& table, const AnsiString& order) {
  Start();
  if (mode != "Table_Foreign") return;
  // Escaped once because the name goes into two subqueries, which must filter on the same table.
  const AnsiString t = SqlQuoted(table);
  Line("   SELECT " + select + " ");
  Line("     FROM ");
  // Y holds the referring columns of this table's foreign keys, one row per column, with the name
  // of the key each refers to.
  Line("         (SELECT B.CONSTRAINT_NAME, ");
  Line("                 B.COLUMN_NAME, ");
  Line("                 A.R_CONSTRAINT_NAME, ");
  Line("                 B.POSITION, ");
  Line("                 A.DELETE_RULE ");
  Line("            FROM USER_CONSTRAINTS A, ");
  Line("                 USER_CONS_COLUMNS B ");
  Line("           WHERE A.OWNER = B.OWNER ");
  Line("             AND A.TABLE_NAME = B.TABLE_NAME ");
  Line("             AND A.CONSTRAINT_NAME = B.CONSTRAINT_NAME ");
  Line("             AND A.CONSTRAINT_TYPE = 'R' ");
  Line("             AND B.TABLE_NAME = '" + t + "' ");
  Line("        /*ORDER BY B.CONSTRAINT_NAME,B.POSITION*/) Y, ");
  // Z holds the columns of the keys referred to. select and order can reach only what Y and Z
  // expose.
  Line("         (SELECT C.TABLE_NAME, ");
  Line("                 C.CONSTRAINT_NAME, ");
  Line("                 C.COLUMN_NAME     , ");
  Line("                 C.POSITION ");
  Line("            FROM USER_CONS_COLUMNS C, ");
  // DISTINCT matters because the join gives a row per column, and several foreign keys may refer
  // to one key; repeated names would multiply the rows of Z.
  Line("                 (SELECT DISTINCT(D.R_CONSTRAINT_NAME) ");
  Line("                    FROM USER_CONSTRAINTS  D, ");
  Line("                         USER_CONS_COLUMNS E ");
  Line("                   WHERE D.OWNER           = E.OWNER ");
  Line("                     AND D.TABLE_NAME      = E.TABLE_NAME ");
  Line("                     AND D.CONSTRAINT_NAME = E.CONSTRAINT_NAME ");
  Line("                     AND D.CONSTRAINT_TYPE = 'R' ");
  Line("                     AND E.TABLE_NAME      = '" + t + "' ) F ");
  Line("           WHERE C.CONSTRAINT_NAME = F.R_CONSTRAINT_NAME ");
  Line("          /*ORDER BY F.R_CONSTRAINT_NAME,C.POSITION*/) Z ");
  Line("      WHERE Y.R_CONSTRAINT_NAME = Z.CONSTRAINT_NAME ");
  // Pairs the columns by place in the key: for (a, b) referring to (x, y), a meets x and b meets
  // y. Without this line the two columns would give four rows.
  Line("        AND Y.POSITION          = Z.POSITION ");
  Line("   ORDER BY  " + order + " ");
  Run(database);
}

// The mode adds the constraint type and the sorting to a common join. In both modes order is
// prefixed with A., so it must begin with a plain column name of USER_CONSTRAINTS.
void CatalogQueries::QueryTableConstraints(const AnsiString& mode, const AnsiString& database,
                                           const AnsiString& select, const AnsiString& table,
                                           const AnsiString& order) {
  Start();
  Line("   SELECT " + select + " ");
  Line("     FROM USER_CONSTRAINTS A, ");
  Line("          USER_CONS_COLUMNS B ");
  Line("    WHERE B.TABLE_NAME      = '" + SqlQuoted(table) + "' ");
  Line("      AND A.OWNER           = B.OWNER ");
  Line("      AND A.TABLE_NAME      = B.TABLE_NAME ");
  Line("      AND A.CONSTRAINT_NAME = B.CONSTRAINT_NAME ");
  if (mode == "Table_Check") {
    // Oracle also stores NOT NULL conditions as type C, so they come back among the checks.
    Line("      AND A.CONSTRAINT_TYPE = 'C' ");
    Line(" ORDER BY  A." + order + " ");
  } else if (mode == "Table_Unique") {
    Line("      AND A.CONSTRAINT_TYPE = 'U' ");
    // The position as second sort key keeps the columns of a multi-column constraint in their
    // declared order.
    Line(" ORDER BY  A." + order + " ,B.POSITION");
  }
  Run(database);
}

// The view name is compared as given, with no change of case, so it must match the catalog's
// spelling.
void CatalogQueries::QueryViewText(const AnsiString& mode, const AnsiString& database, const AnsiString& select,
                                   const AnsiString& view) {
  Start();
  if (mode != "View_Origin") return;
  Line("   SELECT " + select + " ");
  Line("     FROM USER_VIEWS ");
  Line("    WHERE VIEW_NAME  = '" + SqlQuoted(view) + "' ");
  Run(database);
}

// Adds a further AND condition, so it must follow the WHERE line. Another kind adds nothing, and
// the errors of every object type with that name are then included.
void CatalogQueries::ErrorKindLine(const AnsiString& kind) {
  if (kind == "Procedure") Line("  AND TYPE = 'PROCEDURE' ");
  else if (kind == "Function") Line("  AND TYPE = 'FUNCTION' ");
  else if (kind == "Package") Line("  AND TYPE = 'PACKAGE' ");
  else if (kind == "Package Body") Line("  AND TYPE = 'PACKAGE BODY' ");
}

// table is the name of the view or table holding the errors and goes in unquoted; it must have the
// columns NAME and TYPE for the filters used here.
void CatalogQueries::QueryErrors(const AnsiString& kind, const AnsiString& database, const AnsiString& table,
                                 const AnsiString& select, const AnsiString& name) {
  Start();
  Line(" SELECT " + select + " ");
  Line("        FROM " + table + " ");
  Line("       WHERE NAME = '" + SqlQuoted(name) + "' ");
  ErrorKindLine(kind);
  Run(database);
}

// Filters exactly as QueryErrors does; what the rows contain depends on the caller's select.
void CatalogQueries::QueryErrorPositions(const AnsiString& kind, const AnsiString& database, const AnsiString& table,
                                         const AnsiString& select, const AnsiString& name) {
  Start();
  Line("   SELECT " + select + " ");
  Line("     FROM " + table + " ");
  Line("    WHERE NAME = '" + SqlQuoted(name) + "' ");
  ErrorKindLine(kind);
  Run(database);
}

// Uses the same filters as QueryErrors, so for equal arguments it counts the rows that method
// would return.
int CatalogQueries::CountErrors(const AnsiString& database, const AnsiString& table, const AnsiString& name,
                                const AnsiString& kind) {
  Start();
  Line(" SELECT COUNT(*)          ");
  Line("        FROM " + table + " ");
  Line("       WHERE NAME = '" + SqlQuoted(name) + "' ");
  ErrorKindLine(kind);
  Run(database);
  // COUNT without grouping gives exactly one row, with 0 when nothing matches, so there is a first
  // row to read. The query is left open afterwards.
  query_.First();
  return query_.Fields[0].AsInteger();
}

void CatalogQueries::QueryMySqlIndexes(const AnsiString& database, const AnsiString& table) {
  Start();
  Line("SHOW INDEX FROM " + MySqlIdentifier(table) + " ");
  Run(database);
}

void CatalogQueries::QueryMySqlGeneratedColumns(const AnsiString& database, const AnsiString& table) {
  Start();
  Line("SELECT COLUMN_NAME, GENERATION_EXPRESSION FROM information_schema.COLUMNS ");
  // DATABASE() limits the rows to the connection's current schema, since a table of the same name
  // may exist in others.
  Line(" WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = " + MySqlStringLiteral(table) + " ");
  // Ordinary columns may carry NULL or an empty string here depending on the server, so both are
  // excluded.
  Line("   AND GENERATION_EXPRESSION IS NOT NULL AND GENERATION_EXPRESSION <> '' ORDER BY ORDINAL_POSITION");
  Run(database);
}

// mariaDb must match the server, because the two catalogs differ. Both forms return the name and
// the clause in the same order, so the caller can read them alike.
void CatalogQueries::QueryMySqlChecks(const AnsiString& database, const AnsiString& table, bool mariaDb) {
  Start();
  if (mariaDb) {
    // MariaDB names a check's table in CHECK_CONSTRAINTS; its names are per table.
    Line("SELECT CONSTRAINT_NAME, CHECK_CLAUSE FROM information_schema.CHECK_CONSTRAINTS ");
    Line(" WHERE CONSTRAINT_SCHEMA = DATABASE() AND TABLE_NAME = " + MySqlStringLiteral(table) + " ");
    Line(" ORDER BY CONSTRAINT_NAME");
  } else {
    // MySQL's CHECK_CONSTRAINTS has no table column, so the table is found through
    // TABLE_CONSTRAINTS. Joining on schema and name is enough because check names are unique
    // within a MySQL schema.
    Line("SELECT c.CONSTRAINT_NAME, c.CHECK_CLAUSE FROM information_schema.TABLE_CONSTRAINTS t ");
    Line("  JOIN information_schema.CHECK_CONSTRAINTS c ");
    Line("    ON c.CONSTRAINT_SCHEMA = t.CONSTRAINT_SCHEMA AND c.CONSTRAINT_NAME = t.CONSTRAINT_NAME ");
    Line(" WHERE t.TABLE_SCHEMA = DATABASE() AND t.TABLE_NAME = " + MySqlStringLiteral(table) + " ");
    Line("   AND t.CONSTRAINT_TYPE = 'CHECK' ORDER BY c.CONSTRAINT_NAME");
  }
  Run(database);
}

}  // namespace qm::core
