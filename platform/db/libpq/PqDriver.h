#pragma once
// The PostgreSQL driver of the database layer, over libpq. Only this folder includes
// libpq's headers. It serves the data sources whose ODBC driver is psqlODBC, reading
// their entries through the driver manager's profile functions.
#include <memory>

#include "platform/db/Driver.h"

namespace qm::db {

std::shared_ptr<Driver> MakePqDriver();

}  // namespace qm::db
