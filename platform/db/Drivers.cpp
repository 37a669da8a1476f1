/*
 * Holds the process-wide list of database drivers and the login timeout. The list starts with the
 * PostgreSQL, MariaDB and ODBC drivers, and AddDriver appends to it, so on equal names an earlier
 * driver wins. ConnectDataSource asks each driver for its data sources and connects through the
 * first exact match.
 */
#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/db/Driver.h"
#include "platform/db/libpq/PqDriver.h"
#include "platform/db/mariadb/MariaDbDriver.h"
#include "platform/db/odbc/OdbcDriver.h"

namespace qm::db {
namespace {

std::vector<std::shared_ptr<Driver>>& List() {
  static std::vector<std::shared_ptr<Driver>> list{MakePqDriver(), MakeMariaDbDriver(),
                                                   MakeOdbcDriver({DataSourceLibrary::kPostgres, DataSourceLibrary::kMariaDb})};
  return list;
}

std::atomic<int> loginTimeout{30};

}  // namespace

// Clamped to at least 1: SetLoginTimeout(0) stores 1.
void SetLoginTimeout(int seconds) { loginTimeout = std::max(seconds, 1); }
int LoginTimeout() { return loginTimeout; }

void AddDriver(std::shared_ptr<Driver> driver) { List().push_back(std::move(driver)); }

void RemoveDriver(const Driver* driver) {
  auto& l = List();
  l.erase(std::remove_if(l.begin(), l.end(), [&](const auto& d) { return d.get() == driver; }), l.end());
}

std::vector<std::shared_ptr<Driver>> Drivers() { return List(); }

std::unique_ptr<DriverConnection> ConnectDataSource(const AnsiString& dataSource, const AnsiString& user,
                                                    const AnsiString& password) {
  // Drivers() returns a copy, so a change to the list meanwhile does not disturb this loop.
  for (const auto& d : Drivers())
    for (const auto& ds : d->DataSources())
      if (ds.name == dataSource) return d->Connect(dataSource, user, password);
  throw EDBEngineError({TDBError("IM002", 0, "Unknown alias: " + dataSource)});
}

}  // namespace qm::db
