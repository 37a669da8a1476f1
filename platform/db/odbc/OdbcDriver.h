#pragma once
// The ODBC driver of the database layer. Only this folder includes the ODBC headers.
#include <memory>

#include "platform/db/Driver.h"

namespace qm::db {

std::shared_ptr<Driver> MakeOdbcDriver();

}  // namespace qm::db
