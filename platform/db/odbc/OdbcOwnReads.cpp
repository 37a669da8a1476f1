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
//   MySQL         no        no        -                      -                  kWhole
//   MySQL         -         yes       open                   -                  kRefusedReadOnly
//   MariaDB       yes       no        none                   pieces hold every  kPieces
//                                                            value exactly
//   MariaDB       yes       no        -                      otherwise          kWhole
//   MySQL         yes       no        -                      -                  kWhole
//   MariaDB,      -         yes       none                   -                  kWholeReadOnly
//   MySQL
//
// MariaDB reads in pieces only outside a transaction (a temporary table made inside the
// user's would be undone with it), and a read-only run reads whole: no temporary table
// can be made in a read-only transaction. Where the server refuses the temporary table
// before it computes any row, the statement is read whole, still run once.
ReadStrategy PlanRead(ServerKind server, const ReadOptions& options, ReadQuestions& ask) {
  if ((server != ServerKind::kMariaDb && server != ServerKind::kMySql) || (!options.readOnly && !options.inBlocks))
    return ReadStrategy::kWhole;
  if (options.readOnly) return ask.InSessionTransaction() ? ReadStrategy::kRefusedReadOnly : ReadStrategy::kWholeReadOnly;
  if (server == ServerKind::kMariaDb && !ask.InSessionTransaction() && ask.PiecesHoldEveryValue())
    return ReadStrategy::kPieces;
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
    case ReadStrategy::kPieces:
      break;
  }
  return c_.Execute(sql, params);
}

// A transaction is open that the session made or the user's statements began: the
// program's own transaction, START TRANSACTION or autocommit turned off on MariaDB.
bool OwnReads::InSessionTransaction(bool autocommitOff) {
  if (!c_.AutoCommit()) return true;
  return State(autocommitOff) != TransactionState::kNone;
}

// As the server tells it.
TransactionState OwnReads::State(bool autocommitOff) {
  const char* probe = autocommitOff ? "SELECT @@in_transaction = 0 AND @@autocommit = 1" : "SELECT @@in_transaction = 0";
  Collect row;
  try {
    auto cur = c_.Execute(probe, {});
    if (!cur->FetchRow(row) || row.values.empty() || row.values[0].isNull) return TransactionState::kOpen;
  } catch (const EDBEngineError& e) {
    if (e.ConnectionLost() || c_.IsDead()) throw;
    // A server that cannot say (MySQL has no @@in_transaction) is taken to hold one.
    return TransactionState::kOpen;
  }
  const AnsiString v = LowerCase(row.values[0].text);
  return v == "1" || v == "t" || v == "true" ? TransactionState::kNone : TransactionState::kOpen;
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
