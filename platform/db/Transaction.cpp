/*
 * Brackets a transaction by switching the connection's autocommit off at the start and on again
 * after the commit or rollback. The state queries below pass the question to the driver, and
 * answer "none" or false without calling Run when there is no connection.
 */
#include "platform/db/DBTables.h"

bool TDatabase::StartTransaction() {
  if (InTransaction()) throw EDatabaseError("A transaction is already active on " + databaseName_);
  // The driver's answer becomes the flag: on false no transaction counts as started, and a later
  // Commit leaves autocommit alone.
  inTransaction_ = Run([](qm::db::DriverConnection& c) { return c.SetAutoCommit(false); });
  return inTransaction_;
}

void TDatabase::Commit() {
  // Taken before the flag is cleared, since it decides whether autocommit is restored. The end is
  // sent to the driver even when it is false.
  const bool own = InTransaction();
  inTransaction_ = false;
  if (!connection_) return;
  try {
    Run([](qm::db::DriverConnection& c) { c.EndTransaction(true); });
  } catch (...) {
    // A failed commit is rolled back before autocommit returns, on connection_ directly and only
    // if the failed Run left one.
    if (own && connection_) {
      try {
        connection_->EndTransaction(false);
      } catch (const std::exception&) {
        // The commit's own error is the one to report.
      }
    }
    if (own && connection_) connection_->SetAutoCommit(true);
    throw;
  }
  if (own) Run([](qm::db::DriverConnection& c) { c.SetAutoCommit(true); });
}

void TDatabase::Rollback() {
  const bool own = InTransaction();
  inTransaction_ = false;
  if (!connection_) return;
  try {
    Run([](qm::db::DriverConnection& c) { c.EndTransaction(false); });
  } catch (...) {
    if (own && connection_) connection_->SetAutoCommit(true);
    throw;
  }
  if (own) Run([](qm::db::DriverConnection& c) { c.SetAutoCommit(true); });
}

bool TDatabase::TransactionOpen() {
  if (!connection_) return false;
  return Run([](qm::db::DriverConnection& c) { return c.TransactionOpen(); });
}

bool TDatabase::SessionHoldsTransaction() {
  if (!connection_) return false;
  return Run([](qm::db::DriverConnection& c) { return c.SessionHoldsTransaction(); });
}

qm::db::TransactionState TDatabase::StateOfTransaction() {
  if (!connection_) return qm::db::TransactionState::kNone;
  return Run([](qm::db::DriverConnection& c) { return c.StateOfTransaction(); });
}

qm::db::TransactionEnd TDatabase::TakeTransactionEnd() {
  if (!connection_) return qm::db::TransactionEnd::kNone;
  return Run([](qm::db::DriverConnection& c) { return c.TakeTransactionEnd(); });
}
