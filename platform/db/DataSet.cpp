/*
 * Keeps a query result in memory as the server's text and gives parameters, fields and data
 * sources access to it. Open takes a cursor from the driver and makes one field per column; a
 * dataset that does not stream reads every row there, while a streaming one pulls rows through
 * FetchTo as navigation asks. A set cursor_ means rows may remain, and resetting it marks the end
 * of the result. Fields hold no values: they read the owner's current row, or its pending values
 * in dsInsert. State and row changes reach linked controls through NotifySources, where 0 is
 * active, 1 changed and 2 scrolled.
 */
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/db/DBTables.h"
#include "platform/db/ValueText.h"

namespace {

[[noreturn]] void OutOfBounds(int i) { throw EListError("List index out of bounds (" + IntToStr(i) + ")"); }

}  // namespace

// ---------------------------------------------------------------- TParam / TParams

void TParam::SetAsString(const AnsiString& v) {
  // Replaces the whole bound value, so a binary flag or text source set earlier through SetValue
  // goes back to its default.
  value_ = {false, v};
  bound_ = true;
}

int TParam::AsInteger() const { return value_.isNull ? 0 : StrToInt(value_.text); }

void TParam::SetAsInteger(int v) { SetAsString(IntToStr(v)); }

// Binds an explicit NULL: bound_ becomes true, which keeps it apart from a parameter that was
// never given a value.
void TParam::Clear() {
  value_ = {true, {}};
  bound_ = true;
}

void TParam::SetValue(const qm::db::BoundValue& v) {
  value_ = v;
  bound_ = true;
}

TParam& TParams::Items(int i) {
  if (i < 0 || i >= Count()) OutOfBounds(i);
  return *items_[static_cast<size_t>(i)];
}

const TParam& TParams::Items(int i) const {
  if (i < 0 || i >= Count()) OutOfBounds(i);
  return *items_[static_cast<size_t>(i)];
}

// Ignores case and searches in order of adding. Add accepts duplicates, so of two parameters with
// the same name only the first is found here.
TParam* TParams::FindParam(const AnsiString& name) {
  for (auto& p : items_)
    if (SameText(p->Name(), name)) return p.get();
  return nullptr;
}

TParam& TParams::ParamByName(const AnsiString& name) {
  if (TParam* p = FindParam(name)) return *p;
  throw EDatabaseError("Parameter '" + name + "' not found");
}

// Each parameter has its own allocation, so the returned reference stays good when later additions
// make the vector grow.
TParam& TParams::Add(const AnsiString& name, TParamType type) {
  items_.push_back(std::make_unique<TParam>(name, type));
  return *items_.back();
}

// ---------------------------------------------------------------- TField / TFields

TField::TField(TDBDataSet* owner, int index, qm::db::ColumnDesc desc)
    : owner_(owner), index_(index), desc_(std::move(desc)) {}

namespace {
// Rows hold the server's text; the system's logic works on CP932. Most values are ASCII,
// the same in both: they are tested eight bytes at a time and copied.
AnsiString ToCp932(std::string_view server) {
  // The mask picks the top bit of each of the eight bytes, which is set only outside ASCII. A
  // 13-byte value takes one word test and then five single-byte tests; the first hit converts the
  // whole value from its start. memcpy reads the word without needing alignment.
  size_t i = 0;
  for (; i + 8 <= server.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, server.data() + i, sizeof w);
    if (w & 0x8080808080808080ull) return qm::rtl::Utf8ToCp932(server);
  }
  for (; i < server.size(); ++i)
    if (static_cast<unsigned char>(server[i]) >= 0x80) return qm::rtl::Utf8ToCp932(server);
  return AnsiString(server);
}
}  // namespace

// A closed dataset and a current row that does not exist, as in an empty result, both count as
// NULL, so callers need not test for them first.
bool TField::IsNull() const {
  const TDBDataSet& d = *owner_;
  if (d.state_ == TDataSetState::dsInsert) return d.pending_[static_cast<size_t>(index_)].isNull;
  return !d.Active() || d.current_ >= d.rows_.RowCount() || d.rows_.IsNull(d.current_, index_);
}

AnsiString TField::AsString() const {
  AnsiString v;
  owner_->CurrentValue(index_, v);  // stays empty for NULL
  return v;
}

// The conversion alone writes lost. For NULL and in insert mode it keeps what the caller put
// there, so set it before the call.
AnsiString TField::AsString(size_t* lost) const {
  if (owner_->state_ == TDataSetState::dsInsert) return AsString();
  std::string v;
  return owner_->CurrentDisplayValue(index_, v) ? qm::rtl::Utf8ToCp932(v, lost) : AnsiString();
}

std::string TField::DisplayText() const {
  std::string v;
  return owner_->CurrentDisplayValue(index_, v) ? v : std::string();
}

int TField::AsInteger() const {
  const TDBDataSet& d = *owner_;
  // The fast path parses the stored text without making a CP932 copy. When that fails, the code
  // below takes the ordinary route and StrToInt deals with the text.
  if (d.state_ != TDataSetState::dsInsert && d.Active() && d.current_ < d.rows_.RowCount()) {
    // Digits are the same in the server's text and in CP932.
    if (d.rows_.IsNull(d.current_, index_)) return 0;
    int n = 0;
    if (TryStrToInt(d.rows_.Value(d.current_, index_), n)) return n;
  }
  AnsiString v;
  if (!owner_->CurrentValue(index_, v)) return 0;
  return StrToInt(v);
}

namespace {

// A decimal 64-bit integer, blanks around and a sign allowed; EConvertError otherwise.
int64_t DecimalInt64(const AnsiString& text) {
  const AnsiString t = Trim(text);
  size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  uint64_t v = 0;
  // The negative range is one larger: 9223372036854775808 is allowed after a minus sign,
  // 9223372036854775807 otherwise.
  const uint64_t limit = neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  bool digits = i < t.size();
  for (; i < t.size() && digits; ++i) {
    const uint64_t d = static_cast<uint64_t>(t[i] - '0');
    // The limit is tested before multiplying, so an overflow is caught before it can wrap. With v
    // at 922337203685477580 and d at 8, the positive bound is (limit - 8) / 10 =
    // 922337203685477579 and the digit is refused; the negative bound ends in 580 and it passes.
    // The loop then stops at the first refused character.
    digits = t[i] >= '0' && t[i] <= '9' && v <= (limit - d) / 10;
    v = v * 10 + d;
  }
  if (!digits) throw EConvertError("'" + text + "' is not a valid integer value");
  // Negating while still unsigned lets the lowest 64-bit value through, whose magnitude does not
  // fit in int64_t.
  return neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

}  // namespace

int64_t TField::AsLargeInt() const {
  AnsiString v;
  if (!owner_->CurrentValue(index_, v)) return 0;
  return DecimalInt64(v);
}

double TField::AsFloat() const {
  AnsiString v;
  if (!owner_->CurrentValue(index_, v)) return 0.0;
  const std::string text(Trim(v));
  char* end = nullptr;
  // strtod reports a range error only through errno and does not clear it on success, so an old
  // ERANGE would otherwise reject a good number.
  errno = 0;
  const double d = std::strtod(text.c_str(), &end);
  // The empty test is needed because strtod leaves end on the terminator for an empty text, which
  // would look like a full parse. Trailing characters, as in "1.5x", leave end short of the
  // terminator and are refused.
  if (text.empty() || *end != '\0' || errno == ERANGE)
    throw EConvertError("'" + v + "' is not a valid floating point value");
  return d;
}

// Writes to the owner's pending record, never to a fetched row, and so works in insert mode only.
// The assigned flag is set for Clear as well, which tells a column set to NULL from one left
// alone.
void TField::SetAsString(const AnsiString& v) {
  if (owner_->state_ != TDataSetState::dsInsert) throw EDatabaseError("Dataset not in edit or insert mode");
  owner_->pending_[static_cast<size_t>(index_)] = {false, v};
  owner_->pendingAssigned_[static_cast<size_t>(index_)] = true;
  owner_->pendingModified_ = true;
}

void TField::SetAsInteger(int v) { SetAsString(IntToStr(v)); }

void TField::Clear() {
  if (owner_->state_ != TDataSetState::dsInsert) throw EDatabaseError("Dataset not in edit or insert mode");
  owner_->pending_[static_cast<size_t>(index_)] = {true, {}};
  owner_->pendingAssigned_[static_cast<size_t>(index_)] = true;
  owner_->pendingModified_ = true;
}

TField& TFields::operator[](int i) {
  if (i < 0 || i >= Count()) OutOfBounds(i);
  return *items_[static_cast<size_t>(i)];
}

const TField& TFields::operator[](int i) const {
  if (i < 0 || i >= Count()) OutOfBounds(i);
  return *items_[static_cast<size_t>(i)];
}

TField* TFields::FindField(const AnsiString& name) {
  for (auto& f : items_)
    if (SameText(f->FieldName(), name)) return f.get();
  return nullptr;
}

// ---------------------------------------------------------------- TDataSource

TDataSource::~TDataSource() { SetDataSet(nullptr); }

// Keeps both sides in step: this source leaves the old dataset's list before it joins the new
// one's. Links are notified last, when they can already read the new dataset. The destructor comes
// through here with null, so links hear of that too.
void TDataSource::SetDataSet(TDBDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_) {
    auto& s = dataSet_->sources_;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
  }
  dataSet_ = dataSet;
  if (dataSet_) dataSet_->sources_.push_back(this);
  Notify(Event::Active);
}

void TDataSource::AddLink(TDataLink* link) {
  if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void TDataSource::RemoveLink(TDataLink* link) { links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end()); }

void TDataSource::Notify(Event e) {
  // Walks a copy, because a link may add or remove links from inside its callback and so
  // invalidate the iterators of links_.
  for (TDataLink* l : std::vector<TDataLink*>(links_)) {
    switch (e) {
      case Event::Active: l->ActiveChanged(); break;
      case Event::Changed: l->DataSetChanged(); break;
      case Event::Scrolled: l->DataSetScrolled(); break;
    }
  }
}

// ---------------------------------------------------------------- TDBDataSet

TDBDataSet::TDBDataSet() = default;

TDBDataSet::~TDBDataSet() {
  // A derived class's BeforeClose cannot run here any more: drop the state directly.
  cursor_.reset();
  if (database_) database_->Detach(this);
  // Only the back pointers are cleared, so that no source keeps a pointer to a dead dataset; the
  // links are not notified.
  for (TDataSource* s : std::vector<TDataSource*>(sources_)) s->dataSet_ = nullptr;
}

void TDBDataSet::SetSessionName(const AnsiString& name) {
  Close();
  sessionName_ = name;
}

// Closes the dataset even when the name stays the same. The new name is looked up at the next
// open.
void TDBDataSet::SetDatabaseName(const AnsiString& name) {
  Close();
  databaseName_ = name;
}

TSession& TDBDataSet::FindSessionOrRaise() const {
  TSession* s = TSession::Find(sessionName_);
  if (!s) throw EDatabaseError("Session " + sessionName_ + " not found");
  return *s;
}

TDatabase& TDBDataSet::OpenDatabaseForUse() { return FindSessionOrRaise().OpenDatabase(databaseName_); }

void TDBDataSet::CheckActive() const {
  if (!Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void TDBDataSet::CheckInactiveFor(const char* what) const {
  if (Active()) throw EDatabaseError(AnsiString("Cannot ") + what + " on an open dataset");
}

// Does nothing on an open dataset. A statement without columns raises ENoResultSet before any
// state changes, so the dataset stays closed.
void TDBDataSet::Open() {
  if (Active()) return;
  TDatabase& db = OpenDatabaseForUse();
  auto cursor = OpenCursor(db);
  if (!cursor || cursor->Columns().empty()) throw ENoResultSet("The statement returned no result set");
  OpenOn(db, std::move(cursor));
}

// Takes ownership of the cursor. Until state_ becomes dsBrowse, a failure has to undo the fields
// and rows by hand, since Close does nothing on an inactive dataset.
void TDBDataSet::OpenOn(TDatabase& db, std::unique_ptr<qm::db::DriverCursor> cursor) {
  const auto& cols = cursor->Columns();
  Fields.items_.clear();
  for (size_t i = 0; i < cols.size(); ++i)
    Fields.items_.push_back(std::make_unique<TField>(this, static_cast<int>(i), cols[i]));
  rows_.Reset(static_cast<int>(cols.size()));
  handedOn_ = 0;
  rows_.Reserve(cursor->ResultRows());
  if (!StreamsRows()) {
    // Every row is read now, as the server sends it, so that no result is left half-read
    // on the server while the rows are looked at; before the dataset shows as open, so
    // that a window painted meanwhile does not look at the rows being written.
    try {
      qm::db::RunWaiting(db.connection_.get(), [&] {
        try {
          while (cursor->FetchRow(rows_)) rows_.EndRow();
          rows_.DiscardRow();
        } catch (...) {
          rows_.DiscardRow();
          throw;
        }
      });
    } catch (const EDBEngineError& e) {
      rows_.Reset(0);
      Fields.items_.clear();
      // The statement is freed before its connection may be dropped on the next line.
      cursor.reset();
      if (db.connection_ && (e.ConnectionLost() || db.connection_->IsDead())) db.DropConnection();
      throw;
    } catch (...) {
      rows_.Reset(0);
      Fields.items_.clear();
      throw;
    }
    cursor.reset();  // the end: free the statement
  }
  cursor_ = std::move(cursor);
  database_ = &db;
  db.Attach(this);
  state_ = TDataSetState::dsBrowse;
  current_ = 0;
  bof_ = true;
  // A streaming dataset fetches its first row here, when it is already attached and active, so
  // Close can undo everything. If a lost connection has closed it meanwhile, that Close returns at
  // once. An empty result leaves both bof_ and eof_ true.
  try {
    eof_ = !FetchTo(0);
  } catch (...) {
    Close();
    throw;
  }
  NotifySources(0);
}

void TDBDataSet::Close() {
  if (!Active()) return;
  // Runs first, while the cursor, rows and fields still exist for a derived class to use.
  BeforeClose();
  cursor_.reset();
  rows_.Reset(0);
  Fields.items_.clear();
  if (database_) database_->Detach(this);
  database_ = nullptr;
  apart_ = false;
  state_ = TDataSetState::dsInactive;
  pending_.clear();
  pendingAssigned_.clear();
  pendingModified_ = false;
  current_ = 0;
  eof_ = bof_ = true;
  NotifySources(0);
}

void TDBDataSet::DetachFromDatabase() {
  // Clearing the pointer first keeps Close from calling Detach on the database that is letting
  // this dataset go.
  database_ = nullptr;
  Close();
}

// A connection lost while fetching is closed (with every dataset on it, this one too), so
// Connected answers false and the next use connects again; the catalog connection alone
// for a read apart from the session's.
void TDBDataSet::ReadFailed(const EDBEngineError& e) {
  if (!database_) return;
  if (apart_) {
    if (database_->catalog_ && (e.ConnectionLost() || database_->catalog_->IsDead())) database_->DropCatalogConnection();
    return;
  }
  if (database_->connection_ && (e.ConnectionLost() || database_->connection_->IsDead())) database_->DropConnection();
}

void TDBDataSet::NotifySources(int event) {
  const auto e = event == 0 ? TDataSource::Event::Active
                 : event == 1 ? TDataSource::Event::Changed
                              : TDataSource::Event::Scrolled;
  for (TDataSource* s : std::vector<TDataSource*>(sources_)) s->Notify(e);
}

// Adds one row to rows_, or returns false at the end. Once the end has freed the cursor, later
// calls return false without touching the driver. A half-written row is discarded on failure, so
// rows_ holds complete rows only; an error that does not cost the connection leaves the dataset
// open with them.
bool TDBDataSet::FetchOne() {
  if (!cursor_) return false;
  bool got = false;
  try {
    got = cursor_->FetchRow(rows_);
  } catch (const EDBEngineError& e) {
    rows_.DiscardRow();
    ReadFailed(e);
    throw;
  } catch (...) {
    rows_.DiscardRow();
    throw;
  }
  if (got) {
    rows_.EndRow();
  } else {
    rows_.DiscardRow();
    cursor_.reset();  // the end: free the statement
  }
  return got;
}

// Hands on only the rows not yet fetched and does not store them. If a streamed result has 1000
// rows and opening kept row 0 in rows_, this returns 999, and the caller has to take row 0 from
// the dataset itself. Values go straight to out, so a row that fails midway may leave some there
// without a rowEnd.
int64_t TDBDataSet::ReadRemaining(qm::db::RowWriter& out, const std::function<void()>& rowEnd) {
  CheckActive();
  if (qm::db::detail::WaitsOnWorker()) return ReadRemainingInBatches(out, rowEnd);
  int64_t n = 0;
  while (cursor_) {
    bool got = false;
    try {
      got = cursor_->FetchRow(out);
    } catch (const EDBEngineError& e) {
      ReadFailed(e);
      throw;
    }
    if (!got) {
      cursor_.reset();
      break;
    }
    ++n;
    ++handedOn_;
    if (rowEnd) rowEnd();
  }
  return n;
}

int64_t TDBDataSet::ReadRemainingInBatches(qm::db::RowWriter& out, const std::function<void()>& rowEnd) {
  // The rows are fetched on the worker a batch at a time (as many as come within a few
  // milliseconds), and handed on here: one hand-off per batch, never per row.
  constexpr int kBatchRows = 4096;
  constexpr auto kBatchTime = std::chrono::milliseconds(20);
  qm::db::RowBuffer batch(rows_.Columns());
  int64_t n = 0;
  while (cursor_) {
    batch.Reset(rows_.Columns());
    bool ended = false;
    std::exception_ptr failure;
    qm::db::RunWaiting(database_ ? database_->connection_.get() : nullptr, [&] {
      const auto until = std::chrono::steady_clock::now() + kBatchTime;
      try {
        while (batch.RowCount() < kBatchRows) {
          if (!cursor_->FetchRow(batch)) {
            batch.DiscardRow();
            ended = true;
            return;
          }
          batch.EndRow();
          // The clock is read only after every 64th row to keep its cost down, so a batch can run
          // somewhat past its time. Returning without ended makes the outer loop ask for another
          // batch.
          if ((batch.RowCount() & 63) == 0 && std::chrono::steady_clock::now() >= until) return;
        }
      } catch (...) {
        batch.DiscardRow();
        // Kept instead of thrown, so that the complete rows of this batch can still be handed on
        // before the error is raised.
        failure = std::current_exception();
      }
    });
    // The rows before a failure are handed on first, as they would be one by one.
    const int columns = batch.Columns();
    for (int r = 0; r < batch.RowCount(); ++r) {
      for (int c = 0; c < columns; ++c) {
        if (batch.IsNull(r, c)) out.AddNull();
        else out.AddText(batch.Value(r, c));
      }
      ++n;
      ++handedOn_;
      if (rowEnd) rowEnd();
    }
    if (failure) {
      try {
        std::rethrow_exception(failure);
      } catch (const EDBEngineError& e) {
        if (database_ && database_->connection_ && (e.ConnectionLost() || database_->connection_->IsDead()))
          database_->DropConnection();
        throw;
      }
    }
    if (ended) cursor_.reset();
  }
  return n;
}

// Fetches nothing. With the end reached, rows kept and rows handed on are added, such as 1 + 999;
// before that the driver's own count is given, which may be -1 for unknown.
int64_t TDBDataSet::KnownRecordCount() const {
  if (!Active()) return -1;
  if (!cursor_) return rows_.RowCount() + handedOn_;
  return cursor_->ResultRows();
}

// Makes sure the row with this zero-based index is in memory: with 3 rows held, FetchTo(5) fetches
// 3 more. False means a negative index or a result that ends sooner, and the rows fetched on the
// way are kept.
bool TDBDataSet::FetchTo(int row) {
  if (row < 0) return false;
  while (rows_.RowCount() <= row)
    if (!FetchOne()) return false;
  return true;
}

// Positions outside the fetched rows read as NULL and never cause a fetch, so painting a cell does
// not reach the server.
bool TDBDataSet::CellIsNull(int row, int col) const {
  if (row < 0 || row >= rows_.RowCount() || col < 0 || col >= rows_.Columns()) return true;
  return rows_.IsNull(row, col);
}

AnsiString TDBDataSet::CellText(int row, int col) const {
  if (CellIsNull(row, col)) return {};
  return ToCp932(rows_.Value(row, col));
}

// The view refers to text held in the row buffer; copy it to keep it past a fetch or Close.
std::string_view TDBDataSet::CellDisplayText(int row, int col) const {
  if (CellIsNull(row, col)) return {};
  return rows_.Value(row, col);
}

// Pending values are CP932 already and are copied as they are, while fetched rows are converted.
// CurrentDisplayValue does the reverse for UTF-8. Both leave out unchanged when they return false.
bool TDBDataSet::CurrentValue(int col, AnsiString& out) const {
  if (state_ == TDataSetState::dsInsert) {
    const auto& v = pending_[static_cast<size_t>(col)];
    if (v.isNull) return false;
    out = v.text;
    return true;
  }
  if (!Active() || current_ >= rows_.RowCount() || rows_.IsNull(current_, col)) return false;
  out = ToCp932(rows_.Value(current_, col));
  return true;
}

bool TDBDataSet::CurrentDisplayValue(int col, std::string& out) const {
  if (state_ == TDataSetState::dsInsert) {
    const auto& v = pending_[static_cast<size_t>(col)];
    if (v.isNull) return false;
    out = qm::rtl::Cp932ToUtf8(v.text);
    return true;
  }
  if (!Active() || current_ >= rows_.RowCount() || rows_.IsNull(current_, col)) return false;
  out = std::string(rows_.Value(current_, col));
  return true;
}

// Does no range check and notifies at once, so callers check the row and set bof_ and eof_
// beforehand.
void TDBDataSet::SetCurrent(int row) {
  current_ = row;
  NotifySources(2);
}

void TDBDataSet::First() {
  CheckActive();
  CheckBrowseMode();
  bof_ = true;
  eof_ = !FetchTo(0);
  SetCurrent(0);
}

void TDBDataSet::Next() {
  CheckActive();
  CheckBrowseMode();
  if (eof_) return;
  // Past the end only eof_ changes: with 3 rows and current_ at 2, FetchTo(3) fails, current_
  // stays 2 and the fields still show the last row. No scroll is notified.
  if (FetchTo(current_ + 1)) {
    bof_ = false;
    SetCurrent(current_ + 1);
  } else {
    eof_ = true;
  }
}

void TDBDataSet::Prior() {
  CheckActive();
  CheckBrowseMode();
  if (current_ == 0) {
    bof_ = true;
    return;
  }
  eof_ = false;
  bof_ = false;
  SetCurrent(current_ - 1);
}

// Fetches the whole rest of the result into memory. eof_ is set although the current row is a real
// one, the last.
void TDBDataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  while (FetchOne()) {
  }
  eof_ = true;
  bof_ = rows_.RowCount() == 0;
  SetCurrent(rows_.RowCount() ? rows_.RowCount() - 1 : 0);
}

bool TDBDataSet::IsEmpty() {
  CheckActive();
  return !FetchTo(0);
}

// Reads to the end to count, without moving the current row. Rows that ReadRemaining handed on are
// not in rows_ and so are not counted.
int TDBDataSet::RecordCount() {
  CheckActive();
  const int before = rows_.RowCount();
  while (FetchOne()) {
  }
  // A grid shows the rows it was told of: the ones read here too.
  if (rows_.RowCount() != before) NotifySources(1);
  return rows_.RowCount();
}

void TDBDataSet::FinishRead() {
  CheckActive();
  if (!cursor_) return;
  try {
    // The cursor stays set afterwards; the next fetch finds no row and frees it.
    qm::db::RunWaiting(database_ ? database_->connection_.get() : nullptr, [this] { cursor_->FinishRead(); });
  } catch (const EDBEngineError& e) {
    ReadFailed(e);
    throw;
  }
}

// Record numbers start at 1, so 3 selects index 2. Zero, a negative number or one past the end
// leaves the position as it was, without an error.
void TDBDataSet::SetRecNo(int recNo) {
  CheckActive();
  CheckBrowseMode();
  if (!FetchTo(recNo - 1)) return;
  eof_ = bof_ = false;
  SetCurrent(recNo - 1);
}

TField& TDBDataSet::FieldByName(const AnsiString& name) {
  if (TField* f = Fields.FindField(name)) return *f;
  throw EDatabaseError("Field '" + name + "' not found");
}

// Every column starts as NULL and unassigned. current_ is not moved, so an insert that is dropped
// comes back to the same row.
void TDBDataSet::StartInsert() {
  const size_t n = static_cast<size_t>(Fields.Count());
  pending_.assign(n, qm::db::BoundValue{});
  pendingAssigned_.assign(n, false);
  pendingModified_ = false;
  state_ = TDataSetState::dsInsert;
  NotifySources(1);
}

void TDBDataSet::EndInsert(bool keepRow) {
  if (keepRow && !cursor_) {
    // With every row fetched, the posted record joins them at the end; otherwise the
    // rest of the result (or a Refresh) brings it.
    for (size_t i = 0; i < pending_.size(); ++i) {
      const auto& v = pending_[i];
      std::string bytes, text;
      if (v.isNull) {
        // Values are added in column order, one for each column NULLs included, so that the row
        // matches the fields before EndRow closes it.
        rows_.AddNull();
      } else if (Fields[static_cast<int>(i)].DataType() == TFieldType::ftBlob && qm::db::ParseBinaryText(v.text, bytes)) {
        qm::db::AppendBinaryText(bytes, text);  // as the server will send it back
        rows_.AddText(text);
      } else {
        rows_.AddText(qm::rtl::Cp932ToUtf8(v.text));
      }
    }
    rows_.EndRow();
    current_ = rows_.RowCount() - 1;
    eof_ = bof_ = false;
  }
  pending_.clear();
  pendingAssigned_.clear();
  pendingModified_ = false;
  // The state changes before the notification, so that listeners read the fetched rows and not the
  // pending list just emptied.
  state_ = TDataSetState::dsBrowse;
  // A dropped insert keeps eof_ as it was, except that an empty result is always at its end.
  if (!keepRow) eof_ = rows_.RowCount() == 0 ? true : eof_;
  NotifySources(1);
}
