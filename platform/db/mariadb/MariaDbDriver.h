#pragma once
// The MariaDB and MySQL driver of the database layer, over the MariaDB client library
// (libmariadb), as the mariadb client runs statements. It serves the data sources whose
// driver in the driver manager's list is MariaDB's or MySQL's ODBC driver (libmaodbc,
// libmyodbc), reading their entries through the driver manager's profile functions.
// Only this folder includes the client library's headers.
//
// - The session's character set is utf8mb4: values reach the rows as the server's UTF-8
//   text (the row writers take UTF-8), characters CP932 lacks read back exactly, and the
//   program's CP932 text goes through the program's own conversion, which gives what a
//   cp932 session stores for every CP932 character (tested against the mariadb client).
// - Every result of a statement is read (CLIENT_MULTI_RESULTS); values are the server's
//   text (the text protocol), rows stream (mysql_use_result).
// - A streamed result holds the connection: the connection's next use first reads the
//   rest of it into the cursor's own memory, so no statement waits on another.
// - The transaction's state is the server's status after each statement; what is set for
//   the next transaction alone is the session tracker's (session_track_transaction_info).
#include <memory>

#include "platform/db/Driver.h"

namespace qm::db {

std::shared_ptr<Driver> MakeMariaDbDriver();

}  // namespace qm::db
