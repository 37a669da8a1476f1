#pragma once
// The ODBC driver of the database layer. Only this folder includes the ODBC headers.
// The driver manager's lists are read here for every driver: which data sources there
// are, which library serves each, and a data source's own entries.
#include <memory>
#include <vector>

#include "platform/db/Driver.h"

namespace qm::db {

// The library that serves a data source, from its driver's "Driver=" file: psqlODBC's
// data sources are PostgreSQL's, MariaDB's and MySQL's Connector/ODBC's (libmaodbc,
// libmyodbc) MariaDB's, any other ODBC's.
enum class DataSourceLibrary { kOdbc, kPostgres, kMariaDb };
DataSourceLibrary LibraryOfDataSource(const AnsiString& dsn);
// The same, of a driver by its name in the driver list.
DataSourceLibrary LibraryOfDriver(const AnsiString& driverName);

// Every data source the driver manager lists, user ones first, with its driver's name.
std::vector<DataSourceDesc> ListedDataSources();

// A data source's own entry, read through the driver manager's profile functions; false
// when it sets none.
bool DataSourceEntry(const AnsiString& dsn, const char* key, AnsiString& value);

// The ODBC driver: it lists every data source but those of the libraries given, which
// drivers of their own serve.
std::shared_ptr<Driver> MakeOdbcDriver(std::vector<DataSourceLibrary> servedElsewhere = {});

}  // namespace qm::db
