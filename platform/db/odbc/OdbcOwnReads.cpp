// The reads a connection makes on its own terms, in a read-only transaction of its own,
// and whether the session holds a transaction open.
#include <algorithm>

#include "platform/db/SqlText.h"
#include "platform/db/ValueText.h"
#include "platform/db/odbc/OdbcInternal.h"
#include "platform/rtl/SysUtils.h"

namespace qm::db::odbc {

namespace {

// The values of one row, as CP932.
struct Collect : RowWriter {
  std::vector<BoundValue> values;
  void AddNull() override { values.push_back({}); }
  void AddText(std::string_view t) override { values.push_back({false, qm::rtl::Utf8ToCp932(t)}); }
};

}  // namespace

// The read plan: one strategy for each kind of server, read options and transaction
// state; the read functions carry it out.
//
//   server        inBlocks  readOnly  session's transaction  statement          strategy
//   other         -         -         -                      -                  kWhole
//
// PostgreSQL, MariaDB and MySQL are served by their client libraries' drivers
// (platform/db/libpq, platform/db/mariadb): every read here is read whole, and a
// read-only run runs as it is (the ODBC drivers left have no read-only transactions).
ReadStrategy PlanRead(ServerKind /*server*/, const ReadOptions& /*options*/, ReadQuestions& /*ask*/) {
  return ReadStrategy::kWhole;
}

std::unique_ptr<DriverCursor> OwnReads::Read(ReadStrategy how, const AnsiString& sql,
                                             const std::vector<BoundValue>& params) {
  switch (how) {
    case ReadStrategy::kRefusedReadOnly:
      // An open transaction cannot be made read-only for one statement: MariaDB takes the
      // setting only for the next transaction. Nothing is sent.
      throw EDBEngineError(
          {TDBError("25001", 0, "A read-only run cannot join the transaction the session holds open")});
    case ReadStrategy::kWholeReadOnly:
      BeginOwn(true);
      try {
        auto cursor = c_.Execute(sql, params);
        // The rows are the driver's now (it keeps them past the end of a transaction).
        EndOwnTransaction(false);
        return cursor;
      } catch (...) {
        EndQuietly();
        throw;
      }
    case ReadStrategy::kWhole:
      break;
  }
  return c_.Execute(sql, params);
}

// A transaction is open that the session made or the user's statements began: the
// program's own transaction (autocommit off), or one the server says is open.
bool OwnReads::InSessionTransaction(bool autocommitOff) {
  if (!c_.AutoCommit()) return true;
  return State(autocommitOff) != TransactionState::kNone;
}

// As the server tells it: no server left on this driver can say, so a transaction is
// taken as open (SQLite's is told by the connection itself, OdbcConnection::ServerState).
TransactionState OwnReads::State(bool /*autocommitOff*/) {
  return TransactionState::kOpen;
}

void OwnReads::EndOwnTransaction(bool commit) {
  if (ownTransaction_) EndOwn(commit, nullptr);
}

// Ends the transaction of the connection's own and turns autocommit back on, whatever
// fails on the way; then raises the first failure. An end that failed is followed by a
// rollback: turning autocommit on does not end every driver's transaction (MariaDB's
// stays read-only for the statements after it).
void OwnReads::EndOwn(bool commit, std::exception_ptr failure) {
  ownTransaction_ = false;
  try {
    c_.EndTransaction(commit);
  } catch (...) {
    if (!failure) failure = std::current_exception();
    try {
      c_.EndTransaction(false);
    } catch (const std::exception&) {
    }
  }
  try {
    c_.SetAutoCommit(true);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

// A transaction of Read's own around a run: ended by EndOwnTransaction. When it cannot
// be begun as asked, it is ended at once and autocommit is on again.
void OwnReads::BeginOwn(bool readOnly) {
  c_.SetAutoCommit(false);
  try {
    if (readOnly) c_.Execute("SET TRANSACTION READ ONLY", {});
  } catch (...) {
    EndOwn(false, std::current_exception());
  }
  ownTransaction_ = true;
}

void OwnReads::EndQuietly() noexcept {
  try {
    EndOwnTransaction(false);
  } catch (const std::exception&) {
    // The run's own error is the one to report.
  }
}

}  // namespace qm::db::odbc
