// The reads a connection makes on its own terms: through a cursor of its own, a block of
// rows at a time, and in a read-only transaction of its own; and whether the session
// holds a transaction open.
#include <algorithm>

#include "platform/db/SqlText.h"
#include "platform/db/ValueText.h"
#include "platform/db/odbc/OdbcInternal.h"
#include "platform/rtl/SysUtils.h"

namespace qm::db::odbc {

// The rows of a statement read through a cursor of the connection's own (DECLARE ... NO
// SCROLL CURSOR), FETCH FORWARD a block at a time on one statement whose columns are bound
// once, ended as BlockEnd says with the last row. FinishRead computes the rows not read
// (MOVE FORWARD ALL) and ends it so; an error there is the read's. Dropped before its end
// the read has failed: what the connection opened is rolled back at once (inside the
// session's transaction the cursor is closed), and the rows not read are never computed.
class BlockCursor final : public DriverCursor {
 public:
  BlockCursor(OwnReads& host, AnsiString name, size_t blockRows, BlockEnd end)
      : host_(&host),
        name_(std::move(name)),
        blockRows_(blockRows),
        end_(end),
        fetch_(Wide("FETCH FORWARD " + IntToStr(static_cast<int64_t>(blockRows)) + " FROM " + name_)) {}
  ~BlockCursor() override {
    if (!host_) return;
    if (!done_) Fail();
    host_->Forget(this);
  }
  BlockCursor(const BlockCursor&) = delete;
  BlockCursor& operator=(const BlockCursor&) = delete;

  // The cursor is declared: its columns as the statement gives them, and per column the
  // date type whose values come as the server's text to be shaped (ftUnknown: none).
  void Declared() { declared_ = true; }
  void Start(std::vector<ColumnDesc> columns, std::vector<TFieldType> shaped) {
    columns_ = std::move(columns);
    shaper_.dates = std::move(shaped);
  }
  const std::vector<ColumnDesc>& Columns() const override { return columns_; }
  int64_t RowsAffected() const override { return -1; }

  bool FetchRow(RowWriter& row) override {
    if (done_ || !host_) return false;
    for (;;) {
      if (reading_) {
        bool got = false;
        shaper_.Begin(row);
        try {
          got = block_->FetchRow(shaper_);
        } catch (...) {
          Fail();
          throw;
        }
        if (got) {
          ++inBlock_;
          return true;
        }
        reading_ = false;
        // A short block was the last.
        if (inBlock_ < blockRows_) {
          Finish();
          return false;
        }
      }
      try {
        if (block_)
          block_->RunAgain(fetch_);
        else
          block_ = host_->RunFirstBlock(fetch_);
      } catch (...) {
        Fail();
        throw;
      }
      reading_ = true;
      inBlock_ = 0;
    }
  }

  void FinishRead() override {
    if (done_ || !host_) return;
    try {
      // The rows left in the block are computed already.
      reading_ = false;
      block_.reset();
      host_->RunForBlocks("MOVE FORWARD ALL IN " + name_);
    } catch (...) {
      Fail();
      throw;
    }
    Finish();
  }

  // The connection goes: its statement is freed while the connection still stands.
  void Abandon() {
    block_.reset();
    host_ = nullptr;
    done_ = true;
  }

 private:
  // Values of the columns read as the server's date text, shaped as the rows keep dates.
  struct Shaper final : RowWriter {
    RowWriter* out = nullptr;
    std::vector<TFieldType> dates;
    size_t col = 0;
    std::string text;
    void Begin(RowWriter& to) {
      out = &to;
      col = 0;
    }
    void AddNull() override {
      out->AddNull();
      ++col;
    }
    void AddText(std::string_view v) override {
      if (col < dates.size() && dates[col] != TFieldType::ftUnknown) {
        text.clear();
        AppendDateTimeText(v, dates[col], text);
        out->AddText(text);
      } else {
        out->AddText(v);
      }
      ++col;
    }
  };

  void Finish() {
    done_ = true;
    block_.reset();
    try {
      host_->RunForBlocks("CLOSE " + name_);
    } catch (...) {
      if (end_ != BlockEnd::kNone) host_->EndOwnTransaction(false);
      throw;
    }
    if (end_ != BlockEnd::kNone) host_->EndOwnTransaction(end_ == BlockEnd::kCommit);
  }
  void Fail() noexcept {
    done_ = true;
    block_.reset();
    try {
      if (end_ != BlockEnd::kNone)
        host_->EndOwnTransaction(false);
      else if (declared_)
        host_->RunForBlocks("CLOSE " + name_);
    } catch (const std::exception&) {
      // The first error is the one reported.
    }
  }

  OwnReads* host_;
  AnsiString name_;
  size_t blockRows_;
  BlockEnd end_;
  std::u16string fetch_;  // the FETCH of one block
  bool declared_ = false;
  bool done_ = false;
  std::vector<ColumnDesc> columns_;
  std::unique_ptr<OdbcCursor> block_;  // the FETCH's statement, kept from block to block
  bool reading_ = false;               // block_ holds a block's rows
  size_t inBlock_ = 0;
  Shaper shaper_;
};

namespace {

constexpr size_t kBlockRows = 2000;

bool IsQueryWord(const AnsiString& w) {
  return w == "SELECT" || w == "WITH" || w == "VALUES" || w == "TABLE" || w == "(";
}

// The values of one row, as CP932.
struct Collect : RowWriter {
  std::vector<BoundValue> values;
  void AddNull() override { values.push_back({}); }
  void AddText(std::string_view t) override { values.push_back({false, qm::rtl::Utf8ToCp932(t)}); }
};

// The statement as a subquery with the given columns cast to text, on lines of its own
// so a line comment at its end stays one.
AnsiString WithDatesAsText(const AnsiString& text, const std::vector<TFieldType>& dates) {
  AnsiString select = "SELECT ", names;
  for (size_t c = 0; c < dates.size(); ++c) {
    const AnsiString n = "c" + IntToStr(static_cast<int64_t>(c + 1));
    if (c) {
      select += ", ";
      names += ", ";
    }
    select += dates[c] == TFieldType::ftUnknown ? n : "CAST(" + n + " AS text)";
    names += n;
  }
  return select + " FROM (\n" + text + "\n) AS qm_rows(" + names + ")";
}

}  // namespace

// The read plan: one strategy for each kind of server, read options and transaction
// state; the read functions carry it out.
//
//   server        inBlocks  readOnly  session's transaction  statement          strategy
//   other         -         -         -                      -                  kWhole
//   PG            no        no        -                      -                  kWhole
//   PG            -         yes       open                   -                  kRefusedReadOnly
//   PG            yes       no        open                   a cursor query     kBlocksInSession
//   PG            yes       no        none                   a cursor query     kBlocks
//   PG            yes       yes       none                   a cursor query     kBlocksReadOnly
//   PG            yes       no        -                      another            kWhole
//   PG            -         yes       none                   another, or no     kWholeReadOnly
//                                                            inBlocks
//
// Where the server refuses a cursor before it computes any row, the statement is read
// whole, still run once. (MariaDB and MySQL are the MariaDB driver's: platform/db/mariadb.)
ReadStrategy PlanRead(ServerKind server, const ReadOptions& options, ReadQuestions& ask) {
  if (server != ServerKind::kPostgres || (!options.readOnly && !options.inBlocks)) return ReadStrategy::kWhole;
  if (options.readOnly) {
    if (ask.InSessionTransaction()) return ReadStrategy::kRefusedReadOnly;
    return options.inBlocks && ask.OneCursorQuery() ? ReadStrategy::kBlocksReadOnly : ReadStrategy::kWholeReadOnly;
  }
  if (!ask.OneCursorQuery()) return ReadStrategy::kWhole;
  return ask.InSessionTransaction() ? ReadStrategy::kBlocksInSession : ReadStrategy::kBlocks;
}

size_t OwnReads::CursorQueryEnd(const AnsiString& sql) {
  if (!c_.Postgres()) return AnsiString::npos;
  const StatementShape shape = ShapeOfStatement(sql, SqlDialect::PostgreSql);
  return shape.single && IsQueryWord(shape.firstWord) ? shape.end : AnsiString::npos;
}

std::unique_ptr<DriverCursor> OwnReads::Read(ReadStrategy how, const AnsiString& sql,
                                             const std::vector<BoundValue>& params, const ReadOptions& options) {
  switch (how) {
    case ReadStrategy::kRefusedReadOnly:
      // An open transaction cannot be made read-only for one statement: PostgreSQL takes
      // the setting only before a transaction's first query, MariaDB only for the next
      // transaction. Nothing is sent.
      throw EDBEngineError(
          {TDBError("25001", 0, "A read-only run cannot join the transaction the session holds open")});
    case ReadStrategy::kBlocksInSession: {
      // A refused cursor undoes only itself (Declare): the session's transaction keeps
      // what the user's statements did, and the statement is read whole.
      auto c = OpenBlocks(sql, CursorQueryEnd(sql), params, options, BlockEnd::kNone);
      return c ? std::move(c) : c_.Execute(sql, params);
    }
    case ReadStrategy::kBlocks:
      BeginOwn(false);
      try {
        if (auto c = OpenBlocks(sql, CursorQueryEnd(sql), params, options, BlockEnd::kCommit)) return c;
        EndOwnTransaction(false);
      } catch (...) {
        EndQuietly();
        throw;
      }
      // It cannot be a cursor: read whole, as any statement runs.
      return c_.Execute(sql, params);
    case ReadStrategy::kBlocksReadOnly:
    case ReadStrategy::kWholeReadOnly:
      BeginOwn(true);
      try {
        if (how == ReadStrategy::kBlocksReadOnly) {
          if (auto c = OpenBlocks(sql, CursorQueryEnd(sql), params, options, BlockEnd::kRollback)) return c;
          // It cannot be a cursor: read whole, from a clean start.
          EndOwnTransaction(false);
          BeginOwn(true);
        }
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
// program's own transaction, or an explicit BEGIN (the first statement of a transaction
// sees its start as its own).
bool OwnReads::InSessionTransaction(bool autocommitOff) {
  if (!c_.AutoCommit()) return true;
  return State(autocommitOff) != TransactionState::kNone;
}

// As the server tells it. On PostgreSQL the probe is a SET LOCAL of a name of the
// program's own: outside a transaction block the server only warns (25P01) and sets
// nothing; inside one it takes no snapshot, so SET TRANSACTION still works after it; in
// a transaction an error aborted it is refused (25P02), which changes nothing there. A
// SELECT would take the transaction's snapshot before the user's own statements do.
// Another server cannot say: a transaction is taken as open.
TransactionState OwnReads::State(bool /*autocommitOff*/) {
  if (c_.Postgres()) return PostgresState();
  return TransactionState::kOpen;
}

TransactionState OwnReads::PostgresState() {
  Statement st(c_.Handle());
  std::u16string text = Wide("SET LOCAL qm.probe = ''");
  const SQLRETURN r = SQLExecDirectW(st.h(), W(text), static_cast<SQLINTEGER>(text.size()));
  if (r == SQL_SUCCESS || r == SQL_NO_DATA) return TransactionState::kOpen;
  if (r == SQL_SUCCESS_WITH_INFO) {
    for (const TDBError& d : ReadDiagnostics(SQL_HANDLE_STMT, st.h()))
      if (d.SqlState() == "25P01") return TransactionState::kNone;
    return TransactionState::kOpen;
  }
  try {
    st.Check(r, "SQLExecDirect");
  } catch (const EDBEngineError& e) {
    if (e.ConnectionLost() || c_.IsDead()) throw;
    if (!e.ErrorList().empty() && e.ErrorList().front().SqlState() == "25P02") return TransactionState::kAborted;
  }
  return TransactionState::kOpen;
}

void OwnReads::AbandonBlocks() {
  for (BlockCursor* b : std::vector<BlockCursor*>(blocks_)) b->Abandon();
}

std::unique_ptr<DriverCursor> OwnReads::RunForBlocks(const AnsiString& sql) { return c_.Execute(sql, {}); }

std::unique_ptr<OdbcCursor> OwnReads::RunFirstBlock(std::u16string& sql) {
  auto st = std::make_unique<Statement>(c_.Handle());
  st->Check(SQLExecDirectW(st->h(), W(sql), static_cast<SQLINTEGER>(sql.size())), "SQLExecDirect");
  auto cursor = std::make_unique<OdbcCursor>(std::move(st), nullptr, c_.Traits());
  cursor->KeepForRunningAgain();
  return cursor;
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

void OwnReads::Forget(BlockCursor* b) { blocks_.erase(std::remove(blocks_.begin(), blocks_.end(), b), blocks_.end()); }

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

// DECLAREs a cursor; false when the server refuses it. A refusal undoes only itself: the
// declaration runs between a savepoint and its release and is rolled back to the
// savepoint, so the transaction keeps what it held. A driver that rolls back the whole
// transaction at an error (level 1) declares no cursor inside the session's
// transaction, and in a transaction of the connection's own its refusal ends only that.
bool OwnReads::Declare(const AnsiString& sql, const std::vector<BoundValue>& params, bool inSession) {
  const bool guarded = c_.RollbackLevel() != 1;
  if (inSession && !guarded) return false;
  if (guarded) c_.Execute("SAVEPOINT qm_own_read", {});
  try {
    c_.Execute(sql, params);
  } catch (const EDBEngineError& e) {
    if (e.ConnectionLost() || c_.IsDead()) throw;
    if (guarded) {
      c_.Execute("ROLLBACK TO SAVEPOINT qm_own_read", {});
      c_.Execute("RELEASE SAVEPOINT qm_own_read", {});
    }
    return false;
  }
  if (guarded) c_.Execute("RELEASE SAVEPOINT qm_own_read", {});
  return true;
}

// DECLAREs the statement as a cursor of the connection's own and reads its columns;
// nullptr when the server refuses it as a cursor. With serverDateText its dates and
// timestamps are read as text (a subquery casts them) where that can be declared.
std::unique_ptr<DriverCursor> OwnReads::OpenBlocks(const AnsiString& sql, size_t end,
                                                   const std::vector<BoundValue>& params, const ReadOptions& options,
                                                   BlockEnd ending) {
  const AnsiString text = sql.substr(0, end);
  const AnsiString name = "qm_read_" + IntToStr(static_cast<int64_t>(++cursorSerial_));
  const AnsiString declare = "DECLARE " + name + " NO SCROLL CURSOR FOR ";
  const bool inSession = ending == BlockEnd::kNone;
  if (!Declare(declare + text, params, inSession)) return nullptr;
  auto b = std::make_unique<BlockCursor>(*this, name, kBlockRows, ending);
  blocks_.push_back(b.get());
  b->Declared();
  // FETCH 0 computes no row: the columns without running the statement.
  std::vector<ColumnDesc> columns = c_.Execute("FETCH FORWARD 0 FROM " + name, {})->Columns();
  std::vector<TFieldType> shaped;
  if (options.serverDateText) {
    bool any = false;
    shaped.assign(columns.size(), TFieldType::ftUnknown);
    for (size_t c = 0; c < columns.size(); ++c)
      if (columns[c].type == TFieldType::ftDate || columns[c].type == TFieldType::ftDateTime) {
        shaped[c] = columns[c].type;
        any = true;
      }
    if (any) {
      c_.Execute("CLOSE " + name, {});
      if (!Declare(declare + WithDatesAsText(text, shaped), params, inSession)) {
        c_.Execute(declare + text, params);
        shaped.clear();
      }
    } else {
      shaped.clear();
    }
  }
  b->Start(std::move(columns), std::move(shaped));
  return b;
}

}  // namespace qm::db::odbc
