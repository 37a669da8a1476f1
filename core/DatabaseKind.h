#pragma once
// The kind of database a connection's driver name tells, and the SQL dialect of that kind.
#include "platform/db/SqlText.h"
#include "platform/rtl/AnsiString.h"

namespace qm::core {

// Any driver not named below is generic; SQLite differs from it only in its dialect.
enum class DbKind { kGeneric, kOracle, kPostgres, kMySql, kSqlite };

// The kind of a driver name, upper-cased: holding "ORACLE", else "POSTGRE", else "MYSQL"
// or "MARIADB" (the MariaDB server's own driver speaks MySQL), else "SQLITE", else
// generic. Every kind decision asks this.
DbKind DatabaseKind(const AnsiString& driverName);
// The dialect every text and statement rule of a kind follows.
qm::db::SqlDialect SqlDialectOf(DbKind kind);
qm::db::SqlDialect SqlDialectOfDriver(const AnsiString& driverName);

}  // namespace qm::core
