/*
 * Reads a whole table with a SELECT and adds rows to it with INSERT statements. Append starts a
 * pending row, which Post writes or Cancel drops; starting another row or refreshing first settles
 * the pending one through CheckBrowseMode. Changing the table's name closes the dataset, so an
 * open cursor never belongs to another name.
 */
#include "platform/db/DBTables.h"
#include "platform/db/Identifiers.h"

void TTable::SetTableName(const AnsiString& name) {
  Close();
  tableName_ = name;
  schemaName_.clear();
  qualified_ = false;
}

void TTable::SetQualifiedName(const AnsiString& schema, const AnsiString& name) {
  Close();
  tableName_ = name;
  schemaName_ = schema;
  qualified_ = true;
}

AnsiString TTable::QuotedTableName(TDatabase& db) const {
  const AnsiString q = db.Run([](qm::db::DriverConnection& c) { return c.IdentifierQuote(); });
  // A schema given apart is used as it stands, so a dot inside either name is not taken as a
  // separator; a single name goes through SplitQualifiedName.
  return qm::db::QuoteQualifiedName(qualified_ ? qm::db::TableName{schemaName_, tableName_}
                                               : qm::db::SplitQualifiedName(tableName_),
                                    q);
}

std::unique_ptr<qm::db::DriverCursor> TTable::OpenCursor(TDatabase& db) {
  if (tableName_.empty()) throw EDatabaseError("No table name given");
  const AnsiString sql = "SELECT * FROM " + QuotedTableName(db);
  return RunRead(db, [&](qm::db::DriverConnection& c) { return c.Execute(sql, {}); });
}

void TTable::BeforeClose() {}

void TTable::CheckBrowseMode() {
  if (state_ != TDataSetState::dsInsert) return;
  if (pendingModified_)
    Post();
  else
    Cancel();
}

void TTable::Append() {
  CheckActive();
  CheckBrowseMode();
  StartInsert();
}

void TTable::Cancel() {
  if (state_ == TDataSetState::dsInsert) EndInsert(false);
}

void TTable::Post() {
  CheckActive();
  if (state_ != TDataSetState::dsInsert) throw EDatabaseError("Dataset not in edit or insert mode");
  if (!pendingModified_) {
    EndInsert(false);
    return;
  }
  TDatabase& db = *Database();
  const AnsiString q = db.Run([](qm::db::DriverConnection& c) { return c.IdentifierQuote(); });
  AnsiString columns;
  AnsiString marks;
  std::vector<qm::db::BoundValue> values;
  // Unassigned fields are left out, so the server fills them itself. With fields a, b and c of
  // which a and c are assigned, the text gets two columns, two marks and two values, in the same
  // order.
  for (int i = 0; i < Fields.Count(); ++i) {
    if (!pendingAssigned_[static_cast<size_t>(i)]) continue;
    if (!values.empty()) {
      columns += ", ";
      marks += ", ";
    }
    columns += qm::db::QuoteIdentifier(Fields[i].FieldName(), q);
    marks += "?";
    values.push_back(pending_[static_cast<size_t>(i)]);
    values.back().binary = Fields[i].DataType() == TFieldType::ftBlob;
  }
  const AnsiString sql = "INSERT INTO " + QuotedTableName(db) + " (" + columns + ") VALUES (" + marks + ")";
  // If this throws, EndInsert is not reached and the pending row stays for another Post or a
  // Cancel.
  db.Run([&](qm::db::DriverConnection& c) { return c.Execute(sql, values); });
  EndInsert(true);
}

void TTable::Refresh() {
  CheckActive();
  CheckBrowseMode();
  // Read before Close and restored by number, not by key: if rows were added or removed meanwhile,
  // it may be a different record.
  const int recNo = RecNo();
  Close();
  Open();
  if (recNo > 1) SetRecNo(recNo);
}
